#include "playback/PlaylistFetch.h"

#include <QNetworkProxy>
#include <QSslSocket>

#include <algorithm>
#include <utility>

#include "playback/Playlist.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Read from the socket a piece at a time, so that what it holds stays small
// whatever the server sends.
constexpr qsizetype kReadPiece = 16 * 1024;
constexpr qint64 kSocketBuffer = 64 * 1024;
// A chunk's size line, or the line end after its data.
constexpr qsizetype kChunkLine = 1024;

bool isWeb(const QUrl &url)
{
    return url.scheme() == u"http" || url.scheme() == u"https";
}

// Where the headers end: after the first empty line.
qsizetype headEnd(const QByteArray &head)
{
    const qsizetype lf = head.indexOf("\n\n");
    const qsizetype crlf = head.indexOf("\n\r\n");
    if (lf < 0 && crlf < 0)
        return -1;
    if (crlf < 0 || (lf >= 0 && lf < crlf))
        return lf + 2;
    return crlf + 3;
}

} // namespace

HttpPlaylistFetch::HttpPlaylistFetch(QObject *parent) : HttpPlaylistFetch(Limits{}, parent) {}

HttpPlaylistFetch::HttpPlaylistFetch(const Limits &limits, QObject *parent)
    : PlaylistFetch(parent), limits_(limits)
{
    deadline_.setSingleShot(true);
    // Headers and then nothing is a server that answered but sends no data;
    // a body begun is used as far as it came, as when the server hangs up.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        using Kind = StreamFailure::Kind;
        finish({!inBody_ ? Kind::Timeout : data_.isEmpty() ? Kind::NoData : Kind::None});
    });
}

HttpPlaylistFetch::~HttpPlaylistFetch()
{
    dropSocket();
}

void HttpPlaylistFetch::start(const QUrl &address, qsizetype maxBytes)
{
    abort();
    maxBytes_ = std::max<qsizetype>(maxBytes, 1);
    redirects_ = 0;
    deadline_.start(limits_.timeMs);
    request(address);
}

void HttpPlaylistFetch::abort()
{
    ++generation_;
    deadline_.stop();
    dropSocket();
    data_.clear();
}

void HttpPlaylistFetch::dropSocket()
{
    if (QTcpSocket *socket = socket_) {
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void HttpPlaylistFetch::request(const QUrl &address)
{
    dropSocket();
    address_ = address;
    answered_ = false;
    certificateRefused_ = false;
    head_.clear();
    inBody_ = false;
    status_ = 0;
    body_ = Body::UntilClose;
    chunk_ = Chunk::Size;
    left_ = 0;
    chunkLine_.clear();
    data_.clear();
    if (!isWeb(address) || address.host().isEmpty()) {
        // Said once the caller has returned, as every other outcome is.
        const StreamFailure refused{StreamFailure::Kind::Protocol, 0, address.scheme().toLower()};
        QTimer::singleShot(0, this, [this, refused, generation = generation_] {
            if (generation == generation_)
                finish(refused);
        });
        return;
    }
    const bool tls = address.scheme() == u"https";
    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket_ = socket;
    socket->setReadBufferSize(kSocketBuffer);
    connect(socket, &QTcpSocket::readyRead, this, &HttpPlaylistFetch::readSome);
    // Queued, so that no outcome is said from inside start().
    connect(
        socket, &QTcpSocket::disconnected, this,
        [this, socket] {
            if (socket == socket_)
                closed();
        },
        Qt::QueuedConnection);
    connect(
        socket, &QAbstractSocket::errorOccurred, this,
        [this, socket](QAbstractSocket::SocketError error) {
            using Kind = StreamFailure::Kind;
            if (socket != socket_)
                return;
            switch (error) {
            case QAbstractSocket::RemoteHostClosedError:
                return; // the end of the reply, seen by closed()
            case QAbstractSocket::ConnectionRefusedError:
                finish({Kind::Refused});
                return;
            case QAbstractSocket::HostNotFoundError:
                finish({Kind::HostNotFound});
                return;
            case QAbstractSocket::SocketTimeoutError:
                finish({Kind::Timeout});
                return;
            case QAbstractSocket::SslHandshakeFailedError:
            case QAbstractSocket::SslInternalError:
            case QAbstractSocket::SslInvalidUserDataError:
                finish({certificateRefused_ ? Kind::Certificate : Kind::Tls});
                return;
            default:
                finish({Kind::Other});
                return;
            }
        },
        Qt::QueuedConnection);
    const QString host = address.host();
    // Plain HTTP is asked of the proxy itself, as browsers do: proxies seldom
    // open a tunnel to port 80. HTTPS goes through its tunnel.
    proxy_ = {};
    if (!tls) {
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(address));
        if (!proxies.isEmpty() && proxies.first().type() == QNetworkProxy::HttpProxy)
            proxy_ = proxies.first();
    }
    if (proxy_.type() == QNetworkProxy::HttpProxy) {
        socket->setProxy(QNetworkProxy::NoProxy);
        connect(socket, &QTcpSocket::connected, this, &HttpPlaylistFetch::sendRequest);
        socket->connectToHost(proxy_.hostName(), proxy_.port());
    } else if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        connect(ssl, &QSslSocket::encrypted, this, &HttpPlaylistFetch::sendRequest);
        // Checked against the system's store; the handshake then fails.
        connect(ssl, &QSslSocket::sslErrors, this, [this] { certificateRefused_ = true; });
        ssl->connectToHostEncrypted(host, quint16(address.port(443)));
    } else {
        connect(socket, &QTcpSocket::connected, this, &HttpPlaylistFetch::sendRequest);
        socket->connectToHost(host, quint16(address.port(80)));
    }
}

void HttpPlaylistFetch::sendRequest()
{
    if (!socket_)
        return;
    QByteArray target = address_.path(QUrl::FullyEncoded).toLatin1();
    if (!target.startsWith('/'))
        target.prepend('/');
    if (address_.hasQuery())
        target += '?' + address_.query(QUrl::FullyEncoded).toLatin1();
    QByteArray proxyLogin;
    if (proxy_.type() == QNetworkProxy::HttpProxy) {
        target = address_.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
                     .toString(QUrl::FullyEncoded)
                     .toLatin1();
        if (!proxy_.user().isEmpty())
            proxyLogin = "Proxy-Authorization: Basic " +
                         (proxy_.user() + u':' + proxy_.password()).toUtf8().toBase64() + "\r\n";
    }
    QByteArray host = address_.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = address_.scheme() == u"https" ? 443 : 80;
    if (address_.port() >= 0 && address_.port() != defaultPort)
        host += ':' + QByteArray::number(address_.port());
    socket_->write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + proxyLogin +
                   "User-Agent: Mozilla/5.0\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

void HttpPlaylistFetch::readSome()
{
    while (socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(kReadPiece);
        if (piece.isEmpty())
            return;
        answered_ = true;
        if (inBody_) {
            if (!readBody(piece))
                return;
            continue;
        }
        head_ += piece;
        if (!readHead())
            return;
    }
}

// Takes the status line and headers out of head_, once they are whole, and
// goes on with what follows them; false once the fetch has ended, been
// redirected, or needs more bytes.
bool HttpPlaylistFetch::readHead()
{
    using Kind = StreamFailure::Kind;
    for (;;) {
        const qsizetype end = headEnd(head_);
        if (end < 0 || end > limits_.headerBytes) {
            if (end >= 0 || head_.size() > limits_.headerBytes)
                finish({Kind::Other}); // no HTTP server sends headers this long
            return false;
        }
        const QByteArray rest = head_.sliced(end);
        const QList<QByteArray> lines = head_.first(end).split('\n');
        head_.clear();
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool ok = false;
        status_ = status.value(1).toInt(&ok);
        // Old SHOUTcast servers answer "ICY 200 OK".
        if (!ok || !(status.first().startsWith("HTTP/") || status.first() == "ICY")) {
            finish({Kind::Other});
            return false;
        }
        QByteArray location;
        qsizetype length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].first(colon).trimmed().toLower();
            const QByteArray value = lines[i].sliced(colon + 1).trimmed();
            if (name == "location") {
                location = value;
            } else if (name == "content-length") {
                bool valid = false;
                length = value.toLongLong(&valid);
                if (!valid || length < 0)
                    length = -1;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            }
        }
        if (status_ >= 100 && status_ < 200) { // an interim answer; the real one follows
            head_ = rest;
            continue;
        }
        if (status_ >= 300 && status_ < 400 && !location.isEmpty()) {
            const QUrl to =
                address_.resolved(QUrl(QString::fromLatin1(location), QUrl::TolerantMode));
            // Stations do move from https to http; nowhere but to the web, though.
            if (!isWeb(to))
                finish({Kind::Protocol, 0, to.scheme().toLower()});
            else if (++redirects_ > limits_.redirects)
                finish({Kind::PlaylistLoop});
            else
                request(to);
            return false;
        }
        if (status_ >= 300) {
            finish({Kind::Http, status_});
            return false;
        }
        inBody_ = true;
        body_ = chunked ? Body::Chunked : length >= 0 ? Body::Sized : Body::UntilClose;
        left_ = length;
        if (body_ == Body::Sized && left_ == 0) {
            finish({});
            return false;
        }
        return rest.isEmpty() || readBody(rest);
    }
}

// Adds body bytes; false once the fetch has ended.
bool HttpPlaylistFetch::readBody(QByteArrayView bytes)
{
    // Keeps what fits; true while more is wanted.
    const auto keep = [this](QByteArrayView part) {
        data_ += part.first(std::min(part.size(), maxBytes_ - data_.size()));
        // A stream goes on for ever: stop as soon as it is plainly not a playlist.
        if (data_.size() < maxBytes_ && mayBePlaylist(data_))
            return true;
        finish({});
        return false;
    };
    switch (body_) {
    case Body::UntilClose:
        return keep(bytes);
    case Body::Sized: {
        const qsizetype take = std::min(left_, bytes.size());
        if (!keep(bytes.first(take)))
            return false;
        left_ -= take;
        if (left_ > 0)
            return true;
        finish({});
        return false;
    }
    case Body::Chunked:
        break;
    }
    while (!bytes.isEmpty()) {
        if (chunk_ == Chunk::Data) {
            const qsizetype take = std::min(left_, bytes.size());
            if (!keep(bytes.first(take)))
                return false;
            bytes = bytes.sliced(take);
            left_ -= take;
            if (left_ == 0)
                chunk_ = Chunk::DataEnd;
            continue;
        }
        const qsizetype newline = bytes.indexOf('\n');
        const qsizetype take = newline < 0 ? bytes.size() : newline + 1;
        chunkLine_ += bytes.first(take);
        bytes = bytes.sliced(take);
        if (chunkLine_.size() > kChunkLine) {
            finish({StreamFailure::Kind::Other});
            return false;
        }
        if (newline < 0)
            return true;
        const QByteArray line = std::exchange(chunkLine_, {}).trimmed();
        if (chunk_ == Chunk::DataEnd) {
            chunk_ = Chunk::Size;
            continue;
        }
        const qsizetype semicolon = line.indexOf(';');
        bool ok = false;
        left_ = (semicolon < 0 ? line : line.first(semicolon)).trimmed().toLongLong(&ok, 16);
        if (!ok || left_ < 0) {
            finish({StreamFailure::Kind::Other});
            return false;
        }
        if (left_ == 0) { // the last chunk: what trailers follow is of no use
            finish({});
            return false;
        }
        chunk_ = Chunk::Data;
    }
    return true;
}

void HttpPlaylistFetch::closed()
{
    // What is left may end the fetch, and whoever hears of it may start the next.
    const quint64 generation = generation_;
    readSome();
    if (!socket_ || generation != generation_)
        return;
    using Kind = StreamFailure::Kind;
    if (!answered_)
        finish({Kind::NoData}); // took the connection, closed it without a word
    else if (!inBody_)
        finish({Kind::Other}); // in the middle of the headers
    else
        finish({}); // a body cut short still names its first entries
}

void HttpPlaylistFetch::finish(const StreamFailure &failure)
{
    deadline_.stop();
    ++generation_;
    const QByteArray data = failure.kind == StreamFailure::Kind::None ? data_ : QByteArray();
    data_.clear();
    dropSocket();
    emit finished(data, address_, failure);
}

} // namespace arvel
