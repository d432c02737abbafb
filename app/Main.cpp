#include "app/Main.h"

#include <QCoreApplication>

#include "app/Errors.h"
#include "app/ProgramName.h"
#include "app/State.h"
#include "catalogue/LoadData.h"
#include "catalogue/clsRadio.h"
#include "desktop/CreateLink.h"
#include "desktop/Tray.h"
#include "mainwindow/frmForma.h"
#include "platform/BrowserControl.h"
#include "settings/SettingsFile.h"

using namespace Qt::StringLiterals;

namespace arvel {

std::unique_ptr<Program> Main(ProgramOptions options)
{
    loadSectionsOneToNine();
    LoadData();
    Radio(0).KolRadio = -1;
    CurStrana = 1;

    // From here on a failing step is skipped and start-up goes on.
    ignoreFailure([&] { readSettings(options.settings.readPath); });
    auto program = std::make_unique<Program>(std::move(options));
    frmForma &forma = program->window();
    ignoreFailure([&] { forma.WebBrowser1()->Navigate(u"<html><body></body></html>"_s); });
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ignoreFailure([&] { program->infoPanel().Attach(forma.WebBrowser1()); });
    QCoreApplication::processEvents();
    ignoreFailure([&] { program->infoPanel().WriteBrowser(IntroductionPage()); });
    ignoreFailure([&] { forma.show(); });
    ignoreFailure([&] { forma.MenuStrana_Click(CurStrana); });
    ignoreFailure([&] { program->tray().TrayAdd(programName()); });
    FormShown = kTrue;
    createShortcutIfMissing();
    return program;
}

} // namespace arvel
