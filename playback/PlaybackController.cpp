#include "playback/PlaybackController.h"

#include <algorithm>

#include "playback/Clock.h"
#include "playback/PlaybackEngine.h"
#include "playback/Playlist.h"
#include "playback/PlaylistFetch.h"
#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// A playlist is a few kilobytes; reading an address that turns out to be a
// stream stops after this much.
constexpr qsizetype kPlaylistBytes = 256 * 1024;
// Playlists that name playlists: followed this deep, no further, and no
// more of them than this in one try.
constexpr int kPlaylistDepth = 3;
constexpr int kPlaylistsPerTry = 8;
// What a server that answered is read for when nothing played: enough to
// tell data from none.
constexpr qsizetype kProbeBytes = 16 * 1024;
// A stream that falls behind again this soon after a new connection
// brought it back is no live stream.
constexpr qint64 kBackToLiveMs = 60000;
// However many requests a try made, the next one comes within this.
constexpr qint64 kLongestRetryMs = 5 * 60 * 1000;

QUrl urlFromAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::TolerantMode);
    return url.scheme().isEmpty() ? QUrl::fromUserInput(trimmed) : url;
}

bool isHttp(const QUrl &url)
{
    return url.scheme() == u"http" || url.scheme() == u"https";
}

// A page or a message rather than the first bytes of a stream: text from
// its first byte, and that byte plain ASCII.
bool isPlainText(const QByteArray &body)
{
    const QByteArray start = body.first(std::min<qsizetype>(body.size(), 64)).trimmed();
    return !start.isEmpty() && start[0] > 0x20 && start[0] < 0x7F && mayBePlaylist(body);
}

} // namespace

PlaybackController::PlaybackController(std::unique_ptr<PlaybackEngine> engine,
                                       std::unique_ptr<PlaylistFetch> fetch, Clock &clock,
                                       const RetryTiming &timing, QObject *parent)
    : QObject(parent), engine_(std::move(engine)), fetch_(std::move(fetch)), clock_(clock),
      timing_(timing), retryTimer_(clock.makeTimer([this] { start(); })),
      connectWatch_(clock.makeTimer([this] { connectTimedOut(); }))
{
    connect(engine_.get(), &PlaybackEngine::opened, this, &PlaybackController::streamOpened);
    connect(engine_.get(), &PlaybackEngine::soundStarted, this, &PlaybackController::soundStarted);
    connect(engine_.get(), &PlaybackEngine::bufferingChanged, this,
            &PlaybackController::bufferingChanged);
    connect(engine_.get(), &PlaybackEngine::titleChanged, this, &PlaybackController::titleChanged);
    connect(engine_.get(), &PlaybackEngine::ended, this, &PlaybackController::streamEnded);
    connect(engine_.get(), &PlaybackEngine::requested, this, &PlaybackController::requested);
    connect(engine_.get(), &PlaybackEngine::behindLive, this, &PlaybackController::behindLive);
    connect(engine_.get(), &PlaybackEngine::outputChanged, this,
            &PlaybackController::outputChanged);
    connect(fetch_.get(), &PlaylistFetch::finished, this, &PlaybackController::playlistRead);
    status_ = u"Выберите станцию"_s;
}

PlaybackController::~PlaybackController() = default;

bool PlaybackController::isRunning() const
{
    return state_ == State::Connecting || state_ == State::Buffering || state_ == State::Playing ||
           state_ == State::Reconnecting;
}

void PlaybackController::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == volume_)
        return;
    volume_ = percent;
    engine_->setVolume(percent);
    emit volumeChanged(percent);
}

void PlaybackController::play(const QString &address)
{
    play(address, {});
}

void PlaybackController::play(const QString &address, const QList<QUrl> &alternatives)
{
    station_ = {address, urlFromAddress(address), alternatives};
    state_ = State::Idle; // a new station starts afresh, even mid-reconnect
    setTitle({});
    // What played goes at once, also while a playlist is still being fetched.
    engine_->stop();
    start();
}

void PlaybackController::resume()
{
    play(station_.address, station_.alternatives);
}

void PlaybackController::refuse(const QString &why)
{
    stop();
    station_ = {};
    setTitle({});
    setState(State::Failed, why);
}

void PlaybackController::stop()
{
    retryTimer_->stop();
    connectWatch_->stop();
    fetch_->abort();
    engine_->stop();
    station_.outageSince = -1;
    setState(State::Stopped, u"Остановлено"_s);
}

void PlaybackController::start()
{
    retryTimer_->stop();
    fetch_->abort();
    try_ = {};
    if (station_.address.trimmed().isEmpty() || !station_.url.isValid()) {
        engine_->stop();
        setState(State::Failed, failureText({StreamFailure::Kind::NoAddress}));
        return;
    }
    if (!station_.url.host().isEmpty() &&
        hostsWithoutAddress_.contains(station_.url.host(), Qt::CaseInsensitive)) {
        engine_->stop();
        setState(State::Failed, failureText({StreamFailure::Kind::NoBuildHost}));
        return;
    }
    if (state_ != State::Reconnecting)
        setState(State::Connecting, u"Соединение…"_s);
    connectWatch_->start(timing_.connectMs);
    try_.pending = {{station_.url, 0}};
    for (const QUrl &mirror : station_.alternatives)
        try_.pending.append({mirror, 1}); // named by a playlist
    next();
}

// Tries the next alternative: a playlist is read by us, a plain address goes
// to the library. One at a time, each with the connect watch's whole time:
// handed a run, the library moves on by itself and a silent mirror behind a
// refused one would not be the one the watch skips.
void PlaybackController::next()
{
    const auto isPlaylist = [](const Entry &entry) {
        return isHttp(entry.url) && (entry.hls || looksLikeOwnPlaylist(entry.url));
    };
    QList<Entry> run;
    while (!try_.pending.isEmpty()) {
        const Entry entry = try_.pending.first();
        if (!isStreamScheme(entry.url.scheme())) {
            try_.pending.removeFirst();
            note({StreamFailure::Kind::Protocol, 0, entry.url.scheme().toLower()});
            continue;
        }
        if (isPlaylist(entry)) {
            if (!run.isEmpty())
                break;
            try_.pending.removeFirst();
            if (fetchPlaylist(entry, Reading::Playlist))
                return;
            continue;
        }
        run.append(try_.pending.takeFirst());
        break;
    }
    if (run.isEmpty()) {
        giveUpOrRetry(try_.failure.kind == StreamFailure::Kind::None
                          ? StreamFailure{StreamFailure::Kind::BadPlaylist}
                          : try_.failure);
        return;
    }
    try_.opened = run;
    if (state_ == State::Connecting || state_ == State::Reconnecting)
        connectWatch_->start(timing_.connectMs);
    QList<QUrl> urls;
    for (const Entry &entry : run)
        urls.append(entry.url);
    engine_->open(urls);
}

bool PlaybackController::fetchPlaylist(const Entry &entry, Reading reading)
{
    if (try_.read.contains(entry.url) || entry.depth >= kPlaylistDepth ||
        try_.read.size() >= kPlaylistsPerTry) {
        note({StreamFailure::Kind::PlaylistLoop});
        return false;
    }
    try_.read.append(entry.url);
    startFetch(entry, reading);
    return true;
}

void PlaybackController::startFetch(const Entry &entry, Reading reading)
{
    try_.fetching = entry;
    try_.reading = reading;
    try_.fetchUnderWay = true;
    ++try_.requests;
    // Each read gets the connect watch's whole time; a probe its own.
    if (state_ == State::Connecting || state_ == State::Reconnecting)
        connectWatch_->start(reading == Reading::Probe ? timing_.probeMs : timing_.connectMs);
    fetch_->start(entry.url, reading == Reading::Probe ? kProbeBytes : kPlaylistBytes);
}

void PlaybackController::requested()
{
    if (isRunning())
        ++try_.requests;
}

void PlaybackController::note(const StreamFailure &failure)
{
    // A loop or a refused address explains whatever else went wrong on the way.
    if (failure.kind == StreamFailure::Kind::PlaylistLoop ||
        failure.kind == StreamFailure::Kind::Protocol)
        try_.failure = failure;
    else
        try_.failure = moreTelling(try_.failure, failure);
}

void PlaybackController::playlistRead(const QByteArray &body, const QUrl &address,
                                      const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    const Entry entry = try_.fetching;
    try_.fetchUnderWay = false;
    if (try_.reading == Reading::Probe) {
        probeRead(body, address, failure);
        return;
    }
    if (failure.kind != Kind::None) {
        note(failure);
        next();
        return;
    }
    // A redirect may lead back to a list already read.
    if (address != entry.url) {
        if (try_.read.contains(address)) {
            note({Kind::PlaylistLoop});
            next();
            return;
        }
        try_.read.append(address);
    }
    const Playlist playlist = parsePlaylist(body, address);
    if (playlist.kind == PlaylistKind::Hls) {
        // The library reads the list again, and again while it is live: only
        // one it can hold and that it reloads at a sane pace.
        if (!playlist.fit || body.size() >= kPlaylistBytes) {
            note({Kind::BadPlaylist});
            next();
            return;
        }
        try_.opened = {{address, entry.depth}};
        engine_->open({address});
        return;
    }
    if (playlist.kind == PlaylistKind::None) {
        if (try_.reading == Reading::Misread) {
            // Not a playlist either. Nothing at all may come next time; a
            // text (an error page) is no stream, ever; of anything else
            // what the library said stands.
            if (body.isEmpty())
                try_.failure = {Kind::NoData};
            else if (mayBePlaylist(body))
                try_.failure = {Kind::Format};
            next();
            return;
        }
        if (body.isEmpty() || isPlainText(body)) {
            // Nothing, or text that is no playlist (an error page): no
            // stream either, and the library would only ask again.
            note({body.isEmpty() ? Kind::NoData : Kind::BadPlaylist});
            next();
            return;
        }
        // Named like a playlist but a stream: the library plays it.
        try_.opened = {{address, entry.depth}};
        engine_->open({address});
        return;
    }
    if (playlist.entries.isEmpty()) {
        note(playlist.refused.isEmpty()
                 ? StreamFailure{Kind::BadPlaylist}
                 : StreamFailure{Kind::Protocol, 0, playlist.refused.first()});
        next();
        return;
    }
    QList<Entry> entries;
    for (const QUrl &url : playlist.entries) {
        if (try_.read.contains(url))
            note({Kind::PlaylistLoop});
        else
            entries.append({url, entry.depth + 1, playlist.kind == PlaylistKind::HlsVariants});
    }
    try_.pending = entries + try_.pending;
    next();
}

// What a server sent that answered but gave nothing to play in the connect
// time: data that is no stream, or none at all.
void PlaybackController::probeRead(const QByteArray &body, const QUrl &address,
                                   const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    const Entry entry = try_.fetching;
    if (failure.kind != Kind::None) {
        note(failure);
    } else if (body.isEmpty()) {
        note({Kind::NoData});
    } else if (const Playlist playlist = parsePlaylist(body, address);
               !playlist.entries.isEmpty() && !try_.read.contains(address)) {
        // A playlist the library took for a stream: follow it.
        try_.read.append(address);
        QList<Entry> entries;
        for (const QUrl &url : playlist.entries)
            entries.append({url, entry.depth + 1});
        try_.pending = entries + try_.pending;
    } else {
        note({Kind::Format});
    }
    nextOrRetry();
}

// After a part of the try ran out of time: the alternatives left get their
// own time; with none left, the try is over.
void PlaybackController::nextOrRetry()
{
    if (try_.pending.isEmpty()) {
        giveUpOrRetry(try_.failure);
        return;
    }
    connectWatch_->start(timing_.connectMs);
    next();
}

void PlaybackController::streamOpened()
{
    connectWatch_->stop();
    if (state_ == State::Connecting)
        setState(State::Buffering, u"Буферизация…"_s);
}

void PlaybackController::soundStarted()
{
    connectWatch_->stop();
    try_.sound = true;
    try_.requests = 0; // what it took to get here is paid for
    station_.played = true;
    station_.outageSince = -1;
    station_.attempt = 0;
    setState(State::Playing, u"Воспроизведение"_s);
}

void PlaybackController::bufferingChanged(bool waiting, int percent)
{
    if (state_ != State::Playing && state_ != State::Buffering)
        return;
    if (waiting)
        setState(State::Buffering, u"Буферизация… %1 %"_s.arg(percent));
    else if (try_.sound)
        setState(State::Playing, u"Воспроизведение"_s);
}

void PlaybackController::titleChanged(const QByteArray &raw)
{
    setTitle(decodeStreamTitle(raw));
}

void PlaybackController::streamEnded(bool finite, const StreamFailure &failure)
{
    if (state_ == State::Stopped || state_ == State::Failed || state_ == State::Idle)
        return;
    if (finite) {
        setState(State::Stopped, u"Воспроизведение окончено"_s);
        return;
    }
    using Kind = StreamFailure::Kind;
    // A live stream has no end: one that ends without a reason was cut.
    const StreamFailure reason = failure.kind == Kind::None ? StreamFailure{Kind::Cut} : failure;
    if (try_.sound) {
        giveUpOrRetry(reason);
        return;
    }
    note(reason);
    // What the library cannot read may be a playlist served under another
    // name: read it ourselves, once.
    const bool misread = failure.kind == Kind::Format || failure.kind == Kind::Other ||
                         failure.kind == Kind::None || failure.kind == Kind::Cut;
    if (misread && try_.opened.size() == 1) {
        const Entry &entry = try_.opened.first();
        // Only where reading it could not be a loop: that would be no news.
        if (isHttp(entry.url) && !try_.read.contains(entry.url) && entry.depth < kPlaylistDepth &&
            try_.read.size() < kPlaylistsPerTry && fetchPlaylist(entry, Reading::Misread))
            return;
    }
    next();
}

void PlaybackController::connectTimedOut()
{
    using Kind = StreamFailure::Kind;
    if (state_ != State::Connecting && state_ != State::Reconnecting)
        return;
    const bool probing = try_.fetchUnderWay && try_.reading == Reading::Probe;
    const QUrl answered = probing ? QUrl() : engine_->answered();
    fetch_->abort();
    engine_->stop();
    if (probing) {
        // It answered, then sent nothing.
        note({Kind::NoData});
        nextOrRetry();
        return;
    }
    // A mirror that never answers must not hide the ones after it: they
    // get their own time. The one being read is the one that answered, or
    // else the first.
    qsizetype current = 0;
    for (qsizetype i = 0; i < try_.opened.size(); ++i)
        if (try_.opened[i].url == answered)
            current = i;
    const Entry stuck = try_.opened.value(current, {answered, 0});
    try_.pending = try_.opened.mid(current + 1) + try_.pending;
    try_.opened.clear();
    if (answered.isEmpty()) {
        note({Kind::Timeout});
    } else if (isHttp(answered)) {
        startFetch(stuck, Reading::Probe);
        return;
    } else {
        note({Kind::NoData});
    }
    nextOrRetry();
}

void PlaybackController::giveUpOrRetry(const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    const bool hopeless = failure.kind == Kind::NoAddress || failure.kind == Kind::Protocol ||
                          failure.kind == Kind::NoLibrary || failure.kind == Kind::NoBuildHost;
    fetch_->abort();
    try_.fetchUnderWay = false;
    // What played before will play again (an Icecast mount answers 404
    // while its source is away); a first try that was refused for good, not.
    connectWatch_->stop();
    if (hopeless || (!station_.played && failure.isPermanent())) {
        engine_->stop();
        setState(State::Failed, failureText(failure));
        return;
    }
    if (station_.outageSince < 0)
        station_.outageSince = clock_.nowMs();
    ++station_.attempt;
    // A stream that played was cut, whatever the server says now; the
    // machine's own trouble is named as it is.
    const bool cut = station_.played && !failure.isSlow();
    QString status =
        cut ? u"Поток прервался — переподключение"_s : failureText(failure) + u" — повтор"_s;
    status += station_.attempt > 1 ? u" №%1"_s.arg(station_.attempt) : u"…"_s;
    setState(State::Reconnecting, status);
    station_.waiting = failure;
    const bool young = clock_.nowMs() - station_.outageSince < timing_.fastPeriodMs;
    const qint64 pace = young && !failure.isSlow() ? timing_.fastMs : timing_.slowMs;
    retryTimer_->start(int(std::min(pace * std::max(try_.requests, 1), kLongestRetryMs)));
}

void PlaybackController::behindLive()
{
    if ((state_ != State::Playing && state_ != State::Buffering) || station_.notLive)
        return;
    // Ahead again soon after coming back: no live stream, but a file that
    // reads faster than it plays. It plays on as it is.
    if (station_.backToLiveAt >= 0 && clock_.nowMs() - station_.backToLiveAt < kBackToLiveMs) {
        station_.notLive = true;
        return;
    }
    station_.backToLiveAt = clock_.nowMs();
    // The old connection holds what was broadcast while we stood still.
    engine_->stop();
    setState(State::Reconnecting, u"Возврат к прямому эфиру…"_s);
    start();
}

void PlaybackController::outputChanged()
{
    // The sound server is back: no need to wait for the slow pace.
    if (state_ == State::Reconnecting && retryTimer_->isActive() &&
        station_.waiting.kind == StreamFailure::Kind::AudioDevice)
        start();
}

void PlaybackController::setState(State state, const QString &status)
{
    const bool changed = state != state_;
    const bool textChanged = status != status_;
    state_ = state;
    status_ = status;
    if (changed)
        emit stateChanged(state_);
    if (changed || textChanged)
        emit statusChanged(status_);
}

void PlaybackController::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    emit nowPlayingChanged(title_);
}

} // namespace arvel
