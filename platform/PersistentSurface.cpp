/*
 * Keeps a widget's drawing in an image of the band its parent shows, and copies that image to the
 * screen on paint. Box, line and text calls take the box's coordinates, return early when they
 * miss the band, then write to the image and ask for a repaint. A move, a resize of the box or its
 * parent, or a new pixel ratio leads to followView, which rebuilds the image, keeps the overlap
 * and reports the rest to the expose handler. Key, mouse and wheel input leaves as signals.
 */
#include "platform/PersistentSurface.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>

#include "platform/AccessibleList.h"

namespace arvel {

int virtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyEnter;
    case Qt::Key_PageUp:
        return kKeyPageUp;
    case Qt::Key_PageDown:
        return kKeyPageDown;
    case Qt::Key_End:
        return kKeyEnd;
    case Qt::Key_Home:
        return kKeyHome;
    case Qt::Key_Up:
        return kKeyUp;
    case Qt::Key_Down:
        return kKeyDown;
    default:
        return 0;
    }
}

PersistentSurface::PersistentSurface(QWidget *parent) : QWidget(parent)
{
    // Painting covers its area from the image, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (parent) {
        // The band follows the parent's size too.
        watchedParent_ = parent;
        parent->installEventFilter(this);
    }
}

void PersistentSurface::setRows(const ListRows *rows)
{
    rows_ = rows;
    // An interface made before knows nothing of the rows: the next ask makes
    // one that does.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(this)));
}

void PersistentSurface::setBackgroundColor(const QColor &color)
{
    // What is already drawn keeps its old background; only clear() and newly exposed areas use the
    // new colour.
    background_ = color;
}

QRect PersistentSurface::visibleBand() const
{
    QRect area = rect();
    // The parent's rectangle in this box's coordinates. A box 1000 high at y = -300 in a parent
    // 200 high has its rows 300 to 499 in view.
    if (const QWidget *parent = parentWidget())
        area &= QRect(-x(), -y(), parent->width(), parent->height());
    return area.isValid() ? area : QRect();
}

void PersistentSurface::followView()
{
    const QRect next = visibleBand();
    const qreal ratio = devicePixelRatioF();
    if (next == band_ && ratio == ratio_ && !image_.isNull())
        return;

    QImage image(next.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background_);
    // Pixels drawn at another ratio do not fit the new image, so then nothing is kept and the
    // entire band is exposed.
    const QRect kept = ratio == ratio_ ? (next & band_) : QRect();
    if (!kept.isEmpty()) {
        QPainter painter(&image);
        // The source is counted in pixels of the old image, the target in logical units: at ratio
        // 2, with the old band from 100 and the kept part from 150, copying starts at pixel row
        // 100.
        const QRectF source(QPointF(kept.topLeft() - band_.topLeft()) * ratio_,
                            QSizeF(kept.size()) * ratio_);
        painter.drawImage(QRectF(kept.translated(-next.topLeft())), image_, source);
    }
    image_ = std::move(image);
    band_ = next;
    ratio_ = ratio;
    update();
    if (expose_) {
        // Image, band and ratio must be the new ones by now, because drawing from the handler is
        // tested against band_ and goes into image_. A band that moves from rows 300-499 to
        // 350-549 exposes rows 500-549.
        const QRegion lost = QRegion(next) - QRegion(kept);
        for (const QRect &area : lost)
            expose_(area);
    }
}

void PersistentSurface::paintOn(QPainter &painter)
{
    // The painter already scales by the image's pixel ratio, so only the band's offset is left to
    // take away.
    painter.translate(-band_.topLeft());
}

void PersistentSurface::updateArea(const QRect &area)
{
    update(area & band_);
}

void PersistentSurface::place(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    // A hidden widget gets its move and resize events only when shown, so the band is brought up
    // to date here. If the events came at once, this call finds nothing changed.
    followView();
}

void PersistentSurface::clear()
{
    image_.fill(background_);
    update();
}

void PersistentSurface::fillBox(int x1, int y1, int x2, int y2, const QColor &color)
{
    const QRect box = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
    if (!box.intersects(band_))
        return;
    QPainter painter(&image_);
    paintOn(painter);
    painter.fillRect(box, color);
    updateArea(box);
}

void PersistentSurface::drawLine(int x1, int y1, int x2, int y2, const QColor &color)
{
    const QRect box = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
    // The pen of a slanted line has width, so its reach is taken as one pixel more to the right
    // and below, here and in the repaint.
    if (!box.adjusted(0, 0, 1, 1).intersects(band_))
        return;
    QPainter painter(&image_);
    paintOn(painter);
    if (x1 == x2 || y1 == y2) {
        // One pixel wide at any pixel ratio, end points included.
        painter.fillRect(box, color);
    } else {
        painter.setPen(QPen(color, 1));
        painter.drawLine(x1, y1, x2, y2);
    }
    updateArea(box.adjusted(0, 0, 1, 1));
}

void PersistentSurface::printText(int x, int y, const QString &text)
{
    const QFontMetrics metrics(font_);
    // Only the height is tested; text beside the band is clipped by the image.
    if (!inBand(y, y + metrics.height()))
        return;
    QPainter painter(&image_);
    paintOn(painter);
    painter.setFont(font_);
    painter.setPen(textColor_);
    // drawText wants the baseline: with the top at 10 and an ascent of 12 it is 22.
    painter.drawText(x, y + metrics.ascent(), text);
    // Glyphs can reach past their advance width, hence the two extra pixels.
    updateArea(QRect(x, y, metrics.horizontalAdvance(text) + 2, metrics.height()));
}

QRgb PersistentSurface::pixel(int x, int y) const
{
    if (!band_.contains(x, y))
        return 0;
    // At ratio 2 with the band's top at 100, y = 130 reads pixel row 60.
    const QPoint at = QPointF(QPointF(x - band_.left(), y - band_.top()) * ratio_).toPoint();
    return image_.pixel(at);
}

bool PersistentSurface::event(QEvent *event)
{
    switch (event->type()) {
    // A move counts too: sliding the box within its parent changes the part in view though the
    // size stays.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
        followView();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool PersistentSurface::eventFilter(QObject *watched, QEvent *event)
{
    // The parent has its new size before this event is sent, so visibleBand already reads it.
    if (watched == watchedParent_ && event->type() == QEvent::Resize)
        followView();
    return QWidget::eventFilter(watched, event);
}

void PersistentSurface::paintEvent(QPaintEvent *event)
{
    // A window moved to a screen of another pixel ratio draws again at that ratio.
    if (devicePixelRatioF() != ratio_)
        followView();
    QPainter painter(this);
    const QRect area = event->rect() & band_;
    const QRectF source(QPointF(area.topLeft() - band_.topLeft()) * ratio_,
                        QSizeF(area.size()) * ratio_);
    painter.drawImage(QRectF(area), image_, source);
}

void PersistentSurface::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (!rows_)
        return;
    // After the toolkit's news of the list taking the focus, so that a reader
    // lands on the highlighted row, as in the toolkit's own lists.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The focus may have moved on before the queued call runs.
            if (hasFocus())
                announceCurrentRow(*this);
        },
        Qt::QueuedConnection);
}

void PersistentSurface::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        emit menuKey();
        return;
    }
    const int vk = virtualKeyOf(event->key());
    if (vk == 0) {
        // An ignored key goes on to the parent widget.
        event->ignore();
        return;
    }
    emit keyDown(vk);
}

void PersistentSurface::mousePressEvent(QMouseEvent *event)
{
    emit buttonPressed(event->button(), event->position().y());
}

void PersistentSurface::mouseReleaseEvent(QMouseEvent *event)
{
    emit buttonReleased(event->button(), event->position().y(), event->globalPosition().toPoint());
}

void PersistentSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Stands for the second press: press, release, double-click, release.
    emit doubleClicked(event->button());
}

void PersistentSurface::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels send less than a notch at a time, so the rest is carried over: three
    // turns of 50 add up to 150, which gives one notch and leaves 30. Division rounds towards
    // zero, so turning back works alike.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    if (notches != 0)
        emit wheelTurned(notches);
    event->accept();
}

} // namespace arvel
