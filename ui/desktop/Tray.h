#pragma once

#include <QString>

#include "platform/TrayIcon.h"

namespace arvel {

class frmForma;

// The notification-area icon and the procedures that drive it. The icon's
// notifications reach the window as picIcon's mouse moves (the program
// connects them), and the window answers them through TrayEvent.
class Tray {
public:
    explicit Tray(frmForma &forma);

    void TrayAdd(const QString &text);
    void TrayTip(const QString &text);
    void TrayDelete();
    void TrayEvent(int message); // a TrayIcon mouse message number

    // The icon the procedures above drive, kept for the whole run.
    TrayIcon &TrayData() { return TrayData_; }

private:
    frmForma &forma_;
    TrayIcon TrayData_;
};

// False when the desktop has no notification area: hiding the main window
// would then leave no way back to it.
bool trayAvailable();
// The tip as the icon shows it: the first 63 characters of the text.
QString trayTipText(const QString &text);

} // namespace arvel
