#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "playback/StreamFailure.h"

namespace arvel {

class Clock;
class PlaybackEngine;
class PlaylistFetch;
class Timer;

// A live stream that drops is tried again after these delays: often while
// the outage is young, then at a slower pace, never giving up. The delays
// are per request: a try that asked several servers (a list of mirrors)
// waits as many times as long.
struct RetryTiming {
    int fastMs = 1000;
    int slowMs = 10000;
    int fastPeriodMs = 30000; // how long the outage counts as young
    // A server that accepts but sends nothing playable (silence, a stall
    // after the headers, garbage the library keeps probing) gets this long.
    int connectMs = 10000;
    // A server that answered in that time is then read by us this long, to
    // tell a stall from data that is no stream.
    int probeMs = 3000;
};

// The player's policy, without widgets: one call plays an address,
// replacing what plays. It reads the playlists the library does not, watches
// the connection, reconnects a stream that went away, and says in Russian
// what goes on. The media library and the time come from outside, so tests
// can drive both by hand.
class PlaybackController : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Connecting, Buffering, Playing, Stopped, Reconnecting, Failed };
    Q_ENUM(State)

    PlaybackController(std::unique_ptr<PlaybackEngine> engine, std::unique_ptr<PlaylistFetch> fetch,
                       Clock &clock, const RetryTiming &timing = {}, QObject *parent = nullptr);
    ~PlaybackController() override;

    // Opens the address and starts playing it at once, replacing what plays.
    // An empty address stops and shows that there is nothing to play.
    void play(const QString &address);
    // The same with the mirrors a playlist file named after it, tried in
    // order when it gives no sound.
    void play(const QString &address, const QList<QUrl> &alternatives);
    // Stops and shows why there is nothing to play.
    void refuse(const QString &why);
    void stop();
    void resume(); // plays the last address again

    // The volume, 0 to 100; the slider and MPRIS are views of it.
    int volume() const { return volume_; }
    void setVolume(int percent); // clamped to 0..100
    void stepVolume(int percent) { setVolume(volume_ + percent); }

    // Hosts that stand in for an address the build was not given (a name
    // reserved never to resolve): stations there fail at once, untried.
    void setHostsWithoutAddress(const QStringList &hosts) { hostsWithoutAddress_ = hosts; }

    State state() const { return state_; }
    bool isRunning() const;                        // connecting, buffering, playing or reconnecting
    QString statusText() const { return status_; } // the Russian status line
    QString nowPlaying() const { return title_; }  // decoded title, plain text
    QString address() const { return station_.address; } // given to the last play()
    Clock &clock() const { return clock_; }              // also for the views' own timers

signals:
    void stateChanged(arvel::PlaybackController::State state);
    void statusChanged(const QString &status); // also when only the text changed
    void nowPlayingChanged(const QString &title);
    void volumeChanged(int percent);

private:
    struct Entry {
        QUrl url;
        int depth = 0;    // playlists above it
        bool hls = false; // named by an HLS master list: read before the library gets it
    };
    // Why an address is being read by us.
    enum class Reading {
        Playlist, // named like a playlist
        Misread,  // the library could not read it: maybe a playlist after all
        Probe,    // its server answered but nothing played: what does it send?
    };
    void start();
    void next();
    bool fetchPlaylist(const Entry &entry, Reading reading);
    void startFetch(const Entry &entry, Reading reading);
    void note(const StreamFailure &failure);
    void playlistRead(const QByteArray &body, const QUrl &address, const StreamFailure &failure);
    void probeRead(const QByteArray &body, const QUrl &address, const StreamFailure &failure);
    void nextOrRetry();
    void requested();
    void behindLive();
    void outputChanged();
    void streamOpened();
    void soundStarted();
    void bufferingChanged(bool waiting, int percent);
    void titleChanged(const QByteArray &raw);
    void streamEnded(bool finite, const StreamFailure &failure);
    void connectTimedOut();
    void giveUpOrRetry(const StreamFailure &failure);
    void setState(State state, const QString &status);
    void setTitle(const QString &title);

    std::unique_ptr<PlaybackEngine> engine_;
    std::unique_ptr<PlaylistFetch> fetch_;
    Clock &clock_;
    RetryTiming timing_;
    std::unique_ptr<Timer> retryTimer_;
    std::unique_ptr<Timer> connectWatch_; // runs while a try has not opened a stream

    // The address chosen by play(), kept through its retries.
    struct Station {
        QString address;
        QUrl url;
        QList<QUrl> alternatives;
        bool played = false;        // has given sound since play()
        int attempt = 0;            // retries since it last gave sound
        qint64 outageSince = -1;    // since the stream went away, while it is away
        qint64 backToLiveAt = -1;   // when a lag behind the broadcast was last mended
        bool notLive = false;       // reads ahead of the broadcast: no lag is mended
        StreamFailure waiting = {}; // why the retry timer runs
    };
    // One try at opening the station: its address, then the entries of
    // the playlists it leads to, in order, until one gives sound.
    struct Try {
        bool sound = false;   // has given sound
        QList<Entry> pending; // alternatives not tried yet
        QList<Entry> opened;  // handed to the library, being tried
        Entry fetching;       // the playlist being read
        Reading reading = Reading::Playlist;
        bool fetchUnderWay = false;
        QList<QUrl> read;      // playlists read, so none is read twice
        StreamFailure failure; // the most telling failure so far
        int requests = 0;      // to the servers, in this try
    };
    Station station_;
    Try try_;

    QStringList hostsWithoutAddress_;
    State state_ = State::Idle;
    QString status_;
    QString title_;
    int volume_ = 100; // the library's own start value
};

} // namespace arvel
