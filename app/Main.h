#pragma once

namespace arvel {

// The program's entry: fills the catalogue, restores the settings, prepares
// and shows the main window. Returns; the program then lives in its events.
void Main();

} // namespace arvel
