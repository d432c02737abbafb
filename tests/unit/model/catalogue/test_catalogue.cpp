/*
 * Checks the station catalogue from the bottom up: single records, sections with their bounds and
 * number lookup, the built-in data, and the table that turns a section and station number into a
 * stream address. KolRadio is the last position and not the count, so loops run up to and
 * including it, and -1 means empty. The sections behind Radio() are global, so each test starts
 * from resetGlobalState and loads what it needs; the size test, which includes section 10, calls
 * LoadData as well.
 */
#include <QTest>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/Url101.h"
#include "model/catalogue/clsRadio.h"
#include "model/state/BuildSettings.h"
#include "model/state/Errors.h"
#include "model/state/State.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {
// True just for a RunTimeError numbered 9, the error the model raises for a bad index. No error or
// another number gives false, and an exception of another type passes through and fails the test.
bool raisesError9(const std::function<void()> &call)
{
    try {
        call();
    } catch (const RunTimeError &e) {
        return e.number() == 9;
    }
    return false;
}
} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

private slots:
    void init() { resetGlobalState(); }

    void infoFieldIndexOutOfRange()
    {
        clsInfo info;
        // A record has five fields, 0 to 4, so 5 and -1 are the nearest bad indexes and 4 is the
        // last good one.
        QVERIFY(raisesError9([&] { info.Add(5, u"x"_s); }));
        QVERIFY(raisesError9([&] { info.List(-1); }));
        info.Add(4, u"джаз"_s);
        QCOMPARE(info.List(4), u"джаз"_s);
    }

    void newSectionHasNoRecords()
    {
        clsRadio section;
        // KolRadio 0 normally means one record at position 0, but here there is no array yet.
        // Looping up to KolRadio on a new section therefore raises error 9; call Kol first.
        QCOMPARE(section.KolRadio, 0);
        QVERIFY(raisesError9([&] { section.List(0, 0); }));
        QVERIFY(raisesError9([&] { section.FoundNomer(0); }));
    }

    void boundsAreTheArrayNotKolRadio()
    {
        clsRadio section;
        // Makes positions 0 to 3, each with empty fields and number 0.
        section.Kol(3);
        QCOMPARE(section.List(3, 1), QString());
        QCOMPARE(section.ListNomer(3), 0);
        // KolRadio can be written freely but does not enlarge the array: position 4 stays out of
        // range although the section now claims to reach 10.
        section.KolRadio = 10;
        QVERIFY(raisesError9([&] { section.List(4, 1); }));
        QVERIFY(raisesError9([&] { section.Add(4, 1, u"x"_s); }));
        QVERIFY(raisesError9([&] { section.AddNomer(-1, 1); }));
        QVERIFY(raisesError9([&] { section.Add(0, 5, u"x"_s); }));
        // FoundNomer walks to KolRadio and meets the end of the array.
        QVERIFY(raisesError9([&] { section.FoundNomer(99); }));
    }

    void kolDropsEveryOldRecord()
    {
        clsRadio section;
        section.Kol(19);
        for (int p = 0; p <= 19; ++p) {
            section.Add(p, 1, u"Станция %1"_s.arg(p));
            section.AddNomer(p, p + 1);
        }
        // Kol builds the array anew. Even positions 0 to 5, which exist before and after, come
        // back blank, so Kol has to be called before records are added.
        section.Kol(5);
        QCOMPARE(section.KolRadio, 5);
        for (int p = 0; p <= 5; ++p) {
            QCOMPARE(section.List(p, 1), QString());
            QCOMPARE(section.ListNomer(p), 0);
        }
        QVERIFY(raisesError9([&] { section.List(6, 1); }));
    }

    void emptiedSectionKeepsRecordsButFindsNothing()
    {
        clsRadio section;
        section.Kol(1);
        section.Add(0, 1, u"Радио"_s);
        section.AddNomer(0, 7);
        // Emptying a section is just this assignment. The search has no position to visit and
        // returns -1, while List still reads the old record because the array is untouched.
        section.KolRadio = -1;
        QCOMPARE(section.FoundNomer(7), -1);
        QCOMPARE(section.FoundNomer(0), -1);
        QCOMPARE(section.List(0, 1), u"Радио"_s);
    }

    void foundNomerYieldsLowestPosition()
    {
        clsRadio section;
        section.Kol(9);
        // Two positions share number 7, and the search from 0 upwards stops at 4, the first of
        // them.
        section.AddNomer(4, 7);
        section.AddNomer(9, 7);
        QCOMPARE(section.FoundNomer(7), 4);
        // Records that never got a number all carry 0.
        QCOMPARE(section.FoundNomer(0), 0);
        // KolRadio and the array both end at 9 here, so a missing number gives -1 and no error.
        QCOMPARE(section.FoundNomer(8), -1);
    }

    void radioCreatesOnFirstUseAndChecksIndex()
    {
        QCOMPARE(Radio(0).KolRadio, 0);
        // Reading the value back shows that Radio returns the stored section and not a new one
        // each time. Valid indexes are 0 to 10.
        Radio(0).KolRadio = -1;
        QCOMPARE(Radio(0).KolRadio, -1);
        QVERIFY(raisesError9([] { Radio(11); }));
        QVERIFY(raisesError9([] { Radio(-1); }));
    }

    void builtInSectionSizes_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("kol");
        // Last positions, so 101 stands for 102 stations. The leading 0 is a filler for section 0,
        // which lets kol[s] be indexed by section number.
        const int kol[] = {0, 101, 16, 25, 16, 5, 59, 7, 42, 149, 22};
        for (int s = 1; s <= 10; ++s)
            QTest::addRow("section %d", s) << s << kol[s];
    }
    void builtInSectionSizes()
    {
        QFETCH(int, section);
        QFETCH(int, kol);
        loadSectionsOneToNine();
        LoadData();
        QCOMPARE(Radio(section).KolRadio, kol);
        // Every position is filled: a name and a positive number.
        for (int p = 0; p <= kol; ++p) {
            QVERIFY(!Radio(section).List(p, 1).isEmpty());
            QVERIFY(Radio(section).ListNomer(p) > 0);
        }
    }

    void tellingRows_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("fields");
        // Position and number are different things: this station stands at position 4 and has
        // number 3. The blank after some city names belongs to the data and must match.
        QTest::newRow("Business FM")
            << 1 << 4 << 3 << QStringList{u"Business FM"_s, u"Москва"_s, u"87.5 FM"_s, u"бизнес"_s};
        QTest::newRow("1-й канал Гомель")
            << 4 << 0 << 1 << QStringList{u"1-й канал"_s, u"Гомель "_s, u"105.1 FM"_s, u"музыка"_s};
        QTest::newRow("1-й канал Минск")
            << 4 << 5 << 6 << QStringList{u"1-й канал"_s, u"Минск "_s, u"106.2 FM"_s, u"музыка"_s};
        QTest::newRow("Armenia") << 5 << 0 << 6
                                 << QStringList{u"Armenia"_s, u"?"_s, u"интернет"_s, u"музыка"_s};
        QTest::newRow("Ереванские ночи")
            << 5 << 4 << 1
            << QStringList{u"Ереванские ночи"_s, u"Ереван "_s, u"интернет"_s, u"музыка"_s};
        QTest::newRow("P1") << 7 << 4 << 8
                            << QStringList{u"P1"_s, u"Стокгольм "_s, u"online FM"_s, u"новости"_s};
    }
    void tellingRows()
    {
        QFETCH(int, section);
        QFETCH(int, position);
        QFETCH(int, number);
        QFETCH(QStringList, fields);
        loadSectionsOneToNine();
        QCOMPARE(Radio(section).ListNomer(position), number);
        // Field 0, the address, is left out, so field f is compared with entry f - 1.
        for (int f = 1; f <= 4; ++f)
            QCOMPARE(Radio(section).List(position, f), fields.at(f - 1));
    }

    void lookupsByNumber()
    {
        loadSectionsOneToNine();
        // The same two rows of section 5 as in tellingRows, looked up the other way: number 6
        // leads to position 0, number 1 to position 4.
        QCOMPARE(Radio(5).FoundNomer(6), 0);
        QCOMPARE(Radio(5).FoundNomer(1), 4);
        // The six "1-й канал" rows of section 4 differ only by city, frequency and number.
        QSet<int> numbers;
        // The set drops repeated numbers, so a size of 6 proves that the numbers are distinct.
        for (int p = 0; p <= Radio(4).KolRadio; ++p) {
            if (Radio(4).List(p, 1) == u"1-й канал"_s)
                numbers.insert(Radio(4).ListNomer(p));
        }
        QCOMPARE(numbers.size(), 6);
    }

    void directoryRowsCarryThePrefix()
    {
        loadSectionsOneToNine();
        int russia = 0;
        for (int p = 0; p <= Radio(1).KolRadio; ++p) {
            const QString address = Radio(1).List(p, 0);
            // The placeholder must have been replaced while loading; a leftover would make the
            // address useless.
            QVERIFY(!address.contains(u"{SubstPrefix}"_s));
            if (address.startsWith(SubstPrefix() + u"asx.asx?uid="_s)) {
                ++russia;
                // A directory address works through its number, so each such number needs an entry
                // in the table. In section 3 this is asked of every row.
                QVERIFY2(!Url101(1, Radio(1).ListNomer(p)).isEmpty(), qPrintable(address));
            }
        }
        QCOMPARE(russia, 31); // 30 numbers, one of them on two rows
        for (int p = 0; p <= Radio(3).KolRadio; ++p)
            QVERIFY(!Url101(3, Radio(3).ListNomer(p)).isEmpty());
    }

    // Every entry of both tables, and every number either table lacks.
    void substitution_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("path");
        struct Entry {
            int number;
            QString path;
        };
        // Numbers have gaps and paths repeat: 31, 40 and 68 share one path, so a path does not
        // lead back to a single number.
        const QList<Entry> russia = {
            {1, u"c3_3_128"_s},  {7, u"c4_2_128"_s},  {8, u"c6_3_128"_s},   {9, u"c6_5_128"_s},
            {10, u"c4_3_128"_s}, {11, u"c4_4_128"_s}, {12, u"c8_4_128"_s},  {14, u"c6_1_128"_s},
            {15, u"c4_5_128"_s}, {16, u"c7_4_128"_s}, {20, u"c1_5_128"_s},  {22, u"c3_4_128"_s},
            {24, u"c3_1_128"_s}, {25, u"c7_6_128"_s}, {26, u"c11_3_128"_s}, {31, u"c7_3_128"_s},
            {37, u"c4_1_128"_s}, {38, u"c8_1_128"_s}, {40, u"c7_3_128"_s},  {42, u"c3_2_128"_s},
            {43, u"c2_2_128"_s}, {44, u"c5_3_128"_s}, {68, u"c7_3_128"_s},  {69, u"c1_2_128"_s},
            {70, u"c1_3_128"_s}, {78, u"c9_2_128"_s}, {79, u"c7_4_128"_s},  {80, u"c9_3_128"_s},
            {83, u"c1_4_128"_s}, {84, u"c2_4_128"_s},
        };
        const QList<Entry> other = {
            {1, u"c7_8_128"_s},   {2, u"c6_2_128"_s},   {3, u"c10_1_128"_s}, {4, u"c10_2_128"_s},
            {5, u"c5_2_128"_s},   {6, u"c9_5_128"_s},   {7, u"c10_4_128"_s}, {8, u"c11_2_128"_s},
            {9, u"c9_4_128"_s},   {10, u"c11_4_128"_s}, {11, u"c2_5_128"_s}, {12, u"c10_5_128"_s},
            {13, u"c5_1_128"_s},  {14, u"c6_4_128"_s},  {15, u"c9_1_128"_s}, {16, u"c7_2_128"_s},
            {17, u"c2_1_128"_s},  {18, u"c8_5_128"_s},  {19, u"c8_2_128"_s}, {20, u"c5_5_128"_s},
            {21, u"c1_4_128"_s},  {22, u"c7_5_128"_s},  {23, u"c5_4_128"_s}, {24, u"c2_3_128"_s},
            {25, u"c10_3_128"_s}, {26, u"c8_3_128"_s},
        };
        // Guards the test's own lists, 30 and 26 entries, against a line lost in editing.
        QCOMPARE(russia.size() + other.size(), 56);
        // Sections 0 and 2 to 10 all look in the second table.
        const QList<std::pair<QList<int>, QList<Entry>>> tables = {{{1}, russia},
                                                                   {{3, 0, 2, 10}, other}};
        for (const auto &[sections, table] : tables) {
            for (int section : sections) {
                // Goes past both ends of the tables, whose highest numbers are 84 and 26. Five
                // sections with 92 numbers each make 460 rows.
                for (int number = -1; number <= 90; ++number) {
                    // Stays empty for a number the table lacks. The section decides too: number 40
                    // has a path in section 1 and none in section 3.
                    QString path;
                    for (const Entry &e : table)
                        if (e.number == number)
                            path = e.path;
                    QTest::addRow("section %d, %d", section, number) << section << number << path;
                }
            }
        }
    }
    void substitution()
    {
        QFETCH(int, section);
        QFETCH(int, number);
        QFETCH(QString, path);
        // The host is a setting of the build.
        const QString expected =
            path.isEmpty() ? QString() : u"mms://"_s + SubstHost() + u'/' + path;
        // Number 1 of section 1 must give the host followed by /c3_3_128; number 2 is in neither
        // row of that table and must give an empty string.
        QCOMPARE(Url101(section, number), expected);
    }
};

// The catalogue uses no windows, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"
