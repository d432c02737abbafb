/*
 * Brings the main window forward when the program is started again: a hidden one through the
 * tray's double-click handling, a shown one by raising and activating it.
 */
#include "desktop/SecondLaunch.h"

#include "app/Errors.h"
#include "app/State.h"
#include "desktop/Tray.h"
#include "mainwindow/frmForma.h"
#include "platform/TrayIcon.h"

namespace arvel {

void showForSecondLaunch(frmForma &forma)
{
    ignoreFailure([&forma] {
        if (FormShown == kFalse) {
            forma.tray().TrayEvent(TrayIcon::kLeftButtonDoubleClick);
            return;
        }
        forma.raise();
        forma.activateWindow();
    });
}

} // namespace arvel
