#include "platform/PersistentSurface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace arvel {

namespace {
// The virtual-key codes of the keys the list answers.
int virtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Down:
        return 40;
    default:
        return 0;
    }
}
} // namespace

PersistentSurface::PersistentSurface(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void PersistentSurface::setBackgroundColor(const QColor &color)
{
    background_ = color;
}

void PersistentSurface::place(int left, int top, int width, int height)
{
    if (width != image_.width() || height != image_.height()) {
        QImage resized(width, height, QImage::Format_RGB32);
        resized.fill(background_);
        QPainter painter(&resized);
        painter.drawImage(0, 0, image_);
        painter.end();
        image_ = std::move(resized);
    }
    setGeometry(left, top, width, height);
    update();
}

void PersistentSurface::clear()
{
    image_.fill(background_);
    update();
}

void PersistentSurface::fillBox(int x1, int y1, int x2, int y2, const QColor &color)
{
    QPainter painter(&image_);
    painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), color);
    update(QRect(QPoint(x1, y1), QPoint(x2, y2)));
}

void PersistentSurface::drawLine(int x1, int y1, int x2, int y2, const QColor &color)
{
    QPainter painter(&image_);
    painter.setPen(QPen(color, 1));
    painter.drawLine(x1, y1, x2, y2);
    update(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized().adjusted(0, 0, 1, 1));
}

void PersistentSurface::printText(int x, int y, const QString &text)
{
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(textColor_);
    const QFontMetrics metrics(font_);
    painter.drawText(x, y + metrics.ascent(), text);
    update(QRect(x, y, metrics.horizontalAdvance(text) + 2, metrics.height()));
}

void PersistentSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area, image_, area);
}

void PersistentSurface::keyPressEvent(QKeyEvent *event)
{
    const int vk = virtualKeyOf(event->key());
    if (vk == 0) {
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
    emit buttonReleased(event->button(), event->position().y(),
                        event->globalPosition().toPoint());
}

void PersistentSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Stands for the second press: press, release, double-click, release.
    emit doubleClicked(event->button());
}

void PersistentSurface::wheelEvent(QWheelEvent *event)
{
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    if (notches != 0)
        emit wheelTurned(notches);
    event->accept();
}

} // namespace arvel
