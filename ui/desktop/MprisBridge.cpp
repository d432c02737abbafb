#include "ui/desktop/MprisBridge.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "model/catalogue/clsRadio.h"
#include "model/state/BuildSettings.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/MediaPlayer.h"
#include "platform/VirtualKey.h"
#include "ui/desktop/SecondLaunch.h"
#include "ui/mainwindow/frmForma.h"
#include "ui/player/OpenRadio.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// The installed program's icon: the program lives in P/lib/arvel, its
// icons in P/share/icons. A portable copy has none to offer.
QString installedIconUrl()
{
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

MprisBridge::MprisBridge(frmForma &forma, QObject *parent)
    : QObject(parent), forma_(forma),
      service_(new MprisService(*this, programName(), AppId(), installedIconUrl(), this))
{
    MediaPlayer &box = player();
    connect(&box, &MediaPlayer::stateChanged, this, &MprisBridge::stateChanged);
    connect(&box, &MediaPlayer::nowPlayingChanged, service_, &MprisService::update);
    connect(&box, &MediaPlayer::volumeChanged, service_, &MprisService::update);
}

MprisBridge::~MprisBridge() = default;

bool MprisBridge::registerOn(const QDBusConnection &bus)
{
    return service_->registerOn(bus, mprisBusName());
}

MediaPlayer &MprisBridge::player() const
{
    return *forma_.MediaPlayer1();
}

MprisPlayer::Status MprisBridge::statusOf(PlaybackController::State state)
{
    using State = PlaybackController::State;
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
    return statusOf(player().state());
}

MprisPlayer::Track MprisBridge::track() const
{
    const QString title = player().nowPlaying();
    return {title.isEmpty() ? station_ : title, station_, section_, url_};
}

double MprisBridge::volume() const
{
    return player().volume() / 100.0;
}

void MprisBridge::setVolume(double volume)
{
    player().setVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

bool MprisBridge::currentStationPlays(const QString &address) const
{
    const std::int32_t row = CurRadio[static_cast<std::size_t>(CurStrana)];
    return row >= 0 && row <= Radio(CurStrana).KolRadio && streamAddressToPlay() == address;
}

void MprisBridge::stateChanged(PlaybackController::State state)
{
    // The window chooses the station just before the player starts it; a
    // resume after the list moved elsewhere keeps the station it had.
    const QString address = player().address();
    if (state == PlaybackController::State::Connecting && !address.isEmpty() &&
        (address != url_ || currentStationPlays(address))) {
        const std::int32_t row = CurRadio[static_cast<std::size_t>(CurStrana)];
        const bool known = row >= 0 && row <= Radio(CurStrana).KolRadio;
        station_ = known ? Radio(CurStrana).List(row, 1) : address;
        section_ = forma_.MenuStrana(CurStrana)->text();
        url_ = address;
    }
    service_->update();
}

void MprisBridge::play()
{
    if (player().controller().isRunning())
        return;
    if (player().address().isEmpty())
        forma_.listKeyDown(kKeyEnter); // nothing chosen yet: the highlighted row
    else
        player().resume();
}

// A live stream cannot hold its place: pausing stops it.
void MprisBridge::pause()
{
    stop();
}

void MprisBridge::stop()
{
    if (player().controller().isRunning())
        player().stop();
}

void MprisBridge::playPause()
{
    if (status() == Status::Playing)
        pause();
    else
        play();
}

void MprisBridge::step(int keyCode)
{
    const std::int32_t before = SelRadio;
    forma_.listKeyDown(keyCode);
    // At either end the station playing there keeps playing undisturbed.
    if (SelRadio == before && CurRadio[static_cast<std::size_t>(CurStrana)] == SelRadio &&
        status() == Status::Playing)
        return;
    forma_.listKeyDown(kKeyEnter);
}

void MprisBridge::next()
{
    step(kKeyDown);
}

void MprisBridge::previous()
{
    step(kKeyUp);
}

void MprisBridge::raise()
{
    showForSecondLaunch(forma_);
}

void MprisBridge::quit()
{
    // Asked from outside, the program ends without its question.
    FormShown = kTrue;
    if (forma_.close())
        QCoreApplication::quit(); // a dialog still open would keep it alive
}

void MprisBridge::toggleMute()
{
    const int now = player().volume();
    if (now > 0) {
        volumeBeforeMute_ = now;
        player().setVolume(0);
    } else {
        player().setVolume(volumeBeforeMute_ > 0 ? volumeBeforeMute_ : 100);
    }
}

void MprisBridge::stepVolume(int percent)
{
    player().setVolume(std::clamp(player().volume() + percent, 0, 100));
}

void MprisBridge::bindMediaKeys(QWidget &window)
{
    const auto bind = [&](Qt::Key key, auto action) {
        auto *shortcut = new QShortcut(QKeySequence(key), &window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key == Qt::Key_VolumeUp || key == Qt::Key_VolumeDown);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // Most keyboards have one key for play and pause, sent as "play".
    bind(Qt::Key_MediaPlay, &MprisBridge::playPause);
    bind(Qt::Key_MediaTogglePlayPause, &MprisBridge::playPause);
    bind(Qt::Key_MediaPause, &MprisBridge::pause);
    bind(Qt::Key_MediaStop, &MprisBridge::stop);
    bind(Qt::Key_MediaNext, &MprisBridge::next);
    bind(Qt::Key_MediaPrevious, &MprisBridge::previous);
    bind(Qt::Key_VolumeMute, &MprisBridge::toggleMute);
    bind(Qt::Key_VolumeUp, [this] { stepVolume(5); });
    bind(Qt::Key_VolumeDown, [this] { stepVolume(-5); });
}

} // namespace arvel
