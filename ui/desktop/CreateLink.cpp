#include "ui/desktop/CreateLink.h"

#include <QCoreApplication>

#include "model/state/Errors.h"
#include "model/state/ProgramName.h"
#include "model/state/SafeFile.h"
#include "platform/ShortcutWriter.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {
// The numbers of the run-time errors the shell's failures come back as.
constexpr int kInvalidProcedureCall = 5;
constexpr int kPathFileAccessError = 75;
} // namespace

void CreateLink(QString name, QString target, const QString &hotKey, const QString &iconLocation,
                const QString &workingFolder, const std::int16_t &windowStyle)
{
    ShortcutWriter link(QCoreApplication::applicationDirPath() + u'/' + name +
                        QString::fromLatin1(kShortcutExtension));
    link.setWindowStyle(windowStyle);
    if (!link.setHotKey(hotKey))
        throw RunTimeError(kInvalidProcedureCall);
    link.setTargetPath(target);
    link.setIconLocation(iconLocation);
    link.setDescription(name);
    link.setWorkingDirectory(workingFolder);
    if (!link.save())
        throw RunTimeError(kPathFileAccessError);
}

void createShortcutIfMissing()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString name = programName();
    // Any plain file of that name counts, whatever it holds. A link there
    // (left by an archive, say) is replaced by the shortcut, its target never
    // created or touched.
    if (plainFileChanged(folder + u'/' + name + QString::fromLatin1(kShortcutExtension)))
        return;
    // The program file is the running executable itself.
    const QString program = QCoreApplication::applicationFilePath();
    const std::int16_t normalWindow = 1;
    ignoreFailure(
        [&] { CreateLink(name, program, u"CTRL+SHIFT+C"_s, program, folder, normalWindow); });
}

} // namespace arvel
