#pragma once

#include <QDialog>
#include <QMargins>

#include <cstdint>

namespace arvel {

class BrowserControl;

// The page window: one of the three local pages (PageMode 0, 1, 2) in a
// browser control, the caption following the page's title. Made afresh for
// every opening, with its browser, and deleted when closed: a browser that
// has followed a link to a web page holds some 100 MB of the web engine.
// A fixed size in every mode, so that no window manager offers to resize or
// maximise it: the exchange page's design size, centred; pages 1 and 2 the
// screen's whole work area, as a maximised window would take.
class frmObmennik : public QDialog {
    Q_OBJECT

public:
    // mode: the PageMode the window opens with, and keeps while it is open.
    explicit frmObmennik(std::int32_t mode, QWidget *owner = nullptr);
    ~frmObmennik() override;

    BrowserControl *Browser() const { return Browser_; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Browser_TitleChange(const QString &Text);
    void fitToFrame();
    QRect outerPlace() const;

    const std::int32_t mode_;
    BrowserControl *Browser_ = nullptr;
    QMargins fittedFrame_{-1, -1, -1, -1}; // the frame the window was fitted to
};

// The page file of a page mode: the program's folder and the page's name.
QString pageFilePath(std::int32_t mode);

// Opens the page window for a page mode, modal; returns once it is closed.
void showPageWindow(QWidget *owner, std::int32_t mode);

} // namespace arvel
