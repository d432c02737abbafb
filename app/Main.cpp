#include "app/Main.h"

#include <QCoreApplication>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/SettingsFile.h"
#include "model/state/Errors.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/BrowserControl.h"
#include "ui/desktop/CreateLink.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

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
