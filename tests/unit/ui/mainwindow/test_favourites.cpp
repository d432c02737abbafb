// Adding and removing favourites: the key list, Izbrannoe and section 0
// rebuilt together in key order.
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <vector>

#include "model/settings/Favourites.h"
#include "model/settings/IzbrannoeKey.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "support/TestProgram.h"
#include "ui/mainwindow/DelIzbrannoe.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// A station to add, given as a section and a zero-based row in it. The row is not the number that
// ends the key: {3, 7} comes out as 3/16.
struct Pick {
    int strana;
    int row;
};
using Picks = std::vector<Pick>;

// AddIzbrannoe takes no arguments and works on the current section and highlighted row, so both
// globals are set before each call. They stay on the last pick afterwards; a test that depends on
// the selection must set it again.
void add(const Picks &picks)
{
    for (const Pick &pick : picks) {
        CurStrana = static_cast<std::int16_t>(pick.strana);
        SelRadio = pick.row;
        AddIzbrannoe();
    }
}

// The favourites live in three places, and all three have to be emptied together. KolRadio holds
// the index of the last row, not a count, so -1 means no rows while 0 would mean one.
void clearFavourites()
{
    List1.clear();
    Izbrannoe.clear();
    Radio(0).KolRadio = -1;
}

} // namespace

Q_DECLARE_METATYPE(Picks)

class FavouritesTest : public QObject {
    Q_OBJECT

private slots:
    // The window must go before the application does.
    void cleanupTestCase() { endProgram(); }

    void init() { startUpState(); }

    // The names contain the key's own separators, so only a split from the end gives the right
    // numbers. For X\9/9 in section 2 with number 7 the key is X\9/9\2/7: reading from the front
    // would find 9 and 9, reading from the end finds 2 and 7.
    void keyIsSplitFromItsEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("strana");
        QTest::addColumn<int>("nomer");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << u"Baby Box"_s << 1 << 1 << u"Baby Box\\1/1"_s;
        QTest::newRow("slash in the name")
            << u"Drum'n'Bass/Jungle"_s << 3 << 16 << u"Drum'n'Bass/Jungle\\3/16"_s;
        QTest::newRow("backslash and slashes")
            << u"AC\\DC 1/2\\3"_s << 10 << 250 << u"AC\\DC 1/2\\3\\10/250"_s;
        QTest::newRow("name ends like a key") << u"X\\9/9"_s << 2 << 7 << u"X\\9/9\\2/7"_s;
        QTest::newRow("empty name") << QString() << 4 << 14 << u"\\4/14"_s;
    }

    void keyIsSplitFromItsEnd()
    {
        QFETCH(QString, name);
        QFETCH(int, strana);
        QFETCH(int, nomer);
        QFETCH(QString, key);
        QCOMPARE(IzbrannoeKey(name, strana, nomer), key);
        const KeyTail tail = splitIzbrannoeKey(key);
        QCOMPARE(tail.Strana, strana);
        QCOMPARE(tail.Nomer, nomer);
    }

    void orderDoesNotDependOnAdding_data()
    {
        QTest::addColumn<Picks>("picks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("names across sections")
            << Picks{{2, 3}, {1, 1}, {4, 11}, {1, 0}, {3, 7}}
            << u"1/95 1/15 3/16 2/9 4/14"_s; // 16bit.FM, Ambient, Drum'n'Bass, Армія FM, Радио
                                             // Беларусь
        QTest::newRow("one name in two sections")
            << Picks{{5, 0}, {3, 0}, {1, 1}}
            << u"1/15 3/3 5/6"_s; // Ambient, then Armenia\3/3 before Armenia\5/6
        QTest::newRow("one name six times in a section")
            << Picks{{4, 5}, {4, 0}, {4, 3}, {4, 1}, {4, 4}, {4, 2}}
            << u"4/1 4/2 4/3 4/4 4/5 4/6"_s;
        QTest::newRow("duplicates")
            << Picks{{1, 1}, {1, 0}, {1, 1}, {1, 0}} << u"1/95 1/95 1/15 1/15"_s;
    }

    // Adds the same picks in every order and expects one result. Indices are permuted instead of
    // the picks, because Pick has no ordering and equal picks must still count as separate
    // additions. The indices start ascending, which next_permutation needs to reach all orders:
    // five picks give 120 rounds, six give 720.
    void orderDoesNotDependOnAdding()
    {
        QFETCH(Picks, picks);
        QFETCH(QString, expected);
        std::vector<std::size_t> order(picks.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        do {
            clearFavourites();
            Picks shuffled;
            for (std::size_t i : order)
                shuffled.push_back(picks[i]);
            add(shuffled);
            QCOMPARE(favourites(), expected);
            verifyFavouritesAgree();
            // A check that fails inside verifyFavouritesAgree can return only from that function,
            // so the failure is looked up here to end the loop.
            if (QTest::currentTestFailed())
                return;
        } while (std::next_permutation(order.begin(), order.end()));
    }

    void namesWithSlashesKeepSectionAndNumber()
    {
        Radio(2).Add(0, 1, u"AC\\DC 1/2\\3"_s); // a name the catalogue could hold one day
        add({{3, 7}, {4, 11}, {2, 0}});
        QCOMPARE(favourites(), u"2/11 3/16 4/14"_s);
        verifyFavouritesAgree();
        QCOMPARE(Radio(0).List(0, 1), u"AC\\DC 1/2\\3"_s);
        QCOMPARE(Radio(0).List(1, 1), u"Drum'n'Bass/Jungle"_s);
        QCOMPARE(Radio(0).List(2, 1), u"Радио Беларусь/Radio Belarus"_s);
        QCOMPARE(Izbrannoe[2].Index, 11);
    }

    void secondRowOfATwinRefersToTheFirst()
    {
        // Section 1 lists Европа Плюс twice, rows 31 and 32, both number 4.
        QCOMPARE(Radio(1).ListNomer(31), Radio(1).ListNomer(32));
        // Field 0 of the second twin gets a value of its own, so the last comparison can tell
        // which of the two rows was copied. The key holds only section and number, both equal
        // here, so picking row 32 leads back to row 31.
        Radio(1).Add(32, 0, u"http://second.test/"_s);
        add({{1, 32}});
        QCOMPARE(Izbrannoe[0].Strana, 1);
        QCOMPARE(Izbrannoe[0].Nomer, 4);
        QCOMPARE(Izbrannoe[0].Index, 31);
        QCOMPARE(Radio(0).List(0, 0), Radio(1).List(31, 0));
    }

    void additionOpensFavouritesAtTheTopAndLeavesTheViewAlone()
    {
        add({{1, 0}, {1, 1}});
        // Entry 0 starts at 1 so that its reset to 0 can be seen, and entry 2 at 4 so that a
        // change to the section on view would show.
        CurRadio = {1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0};
        CurStrana = 2;
        SelRadio = 1; // Kiss FM, 2/2
        TitlePlay = u" - 16bit.FM"_s;
        AddIzbrannoe();
        QCOMPARE(favourites(), u"1/95 1/15 2/2"_s);
        QCOMPARE(CurRadio[0], 0);
        QCOMPARE(int(CurStrana), 2);
        QCOMPARE(SelRadio, 1);
        QCOMPARE(CurRadio[2], 4);
        QCOMPARE(TitlePlay, u" - 16bit.FM"_s);
    }

    void removal_data()
    {
        QTest::addColumn<Picks>("picks");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected"); // the favourites that count afterwards
        QTest::addColumn<int>("expectedStrana");

        const Picks three{{1, 0}, {1, 1}, {3, 7}}; // 1/95, 1/15, 3/16 in key order
        QTest::newRow("middle of three") << three << 1 << u"1/95 3/16"_s << 0;
        QTest::newRow("first of three") << three << 0 << u"1/15 3/16"_s << 0;
        QTest::newRow("last of three") << three << 2 << u"1/95 1/15"_s << 0;
        QTest::newRow("first of two identical") << Picks{{1, 1}, {1, 1}} << 0 << u"1/15"_s << 0;
        QTest::newRow("second of two identical") << Picks{{1, 1}, {1, 1}} << 1 << u"1/15"_s << 0;
        QTest::newRow("the only one") << Picks{{3, 7}} << 0 << QString() << 1;
        QTest::newRow("row outside the list") << three << 3 << u"1/95 1/15 3/16"_s << 0;
    }

    void removal()
    {
        QFETCH(Picks, picks);
        QFETCH(int, row);
        QFETCH(QString, expected);
        QFETCH(int, expectedStrana);

        add(picks);
        std::int16_t favouritesSection = 0;
        Forma().MenuStrana_Click(favouritesSection);
        CurRadio[0] = row;
        SelRadio = row;
        // Copied before the removal, because its size later tells whether the row existed: row 3
        // of three favourites is outside, and then nothing is removed. It also shows that removing
        // the only favourite leaves Izbrannoe at its old length.
        const std::vector<IzbrannoeRec> before = Izbrannoe;

        DelIzbrannoe(Forma());

        QCOMPARE(liveFavourites(), expected);
        QCOMPARE(int(CurStrana), expectedStrana);
        if (expected.isEmpty()) {
            // Only KolRadio marks the favourites gone; nothing of them is saved.
            QCOMPARE(Radio(0).KolRadio, -1);
            QCOMPARE(Izbrannoe.size(), before.size());
            QCOMPARE(List1.count(), 0);
            // Lines end in CR LF, so splitting at the line feed leaves the carriage return on the
            // second line.
            QCOMPARE(settingsFileContent().split('\n').at(1), QByteArray("-1 \r"));
        } else {
            verifyFavouritesAgree();
            // The highlight goes to the first row, not to a neighbour.
            if (std::size_t(row) < before.size())
                QCOMPARE(CurRadio[0], 0);
            QCOMPARE(SelRadio, CurRadio[0]);
        }
    }

    // Removing the last favourite leaves its record in Izbrannoe and only sets KolRadio to -1. The
    // next addition must not bring that record back: the result is 1/15 alone, without 3/16.
    void addingAfterTheLastWentStartsAfresh()
    {
        add({{3, 7}});
        std::int16_t favouritesSection = 0;
        Forma().MenuStrana_Click(favouritesSection);
        SelRadio = 0;
        DelIzbrannoe(Forma());
        add({{1, 1}});
        QCOMPARE(favourites(), u"1/15"_s);
        verifyFavouritesAgree();
    }
};

QTEST_MAIN(FavouritesTest)
#include "test_favourites.moc"
