#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "playback/PlaybackController.h"

namespace arvel {

// How the program's player is made; the program uses the defaults.
struct PlayerSettings {
    QString audioDriver; // empty: the system's normal output; "null" in tests
    RetryTiming retry;
    QString caFile = {}; // certificates stream servers are checked against; empty: the system's
    int standstillMs =
        15000; // a pause this long (a suspended machine) brings the stream back to live
};

// The player as the program runs it: the controller on the media library,
// the network and the system's clock.
std::unique_ptr<PlaybackController> makePlayer(const PlayerSettings &settings,
                                               QObject *parent = nullptr);

// The build's directory hosts that are names reserved never to resolve:
// the placeholders of a build that was given no real ones.
QStringList placeholderHosts();

} // namespace arvel
