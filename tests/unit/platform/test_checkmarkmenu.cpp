/*
 * Compares a menu treated by showCheckMarksOnlyWhenChecked, pixel for pixel, with a reference menu
 * in which only the checked item is checkable. Both are filled from the same captions and grabbed
 * as images. Each data row moves the mark to another item.
 */
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "platform/CheckMarkMenu.h"

using namespace Qt::StringLiterals;

namespace {
const QStringList kCaptions = {u"Избранное"_s, u"Россия"_s, u"Украина"_s};

// The menu as a user would wish it: a mark beside the checked item, nothing
// beside the others.
QImage expectedLook(int checked)
{
    QMenu menu;
    for (int i = 0; i < kCaptions.size(); ++i) {
        QAction *item = menu.addAction(kCaptions[i]);
        item->setCheckable(i == checked);
        item->setChecked(i == checked);
    }
    return menu.grab().toImage();
}

QImage realLook(int checked)
{
    QMenu menu;
    // Called while the menu is still empty, so it has to hold for items added afterwards.
    arvel::showCheckMarksOnlyWhenChecked(menu);
    for (int i = 0; i < kCaptions.size(); ++i) {
        QAction *item = menu.addAction(kCaptions[i]);
        item->setCheckable(true);
        item->setChecked(i == checked);
    }
    return menu.grab().toImage();
}
} // namespace

class CheckMarkMenuTest : public QObject {
    Q_OBJECT

private slots:
    void onlyTheCheckedItemShowsAMark_data()
    {
        QTest::addColumn<int>("checked");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("last") << 2;
    }
    void onlyTheCheckedItemShowsAMark()
    {
        QFETCH(int, checked);
        QCOMPARE(realLook(checked), expectedLook(checked));
        // Guards against two equally markless images passing the comparison; for row 2 the
        // neighbour wraps round to 0.
        QVERIFY(realLook(checked) != realLook((checked + 1) % 3));
    }
};

QTEST_MAIN(CheckMarkMenuTest)
#include "test_checkmarkmenu.moc"
