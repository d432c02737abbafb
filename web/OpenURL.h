#pragma once

#include <QString>

namespace arvel {

// Opens an address outside the program with the user's handler for it.
// Whatever the outcome, nothing is reported.
void OpenURL(QString address);

} // namespace arvel
