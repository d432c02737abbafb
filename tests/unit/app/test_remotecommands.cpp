// Every command from outside the window (MPRIS, the media keys, a second
// launch) against every question, popup, menu and dialog the window opens:
// nothing open may be made to act on another row, and Quit always writes
// the settings and ends the run.
#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/Favourites.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/State.h"
#include "platform/SingleInstance.h"
#include "platform/TrayIcon.h"
#include "platform/VirtualKey.h"
#include "playback/PlaybackController.h"
#include "support/TestProgram.h"
#include "ui/desktop/RemoteDoor.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

using Command = RemoteDoor::Command;
constexpr int kSection = 9;
constexpr int kGiveUp = 1000; // turns of the loop waiting for the thing to open

// Nothing listens there: a play fails without opening the sound output and
// is retried, so the player stays running.
QString refusedAddress(int row)
{
    return u"http://127.0.0.1:9/row%1.mp3"_s.arg(row);
}

PlaybackController &player()
{
    return program().player();
}

QAction *menuItem(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QMenu *barMenu(int index)
{
    return Forma().menuBar()->actions().at(index)->menu();
}

QWidget *modal()
{
    return QApplication::activeModalWidget();
}

QWidget *popup()
{
    return QApplication::activePopupWidget();
}

// Chooses the item as the keyboard does: the menu closes with it.
void choose(QMenu &menu, const QString &text)
{
    menu.setActiveAction(menuItem(menu, text));
    QTest::keyClick(&menu, Qt::Key_Return);
}

// QCoreApplication::exit() ends every event loop, and every one started
// later, until the application's own loop has run; a test has none running.
bool runEnding()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    return probe.exec() == -1;
}

void runTheApplicationLoopOnce()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// What an open question, popup, menu or dialog acts on.
struct Snapshot {
    std::int16_t section = CurStrana;
    std::int32_t highlighted = SelRadio;
    std::int32_t chosen = CurRadio[static_cast<std::size_t>(CurStrana)];
    std::int16_t shown = FormShown;
    std::int32_t favourites = List1.count();
    QString address = player().address();
    QString highlightedName = Radio(CurStrana).List(SelRadio, 1);

    bool operator==(const Snapshot &) const = default;
};

QString describe(const Snapshot &s)
{
    return u"section %1, highlight %2, chosen %3, shown %4, favourites %5, playing %6"_s
        .arg(s.section)
        .arg(s.highlighted)
        .arg(s.chosen)
        .arg(s.shown)
        .arg(s.favourites)
        .arg(s.address);
}

// One thing the window opens over the list, as the user opens it.
struct ModalState {
    const char *name;
    // Favourites made of these rows of the section, the list then showing them.
    std::vector<int> favourites;
    int row;     // highlighted, and chosen unless the command wants nothing chosen
    bool hidden; // the window hidden in the notification area first
    // Opens it; returns when it is closed again (at once for a menu of the
    // menu bar, which runs no loop of its own).
    std::function<void()> open;
    std::function<bool()> isOpen;
    // Closes it as the user does; done checks what it then did.
    std::function<void()> close;
    std::function<void(const Snapshot &before)> done;
};

void nothingMore(const Snapshot &) {}

const std::vector<ModalState> &modalStates()
{
    static const std::vector<ModalState> states = {
        {"nothing open", {}, 1, false, [] {}, [] { return true; }, [] {}, nothingMore},
        {"the exit's yield before its question",
         {},
         1,
         true,
         [] {
             exitQuestion().takeAsked();
             exitQuestion().answerNext(Answer::No);
             Forma().close();
         },
         // Shown for the question, which is not asked yet.
         [] { return Forma().isVisible() && modal() == nullptr; },
         [] {},
         [](const Snapshot &) {
             QVERIFY(exitQuestion().takeAsked()); // then asked, and answered No
             QVERIFY(Forma().isVisible());
         }},
        {"exit question",
         {},
         1,
         true,
         [] {
             exitQuestion().answerNext(std::nullopt); // the real question
             Forma().close();
         },
         [] { return qobject_cast<QMessageBox *>(modal()) != nullptr; },
         [] { qobject_cast<QMessageBox *>(modal())->button(QMessageBox::No)->click(); },
         [](const Snapshot &) { QVERIFY(Forma().isVisible()); }},
        {"a station's popup",
         {},
         1,
         false,
         [] { Forma().listMenuKey(); },
         [] { return popup() == Forma().pMenuAdd(); },
         [] { choose(*Forma().pMenuAdd(), u"Добавить в \"Избранное\""_s); },
         [](const Snapshot &before) {
             // The favourite added is the row the popup was opened on.
             QCOMPARE(Radio(0).KolRadio, 0);
             QCOMPARE(Radio(0).List(0, 1), before.highlightedName);
         }},
        {"a favourite's popup",
         {0, 1, 3},
         1,
         false,
         [] { Forma().listMenuKey(); },
         [] { return popup() == Forma().pMenuDel(); },
         [] { choose(*Forma().pMenuDel(), u"Удалить из раздела"_s); },
         [](const Snapshot &before) {
             // The favourite removed is the one the popup was opened on.
             QCOMPARE(Radio(0).KolRadio, 1);
             for (int row = 0; row <= Radio(0).KolRadio; ++row)
                 QVERIFY(Radio(0).List(row, 1) != before.highlightedName);
         }},
        {"tray menu, window hidden",
         {},
         1,
         true,
         [] { tray().TrayEvent(TrayIcon::kRightButtonUp); },
         [] { return popup() == Forma().pMenu(); },
         [] { QTest::keyClick(Forma().pMenu(), Qt::Key_Escape); },
         nothingMore},
        {"menu of the menu bar",
         {},
         1,
         false,
         [] { Forma().menuBar()->setActiveAction(Forma().menuBar()->actions().at(1)); },
         [] { return popup() == barMenu(1); },
         [] { barMenu(1)->hide(); },
         nothingMore},
        {"help page window",
         {},
         1,
         false,
         [] { menuItem(*barMenu(2), u"Вызов справки"_s)->trigger(); },
         [] { return modal() != nullptr; },
         [] { modal()->close(); },
         nothingMore},
        {"About window",
         {},
         1,
         false,
         [] { menuItem(*barMenu(2), u"О программе"_s)->trigger(); },
         [] { return modal() != nullptr; },
         [] { modal()->close(); },
         nothingMore},
    };
    return states;
}

void door(Command command)
{
    program().door().send(command);
}

// A command as it arrives, and what it may change.
struct RemoteCommand {
    const char *name;
    std::function<void(SingleInstance &)> send;
    bool nothingChosen; // sent before any station was chosen
    bool stoppedFirst;  // the chosen station stopped first
    bool movesTheList;  // when nothing is open; refused while something is
    int runningAfter;   // the player's running state after it; -1: as before
    int volumeAfter;
    QString plays = {}; // another address it plays when nothing is open; refused else
};

// An address from outside the catalogue, as a second launch or OpenUri hands it on.
const QString kOutsideAddress = u"http://127.0.0.1:9/outside.mp3"_s;

const std::vector<RemoteCommand> &commands()
{
    constexpr int kAsBefore = -1;
    constexpr int kVolume = 80;
    static const std::vector<RemoteCommand> list = {
        {"Play", [](SingleInstance &) { door(Command::Play); }, false, true, false, 1, kVolume},
        {"Play, nothing chosen yet", [](SingleInstance &) { door(Command::Play); }, true, false,
         true, kAsBefore, kVolume},
        {"Pause", [](SingleInstance &) { door(Command::Pause); }, false, false, false, 0, kVolume},
        {"PlayPause", [](SingleInstance &) { door(Command::PlayPause); }, false, false, false, 0,
         kVolume},
        {"Stop", [](SingleInstance &) { door(Command::Stop); }, false, false, false, 0, kVolume},
        {"Next", [](SingleInstance &) { door(Command::Next); }, false, false, true, kAsBefore,
         kVolume},
        {"Previous", [](SingleInstance &) { door(Command::Previous); }, false, false, true,
         kAsBefore, kVolume},
        {"Raise", [](SingleInstance &) { door(Command::Raise); }, false, false, false, kAsBefore,
         kVolume},
        {"second launch", [](SingleInstance &instance) { emit instance.raiseRequested(); }, false,
         false, false, kAsBefore, kVolume},
        {"Volume", [](SingleInstance &) { program().door().setVolume(30); }, false, false, false,
         kAsBefore, 30},
        {"an address from outside",
         [](SingleInstance &) { program().door().open(kOutsideAddress); }, false, false, false,
         kAsBefore, kVolume, kOutsideAddress},
        {"Quit", [](SingleInstance &) { door(Command::Quit); }, false, false, false, kAsBefore,
         kVolume},
    };
    return list;
}

} // namespace

class RemoteCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    QString settingsPath() const
    {
        return folder_.filePath(QString::fromLatin1(kSettingsFileName));
    }

private slots:
    void cleanupTestCase() { endProgram(); }

    void everyCommandInEveryState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("command");
        for (std::size_t s = 0; s < modalStates().size(); ++s)
            for (std::size_t c = 0; c < commands().size(); ++c)
                QTest::addRow("%s, %s", modalStates()[s].name, commands()[c].name)
                    << int(s) << int(c);
    }
    void everyCommandInEveryState()
    {
        QFETCH(int, state);
        QFETCH(int, command);
        const ModalState &opened = modalStates()[std::size_t(state)];
        const RemoteCommand &remote = commands()[std::size_t(command)];
        const bool nothingOpen = state == 0;
        const bool quits = std::string_view(remote.name) == "Quit";

        // The program as it runs, the list on five stations of one section.
        QVERIFY(folder_.isValid());
        QFile::remove(settingsPath());
        ProgramOptions options = testOptions();
        options.settings = {folder_.path(), settingsPath(), settingsPath()};
        startProgram(options);
        SingleInstance instance(u"org.example.remote-commands-test"_s);
        program().startDesktopServices(instance);
        startUpState();
        for (int row = 0; row < 5; ++row) {
            Radio(kSection).Add(row, 0, refusedAddress(row));
            Radio(kSection).Add(row, 1, u"Станция %1"_s.arg(row));
        }
        std::int16_t index = kSection;
        Forma().MenuStrana_Click(index);
        FormShown = kTrue;
        Forma().show();
        for (int row : opened.favourites) {
            SelRadio = row;
            AddIzbrannoe();
        }
        if (!opened.favourites.empty()) {
            std::int16_t favourites = 0;
            Forma().MenuStrana_Click(favourites);
        }
        for (int row = 0; row < opened.row; ++row)
            Forma().listKeyDown(kKeyDown);
        if (!remote.nothingChosen)
            Forma().listKeyDown(kKeyEnter);
        if (remote.stoppedFirst)
            player().stop();
        if (opened.hidden) {
            Forma().hide();
            FormShown = kFalse;
        }
        player().setVolume(80);
        const bool runningBefore = player().isRunning();

        // The command arrives while the thing is open.
        Snapshot before;
        Snapshot after;
        bool busy = false;
        bool stillOpen = false;
        bool ran = false;
        bool written = false; // by the command itself
        int tries = 0;
        std::function<void()> inside = [&] {
            if (!opened.isOpen() && ++tries < kGiveUp) { // the exit question follows a yield
                QTimer::singleShot(0, inside);
                return;
            }
            ran = true;
            if (tries >= kGiveUp) { // something else is open: close it, and fail below
                if (QWidget *open = popup() ? popup() : modal())
                    open->close();
                return;
            }
            before = Snapshot();
            busy = Forma().busy();
            // What the run wrote before (a change is written a moment after
            // it is made) is not the command's.
            QFile::remove(settingsPath());
            remote.send(instance);
            written = QFile::exists(settingsPath());
            after = Snapshot();
            stillOpen = opened.isOpen();
            if (!quits) // Quit ends every loop by itself
                opened.close();
        };
        QTimer::singleShot(0, inside);
        opened.open();
        QTRY_VERIFY(ran);
        // Before any check can end the row: the later rows need their loops.
        const bool ending = runEnding();
        if (ending)
            runTheApplicationLoopOnce();
        QVERIFY2(tries < kGiveUp, "it did not open");

        QCOMPARE(busy, !nothingOpen);
        QCOMPARE(ending, quits);
        if (quits) {
            QVERIFY2(written, "the settings written");
            QFile file(settingsPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.size() > 0);
            return;
        }
        QVERIFY(!written);
        QVERIFY(stillOpen);
        const bool played = !remote.plays.isEmpty() && nothingOpen;
        if (played) {
            // The list and what it saves stay; only the player moves on.
            QCOMPARE(after.address, remote.plays);
            after.address = before.address;
        }
        if (remote.movesTheList && nothingOpen)
            QVERIFY2(!(after == before), qPrintable(describe(after)));
        else
            QVERIFY2(after == before,
                     qPrintable(describe(before) + u" became "_s + describe(after)));
        if (played)
            QVERIFY(player().isRunning());
        else if (remote.runningAfter >= 0)
            QCOMPARE(player().isRunning(), remote.runningAfter == 1);
        else if (!(remote.movesTheList && nothingOpen))
            QCOMPARE(player().isRunning(), runningBefore);
        QCOMPARE(player().volume(), remote.volumeAfter);
        opened.done(before);
        player().stop();
    }
};

QTEST_MAIN(RemoteCommandsTest)
#include "test_remotecommands.moc"
