/*
 * Feeds raw title bytes to decodeStreamTitle() and compares the text it gives with the text a
 * listener should see. One table covers the reading: UTF-8 where the bytes are valid, windows-1251
 * where they are not, then the removal of controls and invisible characters. The other covers the
 * length limit, which counts visible characters after that clean-up. Both test functions make the
 * same comparison and share no state, so a new case needs only a new row in the fitting table.
 */
#include <QTest>

#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;
using arvel::decodeStreamTitle;
using arvel::kMaxStreamTitleChars;

class TestStreamTitle : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows by name: decodes_data() fills the table for decodes(), so the two
    // must be renamed together.
    void decodes_data();
    void decodes();
    void clampsLongTitles_data();
    void clampsLongTitles();
};

void TestStreamTitle::decodes_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("Artist - Song") << u"Artist - Song"_s;
    QTest::newRow("utf-8") << u"ДДТ - Осень"_s.toUtf8() << u"ДДТ - Осень"_s;
    QTest::newRow("utf-8 4-byte") << u"Song 🎵"_s.toUtf8() << u"Song 🎵"_s;
    // C4 opens a two-byte UTF-8 character and needs a byte from 80 to BF next. Another C4 follows,
    // so the bytes are read as windows-1251, where C4 is Д.
    QTest::newRow("windows-1251") << QByteArray("\xC4\xC4\xD2 - \xCE\xF1\xE5\xED\xFC")
                                  << u"ДДТ - Осень"_s;
    // Both cases of ё lie outside the unbroken run of letters from C0 to FF, so an offset from А
    // would miss them.
    QTest::newRow("windows-1251 yo")
        << QByteArray("\xB8\xEB\xEA\xE0 \xA8\xEB\xEA\xE0") << u"ёлка Ёлка"_s;
    // 0x98 is unassigned; NBSP becomes a plain blank.
    QTest::newRow("windows-1251 upper half")
        << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                      "\x90\x91\x92\x93\x94\x95\x96\x97\x99\x9A\x9B\x9C\x9D\x9E\x9F"
                      "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF"
                      "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF"
                      "\xC0\xDF\xE0\xFF")
        << u"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ ЎўЈ¤Ґ¦§Ё©Є«¬®Ї°±Ііґµ¶·ё№є»јЅѕїАЯая"_s;
    // Two windows-1251 letters that happen to form valid UTF-8 are UTF-8.
    QTest::newRow("ambiguous is utf-8") << QByteArray("\xD0\x9F") << u"П"_s;
    // Not UTF-8 after all: overlong forms and encoded surrogates.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << u"АЇ"_s;
    // As UTF-8 these bytes would be U+D800, half of a pair. Read singly, ED is н, A0 is the NBSP
    // shown as a blank, and 80 is Ђ.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << u"н Ђ"_s;
    // These four bytes would encode U+110000, one past the last character there is.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << u"фђЂЂ"_s;
    // Parts of both kinds in one title: each read as what it is.
    QTest::newRow("mixed") << (u"Кино "_s.toUtf8() + "\xCA\xE8\xED\xEE") << u"Кино Кино"_s;
    QTest::newRow("mixed, windows-1251 first")
        << ("\xC4\xC4\xD2 - "_ba + u"Осень"_s.toUtf8()) << u"ДДТ - Осень"_s;
    // The last letter, D1 8C, loses its second byte. The D1 left over is dropped as a cut UTF-8
    // character, although windows-1251 would make it С.
    QTest::newRow("mixed, utf-8 cut at the end")
        << ("\xC4\xC4\xD2 - "_ba + u"Осень"_s.toUtf8().chopped(1)) << u"ДДТ - Осен"_s;
    // C4 is followed by a blank, so it cannot open a UTF-8 character and becomes Д, while the
    // valid pair after it stays ё.
    QTest::newRow("mixed, a lone high byte") << ("\xC4 "_ba + u"ё"_s.toUtf8()) << u"Д ё"_s;
    // A server that cut the title mid-character still sent UTF-8.
    QTest::newRow("utf-8 cut at end") << u"Привет"_s.toUtf8().chopped(1) << u"Приве"_s;
    // Nothing else here shows that the title is UTF-8, so the last byte counts as a letter and not
    // as a cut character.
    QTest::newRow("one high byte at end") << QByteArray("Radio \xD0") << u"Radio Р"_s;
    // Controls become blanks, runs of blanks fold into one, and the ends are trimmed. The literal
    // is split because B and E are hex digits and would be taken into the escape before them.
    QTest::newRow("blanks and controls") << QByteArray("  A\x01"
                                                       "B\tC\r\nD\x7F"
                                                       "E   F  ")
                                         << u"A B C D E F"_s;
    // The clean-up must look at decoded characters: as windows-1251 bytes, 85 and 9F are
    // printable.
    QTest::newRow("c1 controls") << u"A\u0085B\u009FC"_s.toUtf8() << u"A B C"_s;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFTitle") << u"Title"_s;
    // The length is given because the constructor would otherwise stop at the NUL.
    QTest::newRow("nul") << QByteArray("A\0B", 3) << u"A B"_s;
    // Nothing may turn the display around or hide in it.
    QTest::newRow("right-to-left override")
        << u"Song \u202Eeman elif\u202C.mp3"_s.toUtf8() << u"Song eman elif.mp3"_s;
    // Unlike controls, these vanish without leaving a blank.
    QTest::newRow("embeddings, isolates, marks")
        << u"\u202AA\u202BB\u202DC\u2066D\u2067E\u2068F\u2069\u200EG\u200F\u061CH"_s.toUtf8()
        << u"ABCDEFGH"_s;
    QTest::newRow("zero widths, word joiner, soft hyphen, tags")
        << u"A\u200BB\u2060C\u00ADD\U000E0041E\u2062F"_s.toUtf8() << u"ABCDEF"_s;
    // U+200D joins two emoji into one picture and U+200C shapes the Persian word, so removing them
    // would change what is shown.
    QTest::newRow("joiners in emoji and scripts stay")
        << u"👩\u200D💻 \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s.toUtf8()
        << u"👩\u200D💻 \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s;
    // The mark has to go before blanks are folded, or the blanks on its two sides would both
    // remain.
    QTest::newRow("a mark between blanks folds") << u"A \u200E B"_s.toUtf8() << u"A B"_s;
    QTest::newRow("markup is text")
        << QByteArray("<b>x</b> &amp; <a href='y'>z</a>") << u"<b>x</b> &amp; <a href='y'>z</a>"_s;
}

void TestStreamTitle::decodes()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    QCOMPARE(decodeStreamTitle(raw), shown);
}

void TestStreamTitle::clampsLongTitles_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");

    // The ellipsis takes a place within the limit, so a cut title keeps one character fewer: with
    // a limit of 300, 299 and the ellipsis.
    const int keep = kMaxStreamTitleChars - 1;
    QTest::newRow("at the limit") << QByteArray(kMaxStreamTitleChars, 'x')
                                  << QString(kMaxStreamTitleChars, u'x');
    QTest::newRow("one past") << QByteArray(kMaxStreamTitleChars + 1, 'x')
                              << QString(keep, u'x') + u'…';
    QTest::newRow("64 KiB") << QByteArray(64 * 1024, 'x') << QString(keep, u'x') + u'…';
    // The byte limit falls inside a two-byte letter: still UTF-8, not mojibake.
    QTest::newRow("64 KiB utf-8") << ("a" + u"я"_s.repeated(32 * 1024).toUtf8())
                                  << u"a"_s + QString(keep - 1, u'я') + u'…';
    // FF never occurs in UTF-8, so every byte is a letter of its own here.
    QTest::newRow("64 KiB windows-1251")
        << QByteArray(64 * 1024, '\xFF') << QString(keep, u'я') + u'…';
    // No half of a surrogate pair at the cut.
    // Characters are counted, not UTF-16 units.
    QTest::newRow("emoji") << u"😀"_s.repeated(400).toUtf8() << u"😀"_s.repeated(keep) + u'…';
    // Exactly at the limit, and nothing is cut, though each emoji takes two UTF-16 units and the
    // string's size() is twice the limit.
    QTest::newRow("300 emoji") << u"😀"_s.repeated(kMaxStreamTitleChars).toUtf8()
                               << u"😀"_s.repeated(kMaxStreamTitleChars);
    // Found by the fuzzer: the folded blanks count too.
    QTest::newRow("words past the limit")
        << QByteArray("ab ").repeated(110)
        << u"ab "_s.repeated(100).left(kMaxStreamTitleChars - 1) + u'…';
    // The title is full before the 150 invisible characters begin. An ellipsis here would mean
    // they were counted before being removed.
    QTest::newRow("invisible characters do not count")
        << (QByteArray(kMaxStreamTitleChars, 'x') + u"\u202E\u200B\u2066"_s.repeated(50).toUtf8())
        << QString(kMaxStreamTitleChars, u'x');
    // The blanks use up the bytes that are read, so "Song" is not reached. They are trimmed to
    // nothing, and the ellipsis alone tells that something was cut.
    QTest::newRow("blanks before the end") << (QByteArray(64 * 1024, ' ') + "Song") << u"…"_s;
}

void TestStreamTitle::clampsLongTitles()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    QCOMPARE(decodeStreamTitle(raw), shown);
}

QTEST_GUILESS_MAIN(TestStreamTitle)
#include "test_streamtitle.moc"
