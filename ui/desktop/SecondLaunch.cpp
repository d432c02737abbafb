#include "ui/desktop/SecondLaunch.h"

#include "model/state/Errors.h"
#include "model/state/State.h"
#include "platform/TrayIcon.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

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
