#pragma once

#include <memory>

#include "app/Program.h"

namespace arvel {

// The program's entry: fills the catalogue, restores the settings, makes
// the program's parts, prepares and shows the main window. Returns the
// parts; the program then lives in its events.
std::unique_ptr<Program> Main(ProgramOptions options = {});

} // namespace arvel
