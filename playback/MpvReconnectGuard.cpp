#include "playback/MpvReconnectGuard.h"

#include <cstdlib>
#include <cstring>

#include "playback/MpvLibrary.h"

namespace arvel {

namespace {

// One reconnect before any sound is a stream cut in its first bytes.
constexpr int kReconnectsBeforeSound = 1;

} // namespace

std::int64_t reconnectOffset(const mpv_event_log_message &message)
{
    static constexpr char kPrefix[] = "http: Will reconnect at ";
    if (std::strcmp(message.prefix, "ffmpeg") != 0 ||
        std::strncmp(message.text, kPrefix, sizeof kPrefix - 1) != 0)
        return -1;
    char *end = nullptr;
    const long long offset = std::strtoll(message.text + sizeof kPrefix - 1, &end, 10);
    return end != message.text + sizeof kPrefix - 1 && offset >= 0 ? offset : -1;
}

MpvReconnectGuard::MpvReconnectGuard(const MpvApi &api, mpv_handle *core) : api_(api)
{
    client_ = api_.createClient(core, "reconnect-guard");
    if (!client_)
        return;
    // Only what it needs: the starts of entries and the reader's warnings.
    for (int event = MPV_EVENT_SHUTDOWN + 1; event <= MPV_EVENT_HOOK; ++event)
        api_.requestEvent(client_, mpv_event_id(event),
                          event == MPV_EVENT_START_FILE || event == MPV_EVENT_LOG_MESSAGE);
    api_.requestLogMessages(client_, "warn");
    thread_ = std::thread([this] { run(); });
}

MpvReconnectGuard::~MpvReconnectGuard()
{
    if (!client_)
        return;
    // The handle is destroyed only once its thread has stopped waiting on it.
    // (A wakeup alone can be used up by an event that was waiting.)
    stopping_ = true;
    api_.wakeup(client_);
    thread_.join();
    api_.destroy(client_);
}

std::optional<StreamFailure> MpvReconnectGuard::endedBecause(std::int64_t entry)
{
    const std::lock_guard lock(mutex_);
    if (entry == 0 || entry != endedEntry_)
        return std::nullopt;
    return endedWhy_;
}

void MpvReconnectGuard::run()
{
    while (!stopping_) {
        const mpv_event *event = api_.waitEvent(client_, -1);
        switch (event->event_id) {
        case MPV_EVENT_SHUTDOWN:
            return;
        case MPV_EVENT_START_FILE:
            entry_ = static_cast<const mpv_event_start_file *>(event->data)->playlist_entry_id;
            reconnects_ = 0;
            lastOffset_ = -1;
            break;
        case MPV_EVENT_LOG_MESSAGE:
            if (const std::int64_t offset =
                    reconnectOffset(*static_cast<const mpv_event_log_message *>(event->data));
                offset >= 0)
                reconnected(offset);
            break;
        default:
            break;
        }
    }
}

void MpvReconnectGuard::reconnected(std::int64_t offset)
{
    if (entry_ == 0 || entry_ == soundEntry_ || reconnects_ > kReconnectsBeforeSound)
        return;
    // Ending twice at the same place is no live stream that broke, but a
    // reply that is short: empty, or not a stream at all.
    const bool same = reconnects_ > 0 && offset == lastOffset_;
    ++reconnects_;
    lastOffset_ = offset;
    if (reconnects_ <= kReconnectsBeforeSound)
        return;
    using Kind = StreamFailure::Kind;
    {
        const std::lock_guard lock(mutex_);
        endedEntry_ = entry_;
        endedWhy_ = {!same ? Kind::Cut : offset == 0 ? Kind::NoData : Kind::Format};
    }
    const char *args[] = {"playlist-next", "force", nullptr};
    api_.commandAsync(client_, 0, args);
}

} // namespace arvel
