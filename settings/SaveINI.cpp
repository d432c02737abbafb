#include "settings/SaveINI.h"

#include <QCoreApplication>

#include "app/Errors.h"
#include "app/ProgramName.h"
#include "app/SettingsLocation.h"
#include "app/State.h"
#include "desktop/Tray.h"
#include "mainwindow/frmForma.h"
#include "platform/MessageBox.h"
#include "settings/SettingsFile.h"

using namespace Qt::StringLiterals;

namespace arvel {

std::int32_t SaveINI()
{
    if (FormShown == kFalse) {
        // Hidden in the tray: the user may not know the program is still there.
        FormShown = kTrue;
        Forma().setVisible(true);
        QCoreApplication::processEvents();
        if (askYesNo(&Forma(), u"Закрыть программу?"_s, programName()) == Answer::No)
            return 1;
    }

    // From here a failing step is skipped: the program ends whatever happens.
    ignoreFailure([] {
        const QString path = settingsPath();
        makeFolderOf(path);
        writeSettings(path);
    });
    ignoreFailure([] { TrayDelete(); });
    return 0;
}

} // namespace arvel
