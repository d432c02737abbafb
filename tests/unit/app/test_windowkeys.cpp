// The keyboard alone plays, stops and sets the volume: Space, "+" and "-"
// as the media keys, only while nothing is open over the window; and a
// popup opened by a key starts on its first item.
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "model/catalogue/clsRadio.h"
#include "model/settings/Favourites.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/State.h"
#include "platform/PersistentSurface.h"
#include "playback/PlaybackController.h"
#include "support/TestProgram.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

constexpr int kSection = 9;

PlaybackController &player()
{
    return program().player();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(Forma().focusWidget(), key, modifiers);
}

// Runs `act` while the thing named by `open` is open over the window.
void whileOpen(const QString &open, const std::function<void()> &act)
{
    if (open == u"popup") {
        QTimer::singleShot(0, [&] {
            act();
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        Forma().pMenuAdd()->exec(Forma().mapToGlobal(QPoint(100, 300)));
    } else if (open == u"menu") {
        QMenu *stations = Forma().menuBar()->actions().at(1)->menu();
        QTimer::singleShot(0, [&] {
            act();
            stations->close();
        });
        stations->exec(Forma().mapToGlobal(QPoint(60, 20)));
    } else if (open == u"dialog") {
        QDialog dialog(&Forma());
        QTimer::singleShot(0, &dialog, [&] {
            act();
            dialog.reject();
        });
        dialog.exec();
    } else if (open == u"menu bar") {
        Forma().menuBar()->setActiveAction(Forma().menuBar()->actions().first());
        Forma().menuBar()->setFocus();
        act();
        Forma().menuBar()->setActiveAction(nullptr);
    }
}

// Keys as the window's focus gets them, wherever the focus is now.
void sendToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &Forma(), key, modifiers);
}

} // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { endProgram(); }

    void init()
    {
        endProgram();
        startUpState();
        for (int row = 0; row < 5; ++row) {
            // Nothing listens there: the player stays running, retrying.
            Radio(kSection).Add(row, 0, u"http://127.0.0.1:9/row%1.mp3"_s.arg(row));
            Radio(kSection).Add(row, 1, u"Станция %1"_s.arg(row));
        }
        std::int16_t index = kSection;
        Forma().MenuStrana_Click(index);
        FormShown = kTrue;
        Forma().show();
        Forma().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Forma()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Forma().ListPicture()));
        player().setVolume(50);
    }
    void cleanup() { player().stop(); }

    void volumeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("volume");
        // Shift+= as the key map hands it to the shortcuts (offscreen has none).
        QTest::newRow("+ of the main row") << int(Qt::Key_Plus) << int(Qt::NoModifier) << 55;
        QTest::newRow("= (+ without Shift)") << int(Qt::Key_Equal) << int(Qt::NoModifier) << 55;
        QTest::newRow("+ of the keypad") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 55;
        QTest::newRow("- of the main row") << int(Qt::Key_Minus) << int(Qt::NoModifier) << 45;
        QTest::newRow("- of the keypad") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 45;
    }
    void volumeKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, volume);
        press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(player().volume(), volume);
        // Within 0 to 100 however often pressed; the list stays where it was.
        for (int i = 0; i < 25; ++i)
            press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(player().volume(), volume > 50 ? 100 : 0);
        QCOMPARE(SelRadio, 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Forma().ListPicture()));
    }

    // Space plays the highlighted row when nothing was chosen, stops, and
    // plays the chosen station again, as the media Play key does.
    void spacePlaysAndStops()
    {
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        QVERIFY(player().isRunning());
        QCOMPARE(CurRadio[kSection], 1);
        QCOMPARE(player().address(), Radio(kSection).List(1, 0));
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        QVERIFY(!player().isRunning());
        press(Qt::Key_Space);
        QVERIFY(player().isRunning());
        QCOMPARE(player().address(), Radio(kSection).List(1, 0)); // the chosen one, not row 2
        QCOMPARE(SelRadio, 2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Forma().ListPicture()));
    }

    // While a menu, popup or dialog is open the keys are theirs.
    void nothingWhileSomethingIsOpen_data()
    {
        QTest::addColumn<QString>("open");
        QTest::newRow("list popup") << u"popup"_s;
        QTest::newRow("menu of the bar") << u"menu"_s;
        QTest::newRow("dialog") << u"dialog"_s;
        QTest::newRow("menu bar walked with the keyboard") << u"menu bar"_s;
    }
    void nothingWhileSomethingIsOpen()
    {
        QFETCH(QString, open);
        whileOpen(open, [] {
            sendToFocus(Qt::Key_Space);
            sendToFocus(Qt::Key_Minus);
            sendToFocus(Qt::Key_Plus, Qt::KeypadModifier);
        });
        QCOMPARE(player().volume(), 50);
        QVERIFY(!player().isRunning());
        QVERIFY(player().address().isEmpty());
    }

    // Opened with the Menu key or Shift+F10, the popup starts on its first
    // item: Enter alone chooses it.
    void keyboardPopupStartsOnItsFirstItem_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void keyboardPopupStartsOnItsFirstItem()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QAction *active = nullptr;
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            active = menu->activeAction();
            QTest::keyClick(menu, Qt::Key_Return);
        });
        press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(active, Forma().pMenuAdd()->actions().first());
        QCOMPARE(List1.count(), 1);
    }
};

QTEST_MAIN(WindowKeysTest)
#include "test_windowkeys.moc"
