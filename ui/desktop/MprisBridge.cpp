/*
 * Presents the player to the desktop over MPRIS. Changes flow outwards: the controller's signals
 * make the service update, and the getters answer from the controller and from the station
 * remembered here. Commands flow inwards through the remote door, which may refuse them while
 * something is open in the window. The remembered station is renewed only when a connection
 * starts, so browsing the list does not alter what is shown.
 */
#include "ui/desktop/MprisBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "model/catalogue/clsRadio.h"
#include "model/state/BuildSettings.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "ui/desktop/RemoteDoor.h"
#include "ui/desktop/RemoteWindow.h"
#include "ui/player/OpenRadio.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// The installed program's icon: the program lives in P/lib/arvel, its
// icons in P/share/icons. A portable copy has none to offer.
QString installedIconUrl()
{
    // For example, /usr/lib/arvel leads to /usr/share/icons/hicolor/256x256/apps/.
    const QString path =
        QDir::cleanPath(QCoreApplication::applicationDirPath() +
                        u"/../../share/icons/hicolor/256x256/apps/"_s + AppId() + u".png"_s);
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path).toString() : QString();
}

} // namespace

QString mprisBusName()
{
    return u"org.mpris.MediaPlayer2.arvel"_s;
}

MprisBridge::MprisBridge(PlaybackController &player, RemoteWindow &window, RemoteDoor &door,
                         QObject *parent)
    : QObject(parent), player_(player), window_(window), door_(door),
      service_(new MprisService(*this, programName(), AppId(), installedIconUrl(), this))
{
    // Not wired straight to update() like the other two: the station must be recorded before the
    // service is told.
    connect(&player_, &PlaybackController::stateChanged, this, &MprisBridge::stateChanged);
    connect(&player_, &PlaybackController::nowPlayingChanged, service_, &MprisService::update);
    connect(&player_, &PlaybackController::volumeChanged, service_, &MprisService::update);
}

MprisBridge::~MprisBridge() = default;

bool MprisBridge::registerOn(const QDBusConnection &bus)
{
    return service_->registerOn(bus, mprisBusName());
}

MprisPlayer::Status MprisBridge::statusOf(PlaybackController::State state)
{
    using State = PlaybackController::State;
    // Waiting for data counts as playing, so a short network gap does not show as a stop. Without
    // a default label, compilers can warn about a state added later.
    switch (state) {
    case State::Connecting:
    case State::Buffering:
    case State::Playing:
    case State::Reconnecting:
        return Status::Playing;
    case State::Idle:
    case State::Stopped:
    case State::Failed:
        break;
    }
    return Status::Stopped;
}

MprisPlayer::Status MprisBridge::status() const
{
    return statusOf(player_.state());
}

MprisPlayer::Track MprisBridge::track() const
{
    const QString title = player_.nowPlaying();
    // Without a title from the stream, the station's name stands in for it.
    return {title.isEmpty() ? station_ : title, station_, section_, url_};
}

double MprisBridge::volume() const
{
    return player_.volume() / 100.0;
}

void MprisBridge::setVolume(double volume)
{
    // Rounds because truncating would lose a step: 0.29 * 100 is just below 29 in floating point.
    // A request of 1.7 is clamped to 100 percent.
    door_.setVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

bool MprisBridge::currentStationPlays(const QString &address) const
{
    const std::int32_t row = CurRadio[static_cast<std::size_t>(CurStrana)];
    // The row is checked before the address is asked for; KolRadio itself is a valid row.
    return row >= 0 && row <= Radio(CurStrana).KolRadio && streamAddressToPlay() == address;
}

void MprisBridge::stateChanged(PlaybackController::State state)
{
    // The window chooses the station just before the player starts it; a
    // resume after the list moved elsewhere keeps the station it had.
    const QString address = player_.address();
    // A new address is always recorded. The same address is recorded again only if it is the
    // current section's chosen station, which renews the name and section when it was picked from
    // another list.
    if (state == PlaybackController::State::Connecting && !address.isEmpty() &&
        (address != url_ || currentStationPlays(address))) {
        // A station from outside the catalogue goes by its server's name.
        station_ = currentStationPlays(address)
                       ? Radio(CurStrana).List(CurRadio[static_cast<std::size_t>(CurStrana)], 1)
                       : QUrl(address).host();
        section_ = window_.sectionName();
        url_ = address;
    }
    // Runs for every state, since the status may change while the station does not.
    service_->update();
}

void MprisBridge::play()
{
    door_.send(RemoteDoor::Command::Play);
}

void MprisBridge::pause()
{
    door_.send(RemoteDoor::Command::Pause);
}

void MprisBridge::stop()
{
    door_.send(RemoteDoor::Command::Stop);
}

void MprisBridge::next()
{
    door_.send(RemoteDoor::Command::Next);
}

void MprisBridge::previous()
{
    door_.send(RemoteDoor::Command::Previous);
}

void MprisBridge::raise()
{
    door_.send(RemoteDoor::Command::Raise);
}

void MprisBridge::quit()
{
    door_.send(RemoteDoor::Command::Quit);
}

void MprisBridge::openUri(const QString &uri)
{
    // A refusal is dropped here; an accepted address reaches the track details through
    // stateChanged().
    door_.open(uri);
}

} // namespace arvel
