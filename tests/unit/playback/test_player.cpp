// The player as the program makes it (controller, media library, playlist
// fetch, system clock) against a local server: playlists read by us and
// played by the library, and failures as the user reads them. The policy
// itself is tested on a fake clock in test_playbackcontroller, drops in
// test_reconnect. Sound goes to the library's null output.

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "playback/Player.h"
#include "playback/StreamServer.h"

using namespace Qt::StringLiterals;
using arvel::PlaybackController;
using arvel::PlayerSettings;
using arvel::RetryTiming;
using State = PlaybackController::State;

namespace {

// Retries every 100 ms: a loop of playlists comes round quickly.
constexpr RetryTiming kShort{.fastMs = 100, .slowMs = 100};

} // namespace

// Runs a real player against a local server, one data row at a time. Each _data function fills the
// rows, and its partner sets up routes on the server, calls play() and waits for the state the row
// expects, then checks the status text and, in some tests, which paths were requested. The server
// and the player are shared members, made anew around every row, so routes and request counts
// start clean. Routes have to be in place before play(), because the player may fetch at once.
class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        server_ = std::make_unique<TestServer>();
        // A failed check here makes Qt Test skip the row's test function, so no test runs against
        // a server that did not start.
        QVERIFY(server_->start());
        server_->route("/live.mp3", live(u"tone.mp3"_s));
        player_ = arvel::makePlayer(PlayerSettings{u"null"_s, kShort});
    }
    void cleanup()
    {
        // The player goes first: while it lives it may still be reading from the server, and it
        // would see the server's end as a dropped connection.
        player_.reset();
        server_.reset();
    }

    void playlists_data();
    void playlists();
    void failures_data();
    void failures();
    void hostileHlsIsNotHandedOn_data();
    void hostileHlsIsNotHandedOn();
    void playlistLoopsEnd_data();
    void playlistLoopsEnd();

private:
    // Declared before player_ and so destroyed after it, the same order as in cleanup().
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<PlaybackController> player_;
};

void TestPlayer::playlists_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("stream"); // the path the sound must come from

    QTest::newRow("m3u") << QByteArray("/list.m3u") << QByteArray("/live.mp3");
    QTest::newRow("pls") << QByteArray("/list.pls") << QByteArray("/live.mp3");
    QTest::newRow("asx") << QByteArray("/list.asx") << QByteArray("/live.mp3");
    // No extension in the address and text/plain as the type: only the body tells that this is a
    // playlist.
    QTest::newRow("asx-by-content") << QByteArray("/listen") << QByteArray("/live.mp3");
    // The first entry leads to /gone.mp3, which has no route, so sound can come only if the player
    // moves on to the second entry.
    QTest::newRow("asx-first-entry-dead") << QByteArray("/two.asx") << QByteArray("/live.mp3");
    QTest::newRow("asx naming an asx") << QByteArray("/nested.asx") << QByteArray("/live.mp3");
    // The reverse case: /live.asx looks like a playlist by name but carries sound, so the name
    // alone must not decide.
    QTest::newRow("asx naming a stream called .asx")
        << QByteArray("/named.asx") << QByteArray("/live.asx");
    QTest::newRow("xspf") << QByteArray("/list.xspf") << QByteArray("/live.mp3");
    QTest::newRow("reference") << QByteArray("/ref") << QByteArray("/live.mp3");
    QTest::newRow("reference-as-asf") << QByteArray("/ref-asf") << QByteArray("/live.mp3");
}

void TestPlayer::playlists()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, stream);

    // Playlist bodies are put together as bytes, and the server's address is known only at run
    // time, so the full addresses are built here.
    const QByteArray stationUrl = server_->url(u"/live.mp3"_s).toUtf8();
    const QByteArray deadUrl = server_->url(u"/gone.mp3"_s).toUtf8();
    server_->route("/list.m3u",
                   file("#EXTM3U\n#EXTINF:-1,Test\n" + stationUrl + "\n", "audio/x-mpegurl"));
    server_->route("/list.pls", file("[playlist]\nNumberOfEntries=1\nFile1=" + stationUrl + "\n",
                                     "audio/x-scpls"));
    const QByteArray asx =
        "<ASX version=\"3.0\"><ENTRY><REF HREF=\"" + stationUrl + "\"/></ENTRY></ASX>\r\n";
    server_->route("/list.asx", file(asx, "video/x-ms-asf"));
    server_->route("/listen", file(asx, "text/plain"));
    // The href is relative, so this row also needs the entry resolved against the playlist's own
    // address.
    server_->route("/named.asx", file("<asx version=\"3.0\"><entryref href=\"/live.asx\"/></asx>",
                                      "video/x-ms-asf"));
    server_->route("/live.asx", live(u"tone.mp3"_s));
    // Two lists deep: /nested.asx names /list.asx, which names /live.mp3. Following a list from a
    // list must work, while the loops in playlistLoopsEnd() must stop.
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

    // The spy has to exist before play(), or the first change of state would be missed.
    QSignalSpy states(player_.get(), &PlaybackController::stateChanged);
    player_->play(server_->url(QString::fromLatin1(path)));
    // No events are handled between play() and this check, so play() itself has to set Connecting
    // before it returns.
    QCOMPARE(player_->state(), State::Connecting);
    QCOMPARE(player_->statusText(), u"Соединение…"_s);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(player_->statusText(), u"Воспроизведение"_s);
    // Playing alone does not prove where the sound came from; the request count does. At least one
    // is enough, as the number of times the stream is opened does not matter here.
    QVERIFY(server_->requestsFor(stream) >= 1);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().first().value<State>(), State::Connecting);
}

void TestPlayer::failures_data()
{
    // An address beginning with a slash is a path on the test server, the word "refused" stands
    // for a port nobody listens on, and anything else goes to the player as written.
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
    // The path has no route. The server's error must be reported, not an empty playlist, though
    // the name promises a list.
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

void TestPlayer::failures()
{
    QFETCH(QString, address);
    QFETCH(State, state);
    QFETCH(QString, status);

    // Garbage of known length: the library's own verdict, read once more
    // by us as a playlist, and that is final.
    server_->route("/garbage", file(noise(20000), "application/octet-stream"));
    server_->route("/forbidden", statusRoute(403));
    server_->route("/broken", statusRoute(500));
    server_->route("/page", file("<html><body>Нет такой станции</body></html>", "text/html"));
    server_->route("/empty.asx",
                   file("<asx version=\"3.0\"><title>x</title></asx>", "video/x-ms-asf"));
    server_->route("/gopher.m3u", file("#EXTM3U\ngopher://127.0.0.1:" +
                                           QByteArray::number(server_->port()) + "/_GET\n",
                                       "audio/x-mpegurl"));
    server_->route("/to-file", redirect("file:///etc/passwd"));
    server_->route("/to-gopher",
                   redirect("gopher://127.0.0.1:" + QByteArray::number(server_->port()) + "/_GET"));
    // The empty and blank rows do not begin with a slash, so they reach play() unchanged.
    if (address.startsWith(u'/')) {
        address = server_->url(address);
    } else if (address == u"refused") {
        TestServer closed;
        QVERIFY(closed.start());
        address = closed.url(u"/live.mp3"_s); // its port is free again once it is gone
    }
    player_->play(address);
    // The status is read straight after the wait with no events handled in between, so both belong
    // to the same moment even when retries come every 100 ms.
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), state, kPlayTimeout);
    QCOMPARE(player_->statusText(), status);
    QCOMPARE(player_->nowPlaying(), QString());
}

void TestPlayer::hostileHlsIsNotHandedOn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("status");

    // Shared by four rows. A list judged unfit is reported as having no addresses, even when it
    // names segments.
    const QString unfit = u"В списке воспроизведения нет адресов"_s;
    QTest::newRow("live list with target duration 0")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:0\n#EXTINF:0,\nseg.ts\n") << State::Failed
        << unfit;
    QTest::newRow("live list without target duration")
        << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:6,\nseg.ts\n") << State::Failed
        << unfit;
    // Each entry is well formed and its length agrees with the target duration, so only the size
    // can be the reason for refusal: 200,000 entries make about 6 MB.
    QByteArray huge = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < 200000; ++i)
        huge += "#EXTINF:10.0,\nsegment" + QByteArray::number(i) + ".ts\n";
    QTest::newRow("200,000 segments") << huge << State::Failed << unfit;
    // The relative name resolves to /list.m3u8, the very address being played. The loop must be
    // noticed before a second fetch, since the test allows one request.
    QTest::newRow("master list naming itself")
        << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\nlist.m3u8\n")
        << State::Reconnecting << u"Списки воспроизведения ссылаются друг на друга — повтор…"_s;
    QTest::newRow("error page at a playlist address")
        << QByteArray("<html><body>502 Bad Gateway</body></html>") << State::Failed << unfit;
}

// Read here first, such HLS never reaches the library, which would reload it
// without pause or hold all of it: one request, and a verdict.
void TestPlayer::hostileHlsIsNotHandedOn()
{
    QFETCH(QByteArray, body);
    QFETCH(State, state);
    QFETCH(QString, status);

    server_->route("/list.m3u8", file(body, "application/vnd.apple.mpegurl"));
    // The usual pace: the one request is counted before a retry makes another.
    player_ = arvel::makePlayer(PlayerSettings{u"null"_s, {}});
    player_->play(server_->url(u"/list.m3u8"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), state, kPlayTimeout);
    QCOMPARE(player_->statusText(), status);
    // Exact on purpose: a second request would mean that the list was loaded again, by the library
    // or by a retry.
    QCOMPARE(server_->requestsFor("/list.m3u8"), 1);
}

void TestPlayer::playlistLoopsEnd_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("m3u naming itself") << QByteArray("/self.m3u");
    // A loop of two steps: /a.pls names /b.pls, which names /a.pls again. Comparing a list only
    // with the one before it would not find this.
    QTest::newRow("two pls naming each other") << QByteArray("/a.pls");
    QTest::newRow("m3u by content naming itself") << QByteArray("/listen");
}

void TestPlayer::playlistLoopsEnd()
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
    // A loop ends in Reconnecting, not Failed: the lists on a server may change, so it is tried
    // again later.
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);
    // Only the beginning is compared, as the text goes on with a note about the retry; on failure
    // the whole text is printed.
    QVERIFY2(player_->statusText().startsWith(u"Списки воспроизведения ссылаются друг на друга"),
             qPrintable(player_->statusText()));
    // Found within one try: each list asked for once (the one read by
    // content once by the library, once by us), not over and over.
    for (const QByteArray &list : server_->requests())
        QVERIFY2(server_->requestsFor(list) <= (list == "/listen" ? 2 : 1), list.constData());
}

STREAM_TEST_MAIN(TestPlayer)

#include "test_player.moc"
