#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

namespace arvel {

// A picture box with a persistent drawing surface: everything is drawn into
// an image, and painting only copies it. Input is passed on as signals.
class PersistentSurface : public QWidget {
    Q_OBJECT

public:
    explicit PersistentSurface(QWidget *parent = nullptr);

    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return background_; }
    void setTextColor(const QColor &color) { textColor_ = color; }
    void setTextFont(const QFont &font) { font_ = font; }

    // Moves and sizes the box; the surface keeps what lies inside the new size.
    void place(int left, int top, int width, int height);
    void clear();
    // Both corner points are included, as the program's coordinates are.
    void fillBox(int x1, int y1, int x2, int y2, const QColor &color);
    void drawLine(int x1, int y1, int x2, int y2, const QColor &color);
    // Text with its top at y, glyphs only (no text background).
    void printText(int x, int y, const QString &text);

    const QImage &image() const { return image_; }

signals:
    void keyDown(int virtualKey);
    void buttonPressed(Qt::MouseButton button, double y);
    void buttonReleased(Qt::MouseButton button, double y, QPoint globalPos);
    void doubleClicked(Qt::MouseButton button);
    void wheelTurned(int notches);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QImage image_;
    QColor background_ = Qt::white;
    QColor textColor_ = Qt::black;
    QFont font_;
    int wheelRemainder_ = 0;
};

} // namespace arvel
