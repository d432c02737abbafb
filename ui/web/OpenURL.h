#pragma once

#include <QString>

#include "platform/ShellOpen.h"

namespace arvel {

// Opens an address outside the program with the user's handler for it.
// Whatever the outcome, nothing is reported.
void OpenURL(QString address, const ShellOpenHandler &open = shellOpen);

} // namespace arvel
