// The media-library engine against a local server: what the library reports
// for each kind of stream and each failure (opened, sound, titles, the end
// and its reason), with no policy on top. Sound goes to the library's null
// output, so no sound server is needed.

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include "playback/MpvEngine.h"
#include "playback/StreamServer.h"

using namespace Qt::StringLiterals;
using arvel::MpvEngine;
using arvel::StreamFailure;
using Kind = StreamFailure::Kind;

namespace {

// What the engine said, in order.
struct Heard {
    explicit Heard(MpvEngine &engine)
    {
        QObject::connect(&engine, &MpvEngine::opened, [this] { events.append(u"opened"_s); });
        QObject::connect(&engine, &MpvEngine::soundStarted, [this] { events.append(u"sound"_s); });
        QObject::connect(&engine, &MpvEngine::titleChanged,
                         [this](const QByteArray &raw) { titles.append(raw); });
        QObject::connect(&engine, &MpvEngine::ended,
                         [this](bool isFinite, const StreamFailure &why) {
                             events.append(u"ended"_s);
                             finite = isFinite;
                             failure = why;
                         });
    }
    bool has(const QString &event) const { return events.contains(event); }

    QStringList events;
    QList<QByteArray> titles;
    bool finite = false;
    StreamFailure failure;
};

// A server that answers on a thread of its own, so that it goes on while
// the test holds the window's thread.
class ServerThread {
public:
    ServerThread()
    {
        thread_.start();
        context_.moveToThread(&thread_);
        onThread([this] {
            server_ = new TestServer;
            started_ = server_->start();
        });
    }
    ~ServerThread()
    {
        onThread([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }
    bool started() const { return started_; }
    void route(const QByteArray &path, const Route &route)
    {
        onThread([&] { server_->route(path, route); });
    }
    QUrl url(const char *path) const { return QUrl(server_->url(QString::fromLatin1(path))); }
    int requestsFor(const QByteArray &path)
    {
        int count = 0;
        onThread([&] { count = server_->requestsFor(path); });
        return count;
    }

private:
    template <typename Work> void onThread(Work work)
    {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject context_;
    TestServer *server_ = nullptr;
    bool started_ = false;
};

} // namespace

class TestMpvEngine : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        server_ = std::make_unique<TestServer>();
        QVERIFY(server_->start());
        server_->route("/live.mp3", live(u"tone.mp3"_s));
        engine_ = std::make_unique<MpvEngine>(u"null"_s);
        heard_ = std::make_unique<Heard>(*engine_);
    }
    void cleanup()
    {
        heard_.reset();
        engine_.reset();
        server_.reset();
    }

    void streamKinds_data();
    void streamKinds();
    void playsOverHttps();
    void mmsGoesOutAsHttp();
    void failures_data();
    void failures();
    void finiteFileEnds();
    void noAudioDevice();
    void titles_data();
    void titles();
    void titleFromStreamTags();
    void neverBlocksOnASilentHost();
    void shortRepliesWhileTheWindowIsBusy_data();
    void shortRepliesWhileTheWindowIsBusy();
    void newOpenReplacesWhatPlays();
    void libraryMadeOnFirstOpen();
    void stopClosesTheStream();
    void destroyedWhilePlaying();

private:
    QUrl url(const char *path) const { return QUrl(server_->url(QString::fromLatin1(path))); }
    void open(const char *path) { engine_->open({url(path)}); }

    std::unique_ptr<TestServer> server_;
    std::unique_ptr<MpvEngine> engine_;
    std::unique_ptr<Heard> heard_;
};

void TestMpvEngine::streamKinds_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("stream"); // the path the sound must come from

    QTest::newRow("mp3") << QByteArray("/live.mp3") << QByteArray("/live.mp3");
    QTest::newRow("aac") << QByteArray("/live.aac") << QByteArray("/live.aac");
    QTest::newRow("ogg-opus") << QByteArray("/live.opus") << QByteArray("/live.opus");
    QTest::newRow("hls") << QByteArray("/hls/index.m3u8") << QByteArray("/hls/seg0.ts");
    QTest::newRow("redirect") << QByteArray("/moved") << QByteArray("/live.mp3");
}

void TestMpvEngine::streamKinds()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, stream);

    server_->route("/live.aac", live(u"tone.aac"_s, "audio/aac"));
    Route opus = live(u"tone.opus"_s, "application/ogg");
    opus.loop = false;
    server_->route("/live.opus", opus);
    for (const char *name : {"index.m3u8", "seg0.ts", "seg1.ts", "seg2.ts", "seg3.ts"})
        server_->route(
            "/hls/" + QByteArray(name),
            file(testData(u"hls/"_s + QString::fromLatin1(name)),
                 QByteArray(name).endsWith("8") ? "application/vnd.apple.mpegurl" : "video/mp2t"));
    server_->route("/moved", redirect("/live.mp3"));

    open(path.constData());
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    QCOMPARE(heard_->events, QStringList({u"opened"_s, u"sound"_s}));
    QVERIFY(server_->requestsFor(stream) >= 1);
}

void TestMpvEngine::playsOverHttps()
{
    TestServer secure(true);
    QVERIFY(secure.start());
    secure.route("/live.mp3", live(u"tone.mp3"_s));
    // Its certificate is checked, against the test's own.
    heard_.reset();
    engine_ = std::make_unique<MpvEngine>(u"null"_s, qEnvironmentVariable("ARVEL_TEST_DATA") +
                                                         u"/player/test-cert.pem"_s);
    heard_ = std::make_unique<Heard>(*engine_);
    engine_->open({QUrl(secure.url(u"/live.mp3"_s))});
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    QCOMPARE(secure.requestsFor("/live.mp3"), 1);
}

void TestMpvEngine::mmsGoesOutAsHttp()
{
    // The library speaks MMS over HTTP; this server knows no MMS, but the
    // request must reach it for the same path.
    engine_->open({QUrl(server_->url(u"/live.mp3"_s, u"mms"_s))});
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/live.mp3") >= 1, kPlayTimeout);
}

void TestMpvEngine::failures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("kind"); // a StreamFailure::Kind
    QTest::addColumn<int>("http");

    QTest::newRow("404") << QByteArray("/nothing") << int(Kind::Http) << 404;
    QTest::newRow("403") << QByteArray("/forbidden") << int(Kind::Http) << 403;
    QTest::newRow("500") << QByteArray("/broken") << int(Kind::Http) << 500;
    QTest::newRow("refused") << QByteArray() << int(Kind::Refused) << 0;
    QTest::newRow("garbage") << QByteArray("/garbage") << int(Kind::Format) << 0;
    QTest::newRow("html page") << QByteArray("/page") << int(Kind::Format) << 0;
}

void TestMpvEngine::failures()
{
    QFETCH(QByteArray, path);
    QFETCH(int, kind);
    QFETCH(int, http);

    // Of known length: a stream without one the library reads again and
    // again before it gives up (the controller's connect watch judges that).
    server_->route("/garbage", file(noise(20000), "application/octet-stream"));
    server_->route("/forbidden", statusRoute(403));
    server_->route("/broken", statusRoute(500));
    server_->route("/page", file("<html><body>Нет такой станции</body></html>", "text/html"));
    QUrl address = url(path.constData());
    if (path.isEmpty()) {
        TestServer closed;
        QVERIFY(closed.start());
        address = QUrl(closed.url(u"/live.mp3"_s)); // its port is free again once it is gone
    }

    engine_->open({address});
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"ended"_s), kPlayTimeout);
    QVERIFY(!heard_->has(u"sound"_s));
    QCOMPARE(int(heard_->failure.kind), kind);
    QCOMPARE(heard_->failure.httpStatus, http);
    QVERIFY(!heard_->finite);
    QCOMPARE(heard_->titles, QList<QByteArray>());
}

void TestMpvEngine::finiteFileEnds()
{
    // Half a second of it.
    server_->route("/song.mp3", file(testData(u"tone.mp3"_s).left(2000), "audio/mpeg"));
    open("/song.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"ended"_s), kPlayTimeout);
    QCOMPARE(heard_->events, QStringList({u"opened"_s, u"sound"_s, u"ended"_s}));
    QVERIFY(heard_->finite);
    QCOMPARE(heard_->failure.kind, Kind::None);
}

void TestMpvEngine::noAudioDevice()
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    engine_ = std::make_unique<MpvEngine>(u"pulse"_s);
    heard_ = std::make_unique<Heard>(*engine_);
    open("/live.mp3"); // the library starts here, with that driver
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"ended"_s), kPlayTimeout);
    QVERIFY(!heard_->has(u"sound"_s));
    QCOMPARE(heard_->failure.kind, Kind::AudioDevice);
    qunsetenv("PULSE_SERVER");
}

void TestMpvEngine::titles_data()
{
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("ascii") << QByteArray("Artist - Song");
    QTest::newRow("utf-8") << u"Кино - Группа крови"_s.toUtf8();
    QTest::newRow("windows-1251") << QByteArray(
        "\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8");
    QTest::newRow("markup") << QByteArray("<b>Bold</b> &amp; <i>co</i>");
    // The longest title an ICY block can carry.
    QTest::newRow("longest") << QByteArray(4080 - 15, 'x');
}

void TestMpvEngine::titles()
{
    QFETCH(QByteArray, sent);

    // The title arrives as the bytes the station sent; decoding is ours.
    server_->setTitle("/live.mp3", sent);
    open("/live.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(!heard_->titles.isEmpty(), kPlayTimeout);
    QCOMPARE(heard_->titles.first(), sent);
}

void TestMpvEngine::titleFromStreamTags()
{
    Route opus = live(u"tone.opus"_s, "application/ogg");
    opus.loop = false;
    server_->route("/live.opus", opus);
    open("/live.opus");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->titles.contains(u"Оркестр - Мелодия"_s.toUtf8()),
                             kPlayTimeout);
}

void TestMpvEngine::neverBlocksOnASilentHost()
{
    Route silent;
    silent.kind = Route::Silent;
    server_->route("/silent", silent);

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    open("/silent");
    QTRY_COMPARE(server_->requestsFor("/silent"), 1);
    // The event loop goes on while the library waits for an answer.
    const int before = ticks;
    QTRY_VERIFY(ticks >= before + 20);
    QCOMPARE(heard_->events, QStringList());

    // And a new open is not held up by the one still waiting.
    open("/live.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
}

void TestMpvEngine::shortRepliesWhileTheWindowIsBusy_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("kind"); // a StreamFailure::Kind

    QTest::newRow("an error page") << QByteArray("<html><body><h1>503</h1></body></html>")
                                   << QByteArray("text/html") << int(Kind::Format);
    QTest::newRow("noise") << noise(20000) << QByteArray("application/octet-stream")
                           << int(Kind::Format);
    QTest::newRow("nothing") << QByteArray() << QByteArray("audio/mpeg") << int(Kind::NoData);
}

// The library's reader asks again at once for a reply that ends by
// closing; the engine must end that within a request or two even while the
// window's thread is held up (a web page loading beside the first play).
void TestMpvEngine::shortRepliesWhileTheWindowIsBusy()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(int, kind);

    ServerThread server;
    QVERIFY(server.started());
    Route route = file(body, type);
    route.contentLength = false;
    server.route("/short", route);

    engine_->open({server.url("/short")});
    QThread::msleep(1500);
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"ended"_s), kPlayTimeout);
    QCOMPARE(int(heard_->failure.kind), kind);
    const int asked = server.requestsFor("/short");
    QVERIFY2(asked <= 3, qPrintable(QString::number(asked)));
}

void TestMpvEngine::newOpenReplacesWhatPlays()
{
    server_->setTitle("/live.mp3", "First");
    server_->route("/other.mp3", live(u"tone.mp3"_s));
    open("/live.mp3");
    QTRY_COMPARE_WITH_TIMEOUT(heard_->titles, QList<QByteArray>({"First"}), kPlayTimeout);

    heard_->events.clear();
    open("/other.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    // The old stream's connection is closed; its end is no news.
    QVERIFY(!heard_->has(u"ended"_s));
    QCOMPARE(server_->requestsFor("/other.mp3"), 1);
    QTRY_COMPARE(server_->openConnections(), 1);

    // The same address again opens it again: what a reconnect does.
    heard_->events.clear();
    open("/other.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    QCOMPARE(server_->requestsFor("/other.mp3"), 2);
}

void TestMpvEngine::libraryMadeOnFirstOpen()
{
    // The player is made at start-up; the library waits for a station.
    engine_->setVolume(40);
    engine_->stop();
    QVERIFY(!engine_->isStarted());
    open("/live.mp3");
    QVERIFY(engine_->isStarted());
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
}

void TestMpvEngine::stopClosesTheStream()
{
    server_->route("/other.mp3", live(u"tone.mp3"_s));
    open("/live.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    engine_->stop();
    QTRY_COMPARE(server_->openConnections(), 0);

    // Stopped stays stopped: by the time another stream plays, the first
    // one has not been asked for again.
    heard_->events.clear();
    open("/other.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    QCOMPARE(server_->requestsFor("/live.mp3"), 1);
}

void TestMpvEngine::destroyedWhilePlaying()
{
    Route silent;
    silent.kind = Route::Silent;
    server_->route("/silent", silent);
    open("/live.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(heard_->has(u"sound"_s), kPlayTimeout);
    heard_.reset();
    engine_.reset();
    QTRY_COMPARE(server_->openConnections(), 0);

    engine_ = std::make_unique<MpvEngine>(u"null"_s);
    open("/silent");
    QTRY_COMPARE(server_->requestsFor("/silent"), 1);
    engine_.reset(); // while the library waits for the answer
    QTRY_COMPARE(server_->openConnections(), 0);
}

STREAM_TEST_MAIN(TestMpvEngine)

#include "test_mpvengine.moc"
