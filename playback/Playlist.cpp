#include "playback/Playlist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Real playlists come as UTF-8, UTF-16 with a byte-order mark, or some
// single-byte code page; addresses are ASCII in all of them.
QString decodeText(const QByteArray &data)
{
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder::decoderForHtml(data);
        if (decoder.isValid())
            return decoder.decode(data);
    }
    if (isValidUtf8(data, true))
        return QString::fromUtf8(data);
    return QString::fromLatin1(data);
}

class EntryList {
public:
    explicit EntryList(const QUrl &base) : base_(base) {}

    void add(QStringView text)
    {
        const QString trimmed = text.trimmed().toString();
        if (trimmed.isEmpty())
            return;
        QUrl url(trimmed, QUrl::TolerantMode);
        if (url.isRelative())
            url = base_.resolved(url);
        if (!url.isValid() || !isStreamScheme(url.scheme()) || url.host().isEmpty())
            return;
        if (!entries_.contains(url))
            entries_.append(url);
    }
    QList<QUrl> take() { return std::move(entries_); }
    bool isEmpty() const { return entries_.isEmpty(); }

private:
    QUrl base_;
    QList<QUrl> entries_;
};

// ASX files are often written by hand: an address with a bare "&" breaks
// the XML, so such ampersands are escaped before reading.
QString escapeBareAmpersands(const QString &text)
{
    static const QRegularExpression bare(u"&(?!(?:amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);)"_s);
    QString escaped = text;
    escaped.replace(bare, u"&amp;"_s);
    return escaped;
}

QList<QUrl> readAsx(const QString &text, const QUrl &base)
{
    EntryList entries(base);
    QXmlStreamReader xml(escapeBareAmpersands(text));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Element and attribute names are case-insensitive in ASX.
        const QString name = xml.name().toString().toLower();
        if (name != u"ref" && name != u"entryref")
            continue;
        for (const QXmlStreamAttribute &attribute : xml.attributes())
            if (attribute.name().compare(u"href", Qt::CaseInsensitive) == 0)
                entries.add(attribute.value());
    }
    if (xml.hasError() && entries.isEmpty()) {
        // Broken beyond XML: pick the addresses out by pattern.
        static const QRegularExpression href(
            uR"(<\s*(?:entry)?ref\s[^>]*?href\s*=\s*["']?([^"'\s>]+))"_s,
            QRegularExpression::CaseInsensitiveOption);
        for (const auto &match : href.globalMatch(text))
            entries.add(match.capturedView(1));
    }
    return entries.take();
}

QList<QUrl> readXspf(const QString &text, const QUrl &base)
{
    EntryList entries(base);
    QXmlStreamReader xml(text);
    bool inTrack = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"track")
                inTrack = true;
            else if (inTrack && xml.name() == u"location")
                entries.add(xml.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"track") {
            inTrack = false;
        }
    }
    return entries.take();
}

QList<QUrl> readReference(const QString &text, const QUrl &base)
{
    EntryList entries(base);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.trimmed().startsWith(u"ref", Qt::CaseInsensitive))
            entries.add(line.mid(equals + 1));
    }
    return entries.take();
}

// Text playlists of the kinds read here start with "<" or "[" (after a
// byte-order mark and blanks); anything else is a stream or a page.
bool mayBePlaylist(QByteArrayView start)
{
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        return true;
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.sliced(3);
    for (const char c : start) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<' || c == '[';
    }
    return true; // nothing but blanks yet
}

} // namespace

bool isStreamScheme(const QString &scheme)
{
    static const QStringList schemes = {u"http"_s, u"https"_s, u"mms"_s,  u"mmsh"_s,
                                        u"mmst"_s, u"rtsp"_s,  u"rtmp"_s, u"rtmps"_s};
    return schemes.contains(scheme.toLower());
}

Playlist parsePlaylist(const QByteArray &data, const QUrl &base)
{
    const QString text = decodeText(data);
    const QStringView start = QStringView(text).trimmed();
    if (start.startsWith(u"[Reference]", Qt::CaseInsensitive))
        return {PlaylistKind::Reference, readReference(text, base)};
    if (!start.startsWith(u'<'))
        return {};

    // The first element decides; a prolog, comments or a doctype may precede it.
    static const QRegularExpression firstElement(uR"(<\s*([A-Za-z][\w:.-]*))"_s);
    for (const auto &match :
         firstElement.globalMatch(start.first(std::min<qsizetype>(start.size(), 4096)))) {
        const QString name = match.captured(1).toLower();
        if (name == u"asx")
            return {PlaylistKind::Asx, readAsx(text, base)};
        if (name == u"playlist")
            return {PlaylistKind::Xspf, readXspf(text, base)};
        break;
    }
    return {};
}

bool looksLikeOwnPlaylist(const QUrl &address)
{
    static const QRegularExpression suffix(u"\\.(asx|wax|wvx|wmx|xspf)$"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return suffix.match(address.path()).hasMatch();
}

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
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpPlaylistFetch::readSome);
    connect(reply_, &QNetworkReply::finished, this, &HttpPlaylistFetch::done);
}

void HttpPlaylistFetch::abort()
{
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
