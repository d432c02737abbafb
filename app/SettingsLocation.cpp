/*
 * Chooses the folder for settings files and makes it when needed. The short locateSettings
 * supplies the running program's folders to the full one, so the application object must exist
 * before it is called.
 */
#include "app/SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace arvel {

QString userSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/arvel"_s;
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
    if (folderWritable(programFolder))
        return {programFolder, beside, beside};
    const QString own = userFolder + u'/' + name;
    // With only a file beside the program, that one is read and the user's folder written; with
    // neither file, or with an own copy, both paths are the user's.
    return {userFolder, QFileInfo::exists(own) || !QFileInfo::exists(beside) ? own : beside, own};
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
    if (QFileInfo(folder).isDir())
        return true;
    // Only the user reads what they listen to.
    if (!QDir().mkpath(folder))
        return false;
    // Reached only for a folder just made; one that already existed keeps its permissions.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace arvel
