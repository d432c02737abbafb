#pragma once

#include <cstdint>

namespace arvel {

// The exit procedure, run by the main window's closing check: asks first
// when the window is hidden, then writes the settings and removes the tray
// icon. 1 keeps the window open (the user said No), 0 lets it close.
std::int32_t SaveINI();

} // namespace arvel
