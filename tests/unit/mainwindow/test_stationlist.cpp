/*
 * Drives the station list of the main window and reads back what was drawn, how far it scrolled
 * and which row is highlighted. Each test begins with a dropped window and reloaded sections; most
 * then show a section through its menu handler and call the key, mouse or wheel handlers directly,
 * without real events. Results come from the picture's pixels, the scroll bar and the global
 * SelRadio. Two measures run through the expected numbers: a row is 18 pixels high, and 14 rows
 * fit the view, so a longer list scrolls at most to its last position minus 13.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/State.h"
#include "catalogue/LoadData.h"
#include "catalogue/clsRadio.h"
#include "mainwindow/frmForma.h"
#include "platform/PersistentSurface.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {

const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kTopEdge = qRgb(255, 128, 128);
const QRgb kBottomEdge = qRgb(128, 0, 0);
const QRgb kSeparator = qRgb(128, 128, 128);

// Forces the alpha byte to 255, so that the value compares equal to a qRgb constant whatever the
// picture keeps there.
QRgb pixel(int x, int y)
{
    return Forma().ListPicture()->pixel(x, y) | 0xff000000u;
}

bool hasInk(int row, int x1, int x2)
{
    for (int y = 18 * row + 1; y < 18 * row + 16; ++y)
        for (int x = x1; x < x2; ++x) {
            const QRgb c = pixel(x, y);
            if (c != kYellow && c != kRed)
                return true;
        }
    return false;
}

void showSection(int section, int current = 0)
{
    // Stored before the click, because the handler places the highlight and the view by this
    // position.
    CurRadio[static_cast<std::size_t>(section)] = current;
    std::int16_t index = static_cast<std::int16_t>(section);
    Forma().MenuStrana_Click(index);
}

void fillFavourites(int count)
{
    // Kol takes the last position, not the count: 15 rows need Kol(14). The rows are copied from
    // section 9, so it must be loaded first, and count must stay between 1 and its 150 rows.
    Radio(0).Kol(count - 1);
    for (int i = 0; i < count; ++i)
        for (int f = 0; f < 5; ++f)
            Radio(0).Add(i, f, Radio(9).List(i, f));
}

// Presses the keys named by their virtual codes, one after the other.
void press(std::initializer_list<int> keys)
{
    // As the rows of keys_data name them: 33 and 34 page up and down, 35 is End, 36 Home, 38 Up
    // and 40 Down.
    for (int key : keys)
        Forma().listKeyDown(key);
}

} // namespace

class StationListTest : public QObject {
    Q_OBJECT

private slots:
    // The last window has to go while the QApplication still exists, since widgets must not
    // outlive it.
    void cleanupTestCase() { destroyForma(); }

    void init()
    {
        destroyForma();
        resetGlobalState();
        loadSectionsOneToNine();
        LoadData();
        // A new section reports KolRadio 0, which reads as one row at position 0; -1 is what marks
        // the favourites as empty.
        Radio(0).KolRadio = -1;
        CurStrana = 1;
    }

    void rowColoursAndSeparators()
    {
        // Row 0 covers y 0 to 17 and row 1 begins at 18. The colours are read at x 600, close to
        // the right end of the 603 pixel wide picture and away from the text columns tested below.
        showSection(1);
        // Row 0 highlighted: red box, light top edge, dark bottom edge, grey separator.
        QCOMPARE(pixel(600, 0), kTopEdge);
        QCOMPARE(pixel(600, 8), kRed);
        QCOMPARE(pixel(600, 16), kBottomEdge);
        QCOMPARE(pixel(600, 17), kSeparator);
        QCOMPARE(pixel(602, 8), kRed);
        // Row 1 plain.
        QCOMPARE(pixel(600, 18), kYellow);
        QCOMPARE(pixel(600, 34), kYellow);
        QCOMPARE(pixel(600, 35), kSeparator);
        QVERIFY(hasInk(1, 4, 190));   // number and name
        QVERIFY(hasInk(1, 344, 490)); // frequency
        // Section 1 ends at position 101, which makes 102 rows.
        QCOMPARE(Forma().ListPicture()->image().height(), 18 * 102);
        QCOMPARE(Forma().ListPicture()->image().width(), 603);
    }

    void movingTheHighlightRestoresTheOldRow()
    {
        showSection(1);
        press({40});
        QCOMPARE(SelRadio, 1);
        // The old row is read as well as the new one: painting just the new row would leave two
        // red boxes.
        QCOMPARE(pixel(600, 0), kYellow);
        QCOMPARE(pixel(600, 16), kYellow);
        QCOMPARE(pixel(600, 17), kSeparator);
        QCOMPARE(pixel(600, 18), kTopEdge);
        QCOMPARE(pixel(600, 26), kRed);
    }

    void captionAndCheckMark()
    {
        showSection(1);
        QCOMPARE(Forma().windowTitle(), u"Радиоприёмник ARVEL - [Россия]"_s);
        showSection(2);
        QCOMPARE(Forma().windowTitle(), u"Радиоприёмник ARVEL - [Украина]"_s);
        TitlePlay = u" - Играет: 1 X (Россия)"_s;
        // The section is shown again because that is when the caption picks up TitlePlay.
        showSection(2);
        QCOMPARE(Forma().windowTitle(), u"Радиоприёмник ARVEL - [Украина] - Играет: 1 X (Россия)"_s);
        // Counting over all 11 entries proves that showing section 2 also cleared the mark of
        // section 1.
        int checked = 0;
        for (int s = 0; s < 11; ++s)
            checked += Forma().MenuStrana(s)->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        QVERIFY(Forma().MenuStrana(2)->isChecked());
    }

    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("scrollTo"); // -1: leave the view alone
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("scroll");
        // Section 9 ends at position 149, so its scroll limit is 149 - 13 = 136. A page is 13
        // rows: two page downs go 0, 13, 26, and the view follows to 26 - 13 = 13. From 140 a page
        // would reach 153 and stops at 149; from 5 a page up would reach -8 and stops at 0.
        QTest::newRow("down") << 0 << -1 << QList<int>{40} << 1 << 0;
        QTest::newRow("up on row 0") << 0 << -1 << QList<int>{38} << 0 << 0;
        QTest::newRow("home on row 0") << 0 << -1 << QList<int>{36} << 0 << 0;
        QTest::newRow("end") << 0 << -1 << QList<int>{35} << 149 << 136;
        QTest::newRow("down on last") << 149 << -1 << QList<int>{40} << 149 << 136;
        QTest::newRow("page down clamps") << 140 << -1 << QList<int>{34} << 149 << 136;
        QTest::newRow("page down") << 0 << -1 << QList<int>{34, 34} << 26 << 13;
        QTest::newRow("page up clamps") << 5 << -1 << QList<int>{33} << 0 << 0;
        // With the view at 40, row 3 is out of sight. Up then takes row 40 instead of 2, while
        // Down still counts from row 3 and brings the view back to row 4.
        QTest::newRow("up out of view takes the top row") << 3 << 40 << QList<int>{38} << 40 << 40;
        QTest::newRow("down out of view scrolls back") << 3 << 40 << QList<int>{40} << 4 << 4;
        QTest::newRow("home from the bottom") << 149 << -1 << QList<int>{36} << 0 << 0;
        QTest::newRow("unknown key") << 5 << -1 << QList<int>{65} << 5 << 0;
    }
    void keys()
    {
        QFETCH(int, start);
        QFETCH(int, scrollTo);
        QFETCH(QList<int>, keys);
        QFETCH(int, selected);
        QFETCH(int, scroll);
        showSection(9, start);
        // Has to follow showSection, which sets the scroll value itself. Moving the bar leaves the
        // highlight where it was, so the two can be set apart.
        if (scrollTo >= 0)
            Forma().VScroll1()->setValue(scrollTo);
        for (int key : keys)
            Forma().listKeyDown(key);
        QCOMPARE(SelRadio, selected);
        QCOMPARE(Forma().VScroll1()->value(), scroll);
        // The whole picture slides under the view, 18 pixels a row: scroll 13 puts it at y -234.
        QCOMPARE(Forma().ListPicture()->y(), -18 * scroll);
        QCOMPARE(pixel(600, 18 * selected + 8), kRed);
        QCOMPARE(CurRadio[9], start); // moving the highlight plays nothing
    }

    void highlightKeepsRowInView_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("scroll");
        // From scroll 10 the view holds rows 10 to 23. Row 5 becomes the top row, row 30 the
        // bottom one (30 - 13 = 17), and row 23 needs no move.
        QTest::newRow("above the view") << 5 << 5;
        QTest::newRow("below the view") << 30 << 17;
        QTest::newRow("last row in view") << 23 << 10;
    }
    void highlightKeepsRowInView()
    {
        QFETCH(int, row);
        QFETCH(int, scroll);
        showSection(9, 0);
        Forma().VScroll1()->setValue(10);
        SelRadio = row;
        Forma().Add(1, 0);
        QCOMPARE(Forma().VScroll1()->value(), scroll);
        SelRadio = 100;
        Forma().Add(1, 1); // drawing the whole list never scrolls
        // Nor does a call with 0 as its first argument; following row 100 would have set the bar
        // to 87.
        Forma().Add(0, 0);
        QCOMPARE(Forma().VScroll1()->value(), scroll);
    }

    void setScroll_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("favourites");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        // The current row goes to the bottom of the view where it can: 40 - 13 = 27, and 13 - 13 =
        // 0.
        QTest::newRow("150 rows, current 40") << 9 << 0 << 40 << 136 << 27 << true;
        QTest::newRow("150 rows, current 13") << 9 << 0 << 13 << 136 << 0 << true;
        QTest::newRow("15 favourites") << 0 << 15 << 0 << 1 << 0 << true;
        // A list of 14 rows or fewer fits the view, and its maximum of -1 here means "unchanged".
        // Short favourites disable the bar, whereas a short built-in section leaves it enabled.
        QTest::newRow("14 favourites, current 13") << 0 << 14 << 13 << -1 << 0 << false;
        QTest::newRow("short section stays enabled") << 5 << 0 << 5 << -1 << 0 << true;
    }
    void setScroll()
    {
        QFETCH(int, section);
        QFETCH(int, favourites);
        QFETCH(int, current);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(bool, enabled);
        if (favourites > 0)
            fillFavourites(favourites);
        // Read before the section is shown, to have the old maximum to compare with.
        const int before = Forma().VScroll1()->maximum();
        showSection(section, current);
        QCOMPARE(Forma().VScroll1()->maximum(), maximum == -1 ? before : maximum);
        QCOMPARE(Forma().VScroll1()->value(), value);
        QCOMPARE(Forma().VScroll1()->isEnabled(), enabled);
        QCOMPARE(SelRadio, current);
    }

    void frameColourBelowAShortList()
    {
        showSection(5); // six rows
        Forma().show();
        const QImage window = Forma().grab().toImage();
        // The menu bar's height depends on style and font, so it is measured instead of written
        // down.
        const int frameTop = Forma().menuBar()->height() + 170 + 2;
        QCOMPARE(window.pixel(300, frameTop + 6 * 18 + 20) | 0xff000000u, qRgb(234, 234, 0));
        QCOMPARE(window.pixel(300, frameTop + 8) | 0xff000000u, kRed);
    }

    void sameStartRowAfterSwitch()
    {
        showSection(9, 40);
        CurRadio[8] = 40;
        std::int16_t index = 8;
        Forma().MenuStrana_Click(index);
        // Both sections start at 40 - 13 = 27, and section 8 allows up to 42 - 13 = 29. A bar
        // whose value does not change sends no valueChanged, so the picture's position is checked
        // separately.
        QCOMPARE(Forma().VScroll1()->value(), 27);
        QCOMPARE(Forma().ListPicture()->y(), -18 * 27);
    }

    void emptyFavouritesShowTheHint()
    {
        showSection(0);
        QVERIFY(!Forma().ListPicture()->isEnabled());
        QVERIFY(!Forma().VScroll1()->isEnabled());
        QCOMPARE(Forma().ListPicture()->image().height(), 18);
        QVERIFY(hasInk(0, 0, 400));
        QCOMPARE(Forma().windowTitle(), u"Радиоприёмник ARVEL - [Избранное]"_s);
        // A planted value: Down or End would change it if the empty list still took keys.
        SelRadio = 7;
        press({40, 35});
        QCOMPARE(SelRadio, 7);
    }

    void mouseRows()
    {
        showSection(9, 0);
        // Press on row 7, release on row 8: nothing.
        Forma().listMouseDown(Qt::LeftButton, 7 * 18 + 3);
        Forma().listMouseUp(Qt::LeftButton, 8 * 18 + 3, {});
        QCOMPARE(SelRadio, 0);
        QCOMPARE(Forma().PressRow(), -1);
        // Press and release on row 7 highlights it.
        Forma().listMouseDown(Qt::LeftButton, 7 * 18 + 17.4);
        // The press at y 143.4 and this release at 129 both lie in row 7, which runs from 126 up
        // to 144. The highlight moves on release, once both rows agree.
        Forma().listMouseUp(Qt::LeftButton, 7 * 18 + 3, {});
        QCOMPARE(SelRadio, 7);
        // Positions just above the surface count as row 0.
        Forma().listMouseDown(Qt::LeftButton, -10);
        // -10 / 18 and -17 / 18 must be cut towards zero; rounding down would give row -1, the
        // value that means no press.
        QCOMPARE(Forma().PressRow(), 0);
        Forma().listMouseUp(Qt::LeftButton, -17, {});
        QCOMPARE(SelRadio, 0);
    }

    void rightClickPopups()
    {
        showSection(1, 0);
        QMenu *opened = nullptr;
        auto closeNextPopup = [&opened] {
            // The popup holds up listMouseUp until it closes, so the timer has to be started
            // beforehand. It fires inside the popup, notes which menu is open and closes it;
            // without it the test would wait for ever.
            QTimer::singleShot(50, [&opened] {
                opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (opened)
                    opened->close();
            });
        };
        // On the highlighted row the left button does nothing, the right one
        // opens the popup for that row.
        Forma().listMouseDown(Qt::LeftButton, 3);
        QCOMPARE(Forma().PressRow(), -1);
        Forma().listMouseUp(Qt::LeftButton, 3, {});
        closeNextPopup();
        Forma().listMouseDown(Qt::RightButton, 3);
        Forma().listMouseUp(Qt::RightButton, 3, {});
        QCOMPARE(opened, Forma().pMenuAdd());
        QCOMPARE(SelRadio, 0);
        // Cleared so that the menu from the previous click cannot satisfy the next check.
        opened = nullptr;
        // On another row: highlighted, then the add menu.
        closeNextPopup();
        Forma().listMouseDown(Qt::RightButton, 2 * 18 + 3);
        Forma().listMouseUp(Qt::RightButton, 2 * 18 + 3, {});
        QCOMPARE(SelRadio, 2);
        QCOMPARE(opened, Forma().pMenuAdd());
        QCOMPARE(opened->actions().first()->text(), u"Добавить в \"Избранное\""_s);
        // In the favourites the menu removes.
        fillFavourites(3);
        // Shown after filling, so that the list is drawn with the three new rows.
        showSection(0, 0);
        opened = nullptr;
        closeNextPopup();
        Forma().listMouseDown(Qt::RightButton, 18 + 3);
        Forma().listMouseUp(Qt::RightButton, 18 + 3, {});
        QCOMPARE(opened, Forma().pMenuDel());
        QCOMPARE(opened->actions().first()->text(), u"Удалить из раздела"_s);
    }

    void wheelScrollsWithoutMovingTheHighlight()
    {
        showSection(9, 4);
        Forma().listWheel(-2);
        // One wheel step is three rows: -2 moves the view from 0 to 6, past the highlighted row 4.
        // Five steps back would reach -9 and stop at 0.
        QCOMPARE(Forma().VScroll1()->value(), 6);
        QCOMPARE(SelRadio, 4);
        Forma().listWheel(5);
        QCOMPARE(Forma().VScroll1()->value(), 0);
    }

    void hideShowTwiceReturns()
    {
        // Set by hand to agree with the visible window; each click must then switch the flag and
        // the window together.
        FormShown = kTrue;
        Forma().show();
        Forma().pMenuHideShow_Click();
        QVERIFY(!Forma().isVisible());
        QCOMPARE(FormShown, kFalse);
        Forma().pMenuHideShow_Click();
        QVERIFY(Forma().isVisible());
        QCOMPARE(FormShown, kTrue);
    }

    void startsWithReconnectDisabled()
    {
        QVERIFY(!Forma().MenuReStart()->isEnabled());
        QVERIFY(!Forma().pMenuReStart()->isEnabled());
        QCOMPARE(Forma().MenuReStart()->shortcut(), QKeySequence(Qt::Key_F6));
        // init sets CurStrana to 1, yet no entry is checked: the mark comes with showing a
        // section, not with the variable.
        for (int s = 0; s < 11; ++s)
            QVERIFY(!Forma().MenuStrana(s)->isChecked());
    }
};

QTEST_MAIN(StationListTest)
#include "test_stationlist.moc"
