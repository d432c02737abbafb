#include "ui/desktop/RemoteDoor.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include "playback/PlaybackController.h"
#include "ui/desktop/RemoteWindow.h"

namespace arvel {

namespace {
// The media keys' volume step, in percent.
constexpr int kVolumeStep = 5;
} // namespace

RemoteDoor::RemoteDoor(PlaybackController &player, RemoteWindow &window, std::function<void()> quit,
                       QObject *parent)
    : QObject(parent), player_(player), window_(window), quit_(std::move(quit))
{
}

bool RemoteDoor::send(Command command)
{
    // Nothing chosen yet: Play takes the highlighted row, which moves the list.
    const bool movesTheList = command == Command::Next || command == Command::Previous ||
                              ((command == Command::Play || command == Command::PlayPause) &&
                               !player_.isRunning() && player_.address().isEmpty());
    if (movesTheList && window_.busy())
        return false;
    switch (command) {
    case Command::Play:
        play();
        break;
    case Command::Pause: // a live stream cannot hold its place: pausing stops it
    case Command::Stop:
        stop();
        break;
    case Command::PlayPause:
        if (player_.isRunning())
            stop();
        else
            play();
        break;
    case Command::Next:
        step(1);
        break;
    case Command::Previous:
        step(-1);
        break;
    case Command::Raise:
        window_.raiseWindow();
        break;
    case Command::Quit:
        quit_();
        break;
    case Command::Mute:
        toggleMute();
        break;
    case Command::VolumeUp:
        player_.stepVolume(kVolumeStep);
        break;
    case Command::VolumeDown:
        player_.stepVolume(-kVolumeStep);
        break;
    }
    return true;
}

void RemoteDoor::setVolume(int percent)
{
    player_.setVolume(percent);
}

bool RemoteDoor::open(const QString &address)
{
    if (window_.busy())
        return false;
    window_.openAddress(address);
    return true;
}

void RemoteDoor::play()
{
    if (player_.isRunning())
        return;
    if (player_.address().isEmpty())
        window_.playHighlighted();
    else
        player_.resume();
}

void RemoteDoor::stop()
{
    if (player_.isRunning())
        player_.stop();
}

void RemoteDoor::step(int rows)
{
    // At either end the station playing there keeps playing undisturbed.
    if (!window_.stepHighlight(rows) && window_.highlightIsChosen() && player_.isRunning())
        return;
    window_.playHighlighted();
}

void RemoteDoor::toggleMute()
{
    const int now = player_.volume();
    if (now > 0) {
        volumeBeforeMute_ = now;
        player_.setVolume(0);
    } else {
        player_.setVolume(volumeBeforeMute_ > 0 ? volumeBeforeMute_ : 100);
    }
}

void RemoteDoor::bindMediaKeys(QWidget &window)
{
    const auto bind = [&](Qt::Key key, Command command) {
        auto *shortcut = new QShortcut(QKeySequence(key), &window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key == Qt::Key_VolumeUp || key == Qt::Key_VolumeDown);
        connect(shortcut, &QShortcut::activated, this, [this, command] { send(command); });
    };
    // Most keyboards have one key for play and pause, sent as "play".
    bind(Qt::Key_MediaPlay, Command::PlayPause);
    bind(Qt::Key_MediaTogglePlayPause, Command::PlayPause);
    bind(Qt::Key_MediaPause, Command::Pause);
    bind(Qt::Key_MediaStop, Command::Stop);
    bind(Qt::Key_MediaNext, Command::Next);
    bind(Qt::Key_MediaPrevious, Command::Previous);
    bind(Qt::Key_VolumeMute, Command::Mute);
    bind(Qt::Key_VolumeUp, Command::VolumeUp);
    bind(Qt::Key_VolumeDown, Command::VolumeDown);

    // The same on a keyboard without media keys: Space, "+" and "-" (main
    // row or keypad: one key to Qt; "=" is "+" without Shift). Only while
    // nothing is open over the window, which would have these keys itself,
    // and not while the menu bar is being walked with the keyboard.
    const auto bindKey = [&](Qt::Key key, Command command) {
        auto *shortcut = new QShortcut(QKeySequence(key), &window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key != Qt::Key_Space);
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (!window_.busy() && !qobject_cast<QMenuBar *>(QApplication::focusWidget()))
                send(command);
        });
    };
    bindKey(Qt::Key_Space, Command::PlayPause);
    bindKey(Qt::Key_Plus, Command::VolumeUp);
    bindKey(Qt::Key_Equal, Command::VolumeUp);
    bindKey(Qt::Key_Minus, Command::VolumeDown);
}

} // namespace arvel
