#include "platform/MediaPlayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

#include "platform/MediaPlayerEngine.h"
#include "platform/Playlist.h"
#include "platform/StreamTitle.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

constexpr int kWidth = 217;
constexpr int kHeight = 46;
constexpr int kTextLeft = 38;
constexpr int kTextWidth = kWidth - kTextLeft - 4;
const QRect kStatusRect(kTextLeft, 3, kTextWidth, 13);
const QRect kTitleRect(kTextLeft, 17, kTextWidth, 13);

// A playlist is a few kilobytes; reading an address that turns out to be a
// stream stops after this much.
constexpr qsizetype kPlaylistBytes = 256 * 1024;
// Playlists that name playlists: followed this deep, no further.
constexpr int kPlaylistDepth = 3;

QFont smallFont(bool bold)
{
    QFont font(u"Liberation Sans"_s);
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

QIcon buttonIcon(bool playing, const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (playing) {
        painter.drawRect(QRectF(3, 3, 10, 10));
    } else {
        QPainterPath triangle;
        triangle.moveTo(4, 2);
        triangle.lineTo(14, 8);
        triangle.lineTo(4, 14);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
    return QIcon(pixmap);
}

MediaPlayer::RetryTiming retryTiming;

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

// Splits a status too long for one line into two, at the most natural
// place that fits: after a dash or colon, before a parenthesis, else at
// the last blank that fits. The second line is elided if need be.
std::pair<QString, QString> twoLines(const QString &text, const QFontMetrics &metrics, int width)
{
    const auto fits = [&](qsizetype end) {
        return metrics.horizontalAdvance(text.left(end).trimmed()) <= width;
    };
    qsizetype best = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool natural =
            (text[i] == u' ' && i > 0 && (text[i - 1] == u'—' || text[i - 1] == u':')) ||
            (text[i] == u' ' && i + 1 < text.size() && text[i + 1] == u'(');
        if (natural && fits(i))
            best = i;
    }
    if (best < 0)
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == u' ' && fits(i))
                best = i;
    if (best < 0)
        return {metrics.elidedText(text, Qt::ElideRight, width), {}};
    return {text.left(best).trimmed(),
            metrics.elidedText(text.mid(best).trimmed(), Qt::ElideRight, width)};
}

// Plain text in a tooltip, whatever it holds: tooltips guess rich text.
QString plainToolTip(const QString &text)
{
    return u"<p style='white-space:pre-wrap'>"_s + text.toHtmlEscaped() + u"</p>"_s;
}

} // namespace

MediaPlayer::MediaPlayer(QWidget *parent)
    : QWidget(parent), engine_(new MediaPlayerEngine(this)), fetch_(new PlaylistFetch(this))
{
    retry_ = retryTiming;
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus); // keys stay with the station list
    setFont(smallFont(false));

    button_ = new QToolButton(this);
    button_->setGeometry(4, 9, 28, 28);
    button_->setIconSize(QSize(16, 16));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(false);
    connect(button_, &QToolButton::clicked, this, [this] {
        if (state_ == State::Idle || state_ == State::Stopped || state_ == State::Failed)
            resume();
        else
            stop();
    });

    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setGeometry(kTextLeft + 14, 31, kTextWidth - 14, 13);
    volume_->setRange(0, 100);
    volume_->setValue(100);
    volume_->setFocusPolicy(Qt::NoFocus);
    volume_->setAccessibleName(u"Громкость"_s);
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        engine_->setVolume(value);
        volume_->setToolTip(u"Громкость: %1 %"_s.arg(value));
        update();
    });
    volume_->setToolTip(u"Громкость: 100 %"_s);

    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MediaPlayer::retry);
    connectWatch_.setSingleShot(true);
    connect(&connectWatch_, &QTimer::timeout, this, [this] {
        if (state_ != State::Connecting && state_ != State::Reconnecting)
            return;
        fetch_->abort();
        engine_->stop();
        giveUpOrRetry({StreamFailure::Kind::Timeout});
    });

    connect(engine_, &MediaPlayerEngine::opened, this, &MediaPlayer::streamOpened);
    connect(engine_, &MediaPlayerEngine::soundStarted, this, &MediaPlayer::soundStarted);
    connect(engine_, &MediaPlayerEngine::bufferingChanged, this, &MediaPlayer::bufferingChanged);
    connect(engine_, &MediaPlayerEngine::titleChanged, this, &MediaPlayer::titleChanged);
    connect(engine_, &MediaPlayerEngine::ended, this, &MediaPlayer::streamEnded);
    connect(fetch_, &PlaylistFetch::finished, this, &MediaPlayer::playlistRead);

    status_ = u"Выберите станцию"_s;
    updateControls();
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setRetryTiming(const RetryTiming &timing)
{
    retryTiming = timing;
}

void MediaPlayer::setAudioDriver(const QString &driver)
{
    MediaPlayerEngine::setAudioDriver(driver);
}

int MediaPlayer::volume() const
{
    return volume_->value();
}

void MediaPlayer::setVolume(int percent)
{
    volume_->setValue(percent);
}

void MediaPlayer::play(const QString &address)
{
    address_ = address;
    url_ = urlFromAddress(address);
    played_ = false;
    outage_.invalidate();
    attempt_ = 0;
    state_ = State::Idle; // a new station starts afresh, even mid-reconnect
    if (!title_.isEmpty()) {
        title_.clear();
        emit nowPlayingChanged(title_);
    }
    // What played goes at once, also while a playlist is still being fetched.
    engine_->stop();
    start();
}

void MediaPlayer::resume()
{
    play(address_);
}

void MediaPlayer::stop()
{
    retryTimer_.stop();
    connectWatch_.stop();
    fetch_->abort();
    engine_->stop();
    outage_.invalidate();
    setState(State::Stopped, u"Остановлено"_s);
}

void MediaPlayer::start()
{
    retryTimer_.stop();
    fetch_->abort();
    soundNow_ = false;
    readItself_ = false;
    depth_ = 0;
    if (address_.trimmed().isEmpty() || !url_.isValid()) {
        engine_->stop();
        setState(State::Failed, failureText({StreamFailure::Kind::NoAddress}));
        return;
    }
    if (state_ != State::Reconnecting)
        setState(State::Connecting, u"Соединение…"_s);
    connectWatch_.start(retry_.connectMs);
    openEntries({url_});
}

void MediaPlayer::openEntries(const QList<QUrl> &entries)
{
    // A playlist that leads to a playlist of its own kinds is read as well.
    const QUrl &first = entries.first();
    if (isHttp(first) && looksLikeOwnPlaylist(first) && depth_ < kPlaylistDepth) {
        ++depth_;
        sniffing_ = false;
        fetch_->start(first, kPlaylistBytes);
        return;
    }
    engine_->open(entries);
}

void MediaPlayer::playlistRead(const QByteArray &body, const QUrl &address,
                               const StreamFailure &failure)
{
    const Playlist playlist = parsePlaylist(body, address);
    if (playlist.kind == PlaylistKind::None) {
        if (failure.kind != StreamFailure::Kind::None) {
            giveUpOrRetry(failure);
        } else if (!sniffing_) {
            // Named like a playlist but is not one: let the library try it.
            readItself_ = true;
            engine_->open({address});
        } else {
            // Not a playlist either: what the library said stands.
            giveUpOrRetry(libraryFailure_);
        }
        return;
    }
    if (playlist.entries.isEmpty()) {
        giveUpOrRetry({StreamFailure::Kind::BadPlaylist});
        return;
    }
    // Read by us: the library is not second-guessed on its entries.
    readItself_ = true;
    openEntries(playlist.entries);
}

void MediaPlayer::streamOpened()
{
    connectWatch_.stop();
    if (state_ == State::Connecting)
        setState(State::Buffering, u"Буферизация…"_s);
}

void MediaPlayer::soundStarted()
{
    connectWatch_.stop();
    soundNow_ = true;
    played_ = true;
    outage_.invalidate();
    attempt_ = 0;
    setState(State::Playing, u"Воспроизведение"_s);
}

void MediaPlayer::bufferingChanged(bool waiting, int percent)
{
    if (state_ != State::Playing && state_ != State::Buffering)
        return;
    if (waiting)
        setState(State::Buffering, u"Буферизация… %1 %"_s.arg(percent));
    else if (soundNow_)
        setState(State::Playing, u"Воспроизведение"_s);
}

void MediaPlayer::titleChanged(const QByteArray &raw)
{
    const QString title = decodeStreamTitle(raw);
    if (title == title_)
        return;
    title_ = title;
    emit nowPlayingChanged(title_);
    update();
    updateControls();
}

void MediaPlayer::streamEnded(bool finite, const StreamFailure &failure)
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
    if (!soundNow_ && !readItself_ && isHttp(url_) && misread) {
        libraryFailure_ = failure.kind == Kind::None ? StreamFailure{Kind::Cut} : failure;
        readItself_ = true;
        sniffing_ = true;
        fetch_->start(url_, kPlaylistBytes);
        return;
    }
    // A live stream has no end: one that ends without a reason was cut.
    giveUpOrRetry(failure.kind == Kind::None ? StreamFailure{Kind::Cut} : failure);
}

void MediaPlayer::giveUpOrRetry(const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    const bool hopeless = failure.kind == Kind::NoAddress || failure.kind == Kind::Protocol ||
                          failure.kind == Kind::AudioDevice;
    // What played before will play again (an Icecast mount answers 404
    // while its source is away); a first try that was refused for good, not.
    connectWatch_.stop();
    if (hopeless || (!played_ && failure.isPermanent())) {
        engine_->stop();
        setState(State::Failed, failureText(failure));
        return;
    }
    if (!outage_.isValid())
        outage_.start();
    ++attempt_;
    QString status =
        played_ ? u"Поток прервался — переподключение"_s : failureText(failure) + u" — повтор"_s;
    status += attempt_ > 1 ? u" №%1"_s.arg(attempt_) : u"…"_s;
    setState(State::Reconnecting, status);
    retryTimer_.start(outage_.elapsed() < retry_.fastPeriodMs ? retry_.fastMs : retry_.slowMs);
}

void MediaPlayer::retry()
{
    start();
}

void MediaPlayer::setState(State state, const QString &status)
{
    const bool changed = state != state_;
    state_ = state;
    status_ = status;
    updateControls();
    update();
    if (changed)
        emit stateChanged(state_);
}

void MediaPlayer::updateControls()
{
    const bool running = state_ == State::Connecting || state_ == State::Buffering ||
                         state_ == State::Playing || state_ == State::Reconnecting;
    button_->setIcon(buttonIcon(running, palette().color(QPalette::ButtonText)));
    button_->setToolTip(running ? u"Остановить"_s : u"Слушать"_s);
    button_->setAccessibleName(button_->toolTip());
    QString tip = status_;
    if (!title_.isEmpty())
        tip += u'\n' + title_;
    setToolTip(plainToolTip(tip));
}

void MediaPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Window));
    painter.setPen(colors.color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    QColor statusColor = colors.color(QPalette::WindowText);
    if (state_ == State::Failed)
        statusColor = QColor(176, 0, 0);
    else if (state_ == State::Reconnecting)
        statusColor = QColor(160, 80, 0);
    painter.setFont(smallFont(true));
    painter.setPen(statusColor);
    const QFontMetrics metrics = painter.fontMetrics();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    if (metrics.horizontalAdvance(status_) <= kStatusRect.width()) {
        painter.drawText(kStatusRect, flags, status_);
        painter.setFont(smallFont(false));
        painter.setPen(colors.color(QPalette::WindowText));
        painter.drawText(
            kTitleRect, flags,
            painter.fontMetrics().elidedText(title_, Qt::ElideRight, kTitleRect.width()));
    } else {
        // A long message takes the title's line too; the title stays in the tooltip.
        const auto [first, second] = twoLines(status_, metrics, kStatusRect.width());
        painter.drawText(kStatusRect, flags, first);
        painter.drawText(kTitleRect, flags, second);
    }

    // A small loudspeaker before the volume slider.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.color(volume() == 0 ? QPalette::Mid : QPalette::WindowText));
    const QPointF speaker[] = {{kTextLeft + 0.0, 35.0}, {kTextLeft + 3.0, 35.0},
                               {kTextLeft + 7.0, 31.5}, {kTextLeft + 7.0, 43.5},
                               {kTextLeft + 3.0, 40.0}, {kTextLeft + 0.0, 40.0}};
    painter.drawPolygon(speaker, 6);
}

} // namespace arvel
