// The sorted key list: the list box's order, whatever the order of adding.
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <string>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/state/State.h"

#include "model/settings/KeyList.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {
// Pins down the order KeyList keeps its keys in, how it takes removals, and where it stops
// growing. The ordering rows hold lists that are already sorted; the test shuffles them, adds the
// keys one by one and compares the rows read back with the sorted list. A second check runs
// KeyList::less over the names of the loaded catalogue, which ties the comparison to real data.
// That check loads the global catalogue and resets it afterwards, while the other tests work on
// lists of their own.
QStringList contents(const KeyList &list)
{
    QStringList out;
    for (std::int16_t i = 0; i < list.count(); ++i)
        out << list.at(i);
    return out;
}
} // namespace

class KeyListTest : public QObject {
    Q_OBJECT

private slots:
    void sortsWholeKeys_data()
    {
        QTest::addColumn<QStringList>("sorted");

        // Letters equal but for case leave the decision to the tail, so abc\1 comes before Abc\2.
        // A comparison by character code would put ABD first, because capitals have lower codes.
        QTest::newRow("case does not order names")
            << QStringList{u"abc\\1/1"_s, u"Abc\\2/1"_s, u"ABD\\1/2"_s};
        // Without a last tie-break these three would stay in the order they were added, and the
        // permutations below would disagree.
        QTest::newRow("names equal but for case still have one order")
            << QStringList{u"RADIO\\1/1"_s, u"Radio\\1/1"_s, u"radio\\1/1"_s};
        // The tail compares as text, as a list box does, not as numbers.
        QTest::newRow("equal names, the tail decides")
            << QStringList{u"Radio\\1/10"_s, u"Radio\\1/9"_s, u"Radio\\10/1"_s, u"Radio\\2/1"_s};
        // The key is compared as a whole. Sorting by name alone would put Radio first, as it is
        // the beginning of Radio Maximum.
        QTest::newRow("a blank sorts before the key's backslash")
            << QStringList{u"Radio Maximum\\1/3"_s, u"Radio\\1/5"_s};
        QTest::newRow("digits, Latin, Cyrillic") << QStringList{
            u"101.ru\\3/7"_s, u"7 Небо\\1/2"_s,    u"Baby Box\\1/1"_s, u"europa\\6/1"_s,
            u"Zet\\4/2"_s,    u"Авторадио\\1/4"_s, u"юмор FM\\1/9"_s,  u"Ярославль\\1/3"_s};
        QTest::newRow("ё beside е, й after и") << QStringList{
            u"Европа Плюс\\1/4"_s, u"ёлка\\1/2"_s,       u"Ель\\1/8"_s,   u"Жук\\1/1"_s,
            u"Иволга\\1/6"_s,      u"Йошкар-Ола\\1/5"_s, u"Яблоко\\1/3"_s};
        // Ukrainian and Belarusian letters beside their Russian neighbours.
        QTest::newRow("и і ї й") << QStringList{u"Иволга\\1/6"_s, u"Ірпінь\\2/1"_s, u"Їжак\\2/2"_s,
                                                u"Йошкар-Ола\\1/5"_s, u"Киев\\2/3"_s};
        QTest::newRow("е є, г ґ, у ў") << QStringList{
            u"Гомель\\4/1"_s, u"Ґанок\\2/4"_s, u"Днепр\\2/5"_s, u"Ёлка\\1/2"_s,    u"Ель\\1/8"_s,
            u"Євро\\2/6"_s,   u"Жук\\1/1"_s,   u"Ухта\\1/7"_s,  u"Ўзвышша\\4/2"_s, u"Фаза\\1/9"_s};
        QTest::newRow("capitals too")
            << QStringList{u"ИТ\\1/1"_s, u"іт\\2/1"_s, u"ІТ\\2/2"_s, u"ЙТ\\1/2"_s};
        QTest::newRow("catalogue names")
            << QStringList{u"Країна ФМ\\2/7"_s,     u"Красная Армия\\1/77"_s, u"Радіо Relax\\2/7"_s,
                           u"Радыё Свабода\\4/3"_s, u"Хіт FM\\2/8"_s,         u"Хоризонт\\2/9"_s};
        // The two dots count only when the words are otherwise equal. With ё as a letter of its
        // own after е, Ёлка would land behind Елки.
        QTest::newRow("е before ё in the same word")
            << QStringList{u"Елка\\1/1"_s, u"Ёлка\\1/2"_s, u"Елки\\1/3"_s};
        QTest::newRow("a Latin mark sorts beside its letter")
            << QStringList{u"Cafe\\2/1"_s, u"Café\\2/2"_s, u"Cafes\\2/3"_s, u"Radio\\2/4"_s};
        QTest::newRow("duplicates kept")
            << QStringList{u"Ambient\\1/15"_s, u"Ambient\\1/15"_s, u"Blues\\1/16"_s};
    }

    // The same order under every locale the machine may run with.
    void sortsWholeKeys()
    {
        // next_permutation reaches every arrangement only when it starts from the smallest, hence
        // the plain sort first. Up to six keys are tried in full (720 orders); eight keys would
        // give 40320, so the counter ends the loop after 2000.
        QFETCH(QStringList, sorted);
        const QLocale before;
        for (const char *name : {"ru_RU", "en_US", "C"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            // setlocale changes the C library's collation, which is separate from Qt's default
            // locale, so both are switched.
            std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str());
            QStringList adding = sorted;
            std::sort(adding.begin(), adding.end());
            int orders = 0;
            do {
                KeyList list;
                for (const QString &key : adding)
                    list.add(key);
                QCOMPARE(contents(list), sorted);
            } while (std::next_permutation(adding.begin(), adding.end()) && ++orders < 2000);
        }
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(before);
    }

    // The order the catalogue lists its sections in.
    void catalogueSectionsAreInListOrder()
    {
        resetGlobalState();
        loadSectionsOneToNine();
        LoadData();
        for (int s = 1; s <= 10; ++s) {
            clsRadio &section = Radio(s);
            // KolRadio is the index of the last row, so the loop compares each row with the one
            // before it. Equal neighbours pass, since less is false for them.
            for (std::int32_t r = 1; r <= section.KolRadio; ++r) {
                const QString before = section.List(r - 1, 1);
                const QString after = section.List(r, 1);
                QVERIFY2(!KeyList::less(after, before),
                         qPrintable(u"%1: %2 / %3"_s.arg(s).arg(before, after)));
            }
        }
        resetGlobalState();
    }

    void removesByRow()
    {
        KeyList list;
        for (const QString &key : {u"b\\1/1"_s, u"a\\1/1"_s, u"c\\1/1"_s})
            list.add(key);
        // The rows are a, b, c, so row 1 is b. The calls with -1 and 2 then fall outside the two
        // rows left and must change nothing, and reading such rows gives an empty string.
        list.removeAt(1);
        QCOMPARE(contents(list), (QStringList{u"a\\1/1"_s, u"c\\1/1"_s}));
        list.removeAt(-1);
        list.removeAt(2);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(2), QString());
        QCOMPARE(list.at(-1), QString());
        // Keys added after a removal still find their places among the rest.
        list.add(u"b\\1/1"_s);
        list.add(u"d\\1/1"_s);
        list.removeAt(0);
        list.add(u"a\\1/1"_s);
        QCOMPARE(contents(list), (QStringList{u"a\\1/1"_s, u"b\\1/1"_s, u"c\\1/1"_s, u"d\\1/1"_s}));
        list.clear();
        list.add(u"z\\1/1"_s);
        QCOMPARE(contents(list), QStringList{u"z\\1/1"_s});
    }

    void holdsNoMoreThanSixteenBitRows()
    {
        KeyList list;
        // The last five additions go past the limit and must be dropped without disturbing the
        // rows already held.
        for (int i = 0; i < KeyList::kMaxRows + 5; ++i)
            list.add(u"Station\\1/1"_s);
        QCOMPARE(list.count(), KeyList::kMaxRows);
        QCOMPARE(list.at(KeyList::kMaxRows - 1), u"Station\\1/1"_s);
        list.removeAt(KeyList::kMaxRows - 1);
        QCOMPARE(int(list.count()), KeyList::kMaxRows - 1);
    }
};

QTEST_GUILESS_MAIN(KeyListTest)
#include "test_keylist.moc"
