#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "playback/PlaybackController.h"

class QSlider;
class QToolButton;

namespace arvel {

// The media-player control of the player box: one call opens an address and
// plays it, replacing what plays. Audio only, through the system's normal
// sound output. The box shows what its playback controller does: a status
// line, the stream's title, a stop/play button and a volume slider, one
// view of the controller's volume among others.
class MediaPlayer : public QWidget {
    Q_OBJECT

public:
    using State = PlaybackController::State;

    // The box of a player made elsewhere, which outlives it.
    explicit MediaPlayer(PlaybackController &controller, QWidget *parent = nullptr);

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

    PlaybackController &controller() const { return *controller_; }

signals:
    void stateChanged(arvel::PlaybackController::State state);
    void nowPlayingChanged(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class TextLine;

    void updateControls();
    void showLines();
    void showVolume(int percent);

    PlaybackController *controller_ = nullptr;
    TextLine *status_ = nullptr; // the status line
    TextLine *title_ = nullptr;  // the stream's title, or a long status's second line
    QToolButton *button_ = nullptr;
    bool iconPlaying_ = false; // what the button's icon shows
    QColor iconInk_;
    QSlider *volume_ = nullptr;
};

} // namespace arvel
