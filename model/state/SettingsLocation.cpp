/*
 * Picks, out of the program's folder and the user's configuration folder, where a settings file is
 * written and which copy is read. Writing depends on whether the program's folder can be written
 * now, reading on which copy changed last, so the two paths can differ. Nothing is remembered
 * between calls: each one asks the disk again. The folder to write into may not exist yet, and
 * makeFolderOf has to run before the write.
 */
#include "model/state/SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

#include "model/state/SafeFile.h"

using namespace Qt::StringLiterals;

namespace arvel {

QString userSettingsFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not absolute either and takes the
    // default.
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return QDir::cleanPath(config) + u"/arvel"_s;
}

bool folderWritable(const QString &folder)
{
    // Asked of the system: a read-only mount, ACLs and root all count.
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

SettingsLocation locateSettings(const QString &programFolder, const QString &userFolder,
                                const QString &name)
{
    const QString beside = programFolder + u'/' + name;
    const QString own = userFolder + u'/' + name;
    const bool writeBeside = folderWritable(programFolder);
    const QString &written = writeBeside ? beside : own;
    const QString &other = writeBeside ? own : beside;
    // Each copy holds the runs of its folder's time; the later one has the
    // user's latest choices, whichever folder that was.
    const std::optional<std::int64_t> writtenChanged = plainFileChanged(written);
    const std::optional<std::int64_t> otherChanged = plainFileChanged(other);
    // Written at 100 and other at 200 reads the other; with neither file there, readPath is the
    // written path and names a missing file.
    const bool readOther = otherChanged && (!writtenChanged || *otherChanged > *writtenChanged);
    return {writeBeside ? programFolder : userFolder, readOther ? other : written, written};
}

QString settingsFolder()
{
    return locateSettings(QString::fromLatin1(kSettingsFileName)).folder;
}

SettingsLocation locateSettings(const QString &name)
{
    return locateSettings(QCoreApplication::applicationDirPath(), userSettingsFolder(), name);
}

bool makeFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Leaves before the permissions are set, so a folder that was already there keeps its own.
    if (QFileInfo(folder).isDir())
        return true;
    // Only the user reads what they listen to.
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void removeSettingsLeftovers(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        for (const QString &folder : {QCoreApplication::applicationDirPath(), userSettingsFolder()})
            removeWriteLeftovers(folder, QString::fromLatin1(name));
    }
}

} // namespace arvel
