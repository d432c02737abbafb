// The playlist fetch against a hostile server on 127.0.0.1: replies that
// never end, headers without end, silence, odd framing, redirects. Each
// fetch must end with the right verdict, hold no more than its limits, close
// the connection itself, and leave the fetch ready for the next station.

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include "playback/PlaylistFetch.h"

using namespace Qt::StringLiterals;
using arvel::HttpPlaylistFetch;
using arvel::StreamFailure;
using Kind = arvel::StreamFailure::Kind;

namespace {

// The size limit handed to every start call below. The endless replies must come back with exactly
// this many bytes.
constexpr qsizetype kMaxBytes = 256 * 1024;
// A complete list of 34 bytes. The first line with its line feed takes 8 of them, which the
// chunked row relies on when it splits the text there.
const QByteArray kPlaylist = "#EXTM3U\nhttp://a.example.net/live\n";

// Reads a file from the player test data. A missing file ends the program, since a server without
// its certificate or audio would fail in misleading ways.
QByteArray testData(const QString &name)
{
    QFile file(qEnvironmentVariable("ARVEL_TEST_DATA") + u"/player/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test fixture %s", qPrintable(name));
    return file.readAll();
}

// What the server answers: `head` at once, then `unit` over and over for
// ever when it is set, then a close unless told to hold the line.
struct Reply {
    // May be empty: the server then accepts the request and sends nothing.
    QByteArray head;
    QByteArray unit = {};
    // Consulted only when unit is empty, because a reply with a unit goes on until the client
    // leaves.
    bool close = true;
};

// A finite reply: the head goes out and the server closes the connection after it.
Reply once(const QByteArray &head)
{
    return {head, {}, true};
}
// The close flag has no effect here, as pump never gets past sending the unit.
Reply endless(const QByteArray &head, const QByteArray &unit)
{
    return {head, unit, true};
}
// Sends the head and then stays silent with the connection open, so that it is up to the client to
// give up.
Reply held(const QByteArray &head)
{
    return {head, {}, false};
}

// A small scripted web server. accept takes the connection, read collects the request and looks up
// its reply, and write and pump send it. It runs on the test's own thread, so it moves only while
// the test spins the event loop, as QSignalSpy::wait and QTRY_COMPARE do. It answers one request
// per connection.
class HostileServer : public QObject {
public:
    explicit HostileServer(bool tls = false)
    {
        if (tls) {
            // QSslServer derives from QTcpServer, so both sorts fit the same member. The
            // certificate and key are set before the pointer is handed over, since the base class
            // has no call for them.
            auto ssl = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(testData(u"test-cert.pem"_s)));
            config.setPrivateKey(QSslKey(testData(u"test-key.pem"_s), QSsl::Rsa));
            ssl->setSslConfiguration(config);
            server_ = std::move(ssl);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this,
                &HostileServer::accept);
        // No port is given, so the system picks a free one and several servers can run side by
        // side. url asks for the number afterwards.
        server_->listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        // The scheme follows from the type of server created, so there is no separate flag to keep
        // in step.
        const bool tls = dynamic_cast<QSslServer *>(server_.get());
        return (tls ? u"https"_s : u"http"_s) + u"://127.0.0.1:"_s +
               QString::number(server_->serverPort()) + path;
    }
    // The key is compared with the request target exactly as the client sends it. Routing the same
    // path again replaces the earlier reply, and a path without a route is answered with 404.
    void route(const QByteArray &path, const Reply &reply) { replies_[path] = reply; }

    // Counts complete request headers, not connections: a client that fails in the TLS handshake
    // adds nothing.
    int requests = 0;
    int closedByClient = 0; // connections the client closed while we still sent
    // Includes bytes still waiting in the socket's buffer, so it is an upper bound on what the
    // client received.
    qint64 sent = 0;        // bytes written to the client, all connections

private:
    // One connection's state, held by shared pointer because the three lambdas in accept and the
    // list both use it. The socket deletes itself after disconnecting, hence the QPointer, which
    // then reads as null.
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        Reply reply;
        bool answering = false;
        bool done = false;
    };

    void accept()
    {
        // Drains the queue, since one signal may stand for more than one waiting connection.
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            auto client = std::make_shared<Client>();
            client->socket = socket;
            clients_.append(client);
            connect(socket, &QTcpSocket::readyRead, this, [this, client] { read(*client); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, client] { pump(*client); });
            // Counts a close as the client's when a reply had begun and the server had not
            // finished it. A held reply is never finished, so a client leaving it counts too.
            connect(socket, &QTcpSocket::disconnected, this, [this, client] {
                if (client->answering && !client->done)
                    ++closedByClient;
                client->done = true;
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that arrived before readyRead was connected would not be announced again, so
            // they are read once by hand.
            read(*client);
        }
    }

    void read(Client &client)
    {
        // Once an answer has begun, later input is ignored and cannot start a second reply.
        if (!client.socket || client.answering)
            return;
        // The request may come in pieces. It is kept until the empty line that ends the headers
        // has arrived.
        client.request += client.socket->readAll();
        if (!client.request.contains("\r\n\r\n"))
            return;
        ++requests;
        // "GET /good HTTP/1.1" split at blanks gives "/good" at index 1. A client that talks to a
        // proxy puts the whole address there. value returns an empty array if the part is missing.
        const QByteArray path = client.request.split(' ').value(1);
        client.reply =
            replies_.value(path, once("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        client.answering = true;
        write(client, client.reply.head);
        pump(client);
    }

    // Keeps an endless reply going as fast as the client takes it.
    void pump(Client &client)
    {
        QTcpSocket *socket = client.socket;
        // bytesWritten can still arrive after a close has begun, when nothing more may be written.
        if (!socket || client.done || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (client.reply.unit.isEmpty()) {
            if (client.reply.close) {
                // Set before the disconnect, whose signal may be delivered during the call. The
                // other order would count the server's own close as the client's.
                // disconnectFromHost still sends what is waiting in the buffer.
                client.done = true;
                socket->disconnectFromHost();
            }
            return;
        }
        // Tops the buffer up to 256 KiB and returns; bytesWritten calls pump again once the client
        // has taken some. Without this bound the loop would never end and the buffer would grow
        // without limit.
        while (socket->bytesToWrite() < 256 * 1024)
            write(client, client.reply.unit);
    }

    void write(Client &client, const QByteArray &bytes) { sent += client.socket->write(bytes); }

    std::unique_ptr<QTcpServer> server_;
    QHash<QByteArray, Reply> replies_;
    QList<std::shared_ptr<Client>> clients_;
};

// A well-formed reply whose Content-Length matches the body, so the client can tell the end
// without waiting for the close.
QByteArray sized(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The size line is hexadecimal: the 34 bytes of kPlaylist are announced as 22. The ending zero
// chunk is left to the caller.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The three arguments of the finished signal, in the same order.
struct Outcome {
    QByteArray data;
    QString finalAddress;
    StreamFailure failure;
};

// Starts one fetch and waits for its verdict. Waiting runs the event loop, which also drives the
// server. The spy is set up before the start so that an early signal is not missed.
Outcome fetch(HttpPlaylistFetch &fetch, const QString &address)
{
    QSignalSpy finished(&fetch, &HttpPlaylistFetch::finished);
    fetch.start(QUrl(address), kMaxBytes);
    // Ten seconds is a backstop well beyond the waits expected here, so that a fetch that never
    // reports fails its row instead of hanging the run.
    if (!finished.wait(10000))
        return {{}, {}, {Kind::Other, 0, u"no answer from the fetch"_s}};
    const QList<QVariant> arguments = finished.takeFirst();
    return {arguments.at(0).toByteArray(), arguments.at(1).toUrl().toString(),
            arguments.at(2).value<StreamFailure>()};
}

} // namespace

// Lets Reply be a column of test data. It specialises a Qt template and so has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Reply)

class TestPlaylistFetch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void replies_data();
    void replies();
    void refusedPort();
    void certificateChecked();
    void plainHttpAskedOfTheProxy();
    void nextFetchStartedFromTheVerdict();
    void abortClosesAtOnce();

private:
    std::unique_ptr<HostileServer> server_;
    std::unique_ptr<HttpPlaylistFetch> fetch_;
};

// Qt Test calls this before every row as well as every function, so the counters of the server
// start at zero and no row inherits a connection from the one before.
void TestPlaylistFetch::init()
{
    qRegisterMetaType<StreamFailure>();
    server_ = std::make_unique<HostileServer>();
    server_->route("/good", once(sized(kPlaylist)));
    fetch_ = std::make_unique<HttpPlaylistFetch>(HttpPlaylistFetch::Limits{32 * 1024, 1500, 10});
}

void TestPlaylistFetch::replies_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("data");   // the data handed back, when it is short
    QTest::addColumn<qsizetype>("size");    // its size
    QTest::addColumn<bool>("clientHungUp"); // the fetch closed a reply that went on

    // Two heads without Content-Length. In the first the chunks mark the end of the body; in the
    // second only the close of the connection does.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray open = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n";
    // Real replies, framed every way a server frames them.
    QTest::newRow("sized") << once(sized(kPlaylist)) << Kind::None << kPlaylist << kPlaylist.size()
                           << false;
    // The first chunk has 8 bytes and an extension after its size, the second the remaining 26,
    // announced as 1a. Neither the extension nor the trailer line may show up in the data.
    QTest::newRow("chunked, with extensions and trailers")
        << once(chunked + "8;name=x\r\n#EXTM3U\n\r\n" + chunk(kPlaylist.sliced(8)) +
                "0\r\nX-Trailer: y\r\n\r\n")
        << Kind::None << kPlaylist << kPlaylist.size() << false;
    QTest::newRow("until close") << once(open + kPlaylist) << Kind::None << kPlaylist
                                 << kPlaylist.size() << false;
    // The status line does not say HTTP and the headers end with two bare line feeds. A client
    // that looks only for \r\n\r\n would never find the body.
    QTest::newRow("ICY status line, bare LF")
        << once("ICY 200 OK\nicy-name: x\n\n" + kPlaylist) << Kind::None << kPlaylist
        << kPlaylist.size() << false;
    // The interim reply has headers but no body. The client must pass over it and take the status
    // of the one behind it.
    QTest::newRow("100 Continue first") << once("HTTP/1.1 100 Continue\r\n\r\n" + sized(kPlaylist))
                                        << Kind::None << kPlaylist << kPlaylist.size() << false;
    // 1000 bytes are announced and 34 arrive before the close. What came is handed back as a
    // success.
    QTest::newRow("body shorter than said")
        << once("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kPlaylist) << Kind::None
        << kPlaylist << kPlaylist.size() << false;
    QTest::newRow("404") << once("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!")
                         << Kind::Http << QByteArray() << qsizetype(0) << false;

    // Replies that never end: the first 256 KiB, then the fetch hangs up.
    const QByteArray line = "#EXTINF:-1,x\n" + QByteArray(1000, '#') + "\n";
    // Each line has 1014 bytes, so a chunk carries 60,840. The limit of 262,144 falls inside the
    // fifth chunk, and the data must be cut there rather than at a chunk's end.
    QTest::newRow("endless chunked body")
        << endless(chunked + chunk("#EXTM3U\n"), chunk(line.repeated(60))) << Kind::None
        << QByteArray() << kMaxBytes << true;
    QTest::newRow("endless body until close")
        << endless(open + "#EXTM3U\n", line) << Kind::None << QByteArray() << kMaxBytes << true;
    // The length fits a signed 64-bit number, so it parses without error. It must be neither
    // reserved in memory nor waited for.
    QTest::newRow("endless body, a length of 2^62")
        << endless("HTTP/1.1 200 OK\r\nContent-Length: 4611686018427387904\r\n\r\n#EXTM3U\n", line)
        << Kind::None << QByteArray() << kMaxBytes << true;
    // The size of -1 means that no exact number is expected: replies then asks for some data, but
    // at most 64 KiB, far less than a list is allowed.
    QTest::newRow("a stream is cut after its first bytes")
        << endless("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", testData(u"tone.mp3"_s))
        << Kind::None << QByteArray() << qsizetype(-1) << true;
    QTest::newRow("endless header lines")
        << endless("HTTP/1.1 200 OK\r\n", "X-Padding: " + QByteArray(100, 'a') + "\r\n")
        << Kind::Other << QByteArray() << qsizetype(0) << true;
    // Without a line end, a limit applied only to finished lines would never take effect.
    QTest::newRow("one endless header line")
        << endless("HTTP/1.1 200 OK\r\nX-Padding: ", QByteArray(4096, 'a')) << Kind::Other
        << QByteArray() << qsizetype(0) << true;
    // The size begins with 1 and gains zeros for ever, so it would overflow any integer and its
    // line never ends. The fetch has to give up on the line itself.
    QTest::newRow("endless chunk size line") << endless(chunked + "1", QByteArray(4096, '0'))
                                             << Kind::Other << QByteArray() << qsizetype(0) << true;

    // Replies that stop, or never were HTTP.
    QTest::newRow("silent") << held({}) << Kind::Timeout << QByteArray() << qsizetype(0) << false;
    QTest::newRow("silent after the status line")
        << held("HTTP/1.1 200 OK\r\n") << Kind::Timeout << QByteArray() << qsizetype(0) << false;
    // The connection worked but brought nothing, which is told apart from a server that stays
    // silent: NoData here, Timeout above.
    QTest::newRow("closes without a word")
        << once({}) << Kind::NoData << QByteArray() << qsizetype(0) << false;
    // Once the headers are complete, silence counts as NoData, not Timeout, because the server did
    // answer.
    QTest::newRow("silent after the headers")
        << held("HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n") << Kind::NoData
        << QByteArray() << qsizetype(0) << false;
    QTest::newRow("closes inside the headers") << once("HTTP/1.1 200 OK\r\nContent-") << Kind::Other
                                               << QByteArray() << qsizetype(0) << false;
    QTest::newRow("not HTTP") << once("SSH-2.0-OpenSSH_9.2\r\n\r\n") << Kind::Other << QByteArray()
                              << qsizetype(0) << false;
    // zz is no hexadecimal number, and the well-formed ending behind it does not rescue the reply.
    QTest::newRow("bad chunk size") << once(chunked + "zz\r\nabc\r\n0\r\n\r\n") << Kind::Other
                                    << QByteArray() << qsizetype(0) << false;

    // Redirects: followed on the web, a bounded number of times, nowhere else.
    QTest::newRow("redirect, relative")
        << once("HTTP/1.1 302 Found\r\nLocation: good\r\nContent-Length: 0\r\n\r\n") << Kind::None
        << kPlaylist << kPlaylist.size() << false;
    // The verdict is Protocol with no data: the target is turned down for its scheme and never
    // opened.
    QTest::newRow("redirect to a local file")
        << once("HTTP/1.1 301 Moved\r\nLocation: file:///etc/passwd\r\n\r\n") << Kind::Protocol
        << QByteArray() << qsizetype(0) << false;
    QTest::newRow("redirect to itself")
        << once("HTTP/1.1 307 Again\r\nLocation: /hostile\r\nContent-Length: 0\r\n\r\n")
        << Kind::PlaylistLoop << QByteArray() << qsizetype(0) << false;
}

// Routes the row's reply, fetches it, checks the verdict and the data, then uses the same fetch
// object for a good list to show that nothing was left behind.
void TestPlaylistFetch::replies()
{
    QFETCH(Reply, reply);
    QFETCH(Kind, kind);
    QFETCH(QByteArray, data);
    QFETCH(qsizetype, size);
    QFETCH(bool, clientHungUp);

    server_->route("/hostile", reply);
    const Outcome outcome = fetch(*fetch_, server_->url(u"/hostile"_s));
    QCOMPARE(outcome.failure.kind, kind);
    // An empty column means that the contents are not compared; the size check below still
    // applies.
    if (!data.isEmpty())
        QCOMPARE(outcome.data, data);
    if (size >= 0)
        QCOMPARE(outcome.data.size(), size);
    else
        QVERIFY2(!outcome.data.isEmpty() && outcome.data.size() <= 64 * 1024,
                 QByteArray::number(outcome.data.size()));
    if (clientHungUp) {
        // The fetch really let go: the server sees the close, having sent
        // little beyond what the fetch kept (socket buffers, no more).
        QTRY_COMPARE(server_->closedByClient, 1);
        // The server keeps up to 256 KiB queued and the system's socket buffers hold some more. 16
        // MiB leaves ample room for that, yet a client that went on reading would pass it quickly.
        QVERIFY2(server_->sent < 16 * 1024 * 1024, QByteArray::number(server_->sent));
    }
    // Eleven requests are the first one and ten followed redirects, matching the 10 in the limits
    // set by init.
    if (QByteArrayView(QTest::currentDataTag()) == "redirect to itself")
        QCOMPARE(server_->requests, 11);

    // Whatever went before, the next station's fetch goes out and succeeds.
    const int requests = server_->requests;
    const Outcome next = fetch(*fetch_, server_->url(u"/good"_s));
    QCOMPARE(next.failure.kind, Kind::None);
    QCOMPARE(next.data, kPlaylist);
    // Exactly one more request, so the earlier fetch is not still asking in the background.
    QCOMPARE(server_->requests, requests + 1);
}

// Takes a port the system has just given out and lets it go again, so that nothing is listening
// when the fetch connects.
void TestPlaylistFetch::refusedPort()
{
    quint16 port = 0;
    {
        // The inner block closes the listener at its end, before the fetch starts.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    const Outcome outcome = fetch(*fetch_, u"http://127.0.0.1:%1/list.m3u"_s.arg(port));
    QCOMPARE(outcome.failure.kind, Kind::Refused);
    QCOMPARE(fetch(*fetch_, server_->url(u"/good"_s)).data, kPlaylist);
}

void TestPlaylistFetch::certificateChecked()
{
    HostileServer secure(true);
    secure.route("/good", once(sized(kPlaylist)));
    // A certificate nobody vouches for is refused, as the system's store decides.
    const Outcome outcome = fetch(*fetch_, secure.url(u"/good"_s));
    QCOMPARE(outcome.failure.kind, Kind::Certificate);
    // No request was read, so the fetch gave up during the handshake, before sending the address
    // or any headers.
    QCOMPARE(secure.requests, 0);
}

void TestPlaylistFetch::plainHttpAskedOfTheProxy()
{
    // The server stands in for the proxy the environment names: it is asked
    // for the whole address, no tunnel.
    server_->route("http://station.example.net/list.m3u", once(sized(kPlaylist)));
    // url with an empty path gives just the scheme, host and port of the server. The variable must
    // be set before the fetch starts.
    qputenv("http_proxy", server_->url({}).toUtf8());
    const Outcome outcome = fetch(*fetch_, u"http://station.example.net/list.m3u"_s);
    // Cleared before the comparisons, because a failing QCOMPARE leaves the function at once and
    // later tests would then go through the proxy.
    qunsetenv("http_proxy");
    QCOMPARE(outcome.failure.kind, Kind::None);
    QCOMPARE(outcome.data, kPlaylist);
    // The final address is the station's own, not the proxy's, so relative entries still resolve
    // against the right host.
    QCOMPARE(outcome.finalAddress, u"http://station.example.net/list.m3u"_s);
}

// The controller starts the next read from inside the verdict of the last:
// nothing of the old connection may end the new fetch.
void TestPlaylistFetch::nextFetchStartedFromTheVerdict()
{
    server_->route("/sized", once(sized(kPlaylist)));
    server_->route("/until-close", once("HTTP/1.1 200 OK\r\n\r\n" + kPlaylist));
    server_->route("/chunked", once("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                    chunk(kPlaylist) + "0\r\n\r\n"));
    // Announces 100 bytes, sends 8 and stays open, so the second fetch is still under way when
    // late events of the first connection arrive.
    server_->route("/slow", held("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n#EXTM3U\n"));
    // The three framings end in different ways: by length, by close and by the zero chunk. Each
    // may leave other events of the old connection pending when the verdict is given.
    for (const char *first : {"/sized", "/until-close", "/chunked"}) {
        QList<Kind> verdicts;
        connect(fetch_.get(), &HttpPlaylistFetch::finished, this,
                [&](const QByteArray &, const QUrl &, const StreamFailure &failure) {
                    verdicts.append(failure.kind);
                    // Only the first verdict starts another fetch; otherwise the second would
                    // start a third and the number would not stop at two.
                    if (verdicts.size() == 1)
                        fetch_->start(QUrl(server_->url(u"/slow"_s)), kMaxBytes);
                });
        fetch_->start(QUrl(server_->url(QString::fromLatin1(first))), kMaxBytes);
        // The second waits for the rest of its body until its time is up,
        // then has what came.
        QTRY_COMPARE_WITH_TIMEOUT(verdicts.size(), 2, 5000);
        // If the end of the old connection were taken for the new one, the second verdict would
        // come early or with another kind.
        QCOMPARE(verdicts, (QList<Kind>{Kind::None, Kind::None}));
        // The lambda holds a reference to verdicts, which ends with this pass of the loop. Left
        // connected, it would write to a dead list on the next pass.
        fetch_->disconnect(this);
    }
}

void TestPlaylistFetch::abortClosesAtOnce()
{
    server_->route("/hostile", held("HTTP/1.1 200 OK\r\n"));
    QSignalSpy finished(fetch_.get(), &HttpPlaylistFetch::finished);
    fetch_->start(QUrl(server_->url(u"/hostile"_s)), kMaxBytes);
    // Waits until the server has read the request and begun its answer. A close before that would
    // not be counted by closedByClient.
    QTRY_COMPARE(server_->requests, 1);
    fetch_->abort();
    QTRY_COMPARE(server_->closedByClient, 1);
    // Checked after the server has seen the close, so a verdict sent while closing would have been
    // caught.
    QCOMPARE(finished.size(), 0); // an abort says nothing
    QCOMPARE(fetch(*fetch_, server_->url(u"/good"_s)).data, kPlaylist);
}

// Needs no display, but it does provide the event loop on which both the client and the server
// depend.
QTEST_GUILESS_MAIN(TestPlaylistFetch)
#include "test_playlistfetch.moc"
