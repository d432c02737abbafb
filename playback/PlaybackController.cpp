#include "playback/PlaybackController.h"

#include "playback/Clock.h"
#include "playback/PlaybackEngine.h"
#include "playback/Playlist.h"
#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// A playlist is a few kilobytes; reading an address that turns out to be a
// stream stops after this much.
constexpr qsizetype kPlaylistBytes = 256 * 1024;
// Playlists that name playlists: followed this deep, no further.
constexpr int kPlaylistDepth = 3;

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
    engine_->setVolume(percent);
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
    openEntries({station_.url});
}

void PlaybackController::openEntries(const QList<QUrl> &entries)
{
    // A playlist that leads to a playlist of its own kinds is read as well.
    const QUrl &first = entries.first();
    if (isHttp(first) && looksLikeOwnPlaylist(first) && try_.depth < kPlaylistDepth) {
        ++try_.depth;
        try_.sniffing = false;
        fetch_->start(first, kPlaylistBytes);
        return;
    }
    engine_->open(entries);
}

void PlaybackController::playlistRead(const QByteArray &body, const QUrl &address,
                                      const StreamFailure &failure)
{
    const Playlist playlist = parsePlaylist(body, address);
    if (playlist.kind == PlaylistKind::None) {
        if (failure.kind != StreamFailure::Kind::None) {
            giveUpOrRetry(failure);
        } else if (!try_.sniffing) {
            // Named like a playlist but is not one: let the library try it.
            try_.readItself = true;
            engine_->open({address});
        } else {
            // Not a playlist either: what the library said stands.
            giveUpOrRetry(try_.libraryFailure);
        }
        return;
    }
    if (playlist.entries.isEmpty()) {
        giveUpOrRetry({StreamFailure::Kind::BadPlaylist});
        return;
    }
    // Read by us: the library is not second-guessed on its entries.
    try_.readItself = true;
    openEntries(playlist.entries);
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
    // Some playlists the library misreads (a "[Reference]" file becomes an
    // MMS address of itself): read the address ourselves once.
    const bool misread = failure.kind == Kind::Format || failure.kind == Kind::Other ||
                         failure.kind == Kind::None || failure.kind == Kind::Cut;
    if (!try_.sound && !try_.readItself && isHttp(station_.url) && misread) {
        try_.libraryFailure = failure.kind == Kind::None ? StreamFailure{Kind::Cut} : failure;
        try_.readItself = true;
        try_.sniffing = true;
        fetch_->start(station_.url, kPlaylistBytes);
        return;
    }
    // A live stream has no end: one that ends without a reason was cut.
    giveUpOrRetry(failure.kind == Kind::None ? StreamFailure{Kind::Cut} : failure);
}

void PlaybackController::connectTimedOut()
{
    if (state_ != State::Connecting && state_ != State::Reconnecting)
        return;
    fetch_->abort();
    engine_->stop();
    giveUpOrRetry({StreamFailure::Kind::Timeout});
}

void PlaybackController::giveUpOrRetry(const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    const bool hopeless = failure.kind == Kind::NoAddress || failure.kind == Kind::Protocol ||
                          failure.kind == Kind::AudioDevice;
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
