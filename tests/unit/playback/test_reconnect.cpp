// Drops mended by the player as the program makes it (controller, media
// library, playlist fetch, system clock) against a local server: a server
// that goes away and comes back, a cut line, a silent host. Retry times are
// shortened; their pace is tested on a fake clock in test_playbackcontroller.
// Sound goes to the library's null output.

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

// Retries every 100 ms while young, every 300 ms after one second; a try
// that opened nothing in a second and a half is over.
constexpr RetryTiming kShort{.fastMs = 100, .slowMs = 300, .fastPeriodMs = 1000, .connectMs = 1500};

} // namespace

class TestReconnect : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        server_ = std::make_unique<TestServer>();
        QVERIFY(server_->start());
        player_ = arvel::makePlayer(PlayerSettings{u"null"_s, kShort});
    }
    void cleanup()
    {
        player_.reset();
        server_.reset();
    }

    void silentHostIsRetried();
    void drops_data();
    void drops();

private:
    QString url(const char *path) const { return server_->url(QString::fromLatin1(path)); }

    std::unique_ptr<TestServer> server_;
    std::unique_ptr<PlaybackController> player_;
};

void TestReconnect::silentHostIsRetried()
{
    Route silent;
    silent.kind = Route::Silent;
    server_->route("/silent", silent);
    server_->route("/live.mp3", live(u"tone.mp3"_s));
    player_->play(url("/silent"));
    QTRY_COMPARE(server_->requestsFor("/silent"), 1);
    QCOMPARE(player_->state(), State::Connecting);

    // Without a stream for the connect time, the player says so and keeps trying.
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);
    QCOMPARE(player_->statusText(), u"Сервер не отвечает — повтор…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor("/silent") >= 2, kPlayTimeout);

    // And a new play() is not held up by the one still waiting.
    player_->play(url("/live.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
}

void TestReconnect::drops_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("outage"); // the whole server goes away for a while

    QTest::newRow("server outage") << QByteArray("/live.mp3") << true;
    // A second of sound, then the line goes dead.
    QTest::newRow("cut connection") << QByteArray("/cut.mp3") << false;
    // The first answer breaks off after a few bytes; the next ones are whole.
    QTest::newRow("cut before sound") << QByteArray("/flaky.mp3") << false;
}

void TestReconnect::drops()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, outage);

    // Two seconds ahead, not four as Icecast sends: what is buffered plays
    // out before the library hears of a drop.
    Route station = live(u"tone.mp3"_s);
    station.burst = 8192;
    server_->route("/live.mp3", station);
    Route cut = station;
    cut.cutAfter = 12000;
    server_->route("/cut.mp3", cut);
    Route flaky = live(u"tone.mp3"_s);
    flaky.cutAfter = 1000;
    flaky.cutConnections = 1;
    server_->route("/flaky.mp3", flaky);

    QSignalSpy states(player_.get(), &PlaybackController::stateChanged);
    player_->play(url(path.constData()));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    if (outage) {
        server_->goDown();
        QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Reconnecting, kPlayTimeout);
        QVERIFY2(player_->statusText().startsWith(u"Поток прервался — переподключение"),
                 qPrintable(player_->statusText()));
        // Tried again and again while the server is away.
        QTRY_VERIFY_WITH_TIMEOUT(player_->statusText().endsWith(u"№3"), kPlayTimeout);
        QCOMPARE(player_->state(), State::Reconnecting);
        QVERIFY(server_->comeBack());
    }
    QTRY_VERIFY_WITH_TIMEOUT(server_->requestsFor(path) >= 2, kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state(), State::Playing, kPlayTimeout);
    QCOMPARE(player_->statusText(), u"Воспроизведение"_s);
    // Whatever mended the drop, the player never reported a failure.
    for (const auto &change : states)
        QVERIFY(change.first().value<State>() != State::Failed);
}

STREAM_TEST_MAIN(TestReconnect)

#include "test_reconnect.moc"
