#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "playback/StreamFailure.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace arvel {

// The playlist kinds the media library cannot read itself; M3U, PLS and
// HLS it handles, so they are not parsed here.
enum class PlaylistKind { None, Asx, Xspf, Reference };

struct Playlist {
    PlaylistKind kind = PlaylistKind::None;
    QList<QUrl> entries; // in the order to try them
};

// Recognises ASX, XSPF and "[Reference]" files by their content and lists
// their stream addresses, relative ones resolved against base. Only network
// addresses are kept: a playlist from a server must not open local files.
Playlist parsePlaylist(const QByteArray &data, const QUrl &base);

// True for addresses whose name says they are one of the kinds above, so
// they can be fetched and read before the library gets a try.
bool looksLikeOwnPlaylist(const QUrl &address);

// True for the schemes a playlist entry may use.
bool isStreamScheme(const QString &scheme);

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

// The fetch over HTTP(S).
class HttpPlaylistFetch final : public PlaylistFetch {
    Q_OBJECT

public:
    explicit HttpPlaylistFetch(QObject *parent = nullptr);
    ~HttpPlaylistFetch() override;

    void start(const QUrl &address, qsizetype maxBytes) override;
    void abort() override;

private:
    void readSome();
    void done();

    QNetworkAccessManager *network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QByteArray data_;
    qsizetype maxBytes_ = 0;
};

} // namespace arvel
