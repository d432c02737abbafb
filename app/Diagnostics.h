#pragma once

namespace arvel {

// Without the developer's switch nothing Qt reports reaches the terminal.
// Called before the application object exists, so that its own start is quiet too.
void silenceQtOutput();

} // namespace arvel
