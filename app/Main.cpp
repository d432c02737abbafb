/*
 * Brings the program up in a fixed order: catalogue, settings, parts, window, section, tray icon,
 * shortcut. An exception from the catalogue steps leaves Main, while the steps wrapped in
 * ignoreFailure may fail singly.
 */
#include "app/Main.h"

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
    // Made after the settings are read, because its constructor takes their present content as
    // already saved. options is moved from here on.
    auto program = std::make_unique<Program>(std::move(options));
    frmForma &forma = program->window();
    prepareInformationPanel(program->infoPanel(), forma.WebBrowser1());
    ignoreFailure([&] { forma.show(); });
    ignoreFailure([&] { forma.MenuStrana_Click(CurStrana); });
    ignoreFailure([&] { program->tray().TrayAdd(programName()); });
    FormShown = kTrue;
    createShortcutIfMissing();
    return program;
}

} // namespace arvel
