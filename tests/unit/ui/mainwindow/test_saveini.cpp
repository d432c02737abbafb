// The exit procedure: the question when hidden, the file written or not,
// and the question box itself.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "model/settings/Favourites.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/ProgramName.h"
#include "model/state/SettingsLocation.h"
#include "platform/MessageBox.h"
#include "support/TestProgram.h"
#include "ui/mainwindow/SaveINI.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// Runs `act` on the next modal message box once it is open.
void whenBoxOpens(std::function<void(QMessageBox *)> act)
{
    // The box runs its own event loop and blocks the caller, so this has to be called before the
    // box is opened. The timer is on the heap because it must outlive this function; it looks for
    // the box every 10 ms from inside that loop.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before acting, since the action may process events and a further tick would run
        // it twice. The timer is in the middle of its own signal here, so it is deleted later and
        // not at once.
        timer->stop();
        timer->deleteLater();
        act(box);
    });
    timer->start();
}

} // namespace

// Each test begins with the window shown, no settings file and no question on record. From the
// exit procedure 1 means that the program keeps running and 0 that it may end.
class SaveIniTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // What init() leaves, as the file holds it: one favourite (section 1,
    // number 95), section 3 on view, row 7 its current station.
    const QByteArray kWritten = iniFile({0, 1, 95, 3, 10, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0});

    QString iniPath() const { return folder_.filePath(QString::fromLatin1(kSettingsFileName)); }

    // The exit as the window runs it, writing to `file`.
    static std::int32_t exitTo(const QString &file)
    {
        // The asker comes from exitQuestion(), which replies with the answer set by answerNext and
        // records what was asked, so no real box blocks these tests.
        return SaveINI(Forma(), tray(), file, exitQuestion().asker());
    }

    // The window's visibility and the FormShown flag are separate, and both must change for the
    // program to count as hidden.
    static void hideInTray()
    {
        Forma().setVisible(false);
        FormShown = kFalse;
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }
    // The window must go before the application does.
    void cleanupTestCase() { endProgram(); }

    void init()
    {
        startUpState();
        // Row 0 of section 1 is the station with number 95, the favourite that kWritten expects.
        CurStrana = 1;
        SelRadio = 0;
        AddIzbrannoe();
        CurStrana = 3;
        // The last eleven numbers of kWritten are the entries of CurRadio, so entry 3 appears as
        // the fourth of them.
        CurRadio[3] = 7;
        ProgramOptions options = testOptions();
        options.settings = {folder_.path(), iniPath(), iniPath()};
        startProgram(options);
        // Removed after the program has started, so a file found later can only come from the exit
        // under test.
        QFile::remove(iniPath());
        Forma().setVisible(true);
        FormShown = kTrue;
        // Taking the record empties it; a question left from earlier would otherwise look like one
        // asked by the test.
        exitQuestion().takeAsked();
    }

    // An answer that was set but not used, as in shownWritesWithoutAsking, would otherwise be
    // given to the next test's question.
    void cleanup() { exitQuestion().answerNext(std::nullopt); }

    void hiddenAnswerNoKeepsRunning()
    {
        hideInTray();
        exitQuestion().answerNext(Answer::No);
        // Refusing does more than cancel: the window hidden in the tray is shown again, the flag
        // follows it, and nothing is written.
        QCOMPARE(exitTo(iniPath()), 1);
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(Forma().isVisible());
        QCOMPARE(FormShown, kTrue);
        const auto asked = exitQuestion().takeAsked();
        QVERIFY(asked);
        QCOMPARE(asked->text, u"Закрыть программу?"_s);
        QCOMPARE(asked->title, programName());
    }

    void hiddenAnswerYesWrites()
    {
        hideInTray();
        exitQuestion().answerNext(Answer::Yes);
        QCOMPARE(exitTo(iniPath()), 0);
        QVERIFY(exitQuestion().takeAsked());
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kWritten);
    }

    void shownWritesWithoutAsking()
    {
        exitQuestion().answerNext(Answer::No); // would cancel, were anything asked
        QCOMPARE(exitTo(iniPath()), 0);
        QVERIFY(!exitQuestion().takeAsked());
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kWritten);
    }

    // The folder in the path does not exist, so the file cannot be opened for writing. The exit
    // still returns 0: a failed save must not keep the program running.
    void unwritableFileStillEnds()
    {
        QCOMPARE(
            exitTo(folder_.filePath(u"no such folder/"_s + QString::fromLatin1(kSettingsFileName))),
            0);
        QVERIFY(!exitQuestion().takeAsked());
    }

    void closingTheWindowAsksWhenHidden()
    {
        hideInTray();
        exitQuestion().answerNext(Answer::No);
        // QWidget::close returns false when the close event was refused, so the answer No has to
        // reach the window's own close handling.
        QVERIFY(!Forma().close());
        QVERIFY(Forma().isVisible());
        QVERIFY(!QFile::exists(iniPath()));
    }

    // The last two rows press the letters marked by the ampersand in the button texts, Да and Нет.
    void questionBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("Enter takes the default") << u"enter"_s << int(Answer::No);
        QTest::newRow("Escape") << u"escape"_s << int(Answer::No);
        QTest::newRow("Yes clicked") << u"yes"_s << int(Answer::Yes);
        QTest::newRow("No clicked") << u"no"_s << int(Answer::No);
        QTest::newRow("the letter Д") << u"Д"_s << int(Answer::Yes);
        QTest::newRow("the letter Н") << u"Н"_s << int(Answer::No);
    }

    void questionBox()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        // The box is gone once askYesNo returns, so its properties are copied while it is open and
        // compared afterwards. A failing check inside the callback would return from the callback
        // only and leave the box waiting.
        struct Seen {
            bool open = false;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
            bool noIsDefault = false;
            QString title;
            QString text;
            QString yes;
            QString no;
        } seen;
        whenBoxOpens([&](QMessageBox *box) {
            seen = {true,
                    box->icon(),
                    box->standardButtons(),
                    static_cast<QAbstractButton *>(box->defaultButton()) ==
                        box->button(QMessageBox::No),
                    box->windowTitle(),
                    box->text(),
                    box->button(QMessageBox::Yes)->text(),
                    box->button(QMessageBox::No)->text()};
            if (how == u"enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == u"escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how.size() == 1) {
                // A Russian keyboard's letter key: Qt names it by the capital letter.
                QKeyEvent press(QEvent::KeyPress, how.at(0).unicode(), Qt::NoModifier,
                                how.toLower());
                // Sent and not posted: the event is a local object and must be handled before it
                // goes out of scope.
                QCoreApplication::sendEvent(box, &press);
            } else
                box->button(how == u"yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const Answer answer = askYesNo(&Forma(), u"Закрыть программу?"_s, programName());
        QVERIFY(seen.open);
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(seen.noIsDefault);
        QCOMPARE(seen.title, programName());
        QCOMPARE(seen.text, u"Закрыть программу?"_s);
        // Russian under any system language (the test runs under the C locale).
        QCOMPARE(seen.yes, u"&Да"_s);
        QCOMPARE(seen.no, u"&Нет"_s);
        QCOMPARE(int(answer), expected);
    }
};

QTEST_MAIN(SaveIniTest)
#include "test_saveini.moc"
