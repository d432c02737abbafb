#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <functional>

#include "platform/VirtualKey.h"

namespace arvel {

class ListRows;

// A picture box with a persistent drawing surface: everything is drawn into
// an image, and painting only copies it. The image holds only the part of
// the box its parent shows (the band), at the screen's pixel ratio, so a box
// far taller than its window costs no more than the window; whatever scrolls
// into the band is drawn again by the owner's expose handler. Coordinates
// are device-independent pixels. Input is passed on as signals.
class PersistentSurface : public QWidget {
    Q_OBJECT

public:
    explicit PersistentSurface(QWidget *parent = nullptr);

    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return background_; }
    void setTextColor(const QColor &color) { textColor_ = color; }
    QColor textColor() const { return textColor_; }
    void setTextFont(const QFont &font) { font_ = font; }
    QFont textFont() const { return font_; }

    // Called with an area of the box (its own coordinates) that has come into
    // the band cleared to the background colour and must be drawn again.
    using ExposeHandler = std::function<void(const QRect &area)>;
    void setExposeHandler(ExposeHandler handler) { expose_ = std::move(handler); }

    // What a screen reader hears of a box that shows rows; the rows outlive
    // the box. Without them the box is a picture.
    void setRows(const ListRows *rows);
    const ListRows *rows() const { return rows_; }

    // Moves and sizes the box; the band keeps what it still shows.
    void place(int left, int top, int width, int height);
    void clear();
    // Both corner points are included, as the program's coordinates are.
    void fillBox(int x1, int y1, int x2, int y2, const QColor &color);
    void drawLine(int x1, int y1, int x2, int y2, const QColor &color);
    // Text with its top at y, glyphs only (no text background).
    void printText(int x, int y, const QString &text);

    // The part of the box the image holds, in the box's coordinates.
    QRect band() const { return band_; }
    // Whether anything drawn between the two lines (included) would be kept.
    bool inBand(int y1, int y2) const { return y2 >= band_.top() && y1 <= band_.bottom(); }
    // The image of the band, in device pixels.
    const QImage &image() const { return image_; }
    // The colour at a point of the box; transparent black outside the band.
    QRgb pixel(int x, int y) const;

signals:
    void keyDown(int virtualKey);
    void menuKey();
    void buttonPressed(Qt::MouseButton button, double y);
    void buttonReleased(Qt::MouseButton button, double y, QPoint globalPos);
    void doubleClicked(Qt::MouseButton button);
    void wheelTurned(int notches);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QRect visibleBand() const;
    // Rebuilds the image for the band now in view, keeping what both share.
    void followView();
    // A painter on the image in the box's coordinates.
    void paintOn(QPainter &painter);
    void updateArea(const QRect &area);

    QImage image_;
    QRect band_;
    qreal ratio_ = 1.0;
    QColor background_ = Qt::white;
    QColor textColor_ = Qt::black;
    QFont font_;
    ExposeHandler expose_;
    const ListRows *rows_ = nullptr;
    QWidget *watchedParent_ = nullptr;
    int wheelRemainder_ = 0;
};

// The virtual-key code of a key the list answers, 0 for any other. Shift
// and Ctrl do not change it.
int virtualKeyOf(int qtKey);

} // namespace arvel
