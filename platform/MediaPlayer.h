#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "platform/MediaPlayerFailure.h"

class QSlider;
class QToolButton;

namespace arvel {

class MediaPlayerEngine;
class PlaylistFetch;

// The media-player control of the player box: one call opens an address and
// plays it, replacing what plays. Audio only, through the system's normal
// sound output. Its own display shows what it does, the stream's title, a
// stop/play button and a volume slider. Nothing here ever waits for the
// network: connecting, buffering and dead hosts all happen in the background.
class MediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit MediaPlayer(QWidget *parent = nullptr);
    ~MediaPlayer() override;

    // Opens the address and starts playing it at once, replacing what plays.
    // An empty address stops and shows that there is nothing to play.
    void play(const QString &address);

    enum class State { Idle, Connecting, Buffering, Playing, Stopped, Reconnecting, Failed };
    Q_ENUM(State)

    State state() const { return state_; }
    QString statusText() const { return status_; } // the Russian status line as shown
    QString nowPlaying() const { return title_; }  // decoded title, plain text

    // The address given to the last play().
    QString address() const { return address_; }

    // What the stop/play button does.
    void stop();
    void resume();

    int volume() const;
    void setVolume(int percent);

    // The audio driver of players made from now on: empty is the system's
    // normal output; unit tests without a sound server pass "null".
    static void setAudioDriver(const QString &driver);

    // A live stream that drops is tried again after these delays: often
    // while the outage is young, then at a slower pace, never giving up.
    struct RetryTiming {
        int fastMs = 1000;
        int slowMs = 10000;
        int fastPeriodMs = 30000; // how long the outage counts as young
        // A server that accepts but sends nothing playable (silence, a stall
        // after the headers, garbage the library keeps probing) gets this long.
        int connectMs = 10000;
    };
    // For players made from now on; tests shorten the times.
    static void setRetryTiming(const RetryTiming &timing);

signals:
    void stateChanged(arvel::MediaPlayer::State state);
    void nowPlayingChanged(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void start();
    void openEntries(const QList<QUrl> &entries);
    void playlistRead(const QByteArray &body, const QUrl &address, const StreamFailure &failure);
    void streamOpened();
    void soundStarted();
    void bufferingChanged(bool waiting, int percent);
    void titleChanged(const QByteArray &raw);
    void streamEnded(bool finite, const StreamFailure &failure);
    void giveUpOrRetry(const StreamFailure &failure);
    void retry();
    void setState(State state, const QString &status);
    void updateControls();

    MediaPlayerEngine *engine_ = nullptr;
    PlaylistFetch *fetch_ = nullptr;
    QToolButton *button_ = nullptr;
    QSlider *volume_ = nullptr;
    QTimer retryTimer_;
    QTimer connectWatch_;  // runs while an attempt has not opened a stream
    QElapsedTimer outage_; // since the stream went away, while it is away

    QString address_;
    QUrl url_;
    State state_ = State::Idle;
    QString status_;
    QString title_;
    bool played_ = false;     // the chosen address has given sound since play()
    bool soundNow_ = false;   // the current try has given sound
    bool readItself_ = false; // the current try has read an address as a playlist
    int depth_ = 0;           // playlists read by name in the current try
    bool sniffing_ = false;   // the read under way follows a failure of the library
    int attempt_ = 0;
    RetryTiming retry_;
    StreamFailure libraryFailure_; // why the library gave up before we read the address
};

} // namespace arvel
