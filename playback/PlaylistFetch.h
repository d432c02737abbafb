#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "playback/StreamFailure.h"

class QTcpSocket;

namespace arvel {

// Fetches a playlist in the background and hands back what it read.
class PlaylistFetch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Reads at most maxBytes; a body that plainly is no text playlist (a
    // live stream) is cut after its first bytes.
    virtual void start(const QUrl &address, qsizetype maxBytes) = 0;
    virtual void abort() = 0;

signals:
    // failure is Kind::None when the body (or its first maxBytes) arrived.
    void finished(const QByteArray &data, const QUrl &finalAddress,
                  const arvel::StreamFailure &failure);
};

// The fetch over HTTP(S), on a socket of its own: whatever the server
// sends, the fetch holds at most its limits in memory and ends within its
// time, and closing the socket ends it for real, so the next fetch starts
// afresh.
class HttpPlaylistFetch final : public PlaylistFetch {
    Q_OBJECT

public:
    struct Limits {
        qsizetype headerBytes = 32 * 1024; // status line and headers
        int timeMs = 10000;                // the whole fetch, redirects included
        int redirects = 10;
    };

    explicit HttpPlaylistFetch(QObject *parent = nullptr);
    HttpPlaylistFetch(const Limits &limits, QObject *parent = nullptr);
    ~HttpPlaylistFetch() override;

    void start(const QUrl &address, qsizetype maxBytes) override;
    void abort() override;

private:
    enum class Body { Sized, Chunked, UntilClose };
    void request(const QUrl &address);
    void sendRequest();
    void readSome();
    bool readHead();
    bool readBody(QByteArrayView bytes);
    void closed();
    void failed(const StreamFailure &failure);
    void finish(const StreamFailure &failure);
    void dropSocket();

    Limits limits_;
    QTimer deadline_;
    QPointer<QTcpSocket> socket_;
    QUrl address_;
    QNetworkProxy proxy_;    // spoken to directly, for plain HTTP
    quint64 generation_ = 0; // one more for every fetch ended
    int redirects_ = 0;
    qsizetype maxBytes_ = 0;
    bool answered_ = false;           // a byte of the reply arrived
    bool certificateRefused_ = false; // the TLS check failed on it
    QByteArray head_;                 // until the headers are complete
    bool inBody_ = false;
    int status_ = 0;
    Body body_ = Body::UntilClose;
    enum class Chunk { Size, Data, DataEnd, Trailer };
    Chunk chunk_ = Chunk::Size;
    qsizetype left_ = 0;   // of a sized body or of the current chunk
    QByteArray chunkLine_; // a size line, the line end after data, or a trailer
    QByteArray data_;
};

} // namespace arvel
