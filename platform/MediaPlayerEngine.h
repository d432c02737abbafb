#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/MediaPlayerFailure.h"

struct mpv_handle;
struct mpv_event;

namespace arvel {

// The media library behind the player box: one audio-only player instance,
// made on the first open. Its events arrive on the GUI thread as the signals
// below; nothing of the library shows outside this class.
class MediaPlayerEngine : public QObject {
    Q_OBJECT

public:
    explicit MediaPlayerEngine(QObject *parent = nullptr);
    ~MediaPlayerEngine() override;

    // The audio driver of engines made from now on; empty means the system's
    // normal output. Tests without a sound server set "null".
    static void setAudioDriver(const QString &driver);

    // Replaces what plays by these addresses, tried in order. Returns at once.
    void open(const QList<QUrl> &addresses);
    void stop();
    void setVolume(int percent);

    // The library's own figures, for benchmarks; -1 when not known.
    double cacheSeconds() const;

signals:
    void opened();       // the stream is open and its format known
    void soundStarted(); // audio goes to the output
    void bufferingChanged(bool waiting, int percent);
    void titleChanged(const QByteArray &raw); // empty when the stream names none
    // Every address given to open() is done with. finite is true for a
    // stream of known length that played to its end.
    void ended(bool finite, const arvel::StreamFailure &failure);

private:
    struct Deleter {
        void operator()(mpv_handle *handle) const;
    };

    bool ensureHandle();
    void drain();
    void handle(const mpv_event &event);
    void maybeSoundStarted();
    void finish();

    static void wakeup(void *self);

    std::unique_ptr<mpv_handle, Deleter> mpv_;
    std::atomic<bool> wakeupQueued_ = false;

    // Entries with a smaller id belong to earlier opens; 0 until the library
    // has answered the newest open.
    std::uint64_t openRequest_ = 0;
    std::int64_t firstEntry_ = 0;
    bool active_ = false;
    int entriesLeft_ = 0;
    bool restarted_ = false;
    bool hasOutput_ = false;
    bool soundReported_ = false;
    bool endPending_ = false;
    bool lastEndWasEof_ = false;
    bool waitingForCache_ = false;
    int cachePercent_ = 0;
    double duration_ = 0;
    QByteArray title_;
    StreamFailure failure_;   // from the library's messages
    StreamFailure errorCode_; // from its end-of-file error code
    int volume_ = 100;
};

} // namespace arvel
