#include "ui/desktop/frmOprog.h"

#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <array>

#include "model/state/BuildSettings.h"
#include "platform/Accessibility.h"
#include "platform/Contrast.h"
#include "platform/DialogFrame.h"
#include "platform/PersistentSurface.h"
#include "platform/SharpPicture.h"
#include "ui/web/OpenURL.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// The outer frame of 348 x 202 cannot be forced under a window manager; the
// client keeps the designed width and is tall enough to show the picture whole.
constexpr int kClientWidth = 342;
constexpr int kClientHeight = 202;

const QColor kGrey(192, 192, 192);
const QColor kLinkBlue(0, 0, 192);

// The date of this version, as the About window shows it.
QDate releaseDate()
{
    return QDate(2026, 12, 22);
}

QFont labelFont()
{
    // The metrics the layout was made for come closest in Liberation Sans.
    QFont font(u"Liberation Sans"_s);
    font.setBold(true);
    font.setPixelSize(16); // 12 pt at 96 dpi
    return font;
}

} // namespace

QString releaseDateText(const QDate &date)
{
    static const std::array<QString, 12> months = {
        u"января"_s, u"февраля"_s, u"марта"_s,    u"апреля"_s,  u"мая"_s,    u"июня"_s,
        u"июля"_s,   u"августа"_s, u"сентября"_s, u"октября"_s, u"ноября"_s, u"декабря"_s};
    return u"%1 %2 %3 год"_s.arg(date.day())
        .arg(months.at(static_cast<std::size_t>(date.month() - 1)))
        .arg(date.year());
}

frmOprog::frmOprog(QWidget *owner, ShellOpenHandler open) : QDialog(owner), open_(std::move(open))
{
    setWindowTitle(u"О программе"_s);
    // Fixed dialog border, no minimise or maximise button; as a dialog owned
    // by the main window it gets no taskbar button of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    offerNeitherMinimiseNorMaximise(this);
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kGrey);
    // The labels' text on the fixed grey: a dark palette's light text would
    // not read on it.
    windowPalette.setColor(QPalette::WindowText,
                           readableTextColor(windowPalette.color(QPalette::WindowText), kGrey));
    setPalette(windowPalette);
    setFont(labelFont());

    Image1_ = new QLabel(this);
    Image1_->setPixmap(sharpPicture(u":/images/emblem.png"_s, devicePixelRatioF()));
    Image1_->setGeometry(16, 8, 71, 126);
    Image1_->setAccessibleName(u"Эмблема ARVEL"_s);

    addLabel(104, 8, u"Автор: Команда ARVEL"_s);
    addLabel(104, 32, u"E-mail: arvel@arvel.example"_s);
    addLabel(104, 56, u"Сайт:"_s);
    Label1_ = addLabel(152, 56, u"Музыка на любой вкус!"_s);
    addLabel(104, 80, u"Версия: "_s + ProgramVersion());
    addLabel(104, 104, u"Дата: "_s + releaseDateText(releaseDate()));

    QFont linkFont = labelFont();
    linkFont.setUnderline(true);
    Label1_->setFont(linkFont);
    QPalette linkPalette = Label1_->palette();
    linkPalette.setColor(QPalette::WindowText, kLinkBlue);
    Label1_->setPalette(linkPalette);
    Label1_->adjustSize();
    Label1_->setCursor(Qt::PointingHandCursor);
    Label1_->installEventFilter(this);
    Label1Tag_ = SiteUrl();
    // A link the keyboard reaches too: Tab, then Enter or Space opens it.
    Label1_->setFocusPolicy(Qt::TabFocus);
    setAccessibleRole(*Label1_, QAccessible::Link);
    Label1_->setAccessibleName(Label1_->text());
    Label1_->setAccessibleDescription(u"Сайт: "_s + Label1Tag_);

    Picture1_ = new PersistentSurface(this);
    Picture1_->setBackgroundColor(Qt::white);
    Picture1_->setFocusPolicy(Qt::NoFocus);
    Picture1_->place(8, 152, 80, 45);
    Picture1_->setAccessibleName(u"Три полосы: белая, синяя, красная"_s);

    OK_ = new QPushButton(u"OK"_s, this);
    OK_->setGeometry(248, 156, 89, 33);
    QPalette buttonPalette = OK_->palette();
    buttonPalette.setColor(QPalette::Button, kGrey);
    buttonPalette.setColor(QPalette::ButtonText,
                           readableTextColor(buttonPalette.color(QPalette::ButtonText), kGrey));
    OK_->setPalette(buttonPalette);
    OK_->setDefault(true);
    // OK has the keyboard at first, so Enter closes the window; Tab reaches the link.
    OK_->setFocus();
    connect(OK_, &QPushButton::clicked, this, &QDialog::accept);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Form_Load();
}

QLabel *frmOprog::addLabel(int left, int top, const QString &text)
{
    auto *label = new QLabel(text, this);
    label->move(left, top);
    label->adjustSize();
    return label;
}

void frmOprog::Form_Load()
{
    Picture1_->clear();
    // Both corners included; the red box's last row lies below the picture.
    Picture1_->fillBox(0, 15, 79, 30, QColor(0, 0, 255));
    Picture1_->fillBox(0, 31, 79, 45, QColor(255, 0, 0));
}

void frmOprog::Label1_Click()
{
    // The hourglass shows only while the shell hands the address on.
    setCursor(Qt::WaitCursor);
    Label1_->setCursor(Qt::WaitCursor);
    OpenURL(Label1Tag_, open_);
    Label1_->setCursor(Qt::PointingHandCursor);
    unsetCursor();
}

bool frmOprog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Space on the focused link open it; elsewhere Enter is OK's.
    if (watched == Label1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Label1_Click();
            return true;
        }
    }
    if (watched == Label1_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(); // the focus frame around it
    // A click is a left press and its release over the label.
    if (watched == Label1_ && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            Label1_->rect().contains(mouse->position().toPoint())) {
            Label1_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmOprog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Line1 and Line2: an etched separator above the picture and the button.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(8, 144, 336, 144);
    painter.setPen(palette().color(QPalette::Base));
    painter.drawLine(8, 145, 336, 145);
    if (Label1_->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = Label1_->geometry().adjusted(-2, -1, 2, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void showAboutWindow(QWidget *owner)
{
    // Held weakly: closing the owner while the dialog runs deletes it too.
    QPointer<frmOprog> window = new frmOprog(owner);
    window->exec();
    delete window;
}

} // namespace arvel
