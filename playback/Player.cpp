#include "playback/Player.h"

#include "playback/Clock.h"
#include "playback/MpvEngine.h"
#include "playback/PlaylistFetch.h"

namespace arvel {

std::unique_ptr<PlaybackController> makePlayer(const PlayerSettings &settings, QObject *parent)
{
    return std::make_unique<PlaybackController>(std::make_unique<MpvEngine>(settings.audioDriver),
                                                std::make_unique<HttpPlaylistFetch>(),
                                                systemClock(), settings.retry, parent);
}

} // namespace arvel
