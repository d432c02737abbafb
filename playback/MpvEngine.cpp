#include "playback/MpvEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "arvel_build_settings.h"
#include "model/state/DeveloperOutput.h"
#include "model/state/ProgramName.h"
#include "playback/MpvLibrary.h"
#include "playback/MpvReconnectGuard.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// The calls of the loaded library; only used once a handle exists, so
// once the library has loaded.
const MpvApi &library()
{
    return *mpvApi();
}

// Reply ids of property observations.
enum Observed : std::uint64_t {
    kPausedForCache = 1,
    kCacheBufferingState,
    kMetadata,
    kCurrentAo,
};

// How the stream shows in the sound server's mixer: the program's name, its
// icon (the desktop id the installed program carries) and the music role.
constexpr const char *kMixerName = kProgramName;

// What the library's network reader may open, redirects and HLS segments
// included: the schemes stations use and the transports beneath them.
constexpr const char *kProtocols = "http,https,tcp,tls,crypto,httpproxy,hls,mmsh,mmst,rtsp,rtsps,"
                                   "rtp,srtp,udp,rtmp,rtmps,rtmpt,rtmpts,rtmpe,rtmpte,ffrtmphttp,"
                                   "ffrtmpcrypt";

// The sound server's buffer while a stream starts, and once it plays from
// a burst; the library holds as much again. See growOutput().
constexpr const char *kStartBufferMs = "100";
constexpr const char *kPlayingBufferMs = "500";
constexpr double kPlayingBufferSeconds = 0.5;
// What the burst must still hold beyond both buffers once they are full.
constexpr double kGrowMarginSeconds = 0.5;

// Options that make the library a plain audio player: no video, no window,
// no terminal, no config files or scripts, no key bindings.
struct Option {
    const char *name;
    const char *value;
};
constexpr Option kOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"vid", "no"},
    {"sid", "no"},
    {"audio-display", "no"},
    {"force-window", "no"},
    {"idle", "yes"},
    {"resume-playback", "no"},
    // The name and role the sound server's mixer shows for the stream.
    {"audio-client-name", kMixerName},
    {"title", kMixerName}, // the stream's own name, not "<title> - mpv"
    // Titles reach us as the bytes the station sent; we decode them.
    {"metadata-codepage", "utf-8"},
    {"volume-max", "100"},
    // Stream servers' certificates are checked, as the playlist fetch checks
    // them; the library's default takes any.
    {"tls-verify", "yes"},
    // A live stream never seeks: keep a small read-ahead and no back buffer,
    // so memory stays flat over hours of listening.
    {"cache", "yes"},
    {"demuxer-max-bytes", "4MiB"},
    {"demuxer-max-back-bytes", "0"},
    {"demuxer-seekable-cache", "no"},
    {"cache-pause-wait", "1"},
    // A live stream arrives at its own pace: the library's default probe waits
    // for 0.6 s of data on a server that sends no burst; 8 KiB and 0.1 s of
    // analysis are enough for the radio formats. The radio formats name
    // their streams in their headers, so the further look at the packets
    // (which waits for more of them) is only made when they name none.
    {"demuxer-lavf-probesize", "8192"},
    {"demuxer-lavf-analyzeduration", "0.1"},
    {"demuxer-lavf-probe-info", "nostreams"},
    // Sound starts once the output's buffer is full: the server's is kept at
    // what the library's first read brings anyway (its first 2 KiB are
    // 0.13 s at 128 kbit/s), and ours no larger than it. See growOutput().
    {"audio-buffer", "0"},
    {"pulse-buffer", kStartBufferMs},
    // Longer than the controller's 10 s connect watch, which alone judges a
    // host that never answers: when both ran out together the library's
    // vaguer failure could win and the player no longer said why.
    {"network-timeout", "12"},
    {"prefetch-playlist", "no"},
    // Playlists are read by us, with their nesting and schemes under our
    // control: the library opens media only, no playlists, archives or
    // edit lists of its own.
    {"demuxer", "lavf"},
    {"gapless-audio", "no"},
};

// The audio libraries the outputs try write their complaints to the
// terminal (ALSA with no sound card, PipeWire with no server); a program
// logs nothing, so they are told to keep quiet unless a developer asks.
void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}

void quietAudioLibraries()
{
    // ALSA comes with the media library, loaded by then; its handler is
    // set in the copy that library uses.
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&ignoreAlsaError);
        dlclose(alsa); // NOLOAD took a reference of its own
    }
    if (!qEnvironmentVariableIsSet("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", "0");
}

// Sets a key/value list option from raw strings, commas and all.
void setKeyValues(mpv_handle *handle, const char *name,
                  std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    std::vector<char *> keys;
    std::vector<mpv_node> values;
    for (const auto &[key, value] : pairs) {
        keys.push_back(const_cast<char *>(key));
        mpv_node node{};
        node.format = MPV_FORMAT_STRING;
        node.u.string = const_cast<char *>(value);
        values.push_back(node);
    }
    mpv_node_list list{int(pairs.size()), values.data(), keys.data()};
    mpv_node map{};
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &list;
    library().setOption(handle, name, MPV_FORMAT_NODE, &map);
}

QByteArray nodeString(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING && node.u.string ? QByteArray(node.u.string)
                                                             : QByteArray();
}

// The now-playing title from the metadata map: the ICY title when the
// stream sends one, otherwise the tags of the stream itself (Ogg streams
// carry their titles there, and may come with empty ICY blocks beside).
QByteArray titleFromMetadata(const mpv_node &node)
{
    if (node.format != MPV_FORMAT_NODE_MAP || !node.u.list)
        return {};
    QByteArray icy;
    QByteArray title;
    QByteArray artist;
    const mpv_node_list &map = *node.u.list;
    for (int i = 0; i < map.num; ++i) {
        const char *key = map.keys[i];
        if (qstricmp(key, "icy-title") == 0) {
            icy = nodeString(map.values[i]);
        } else if (qstricmp(key, "title") == 0) {
            title = nodeString(map.values[i]);
        } else if (qstricmp(key, "artist") == 0) {
            artist = nodeString(map.values[i]);
        }
    }
    if (!icy.isEmpty())
        return icy;
    if (!artist.isEmpty() && !title.isEmpty())
        return artist + " - " + title;
    return title;
}

// Once a stream played, the library's reader may mend a few breaks a
// minute by itself; past that the entry is ended and the controller's paced
// loop takes over. (Before sound the guard watches its reconnects.)
constexpr int kReconnectsPerMinute = 5;

// A live stream holds about as much in hand as its server sent at once when
// it started; this much more is a backlog (the program stood still), and a
// new connection brings the broadcast back to live.
constexpr double kMaxBacklogSeconds = 8;
constexpr int kLagCheckMs = 1000;

// The system's bundle of trusted certificates, where the distribution
// keeps it; empty leaves the choice to the TLS library.
QString systemCertificates()
{
    for (const char *path : {"/etc/ssl/certs/ca-certificates.crt",
                             "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/cert.pem"})
        if (QFileInfo(QString::fromLatin1(path)).isFile())
            return QString::fromLatin1(path);
    return {};
}

// The local socket of the sound server the pulse output talks to
// (PulseAudio, or PipeWire's pulse server): named by PULSE_SERVER, else in
// the user's runtime folder.
QString soundServerSocket()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    for (const QString &entry : server.split(u' ', Qt::SkipEmptyParts))
        if (entry.startsWith(u"unix:"))
            return entry.mid(5);
    if (!server.isEmpty())
        return {}; // a network server: nothing to watch here
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + u"/pulse/native"_s;
}

StreamFailure failureFromError(int error)
{
    using Kind = StreamFailure::Kind;
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
    case MPV_ERROR_NOTHING_TO_PLAY:
        return {Kind::Format};
    case MPV_ERROR_AO_INIT_FAILED:
        return {Kind::AudioDevice};
    default:
        return {Kind::Other};
    }
}

} // namespace

void MpvEngine::Deleter::operator()(mpv_handle *handle) const
{
    library().terminateDestroy(handle);
}

MpvEngine::MpvEngine(const QString &audioDriver, const QString &caFile, QObject *parent)
    : PlaybackEngine(parent), audioDriver_(audioDriver), caFile_(caFile)
{
    lagCheck_.setInterval(kLagCheckMs);
    connect(&lagCheck_, &QTimer::timeout, this, &MpvEngine::checkLag);
}

MpvEngine::~MpvEngine()
{
    // No wakeup may reach a half-destroyed object.
    if (mpv_)
        library().setWakeupCallback(mpv_.get(), nullptr, nullptr);
}

bool MpvEngine::ensureHandle()
{
    if (mpv_)
        return true;
    // The library offers no option for these; the sound server's client
    // library reads them from the environment when the output opens.
    if (!qEnvironmentVariableIsSet("PULSE_PROP"))
        qputenv("PULSE_PROP",
                QByteArray("media.role=music application.icon_name=") + build::kAppId);
    std::unique_ptr<mpv_handle, Deleter> handle(library().create());
    if (!handle)
        return false;
    for (const Option &option : kOptions)
        library().setOptionString(handle.get(), option.name, option.value);
    const bool debug = developerOutput();
    if (!debug)
        quietAudioLibraries();
    library().setOptionString(handle.get(), "terminal", debug ? "yes" : "no");
    library().setOptionString(handle.get(), "msg-level", debug ? "all=warn" : "all=no");
    // The pulse protocol first: PulseAudio and PipeWire's pulse server both
    // speak it, and a PulseAudio system is spared PipeWire's complaints.
    // No others: JACK and the rest only complain where these are missing.
    const QByteArray driver =
        audioDriver_.isEmpty() ? QByteArray("pulse,pipewire,alsa") : audioDriver_.toUtf8();
    library().setOptionString(handle.get(), "ao", driver.constData());
    library().setOptionString(handle.get(), "volume", QByteArray::number(volume_).constData());
    const QString certificates = caFile_.isEmpty() ? systemCertificates() : caFile_;
    if (!certificates.isEmpty())
        library().setOptionString(handle.get(), "tls-ca-file",
                                  QFile::encodeName(certificates).constData());
    // A connection that breaks mid-stream is mended inside the HTTP reader
    // without a restart, as often as libraryReconnected() allows; longer
    // outages come back as an end and the controller's loop takes over.
    // (Reconnecting on network errors as well would hold a dead host for
    // several timeouts before anyone hears of it.)
    setKeyValues(handle.get(), "stream-lavf-o",
                 {{"reconnect", "1"},
                  {"reconnect_streamed", "1"},
                  {"reconnect_delay_max", "1"},
                  {"protocol_whitelist", kProtocols}});
    // A live HLS list that brings nothing new is reloaded a few times, not a
    // thousand: with a target duration of 0 that was as fast as the server
    // answered. (HLS that the controller reads first is checked for it too.)
    // The demuxer's index of packets serves seeking, which a radio never
    // does; a stream filled its default 1 MiB within twenty minutes.
    setKeyValues(handle.get(), "demuxer-lavf-o",
                 {{"protocol_whitelist", kProtocols},
                  {"max_reload", "5"},
                  {"m3u8_hold_counters", "5"},
                  {"indexmem", "4096"}});
    if (library().initialize(handle.get()) < 0)
        return false;

    // Verbose: that level says when a server has answered.
    library().requestLogMessages(handle.get(), "v");
    library().observeProperty(handle.get(), kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    library().observeProperty(handle.get(), kCacheBufferingState, "cache-buffering-state",
                              MPV_FORMAT_INT64);
    library().observeProperty(handle.get(), kMetadata, "metadata", MPV_FORMAT_NODE);
    library().observeProperty(handle.get(), kCurrentAo, "current-ao", MPV_FORMAT_STRING);
    mpv_ = std::move(handle);
    guard_ = std::make_unique<MpvReconnectGuard>(library(), mpv_.get());
    library().setWakeupCallback(mpv_.get(), &MpvEngine::wakeup, this);
    watchSoundServer();
    return true;
}

// A sound server that restarts makes its socket anew: the output may work
// again. Only the pulse output is watched; the null output needs nothing.
void MpvEngine::watchSoundServer()
{
    if (!audioDriver_.isEmpty() && !audioDriver_.contains(u"pulse") &&
        !audioDriver_.contains(u"pipewire"))
        return;
    soundServerSocket_ = soundServerSocket();
    if (soundServerSocket_.isEmpty())
        return;
    soundServer_ = new QFileSystemWatcher(this);
    // The folder, which holds the socket, and the one above, in case the
    // server takes its folder with it when it goes.
    const QFileInfo socket(soundServerSocket_);
    for (const QString &folder :
         {socket.absolutePath(), QFileInfo(socket.absolutePath()).absolutePath()})
        if (QFileInfo(folder).isDir())
            soundServer_->addPath(folder);
    connect(soundServer_, &QFileSystemWatcher::directoryChanged, this,
            &MpvEngine::soundServerChanged);
}

void MpvEngine::soundServerChanged()
{
    const QFileInfo socket(soundServerSocket_);
    // A folder made anew is watched anew.
    if (socket.absoluteDir().exists() &&
        !soundServer_->directories().contains(socket.absolutePath()))
        soundServer_->addPath(socket.absolutePath());
    if (socket.exists())
        emit outputChanged();
}

// Runs on one of the library's threads: only hand the work to the GUI thread.
void MpvEngine::wakeup(void *self)
{
    auto *engine = static_cast<MpvEngine *>(self);
    if (!engine->wakeupQueued_.exchange(true))
        QMetaObject::invokeMethod(engine, &MpvEngine::drain, Qt::QueuedConnection);
}

void MpvEngine::open(const QList<QUrl> &addresses)
{
    if (!mpvApi()) {
        emit ended(false, {StreamFailure::Kind::NoLibrary});
        return;
    }
    if (!ensureHandle()) {
        emit ended(false, {StreamFailure::Kind::AudioDevice});
        return;
    }
    ++openRequest_;
    active_ = true;
    open_ = {};
    open_.entriesLeft = int(addresses.size());
    addresses_ = addresses;
    lagCheck_.stop();
    shrinkOutput();
    bool first = true;
    for (const QUrl &address : addresses) {
        const QByteArray url = address.toString(QUrl::FullyEncoded).toUtf8();
        const char *args[] = {"loadfile", url.constData(), first ? "replace" : "append", nullptr};
        library().commandAsync(mpv_.get(), first ? openRequest_ : 0, args);
        first = false;
    }
}

void MpvEngine::stop()
{
    active_ = false;
    open_.endPending = false;
    lagCheck_.stop();
    if (!mpv_)
        return;
    const char *args[] = {"stop", nullptr};
    library().commandAsync(mpv_.get(), 0, args);
}

void MpvEngine::setVolume(int percent)
{
    volume_ = percent;
    if (!mpv_)
        return;
    double volume = percent;
    library().setPropertyAsync(mpv_.get(), 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

QUrl MpvEngine::answered() const
{
    if (!active_ || open_.answeredEntry == 0 || open_.answeredEntry != open_.currentEntry ||
        open_.soundReported)
        return {};
    const std::int64_t index = open_.answeredEntry - open_.firstEntry;
    return index >= 0 && index < addresses_.size() ? addresses_[qsizetype(index)] : QUrl();
}

double MpvEngine::cacheSeconds() const
{
    double seconds = -1;
    if (mpv_)
        library().getProperty(mpv_.get(), "demuxer-cache-duration", MPV_FORMAT_DOUBLE, &seconds);
    return seconds;
}

void MpvEngine::drain()
{
    wakeupQueued_ = false;
    if (!mpv_)
        return;
    for (;;) {
        const mpv_event *event = library().waitEvent(mpv_.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handle(*event);
    }
    // Decided only now: the library hands out the log lines that explain an
    // end after the end itself.
    if (open_.endPending)
        finish();
}

void MpvEngine::handle(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        commandReplied(event);
        break;
    case MPV_EVENT_START_FILE:
        fileStarted(*static_cast<const mpv_event_start_file *>(event.data));
        break;
    case MPV_EVENT_FILE_LOADED:
        fileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        playbackRestarted();
        break;
    case MPV_EVENT_END_FILE:
        fileEnded(*static_cast<const mpv_event_end_file *>(event.data));
        break;
    case MPV_EVENT_LOG_MESSAGE:
        logMessage(*static_cast<const mpv_event_log_message *>(event.data));
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        propertyChanged(event.reply_userdata, *static_cast<const mpv_event_property *>(event.data));
        break;
    default:
        break;
    }
}

bool MpvEngine::isOurs(std::int64_t entry) const
{
    return active_ && open_.firstEntry > 0 && entry >= open_.firstEntry;
}

// The reply to the newest open names its first playlist entry.
void MpvEngine::commandReplied(const mpv_event &event)
{
    if (event.reply_userdata != openRequest_ || !active_)
        return;
    if (event.error < 0) {
        open_.failure = moreTelling(open_.failure, {StreamFailure::Kind::Protocol});
        open_.endPending = true;
        return;
    }
    const auto *reply = static_cast<const mpv_event_command *>(event.data);
    if (reply->result.format != MPV_FORMAT_NODE_MAP)
        return;
    const mpv_node_list &map = *reply->result.u.list;
    for (int i = 0; i < map.num; ++i)
        if (std::strcmp(map.keys[i], "playlist_entry_id") == 0 &&
            map.values[i].format == MPV_FORMAT_INT64)
            open_.firstEntry = map.values[i].u.int64;
}

void MpvEngine::fileStarted(const mpv_event_start_file &start)
{
    if (!isOurs(start.playlist_entry_id))
        return;
    open_.currentEntry = start.playlist_entry_id;
    open_.restarted = false;
    open_.soundReported = false;
    open_.duration = 0;
    open_.reconnectTimes.clear();
    open_.lagBase = -1;
    lagCheck_.stop();
    shrinkOutput();
    emit requested();
}

void MpvEngine::fileLoaded()
{
    readDuration();
    if (active_ && open_.firstEntry > 0)
        emit opened();
}

// Read when the stream opens and while it plays, not watched: the
// library's estimate for a live stream changes a dozen times a second,
// and each change would wake the window's thread.
void MpvEngine::readDuration()
{
    double duration = 0;
    if (mpv_ && library().getProperty(mpv_.get(), "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 &&
        duration > 0)
        open_.duration = duration;
}

void MpvEngine::playbackRestarted()
{
    if (!active_ || open_.firstEntry == 0)
        return;
    open_.restarted = true;
    maybeSoundStarted();
}

void MpvEngine::fileEnded(const mpv_event_end_file &end)
{
    if (!isOurs(end.playlist_entry_id))
        return;
    if (const auto why = guard_->endedBecause(end.playlist_entry_id)) {
        open_.skippedEntry = end.playlist_entry_id;
        open_.skipFailure = *why;
    }
    if (end.playlist_entry_id == open_.skippedEntry) {
        // Ended by us: as an error, for the reason we saw.
        --open_.entriesLeft;
        open_.lastEndWasEof = false;
        open_.failure = moreTelling(open_.failure, open_.skipFailure);
    } else if (end.reason == MPV_END_FILE_REASON_REDIRECT) {
        open_.entriesLeft += end.playlist_insert_num_entries - 1;
        if (end.playlist_insert_num_entries == 0)
            open_.failure = moreTelling(open_.failure, {StreamFailure::Kind::BadPlaylist});
    } else if (end.reason == MPV_END_FILE_REASON_EOF || end.reason == MPV_END_FILE_REASON_ERROR) {
        --open_.entriesLeft;
        open_.lastEndWasEof = end.reason == MPV_END_FILE_REASON_EOF;
        if (end.reason == MPV_END_FILE_REASON_ERROR &&
            open_.errorCode.kind == StreamFailure::Kind::None)
            open_.errorCode = failureFromError(end.error);
    } else {
        return;
    }
    if (open_.entriesLeft <= 0)
        open_.endPending = true;
}

void MpvEngine::logMessage(const mpv_event_log_message &message)
{
    if (!active_)
        return;
    const QString prefix = QString::fromUtf8(message.prefix);
    const QString text = QString::fromUtf8(message.text).trimmed();
    // The reader opened the stream and the demuxer starts on its data:
    // the server has answered.
    if (prefix == u"demux" && text.startsWith(u"Trying demuxers")) {
        open_.answeredEntry = open_.currentEntry;
        return;
    }
    if (reconnectOffset(message) >= 0) {
        libraryReconnected();
        return;
    }
    if (message.log_level > MPV_LOG_LEVEL_WARN)
        return;
    open_.failure = moreTelling(open_.failure, failureFromLibraryMessage(prefix, text));
}

void MpvEngine::libraryReconnected()
{
    emit requested();
    if (open_.skippedEntry == open_.currentEntry || !open_.soundReported)
        return; // already on its way out, or the guard's to judge
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    open_.reconnectTimes.removeIf([now](qint64 t) { return now - t >= 60000; });
    open_.reconnectTimes.append(now);
    if (open_.reconnectTimes.size() > kReconnectsPerMinute)
        skipEntry({StreamFailure::Kind::Cut});
}

void MpvEngine::skipEntry(const StreamFailure &why)
{
    open_.skippedEntry = open_.currentEntry;
    open_.skipFailure = why;
    const char *args[] = {"playlist-next", "force", nullptr};
    library().commandAsync(mpv_.get(), 0, args);
}

// Runs every second while sound plays.
void MpvEngine::checkLag()
{
    const qint64 gap = sinceCheck_.restart();
    if (!active_ || !open_.soundReported)
        return;
    readDuration();
    // A file of known size is read ahead at will. (The library's duration
    // is no sign: it estimates one for live streams too.)
    std::int64_t size = 0;
    if (library().getProperty(mpv_.get(), "file-size", MPV_FORMAT_INT64, &size) >= 0 && size > 0)
        return;
    const double cached = cacheSeconds();
    if (gap <= standstillMs_ && open_.lagBase < 0) {
        open_.lagBase = std::max(cached, 0.0);
        return;
    }
    if (gap > standstillMs_ || cached > open_.lagBase + kMaxBacklogSeconds) {
        lagCheck_.stop();
        emit behindLive();
    }
}

void MpvEngine::propertyChanged(std::uint64_t id, const mpv_event_property &property)
{
    const bool known = property.format != MPV_FORMAT_NONE && property.data;
    switch (id) {
    case kPausedForCache: {
        const bool waiting = known && *static_cast<const int *>(property.data) != 0;
        if (waiting != waitingForCache_) {
            waitingForCache_ = waiting;
            emit bufferingChanged(waiting, cachePercent_);
        }
        break;
    }
    case kCacheBufferingState:
        cachePercent_ = known ? int(*static_cast<const std::int64_t *>(property.data)) : 0;
        if (waitingForCache_)
            emit bufferingChanged(true, cachePercent_);
        break;
    case kMetadata:
        // Between streams the map is gone; the last title stays until the
        // next stream names its own.
        if (known && active_) {
            const QByteArray title =
                titleFromMetadata(*static_cast<const mpv_node *>(property.data));
            if (title != open_.title) {
                open_.title = title;
                emit titleChanged(open_.title);
            }
        }
        break;
    case kCurrentAo:
        hasOutput_ = known;
        soundServerOutput_ =
            known && std::strcmp(*static_cast<const char *const *>(property.data), "pulse") == 0;
        maybeSoundStarted();
        break;
    default:
        break;
    }
}

// The library reports a start even when no audio output could be opened;
// sound comes out only when both have happened.
void MpvEngine::maybeSoundStarted()
{
    if (open_.restarted && hasOutput_ && !open_.soundReported && active_) {
        open_.soundReported = true;
        guard_->soundStarted(open_.currentEntry);
        open_.lagBase = cacheSeconds(); // what the server sent at once
        sinceCheck_.start();
        lagCheck_.start();
        emit soundStarted();
        growOutput();
    }
}

// The sound server asks for sound each time its buffer runs half empty:
// with the 0.1 s a stream starts with, twenty times a second. Once sound
// plays from a burst the station's server sent, the output is opened anew
// with a larger buffer, which the burst fills at once: then the server asks
// a few times a second, which takes about a third off the CPU a station
// costs. What the first output held (its first 0.2 s, an MP3 decoder's
// silence of joining among them) is passed over. A stream that comes at
// its real rate keeps the small buffer: a larger one would have to fill
// from the network, a gap of as long.
void MpvEngine::growOutput()
{
    if (outputGrown_ || !soundServerOutput_ ||
        cacheSeconds() < 2 * kPlayingBufferSeconds + kGrowMarginSeconds)
        return;
    outputGrown_ = true;
    setBuffer(kPlayingBufferMs);
    const char *args[] = {"ao-reload", nullptr};
    library().commandAsync(mpv_.get(), 0, args);
}

// The size the next output opens with.
void MpvEngine::setBuffer(const char *milliseconds)
{
    const char *value = milliseconds;
    library().setPropertyAsync(mpv_.get(), 0, "pulse-buffer", MPV_FORMAT_STRING, &value);
}

// Each stream starts with the small buffer again.
void MpvEngine::shrinkOutput()
{
    if (!outputGrown_)
        return;
    outputGrown_ = false;
    setBuffer(kStartBufferMs);
}

void MpvEngine::finish()
{
    open_.endPending = false;
    active_ = false;
    lagCheck_.stop();
    // The library's messages say more than its error codes do.
    using Kind = StreamFailure::Kind;
    const StreamFailure &message = open_.failure;
    const StreamFailure &code = open_.errorCode;
    const StreamFailure failure =
        message.kind == Kind::None || (message.kind == Kind::Cut && code.kind != Kind::None)
            ? code
            : message;
    const bool finite = open_.lastEndWasEof && open_.duration > 0 && failure.kind == Kind::None;
    emit ended(finite, failure);
}

} // namespace arvel
