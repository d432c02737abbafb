// Streams that answer wrongly, through the player as the program makes it
// (controller, real media library, playlist fetch, system clock): short
// replies the library's reader would ask for again and again, data that
// never decodes, servers that stall, certificates, messages in another
// language, a sound server that comes back, a stream that fell behind the
// broadcast. What the player says, and how often it asks.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "playback/Player.h"
#include "playback/StreamServer.h"

using namespace Qt::StringLiterals;
using arvel::PlaybackController;
using arvel::PlayerSettings;
using arvel::RetryTiming;
using State = PlaybackController::State;

namespace {

// A reply whose end is the closing, with no length.
Route closing(const QByteArray &body, const QByteArray &type)
{
    Route route = file(body, type);
    route.contentLength = false;
    return route;
}

const QByteArray kErrorPage = "<html><body><h1>503</h1>Server is busy</body></html>";

// Every reply the tests need, by path.
void routeAll(TestServer &server)
{
    server.route("/live.mp3", live(u"tone.mp3"_s));
    server.route("/page", closing(kErrorPage, "text/html"));
    server.route("/empty", closing({}, "audio/mpeg"));
    server.route("/empty-with-length", file({}, "audio/mpeg"));
    server.route("/garbage", closing(noise(20000), "application/octet-stream"));
    Route endless = live(u"tone.mp3"_s);
    endless.body = noise(64 * 1024);
    server.route("/noise", endless);
    Route stall = live(u"tone.mp3"_s);
    stall.burst = 0;
    stall.bytesPerSecond = 0; // the headers, then nothing
    server.route("/stall", stall);
    Route silent;
    silent.kind = Route::Silent; // not even headers
    server.route("/silent", silent);
    Route busy;
    busy.kind = Route::Status;
    busy.status = 503;
    QByteArray mirrors = "[playlist]\n";
    for (int i = 1; i <= 8; ++i) {
        const QByteArray path = "/busy" + QByteArray::number(i);
        server.route(path, busy);
        mirrors += "File" + QByteArray::number(i) + "=" +
                   server.url(QString::fromLatin1(path)).toUtf8() + "\n";
    }
    server.route("/mirrors.pls", file(mirrors, "audio/x-scpls"));
}

} // namespace

class TestHostileStreams : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shortRepliesAreAskedForSparingly_data();
    void shortRepliesAreAskedForSparingly();
    void answeredButNothingPlays_data();
    void answeredButNothingPlays();
    void failuresReadTheSameInEveryLanguage_data();
    void failuresReadTheSameInEveryLanguage();
    void certificatesAreChecked();
    void soundServerComingBackIsTriedAtOnce();
    void aStreamBehindTheBroadcastComesBackToLive();
    void aProgramThatStoodStillComesBackToLive();
    void aStationTheBuildHasNoAddressFor();

private:
    void makePlayer(const PlayerSettings &settings) { player_ = arvel::makePlayer(settings); }

    std::unique_ptr<TestServer> server_;
    std::unique_ptr<PlaybackController> player_;
};

void TestHostileStreams::init()
{
    server_ = std::make_unique<TestServer>();
    QVERIFY(server_->start());
    routeAll(*server_);
    makePlayer({u"null"_s, {}});
}

void TestHostileStreams::cleanup()
{
    player_.reset();
    server_.reset();
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

void TestHostileStreams::shortRepliesAreAskedForSparingly_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("perTry"); // requests at most, in one try

    // Data that is no stream: the library once or twice, our own read once;
    // on a loaded machine the library may ask once more. A storm asks
    // hundreds of times a second.
    QTest::newRow("an error page, ended by closing")
        << QByteArray("/page") << State::Failed << u"Неизвестный формат потока"_s << 6;
    QTest::newRow("noise, ended by closing")
        << QByteArray("/garbage") << State::Failed << u"Неизвестный формат потока"_s << 6;
    // Nothing at all: maybe there is something next time.
    QTest::newRow("an empty body, ended by closing") << QByteArray("/empty") << State::Reconnecting
                                                     << u"Сервер не передаёт поток — повтор"_s << 3;
    QTest::newRow("an empty body of length 0")
        << QByteArray("/empty-with-length") << State::Reconnecting
        << u"Сервер не передаёт поток — повтор"_s << 2;
    // Eight mirrors, each busy: the list and each mirror once a try.
    QTest::newRow("eight busy mirrors") << QByteArray("/mirrors.pls") << State::Reconnecting
                                        << u"Сбой на сервере станции (ошибка 503) — повтор"_s << 9;
}

void TestHostileStreams::shortRepliesAreAskedForSparingly()
{
    QFETCH(QByteArray, path);
    QFETCH(State, state);
    QFETCH(QString, status);
    QFETCH(int, perTry);

    makePlayer({u"null"_s, {100, 1000, 30000}});
    player_->play(server_->url(QString::fromLatin1(path)));
    if (state == State::Failed) {
        QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Failed, kPlayTimeout);
    } else {
        // Until three tries have failed.
        QTRY_VERIFY_WITH_TIMEOUT(player_->statusText().endsWith(u"№3"), 3 * kPlayTimeout);
    }
    QVERIFY2(player_->statusText().startsWith(status), qPrintable(player_->statusText()));
    const int made = int(server_->requests().size());
    qInfo("%s: %d requests", path.constData(), made);
    QVERIFY2(made <= (state == State::Failed ? perTry : 3 * perTry),
             qPrintable(QString::number(made)));
}

void TestHostileStreams::answeredButNothingPlays_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("status");

    QTest::newRow("endless noise")
        << QByteArray("/noise") << State::Failed << u"Неизвестный формат потока"_s;
    QTest::newRow("headers, then nothing")
        << QByteArray("/stall") << State::Reconnecting << u"Сервер не передаёт поток — повтор…"_s;
    QTest::newRow("no answer at all")
        << QByteArray("/silent") << State::Reconnecting << u"Сервер не отвечает — повтор…"_s;
}

void TestHostileStreams::answeredButNothingPlays()
{
    QFETCH(QByteArray, path);
    QFETCH(State, state);
    QFETCH(QString, status);

    // The connect watch shortened from 10 s (the library probes noise for
    // minutes), and our own read after it from 3 s: what is told apart is
    // whether bytes come at all.
    RetryTiming timing;
    timing.connectMs = 1000;
    timing.probeMs = 500;
    timing.fastMs = 60000; // no second try within the test
    makePlayer({u"null"_s, timing});
    player_->play(server_->url(QString::fromLatin1(path)));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), state, kPlayTimeout);
    QCOMPARE(player_->statusText(), status);
}

void TestHostileStreams::failuresReadTheSameInEveryLanguage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("address"); // a path of the test server, or an address
    QTest::addColumn<QString>("status");

    const struct {
        const char *name;
        QString address;
        QString status;
    } kinds[] = {
        {"refused", u"refused"_s, u"Нет соединения с сервером — повтор…"_s},
        {"host not found", u"http://nohost.invalid/live"_s, u"Сервер не найден — повтор…"_s},
        {"404", u"/nothing"_s, u"Станция не найдена (ошибка 404)"_s},
        {"certificate", u"https"_s, u"Сертификат сервера не прошёл проверку — повтор…"_s},
        {"no stream", u"/page"_s, u"Неизвестный формат потока"_s},
        {"no data", u"/empty"_s, u"Сервер не передаёт поток — повтор…"_s},
        {"no audio device", u"pulse"_s, u"Нет звукового устройства — повтор…"_s},
    };
    for (const char *locale : {"C.UTF-8", "ru_RU.UTF-8"})
        for (const auto &kind : kinds)
            QTest::addRow("%s, %s", kind.name, locale)
                << QByteArray(locale) << kind.address << kind.status;
}

void TestHostileStreams::failuresReadTheSameInEveryLanguage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, address);
    QFETCH(QString, status);

    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP(qPrintable(u"the locale "_s + QString::fromLatin1(locale) +
                         u" is not installed (locales, locale-gen)"_s));
    std::setlocale(LC_NUMERIC, "C"); // the library refuses other numeric locales
    if (locale.startsWith("ru"))
        QVERIFY(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)) != u"Connection refused");

    PlayerSettings settings{u"null"_s, {60000, 60000, 30000}};
    TestServer closed;
    TestServer secure(true);
    if (address == u"refused") {
        QVERIFY(closed.start());
        address = closed.url(u"/live.mp3"_s); // its port is free again once it is gone
        closed.goDown();
    } else if (address == u"https") {
        QVERIFY(secure.start());
        secure.route("/live.mp3", live(u"tone.mp3"_s));
        address = secure.url(u"/live.mp3"_s); // checked against the system's store
    } else if (address == u"pulse") {
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        settings.audioDriver = u"pulse"_s;
        address = server_->url(u"/live.mp3"_s);
    } else if (address.startsWith(u'/')) {
        address = server_->url(address);
    }
    makePlayer(settings);
    player_->play(address);
    QTRY_COMPARE_WITH_TIMEOUT(player_->statusText(), status, kPlayTimeout);
    qunsetenv("PULSE_SERVER");
}

void TestHostileStreams::certificatesAreChecked()
{
    TestServer secure(true);
    QVERIFY(secure.start());
    secure.route("/live.mp3", live(u"tone.mp3"_s));
    // Against the system's store the test's own certificate fails, and is
    // tried again at the slow pace, not at once.
    makePlayer({u"null"_s, {50, 600, 30000}});
    player_->play(secure.url(u"/live.mp3"_s));
    const QString refused = u"Сертификат сервера не прошёл проверку — повтор"_s;
    QTRY_COMPARE_WITH_TIMEOUT(player_->statusText(), refused + u'…', kPlayTimeout);
    QElapsedTimer since;
    since.start();
    QTRY_COMPARE_WITH_TIMEOUT(player_->statusText(), refused + u" №2"_s, kPlayTimeout);
    QVERIFY2(since.elapsed() >= 550, qPrintable(QString::number(since.elapsed())));

    // Trusted, the same server plays.
    makePlayer(
        {u"null"_s, {}, qEnvironmentVariable("ARVEL_TEST_DATA") + u"/player/test-cert.pem"_s});
    player_->play(secure.url(u"/live.mp3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
}

void TestHostileStreams::soundServerComingBackIsTriedAtOnce()
{
    QTemporaryDir runtime;
    QVERIFY(QDir(runtime.path()).mkdir(u"pulse"_s));
    const QString socket = runtime.path() + u"/pulse/native"_s;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    // The slow pace is a minute: only the server's return can bring the retry.
    makePlayer({u"pulse"_s, {60000, 60000, 0}});
    player_->play(server_->url(u"/live.mp3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player_->statusText(), u"Нет звукового устройства — повтор…"_s,
                              kPlayTimeout);
    const int before = server_->requestsFor("/live.mp3");

    // The server's socket appears (a file will do: the output then fails
    // again at once, which is all this needs).
    QFile made(socket);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/live.mp3") > before, 10000);
    qunsetenv("PULSE_SERVER");
}

void TestHostileStreams::aStreamBehindTheBroadcastComesBackToLive()
{
    // Two seconds in, twenty seconds of sound arrive at once: what a
    // listener gets whose program stood still.
    Route behind = live(u"tone.mp3"_s);
    behind.backlogAfterMs = 2000;
    behind.backlog = 20 * behind.bytesPerSecond;
    server_->route("/behind.mp3", behind);
    QSignalSpy statuses(player_.get(), &PlaybackController::statusChanged);
    player_->play(server_->url(u"/behind.mp3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(server_->requestsFor("/behind.mp3"), 2, 3 * kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    bool said = false;
    for (const auto &status : statuses)
        said = said || status.first().toString() == u"Возврат к прямому эфиру…";
    QVERIFY(said);
    // The new connection has no backlog: it stays.
    QCOMPARE(server_->requestsFor("/behind.mp3"), 2);
}

void TestHostileStreams::aProgramThatStoodStillComesBackToLive()
{
    // More than 2 s counts as standing still here (15 s in the program).
    makePlayer({u"null"_s, {}, {}, 2000});
    player_->play(server_->url(u"/live.mp3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    // The whole process stands still, as on a suspended machine (the server
    // with it: what counts is the time that went by).
    QVERIFY(QProcess::startDetached(u"sh"_s, {u"-c"_s, u"sleep 3; kill -CONT %1"_s.arg(getpid())}));
    ::kill(getpid(), SIGSTOP);
    // A new connection; the library may have begun one of its own for the
    // connection that timed out meanwhile, but no more than that.
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/live.mp3") >= 2, kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QVERIFY2(server_->requestsFor("/live.mp3") <= 3,
             qPrintable(QString::number(server_->requestsFor("/live.mp3"))));
}

void TestHostileStreams::aStationTheBuildHasNoAddressFor()
{
    const QStringList placeholders = arvel::placeholderHosts();
    if (placeholders.isEmpty())
        QSKIP("this build was given real directory hosts");
    player_->play(u"mms://"_s + placeholders.first() + u"/c3_3_128"_s);
    QCOMPARE(player_->state(), State::Failed);
    QCOMPARE(player_->statusText(), u"В этой сборке программы нет адреса станции"_s);
}

STREAM_TEST_MAIN(TestHostileStreams)

#include "test_hostilestreams.moc"
