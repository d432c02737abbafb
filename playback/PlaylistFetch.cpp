#include "playback/PlaylistFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "playback/Playlist.h"

namespace arvel {

HttpPlaylistFetch::HttpPlaylistFetch(QObject *parent) : PlaylistFetch(parent) {}

HttpPlaylistFetch::~HttpPlaylistFetch()
{
    abort();
}

void HttpPlaylistFetch::start(const QUrl &address, qsizetype maxBytes)
{
    abort();
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    data_.clear();
    maxBytes_ = maxBytes;
    QNetworkRequest request(address);
    request.setTransferTimeout(10000);
    request.setMaximumRedirectsAllowed(10);
    // Stations do move from https to http; nowhere but to the web, though.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpPlaylistFetch::readSome);
    connect(reply_, &QNetworkReply::finished, this, &HttpPlaylistFetch::done);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl &to) {
        if (!reply_)
            return;
        if (to.scheme() == u"http" || to.scheme() == u"https") {
            emit reply_->redirectAllowed();
            return;
        }
        refusedScheme_ = to.scheme().toLower();
        done();
    });
}

void HttpPlaylistFetch::abort()
{
    refusedScheme_.clear();
    if (QNetworkReply *reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpPlaylistFetch::readSome()
{
    if (!reply_)
        return;
    data_ += reply_->read(maxBytes_ - data_.size());
    // A stream goes on for ever: stop as soon as it is plainly not a playlist.
    if (data_.size() >= maxBytes_ || !mayBePlaylist(data_))
        done();
}

void HttpPlaylistFetch::done()
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    reply_ = nullptr;
    reply->disconnect(this);
    if (data_.size() < maxBytes_)
        data_ += reply->read(maxBytes_ - data_.size());

    if (!refusedScheme_.isEmpty()) {
        const StreamFailure refused{StreamFailure::Kind::Protocol, 0, refusedScheme_};
        refusedScheme_.clear();
        reply->abort();
        reply->deleteLater();
        emit finished({}, reply->url(), refused);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl finalAddress = reply->url();
    StreamFailure failure;
    using Kind = StreamFailure::Kind;
    const bool complete = reply->isFinished();
    switch (complete ? reply->error() : QNetworkReply::NoError) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        failure = {Kind::Refused};
        break;
    case QNetworkReply::HostNotFoundError:
        failure = {Kind::HostNotFound};
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout
        failure = {Kind::Timeout};
        break;
    case QNetworkReply::SslHandshakeFailedError:
        failure = {Kind::Tls};
        break;
    case QNetworkReply::ProtocolUnknownError:
        failure = {Kind::Protocol};
        break;
    case QNetworkReply::RemoteHostClosedError:
        failure = data_.isEmpty() ? StreamFailure{Kind::Refused} : StreamFailure{};
        break;
    default:
        failure = status >= 400 ? StreamFailure{Kind::Http, status} : StreamFailure{Kind::Other};
        break;
    }
    if (!complete)
        reply->abort();
    reply->deleteLater();
    emit finished(data_, finalAddress, failure);
}

} // namespace arvel
