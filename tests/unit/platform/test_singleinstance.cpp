// One instance per user and display: a second launch finds the first, asks it
// to show itself (and to open what it was given) and gives up; a crash leaves
// nothing that blocks the next start. Every instance is a child process
// running this binary.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/SingleInstance.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::ChildRun;
using arvel::test::PrivateBus;
using arvel::test::runChild;

namespace {

const QString kId = u"test.arvel.SingleInstance"_s;
constexpr char kHoldMode[] = "--hold";     // claims, then reports raises until killed
constexpr char kSecondMode[] = "--second"; // claims (handing over an address) and ends at once
constexpr char kImpatientMode[] = "--impatient"; // the same, waiting less for an answer
constexpr char kFakeMode[] = "--fake";           // holds the lock, answers badly
constexpr int kClaimed = 10;
constexpr int kOtherRuns = 11;
constexpr int kHandedOver = 12;
// Shorter than the program's: what is checked is that a wait ends, not its length.
constexpr SingleInstance::Waits kWaits{500, 3000};
constexpr SingleInstance::Waits kImpatient{500, 600};

int hold()
{
    SingleInstance instance(kId, {}, kWaits);
    if (!instance.claim()) {
        std::puts("other");
        return kOtherRuns;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, [] {
        std::puts("raised");
        std::fflush(stdout);
    });
    // Escaped: an address may hold a line break.
    QObject::connect(&instance, &SingleInstance::openRequested, [](const QString &address) {
        std::printf("opened %s\n", address.toUtf8().toPercentEncoding().constData());
        std::fflush(stdout);
    });
    std::puts("claimed");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Stands for an instance that is not the program: holds the lock and
// answers a client with endless bytes, or never.
int fake(const QString &path, const QString &kind)
{
    const int fd = ::open(QFile::encodeName(path + u".lock"_s).constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 2;
    QLocalServer server;
    if (kind != u"lock") {
        QLocalServer::removeServer(path);
        if (!server.listen(path))
            return 3;
    }
    QTimer flood;
    std::vector<QLocalSocket *> clients;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *client = server.nextPendingConnection())
            clients.push_back(client);
    });
    QObject::connect(&flood, &QTimer::timeout, [&] {
        if (kind != u"endless")
            return;
        for (QLocalSocket *client : clients) {
            if (client->bytesToWrite() < 1024 * 1024)
                client->write(QByteArray(64 * 1024, 'x'));
        }
    });
    flood.start(1);
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The resident memory of a process, in KiB.
qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QString userName()
{
    const passwd *user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
}

int second(const QString &address, SingleInstance::Waits waits)
{
    SingleInstance instance(kId, {}, waits);
    if (instance.claim(address))
        return kClaimed;
    return instance.handedOver() ? kHandedOver : kOtherRuns;
}

// The children's surroundings: their own runtime folder and display, a
// session bus or none, and a temporary folder and home of their own, where
// the fallbacks for an unfit runtime folder lie.
struct Session {
    QTemporaryDir temp;
    QString runtime = temp.path() + u"/runtime"_s;
    // Of this test run alone: the session's folder may be shared with others.
    QString display = u":7."_s + QString::number(QCoreApplication::applicationPid());
    QString bus = u"unix:path="_s + temp.path() + u"/no-bus"_s;
    QString tmp = temp.path() + u"/tmp"_s;
    QString home = temp.path() + u"/home"_s;
    std::vector<std::unique_ptr<QProcess>> holders;

    Session()
    {
        for (const QString &folder : {runtime, tmp, home}) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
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
        env.insert(u"TMPDIR"_s, tmp);
        env.insert(u"HOME"_s, home);
        env.remove(u"XDG_CACHE_HOME"_s);
        return env;
    }

    // What `ask` gives in these surroundings, asked here.
    template <typename Ask> auto inSurroundings(Ask ask) const
    {
        const QProcessEnvironment env = environment();
        const char *names[] = {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY",
                               "TMPDIR",          "HOME",    "XDG_CACHE_HOME"};
        std::vector<std::optional<QByteArray>> before;
        for (const char *name : names) {
            before.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                             : std::nullopt);
            const QString key = QString::fromLatin1(name);
            if (env.contains(key))
                qputenv(name, QFile::encodeName(env.value(key)));
            else
                qunsetenv(name);
        }
        const auto answer = ask();
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (before[i])
                qputenv(names[i], *before[i]);
            else
                qunsetenv(names[i]);
        }
        return answer;
    }

    // What SingleInstance names its socket in these surroundings.
    QString socketPath() const
    {
        return inSurroundings([] { return SingleInstance::socketPath(kId); });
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
    std::pair<int, qint64> launchSecond(const QProcessEnvironment &env, const QString &address = {},
                                        const char *mode = kSecondMode) const
    {
        QElapsedTimer clock;
        clock.start();
        QStringList arguments{QString::fromLatin1(mode)};
        if (!address.isEmpty())
            arguments << address;
        const ChildRun run =
            runChild(QCoreApplication::applicationFilePath(), arguments, 20000, env);
        return {run.status, clock.elapsed()};
    }
    std::pair<int, qint64> launchSecond() const { return launchSecond(environment()); }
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

    // A launch handing over a marker, and what the holder hears next: its
    // raise and the marker, so nothing before it reached the holder.
    static void handOverMarker(Session &session, QProcess *first)
    {
        QCOMPARE(session.launchSecond(session.environment(), u"marker"_s).first, kHandedOver);
        QCOMPARE(Session::nextLine(first), u"raised"_s);
        QCOMPARE(Session::nextLine(first), u"opened marker"_s);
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

    // A second launch given an address hands it over with the raise, through
    // the socket, bus or none; one too long for the line only raises, and
    // the launch then tries the bus itself.
    void handsOverTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");

        QTest::newRow("stream address") << u"http://radio.example.net/live?x=1&y=%20"_s << true;
        QTest::newRow("path with blanks, letters and a percent")
            << u"/home/user/Моё радио 100%.m3u"_s << true;
        QTest::newRow("path with a line break") << u"/tmp/a\nraise\n.pls"_s << true;
        QTest::newRow("longest") << QString(SingleInstance::kMaxAddressBytes / 2, u'ё') << true;
        QTest::newRow("longest, every byte escaped")
            << QString(SingleInstance::kMaxAddressBytes, u'%') << true;
        QTest::newRow("too long") << QString(SingleInstance::kMaxAddressBytes / 2 + 1, u'ё')
                                  << false;
    }

    void handsOverTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        Session session;
        QProcess *first = session.holder();
        QVERIFY(first);
        const auto [code, ms] = session.launchSecond(session.environment(), address);
        QCOMPARE(code, taken ? kHandedOver : kOtherRuns);
        QVERIFY2(ms < 3000, qPrintable(u"took %1 ms"_s.arg(ms)));
        QCOMPARE(Session::nextLine(first), u"raised"_s);
        if (taken)
            QCOMPARE(Session::nextLine(first),
                     u"opened "_s + QString::fromLatin1(address.toUtf8().toPercentEncoding()));
        handOverMarker(session, first); // and nothing more came of it
    }

    void otherDisplayIsAnotherInstance()
    {
        Session session;
        QVERIFY(session.holder());
        session.display += u".other"_s;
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

    // One instance whatever the bus: launches with and without it see each
    // other, and an instance that outlived its bus still counts.
    void sessionBus_data()
    {
        QTest::addColumn<bool>("firstOnBus");
        QTest::addColumn<bool>("secondOnBus");
        QTest::addColumn<bool>("busDies"); // and a new one starts before the second launch

        QTest::newRow("both on the bus") << true << true << false;
        QTest::newRow("first on the bus, second without") << true << false << false;
        QTest::newRow("first without, second on the bus") << false << true << false;
        QTest::newRow("the bus dies, second on a new bus") << true << true << true;
        QTest::newRow("the bus dies, second without") << true << false << true;
    }

    void sessionBus()
    {
        QFETCH(bool, firstOnBus);
        QFETCH(bool, secondOnBus);
        QFETCH(bool, busDies);
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            QFAIL("dbus-daemon is missing; the test command installs it");
        Session session;
        PrivateBus bus; // started again at the same address when it dies
        QVERIFY(!bus.address().isEmpty());
        const QString noBus = session.bus;

        session.bus = firstOnBus ? bus.address() : noBus;
        QProcess *first = session.holder();
        QVERIFY(first);
        // The socket is there with the bus too.
        QVERIFY(QFile::exists(session.socketPath()));
        if (firstOnBus) {
            QDBusConnection probe = QDBusConnection::connectToBus(bus.address(), u"probe"_s);
            QVERIFY(probe.interface()->isServiceRegistered(kId));
            QDBusConnection::disconnectFromBus(u"probe"_s);
        }
        if (busDies) {
            bus.stop();
            QVERIFY(bus.start());
        }
        session.bus = secondOnBus ? bus.address() : noBus;
        secondRaisesFirst(session, first);

        // The lock and the name go with the process, however it ends.
        first->kill();
        first->waitForFinished(5000);
        QVERIFY(session.holder());
    }

    // A runtime folder that is not the user's own and closed to others is
    // never used: another user could stand in for the program, or keep it
    // from starting. The program still starts, touching nothing there.
    void runtimeFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("private folder") << u"private"_s;
        QTest::newRow("open to others") << u"open"_s;
        QTest::newRow("another user's") << u"foreign"_s;
        QTest::newRow("link to a private folder") << u"link"_s;
        QTest::newRow("relative") << u"relative"_s;
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("a file") << u"file"_s;
        // Open to others, and another user made the temporary fallback first.
        QTest::newRow("every usual folder unfit") << u"all unfit"_s;
    }

    void runtimeFolder()
    {
        QFETCH(QString, kind);
        Session session;
        const QString given = session.temp.path() + u"/given"_s;
        if (kind == u"private" || kind == u"open" || kind == u"foreign" || kind == u"all unfit") {
            QVERIFY(QDir().mkpath(given));
            QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            if (kind == u"open" || kind == u"all unfit")
                mode |= QFile::ReadGroup | QFile::ExeGroup | QFile::WriteOther | QFile::ReadOther |
                        QFile::ExeOther;
            QVERIFY(QFile::setPermissions(given, mode));
            if (kind == u"foreign") {
                if (geteuid() != 0)
                    QSKIP("a folder of another user is made by root");
                const passwd *nobody = getpwnam("nobody");
                QVERIFY(nobody && chown(QFile::encodeName(given).constData(), nobody->pw_uid,
                                        nobody->pw_gid) == 0);
            }
        } else if (kind == u"link") {
            QVERIFY(QFile::link(session.runtime, given));
        } else if (kind == u"file") {
            QFile file(given);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString ownTemporary = session.tmp + u"/runtime-"_s + userName();
        if (kind == u"all unfit") {
            QVERIFY(QDir().mkdir(ownTemporary));
            QVERIFY(QFile::setPermissions(ownTemporary, QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::WriteOther | QFile::ExeOther));
        }
        session.runtime = kind == u"relative" ? u"runtime"_s : given;

        const QString chosen =
            session.inSurroundings([] { return SingleInstance::runtimeFolder(); });
        // The session's folder where the system made one, else the fallbacks.
        const QString sessionFolder = u"/run/user/"_s + QString::number(geteuid());
        const QFileInfo sessionInfo(sessionFolder);
        const bool sessionFolderFits = sessionInfo.isDir() && !sessionInfo.isSymLink() &&
                                       sessionInfo.ownerId() == geteuid() &&
                                       (sessionInfo.permissions() & 0x0077) == 0;
        if (kind == u"private")
            QCOMPARE(chosen, given);
        else if (sessionFolderFits)
            QCOMPARE(chosen, sessionFolder);
        else if (kind == u"all unfit")
            QCOMPARE(chosen, session.home + u"/.cache/arvel"_s);
        else
            QCOMPARE(chosen, ownTemporary);

        QProcess *first = session.holder();
        QVERIFY2(first, "the program ended instead of starting");
        if (kind != u"private" && QFileInfo(given).isDir())
            QCOMPARE(QDir(given).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                     QStringList());
        if (!chosen.isEmpty())
            secondRaisesFirst(session, first);
        // The session's folder is shared with other runs: take this one's files back.
        first->kill();
        first->waitForFinished(5000);
        if (!chosen.startsWith(session.temp.path()) && !chosen.isEmpty()) {
            QFile::remove(session.socketPath());
            QFile::remove(session.socketPath() + u".lock"_s);
        }
    }

    // A link in the lock's place is never followed: its target is left as
    // it was and the program starts.
    void linkAtTheLock()
    {
        Session session;
        const QString target = session.temp.path() + u"/target"_s;
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
        file.close();
        QVERIFY(QFile::link(target, session.socketPath() + u".lock"_s));
        QProcess *first = session.holder();
        QVERIFY2(first, "the link kept the program from starting");
        QVERIFY(!QFileInfo(session.socketPath() + u".lock"_s).isSymLink());
        QFile read(target);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), QByteArray("someone else's"));
        secondRaisesFirst(session, first);
    }

    // Clients that are not a second launch: each is dropped, none grows the
    // program, and a real second launch is answered all the same.
    void hostileClients_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("line"); // what a "line" client sends
        QTest::newRow("bytes without a line end") << u"endless"_s << 1 << QByteArray();
        QTest::newRow("a wrong line") << u"line"_s << 1 << QByteArray("raisee\n");
        // Addresses no launch sends, nor the bus carries.
        QTest::newRow("an address that is no UTF-8")
            << u"line"_s << 1 << QByteArray("open /tmp/\xff\xfe.pls\n");
        QTest::newRow("an address with a NUL")
            << u"line"_s << 1 << QByteArray("open /tmp/a.pls%00/etc/passwd\n");
        QTest::newRow("an address with a bare control byte")
            << u"line"_s << 1 << QByteArray("open /tmp/a\rb.pls\n");
        QTest::newRow("an address too long")
            << u"line"_s << 1
            << "open "_ba + QByteArray(SingleInstance::kMaxAddressBytes + 1, 'a') + '\n';
        QTest::newRow("an idle connection") << u"idle"_s << 1 << QByteArray();
        QTest::newRow("many idle connections") << u"idle"_s << 300 << QByteArray();
    }

    void hostileClients()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        Session session;
        QProcess *first = session.holder();
        QVERIFY(first);
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(session.socketPath());
            QVERIFY(clients.back()->waitForConnected(5000));
        }
        QLocalSocket &client = *clients.front();
        if (kind == u"endless") {
            const QByteArray block(64 * 1024, 'x');
            // The program stops reading: the writes back up, and then it drops us.
            for (int i = 0; i < 160 && client.state() == QLocalSocket::ConnectedState; ++i) {
                client.write(block);
                client.waitForBytesWritten(100);
            }
        } else if (kind == u"line") {
            QFETCH(QByteArray, line);
            client.write(line);
            client.flush();
        }
        for (auto &c : clients) {
            QVERIFY(c->state() == QLocalSocket::UnconnectedState ||
                    c->waitForDisconnected(kWaits.clientMs + 5000));
        }
        // Nothing reached the window, and the program still answers: the next
        // it hears is a real launch's.
        handOverMarker(session, first);
        QVERIFY(residentKiB(first->processId()) < 200 * 1024);
    }

    // A fake instance that holds the lock and answers with endless bytes, or
    // not at all: a second launch gives up in a bounded time, and holds no
    // more than a line of what it was sent.
    void fakeInstance_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("endless bytes") << u"endless"_s;
        QTest::newRow("silent") << u"silent"_s;
        QTest::newRow("lock without a socket") << u"lock"_s;
    }

    void fakeInstance()
    {
        QFETCH(QString, kind);
        Session session;
        session.holders.push_back(std::make_unique<QProcess>());
        QProcess *fake = session.holders.back().get();
        fake->setProcessEnvironment(session.environment());
        fake->start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kFakeMode), session.socketPath(), kind});
        QCOMPARE(Session::nextLine(fake), u"ready"_s);
        const auto [code, ms] = session.launchSecond(session.environment(), {}, kImpatientMode);
        QCOMPARE(code, kOtherRuns);
        QVERIFY2(ms < 5000, qPrintable(u"took %1 ms"_s.arg(ms)));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kHoldMode) == 0)
        return hold();
    if (argc > 1 && (qstrcmp(argv[1], kSecondMode) == 0 || qstrcmp(argv[1], kImpatientMode) == 0))
        return second(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(),
                      qstrcmp(argv[1], kSecondMode) == 0 ? kWaits : kImpatient);
    if (argc > 3 && qstrcmp(argv[1], kFakeMode) == 0)
        return fake(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]));
    SingleInstanceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_singleinstance.moc"
