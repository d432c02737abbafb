#pragma once

#include <QString>
#include <QWidget>

#include "playback/PlaybackController.h"

class QSlider;
class QToolButton;

namespace arvel {

class MpvEngine;

// How a player is made; the program uses the defaults.
struct PlayerSettings {
    QString audioDriver; // empty: the system's normal output; "null" in tests
    RetryTiming retry;
};

// The media-player control of the player box: one call opens an address and
// plays it, replacing what plays. Audio only, through the system's normal
// sound output. The box shows what its playback controller does: a status
// line, the stream's title, a stop/play button and a volume slider.
class MediaPlayer : public QWidget {
    Q_OBJECT

public:
    using State = PlaybackController::State;

    explicit MediaPlayer(QWidget *parent = nullptr);
    explicit MediaPlayer(const PlayerSettings &settings, QWidget *parent = nullptr);
    ~MediaPlayer() override;

    // Opens the address and starts playing it at once, replacing what plays.
    // An empty address stops and shows that there is nothing to play.
    void play(const QString &address) { controller_->play(address); }

    State state() const { return controller_->state(); }
    QString statusText() const { return controller_->statusText(); }
    QString nowPlaying() const { return controller_->nowPlaying(); }
    QString address() const { return controller_->address(); }

    // What the stop/play button does.
    void stop() { controller_->stop(); }
    void resume() { controller_->resume(); }

    int volume() const;
    void setVolume(int percent);

    PlaybackController &controller() const { return *controller_; }
    // The media library behind it; made on the first play.
    MpvEngine &engine() const;

signals:
    void stateChanged(arvel::PlaybackController::State state);
    void nowPlayingChanged(const QString &title);
    void volumeChanged(int percent); // the slider moved, by hand or by setVolume()

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateControls();

    PlaybackController *controller_ = nullptr;
    QToolButton *button_ = nullptr;
    QSlider *volume_ = nullptr;
};

} // namespace arvel
