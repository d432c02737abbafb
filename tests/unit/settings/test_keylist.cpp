// The sorted key list: the list box's order, whatever the order of adding.
#include <QLocale>
#include <QTest>

#include <algorithm>

#include "settings/KeyList.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {
// Reads the list back row by row, so that a whole order can be compared at once.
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
    // Each row gives the keys in the order expected; sortsWholeKeys() works out the orders of
    // adding from it.
    void sortsWholeKeys_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("sorted");

        // By character code the capitals would come first and ABD would lead.
        QTest::newRow("case does not order names")
            << u"C"_s << QStringList{u"abc\\1/1"_s, u"Abc\\2/1"_s, u"ABD\\1/2"_s};
        QTest::newRow("names equal but for case still have one order")
            << u"C"_s << QStringList{u"RADIO\\1/1"_s, u"Radio\\1/1"_s, u"radio\\1/1"_s};
        // The tail compares as text, as a list box does, not as numbers.
        QTest::newRow("equal names, the tail decides")
            << u"C"_s << QStringList{u"Radio\\1/10"_s, u"Radio\\1/9"_s, u"Radio\\10/1"_s, u"Radio\\2/1"_s};
        // Whole keys are compared: the blank (20) is below the backslash (5C). Comparing names
        // alone would put "Radio" first, as the shorter one.
        QTest::newRow("a blank sorts before the key's backslash")
            << u"C"_s << QStringList{u"Radio Maximum\\1/3"_s, u"Radio\\1/5"_s};
        QTest::newRow("Russian letters, Russian locale")
            << u"ru_RU"_s
            << QStringList{u"Европа Плюс\\1/4"_s, u"ёлка\\1/2"_s, u"Жук\\1/1"_s, u"Яблоко\\1/3"_s};
        // The code of ё, U+0451, lies after я, U+044F, so it ends up last.
        QTest::newRow("Russian letters by code in the C locale")
            << u"C"_s << QStringList{u"Европа Плюс\\1/4"_s, u"Жук\\1/1"_s, u"Яблоко\\1/3"_s, u"ёлка\\1/2"_s};
        QTest::newRow("duplicates kept")
            << u"C"_s << QStringList{u"Ambient\\1/15"_s, u"Ambient\\1/15"_s, u"Blues\\1/16"_s};
    }

    void sortsWholeKeys()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, sorted);
        QStringList adding = sorted;
        // next_permutation() stops after the highest order, so only a start from the lowest one
        // visits them all: 24 for four keys, 3 where two of three keys are equal.
        std::sort(adding.begin(), adding.end());
        do {
            KeyList list{QLocale(locale)};
            for (const QString &key : adding)
                list.add(key);
            QCOMPARE(contents(list), sorted);
        } while (std::next_permutation(adding.begin(), adding.end()));
    }

    void removesByRow()
    {
        KeyList list{QLocale::c()};
        for (const QString &key : {u"b\\1/1"_s, u"a\\1/1"_s, u"c\\1/1"_s})
            list.add(key);
        // Rows count in sorted order: row 1 is b, though b was added first.
        list.removeAt(1);
        QCOMPARE(contents(list), (QStringList{u"a\\1/1"_s, u"c\\1/1"_s}));
        // Two rows are left, 0 and 1, so -1 and 2 lie just outside. Removing there changes
        // nothing, and at() gives an empty string.
        list.removeAt(-1);
        list.removeAt(2);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(2), QString());
        QCOMPARE(list.at(-1), QString());
    }

    void holdsNoMoreThanSixteenBitRows()
    {
        KeyList list{QLocale::c()};
        // The five keys too many are dropped without a sign; the count stays at the limit and does
        // not wrap round.
        for (int i = 0; i < KeyList::kMaxRows + 5; ++i)
            list.add(u"Station\\1/1"_s);
        QCOMPARE(list.count(), KeyList::kMaxRows);
        QCOMPARE(list.at(KeyList::kMaxRows - 1), u"Station\\1/1"_s);
        // A full list can still be shortened from its last row.
        list.removeAt(KeyList::kMaxRows - 1);
        QCOMPARE(int(list.count()), KeyList::kMaxRows - 1);
    }
};

QTEST_GUILESS_MAIN(KeyListTest)
#include "test_keylist.moc"
