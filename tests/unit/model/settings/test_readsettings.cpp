// The settings reader of start-up, against well-formed, cut, broken and hostile files.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/SettingsLocation.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// Feeds settings files to readSettings and checks the global state it leaves. Before each test and
// data row, init restores the start-up state and removes the previous file, so a value the reader
// does not set shows up as its default. Most cases are rows of readsFile: the bytes of a file,
// then the favourites, current section and rows expected from it. verifyState compares these and
// also checks that the favourites, the key list and section 0 agree. The remaining tests cover
// paths that are not plain files, a changed key order, and very large input.
const QList<int> kNoRows(11, 0);

// Two favourites (16bit.FM of section 1, Drum'n'Bass/Jungle of section 3),
// section 3 on view, a current row in five sections: 19 lines.
const QList<qint64> kFull = {1, 1, 95, 3, 16, 3, 10, 1, 5, 2, 7, 3, 0, 0, 0, 0, 0, 4};
// The eleven positions at the end of kFull, one for each section from 0 to 10.
const QList<int> kFullRows = {1, 5, 2, 7, 3, 0, 0, 0, 0, 0, 4};

// Built by hand because iniFile takes an initializer list, which a QList cannot be passed as.
QByteArray fullFile()
{
    QByteArray out = "[arvel]\r\n";
    for (qint64 v : kFull)
        out += numberLine(v);
    return out;
}

// Fills up with zeros to eleven sections, so a data row names just the leading ones: rows({0, 5})
// means row 5 in section 1 and 0 elsewhere.
QList<int> rows(std::initializer_list<int> values)
{
    QList<int> out(values);
    out.resize(11, 0);
    return out;
}

} // namespace

class ReadSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    QString iniPath() const { return folder_.filePath(QString::fromLatin1(kSettingsFileName)); }

    // The file is closed when the QFile goes out of scope, so the content is complete before the
    // caller starts the reader. A failed check here returns from this helper, not from the calling
    // test.
    void writeIni(const QByteArray &content)
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    void verifyState(const QString &expectedFavourites, int expectedStrana,
                     const QList<int> &expectedRows)
    {
        QCOMPARE(favourites(), expectedFavourites);
        verifyFavouritesAgree();
        QCOMPARE(int(CurStrana), expectedStrana);
        QCOMPARE(curRadio(), expectedRows);
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void init()
    {
        startUpState();
        QFile::remove(iniPath());
    }

    void readsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectedFavourites");
        QTest::addColumn<int>("expectedStrana");
        QTest::addColumn<QList<int>>("expectedRows");

        QTest::newRow("complete") << fullFile() << u"1/95 3/16"_s << 3 << kFullRows;
        QTest::newRow("empty") << QByteArray() << QString() << 1 << kNoRows;
        QTest::newRow("only blank lines")
            << QByteArray("\r\n  \r\n\r\n") << QString() << 1 << kNoRows;
        // The rest of the file is valid, so getting the defaults shows that the header line must
        // match exactly.
        QTest::newRow("header in other case")
            << QByteArray(fullFile()).replace("[arvel]", "[Arvel]") << QString() << 1 << kNoRows;
        QTest::newRow("header with a trailing blank")
            << QByteArray(fullFile()).replace("[arvel]", "[arvel] ") << QString() << 1 << kNoRows;
        QTest::newRow("header with a byte-order mark")
            << "\xEF\xBB\xBF" + fullFile() << QString() << 1 << kNoRows;
        QTest::newRow("header longer")
            << QByteArray(fullFile()).replace("[arvel]", "[arvel]x") << QString() << 1 << kNoRows;
        QTest::newRow("header after blank lines, bare line feeds")
            << "\n\n" + QByteArray(fullFile()).replace("\r\n", "\n") << u"1/95 3/16"_s << 3
            << kFullRows;
        QTest::newRow("values separated by commas")
            << QByteArray("[arvel]\r\n 1, 1, 95\r\n3,16,3,10,1,5,2,7,3,0,0,0,0,0,4")
            << u"1/95 3/16"_s << 3 << kFullRows;
        // The last favourite index 0 means one pair, 1/95. The first empty item becomes the
        // current section 0, the second the position of section 0, and 5 goes to section 1.
        QTest::newRow("an empty item between commas reads 0")
            << QByteArray("[arvel]\r\n0,1,95,,10,,5") << u"1/95"_s << 0 << rows({0, 5});

        // A last index of -1 means no pairs, so 4 is already the current section. The header,
        // three numbers and eleven positions make the 15 lines.
        QTest::newRow("no favourites, the program's own 15 lines")
            << iniFile({-1, 4, 10, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}) << QString() << 4
            << rows({0, 0, 0, 0, 3});
        QTest::newRow("favourite found by number wherever it sits")
            << iniFile({0, 1, 16, 1, 10, 0, 3}) << u"1/16"_s << 1 << rows({0, 3});
        // Duplicates are kept, so section 0 has two rows and position 1 is valid.
        QTest::newRow("same station twice")
            << iniFile({1, 1, 95, 1, 95, 0, 10, 1}) << u"1/95 1/95"_s << 0 << rows({1});
        QTest::newRow("number no longer in the catalogue")
            << iniFile({2, 1, 95, 1, 9999, 3, 16, 3, 10}) << u"1/95 3/16"_s << 3 << kNoRows;
        // Pairs with sections 0, 11 and -1 are dropped but still consumed; otherwise 3/16 and the
        // values after it would be read out of step.
        QTest::newRow("favourite sections outside 1 to 10")
            << iniFile({3, 0, 1, 11, 1, -1, 1, 3, 16, 3, 10}) << u"3/16"_s << 3 << kNoRows;
        // Both pairs are dropped, which leaves section 0 empty. An empty section 0 cannot stay
        // current, so the section falls back to 1, and its position 2 becomes 0.
        QTest::newRow("section 0 saved, every favourite dropped")
            << iniFile({1, 1, 9999, 0, 5, 0, 10, 2}) << QString() << 1 << kNoRows;
        QTest::newRow("section 0 saved, one favourite left")
            << iniFile({1, 1, 9999, 3, 16, 0, 10, 0}) << u"3/16"_s << 0 << kNoRows;
        // The last rows of sections 5 and 10 are 5 and 22, as the next row shows, so 6 and 23 are
        // one too far and become 0.
        QTest::newRow("position past its section's end")
            << iniFile({-1, 5, 10, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 23}) << QString() << 5 << kNoRows;
        QTest::newRow("position on its section's last row")
            << iniFile({-1, 5, 10, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 22}) << QString() << 5
            << rows({0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 22});
        QTest::newRow("favourites' position with no favourites")
            << iniFile({-1, 1, 10, 3}) << QString() << 1 << kNoRows;
        // A negative position becomes 0 for its own section alone; the 4 that follows still
        // reaches section 2.
        QTest::newRow("negative positions")
            << iniFile({0, 1, 95, 2, 10, -1, -3, 4}) << u"1/95"_s << 2 << rows({0, 0, 4});
        QTest::newRow("current section above 10")
            << iniFile({-1, 11, 10, 0, 2}) << QString() << 1 << rows({0, 2});
        QTest::newRow("current section negative")
            << iniFile({-1, -1, 10, 0, 2}) << QString() << 1 << rows({0, 2});
        // 65539 is 65536 + 3, so cutting it to 16 bits would wrongly select section 3. The range
        // has to be checked before the value is narrowed.
        QTest::newRow("current section beyond 16 bits")
            << iniFile({-1, 65539, 10, 0, 2}) << QString() << 1 << rows({0, 2});
        // The last index 3 announces four positions, for sections 0 to 3; the 4 and 5 after them
        // are ignored.
        QTest::newRow("shorter position list")
            << iniFile({-1, 2, 3, 0, 1, 2, 3, 4, 5}) << QString() << 2 << rows({0, 1, 2, 3});
        // Positions past section 10 have nowhere to go, so the values 11 and 12 must not be
        // stored.
        QTest::newRow("longer position list")
            << iniFile({-1, 2, 20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) << QString() << 2
            << rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        QTest::newRow("negative position count")
            << iniFile({-1, 2, -1, 1, 2, 3}) << QString() << 2 << kNoRows;
        // Text that is no number reads as 0.
        QTest::newRow("garbage section of a favourite")
            << QByteArray("[arvel]\r\n 1 \r\n one \r\n 95 \r\n 3 \r\n 16 \r\n 3 \r\n 10 \r\n")
            << u"3/16"_s << 3 << kNoRows;
        QTest::newRow("garbage number of a favourite")
            << QByteArray("[arvel]\r\n 0 \r\n 1 \r\n 9x5 \r\n 3 \r\n 10 \r\n") << QString() << 3
            << kNoRows;
        QTest::newRow("garbage current section")
            << QByteArray("[arvel]\r\n 0 \r\n 1 \r\n 95 \r\n -x \r\n 10 \r\n 0 \r\n") << u"1/95"_s
            << 0 << kNoRows;
        QTest::newRow("garbage positions")
            << QByteArray("[arvel]\r\n-1 \r\n 2 \r\n 10 \r\n 1.5 \r\n 0x3 \r\n - \r\n 7 \r\n")
            << QString() << 2 << rows({0, 0, 0, 7});
        // A value too large for its field fails that read alone.
        QTest::newRow("favourite number beyond 32 bits")
            << iniFile({2, 1, 95, 1, 4294967391, 3, 16, 3, 10}) << u"1/95 3/16"_s << 3 << kNoRows;
        // The number that fails is still consumed and leaves 0 for section 2, so the 3 behind it
        // lands in section 3.
        QTest::newRow("position beyond 32 bits")
            << iniFile({-1, 2, 10, 0, 1, 99999999999, 3}) << QString() << 2 << rows({0, 1, 0, 3});
        // The count that fails reads as 0, which is a last index and therefore stands for one
        // pair.
        QTest::newRow("count beyond 32 bits reads one pair")
            << iniFile({99999999999, 1, 95, 3, 10, 0, 2}) << u"1/95"_s << 3 << rows({0, 2});
        // The claimed count takes all remaining numbers as pairs: two stations, then two pairs of
        // 0/0 that are dropped. Nothing is left for the current section, which keeps its default
        // 1.
        QTest::newRow("count of two billion in ten lines")
            << iniFile({2000000000, 1, 95, 3, 16, 0, 0, 0, 0}) << u"1/95 3/16"_s << 1 << kNoRows;
        // No 32-bit counter can go past this value, so the end of the file has to stop the
        // reading.
        QTest::newRow("largest 32-bit count")
            << iniFile({2147483647, 1, 95, 1, 95}) << u"1/95 1/95"_s << 1 << kNoRows;
        QTest::newRow("number of eighty digits")
            << iniFile({-1, 2, 10, 0}) + QByteArray(80, '7') + "\r\n 5 \r\n"
            << QString() << 2 << rows({0, 0, 5});

        // Cut after every line, with and without its line end, and one blank into the next.
        QByteArray whole = fullFile();
        qsizetype end = 0;
        for (int lines = 1; lines <= 19; ++lines) {
            end = whole.indexOf("\r\n", end) + 2;
            const int pairs = lines >= 6 ? 2 : lines >= 4 ? 1 : 0;
            const QString favs = QStringList({u"1/95"_s, u"3/16"_s}).mid(0, pairs).join(u' ');
            const int strana = lines >= 7 ? 3 : 1;
            QList<int> expectedRows = kNoRows;
            for (int s = 0; s < lines - 8; ++s)
                expectedRows[s] = kFullRows[s];
            const QByteArray cut = whole.left(end);
            QTest::addRow("cut after line %d", lines) << cut << favs << strana << expectedRows;
            QTest::addRow("cut before line end %d", lines)
                << cut.chopped(2) << favs << strana << expectedRows;
            if (lines < 19)
                QTest::addRow("cut one blank into line %d", lines + 1)
                    << whole.left(end + 1) << favs << strana << expectedRows;
        }
        QTest::newRow("cut inside the header") << whole.left(4) << QString() << 1 << kNoRows;
        QTest::newRow("number ends the file without a line end")
            << iniFile({0, 1}) + " 95" << u"1/95"_s << 1 << kNoRows;
    }

    void readsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expectedFavourites);
        QFETCH(int, expectedStrana);
        QFETCH(QList<int>, expectedRows);

        writeIni(content);
        readSettings(iniPath());
        verifyState(expectedFavourites, expectedStrana, expectedRows);
        // Nothing is set aside for counts the file only claims.
        QVERIFY(Izbrannoe.capacity() <= 16);
    }

    void missingFileKeepsDefaults()
    {
        readSettings(iniPath());
        verifyState(QString(), 1, kNoRows);
        QCOMPARE(Radio(0).KolRadio, -1);
    }

    void unreadablePathsKeepDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << u"folder"_s;
        QTest::newRow("named pipe") << u"pipe"_s; // opening it would wait for a writer forever
        QTest::newRow("link to an endless device") << u"device"_s;
        // A link may point anywhere; it is never followed.
        QTest::newRow("link to a settings file") << u"link"_s;
    }

    void unreadablePathsKeepDefaults()
    {
        QFETCH(QString, kind);
        if (kind == u"folder")
            QVERIFY(QDir(folder_.path()).mkdir(QString::fromLatin1(kSettingsFileName)));
        else if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(iniPath()).constData(), 0600), 0);
        else if (kind == u"device")
            QVERIFY(QFile::link(u"/dev/zero"_s, iniPath()));
        else {
            // The target holds valid settings, 1/95 with section 0 current, so a reader that
            // followed the link would not leave the defaults.
            QFile elsewhere(folder_.filePath(u"elsewhere.ini"_s));
            QVERIFY(elsewhere.open(QIODevice::WriteOnly));
            elsewhere.write(iniFile({0, 1, 95, 0, 10, 0}));
            elsewhere.close();
            QVERIFY(QFile::link(elsewhere.fileName(), iniPath()));
        }

        readSettings(iniPath());
        verifyState(QString(), 1, kNoRows);
        // The QFile::remove in init deletes files and links but not a folder, which would stay in
        // the way of the next test.
        if (kind == u"folder")
            QVERIFY(QDir(iniPath()).removeRecursively());
    }

    void fileOrderDiffersFromKeyOrder_data()
    {
        QTest::addColumn<int>("savedRow");
        QTest::addColumn<QString>("currentName");
        QTest::newRow("first in the file") << 0 << u"Drum'n'Bass/Jungle"_s;
        QTest::newRow("second in the file") << 1 << u"16bit.FM"_s;
    }

    void fileOrderDiffersFromKeyOrder()
    {
        // Written when the two stations sorted the other way round: the
        // favourites follow the key list, the current one stays the same station.
        QFETCH(int, savedRow);
        QFETCH(QString, currentName);
        // By name 16bit.FM sorts before Drum'n'Bass/Jungle, so the two favourites swap rows on
        // reading. A saved row 0 is 3/16 in the file and must become row 1, hence 1 - savedRow.
        writeIni(iniFile({1, 3, 16, 1, 95, 0, 10, savedRow}));
        readSettings(iniPath());
        verifyState(u"1/95 3/16"_s, 0, rows({1 - savedRow}));
        QCOMPARE(Radio(0).List(CurRadio[0], 1), currentName);
    }

    void endlessZeroBytesStop()
    {
        // A sparse file of gigabytes of zero bytes after a valid start.
        writeIni(iniFile({5, 1, 95}));
        QFile file(iniPath());
        if (!file.resize(qint64(8) << 30))
            QSKIP("no sparse files here");
        // The time is reported, not checked, since it depends on the machine.
        QElapsedTimer timer;
        timer.start();
        readSettings(iniPath());
        verifyState(u"1/95"_s, 1, kNoRows);
        qInfo("8 GiB file read in %lld ms", timer.elapsed());
    }

    void manyFavouritesStopAtTheKeyListsLimit()
    {
        // The loop writes 40001 pairs, as many as the index 40000 announces. Those past the limit
        // must still be consumed, or the section and positions after them would be read from the
        // wrong place.
        QByteArray content = iniFile({40000});
        for (int j = 0; j <= 40000; ++j)
            content += " 5 \r\n 1 \r\n";
        content += numberLine(0) + numberLine(10) + numberLine(32766);
        writeIni(content);
        readSettings(iniPath());
        QCOMPARE(Izbrannoe.size(), std::size_t(KeyList::kMaxRows));
        verifyFavouritesAgree();
        QCOMPARE(int(CurStrana), 0);
        // Position 32766 survives only if section 0 has at least 32767 rows.
        QCOMPARE(CurRadio[0], 32766);
    }
};

QTEST_GUILESS_MAIN(ReadSettingsTest)
#include "test_readsettings.moc"
