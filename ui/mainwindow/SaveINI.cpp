#include "ui/mainwindow/SaveINI.h"

#include <QCoreApplication>

#include "model/settings/SettingsFile.h"
#include "model/state/Errors.h"
#include "model/state/ProgramName.h"
#include "model/state/SettingsLocation.h"
#include "model/state/State.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;

namespace arvel {

std::int32_t SaveINI(frmForma &forma, Tray &tray, const QString &settingsFile,
                     const YesNoQuestion &ask)
{
    if (FormShown == kFalse) {
        // Hidden in the tray: the user may not know the program is still there.
        FormShown = kTrue;
        forma.setVisible(true);
        QCoreApplication::processEvents();
        if (ask(&forma, u"Закрыть программу?"_s, programName()) == Answer::No)
            return 1;
    }

    writeSettingsAtExit(tray, settingsFile);
    return 0;
}

void writeSettingsAtExit(Tray &tray, const QString &settingsFile)
{
    // A failing step is skipped: the program ends whatever happens.
    ignoreFailure([&] {
        makeFolderOf(settingsFile);
        writeSettings(settingsFile);
    });
    ignoreFailure([&] { tray.TrayDelete(); });
}

} // namespace arvel
