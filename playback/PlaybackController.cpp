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
    station_ = {address, urlFromAddress(address)};
    state_ = State::Idle; // a new station starts afresh, even mid-reconnect
    setTitle({});
    // What played goes at once, also while a playlist is still being fetched.
    engine_->stop();
    start();
}

void PlaybackController::resume()
{
    play(station_.address);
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
    if (state_ != State::Reconnecting)
        setState(State::Connecting, u"Соединение…"_s);
    connectWatch_->start(timing_.connectMs);
    try_.pending = {{station_.url, 0}};
    next();
}

// Tries the next alternative: a playlist is read by us, a plain address goes
// to the library. One at a time, each with the connect watch's whole time:
// handed a run, the library moves on by itself and a silent mirror behind a
// refused one would not be the one the watch skips.
void PlaybackController::next()
{
    const auto isPlaylist = [](const QUrl &url) {
        return isHttp(url) && looksLikeOwnPlaylist(url);
    };
    QList<Entry> run;
    while (!try_.pending.isEmpty()) {
        const Entry entry = try_.pending.first();
        if (!isStreamScheme(entry.url.scheme())) {
            try_.pending.removeFirst();
            note({StreamFailure::Kind::Protocol, 0, entry.url.scheme().toLower()});
            continue;
        }
        if (isPlaylist(entry.url)) {
            if (!run.isEmpty())
                break;
            try_.pending.removeFirst();
            if (fetchPlaylist(entry, false))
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

bool PlaybackController::fetchPlaylist(const Entry &entry, bool sniffing)
{
    if (try_.read.contains(entry.url) || entry.depth >= kPlaylistDepth ||
        try_.read.size() >= kPlaylistsPerTry) {
        note({StreamFailure::Kind::PlaylistLoop});
        return false;
    }
    try_.read.append(entry.url);
    try_.fetching = entry;
    try_.sniffing = sniffing;
    if (state_ == State::Connecting || state_ == State::Reconnecting)
        connectWatch_->start(timing_.connectMs);
    fetch_->start(entry.url, kPlaylistBytes);
    return true;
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
    if (playlist.kind == PlaylistKind::None || playlist.kind == PlaylistKind::Hls) {
        if (try_.sniffing && playlist.kind == PlaylistKind::None) {
            // Not a playlist either: what the library said stands.
            next();
            return;
        }
        // Named like a playlist but a stream (or HLS): the library plays it.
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
            entries.append({url, entry.depth + 1});
    }
    try_.pending = entries + try_.pending;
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
            try_.read.size() < kPlaylistsPerTry && fetchPlaylist(entry, true))
            return;
    }
    next();
}

void PlaybackController::connectTimedOut()
{
    if (state_ != State::Connecting && state_ != State::Reconnecting)
        return;
    fetch_->abort();
    engine_->stop();
    note({StreamFailure::Kind::Timeout});
    // A mirror that never answers must not hide the ones after it: they
    // get their own time.
    if (try_.opened.size() > 1)
        try_.pending = try_.opened.mid(1) + try_.pending;
    try_.opened.clear();
    if (!try_.pending.isEmpty()) {
        connectWatch_->start(timing_.connectMs);
        next();
        return;
    }
    giveUpOrRetry(try_.failure);
}

void PlaybackController::giveUpOrRetry(const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    const bool hopeless = failure.kind == Kind::NoAddress || failure.kind == Kind::Protocol ||
                          failure.kind == Kind::AudioDevice || failure.kind == Kind::NoLibrary;
    fetch_->abort();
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
    QString status = station_.played ? u"Поток прервался — переподключение"_s
                                     : failureText(failure) + u" — повтор"_s;
    status += station_.attempt > 1 ? u" №%1"_s.arg(station_.attempt) : u"…"_s;
    setState(State::Reconnecting, status);
    const bool young = clock_.nowMs() - station_.outageSince < timing_.fastPeriodMs;
    retryTimer_->start(young ? timing_.fastMs : timing_.slowMs);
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
