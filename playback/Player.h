#pragma once

#include <QString>

#include <memory>

#include "playback/PlaybackController.h"

namespace arvel {

// How the program's player is made; the program uses the defaults.
struct PlayerSettings {
    QString audioDriver; // empty: the system's normal output; "null" in tests
    RetryTiming retry;
};

// The player as the program runs it: the controller on the media library,
// the network and the system's clock.
std::unique_ptr<PlaybackController> makePlayer(const PlayerSettings &settings,
                                               QObject *parent = nullptr);

} // namespace arvel
