/*
 * Runs table-driven checks on the playlist reader: parsePlaylist, which turns the bytes of a list
 * and the address it came from into a kind, entries and a fit flag, and two quicker questions,
 * asked of an address alone and of the first bytes alone. Qt Test calls each function ending in
 * _data first to declare columns and fill rows, then runs its partner once per row. The partner
 * fetches the columns by name, so a renamed column or a changed type has to change in both places.
 * Rows share no state and can be reordered or run singly. Some lists are read from files below the
 * directory in ARVEL_TEST_DATA, which must be set before the run.
 */
#include <QFile>
#include <QTest>

#include "playback/Playlist.h"

using namespace Qt::StringLiterals;
using arvel::Playlist;
using arvel::PlaylistKind;

namespace {

// Reads a whole list from the player directory of the test data, byte for byte, since encodings
// and line ends are part of what is tested. The data functions call this while building their
// rows.
QByteArray fixture(const QString &name)
{
    // With ARVEL_TEST_DATA unset the variable reads as empty and the path becomes /player/<name>,
    // so the open below most likely fails.
    QFile file(qEnvironmentVariable("ARVEL_TEST_DATA") + u"/player/"_s + name);
    // qFatal ends the whole program instead of failing one row: an empty array returned here would
    // look like a parser fault.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test fixture %s", qPrintable(name));
    return file.readAll();
}

const QUrl kBase(u"http://radio.example.net/lists/station.asx"_s);

} // namespace

class TestPlaylist : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void readsHls_data();
    void readsHls();
    void recognisesByName_data();
    void recognisesByName();
    void tellsTextFromStreams_data();
    void tellsTextFromStreams();
    void keepsOnlyStationSchemes_data();
    void keepsOnlyStationSchemes();
    void hostileInputStaysBounded_data();
    void hostileInputStaysBounded();
};

// Each row gives the raw bytes, the kind they must be recognised as, and the addresses in the
// order they must come out. The rows go format by format, with the plain form of most formats
// ahead of its odd forms.
void TestPlaylist::parses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<PlaylistKind>("kind");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("asx")
        << QByteArray("<asx version=\"3.0\"><entry><ref href=\"http://a.example.net/live\"/>"
                      "</entry></asx>")
        << PlaylistKind::Asx << QStringList{u"http://a.example.net/live"_s};
    // Tag and attribute names match in any case, and a declaration and a comment may stand before
    // the root. The entryref takes its place among the refs in document order, third of four,
    // rather than being gathered at the end.
    QTest::newRow("asx upper case, entries in order, entryref")
        << QByteArray(
               "<?xml version=\"1.0\"?>\r\n<!-- list -->\r\n<ASX VERSION=\"3.0\"><TITLE>T</TITLE>"
               "<ENTRY><REF HREF=\"mms://a.example.net/one\"/><REF "
               "HREF=\"http://a.example.net/two\"/></ENTRY>"
               "<ENTRYREF HREF=\"http://a.example.net/more.asx\"/>"
               "<Entry><Ref Href=\"http://b.example.net/three\"/></Entry></ASX>")
        << PlaylistKind::Asx
        << QStringList{u"mms://a.example.net/one"_s, u"http://a.example.net/two"_s,
                       u"http://a.example.net/more.asx"_s, u"http://b.example.net/three"_s};
    // &amp; is decoded to & while the bare & before q=1 is kept as it is, so one address may mix
    // both. A strict XML reader would stop at the bare one.
    QTest::newRow("asx bare ampersand beside an escaped one")
        << QByteArray("<asx version=\"3.0\"><entry><ref "
                      "href=\"http://a.example.net/s?id=5&amp;fmt=mp3&q=1\"/>"
                      "</entry></asx>")
        << PlaylistKind::Asx << QStringList{u"http://a.example.net/s?id=5&fmt=mp3&q=1"_s};
    QTest::newRow("asx utf-16 with byte-order mark")
        << fixture(u"utf16.asx"_s) << PlaylistKind::Asx
        << QStringList{u"http://stream.example.net:8000/live?type=.mp3&q=1"_s};
    QTest::newRow("asx beyond xml") << fixture(u"broken.asx"_s) << PlaylistKind::Asx
                                    << QStringList{u"mms://wm.example.net/radio?x=1&y=2"_s,
                                                   u"http://backup.example.net/radio.mp3"_s,
                                                   u"http://third.example.net/live"_s};
    QTest::newRow("asx relative, local and duplicate entries")
        << QByteArray("<asx version=\"3.0\"><entry><ref href=\"../live.mp3\"/><ref "
                      "href=\"file:///etc/passwd\"/>"
                      "<ref href=\"/live.mp3\"/><ref href=\"javascript:alert(1)\"/><ref "
                      "href=\"\"/></entry></asx>")
        << PlaylistKind::Asx << QStringList{u"http://radio.example.net/live.mp3"_s};
    // The kind comes from the root element, not from finding entries: an empty list is still Asx,
    // which differs from None.
    QTest::newRow("asx without entries")
        << QByteArray("<asx version=\"3.0\"><title>x</title></asx>") << PlaylistKind::Asx
        << QStringList{};

    // Blanks around a location are trimmed, and a relative location resolves against the base.
    // Neither the list's title nor the track's title may end up among the entries.
    QTest::newRow("xspf") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                                        "  <title>Станция</title>\n  <trackList>\n"
                                        "    <track><title>Main</title><location> "
                                        "http://a.example.net/main.ogg </location></track>\n"
                                        "    <track><location>backup.mp3</location></track>\n"
                                        "  </trackList>\n</playlist>\n")
                          << PlaylistKind::Xspf
                          << QStringList{u"http://a.example.net/main.ogg"_s,
                                         u"http://radio.example.net/lists/backup.mp3"_s};
    // A location directly under playlist is not a track's address, so it must give no entry.
    QTest::newRow("xspf location outside a track")
        << QByteArray("<playlist xmlns=\"http://xspf.org/ns/0/\"><location>http://x.example.net/"
                      "</location><trackList/></playlist>")
        << PlaylistKind::Xspf << QStringList{};

    QTest::newRow("reference")
        << QByteArray("[Reference]\r\nRef1=http://wm.example.net/radio?MSWMExt=.asf\r\n"
                      "Ref2=http://wm2.example.net/radio?MSWMExt=.asf\r\n")
        << PlaylistKind::Reference
        << QStringList{u"http://wm.example.net/radio?MSWMExt=.asf"_s,
                       u"http://wm2.example.net/radio?MSWMExt=.asf"_s};
    // The byte-order mark, the blanks and the empty line before the section name are skipped.
    // Blanks around the equals sign are dropped, and Title is not mistaken for an entry.
    QTest::newRow("reference, lower case after blanks")
        << QByteArray("\xEF\xBB\xBF \r\n[reference]\nref1 = mms://wm.example.net/radio\nTitle=x\n")
        << PlaylistKind::Reference << QStringList{u"mms://wm.example.net/radio"_s};

    QTest::newRow("asx that is no xml: mismatched close, bare &, unquoted, no root close")
        << fixture(u"mismatched.asx"_s) << PlaylistKind::Asx
        << QStringList{
               u"http://mirror1.example.net:8000/live"_s, u"http://mirror2.example.net:8000/live"_s,
               u"http://mirror3.example.net/live"_s, u"mms://mirror4.example.net/live?a=1&b=2"_s};
    // Three spellings in one list. The first ref has blanks around the equals sign and single
    // quotes; in the second, &#38; becomes & and &#x32; becomes the digit 2, giving x=1&y=2; the
    // third never closes its quote, so its value ends at the > of the tag.
    QTest::newRow("asx attribute blanks, single quotes, entities, open quote at the tag end")
        << QByteArray("<asx><entry><ref href = 'http://a.example.net/1' /><ref\n"
                      "HREF=\"http://a.example.net/2?x=1&#38;y=&#x32;\"><ref "
                      "href=\"http://a.example.net/3>"
                      "</entry>")
        << PlaylistKind::Asx
        << QStringList{u"http://a.example.net/1"_s, u"http://a.example.net/2?x=1&y=2"_s,
                       u"http://a.example.net/3"_s};
    // Scanning the text for href alone would find three addresses here. Only the one inside a real
    // tag counts, not the words in the title or the tag inside the comment.
    QTest::newRow("asx commented-out ref and ref text in a title")
        << QByteArray("<asx><title>use ref href=http://x.example.net/</title>"
                      "<!-- <ref href=\"http://old.example.net/\"/> -->"
                      "<entry><ref href=\"http://a.example.net/live\"/></entry></asx>")
        << PlaylistKind::Asx << QStringList{u"http://a.example.net/live"_s};

    QTest::newRow("xspf with xml:base and text after the address")
        << fixture(u"based.xspf"_s) << PlaylistKind::Xspf
        << QStringList{u"http://main.example.net:8000"_s,
                       u"http://backup.example.net/mounts/live.mp3"_s,
                       u"http://cdn.example.net/radio/low.mp3"_s};

    // Line ends of both sorts may be mixed in one list. The #EXTINF lines are skipped, and the
    // carriage return after backup.mp3 must not become part of the address.
    QTest::newRow("m3u") << QByteArray("#EXTM3U\n#EXTINF:-1,Radio\nhttp://a.example.net/live\n"
                                       "#EXTINF:-1,Backup\r\nbackup.mp3\r\n")
                         << PlaylistKind::M3u
                         << QStringList{u"http://a.example.net/live"_s,
                                        u"http://radio.example.net/lists/backup.mp3"_s};
    // A lone carriage return ends a line too. Without that rule the two addresses would run
    // together as one. There is no #EXTM3U here, so the address lines alone make the list an M3u.
    QTest::newRow("m3u without header, bare cr")
        << QByteArray("http://a.example.net/live\rhttp://b.example.net/live\r") << PlaylistKind::M3u
        << QStringList{u"http://a.example.net/live"_s, u"http://b.example.net/live"_s};
    // The #EXT-X- tag turns an ordinary m3u into Hls. Its segments are not reported as entries:
    // seg0.ts is a piece of one stream, not a station address.
    QTest::newRow("hls goes to the library")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n")
        << PlaylistKind::Hls << QStringList{};
    QTest::newRow("pls") << QByteArray(
                                "[playlist]\nNumberOfEntries=1\nFile1=http://a.example.net/live\n")
                         << PlaylistKind::Pls << QStringList{u"http://a.example.net/live"_s};
    QTest::newRow("pls with bare cr, files out of order")
        << fixture(u"cr.pls"_s) << PlaylistKind::Pls
        << QStringList{u"http://main.example.net:8000/live"_s,
                       u"http://backup.example.net:8000/live"_s};
    // The section name and the File key match in any case after an empty line, and the blanks
    // around the equals sign and after the address are dropped.
    QTest::newRow("pls lower case, blanks, crlf")
        << QByteArray("\r\n[Playlist]\r\nfile1 = http://a.example.net/live \r\n")
        << PlaylistKind::Pls << QStringList{u"http://a.example.net/live"_s};

    // Station files as servers really write them.
    QTest::newRow("pls, SHOUTcast mirrors with text after the address")
        << fixture(u"shoutcast.pls"_s) << PlaylistKind::Pls
        << QStringList{u"http://main.example.net:8000/stream"_s,
                       u"http://mirror.example.net:8002"_s, u"http://third.example.net:8000/;"_s};
    QTest::newRow("pls after a stray line")
        << fixture(u"stray-line.pls"_s) << PlaylistKind::Pls
        << QStringList{u"http://main.example.net:8000/live"_s,
                       u"http://backup.example.net:8000/live"_s};
    QTest::newRow("xspf after blank lines")
        << fixture(u"blank-first.xspf"_s) << PlaylistKind::Xspf
        << QStringList{u"http://main.example.net:8000/live.ogg"_s,
                       u"http://backup.example.net/live.ogg"_s};
    QTest::newRow("m3u starting with #EXTINF")
        << fixture(u"headerless.m3u"_s) << PlaylistKind::M3u
        << QStringList{u"http://main.example.net:8000/live"_s,
                       u"http://backup.example.net:8000/live"_s};
    // The address ends at the first blank, so " sid=8" is left out instead of being encoded into
    // the address.
    QTest::newRow("m3u, header in lower case, text after the address")
        << QByteArray("#extm3u\nhttp://a.example.net:8002 sid=8\n") << PlaylistKind::M3u
        << QStringList{u"http://a.example.net:8002"_s};
    // A leading line with # that is no known tag, and the empty line after it, do not stop the
    // search for the format.
    QTest::newRow("m3u after a comment line")
        << QByteArray("# made by hand\n\nhttp://a.example.net/live\n") << PlaylistKind::M3u
        << QStringList{u"http://a.example.net/live"_s};
    // [playlist] with more words behind it on the line is not a section header, so an error
    // message that mentions it stays None.
    QTest::newRow("text that is no playlist")
        << QByteArray("Service temporarily unavailable\n[playlist] comes later\n")
        << PlaylistKind::None << QStringList{};
    // Markup alone is not enough: a server's error page begins with < just as asx and xspf do, and
    // must give None.
    QTest::newRow("html page") << QByteArray("<!DOCTYPE html><html><body>Not found</body></html>")
                               << PlaylistKind::None << QStringList{};
    // The length is passed because the bytes contain zeros. Without it the array would end at the
    // first zero, after four bytes.
    QTest::newRow("mp3 bytes") << QByteArray("\xFF\xFB\x90\x64\x00\x00\x00", 7)
                               << PlaylistKind::None << QStringList{};
    QTest::newRow("empty") << QByteArray() << PlaylistKind::None << QStringList{};
}

// Compares the kind first, then the addresses as one list of strings, so a missing, extra, doubled
// or misplaced entry fails the row, and a wrong kind is reported before the entries that follow
// from it.
void TestPlaylist::parses()
{
    QFETCH(QByteArray, data);
    QFETCH(PlaylistKind, kind);
    QFETCH(QStringList, entries);

    const Playlist playlist = arvel::parsePlaylist(data, kBase);
    QCOMPARE(playlist.kind, kind);
    QStringList found;
    for (const QUrl &url : playlist.entries)
        found.append(url.toString());
    QCOMPARE(found, entries);
}

// Besides kind and entries, these rows state the fit flag, which depends on how a live list says
// it should be reloaded. A media list gives no entries; a master list gives the addresses of its
// variants.
void TestPlaylist::readsHls_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<PlaylistKind>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("fit"); // for the library to reload

    // The common head of the live rows. None of them adds #EXT-X-ENDLIST, the tag that marks a
    // list as finished, so a player has to keep reloading them.
    const QByteArray live = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n";
    QTest::newRow("finished list")
        << fixture(u"hls/index.m3u8"_s) << PlaylistKind::Hls << QStringList{} << true;
    // A segment of 6.4 s under a target of 6 is ordinary, as HLS compares the rounded duration,
    // and it must not make the list unfit.
    QTest::newRow("live, target 6 s")
        << live + "#EXT-X-TARGETDURATION:6\n#EXTINF:6.4,\na.ts\n#EXTINF:5.9,\nb.ts\n"
        << PlaylistKind::Hls << QStringList{} << true;
    // A target duration is enough to pace reloads, so a live list that has no segments yet is fit
    // all the same.
    QTest::newRow("live, no segments yet") << live + "#EXT-X-TARGETDURATION:10\n"
                                           << PlaylistKind::Hls << QStringList{} << true;
    // The library would reload these as fast as the server answers.
    QTest::newRow("live, target 0") << live + "#EXT-X-TARGETDURATION:0\n#EXTINF:0,\na.ts\n"
                                    << PlaylistKind::Hls << QStringList{} << false;
    // With no target duration there is nothing to derive a reload interval from, and the 6 s of
    // the segment does not stand in for it.
    QTest::newRow("live, no target") << live + "#EXTINF:6,\na.ts\n"
                                     << PlaylistKind::Hls << QStringList{} << false;
    // 0.9 is above zero but below one second, and counts as unfit just like 0. A check for zero
    // alone would let it through.
    QTest::newRow("live, target under a second")
        << live + "#EXT-X-TARGETDURATION:0.9\n#EXTINF:0.9,\na.ts\n"
        << PlaylistKind::Hls << QStringList{} << false;
    // The segments' own durations do not pace the reloads.
    QTest::newRow("live, segments of 0 s") << live + "#EXT-X-TARGETDURATION:6\n#EXTINF:0,\na.ts\n"
                                           << PlaylistKind::Hls << QStringList{} << true;
    // The audio rendition stands first in the list but must come out last, after both variants in
    // their own order. The relative addresses resolve against the base, and the query ?id=1 is
    // kept.
    QTest::newRow("master: variants in order, then the audio rendition")
        << QByteArray("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\","
                      "URI=\"audio/index.m3u8\"\n"
                      "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\n"
                      "hi/chunklist.m3u8?id=1\n"
                      "#EXT-X-STREAM-INF:BANDWIDTH=48000\nhttp://cdn.example.net/lo\n")
        << PlaylistKind::HlsVariants
        << QStringList{u"http://radio.example.net/lists/hi/chunklist.m3u8?id=1"_s,
                       u"http://cdn.example.net/lo"_s,
                       u"http://radio.example.net/lists/audio/index.m3u8"_s}
        << true;
    // The local address is left out, yet the list is still recognised as a master list: the kind
    // follows the tag, not the number of entries left.
    QTest::newRow("master naming a local file")
        << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd\n")
        << PlaylistKind::HlsVariants << QStringList{} << true;
}

// Same comparison as in parses, with the fit flag checked last, since it means little when the
// kind is already wrong.
void TestPlaylist::readsHls()
{
    QFETCH(QByteArray, data);
    QFETCH(PlaylistKind, kind);
    QFETCH(QStringList, entries);
    QFETCH(bool, fit);

    const Playlist playlist = arvel::parsePlaylist(data, kBase);
    QCOMPARE(playlist.kind, kind);
    QStringList found;
    for (const QUrl &url : playlist.entries)
        found.append(url.toString());
    QCOMPARE(found, entries);
    QCOMPARE(playlist.fit, fit);
}

// The question is answered from the address alone, before anything is fetched. The ending of the
// path decides, in any case, and a query after it is ignored.
void TestPlaylist::recognisesByName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("own");

    QTest::newRow("asx") << u"http://a.example.net/radio.asx"_s << true;
    QTest::newRow("upper case, query") << u"http://a.example.net/RADIO.ASX?id=3"_s << true;
    QTest::newRow("wax") << u"http://a.example.net/radio.wax"_s << true;
    QTest::newRow("xspf") << u"https://a.example.net/list.xspf"_s << true;
    QTest::newRow("m3u") << u"http://a.example.net/radio.m3u"_s << true;
    QTest::newRow("pls") << u"http://a.example.net/radio.PLS"_s << true;
    QTest::newRow("hls, read before the library gets it")
        << u"http://a.example.net/radio.m3u8"_s << true;
    QTest::newRow("stream") << u"http://a.example.net:8000/live"_s << false;
    // The path here ends in /get. An ending found only in the query says nothing about what the
    // server returns, so the address is treated as a stream.
    QTest::newRow("asx in the query only") << u"http://a.example.net/get?f=radio.asx"_s << false;
}

void TestPlaylist::recognisesByName()
{
    QFETCH(QString, address);
    QFETCH(bool, own);
    QCOMPARE(arvel::looksLikeOwnPlaylist(QUrl(address)), own);
}

// Each row is the start of a reply, possibly cut anywhere, such as "[playl". The answer is whether
// it may still turn out to be a list, not which format it has.
void TestPlaylist::tellsTextFromStreams_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("text");

    QTest::newRow("pls") << QByteArray("[playlist]\r\nFile1=http://a/") << true;
    QTest::newRow("a line before the pls") << QByteArray("Title=Станция\n[playl") << true;
    QTest::newRow("address") << QByteArray("http://a.example.net/") << true;
    // These letters are not valid UTF-8 (0xD0 followed by 0xE0), so a UTF-8 check cannot be what
    // tells text from audio.
    QTest::newRow("windows-1251 text") << QByteArray("Title1=\xD0\xE0\xE4\xE8\xEE\n") << true;
    // The zeros would look binary, but the byte-order mark FF FE explains them. The mp3 and aac
    // rows below start with FF as well, so the first byte alone cannot decide.
    QTest::newRow("utf-16") << QByteArray("\xFF\xFE<\0a\0s\0x\0", 10) << true;
    // With no bytes yet nothing rules a playlist out, so the answer is true and the caller can go
    // on reading.
    QTest::newRow("nothing yet") << QByteArray() << true;
    QTest::newRow("mp3 frame") << QByteArray("\xFF\xFB\x90\x64\x00\x00", 6) << false;
    // Starts with readable letters, like the ogg row after it. The control bytes behind them are
    // what show that it is not text.
    QTest::newRow("id3 tag") << QByteArray("ID3\x04\x00\x00\x00\x00\x01", 9) << false;
    QTest::newRow("ogg page") << QByteArray("OggS\x00\x02", 6) << false;
    QTest::newRow("aac frame") << QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) << false;
}

void TestPlaylist::tellsTextFromStreams()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, text);
    QCOMPARE(arvel::mayBePlaylist(start), text);
}

// Each row is one address as a list would name it and the form in which it must come out, or an
// empty string when it must be dropped.
void TestPlaylist::keepsOnlyStationSchemes_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kept"); // empty when left out

    for (const char *address :
         {"http://a.example.net/live", "https://a.example.net/live", "mms://a.example.net/live",
          "mmsh://a.example.net/live", "mmst://a.example.net/live", "rtsp://a.example.net/live",
          "rtmp://a.example.net/live", "rtmps://a.example.net/live", "HTTP://a.example.net/live"})
        QTest::newRow(address) << QString::fromLatin1(address)
                               << QString::fromLatin1(address).replace(u"HTTP"_s, u"http"_s);
    // A path is a path on the list's own server.
    QTest::newRow("/dev/zero") << u"/dev/zero"_s << u"http://radio.example.net/dev/zero"_s;
    // Nothing local, nothing that reaches other services.
    for (const char *address :
         {"gopher://127.0.0.1:6379/_FLUSHALL", "file:///etc/passwd", "file://localhost/etc/passwd",
          "fd://0", "lavfi://sine", "edl://a.mp3,0,10", "concat:a.mp3|b.mp3",
          "archive:///tmp/a.zip", "memory://data", "data:audio/mpeg;base64,AAAA",
          "ftp://a.example.net/x.mp3", "smb://a.example.net/x.mp3", "tcp://127.0.0.1:25",
          "udp://127.0.0.1:53", "dict://127.0.0.1:11211/stats", "javascript:alert(1)",
          "av://lavfi:sine", "http:///nohost"})
        QTest::newRow(address) << QString::fromLatin1(address) << QString();
}

// Puts the same entry into an m3u, a pls and an asx list, because the rule on schemes has to hold
// whichever format carried the address.
void TestPlaylist::keepsOnlyStationSchemes()
{
    QFETCH(QString, entry);
    QFETCH(QString, kept);
    // The list lies at the root of its server here, unlike kBase. The /dev/zero row gives the same
    // result with either, since a path that starts with a slash replaces the whole path.
    const QUrl base(u"http://radio.example.net/list.m3u"_s);
    for (const QByteArray &list :
         {"#EXTM3U\n" + entry.toUtf8() + "\n", "[playlist]\nFile1=" + entry.toUtf8() + "\n",
          "<asx><ref href=\"" + entry.toUtf8() + "\"/></asx>"}) {
        const Playlist playlist = arvel::parsePlaylist(list, base);
        // The number is checked first, so the call to first() below never meets an empty list.
        QCOMPARE(playlist.entries.size(), kept.isEmpty() ? 0 : 1);
        // A dropped address must also be listed in refused, but this is asked only of valid
        // addresses with :// in them. For forms such as concat:a.mp3|b.mp3 or data: it is enough
        // that no entry came out.
        if (!kept.isEmpty())
            QCOMPARE(playlist.entries.first().toString(), kept);
        else if (entry.contains(u"://"_s) && QUrl(entry).isValid())
            QCOMPARE(playlist.refused.size(), 1);
    }
}

// Inputs that make a careless parser slow, deep or greedy: unclosed tags and quotes, one huge
// address, very many entries, deep nesting. Each row states how many entries may come out.
void TestPlaylist::hostileInputStaysBounded_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("entries");

    // Appends whole units until the text has at least 256 KiB, so it can exceed that by a little
    // less than one unit. The head is taken by value because it grows into the result.
    const auto repeated = [](QByteArray head, const QByteArray &unit) {
        while (head.size() < 256 * 1024)
            head += unit;
        return head;
    };
    // No tag is ever closed and none has an href, so there is nothing to return. A search for the
    // closing > that starts again at each <ref would take quadratic time.
    QTest::newRow("asx <ref <ref") << repeated("<asx>", "<ref ") << 0;
    // Every repeat carries the same short relative address, so one entry is left however the
    // quotes pair up.
    QTest::newRow("asx open quotes") << repeated("<asx><ref href=\"", "\"<ref href=\"a ") << 1;
    // Each unit has 36 characters, which makes some 7,280 refs. They all name the same address,
    // and repeats collapse to one entry.
    QTest::newRow("asx 10,000 distinct refs")
        << repeated("<asx>", "<ref href=\"http://a.example.net/x\"/>") << 1;
    // An address this long is dropped whole. Cutting it short would give an address the list never
    // named.
    QTest::newRow("m3u one 256 KiB address") << repeated("#EXTM3U\nhttp://a/", "x") << 0;
    // Built apart from repeated, because each address needs its own number: identical ones would
    // collapse to one entry and never reach the limit.
    QByteArray many = "#EXTM3U\n";
    for (int i = 0; i < 1000; ++i)
        many += "http://a.example.net/" + QByteArray::number(i) + "\n";
    QTest::newRow("m3u 1,000 addresses: the first 64") << many << 64;
    // Each unit opens a track and closes none, giving about 9,360 levels with a base address on
    // each. A parser that called itself per level would need as many stack frames. No location
    // appears, so there are no entries.
    QTest::newRow("xspf nested 10,000 deep")
        << repeated("<playlist><trackList>", "<track xml:base=\"http://a/\">") << 0;
}

// Looks at the number of entries alone, not at the kind or which addresses were kept.
void TestPlaylist::hostileInputStaysBounded()
{
    QFETCH(QByteArray, data);
    QFETCH(int, entries);
    // Their timings are in the playlist benchmark; here, what comes out.
    QCOMPARE(arvel::parsePlaylist(data, kBase).entries.size(), entries);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlaylist)
#include "test_playlist.moc"
