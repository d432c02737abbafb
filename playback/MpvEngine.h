#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

#include "playback/PlaybackEngine.h"

struct mpv_handle;
struct mpv_event;
struct mpv_event_start_file;
struct mpv_event_end_file;
struct mpv_event_log_message;
struct mpv_event_property;

class QFileSystemWatcher;

namespace arvel {

class MpvReconnectGuard;

// The media library behind the player: one audio-only libmpv instance,
// made on the first open. Its events arrive on the GUI thread as the
// engine's signals; nothing of the library shows outside this class.
class MpvEngine final : public PlaybackEngine {
    Q_OBJECT

public:
    // audioDriver empty is the system's normal output; tests without a sound
    // server pass "null". caFile holds the certificates that stream servers
    // are checked against; empty is the system's store.
    explicit MpvEngine(const QString &audioDriver = {}, const QString &caFile = {},
                       QObject *parent = nullptr);
    ~MpvEngine() override;

    void open(const QList<QUrl> &addresses) override;
    void stop() override;
    void setVolume(int percent) override;
    QUrl answered() const override;

    // Between two of the lag checks that run while sound plays: the program
    // (or the machine) stood still this long, and the stream is brought
    // back to live.
    void setStandstillMs(int milliseconds) { standstillMs_ = milliseconds; }

    // True once the library has been made (on the first open).
    bool isStarted() const { return mpv_ != nullptr; }

    // The library's own figures, for benchmarks; -1 when not known.
    double cacheSeconds() const;

private:
    struct Deleter {
        void operator()(mpv_handle *handle) const;
    };

    bool ensureHandle();
    void drain();
    void handle(const mpv_event &event);
    void commandReplied(const mpv_event &event);
    void fileStarted(const mpv_event_start_file &start);
    void fileLoaded();
    void playbackRestarted();
    void fileEnded(const mpv_event_end_file &end);
    void logMessage(const mpv_event_log_message &message);
    void propertyChanged(std::uint64_t id, const mpv_event_property &property);
    bool isOurs(std::int64_t entry) const;
    void maybeSoundStarted();
    void growOutput();
    void shrinkOutput();
    void setBuffer(const char *milliseconds);
    void readDuration();
    void libraryReconnected();
    void skipEntry(const StreamFailure &why);
    void checkLag();
    void watchSoundServer();
    void soundServerChanged();
    void finish();

    static void wakeup(void *self);

    QString audioDriver_;
    QString caFile_;
    std::unique_ptr<mpv_handle, Deleter> mpv_;
    std::unique_ptr<MpvReconnectGuard> guard_; // gone before the library's handle
    std::atomic<bool> wakeupQueued_ = false;

    // Entries with a smaller id belong to earlier opens; 0 until the library
    // has answered the newest open.
    std::uint64_t openRequest_ = 0;
    bool active_ = false;
    bool hasOutput_ = false;
    bool soundServerOutput_ = false; // the output is the pulse one
    bool outputGrown_ = false;       // opened with the playing buffer
    bool waitingForCache_ = false;
    int cachePercent_ = 0;
    int volume_ = 100;
    QList<QUrl> addresses_; // of the newest open, in entry order
    QTimer lagCheck_;       // while sound plays
    qint64 standstillMs_ = 15000;
    QElapsedTimer sinceCheck_;
    QFileSystemWatcher *soundServer_ = nullptr;
    QString soundServerSocket_;

    // What the library said about the addresses of the newest open.
    struct OpenState {
        std::int64_t firstEntry = 0;
        int entriesLeft = 0;
        bool restarted = false;
        bool soundReported = false;
        bool endPending = false;
        bool lastEndWasEof = false;
        std::int64_t currentEntry = 0;
        std::int64_t answeredEntry = 0; // its server answered, before sound
        std::int64_t skippedEntry = 0;  // ended by us, for skipFailure
        StreamFailure skipFailure;
        // The library's own reconnects of the current entry after sound, ms,
        // of the last minute (those before sound are the guard's).
        QList<qint64> reconnectTimes;
        double lagBase = -1; // seconds cached when sound started
        double duration = 0;
        QByteArray title;
        StreamFailure failure;   // from the library's messages
        StreamFailure errorCode; // from its end-of-file error code
    };
    OpenState open_;
};

} // namespace arvel
