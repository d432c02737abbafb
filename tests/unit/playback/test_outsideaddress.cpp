/*
 * Checks how a text handed over from outside becomes a station: a list of network addresses with a
 * name, or an error. A temporary folder is filled once with playlists, plain text, an oversized
 * file and a FIFO, and a table of rows then gives each text to resolveOutsideAddress with that
 * folder as the working folder. The rows only read the folder, so they do not depend on each
 * other. A separate test checks how relative paths are made absolute.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "playback/OutsideAddress.h"

using namespace Qt::StringLiterals;
using namespace arvel;

// What the desktop may hand over, read as the program reads it: stream
// addresses as they are, playlist files from the disk naming network
// streams only, and everything else refused with a reason.
class OutsideAddressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void resolves_data();
    void resolves();
    void relativePathsTravelAbsolute();

private:
    void write(const QString &name, const QByteArray &content);

    // Created with the test object and removed with its content when that object goes.
    QTemporaryDir folder_;
};

void OutsideAddressTest::write(const QString &name, const QByteArray &content)
{
    QFile file(folder_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void OutsideAddressTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    write(u"radio.pls"_s, "[playlist]\nFile1=http://127.0.0.1:8000/a.mp3\n"
                          "File2=mms://radio.example/b\nNumberOfEntries=2\n");
    write(u"Моё радио.m3u"_s, "#EXTM3U\n#EXTINF:-1,Радио\nhttp://radio.example/live\n");
    // A list that names what lies on the disk: nothing a station may name.
    write(u"local.m3u"_s, "#EXTM3U\n/etc/passwd\nfile:///etc/hostname\nsong.mp3\n");
    write(u"parts.m3u8"_s, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n");
    write(u"notes.txt"_s, "just some words, no addresses at all\n");
    // The file starts with a valid entry, so only its size, 307200 blanks after that entry, can be
    // the ground for refusing it.
    write(u"huge.pls"_s,
          "[playlist]\nFile1=http://radio.example/a\n" + QByteArray(300 * 1024, ' '));
    // Opening a FIFO for reading waits until somebody writes. Nobody does here, so a resolver that
    // opened it like a plain file would hang.
    QVERIFY(mkfifo(QFile::encodeName(folder_.filePath(u"fifo.pls"_s)).constData(), 0600) == 0);
}

void OutsideAddressTest::resolves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // a part of the message

    const QString dir = folder_.path();
    QTest::newRow("stream address")
        << u"http://radio.example:8000/live"_s << QStringList{u"http://radio.example:8000/live"_s}
        << u"radio.example"_s << QString();
    QTest::newRow("MMS address") << u"mms://radio.example/x"_s
                                 << QStringList{u"mms://radio.example/x"_s} << u"radio.example"_s
                                 << QString();
    // The bare name is found through the folder that resolves() passes along. The station takes
    // the file name without its extension: radio.pls gives "radio".
    QTest::newRow("playlist file, relative")
        << u"radio.pls"_s
        << QStringList{u"http://127.0.0.1:8000/a.mp3"_s, u"mms://radio.example/b"_s} << u"radio"_s
        << QString();
    QTest::newRow("playlist file as a file address")
        << QUrl::fromLocalFile(dir + u"/Моё радио.m3u"_s).toString()
        << QStringList{u"http://radio.example/live"_s} << u"Моё радио"_s << QString();
    // It is read as a playlist, but none of its three entries may be used, hence another message
    // than for a text that is no list.
    QTest::newRow("list of local files")
        << dir + u"/local.m3u"_s << QStringList() << QString() << u"нет адресов радиостанций"_s;
    QTest::newRow("HLS parts on the disk")
        << dir + u"/parts.m3u8"_s << QStringList() << QString() << u"не список радиостанций"_s;
    QTest::newRow("no playlist") << dir + u"/notes.txt"_s << QStringList() << QString()
                                 << u"не список радиостанций"_s;
    QTest::newRow("too large") << dir + u"/huge.pls"_s << QStringList() << QString()
                               << u"не список радиостанций"_s;
    QTest::newRow("FIFO, never read")
        << dir + u"/fifo.pls"_s << QStringList() << QString() << u"не список радиостанций"_s;
    QTest::newRow("missing file") << dir + u"/gone.pls"_s << QStringList() << QString()
                                  << u"не найден"_s;
    QTest::newRow("a folder") << dir << QStringList() << QString() << u"не список"_s;
    QTest::newRow("other scheme") << u"ftp://radio.example/a.mp3"_s << QStringList() << QString()
                                  << u"не адрес радиопотока"_s;
    QTest::newRow("script") << u"javascript:alert(1)"_s << QStringList() << QString()
                            << u"не адрес радиопотока"_s;
    QTest::newRow("no host") << u"http:///a"_s << QStringList() << QString()
                             << u"не адрес радиопотока"_s;
    QTest::newRow("empty") << u"  "_s << QStringList() << QString() << u"Нет адреса"_s;
    // 21 characters of a well-formed address and 10000 letters: the length alone makes it count as
    // no address.
    QTest::newRow("endless text") << u"http://radio.example/"_s + QString(10000, u'a')
                                  << QStringList() << QString() << u"Нет адреса"_s;
}

void OutsideAddressTest::resolves()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QFETCH(QString, error);

    const OutsideStation station = resolveOutsideAddress(text, folder_.path());
    QStringList got;
    for (const QUrl &url : station.entries)
        got << url.toString();
    QCOMPARE(got, entries);
    QCOMPARE(station.name, name);
    // contains() is true for an empty string whatever the message, so a row without an error needs
    // the exact comparison to notice an unexpected one.
    if (error.isEmpty())
        QCOMPARE(station.error, QString());
    else
        QVERIFY2(station.error.contains(error), qPrintable(station.error));
}

void OutsideAddressTest::relativePathsTravelAbsolute()
{
    // Handed to the running program, which has a working folder of its own.
    QCOMPARE(absoluteOutsideAddress(u"radio.pls"_s, folder_.path()),
             folder_.filePath(u"radio.pls"_s));
    // The ".." is worked out in the path itself: /home/a/b goes up to /home/a, and x/radio.pls is
    // added.
    QCOMPARE(absoluteOutsideAddress(u"../x/radio.pls"_s, u"/home/a/b"_s), u"/home/a/x/radio.pls"_s);
    QCOMPARE(absoluteOutsideAddress(u"/abs/radio.pls"_s, u"/home"_s), u"/abs/radio.pls"_s);
    QCOMPARE(absoluteOutsideAddress(u"http://radio.example/a"_s, u"/home"_s),
             u"http://radio.example/a"_s);
}

QTEST_APPLESS_MAIN(OutsideAddressTest)
#include "test_outsideaddress.moc"
