#pragma once

#include <QString>

namespace arvel {

class TrayIcon;

// The notification-area icon.
void TrayAdd(const QString &text);
void TrayTip(const QString &text);
void TrayDelete();
void TrayEvent(int message); // a TrayIcon mouse message number

// The one icon the procedures above drive, kept for the whole run.
TrayIcon &TrayData();
// False when the desktop has no notification area: hiding the main window
// would then leave no way back to it.
bool trayAvailable();
// The tip as the icon shows it: the first 63 characters of the text.
QString trayTipText(const QString &text);

} // namespace arvel
