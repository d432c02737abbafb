/*
 * Serves one request per connection from a table of routes keyed by path. accept() makes a Client
 * for a new socket, read() collects bytes until the request header is complete and picks the
 * route, and answer() replies. Finite replies are written whole and then closed, while live ones
 * are continued by pace(), which a timer drives and which works out from the elapsed time how much
 * is due. All of it runs on signals, so a test has to keep the event loop going. Port, routes and
 * request log survive goDown(), so comeBack() revives the same station.
 */
#pragma once

// A small HTTP server on 127.0.0.1 for the engine and player tests: live streams paced
// like a radio station (with ICY titles when asked for), files, playlists,
// errors, silence, and a switch that takes the whole server away.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <clocale>
#include <memory>

// The defaults describe an endless live stream, so the helpers below set just what differs. A Live
// route with an empty body sends its header and then nothing.
struct Route {
    enum Kind { Live, File, Status, Garbage, Silent, Redirect };
    Kind kind = Live;
    QByteArray body; // audio for Live, content for File
    QByteArray contentType = "audio/mpeg";
    int status = 200;
    QByteArray location;       // Redirect
    QByteArray icyTitle;       // sent to clients that ask for ICY data
    // Counts audio without the ICY blocks in between; a negative value means no cut.
    qsizetype cutAfter = -1;   // Live: hang up after this many audio bytes
    // With 2, the first two requests for the path are cut and the third plays on. A negative value
    // cuts them all.
    int cutConnections = -1;   // ... on the first this many connections only
    bool loop = true;          // Live: repeat the body, else hold after it
    int bytesPerSecond = 4000; // 32 kbit/s
    qsizetype burst = 16000;   // sent at once, as Icecast does
    bool contentLength = true; // File: else the end of the reply is the closing
    // Live: after this long, this much more at once, as a listener gets who
    // stood still (on the first connection only).
    int backlogAfterMs = -1;
    qsizetype backlog = 0;
};

inline QByteArray testData(const QString &name)
{
    QFile file(qEnvironmentVariable("ARVEL_TEST_DATA") + QStringLiteral("/player/") + name);
    // qFatal() ends the program, so a missing fixture cannot pass for an empty stream.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test fixture %s", qPrintable(name));
    return file.readAll();
}

// How long a test waits for a stream to play.
constexpr int kPlayTimeout = 8000;

// main() of a test that runs the media library, which refuses to start
// under another numeric locale than C.
#define STREAM_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        std::setlocale(LC_NUMERIC, "C");                                                           \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Routes of the usual kinds.
inline Route live(const QString &fixture, const QByteArray &type = "audio/mpeg")
{
    Route route;
    route.body = testData(fixture);
    route.contentType = type;
    return route;
}

inline Route file(const QByteArray &body, const QByteArray &type)
{
    Route route;
    route.kind = Route::File;
    route.body = body;
    route.contentType = type;
    return route;
}

inline Route statusRoute(int code)
{
    Route route;
    route.kind = Route::Status;
    route.status = code;
    return route;
}

inline Route redirect(const QByteArray &location)
{
    Route route;
    route.kind = Route::Redirect;
    route.location = location;
    return route;
}

// Bytes that are no stream of any kind, the same each time.
inline QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, 0);
    // A xorshift generator with a fixed seed. The seed must not be zero, because zero would stay
    // zero for ever.
    quint32 x = 2463534242u;
    for (char &c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

class TestServer : public QObject {
public:
    // Audio bytes between two ICY blocks. The header announces this number and pace() counts by
    // it, so both must use the same value.
    static constexpr int kMetaInt = 2000;

    explicit TestServer(bool tls = false) : tls_(tls)
    {
        // At the default rate a tick sends about 80 bytes. A late tick loses nothing, because
        // pace() goes by elapsed time and not by ticks.
        pace_.setInterval(20);
        connect(&pace_, &QTimer::timeout, this, &TestServer::paceAll);
        pace_.start();
    }
    ~TestServer() override { goDown(); }

    // Port 0 lets the system choose a free one, so port() and url() are of use only after this has
    // succeeded.
    bool start() { return listen(0); }
    quint16 port() const { return port_; }
    QString url(const QString &path, const QString &scheme = {}) const
    {
        const QString s =
            scheme.isEmpty() ? (tls_ ? QStringLiteral("https") : QStringLiteral("http")) : scheme;
        return s + QStringLiteral("://127.0.0.1:") + QString::number(port_) + path;
    }

    // Running live streams look their route up by path at each tick, so a new body, rate or cut
    // reaches them too.
    void route(const QByteArray &path, const Route &route) { routes_[path] = route; }
    void setTitle(const QByteArray &path, const QByteArray &title)
    {
        // A path without a route gets a default one here, which is Live with an empty body.
        routes_[path].icyTitle = title;
    }

    // Closes the listener and every connection: clients see a dead server.
    void goDown()
    {
        if (server_)
            server_->close();
        // Sockets handed out by a QTcpServer are its children and are deleted with it. Their
        // QPointers then turn null, hence the check in the loop below.
        server_.reset();
        for (auto &client : clients_)
            if (client->socket)
                client->socket->abort();
        clients_.clear();
    }
    // Needs an earlier start(), which set port_. Fails if something else has taken the port
    // meanwhile.
    bool comeBack() { return listen(port_); }

    // Paths are logged without their query, and requests answered with 404 count as well.
    int requestsFor(const QByteArray &path) const { return int(requests_.count(path)); }
    const QList<QByteArray> &requests() const { return requests_; }
    QList<qint64> requestTimes(const QByteArray &path) const
    {
        QList<qint64> times;
        // requests_ and requestTimes_ are filled together in read(), so one index fits both.
        for (qsizetype i = 0; i < requests_.size(); ++i)
            if (requests_[i] == path)
                times.append(requestTimes_[i]);
        return times;
    }
    int openConnections() const
    {
        int open = 0;
        for (const auto &client : clients_)
            if (client->socket && client->socket->state() == QAbstractSocket::ConnectedState)
                ++open;
        return open;
    }
    // Started by the first listen() and not restarted by comeBack(), so request times before and
    // after an outage can be compared.
    QElapsedTimer clock;

private:
    // Held by shared_ptr because the readyRead handler keeps a reference of its own, which stays
    // valid after clients_ has dropped the entry.
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        bool answered = false;
        Route route;
        QByteArray path;
        bool icy = false;
        qsizetype position = 0; // in the body
        qsizetype sent = 0;     // audio bytes so far
        qsizetype untilMeta = kMetaInt;
        QElapsedTimer since;
        int number = 0; // 1 for the first request of its path
    };

    bool listen(quint16 port)
    {
        if (!clock.isValid())
            clock.start();
        if (tls_) {
            auto ssl = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(testData(QStringLiteral("test-cert.pem"))));
            config.setPrivateKey(QSslKey(testData(QStringLiteral("test-key.pem")), QSsl::Rsa));
            // The server asks its clients for no certificate.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server_ = std::move(ssl);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        // Comes once a connection is in the pending queue, which under TLS is after the handshake,
        // so accept() finds it there.
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestServer::accept);
        if (!server_->listen(QHostAddress::LocalHost, port))
            return false;
        port_ = server_->serverPort();
        return true;
    }

    void accept()
    {
        // Several connections may be waiting by the time the signal is handled, so the queue is
        // drained.
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            auto client = std::make_shared<Client>();
            client->socket = socket;
            clients_.append(client);
            connect(socket, &QTcpSocket::readyRead, this, [this, client] { read(*client); });
            // The deletion turns the client's QPointer null, by which paceAll() knows that the
            // entry can go.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The request may have arrived before readyRead was connected, and no further signal
            // would announce it.
            read(*client);
        }
    }

    void read(Client &client)
    {
        if (!client.socket || client.answered)
            return;
        client.request += client.socket->readAll();
        // A header may come in pieces, so the bytes pile up in request until the blank line is
        // there.
        const qsizetype end = client.request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        client.answered = true;
        const QList<QByteArray> words =
            client.request.left(client.request.indexOf("\r\n")).split(' ');
        // "GET /live?x=1 HTTP/1.1" gives "/live?x=1" here and "/live" for the lookup. A line
        // without a second word gives an empty path, not an error.
        client.path = words.value(1);
        const qsizetype query = client.path.indexOf('?');
        const QByteArray path = query < 0 ? client.path : client.path.left(query);
        requests_.append(path);
        requestTimes_.append(clock.elapsed());
        // Header names are case-insensitive, so the request is compared in lower case.
        client.icy = client.request.toLower().contains("icy-metadata: 1");
        Route notFound;
        notFound.kind = Route::Status;
        notFound.status = 404;
        client.route = routes_.value(path, notFound);
        // Counted after the append above, so the first request for a path gets 1.
        client.number = int(requests_.count(path));
        answer(client);
    }

    void answer(Client &client)
    {
        QTcpSocket *socket = client.socket;
        const Route &route = client.route;
        switch (route.kind) {
        case Route::Silent:
            // The connection stays open without a single byte of reply, so the client runs into
            // its own timeout.
            return;
        case Route::Status:
            socket->write("HTTP/1.1 " + QByteArray::number(route.status) +
                          " Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Closes only after the queued reply has been written, so the client gets all of it.
            socket->disconnectFromHost();
            return;
        case Route::Redirect:
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + route.location +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        case Route::File:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + route.contentType +
                          (route.contentLength
                               ? "\r\nContent-Length: " + QByteArray::number(route.body.size())
                               : QByteArray()) +
                          "\r\nConnection: close\r\n\r\n" + route.body);
            socket->disconnectFromHost();
            return;
        case Route::Garbage:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Connection: close\r\n\r\n" +
                          noise(20000));
            socket->disconnectFromHost();
            return;
        case Route::Live:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + route.contentType +
                          "\r\nicy-name: Test station\r\n" +
                          (client.icy ? "icy-metaint: " + QByteArray::number(kMetaInt) + "\r\n"
                                      : QByteArray()) +
                          "Connection: close\r\n\r\n");
            client.since.start();
            // Sends the burst right behind the header instead of waiting for the next tick.
            pace(client);
            return;
        }
    }

    void paceAll()
    {
        for (auto &client : clients_)
            if (client->answered && client->route.kind == Route::Live)
                pace(*client);
        // Entries go only after the loop, so the list does not change while it is being walked.
        clients_.removeIf([](const auto &client) { return !client->socket; });
    }

    void pace(Client &client)
    {
        QTcpSocket *socket = client.socket;
        // A client that does not read is skipped while more than 64 KiB wait for it. What it
        // misses stays due and follows once the buffer has drained.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState ||
            socket->bytesToWrite() > 65536)
            return;
        // Looked up each time, so a title set meanwhile goes out in the next block.
        const Route route = routes_.value(pathOf(client), client.route);
        const bool stoodStill = route.backlogAfterMs >= 0 && client.number == 1 &&
                                client.since.elapsed() >= route.backlogAfterMs;
        // The total owed so far, less what was sent. With the defaults, 16000 + 4000 * 1000 / 1000
        // = 20000 bytes are owed after one second; if 19920 are out, 80 go now. The result can be
        // negative after a change of route, and then the loop sends nothing.
        qsizetype due = route.burst + route.bytesPerSecond * client.since.elapsed() / 1000 +
                        (stoodStill ? route.backlog : 0) - client.sent;
        const bool cuts = route.cutAfter >= 0 &&
                          (route.cutConnections < 0 || client.number <= route.cutConnections);
        if (cuts)
            due = std::min(due, route.cutAfter - client.sent);
        while (due > 0 && !route.body.isEmpty()) {
            if (!route.loop && client.position >= route.body.size())
                return; // holds the line open after the end
            // Stops at whichever comes first: the amount due, the end of the body or the next ICY
            // block. With ICY on, a looping body of 5000 bytes and 16000 due, the pieces are 2000,
            // 2000, 1000 up to the end of the body, then 1000 from its start, which completes the
            // third interval.
            const qsizetype n = std::min(
                {due, route.body.size() - client.position, client.icy ? client.untilMeta : due});
            socket->write(route.body.mid(client.position, n));
            client.position += n;
            if (route.loop)
                client.position %= route.body.size();
            client.sent += n;
            due -= n;
            if (client.icy && (client.untilMeta -= n) == 0) {
                client.untilMeta = kMetaInt;
                QByteArray meta = "StreamTitle='" + route.icyTitle + "';";
                // ICY gives the length as one byte counting units of 16, so the text is padded
                // with zeros, or cut at 255 * 16 = 4080 bytes. The title "Song" makes 19 bytes,
                // thus (19 + 15) / 16 = 2 blocks, or 32 bytes. These bytes count neither as sent
                // nor towards the next interval.
                const int blocks = int(std::min<qsizetype>((meta.size() + 15) / 16, 255));
                meta = meta.leftJustified(blocks * 16, '\0', true);
                socket->write(char(blocks) + meta);
            }
        }
        if (cuts && client.sent >= route.cutAfter)
            socket->abort();
    }

    QByteArray pathOf(const Client &client) const
    {
        // Must trim the path just as read() does, or the lookup in pace() would miss the route and
        // fall back to the client's copy.
        const qsizetype query = client.path.indexOf('?');
        return query < 0 ? client.path : client.path.left(query);
    }

    bool tls_;
    // Null while the server is down; port_ keeps its value for comeBack().
    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
    QHash<QByteArray, Route> routes_;
    QList<std::shared_ptr<Client>> clients_;
    QList<QByteArray> requests_;
    QList<qint64> requestTimes_;
    QTimer pace_;
};
