/*
 * Checks the About window against fixed numbers and texts: layout, colours, captions, what opens
 * its link and what closes it. Apart from the date formatter's test and the one that goes through
 * showAboutWindow, each test builds its own frmOprog, so no window state passes between them.
 * Where the link is used, a callback given to the constructor records the address instead of a
 * browser opening. Tests that enter a modal loop queue their input on a zero timer first, because
 * the call blocks until the window closes. The application palette is the one shared thing changed
 * here, and the test that changes it puts it back.
 */
#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "model/state/BuildSettings.h"
#include "platform/Accessibility.h"
#include "platform/Contrast.h"
#include "platform/PersistentSurface.h"
#include "platform/ShellOpen.h"
#include "ui/desktop/frmOprog.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {

// qRgb sets alpha to 255, so these compare equal only to fully opaque pixels.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGrey = qRgb(192, 192, 192);

// Exact match on the whole caption; null when no label has it, so callers check before use. With
// equal captions the first one found wins.
QLabel *labelWithText(const frmOprog &window, const QString &text)
{
    for (QLabel *label : window.findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

// QTest runs the private slots in the order declared, and a slot ending in _data supplies the rows
// for the slot of the same name without the suffix. Renaming one means renaming both.
class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void pictureBands();
    void window();
    void labels_data();
    void labels();
    void link();
    void linkClick_data();
    void linkClick();
    void etchedSeparator();
    void keysClose_data();
    void keysClose();
    void linkByKeyboard_data();
    void linkByKeyboard();
    void readableUnderADarkPalette();
    void showAboutWindowUnloads();
    void releaseDate_data();
    void releaseDate();
};

void AboutTest::pictureBands()
{
    frmOprog window;
    const QImage &image = window.Picture1()->image();
    QCOMPARE(image.size(), QSize(80, 45));
    QCOMPARE(window.Picture1()->geometry(), QRect(8, 152, 80, 45));
    // 15 white rows, 16 blue, 14 red, across every column.
    for (int y = 0; y < 45; ++y) {
        // Row 14 is the last white, 15 to 30 are blue, and 31 to 44 are red.
        const QRgb expected = y < 15 ? kWhite : y < 31 ? kBlue : kRed;
        // The OR forces alpha to 255, so only the colour counts, whatever alpha the image stores.
        for (int x = 0; x < 80; ++x)
            QCOMPARE(image.pixel(x, y) | 0xff000000u, expected);
    }
}

void AboutTest::window()
{
    frmOprog window;
    QCOMPARE(window.windowTitle(), u"О программе"_s);
    QCOMPARE(window.size(), QSize(342, 202));
    // Equal limits are what keep the window from being resized.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    const auto flags = window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.palette().color(QPalette::Window).rgb(), kGrey);

    QCOMPARE(window.Image1()->geometry(), QRect(16, 8, 71, 126));
    QCOMPARE(window.Image1()->pixmap().size(), QSize(71, 126));

    QCOMPARE(window.OK()->text(), u"OK"_s);
    QCOMPARE(window.OK()->geometry(), QRect(248, 156, 89, 33));
    QVERIFY(window.OK()->isDefault());
    QCOMPARE(window.OK()->palette().color(QPalette::Button).rgb(), kGrey);
}

// The text is both the expected caption and the key the label is found by, so a changed caption
// shows up as a label not found. The version row follows ProgramVersion(), while the date row is
// spelled out and has to be edited along with the release date.
void AboutTest::labels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("author") << u"Автор: Команда ARVEL"_s << QPoint(104, 8);
    QTest::newRow("e-mail") << u"E-mail: arvel@arvel.example"_s << QPoint(104, 32);
    QTest::newRow("site") << u"Сайт:"_s << QPoint(104, 56);
    QTest::newRow("link") << u"Музыка на любой вкус!"_s << QPoint(152, 56);
    QTest::newRow("version") << u"Версия: "_s + ProgramVersion() << QPoint(104, 80);
    QTest::newRow("date") << u"Дата: 22 декабря 2026 год"_s << QPoint(104, 104);
}

void AboutTest::labels()
{
    QFETCH(QString, text);
    QFETCH(QPoint, position);

    frmOprog window;
    QLabel *label = labelWithText(window, text);
    // A failed QVERIFY returns from the test, so the null pointer is not used below.
    QVERIFY(label);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->font().family(), u"Liberation Sans"_s);
    QVERIFY(label->font().bold());
    // Sized to its text, and the text fits: within the window, and "Сайт:"
    // ends before the link begins.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    // QRect::right() is the last column inside, x + width - 1, so "less than the width" lets a
    // label touch the edge but not cross it.
    QVERIFY(label->geometry().right() < window.width());
    // Row 144 is where the etched separator starts.
    QVERIFY(label->geometry().bottom() < 144);
    if (text == u"Сайт:"_s)
        QVERIFY(label->geometry().right() < window.Label1()->x());
}

void AboutTest::link()
{
    frmOprog window;
    QLabel *link = window.Label1();
    QCOMPARE(window.Label1Tag(), SiteUrl());
    QCOMPARE(link->palette().color(QPalette::WindowText).rgb(), qRgb(0, 0, 192));
    QVERIFY(link->font().underline());
    QVERIFY(link->font().bold());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

void AboutTest::linkClick_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("releaseOnLabel");
    QTest::addColumn<bool>("opens");

    QTest::newRow("left click") << int(Qt::LeftButton) << true << true;
    QTest::newRow("released elsewhere") << int(Qt::LeftButton) << false << false;
    QTest::newRow("right click") << int(Qt::RightButton) << true << false;
}

void AboutTest::linkClick()
{
    QFETCH(int, button);
    QFETCH(bool, releaseOnLabel);
    QFETCH(bool, opens);

    QStringList opened;
    // BlankCursor is a value neither check expects, so a cursor that was not recorded cannot pass
    // for the hourglass.
    Qt::CursorShape windowCursor = Qt::BlankCursor;
    Qt::CursorShape labelCursor = Qt::BlankCursor;
    // The callback has to look at the window, which does not exist yet when the lambda is written;
    // the pointer is filled in before the first click.
    QPointer<frmOprog> shown;
    frmOprog window(nullptr, [&](const QString &address) {
        opened.append(address);
        windowCursor = shown->cursor().shape();
        labelCursor = shown->Label1()->cursor().shape();
    });
    shown = &window;
    window.show();

    QLabel *link = window.Label1();
    const auto mouseButton = Qt::MouseButton(button);
    QTest::mousePress(link, mouseButton, {}, QPoint(5, 5));
    // The release goes to the label even when its point lies 20 pixels past the right edge, as for
    // a mouse dragged off while the button is held.
    QTest::mouseRelease(link, mouseButton, {},
                        releaseOnLabel ? QPoint(6, 5) : QPoint(link->width() + 20, 5));

    // Comparing whole lists also catches a click that opens the site twice.
    QCOMPARE(opened, opens ? QStringList{SiteUrl()} : QStringList{});
    if (opens) {
        // The hourglass over the window, the link included, only during the call.
        QCOMPARE(windowCursor, Qt::WaitCursor);
        QCOMPARE(labelCursor, Qt::WaitCursor);
    }
    // Both cursors must be back, the link's own hand included, whether or not anything opened.
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
}

void AboutTest::etchedSeparator()
{
    frmOprog window;
    const QImage shot = window.grab().toImage();
    const QRgb dark = window.palette().color(QPalette::WindowText).rgb();
    const QRgb light = window.palette().color(QPalette::Base).rgb();
    // With equal colours the two rows could not be told apart and the loop would prove little.
    QVERIFY(dark != light);
    for (int x = 8; x <= 336; ++x) {
        QCOMPARE(shot.pixel(x, 144), dark);
        QCOMPARE(shot.pixel(x, 145), light);
    }
    // One pixel beyond each end and one row above and below are still grey, so the line is exactly
    // columns 8 to 336 and two rows high.
    QCOMPARE(shot.pixel(7, 144), kGrey);
    QCOMPARE(shot.pixel(337, 145), kGrey);
    QCOMPARE(shot.pixel(200, 143), kGrey);
    QCOMPARE(shot.pixel(200, 146), kGrey);
}

void AboutTest::keysClose_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");

    const int ok = QDialog::Accepted;
    QTest::newRow("Return to the window") << false << int(Qt::Key_Return) << ok;
    QTest::newRow("keypad Enter to the window") << false << int(Qt::Key_Enter) << ok;
    QTest::newRow("Return on OK") << true << int(Qt::Key_Return) << ok;
    QTest::newRow("keypad Enter on OK") << true << int(Qt::Key_Enter) << ok;
    // As desktop dialogs do.
    QTest::newRow("Escape to the window") << false << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Escape on OK") << true << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void AboutTest::keysClose()
{
    QFETCH(bool, onButton);
    QFETCH(int, key);
    QFETCH(int, result);

    frmOprog window;
    bool sent = false;
    // exec() blocks, so the key is queued beforehand and sent once the dialog's own event loop
    // runs.
    QTimer::singleShot(0, &window, [&] {
        sent = true;
        QWidget *target = onButton ? static_cast<QWidget *>(window.OK()) : &window;
        QTest::keyClick(target, Qt::Key(key));
    });
    // A key that failed to close the window must not hang the test.
    QTimer::singleShot(2000, &window, [&] { window.done(-1); });
    // The timeout closes with -1, which is neither Accepted nor Rejected, so a key that did
    // nothing fails here.
    QCOMPARE(window.exec(), result);
    QVERIFY(sent);
}

// Tab reaches the link from OK, which has the keyboard first; Enter or
// Space there opens the site and leaves the window open. A reader hears a
// link named by its text.
void AboutTest::linkByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void AboutTest::linkByKeyboard()
{
    QFETCH(int, key);
    installAccessibility(u"Радиоприёмник ARVEL"_s);
    QStringList opened;
    frmOprog window(nullptr, [&](const QString &address) { opened.append(address); });
    window.show();
    window.activateWindow();
    // focusWidget() is null until the window is active, so the focus checks have to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.OK()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.Label1()));
    QTest::keyClick(window.Label1(), Qt::Key(key));
    QCOMPARE(opened, QStringList{SiteUrl()});
    QVERIFY(window.isVisible());
    // A second Tab returns to OK, so the two are the only tab stops.
    QTest::keyClick(window.Label1(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.OK()));

    // Qt's accessibility cache owns this interface; it must not be deleted here.
    QAccessibleInterface *link = QAccessible::queryAccessibleInterface(window.Label1());
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), window.Label1()->text());
    QVERIFY(QAccessible::queryAccessibleInterface(window.Image1())->text(QAccessible::Name).size() >
            0);
}

// A dark palette's light text would not read on the fixed grey.
void AboutTest::readableUnderADarkPalette()
{
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
    // Set before the window is built, so that its constructor meets the dark colours.
    QApplication::setPalette(dark);
    frmOprog window;
    // Put back before the checks, since a failed one returns at once and would leave the dark
    // palette to the tests that follow.
    QApplication::setPalette(QPalette());
    for (QLabel *label : window.findChildren<QLabel *>()) {
        const QColor text = label->palette().color(QPalette::WindowText);
        // 4.5 is the WCAG minimum for normal text. By that formula the near-white above reaches
        // only about 1.6 on this grey.
        QVERIFY2(contrastRatio(text, QColor(kGrey)) >= 4.5, qPrintable(label->text()));
    }
    QVERIFY(contrastRatio(window.OK()->palette().color(QPalette::ButtonText), QColor(kGrey)) >=
            4.5);
    // The link keeps its own blue.
    QCOMPARE(window.Label1()->palette().color(QPalette::WindowText), QColor(0, 0, 192));
}

void AboutTest::showAboutWindowUnloads()
{
    QWidget owner;
    QPointer<frmOprog> seen;
    // Runs inside the modal loop that showAboutWindow enters; the click on OK is what lets that
    // call return.
    QTimer::singleShot(0, &owner, [&] {
        seen = owner.findChild<frmOprog *>();
        QVERIFY(seen);
        QVERIFY(seen->isModal());
        QVERIFY(seen->isVisible());
        seen->OK()->click();
    });
    showAboutWindow(&owner);
    // A QPointer turns null when its object is destroyed, so this tells a deleted window from a
    // merely hidden one.
    QVERIFY(seen.isNull());
    QVERIFY(!owner.findChild<frmOprog *>());
}

void AboutTest::releaseDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    // Genitive forms, as a Russian date needs after the day number.
    const QStringList months = {u"января"_s,   u"февраля"_s, u"марта"_s,  u"апреля"_s,
                                u"мая"_s,      u"июня"_s,    u"июля"_s,   u"августа"_s,
                                u"сентября"_s, u"октября"_s, u"ноября"_s, u"декабря"_s};
    // The day is 9 + m, from 10 January to 21 December, so it never equals the month and a swap of
    // the two would show.
    for (int m = 1; m <= 12; ++m)
        QTest::addRow("month %d", m)
            << QDate(2027, m, 9 + m) << u"%1 %2 2027 год"_s.arg(9 + m).arg(months[m - 1]);
    // A one-digit day is written without a leading zero.
    QTest::newRow("first day") << QDate(2030, 1, 1) << u"1 января 2030 год"_s;
}

void AboutTest::releaseDate()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(releaseDateText(date), text);
}

// Supplies main() with the QApplication that widgets and palettes need. The .moc include follows
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(AboutTest)
#include "test_about.moc"
