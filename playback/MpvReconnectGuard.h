#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "playback/StreamFailure.h"

struct mpv_handle;
struct mpv_event_log_message;

namespace arvel {

struct MpvApi;

// Where the library's HTTP reader says it asks again ("http: Will reconnect
// at OFFSET ..."): the stream offset, or -1 for any other message.
std::int64_t reconnectOffset(const mpv_event_log_message &message);

// The library's HTTP reader mends a connection that breaks by asking again
// at once, with no limit of its own: a reply that is short and ends (an
// error page at a stream address) would be asked for hundreds of times a
// second. Before an entry's first sound, a second such reconnect ends the
// entry. This is decided on a thread of its own, beside the library's
// reader: by the time a busy window's thread hears of it (a web page
// loading beside the first play) the reader has asked thousands of times.
class MpvReconnectGuard {
public:
    // Watches the library through a client handle of its own.
    MpvReconnectGuard(const MpvApi &api, mpv_handle *core);
    ~MpvReconnectGuard();
    MpvReconnectGuard(const MpvReconnectGuard &) = delete;
    MpvReconnectGuard &operator=(const MpvReconnectGuard &) = delete;

    bool isWatching() const { return client_ != nullptr; }

    // Sound came out of this entry: its reconnects mend a live stream now,
    // and the engine counts them at its own pace.
    void soundStarted(std::int64_t entry) { soundEntry_ = entry; }

    // Why the guard ended this entry, when it did.
    std::optional<StreamFailure> endedBecause(std::int64_t entry);

private:
    void run();
    void reconnected(std::int64_t offset);

    const MpvApi &api_;
    mpv_handle *client_ = nullptr;
    std::atomic<std::int64_t> soundEntry_ = 0;
    std::atomic<bool> stopping_ = false;

    std::mutex mutex_;
    std::int64_t endedEntry_ = 0;
    StreamFailure endedWhy_;

    // Only on the guard's thread.
    std::int64_t entry_ = 0;
    int reconnects_ = 0;
    std::int64_t lastOffset_ = -1;

    std::thread thread_; // last: starts once everything above is made
};

} // namespace arvel
