#include "desktop/Tray.h"

namespace arvel {

void TrayAdd(const QString &) {}
void TrayTip(const QString &) {}
void TrayDelete() {}
void TrayEvent(int) {}

} // namespace arvel
