#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "playback/StreamFailure.h"

class QNetworkAccessManager;
class QNetworkReply;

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
    QString refusedScheme_; // of a redirect off the web
};

} // namespace arvel
