/*
 * Checks how the player turns the current station into an address to play and what the main window
 * and tray show afterwards. The tests steer the code through globals: CurStrana picks the section
 * and CurRadio holds the chosen row for each section, so both must be set before
 * streamAddressToPlay() or OpenRadio() is called. The catalogue is rebuilt ahead of each test
 * because several tests overwrite its rows. The token and page address checks work on plain
 * values, while the OpenRadio tests drive the real form and tray objects.
 */
#include <QAction>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <map>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/Url101.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/Favourites.h"
#include "model/state/BuildSettings.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/BrowserControl.h"
#include "platform/MediaPlayer.h"
#include "platform/TrayIcon.h"
#include "support/TestProgram.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"
#include "ui/player/OpenRadio.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

void startUpCatalogue()
{
    resetGlobalState();
    loadSectionsOneToNine();
    LoadData();
    // KolRadio counts from zero, so -1 rather than 0 leaves the favourites without a single row.
    // The tests rely on this: the first favourite added lands in row 0, and the empty section test
    // finds nothing to play.
    Radio(0).KolRadio = -1;
    CurStrana = 1;
}

// The row of a section whose station carries the stable number.
int rowOf(int section, int number)
{
    return Radio(section).FoundNomer(number);
}

void favourite(int section, int number)
{
    // AddIzbrannoe() takes no arguments, so section and row must be in the globals before the
    // call. A caller that wants to play the new favourite still has to switch CurStrana to 0
    // itself.
    CurStrana = static_cast<std::int16_t>(section);
    SelRadio = rowOf(section, number);
    AddIzbrannoe();
}

} // namespace

class OpenRadioTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row as well as every plain test, so a station address
    // overwritten in one row is followed by a fresh load.
    void init()
    {
        endProgram();
        startUpCatalogue();
    }
    void cleanupTestCase()
    {
        tray().TrayDelete();
        endProgram();
    }

    void tokenLettersAndTheirOdds()
    {
        // A fixed seed repeats the same letters on every run, so the tolerance check below cannot
        // pass one time and fail the next.
        std::mt19937_64 generator(20261222);
        std::map<QChar, int> counts;
        const QRegularExpression shape(u"^[A-Z]{10}$"_s);
        for (int i = 0; i < 5000; ++i) {
            const QString token = randomToken(generator);
            QVERIFY2(shape.match(token).hasMatch(), qPrintable(token));
            for (QChar c : token)
                ++counts[c];
        }
        // The loop below visits only letters that occurred; this size check is what catches a
        // letter that never came up.
        QCOMPARE(counts.size(), std::size_t(26));
        // 50000 letters over 25 equal steps: 2000 for B..Y, 1000 for A and Z.
        for (const auto &[letter, count] : counts) {
            const int expected = (letter == u'A' || letter == u'Z') ? 1000 : 2000;
            // The margin is a strict fifth: B to Y must fall within 1601 to 2399, A and Z within
            // 801 to 1199.
            QVERIFY2(std::abs(count - expected) < expected / 5,
                     qPrintable(u"%1: %2"_s.arg(letter).arg(count)));
        }
    }

    void informationPageAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // The directory path has no trailing slash, which is why the expected value adds one
        // before the page name.
        const QString folder =
            QUrl::fromLocalFile(QCoreApplication::applicationDirPath()).toString();
        QTest::newRow("relative name") << u"info.htm?"_s << folder + u"/info.htm?ABCDEFGHIJ"_s;
        QTest::newRow("absolute http") << u"http://127.0.0.1:8080/info.htm?"_s
                                       << u"http://127.0.0.1:8080/info.htm?ABCDEFGHIJ"_s;
        QTest::newRow("absolute https") << u"https://example.org/radio/info.php?"_s
                                        << u"https://example.org/radio/info.php?ABCDEFGHIJ"_s;
    }
    void informationPageAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(arvel::informationPageAddress(base, u"ABCDEFGHIJ"_s), expected);
    }

    void substitution_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("viaFavourites");
        QTest::addColumn<QString>("expected"); // "=" means the address unchanged
        QTest::newRow("russia directory row") << 1 << 1 << false << Url101(1, 1);
        QTest::newRow("russia direct stream") << 1 << 95 << false << u"="_s;
        QTest::newRow("styles directory row") << 3 << 3 << false << Url101(3, 3);
        QTest::newRow("armenia keeps its service address") << 5 << 6 << false << u"="_s;
        QTest::newRow("favourite from russia") << 1 << 1 << true << Url101(1, 1);
        QTest::newRow("favourite from styles") << 3 << 3 << true << Url101(3, 3);
        QTest::newRow("favourite from armenia") << 5 << 6 << true << u"="_s;
    }
    void substitution()
    {
        QFETCH(int, section);
        QFETCH(int, number);
        QFETCH(bool, viaFavourites);
        QFETCH(QString, expected);
        // Read from the source section in both cases, so a favourite is held to the same result as
        // the station it was copied from.
        const QString address = Radio(section).List(rowOf(section, number), 0);
        if (viaFavourites) {
            favourite(section, number);
            CurStrana = 0;
            // Section 0 is now current, yet the rows from sections 1 and 3 still expect their
            // Url101 address. The substitution therefore has to follow the station's origin, not
            // CurStrana alone.
            CurRadio[0] = 0;
        } else {
            CurStrana = static_cast<std::int16_t>(section);
            CurRadio[static_cast<std::size_t>(section)] = rowOf(section, number);
        }
        QCOMPARE(streamAddressToPlay(), expected == u"="_s ? address : expected);
    }

    // The whole play as the window shows it: logo gone, information page,
    // the player's address, caption, player box, both re-connect items, tip.
    void openRadioPlaysTheCurrentStation_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Armenia, first row") << 5 << 0 << u"Армения"_s;
        QTest::newRow("USA, row 42") << 9 << 41 << u"США"_s;
    }
    void openRadioPlaysTheCurrentStation()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QString, caption);
        // Nothing listens there: the play fails before any sound output is
        // opened, and the window is what counts.
        const QString address = u"http://127.0.0.1:9/stream.mp3"_s;
        // Column 0 is the address and column 1 the name used in the caption, so only the address
        // is replaced and the catalogue name still appears.
        Radio(section).Add(row, 0, address);
        std::int16_t index = static_cast<std::int16_t>(section);
        Forma().MenuStrana_Click(index);
        CurRadio[static_cast<std::size_t>(section)] = row;
        // isVisibleTo() tells whether the picture would show if the form were shown, so the form
        // need not be on screen.
        QVERIFY(Forma().picArvel()->isVisibleTo(&Forma()));
        QVERIFY(!Forma().MenuReStart()->isEnabled());

        OpenRadio(Forma(), tray());

        QVERIFY(!Forma().picArvel()->isVisibleTo(&Forma()));
        QVERIFY(Forma().picWMP()->isVisibleTo(&Forma()));
        QCOMPARE(Forma().MediaPlayer1()->address(), address);
        // The base is escaped because its dots and question mark are special in a pattern; the ten
        // letters are random, so only their shape can be checked.
        const QRegularExpression page(
            QRegularExpression::escape(arvel::informationPageAddress(InfoPageBase(), QString())) +
            u"[A-Z]{10}$"_s);
        // Navigation may finish after OpenRadio() returns, so the address is polled instead of
        // read once.
        QTRY_VERIFY2(
            page.match(Forma().WebBrowser1()->url().toString(QUrl::FullyEncoded)).hasMatch(),
            qPrintable(Forma().WebBrowser1()->url().toString(QUrl::FullyEncoded)));
        // Rows count from zero but are shown from one: row 41 of section 9 gives "[США] - Играет:
        // 42", then the station name and "(США)".
        const QString expected = programName() + u" - ["_s + caption + u"] - Играет: "_s +
                                 QString::number(row + 1) + u' ' + Radio(section).List(row, 1) +
                                 u" ("_s + caption + u')';
        QCOMPARE(Forma().windowTitle(), expected);
        QCOMPARE(TitlePlay, expected.mid(TitleBase.size()));
        QVERIFY(Forma().MenuReStart()->isEnabled());
        QVERIFY(Forma().pMenuReStart()->isEnabled());
        // left(63) cuts a longer caption and returns a shorter one whole, so the check holds for
        // any station name length.
        QCOMPARE(tray().TrayData().tip(), expected.left(63));
        Forma().MediaPlayer1()->stop();
    }

    // F6 over the empty favourites has nothing to play.
    void openRadioOverAnEmptySectionDoesNothing()
    {
        std::int16_t index = 0;
        Forma().MenuStrana_Click(index);
        // Taken after the section change, so the comparison covers only what OpenRadio() does to
        // the caption.
        const QString title = Forma().windowTitle();
        OpenRadio(Forma(), tray());
        QCOMPARE(Forma().windowTitle(), title);
        QVERIFY(!Forma().MenuReStart()->isEnabled());
        QVERIFY(Forma().picArvel()->isVisibleTo(&Forma()));
    }

    void prefixOnlyCountsInSectionsOneAndThree()
    {
        // A directory address copied into another section plays unchanged.
        const QString service = Radio(1).List(rowOf(1, 1), 0);
        // Without the prefix the address would pass through unchanged in any section, and the
        // check below would prove nothing.
        QVERIFY(service.startsWith(SubstPrefix()));
        Radio(4).Add(0, 0, service);
        CurStrana = 4;
        CurRadio[4] = 0;
        QCOMPARE(streamAddressToPlay(), service);
        // A number without a table entry gives the empty address.
        Radio(3).AddNomer(0, 27);
        // The same prefixed address now sits in a section where the prefix counts, so the empty
        // result comes from the failed number lookup.
        Radio(3).Add(0, 0, service);
        CurStrana = 3;
        CurRadio[3] = 0;
        QCOMPARE(streamAddressToPlay(), QString());
    }
};

QTEST_MAIN(OpenRadioTest)
#include "test_openradio.moc"
