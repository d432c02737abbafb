#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace arvel {

class PlaybackController;
class RemoteWindow;

// The one way in for commands from outside the window: MPRIS, the media
// keys, a second launch. While a question, popup, menu or dialog is open,
// what it acts on stays as it is. A command that would move the list (Next,
// Previous, a first Play that takes the highlighted row) is refused then: held
// back it would change the station at some later moment the user cannot
// guess, and closing what is open would throw away what the user was doing.
// Commands that steer only the chosen station's sound or the volume are
// carried out, as nothing open acts on them; Quit ends the run whatever is
// open.
class RemoteDoor : public QObject {
    Q_OBJECT

public:
    enum class Command {
        Play,
        Pause,
        PlayPause,
        Stop,
        Next,
        Previous,
        Raise,
        Quit,
        Mute, // and back to the volume before
        VolumeUp,
        VolumeDown,
    };
    Q_ENUM(Command)

    // quit ends the run, writing what must be written.
    RemoteDoor(PlaybackController &player, RemoteWindow &window, std::function<void()> quit,
               QObject *parent = nullptr);

    // False when refused because something is open.
    bool send(Command command);
    void setVolume(int percent);
    // Plays a stream address or a playlist file from outside the catalogue.
    // Refused while something is open, as Next is: an open tray menu's
    // "Повторить подключение" would then reconnect another station.
    bool open(const QString &address);

    // The keyboard's media keys, while the window has the focus, and the
    // window's keys that stand for them: Space, "+" and "-".
    void bindMediaKeys(QWidget &window);

private:
    void play();
    void stop();
    void step(int rows);
    void toggleMute();

    PlaybackController &player_;
    RemoteWindow &window_;
    std::function<void()> quit_;
    int volumeBeforeMute_ = -1;
};

} // namespace arvel
