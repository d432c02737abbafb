#pragma once

#include <QStringList>

class QDBusConnection;

namespace arvel {

class frmForma;

// A second launch of the program: the running one shows its main window,
// from the notification area as the icon's double click would, or raises it.
void showForSecondLaunch(frmForma &forma);

// A second launch that names stations to open hands the first of them to the
// running program, through its media controls on the session bus, when the
// single-instance socket could not; false when nothing took it.
bool handOverToRunning(const QStringList &addresses, const QDBusConnection &bus);

} // namespace arvel
