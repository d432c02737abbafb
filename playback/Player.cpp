/*
 * Joins the controller to the mpv engine, the HTTP playlist reader and the system clock, and gives
 * it the build's placeholder hosts to refuse.
 */
#include "playback/Player.h"

#include <QUrl>

#include "arvel_build_settings.h"
#include "playback/Clock.h"
#include "playback/MpvEngine.h"
#include "playback/PlaylistFetch.h"

namespace arvel {

using namespace Qt::StringLiterals;

QStringList placeholderHosts()
{
    QStringList hosts;
    // The first setting is a bare host, so it gets a scheme for QUrl to find the host in it.
    const QString named[] = {u"mms://"_s + QString::fromUtf8(build::kSubstHost),
                             QString::fromUtf8(build::kSubstPrefix)};
    for (const QString &address : named) {
        // The dot keeps whole labels apart: "a.test" is listed, "latest" is not.
        const QString host = QUrl(address).host().toLower();
        // The top-level names kept for tests, examples and invalid names.
        for (const QString &reserved : {u"test"_s, u"example"_s, u"invalid"_s})
            if (host == reserved || host.endsWith(u'.' + reserved))
                hosts.append(host);
    }
    return hosts;
}

// A QObject parent deletes its children, so the returned pointer must go before the parent does.
std::unique_ptr<PlaybackController> makePlayer(const PlayerSettings &settings, QObject *parent)
{
    auto engine = std::make_unique<MpvEngine>(settings.audioDriver, settings.caFile);
    // Has to precede the move below, which leaves this pointer null.
    engine->setStandstillMs(settings.standstillMs);
    auto player = std::make_unique<PlaybackController>(std::move(engine),
                                                       std::make_unique<HttpPlaylistFetch>(),
                                                       systemClock(), settings.retry, parent);
    player->setHostsWithoutAddress(placeholderHosts());
    return player;
}

} // namespace arvel
