// The media-player control against a local server: formats, playlists,
// errors, titles, drops and reconnects through the real media library.
// Sound goes to the library's null output, so no sound server is needed.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <clocale>

#include "platform/MediaPlayer.h"
#include "platform/test_mediaplayer_server.h"
#include "playback/MpvEngine.h"
#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;
using arvel::MediaPlayer;
using arvel::PlayerSettings;
using State = arvel::MediaPlayer::State;

namespace {

PlayerSettings quiet(const arvel::RetryTiming &retry = {})
{
    return {u"null"_s, retry};
}

constexpr int kPlayTimeout = 8000;

Route live(const QString &fixture, const QByteArray &type = "audio/mpeg")
{
    Route route;
    route.body = testData(fixture);
    route.contentType = type;
    return route;
}

Route file(const QByteArray &body, const QByteArray &type)
{
    Route route;
    route.kind = Route::File;
    route.body = body;
    route.contentType = type;
    return route;
}

Route statusRoute(int code)
{
    Route route;
    route.kind = Route::Status;
    route.status = code;
    return route;
}

} // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        server_ = std::make_unique<TestServer>();
        QVERIFY(server_->start());
        server_->route("/live.mp3", live(u"tone.mp3"_s));
        player_ = std::make_unique<MediaPlayer>(quiet());
    }
    void cleanup()
    {
        player_.reset();
        server_.reset();
    }

    void playsFormatsAndPlaylists_data();
    void playsFormatsAndPlaylists();
    void playsOverHttps();
    void failures_data();
    void failures();
    void playlistLoopsEnd_data();
    void playlistLoopsEnd();
    void neverBlocksOnASilentHost();
    void mmsGoesOutAsHttp();
    void noAudioDevice();
    void titles_data();
    void titles();
    void titleFromStreamTags();
    void newPlayReplacesWhatPlays();
    void mediaLibraryMadeOnFirstPlay();
    void stopAndPlayButton();
    void finiteFileEnds();
    void reconnectsAfterServerOutage();
    void reconnectsWhileMountAnswers404();
    void reconnectsAfterCutConnection();
    void reconnectsAfterCutBeforeSound();
    void retriesOftenAtFirstThenSlower();
    void newPlayDuringReconnectStartsAtOnce();
    void destroyedWhilePlaying();

private:
    QString url(const char *path) const { return server_->url(QString::fromLatin1(path)); }

    std::unique_ptr<TestServer> server_;
    std::unique_ptr<MediaPlayer> player_;
};

void TestMediaPlayer::playsFormatsAndPlaylists_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("stream"); // the path the sound must come from

    QTest::newRow("mp3") << QByteArray("/live.mp3") << QByteArray("/live.mp3");
    QTest::newRow("aac") << QByteArray("/live.aac") << QByteArray("/live.aac");
    QTest::newRow("ogg-opus") << QByteArray("/live.opus") << QByteArray("/live.opus");
    QTest::newRow("hls") << QByteArray("/hls/index.m3u8") << QByteArray("/hls/seg0.ts");
    QTest::newRow("redirect") << QByteArray("/moved") << QByteArray("/live.mp3");
    QTest::newRow("m3u") << QByteArray("/list.m3u") << QByteArray("/live.mp3");
    QTest::newRow("pls") << QByteArray("/list.pls") << QByteArray("/live.mp3");
    QTest::newRow("asx") << QByteArray("/list.asx") << QByteArray("/live.mp3");
    QTest::newRow("asx-by-content") << QByteArray("/listen") << QByteArray("/live.mp3");
    QTest::newRow("asx-first-entry-dead") << QByteArray("/two.asx") << QByteArray("/live.mp3");
    QTest::newRow("asx naming an asx") << QByteArray("/nested.asx") << QByteArray("/live.mp3");
    QTest::newRow("asx naming a stream called .asx")
        << QByteArray("/named.asx") << QByteArray("/live.asx");
    QTest::newRow("xspf") << QByteArray("/list.xspf") << QByteArray("/live.mp3");
    QTest::newRow("reference") << QByteArray("/ref") << QByteArray("/live.mp3");
    QTest::newRow("reference-as-asf") << QByteArray("/ref-asf") << QByteArray("/live.mp3");
}

void TestMediaPlayer::playsFormatsAndPlaylists()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, stream);

    const QByteArray stationUrl = server_->url(u"/live.mp3"_s).toUtf8();
    const QByteArray deadUrl = server_->url(u"/gone.mp3"_s).toUtf8();
    server_->route("/live.aac", live(u"tone.aac"_s, "audio/aac"));
    Route opus = live(u"tone.opus"_s, "application/ogg");
    opus.loop = false;
    server_->route("/live.opus", opus);
    for (const char *name : {"index.m3u8", "seg0.ts", "seg1.ts", "seg2.ts", "seg3.ts"})
        server_->route(
            "/hls/" + QByteArray(name),
            file(testData(u"hls/"_s + QString::fromLatin1(name)),
                 QByteArray(name).endsWith("8") ? "application/vnd.apple.mpegurl" : "video/mp2t"));
    Route moved;
    moved.kind = Route::Redirect;
    moved.location = "/live.mp3";
    server_->route("/moved", moved);
    server_->route("/list.m3u",
                   file("#EXTM3U\n#EXTINF:-1,Test\n" + stationUrl + "\n", "audio/x-mpegurl"));
    server_->route("/list.pls", file("[playlist]\nNumberOfEntries=1\nFile1=" + stationUrl + "\n",
                                     "audio/x-scpls"));
    const QByteArray asx =
        "<ASX version=\"3.0\"><ENTRY><REF HREF=\"" + stationUrl + "\"/></ENTRY></ASX>\r\n";
    server_->route("/list.asx", file(asx, "video/x-ms-asf"));
    server_->route("/listen", file(asx, "text/plain"));
    server_->route("/named.asx", file("<asx version=\"3.0\"><entryref href=\"/live.asx\"/></asx>",
                                      "video/x-ms-asf"));
    server_->route("/live.asx", live(u"tone.mp3"_s));
    server_->route("/nested.asx", file("<asx version=\"3.0\"><entryref href=\"/list.asx\"/></asx>",
                                       "video/x-ms-asf"));
    server_->route("/two.asx", file("<asx version=\"3.0\"><entry><ref href=\"" + deadUrl +
                                        "\"/></entry>"
                                        "<entry><ref href=\"" +
                                        stationUrl + "\"/></entry></asx>",
                                    "video/x-ms-asf"));
    server_->route("/list.xspf",
                   file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                        "<track><location>" +
                            stationUrl +
                            "</location></track>"
                            "</trackList></playlist>\n",
                        "application/xspf+xml"));
    server_->route("/ref", file("[Reference]\r\nRef1=" + stationUrl + "\r\n", "text/plain"));
    // Served like this, the library turns the file into an MMS address of itself.
    server_->route("/ref-asf",
                   file("[Reference]\r\nRef1=" + stationUrl + "\r\n", "video/x-ms-asf"));

    QSignalSpy states(player_.get(), &MediaPlayer::stateChanged);
    player_->play(server_->url(QString::fromLatin1(path)));
    QCOMPARE(player_->state(), State::Connecting);
    QCOMPARE(player_->statusText(), u"Соединение…"_s);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(player_->statusText(), u"Воспроизведение"_s);
    QVERIFY(server_->requestsFor(stream) >= 1);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().first().value<State>(), State::Connecting);
}

void TestMediaPlayer::playsOverHttps()
{
    TestServer secure(true);
    QVERIFY(secure.start());
    secure.route("/live.mp3", live(u"tone.mp3"_s));
    player_->play(secure.url(u"/live.mp3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(secure.requestsFor("/live.mp3"), 1);
}

void TestMediaPlayer::failures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("status");

    QTest::newRow("empty") << QString() << State::Failed
                           << u"Нечего воспроизводить: у станции нет адреса"_s;
    QTest::newRow("blank") << u"  "_s << State::Failed
                           << u"Нечего воспроизводить: у станции нет адреса"_s;
    QTest::newRow("404") << u"/nothing"_s << State::Failed << u"Станция не найдена (ошибка 404)"_s;
    QTest::newRow("403") << u"/forbidden"_s << State::Failed
                         << u"Доступ к станции закрыт (ошибка 403)"_s;
    QTest::newRow("garbage") << u"/garbage"_s << State::Failed << u"Неизвестный формат потока"_s;
    QTest::newRow("html page") << u"/page"_s << State::Failed << u"Неизвестный формат потока"_s;
    QTest::newRow("empty asx") << u"/empty.asx"_s << State::Failed
                               << u"В списке воспроизведения нет адресов"_s;
    QTest::newRow("asx 404") << u"/missing.asx"_s << State::Failed
                             << u"Станция не найдена (ошибка 404)"_s;
    QTest::newRow("unknown scheme")
        << u"foo://bar/baz"_s << State::Failed << u"Адрес станции не поддерживается (foo:)"_s;
    // The library's own reader follows no redirect off the stations' schemes,
    // and the playlist fetch that reads the address after it names the scheme.
    QTest::newRow("redirect to a local file")
        << u"/to-file"_s << State::Failed << u"Адрес станции не поддерживается (file:)"_s;
    QTest::newRow("redirect to gopher")
        << u"/to-gopher"_s << State::Failed << u"Адрес станции не поддерживается (gopher:)"_s;
    QTest::newRow("gopher in an m3u")
        << u"/gopher.m3u"_s << State::Failed << u"Адрес станции не поддерживается (gopher:)"_s;
    // A server that may come back is tried again.
    QTest::newRow("refused") << u"refused"_s << State::Reconnecting
                             << u"Нет соединения с сервером — повтор…"_s;
    QTest::newRow("500") << u"/broken"_s << State::Reconnecting
                         << u"Сбой на сервере станции (ошибка 500) — повтор…"_s;
}

void TestMediaPlayer::failures()
{
    QFETCH(QString, address);
    QFETCH(State, state);
    QFETCH(QString, status);

    Route garbage;
    garbage.kind = Route::Garbage;
    server_->route("/garbage", garbage);
    server_->route("/forbidden", statusRoute(403));
    server_->route("/broken", statusRoute(500));
    server_->route("/page", file("<html><body>Нет такой станции</body></html>", "text/html"));
    server_->route("/empty.asx",
                   file("<asx version=\"3.0\"><title>x</title></asx>", "video/x-ms-asf"));

    server_->route("/gopher.m3u", file("#EXTM3U\ngopher://127.0.0.1:" +
                                           QByteArray::number(server_->port()) + "/_GET\n",
                                       "audio/x-mpegurl"));
    Route toFile;
    toFile.kind = Route::Redirect;
    toFile.location = "file:///etc/passwd";
    server_->route("/to-file", toFile);
    Route toGopher;
    toGopher.kind = Route::Redirect;
    toGopher.location = "gopher://127.0.0.1:" + QByteArray::number(server_->port()) + "/_GET";
    server_->route("/to-gopher", toGopher);
    const bool garbageRow = QByteArrayView(QTest::currentDataTag()) == "garbage";
    if (garbageRow) // the library's own verdict, not the connect watch's
        player_ = std::make_unique<MediaPlayer>(quiet({1000, 10000, 30000, 30000}));
    if (address.startsWith(u'/')) {
        address = server_->url(address);
    } else if (address == u"refused") {
        TestServer closed;
        QVERIFY(closed.start());
        address = closed.url(u"/live.mp3"_s); // its port is free again once it is gone
    }
    player_->play(address);
    if (garbageRow) {
        // The library gives up on garbage after some seconds of probing;
        // then the address is read once as a playlist, and that is final.
        QTRY_COMPARE_WITH_TIMEOUT(player_->state(), state, 25000);
        // And nothing asks for it again.
        const int requests = server_->requestsFor("/garbage");
        QTest::qWait(1500);
        QCOMPARE(server_->requestsFor("/garbage"), requests);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(player_->state(), state, kPlayTimeout);
    }
    QCOMPARE(player_->statusText(), status);
    QCOMPARE(player_->nowPlaying(), QString());
}

void TestMediaPlayer::playlistLoopsEnd_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("m3u naming itself") << QByteArray("/self.m3u");
    QTest::newRow("two pls naming each other") << QByteArray("/a.pls");
    QTest::newRow("m3u by content naming itself") << QByteArray("/listen");
}

void TestMediaPlayer::playlistLoopsEnd()
{
    QFETCH(QByteArray, path);
    const auto self = [this](const char *name) {
        return server_->url(QString::fromLatin1(name)).toUtf8();
    };
    server_->route("/self.m3u", file("#EXTM3U\n" + self("/self.m3u") + "\n", "audio/x-mpegurl"));
    server_->route("/a.pls", file("[playlist]\nFile1=" + self("/b.pls") + "\n", "audio/x-scpls"));
    server_->route("/b.pls", file("[playlist]\nFile1=" + self("/a.pls") + "\n", "audio/x-scpls"));
    server_->route("/listen", file("#EXTM3U\n" + self("/listen") + "\n", "audio/x-mpegurl"));

    player_->play(server_->url(QString::fromLatin1(path)));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);
    QVERIFY2(player_->statusText().startsWith(u"Списки воспроизведения ссылаются друг на друга"),
             qPrintable(player_->statusText()));
    // Once a try, at the retry pace: not hundreds of requests a second.
    const int before = int(server_->requests().size());
    QTest::qWait(2500);
    const int during = int(server_->requests().size()) - before;
    QVERIFY2(during <= 8, qPrintable(QString::number(during)));
}

void TestMediaPlayer::neverBlocksOnASilentHost()
{
    Route silent;
    silent.kind = Route::Silent;
    server_->route("/silent", silent);

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    player_->play(url("/silent"));
    QTRY_COMPARE(server_->requestsFor("/silent"), 1);
    QTest::qWait(1000);
    // The event loop went on all the time the player waited for an answer.
    QVERIFY2(ticks > 50, qPrintable(QString::number(ticks)));
    QCOMPARE(player_->state(), State::Connecting);

    // After 10 s without a stream the player says so and keeps trying.
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, 12000);
    QCOMPARE(player_->statusText(), u"Сервер не отвечает — повтор…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/silent") >= 2, 5000);

    // And a new play() is not held up by the one still waiting.
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
}

void TestMediaPlayer::mmsGoesOutAsHttp()
{
    // The library speaks MMS over HTTP; this server knows no MMS, but the
    // request must reach it for the same path.
    player_->play(server_->url(u"/live.mp3"_s, u"mms"_s));
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/live.mp3") >= 1, kPlayTimeout);
}

void TestMediaPlayer::noAudioDevice()
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    player_ = std::make_unique<MediaPlayer>(PlayerSettings{u"pulse"_s, {}});
    player_->play(url("/live.mp3")); // the library starts here, with that driver
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Failed, kPlayTimeout);
    QCOMPARE(player_->statusText(), u"Нет звукового устройства"_s);
    qunsetenv("PULSE_SERVER");
}

void TestMediaPlayer::titles_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ascii") << QByteArray("Artist - Song") << u"Artist - Song"_s;
    QTest::newRow("utf-8") << u"Кино - Группа крови"_s.toUtf8() << u"Кино - Группа крови"_s;
    QTest::newRow("windows-1251")
        << QByteArray("\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8")
        << u"Кино - Группа крови"_s;
    QTest::newRow("markup stays text")
        << QByteArray("<b>Bold</b> &amp; <i>co</i>") << u"<b>Bold</b> &amp; <i>co</i>"_s;
    // The longest title an ICY block can carry.
    const QByteArray longest(4080 - 15, 'x');
    QTest::newRow("longest") << longest << QString(arvel::kMaxStreamTitleChars - 1, u'x') + u'…';
}

void TestMediaPlayer::titles()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);

    server_->setTitle("/live.mp3", sent);
    QSignalSpy titles(player_.get(), &MediaPlayer::nowPlayingChanged);
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->nowPlaying(), shown, kPlayTimeout);
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.first().first().toString(), shown);
    QVERIFY(player_->toolTip().contains(shown.toHtmlEscaped()));
}

void TestMediaPlayer::titleFromStreamTags()
{
    Route opus = live(u"tone.opus"_s, "application/ogg");
    opus.loop = false;
    server_->route("/live.opus", opus);
    player_->play(url("/live.opus"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->nowPlaying(), u"Оркестр - Мелодия"_s, kPlayTimeout);
}

void TestMediaPlayer::newPlayReplacesWhatPlays()
{
    server_->setTitle("/live.mp3", "First");
    server_->route("/other.mp3", live(u"tone.mp3"_s));
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->nowPlaying(), u"First"_s, kPlayTimeout);

    QSignalSpy titles(player_.get(), &MediaPlayer::nowPlayingChanged);
    player_->play(url("/other.mp3"));
    // The old title goes at once; the old stream's connection is closed.
    QCOMPARE(player_->nowPlaying(), QString());
    QCOMPARE(titles.count(), 1);
    QCOMPARE(player_->state(), State::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(server_->requestsFor("/other.mp3"), 1);
    QTRY_COMPARE(server_->openConnections(), 1);
    QCOMPARE(player_->address(), url("/other.mp3"));

    // The same address again restarts it: what "Повторить подключение" does.
    player_->play(url("/other.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(server_->requestsFor("/other.mp3"), 2, kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
}

void TestMediaPlayer::mediaLibraryMadeOnFirstPlay()
{
    // Start-up makes the player box; the library waits for a station.
    player_->controller().setVolume(40);
    player_->stop();
    QVERIFY(!player_->engine().isStarted());
    player_->play(url("/live.mp3"));
    QVERIFY(player_->engine().isStarted());
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
}

void TestMediaPlayer::stopAndPlayButton()
{
    auto *button = player_->findChild<QToolButton *>();
    QVERIFY(button);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(button->toolTip(), u"Остановить"_s);

    button->click();
    QCOMPARE(player_->state(), State::Stopped);
    QCOMPARE(player_->statusText(), u"Остановлено"_s);
    QCOMPARE(button->toolTip(), u"Слушать"_s);
    QTRY_COMPARE(server_->openConnections(), 0);
    // Stopped stays stopped: no reconnect behind the user's back.
    QTest::qWait(1500);
    QCOMPARE(server_->requestsFor("/live.mp3"), 1);

    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(server_->requestsFor("/live.mp3"), 2);
}

void TestMediaPlayer::finiteFileEnds()
{
    server_->route("/song.mp3", file(testData(u"tone.mp3"_s), "audio/mpeg"));
    player_->play(url("/song.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Stopped, kPlayTimeout);
    QCOMPARE(player_->statusText(), u"Воспроизведение окончено"_s);
    QTest::qWait(1500);
    QCOMPARE(server_->requestsFor("/song.mp3"), 1);
}

void TestMediaPlayer::reconnectsAfterServerOutage()
{
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);

    server_->goDown();
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);
    QVERIFY2(player_->statusText().startsWith(u"Поток прервался — переподключение"),
             qPrintable(player_->statusText()));
    QTest::qWait(3000);
    QCOMPARE(player_->state(), State::Reconnecting);

    QVERIFY(server_->comeBack());
    QElapsedTimer back;
    back.start();
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    qInfo("sound back %lld ms after the server", static_cast<long long>(back.elapsed()));
    QCOMPARE(player_->statusText(), u"Воспроизведение"_s);
}

void TestMediaPlayer::reconnectsWhileMountAnswers404()
{
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);

    // An Icecast server whose source went away: the listeners are dropped
    // and the mount answers 404 until the source is back.
    const Route station = live(u"tone.mp3"_s);
    server_->goDown();
    QVERIFY(server_->comeBack());
    server_->route("/live.mp3", statusRoute(404));
    const int before = server_->requestsFor("/live.mp3");
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/live.mp3") >= before + 3, kPlayTimeout);
    QCOMPARE(player_->state(), State::Reconnecting);

    server_->route("/live.mp3", station);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
}

void TestMediaPlayer::reconnectsAfterCutConnection()
{
    Route cut = live(u"tone.mp3"_s);
    cut.cutAfter = 24000; // six seconds of sound, then the line goes dead
    server_->route("/cut.mp3", cut);
    QSignalSpy states(player_.get(), &MediaPlayer::stateChanged);
    player_->play(url("/cut.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/cut.mp3") >= 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    // Whatever mended the cut, the player never reported a failure.
    for (const auto &change : states)
        QVERIFY(change.first().value<State>() != State::Failed);
}

void TestMediaPlayer::reconnectsAfterCutBeforeSound()
{
    // The first answer breaks off after a few bytes; the next ones are whole.
    Route flaky = live(u"tone.mp3"_s);
    flaky.cutAfter = 1000;
    flaky.cutConnections = 1;
    server_->route("/flaky.mp3", flaky);
    player_->play(url("/flaky.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QVERIFY(server_->requestsFor("/flaky.mp3") >= 2);
}

void TestMediaPlayer::retriesOftenAtFirstThenSlower()
{
    // The real times are 1 s for the first 30 s, then 10 s; shortened here.
    player_ = std::make_unique<MediaPlayer>(quiet({400, 1600, 3000}));
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    server_->route("/live.mp3", statusRoute(503));
    server_->goDown();
    QVERIFY(server_->comeBack());
    // The sound already buffered plays out first.
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);
    const qint64 outage = server_->clock.elapsed();
    QTest::qWait(8000);
    QVERIFY2(player_->statusText().startsWith(u"Поток прервался — переподключение №"),
             qPrintable(player_->statusText()));

    QList<qint64> young, old;
    qint64 last = outage;
    for (const qint64 t : server_->requestTimes("/live.mp3")) {
        if (t <= outage)
            continue;
        if (t - outage < 2800)
            young.append(t - last);
        else if (last - outage > 3200)
            old.append(t - last);
        last = t;
    }
    QVERIFY2(young.size() >= 4, qPrintable(QString::number(young.size())));
    QVERIFY2(old.size() >= 2, qPrintable(QString::number(old.size())));
    for (const qint64 gap : young)
        QVERIFY2(gap < 1000, qPrintable(QString::number(gap)));
    for (const qint64 gap : old)
        QVERIFY2(gap >= 1500, qPrintable(QString::number(gap)));
}

void TestMediaPlayer::newPlayDuringReconnectStartsAtOnce()
{
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    server_->goDown();
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);

    TestServer other;
    QVERIFY(other.start());
    other.route("/live.mp3", live(u"tone.mp3"_s));
    player_->play(other.url(u"/live.mp3"_s));
    QCOMPARE(player_->state(), State::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    // The old station's retries are over.
    QVERIFY(server_->comeBack());
    QTest::qWait(2500);
    QCOMPARE(server_->requests().size(), 1);
}

void TestMediaPlayer::destroyedWhilePlaying()
{
    Route silent;
    silent.kind = Route::Silent;
    server_->route("/silent", silent);
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    player_.reset();
    QTRY_COMPARE(server_->openConnections(), 0);

    player_ = std::make_unique<MediaPlayer>(quiet());
    player_->play(url("/silent"));
    QTRY_COMPARE(server_->requestsFor("/silent"), 1);
    player_.reset(); // while the library waits for the answer
    QTRY_COMPARE(server_->openConnections(), 0);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the library refuses other numeric locales
    TestMediaPlayer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_mediaplayer.moc"
