/*
 * Answers a second start: with FormShown at kFalse it acts as a double click on the tray icon,
 * otherwise it raises and activates the window.
 */
#include "app/SecondLaunch.h"

#include "app/Errors.h"
#include "app/State.h"
#include "desktop/Tray.h"
#include "mainwindow/frmForma.h"
#include "platform/TrayIcon.h"

namespace arvel {

void showForSecondLaunch()
{
    ignoreFailure([] {
        if (FormShown == kFalse) {
            TrayEvent(TrayIcon::kLeftButtonDoubleClick);
            return;
        }
        frmForma &forma = Forma();
        forma.raise();
        forma.activateWindow();
    });
}

} // namespace arvel
