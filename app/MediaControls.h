#pragma once

#include <QObject>

#include <memory>

namespace arvel {

class Program;

// What reaches the player from around the window, started once Main has
// shown it: the volume of the last run (and its keeping), the media keys
// and, where there is a session bus, the MPRIS2 object. Ending it before
// the window writes the volume and leaves the bus.
std::unique_ptr<QObject> startMediaControls(Program &program);

} // namespace arvel
