#pragma once

namespace arvel {

// The developer's switch: ARVEL_DEBUG set to anything but empty or 0 lets
// the program and its libraries speak on the terminal again.
bool developerOutput();

// Without the developer's switch nothing Qt reports reaches the terminal.
// Called before the application object exists, so that its own start is quiet too.
void silenceQtOutput();

} // namespace arvel
