#include "playback/Playlist.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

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

// A playlist names at most this many addresses worth trying; more lines
// than this are not looked at, nor addresses longer than a station's.
constexpr qsizetype kMaxEntries = 64;
constexpr int kMaxCandidates = 4 * kMaxEntries;
constexpr qsizetype kMaxAddress = 4096;

class EntryList {
public:
    explicit EntryList(const QUrl &base) : base_(base) {}

    void add(QStringView text) { add(text, base_); }
    void add(QStringView text, const QUrl &base)
    {
        const QStringView trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed.size() > kMaxAddress || candidates_ >= kMaxCandidates)
            return;
        ++candidates_;
        QUrl url(trimmed.toString(), QUrl::TolerantMode);
        if (url.isRelative())
            url = base.resolved(url);
        if (!url.isValid())
            return;
        // Only network addresses: a list from a server must not open local files.
        if (!isStreamScheme(url.scheme()) || url.host().isEmpty()) {
            if (!url.scheme().isEmpty() && !refused_.contains(url.scheme().toLower()))
                refused_.append(url.scheme().toLower());
            return;
        }
        if (!entries_.contains(url) && entries_.size() < kMaxEntries)
            entries_.append(url);
    }
    Playlist take(PlaylistKind kind) { return {kind, std::move(entries_), std::move(refused_)}; }

private:
    QUrl base_;
    QList<QUrl> entries_;
    QStringList refused_;
    int candidates_ = 0;
};

// Lines end in LF, CR LF or a bare CR, as whoever wrote the file liked.
template <typename Function> void forEachLine(QStringView text, Function &&function)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || text[i] == u'\n' || text[i] == u'\r') {
            function(text.sliced(start, i - start));
            if (i + 1 < n && text[i] == u'\r' && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
}

// Station files follow an address with text of their own on the same line
// (SHOUTcast writes "http://host:8002 sid=8"): the address is what comes
// before the first blank.
QStringView firstWord(QStringView text)
{
    text = text.trimmed();
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    return text.first(end);
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'-' || u == u':' || u == u'.';
    return c.isLetterOrNumber();
}

// The few entities hand-written ASX files use; anything else, a bare "&"
// included, stays as written.
QString decodeEntities(QStringView value)
{
    if (!value.contains(u'&'))
        return value.toString();
    static constexpr std::pair<QStringView, char16_t> kNamed[] = {
        {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''}};
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'&') {
            out += value[i];
            continue;
        }
        const QStringView rest = value.sliced(i + 1);
        bool done = false;
        for (const auto &[name, c] : kNamed) {
            if (rest.startsWith(name, Qt::CaseInsensitive)) {
                out += QChar(c);
                i += name.size();
                done = true;
                break;
            }
        }
        if (!done && rest.startsWith(u'#')) {
            const qsizetype end = rest.first(std::min<qsizetype>(rest.size(), 12)).indexOf(u';');
            if (end > 1) {
                const bool hex = rest[1] == u'x' || rest[1] == u'X';
                bool ok = false;
                const uint code =
                    rest.sliced(hex ? 2 : 1, end - (hex ? 2 : 1)).toUInt(&ok, hex ? 16 : 10);
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    const char32_t c = code;
                    out += QString::fromUcs4(&c, 1);
                    i += end + 1;
                    done = true;
                }
            }
        }
        if (!done)
            out += u'&';
    }
    return out;
}

// ASX files are written by hand, and real ones are seldom XML: names in any
// case, closing tags that do not match, bare "&", unquoted attributes, no
// closing root. So they are read as a stream of tags, in one pass, and
// every ref and entryref is kept in order.
Playlist readAsx(QStringView text, const QUrl &base)
{
    EntryList entries(base);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0)
            break;
        i = open + 1;
        if (text.sliced(i).startsWith(u"!--")) {
            const qsizetype close = text.indexOf(u"-->", i + 3);
            if (close < 0)
                break;
            i = close + 3;
            continue;
        }
        while (i < n && text[i].isSpace())
            ++i;
        const qsizetype nameStart = i;
        while (i < n && isNameChar(text[i]))
            ++i;
        const QStringView name = text.sliced(nameStart, i - nameStart);
        const bool wanted =
            (name.size() == 3 && name.compare(u"ref", Qt::CaseInsensitive) == 0) ||
            (name.size() == 8 && name.compare(u"entryref", Qt::CaseInsensitive) == 0);
        // Attributes up to the end of the tag; a "<" ends a tag left open.
        while (i < n && text[i] != u'>' && text[i] != u'<') {
            if (!isNameChar(text[i])) {
                ++i;
                continue;
            }
            const qsizetype attrStart = i;
            while (i < n && isNameChar(text[i]))
                ++i;
            const QStringView attribute = text.sliced(attrStart, i - attrStart);
            qsizetype j = i;
            while (j < n && text[j].isSpace())
                ++j;
            if (j >= n || text[j] != u'=')
                continue;
            i = j + 1;
            while (i < n && text[i].isSpace())
                ++i;
            qsizetype valueStart = i;
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                // A quote left open ends at the end of the tag or the line.
                const QChar quote = text[i];
                valueStart = ++i;
                while (i < n && text[i] != quote && text[i] != u'>' && text[i] != u'<' &&
                       text[i] != u'\n')
                    ++i;
            } else {
                while (i < n && !text[i].isSpace() && text[i] != u'>' && text[i] != u'<')
                    ++i;
            }
            const QStringView value = text.sliced(valueStart, i - valueStart);
            if (i < n && (text[i] == u'"' || text[i] == u'\''))
                ++i;
            if (wanted && value.size() <= kMaxAddress &&
                attribute.compare(u"href", Qt::CaseInsensitive) == 0)
                entries.add(decodeEntities(value));
        }
    }
    return entries.take(PlaylistKind::Asx);
}

// XSPF as players write it: a location may carry text after the address,
// and xml:base on any element applies to the locations inside it.
Playlist readXspf(QStringView text, const QUrl &base)
{
    EntryList entries(base);
    QXmlStreamReader xml(text.toString());
    QList<QUrl> bases{base};
    int inTrack = 0;
    int tracks = 0;
    // Real lists nest five deep and name a few tracks; past these bounds
    // the rest is not worth the time.
    while (!xml.atEnd() && bases.size() < 32 && tracks < kMaxCandidates) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            QUrl here = bases.last();
            const QStringView xmlBase =
                xml.attributes().value(u"http://www.w3.org/XML/1998/namespace"_s, u"base"_s);
            if (!xmlBase.isEmpty())
                here = here.resolved(QUrl(xmlBase.trimmed().toString(), QUrl::TolerantMode));
            if (inTrack > 0 && xml.name() == u"location") {
                const QString location = xml.readElementText(QXmlStreamReader::SkipChildElements);
                entries.add(firstWord(location), here);
                continue; // its end element is read
            }
            if (xml.name() == u"track") {
                ++inTrack;
                ++tracks;
            }
            bases.append(here);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"track" && inTrack > 0)
                --inTrack;
            if (bases.size() > 1)
                bases.removeLast();
        }
    }
    return entries.take(PlaylistKind::Xspf);
}

Playlist readReference(QStringView text, const QUrl &base)
{
    EntryList entries(base);
    forEachLine(text, [&](QStringView line) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.trimmed().startsWith(u"ref", Qt::CaseInsensitive))
            entries.add(line.sliced(equals + 1));
    });
    return entries.take(PlaylistKind::Reference);
}

// "FileN=address" lines, tried in the order of N.
Playlist readPls(QStringView text, const QUrl &base)
{
    QList<std::pair<int, QStringView>> files;
    forEachLine(text, [&](QStringView line) {
        line = line.trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 5 || !line.startsWith(u"file", Qt::CaseInsensitive) ||
            files.size() >= 4 * kMaxEntries)
            return;
        bool ok = false;
        const int number = line.sliced(4, equals - 4).trimmed().toInt(&ok);
        if (ok)
            files.append({number, firstWord(line.sliced(equals + 1))});
    });
    std::stable_sort(files.begin(), files.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    EntryList entries(base);
    for (const auto &file : files)
        entries.add(file.second);
    return entries.take(PlaylistKind::Pls);
}

// The whole number at the start of a tag's value ("9.98" gives 9).
qint64 leadingNumber(QStringView value)
{
    qsizetype end = 0;
    while (end < value.size() && end < 12 && value[end].isDigit())
        ++end;
    return end == 0 ? -1 : value.first(end).toLongLong();
}

// HLS, which the library plays, but only once it has been read here: a
// master list names the lists to read next, and a media list is fit for
// the library only when its reloads come at a sane pace. The library
// paces the reloads of a live list by its target duration: with none, or
// one under a second, it reloads as fast as the server answers.
Playlist readHls(QStringView text, const QUrl &base)
{
    EntryList variants(base);
    QList<QString> renditions;
    bool master = false;
    bool variantNext = false;
    bool live = true;
    qint64 target = -1;
    forEachLine(text, [&](QStringView line) {
        line = line.trimmed();
        if (line.startsWith(u"#EXT-X-STREAM-INF", Qt::CaseInsensitive)) {
            master = true;
            variantNext = true;
        } else if (line.startsWith(u"#EXT-X-MEDIA:", Qt::CaseInsensitive)) {
            // An audio rendition apart from the variants: the sound may be there.
            static const QRegularExpression uri(u"URI=\"([^\"]*)\""_s);
            if (line.contains(u"TYPE=AUDIO", Qt::CaseInsensitive) &&
                renditions.size() < kMaxEntries)
                if (const auto match = uri.match(line); match.hasMatch())
                    renditions.append(match.captured(1));
        } else if (line.startsWith(u"#EXT-X-TARGETDURATION:", Qt::CaseInsensitive)) {
            target = leadingNumber(line.sliced(22).trimmed());
        } else if (line.startsWith(u"#EXT-X-ENDLIST", Qt::CaseInsensitive)) {
            live = false;
        } else if (variantNext && !line.isEmpty() && !line.startsWith(u'#')) {
            variants.add(firstWord(line));
            variantNext = false;
        }
    });
    if (master) {
        for (const QString &rendition : renditions)
            variants.add(rendition);
        return variants.take(PlaylistKind::HlsVariants);
    }
    Playlist playlist{PlaylistKind::Hls, {}, {}};
    playlist.fit = !live || target >= 1;
    return playlist;
}

// Plain and extended M3U, or HLS.
Playlist readM3u(QStringView text, const QUrl &base)
{
    EntryList entries(base);
    bool hls = false;
    forEachLine(text, [&](QStringView line) {
        line = line.trimmed();
        if (line.startsWith(u"#EXT-X-", Qt::CaseInsensitive))
            hls = true;
        else if (!hls && !line.isEmpty() && !line.startsWith(u'#'))
            entries.add(firstWord(line));
    });
    return hls ? readHls(text, base) : entries.take(PlaylistKind::M3u);
}

constexpr const char *kAddressStarts[] = {"http://", "https://", "mms://",  "mmsh://",
                                          "mmst://", "rtsp://",  "rtmp://", "rtmps://"};

bool startsWithStreamAddress(QStringView start)
{
    for (const char *scheme : kAddressStarts)
        if (start.startsWith(QLatin1StringView(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

// Where a format's mark may stand after a line or two of something else.
constexpr qsizetype kHeadLines = 16;

// A PLS whose "[playlist]" follows a stray line or two (a title, a blank
// key): the first section header decides.
bool plsSectionFollows(QStringView text)
{
    if (text.startsWith(u'<'))
        return false;
    qsizetype lines = 0;
    bool found = false;
    bool decided = false;
    forEachLine(text.first(std::min<qsizetype>(text.size(), 4096)), [&](QStringView line) {
        line = line.trimmed();
        if (decided || ++lines > kHeadLines || !line.startsWith(u'['))
            return;
        decided = true;
        found = line.compare(u"[playlist]", Qt::CaseInsensitive) == 0;
    });
    return found;
}

// M3U with or without its "#EXTM3U" (in any case), or starting right with
// "#EXTINF": comment lines, then an address.
bool looksLikeM3u(QStringView text)
{
    if (text.startsWith(u"#EXT", Qt::CaseInsensitive))
        return true;
    qsizetype lines = 0;
    bool found = false;
    bool decided = false;
    forEachLine(text.first(std::min<qsizetype>(text.size(), 4096)), [&](QStringView line) {
        line = line.trimmed();
        if (decided || ++lines > kHeadLines || line.isEmpty() || line.startsWith(u'#'))
            return;
        decided = true;
        found = startsWithStreamAddress(line);
    });
    return found;
}

} // namespace

bool isStreamScheme(const QString &scheme)
{
    static const QStringList schemes = {u"http"_s, u"https"_s, u"mms"_s,  u"mmsh"_s,
                                        u"mmst"_s, u"rtsp"_s,  u"rtmp"_s, u"rtmps"_s};
    return schemes.contains(scheme.toLower());
}

// Text playlists are text from their first byte, whatever line comes
// first; streams carry control bytes within their first frames.
bool mayBePlaylist(QByteArrayView start)
{
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        return true;
    for (const char c : start.first(std::min<qsizetype>(start.size(), 1024))) {
        const auto u = uchar(c);
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') || u == 0x7F)
            return false;
    }
    return true;
}

Playlist parsePlaylist(const QByteArray &data, const QUrl &base)
{
    const QString text = decodeText(data);
    QStringView start = QStringView(text).trimmed();
    if (start.startsWith(u'\uFEFF'))
        start = start.sliced(1).trimmed();
    if (start.startsWith(u"[Reference]", Qt::CaseInsensitive))
        return readReference(start, base);
    if (start.startsWith(u"[playlist]", Qt::CaseInsensitive) || plsSectionFollows(start))
        return readPls(start, base);
    if (looksLikeM3u(start))
        return readM3u(start, base);
    if (!start.startsWith(u'<'))
        return {};

    // The first element decides; a prolog, comments or a doctype may precede it.
    const QStringView head = start.first(std::min<qsizetype>(start.size(), 4096));
    for (qsizetype i = head.indexOf(u'<'); i >= 0; i = head.indexOf(u'<', i + 1)) {
        qsizetype j = i + 1;
        while (j < head.size() && head[j].isSpace())
            ++j;
        if (j >= head.size() || !head[j].isLetter())
            continue;
        qsizetype end = j;
        while (end < head.size() && isNameChar(head[end]))
            ++end;
        const QStringView name = head.sliced(j, end - j);
        if (name.compare(u"asx", Qt::CaseInsensitive) == 0)
            return readAsx(start, base);
        if (name.compare(u"playlist", Qt::CaseInsensitive) == 0)
            return readXspf(start, base);
        break;
    }
    return {};
}

bool looksLikeOwnPlaylist(const QUrl &address)
{
    static const QRegularExpression suffix(u"\\.(asx|wax|wvx|wmx|xspf|m3u|m3u8|pls)$"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return suffix.match(address.path()).hasMatch();
}

} // namespace arvel
