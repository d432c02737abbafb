#pragma once

#include <QString>

#include <cstdint>

#include "platform/MessageBox.h"

namespace arvel {

class Tray;
class frmForma;

// The exit procedure, run by the main window's closing check: asks first
// when the window is hidden, then writes the settings to settingsFile and
// removes the tray icon. 1 keeps the window open (the user said No), 0 lets
// it close.
std::int32_t SaveINI(frmForma &forma, Tray &tray, const QString &settingsFile,
                     const YesNoQuestion &ask);

// What SaveINI does once the question is past: writes the settings and
// removes the tray icon, each step whatever the other did. An end that
// asks nothing (Quit from the desktop) runs this alone.
void writeSettingsAtExit(Tray &tray, const QString &settingsFile);

} // namespace arvel
