#include "platform/MediaPlayer.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QWindow>

#include "platform/Accessibility.h"
#include "platform/Marquee.h"
#include "playback/Clock.h"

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

// One line of the display: it draws what fits, and tells a screen reader
// the whole text, plain, as a label. A moving line too narrow for its text
// shows it whole, slowly moved across, with a fade at each side where more
// follows; its timer runs only while that can be seen.
class MediaPlayer::TextLine : public QWidget {
public:
    TextLine(QWidget *parent, const QRect &area, Clock &clock) : QWidget(parent), clock_(clock)
    {
        setAccessibleRole(*this, QAccessible::StaticText);
        setGeometry(area);
        // The box's tooltip and clicks, as before the lines were widgets.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // It paints its own ground, the box's: a moving title repaints the line alone.
        setAttribute(Qt::WA_OpaquePaintEvent);
        timer_ = clock_.makeTimer([this] {
            update();
            schedule();
        });
    }

    void setLine(const QString &drawn, const QFont &font, const QColor &color,
                 const QString &spoken, bool moving = false)
    {
        if (drawn != drawn_ || font != font_ || moving != moving_) {
            drawn_ = drawn;
            font_ = font;
            moving_ = moving;
            const int wide = moving ? QFontMetrics(font).horizontalAdvance(drawn) : 0;
            marquee_ = Marquee(wide - width());
            textWidth_ = wide;
            stopMoving(); // a new text starts at its start
            update();
        }
        if (color != color_) {
            color_ = color;
            update();
        }
        if (accessibleName() != spoken)
            setAccessibleName(spoken); // a reader hears of the change
        keepMoving();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setFont(font_);
        painter.setPen(color_);
        if (!marquee_.moves()) {
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, drawn_);
            return;
        }
        const int shift = offset();
        painter.drawText(QRect(-shift, 0, textWidth_ + height(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, drawn_);
        // The sign that the text goes on past an edge.
        const QColor ground = palette().color(QPalette::Window);
        QColor clear = ground;
        clear.setAlpha(0);
        const auto fade = [&](int from, int to) {
            QLinearGradient gradient(from, 0, to, 0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(1, ground);
            painter.fillRect(QRect(qMin(from, to), 0, kFadeWidth, height()), gradient);
        };
        if (shift > 0)
            fade(kFadeWidth, 0);
        if (shift < textWidth_ - width())
            fade(width() - kFadeWidth, width());
    }

    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // A minimised window sends its widgets no hide event of their own.
        if (QWindow *shown = window()->windowHandle(); shown && shown != watched_) {
            watched_ = shown;
            connect(shown, &QWindow::visibilityChanged, this, [this] { keepMoving(); });
        }
        keepMoving();
    }

    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        stopMoving();
    }

private:
    static constexpr int kFadeWidth = 12;

    // Where the moving text is now, in pixels from its start.
    int offset() const { return running_ ? marquee_.offsetAt(clock_.nowMs() - started_) : 0; }

    bool seen() const
    {
        const QWindow *shown = window()->windowHandle();
        return isVisible() && !window()->isMinimized() &&
               (!shown || (shown->visibility() != QWindow::Hidden &&
                           shown->visibility() != QWindow::Minimized));
    }

    // Starts the motion from the text's start when it can be seen, and ends
    // it when not: nothing ticks for a line nobody sees.
    void keepMoving()
    {
        const bool wanted = marquee_.moves() && seen();
        if (wanted && !running_) {
            running_ = true;
            started_ = clock_.nowMs();
            schedule();
            update();
        } else if (!wanted) {
            stopMoving();
        }
    }

    void stopMoving()
    {
        if (running_)
            update();
        running_ = false;
        timer_->stop();
    }

    void schedule()
    {
        if (running_)
            timer_->start(int(marquee_.nextChangeAfter(clock_.nowMs() - started_)));
    }

    Clock &clock_;
    std::unique_ptr<Timer> timer_;
    QPointer<QWindow> watched_;
    QString drawn_;
    QFont font_;
    QColor color_;
    bool moving_ = false;
    Marquee marquee_{0};
    int textWidth_ = 0;
    bool running_ = false;
    qint64 started_ = 0;
};

MediaPlayer::MediaPlayer(PlaybackController &controller, QWidget *parent)
    : QWidget(parent), controller_(&controller)
{
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus); // keys stay with the station list
    setFont(smallFont(false));
    setAccessibleName(u"Проигрыватель"_s);
    status_ = new TextLine(this, kStatusRect, controller.clock());
    title_ = new TextLine(this, kTitleRect, controller.clock());

    // The button and the slider are reached with Tab only: a click leaves
    // the keyboard on the list.
    button_ = new QToolButton(this);
    button_->setGeometry(4, 9, 28, 28);
    button_->setIconSize(QSize(16, 16));
    button_->setFocusPolicy(Qt::TabFocus);
    button_->installEventFilter(this);
    button_->setAutoRaise(false);
    connect(button_, &QToolButton::clicked, this, [this] {
        if (controller_->isRunning())
            stop();
        else
            resume();
    });

    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setGeometry(kTextLeft + 14, 31, kTextWidth - 14, 13);
    volume_->setRange(0, 100);
    volume_->setFocusPolicy(Qt::TabFocus);
    volume_->setSingleStep(5);
    volume_->setPageStep(10);
    volume_->setAccessibleName(u"Громкость"_s);
    showVolume(controller_->volume());
    connect(volume_, &QSlider::valueChanged, controller_, &PlaybackController::setVolume);
    connect(controller_, &PlaybackController::volumeChanged, this, &MediaPlayer::showVolume);

    connect(controller_, &PlaybackController::stateChanged, this, &MediaPlayer::stateChanged);
    connect(controller_, &PlaybackController::stateChanged, this, &MediaPlayer::updateControls);
    connect(controller_, &PlaybackController::statusChanged, this, [this] {
        updateControls();
        update();
    });
    connect(controller_, &PlaybackController::nowPlayingChanged, this,
            [this](const QString &title) {
                updateControls();
                update();
                emit nowPlayingChanged(title);
            });
    updateControls();
}

void MediaPlayer::showVolume(int percent)
{
    volume_->setValue(percent); // the same value again is no change
    volume_->setToolTip(u"Громкость: %1 %"_s.arg(percent));
    update();
}

void MediaPlayer::updateControls()
{
    const bool running = controller_->isRunning();
    const QString status = controller_->statusText();
    const QString title = controller_->nowPlaying();
    // A new icon for each title would leave its pixmaps in Qt's pixmap
    // cache, about half a kilobyte a title until the cache is full.
    const QColor ink = palette().color(QPalette::ButtonText);
    if (button_->icon().isNull() || running != iconPlaying_ || ink != iconInk_) {
        button_->setIcon(buttonIcon(running, ink));
        iconPlaying_ = running;
        iconInk_ = ink;
    }
    button_->setToolTip(running ? u"Остановить"_s : u"Слушать"_s);
    button_->setAccessibleName(button_->toolTip());
    QString tip = status;
    if (!title.isEmpty())
        tip += u'\n' + title;
    setToolTip(plainToolTip(tip));
    // Read as the box's description instead of the tooltip's markup.
    setAccessibleDescription(tip);
    showLines();
}

void MediaPlayer::showLines()
{
    const QString status = controller_->statusText();
    const QString title = controller_->nowPlaying();
    const QColor text = palette().color(QPalette::WindowText);
    QColor statusColor = text;
    if (state() == State::Failed)
        statusColor = QColor(176, 0, 0);
    else if (state() == State::Reconnecting)
        statusColor = QColor(160, 80, 0);
    const QFontMetrics metrics(smallFont(true));
    if (metrics.horizontalAdvance(status) <= kStatusRect.width()) {
        status_->setLine(status, smallFont(true), statusColor, status);
        // A title too long for its line moves across it, whole.
        title_->setLine(title, smallFont(false), text, title, true);
    } else {
        // A long message takes the title's line too; the title stays in the tooltip.
        const auto [first, second] = twoLines(status, metrics, kStatusRect.width());
        status_->setLine(first, smallFont(true), statusColor, status);
        title_->setLine(second, smallFont(true), statusColor, title);
    }
}

bool MediaPlayer::eventFilter(QObject *watched, QEvent *event)
{
    // Enter presses the button too, as Space does.
    if (watched == button_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaPlayer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && status_)
        showLines();
}

void MediaPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Window));
    painter.setPen(colors.color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // A small loudspeaker before the volume slider.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        colors.color(controller_->volume() == 0 ? QPalette::Mid : QPalette::WindowText));
    const QPointF speaker[] = {{kTextLeft + 0.0, 35.0}, {kTextLeft + 3.0, 35.0},
                               {kTextLeft + 7.0, 31.5}, {kTextLeft + 7.0, 43.5},
                               {kTextLeft + 3.0, 40.0}, {kTextLeft + 0.0, 40.0}};
    painter.drawPolygon(speaker, 6);
}

} // namespace arvel
