#pragma once

#include <QByteArray>
#include <QString>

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

namespace arvel {

// The media library behind the player: one audio-only libmpv instance,
// made on the first open. Its events arrive on the GUI thread as the
// engine's signals; nothing of the library shows outside this class.
class MpvEngine final : public PlaybackEngine {
    Q_OBJECT

public:
    // audioDriver empty is the system's normal output; tests without a sound
    // server pass "null".
    explicit MpvEngine(const QString &audioDriver = {}, QObject *parent = nullptr);
    ~MpvEngine() override;

    void open(const QList<QUrl> &addresses) override;
    void stop() override;
    void setVolume(int percent) override;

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
    void finish();

    static void wakeup(void *self);

    QString audioDriver_;
    std::unique_ptr<mpv_handle, Deleter> mpv_;
    std::atomic<bool> wakeupQueued_ = false;

    // Entries with a smaller id belong to earlier opens; 0 until the library
    // has answered the newest open.
    std::uint64_t openRequest_ = 0;
    bool active_ = false;
    bool hasOutput_ = false;
    bool waitingForCache_ = false;
    int cachePercent_ = 0;
    int volume_ = 100;

    // What the library said about the addresses of the newest open.
    struct OpenState {
        std::int64_t firstEntry = 0;
        int entriesLeft = 0;
        bool restarted = false;
        bool soundReported = false;
        bool endPending = false;
        bool lastEndWasEof = false;
        double duration = 0;
        QByteArray title;
        StreamFailure failure;   // from the library's messages
        StreamFailure errorCode; // from its end-of-file error code
    };
    OpenState open_;
};

} // namespace arvel
