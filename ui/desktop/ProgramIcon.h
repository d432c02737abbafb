#pragma once

#include <QIcon>

namespace arvel {

// The program's icon (32 x 32): the window's and the tray's.
QIcon programIcon();

} // namespace arvel
