#include "ui/web/frmObmennik.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>

#include "platform/BrowserControl.h"
#include "platform/DialogFrame.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Outer size of the window for the exchange page, frame included.
constexpr QSize kDesignSize(632, 243);
// The browser's designed place; a little larger than the window's client
// area, so the frame clips its right and bottom edges.
constexpr QRect kBrowserDesign(0, 0, 633, 241);

constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

} // namespace

QString pageFilePath(std::int32_t mode)
{
    QString name;
    switch (mode) {
    case 0:
        name = u"/Obmennik.dat"_s;
        break;
    case 1:
        name = u"/Мои программы.htm"_s;
        break;
    case 2:
        name = u"/Справка.htm"_s;
        break;
    }
    return QCoreApplication::applicationDirPath() + name;
}

frmObmennik::frmObmennik(std::int32_t mode, QWidget *owner) : QDialog(owner, kFlags), mode_(mode)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Until the frame is known.
    setFixedSize(outerPlace().size());

    Browser_ = new BrowserControl(this);
    Browser_->setGeometry(kBrowserDesign);
    connect(Browser_, &BrowserControl::TitleChange, this, &frmObmennik::Browser_TitleChange);

    // Escape closes the window as it does a desktop dialog, also while the
    // page's view (which takes every key it is given) has the focus.
    qApp->installEventFilter(this);
    offerNeitherMinimiseNorMaximise(this);

    Form_Load();
}

frmObmennik::~frmObmennik()
{
    qApp->removeEventFilter(this);
}

bool frmObmennik::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmObmennik::Form_Load()
{
    if (mode_ == 1 || mode_ == 2) {
        // The work area in place of the maximised state: a maximised window
        // is one the window manager offers to restore and maximise again.
        fitToFrame();
        QCoreApplication::processEvents();
    }
    Browser_->Navigate(pageFilePath(mode_));
    Browser_->setFocus(); // the page scrolls by the keys
}

void frmObmennik::Form_Resize()
{
    if (mode_ == 0)
        return;
    Browser_->setGeometry(0, 0, width(), height());
}

void frmObmennik::Browser_TitleChange(const QString &Text)
{
    setWindowTitle(Text);
}

void frmObmennik::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

bool frmObmennik::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // The window manager adds its frame after the window is shown, known
    // by the time it activates the window.
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Move || type == QEvent::WindowActivate)
        fitToFrame();
    return handled;
}

QRect frmObmennik::outerPlace() const
{
    const QScreen *where = screen();
    if (mode_ != 0)
        return where ? where->availableGeometry() : QRect(QPoint(), kDesignSize);
    QRect place(QPoint(), kDesignSize);
    if (where)
        place.moveCenter(where->availableGeometry().center());
    return place;
}

void frmObmennik::fitToFrame()
{
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (frame == fittedFrame_)
        return;
    fittedFrame_ = frame;
    const QRect place = outerPlace();
    setFixedSize(place.size().shrunkBy(frame));
    move(place.topLeft());
}

void showPageWindow(QWidget *owner, std::int32_t mode)
{
    auto *window = new frmObmennik(mode, owner);
    window->exec(); // deletes the window as it closes
}

} // namespace arvel
