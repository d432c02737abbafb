// The run's choices survive however it ends: each change reaches the file a
// moment after it is made, and a session's signals or the display going away
// write it at once, with the bytes the exit writes.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "app/Program.h"
#include "app/SessionEnd.h"
#include "model/settings/Favourites.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "platform/VirtualKey.h"
#include "support/ChildProcess.h"
#include "support/TestProgram.h"
#include "ui/mainwindow/DelIzbrannoe.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// Checks that the settings file ends up byte for byte equal to settingsFileContent() for the state
// the run reached. Changes that should be written after a pause are made in this process through
// startProgram(). Endings that would take the test down with them happen in a child: the same
// executable started with this word as its first argument, which main() sends to endAsChild().
// Parent and child share no memory, so each builds its state with startUpState() and
// addFavourite(), in that order, and only the file passes between them.
constexpr char kChildMode[] = "--end-as-child";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker tells a file that is not there from an empty one, and lets a polling comparison
    // go on until the file appears.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

ProgramOptions optionsFor(const QString &path)
{
    ProgramOptions options = testOptions();
    options.settings = {QFileInfo(path).absolutePath(), path, path};
    options.player.audioDriver = u"null"_s;
    return options;
}

// The change every child makes and never writes itself.
void addFavourite()
{
    // The favourite is picked through these two globals. endsWriteAtOnce() calls this function as
    // well to work out the expected bytes, so another row here changes both sides together.
    CurStrana = 3;
    SelRadio = 2;
    AddIzbrannoe();
}

// A run that makes one change and is then ended the way `kind` says.
int endAsChild(const QString &kind, const QString &path)
{
    startUpState();
    ProgramOptions options = optionsFor(path);
    options.exitQuestion = askYesNo; // the real question, left open
    Program program(std::move(options));
    program.window().show();
    FormShown = kTrue;
    addFavourite();

    if (kind == u"during start-up") {
        // Before the event loop runs, as while Main yields.
        ::kill(::getpid(), SIGTERM);
        // Up to 100 turns of 10 ms, about a second, in which the signal can be handled without the
        // application's own loop.
        for (int i = 0; i < 100 && !program.ended(); ++i)
            QTest::qWait(10);
        // An exit requested before exec() starts is lost, so a run that has already ended returns
        // here instead of entering a loop nothing would stop.
        return program.ended() ? 0 : QApplication::exec();
    }
    // std::exit() does not destroy the locals of this function, so the write cannot depend on the
    // destructor of program.
    if (kind == u"display gone") {
        // What the window system does when its connection breaks.
        QTimer::singleShot(0, [] { std::exit(1); });
    } else if (kind == u"question open") {
        // The signal's timer is set before close(), because close() stays inside the question's
        // own loop; the signal then arrives in that loop.
        QTimer::singleShot(0, [&program] {
            program.window().setVisible(false);
            FormShown = kFalse;
            QTimer::singleShot(300, [] { ::kill(::getpid(), SIGTERM); });
            program.window().close();
        });
    } else {
        const int number = kind == u"SIGHUP" ? SIGHUP : kind == u"SIGINT" ? SIGINT : SIGTERM;
        QTimer::singleShot(0, [number] { ::kill(::getpid(), number); });
    }
    return QApplication::exec();
}

} // namespace

class SessionEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString path() const { return folder_.filePath(QString::fromLatin1(kSettingsFileName)); }

private slots:
    // Runs before each data row, so a file from the row before cannot satisfy a comparison.
    void init()
    {
        QVERIFY(folder_.isValid());
        QFile::remove(path());
    }
    // A failed check returns from its test before the endProgram() there; this call covers that
    // case.
    void cleanupTestCase() { endProgram(); }

    void changesAreWrittenSoon_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("favourite added") << u"add"_s;
        QTest::newRow("favourite removed") << u"remove"_s;
        QTest::newRow("last favourite removed") << u"remove all"_s;
        QTest::newRow("section switched") << u"section"_s;
        QTest::newRow("station played") << u"play"_s;
    }

    void changesAreWrittenSoon()
    {
        QFETCH(QString, change);
        // Two favourites read at start; the file is not there yet.
        startUpState();
        CurStrana = 1;
        for (const std::int32_t row : {0, 5}) {
            SelRadio = row;
            AddIzbrannoe();
        }
        CurStrana = 1;
        startProgram(optionsFor(path()));
        std::int16_t section = CurStrana;
        // Chooses the section that is already current, which writes nothing, as
        // nothingChangedNothingWritten() checks; the write awaited below therefore belongs to the
        // change.
        Forma().MenuStrana_Click(section);

        if (change == u"add") {
            addFavourite();
        } else if (change.startsWith(u"remove")) {
            // Section 0 holds the two favourites made above: one removal leaves one, a second
            // empties the list.
            section = 0;
            Forma().MenuStrana_Click(section);
            SelRadio = 0;
            DelIzbrannoe(Forma());
            if (change == u"remove all")
                DelIzbrannoe(Forma());
        } else if (change == u"section") {
            section = 4;
            Forma().MenuStrana_Click(section);
        } else {
            SelRadio = 3;
            Forma().listKeyDown(kKeyEnter);
        }
        const QByteArray expected = settingsFileContent();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(path()), expected, SessionEnd::kWriteDelayMs + 4000);
        endProgram();
    }

    void nothingChangedNothingWritten()
    {
        startUpState();
        startProgram(optionsFor(path()));
        std::int16_t same = CurStrana;
        Forma().MenuStrana_Click(same);
        // Twice the delay, so that a write set off by the start or the click would have landed by
        // now.
        QTest::qWait(2 * SessionEnd::kWriteDelayMs);
        QCOMPARE(readAll(path()), QByteArray("<missing>"));
        endProgram();
    }

    // Each run is a child that makes a change and is then ended at once.
    void endsWriteAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGTERM") << u"SIGTERM"_s << 0;
        QTest::newRow("SIGHUP") << u"SIGHUP"_s << 0;
        QTest::newRow("SIGINT") << u"SIGINT"_s << 0;
        QTest::newRow("signal while the exit question is open") << u"question open"_s << 0;
        QTest::newRow("signal during start-up") << u"during start-up"_s << 0;
        QTest::newRow("display gone") << u"display gone"_s << 1;
    }

    void endsWriteAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        const ChildRun child = runChild(QCoreApplication::applicationFilePath(),
                                        {QString::fromLatin1(kChildMode), kind, path()}, 30000);
        QVERIFY(child.ended);
        QCOMPARE(child.status, status);

        // Repeats the child's steps in this process, where no Program runs, to get the bytes the
        // child should have left.
        startUpState();
        addFavourite();
        QCOMPARE(readAll(path()), settingsFileContent());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked before QTest sees the arguments, which it would not know; argc must exceed 3 because
    // argv[3] is read.
    if (argc > 3 && qstrcmp(argv[1], kChildMode) == 0)
        return endAsChild(QString::fromUtf8(argv[2]), QString::fromLocal8Bit(argv[3]));
    SessionEndTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_sessionend.moc"
