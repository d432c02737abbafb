// One instance per user and display: a second launch finds the first, asks it
// to show itself and gives up; a crash leaves nothing that blocks the next
// start. Every instance is a child process running this binary.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include "platform/SingleInstance.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {

const QString kId = u"test.arvel.SingleInstance"_s;
constexpr char kHoldMode[] = "--hold";     // claims, then reports raises until killed
constexpr char kSecondMode[] = "--second"; // claims and ends at once
constexpr int kClaimed = 10;
constexpr int kOtherRuns = 11;

int hold()
{
    SingleInstance instance(kId);
    if (!instance.claim()) {
        std::puts("other");
        return kOtherRuns;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, [] {
        std::puts("raised");
        std::fflush(stdout);
    });
    std::puts("claimed");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int second()
{
    SingleInstance instance(kId);
    return instance.claim() ? kClaimed : kOtherRuns;
}

// The children's surroundings: their own runtime folder and display, and a
// session bus or none.
struct Session {
    QTemporaryDir temp;
    QString runtime = temp.path() + u"/runtime"_s;
    QString display = u":7"_s;
    QString bus = u"unix:path="_s + temp.path() + u"/no-bus"_s;
    std::vector<std::unique_ptr<QProcess>> holders;

    Session()
    {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Session()
    {
        for (auto &p : holders) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"DISPLAY"_s, display);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus);
        return env;
    }

    // What SingleInstance names its socket in these surroundings.
    QString socketPath() const
    {
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldDisplay = qgetenv("DISPLAY");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("DISPLAY", display.toUtf8());
        const QString path = SingleInstance::socketPath(kId);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("DISPLAY", oldDisplay);
        return path;
    }

    QProcess *startHolder()
    {
        holders.push_back(std::make_unique<QProcess>());
        QProcess *p = holders.back().get();
        p->setProcessEnvironment(environment());
        p->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldMode)});
        return p;
    }

    // The next line a holder prints, or "" after the timeout.
    static QString nextLine(QProcess *p, int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!p->canReadLine() && !deadline.hasExpired())
            p->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        return p->canReadLine() ? QString::fromUtf8(p->readLine()).trimmed() : QString();
    }

    QProcess *holder()
    {
        QProcess *p = startHolder();
        const QString line = nextLine(p);
        if (line != u"claimed"_s)
            qWarning() << "holder said" << line << p->readAllStandardError();
        return line == u"claimed"_s ? p : nullptr;
    }

    // A second launch: its exit code, and how long it took.
    std::pair<int, qint64> launchSecond() const
    {
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kSecondMode)});
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
            return {-1, clock.elapsed()};
        return {p.exitCode(), clock.elapsed()};
    }
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    // A second launch beside a running holder: it gives up at once, and the
    // holder is asked to show itself, once.
    static void secondRaisesFirst(Session &session, QProcess *first)
    {
        const auto [code, ms] = session.launchSecond();
        QCOMPARE(code, kOtherRuns);
        QVERIFY2(ms < 3000, qPrintable(u"took %1 ms"_s.arg(ms)));
        QCOMPARE(Session::nextLine(first), u"raised"_s);
        QCOMPARE(first->state(), QProcess::Running);
    }

private slots:
    void aloneClaims()
    {
        Session session;
        QCOMPARE(session.launchSecond().first, kClaimed);
        // Nothing is left once it has ended.
        QVERIFY(!QFile::exists(session.socketPath()));
    }

    void secondLaunchRaisesTheFirst()
    {
        Session session;
        QProcess *first = session.holder();
        QVERIFY(first);
        QVERIFY(QFile::exists(session.socketPath()));
        secondRaisesFirst(session, first);
        secondRaisesFirst(session, first); // and again
    }

    void otherDisplayIsAnotherInstance()
    {
        Session session;
        QVERIFY(session.holder());
        session.display = u":8"_s;
        QCOMPARE(session.launchSecond().first, kClaimed);
    }

    void staleSocket_data()
    {
        QTest::addColumn<bool>("crash"); // else a foreign file lies in the socket's place
        QTest::newRow("left by a crash") << true;
        QTest::newRow("plain file in its place") << false;
    }

    void staleSocket()
    {
        QFETCH(bool, crash);
        Session session;
        if (crash) {
            QProcess *crashed = session.holder();
            QVERIFY(crashed);
            crashed->kill(); // SIGKILL: no clean-up at all
            QVERIFY(crashed->waitForFinished(5000));
            QVERIFY(QFile::exists(session.socketPath()));
            QVERIFY(QFile::exists(session.socketPath() + u".lock"_s));
        } else {
            QFile file(session.socketPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("left over");
        }
        QProcess *next = session.holder();
        QVERIFY2(next, "a stale socket blocked the start");
        secondRaisesFirst(session, next);
    }

    void twoAtOnceGiveOne()
    {
        Session session;
        QProcess *a = session.startHolder();
        QProcess *b = session.startHolder();
        QStringList said{Session::nextLine(a), Session::nextLine(b)};
        said.sort();
        QCOMPARE(said, (QStringList{u"claimed"_s, u"other"_s}));
    }

    void sessionBus()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is needed for a private session bus");
        Session session;
        QProcess bus;
        bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                           u"--address=unix:path="_s + session.temp.path() + u"/bus"_s});
        QVERIFY(bus.waitForReadyRead(10000));
        session.bus = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!session.bus.isEmpty());

        QProcess *first = session.holder();
        QVERIFY(first);
        // The bus name decides; no socket is made.
        QVERIFY(!QFile::exists(session.socketPath()));
        secondRaisesFirst(session, first);
        first->kill();
        first->waitForFinished(5000);
        // The bus drops the name of a process that is gone.
        QVERIFY(session.holder());
        bus.terminate();
        bus.waitForFinished(5000);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kHoldMode) == 0)
        return hold();
    if (argc > 1 && qstrcmp(argv[1], kSecondMode) == 0)
        return second();
    SingleInstanceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_singleinstance.moc"
