#include <QFile>
#include <QTest>

#include "playback/Playlist.h"

using namespace Qt::StringLiterals;
using arvel::Playlist;
using arvel::PlaylistKind;

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(qEnvironmentVariable("ARVEL_TEST_DATA") + u"/player/"_s + name);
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
    void recognisesByName_data();
    void recognisesByName();
};

void TestPlaylist::parses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<PlaylistKind>("kind");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("asx")
        << QByteArray("<asx version=\"3.0\"><entry><ref href=\"http://a.example.net/live\"/>"
                      "</entry></asx>")
        << PlaylistKind::Asx << QStringList{u"http://a.example.net/live"_s};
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
    QTest::newRow("asx without entries")
        << QByteArray("<asx version=\"3.0\"><title>x</title></asx>") << PlaylistKind::Asx
        << QStringList{};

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
    QTest::newRow("reference, lower case after blanks")
        << QByteArray("\xEF\xBB\xBF \r\n[reference]\nref1 = mms://wm.example.net/radio\nTitle=x\n")
        << PlaylistKind::Reference << QStringList{u"mms://wm.example.net/radio"_s};

    // The library reads these itself.
    QTest::newRow("m3u") << QByteArray("#EXTM3U\nhttp://a.example.net/live\n") << PlaylistKind::None
                         << QStringList{};
    QTest::newRow("pls") << QByteArray("[playlist]\nFile1=http://a.example.net/live\n")
                         << PlaylistKind::None << QStringList{};
    QTest::newRow("html page") << QByteArray("<!DOCTYPE html><html><body>Not found</body></html>")
                               << PlaylistKind::None << QStringList{};
    QTest::newRow("mp3 bytes") << QByteArray("\xFF\xFB\x90\x64\x00\x00\x00", 7)
                               << PlaylistKind::None << QStringList{};
    QTest::newRow("empty") << QByteArray() << PlaylistKind::None << QStringList{};
}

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

void TestPlaylist::recognisesByName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("own");

    QTest::newRow("asx") << u"http://a.example.net/radio.asx"_s << true;
    QTest::newRow("upper case, query") << u"http://a.example.net/RADIO.ASX?id=3"_s << true;
    QTest::newRow("wax") << u"http://a.example.net/radio.wax"_s << true;
    QTest::newRow("xspf") << u"https://a.example.net/list.xspf"_s << true;
    QTest::newRow("m3u") << u"http://a.example.net/radio.m3u"_s << false;
    QTest::newRow("stream") << u"http://a.example.net:8000/live"_s << false;
    QTest::newRow("asx in the query only") << u"http://a.example.net/get?f=radio.asx"_s << false;
}

void TestPlaylist::recognisesByName()
{
    QFETCH(QString, address);
    QFETCH(bool, own);
    QCOMPARE(arvel::looksLikeOwnPlaylist(QUrl(address)), own);
}

QTEST_GUILESS_MAIN(TestPlaylist)
#include "test_playlist.moc"
