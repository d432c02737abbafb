/*
 * Drives the tray icon, its popup menu and the main window together, through message codes, icon
 * activations and key presses. Whether the window is shown is held twice, in the widget and in the
 * global FormShown, so setShown writes both and the tests compare both. Opening the menu blocks
 * until it closes, so a PopupWatch must be created beforehand: its timer fires inside the menu's
 * event loop, records the menu and closes it.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/TrayIcon.h"
#include "support/TestProgram.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// Shows or hides the main window the way the program keeps it.
void setShown(bool shown)
{
    FormShown = shown ? kTrue : kFalse;
    Forma().setVisible(shown);
}

// Runs `action` on the popup menu that the next call opens, then closes it.
// Returns the menu seen open, or nullptr.
struct PopupWatch {
    QMenu *seen = nullptr;
    // The timer's lambda captures this, so the watch must stay in place, neither copied nor moved,
    // until events have been processed.
    explicit PopupWatch(std::function<void(QMenu *)> action = {})
    {
        QTimer::singleShot(0, [this, action] {
            seen = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (seen && action)
                action(seen);
            // The action may already have closed the menu, as pressing Return on an item does.
            if (seen && seen->isVisible())
                seen->close();
        });
    }
};

} // namespace

class TrayTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        resetGlobalState();
        setShown(true);
    }
    // Also runs after tests that added no icon or deleted it themselves, so TrayDelete has to
    // accept a missing icon.
    void cleanup() { tray().TrayDelete(); }
    void cleanupTestCase() { endProgram(); }

    void tipText_data();
    void tipText();
    void doubleClickAndOtherMessages_data();
    void doubleClickAndOtherMessages();
    void rightButtonOpensTrayMenu_data();
    void rightButtonOpensTrayMenu();
    void trayMenuShowsHiddenWindow();
    void iconActivationsReachTheWindow();
    void deleteRemovesTheIcon();
};

void TrayTest::tipText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");

    const QString base = programName() + u" - [Россия] Европа Плюс, Москва, 106.2 FM, поп-музыка"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("62") << QString(62, u'a') << QString(62, u'a');
    QTest::newRow("63") << QString(63, u'b') << QString(63, u'b');
    // The tip holds at most 63 UTF-16 units, so the exclamation mark, the 64th, is dropped.
    QTest::newRow("64") << QString(63, u'c') + u'!' << QString(63, u'c');
    QTest::newRow("200") << QString(200, u'd') << QString(63, u'd');
    QTest::newRow("Cyrillic caption") << base << base.left(63);
    QTest::newRow("start-up text") << programName() << programName();
    // A character outside the basic plane is not cut in half.
    QTest::newRow("pair at the edge") << QString(62, u'e') + u"🎵"_s << QString(62, u'e');
}

void TrayTest::tipText()
{
    QFETCH(QString, text);
    QFETCH(QString, tip);

    QCOMPARE(trayTipText(text), tip);
    tray().TrayAdd(text);
    QCOMPARE(tray().TrayData().tip(), tip);
    // A different tip in between proves that the next call sets the text, and that it is not
    // merely left over from TrayAdd.
    tray().TrayTip(u"x"_s);
    tray().TrayTip(text);
    QCOMPARE(tray().TrayData().tip(), tip);
}

void TrayTest::doubleClickAndOtherMessages_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("shownAfter");

    QTest::newRow("double-click, hidden") << TrayIcon::kLeftButtonDoubleClick << false << true;
    // A double-click shows the window and does not toggle it: one already shown stays shown.
    QTest::newRow("double-click, shown") << TrayIcon::kLeftButtonDoubleClick << true << true;
    QTest::newRow("mouse move") << TrayIcon::kMouseMove << false << false;
    QTest::newRow("left press") << TrayIcon::kLeftButtonDown << false << false;
    QTest::newRow("left release") << TrayIcon::kLeftButtonUp << false << false;
    QTest::newRow("right press") << TrayIcon::kRightButtonDown << false << false;
    QTest::newRow("right double-click") << TrayIcon::kRightButtonDoubleClick << false << false;
    QTest::newRow("zero") << 0 << false << false;
}

void TrayTest::doubleClickAndOtherMessages()
{
    QFETCH(int, message);
    QFETCH(bool, shownBefore);
    QFETCH(bool, shownAfter);

    setShown(shownBefore);
    PopupWatch popup;
    Forma().picIcon_MouseMove(message);
    // Lets the watch's timer fire even though no menu is open, so a null result below means that
    // no popup appeared.
    QCoreApplication::processEvents();
    QCOMPARE(Forma().isVisible(), shownAfter);
    QCOMPARE(FormShown, shownAfter ? kTrue : kFalse);
    QVERIFY(!popup.seen);
}

void TrayTest::rightButtonOpensTrayMenu_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("window shown") << true;
    QTest::newRow("window hidden") << false;
}

void TrayTest::rightButtonOpensTrayMenu()
{
    QFETCH(bool, shown);

    setShown(shown);
    PopupWatch popup;
    tray().TrayEvent(TrayIcon::kRightButtonUp); // returns when the menu closes
    QCOMPARE(popup.seen, Forma().pMenu());
    QCOMPARE(Forma().isVisible(), shown);
    QCOMPARE(FormShown, shown ? kTrue : kFalse);
}

void TrayTest::trayMenuShowsHiddenWindow()
{
    setShown(false);
    // The first item is "Скрыть / Показать".
    PopupWatch popup([](QMenu *menu) {
        // A mismatch returns from this lambda alone. The keys are then not sent, the window stays
        // hidden and the checks below fail too.
        QCOMPARE(menu->actions().first()->text(), u"Скрыть / Показать"_s);
        // No item is highlighted when the menu opens, so Down moves to the first one and Return
        // triggers it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    tray().TrayEvent(TrayIcon::kRightButtonUp);
    QCOMPARE(popup.seen, Forma().pMenu());
    QVERIFY(Forma().isVisible());
    QCOMPARE(FormShown, kTrue);
}

void TrayTest::iconActivationsReachTheWindow()
{
    tray().TrayAdd(programName());
    setShown(false);
    // Enters one step earlier than the tests above, with Qt's activation reason, so its
    // translation into a tray message is covered too.
    tray().TrayData().activate(QSystemTrayIcon::DoubleClick);
    QVERIFY(Forma().isVisible());
    QCOMPARE(FormShown, kTrue);

    PopupWatch popup;
    tray().TrayData().activate(QSystemTrayIcon::Context);
    QCOMPARE(popup.seen, Forma().pMenu());
}

void TrayTest::deleteRemovesTheIcon()
{
    tray().TrayAdd(programName());
    QVERIFY(tray().TrayData().isAdded());
    tray().TrayDelete();
    QVERIFY(!tray().TrayData().isAdded());
    // A tip after the icon is gone changes nothing and raises nothing.
    tray().TrayTip(u"после выхода"_s);
    QVERIFY(!tray().TrayData().isAdded());
}

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
