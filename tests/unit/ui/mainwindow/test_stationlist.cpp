/*
 * Drives the main window's station list through its handlers and through real Qt events, then
 * checks the highlight, scroll bar, caption, popups, focus and drawn pixels. The section on view,
 * its rows and the highlight are global state, so init ends the program, resets that state and
 * loads the catalogue again before each test. A typical test opens a section with showSection,
 * acts on the list, and reads single colours or compares whole rows with a reference painted
 * separately. Two tests start this same executable as a child process, because the scale factor
 * and the set of screens are fixed when the application starts.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/PersistentSurface.h"
#include "platform/VirtualKey.h"
#include "support/ChildProcess.h"
#include "support/TestProgram.h"
#include "ui/mainwindow/ListGeometry.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kTopEdge = qRgb(255, 128, 128);
const QRgb kBottomEdge = qRgb(128, 0, 0);
const QRgb kSeparator = qRgb(128, 128, 128);
// The columns' left edges as the list's design gives them.
constexpr int kColumns[] = {4, 194, 344, 494};

// Takes logical coordinates counted from the top of the whole list, not of the visible part: after
// scrolling to row 60, row 72 is still read at 72 * kRowPitch. The alpha byte is forced to opaque
// because the qRgb constants have it so, and equal colours would otherwise compare as different.
QRgb pixel(int x, int y)
{
    return Forma().ListPicture()->pixel(x, y) | 0xff000000u;
}

// A line halfway down the box of a row.
int insideRow(int row)
{
    return kRowPitch * row + kRowBoxBottom / 2;
}

// Counts as ink whatever is neither the plain nor the highlighted background, so it works on both
// kinds of row. The scan starts at the text top and stops before the bottom edge, which keeps the
// edge lines of a highlighted row from passing for text. x2 is not included.
bool hasInk(int row, int x1, int x2)
{
    for (int y = kRowPitch * row + kTextTop; y < kRowPitch * row + kRowBoxBottom; ++y)
        for (int x = x1; x < x2; ++x) {
            const QRgb c = pixel(x, y);
            if (c != kYellow && c != kRed)
                return true;
        }
    return false;
}

// The section's current row is set before the click, because opening a section puts the highlight
// on that row and scrolls to it.
void showSection(int section, int current = 0)
{
    CurRadio[static_cast<std::size_t>(section)] = current;
    std::int16_t index = static_cast<std::int16_t>(section);
    Forma().MenuStrana_Click(index);
}

// Kol takes the index of the last row, so 15 favourites need Kol(14). The rows are copied from
// section 9, which has 150, and that bounds the count. Only section 0 is filled; List1 and
// Izbrannoe stay as they were.
void fillFavourites(int count)
{
    Radio(0).Kol(count - 1);
    for (int i = 0; i < count; ++i)
        for (int f = 0; f < 5; ++f)
            Radio(0).Add(i, f, Radio(9).List(i, f));
}

// Row r as the list must show it: "r+1 name" in the first column, the other
// fields in the next three, text tops just below the row's top.
QImage expectedRow(int r, bool highlighted)
{
    // Painted on a separate surface with the list's own colours and font, so that the comparison
    // depends on layout and not on the fonts installed. The surface is one row high and ends with
    // the bottom edge, leaving out the separator. The order matters: the red box goes under the
    // text, the edge lines over it.
    PersistentSurface reference;
    const PersistentSurface *list = Forma().ListPicture();
    reference.setBackgroundColor(list->backgroundColor());
    reference.setTextColor(list->textColor());
    reference.setTextFont(list->textFont());
    reference.place(0, 0, kListWidth, kRowBoxBottom + 1);
    reference.clear();
    if (highlighted)
        reference.fillBox(0, 0, kRowRight, kRowBoxBottom, QColor(kRed));
    clsRadio &section = Radio(CurStrana);
    reference.printText(kColumns[0], kTextTop, QString::number(r + 1) + u' ' + section.List(r, 1));
    reference.printText(kColumns[1], kTextTop, section.List(r, 2));
    reference.printText(kColumns[2], kTextTop, section.List(r, 3));
    reference.printText(kColumns[3], kTextTop, section.List(r, 4));
    if (highlighted) {
        reference.drawLine(0, 0, kRowRight, 0, QColor(kTopEdge));
        reference.drawLine(0, kRowBoxBottom, kRowRight, kRowBoxBottom, QColor(kBottomEdge));
    }
    return reference.image().convertToFormat(QImage::Format_RGB32);
}

// The box of row r as the list holds it (the row must be in view).
QImage shownRow(int r)
{
    // The image holds only the band in view, so the band's top is subtracted first: with the view
    // at row 60, row 60 starts at 0. The box is then scaled to device pixels, in which
    // QImage::copy works.
    const PersistentSurface *list = Forma().ListPicture();
    const qreal ratio = list->image().devicePixelRatio();
    const QRect box(0, kRowPitch * r - list->band().top(), kListWidth, kRowBoxBottom + 1);
    const QRect device(QPointF(box.topLeft() * ratio).toPoint(),
                       QSizeF(box.size() * ratio).toSize());
    QImage row = list->image().copy(device).convertToFormat(QImage::Format_RGB32);
    row.setDevicePixelRatio(ratio);
    return row;
}

// Makes up its rows, so unlike fillFavourites it is not limited by the length of section 9. Field
// 0 is left unset, since only fields 1 to 4 are displayed.
void fillFavouritesWith(int count)
{
    Radio(0).Kol(count - 1);
    for (int i = 0; i < count; ++i) {
        Radio(0).Add(i, 1, u"Станция "_s + QString::number(i));
        Radio(0).Add(i, 2, u"Город"_s);
        Radio(0).Add(i, 3, u"интернет"_s);
        Radio(0).Add(i, 4, u"Поп"_s);
    }
}

// Presses the keys named by their virtual codes, one after the other.
void press(std::initializer_list<int> keys)
{
    for (int key : keys)
        Forma().listKeyDown(key);
}

} // namespace

class StationListTest : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { endProgram(); }

    void init()
    {
        // The window goes first, while the state it reads still stands; then the state is reset
        // and the catalogue loaded. KolRadio at -1 leaves the favourites empty, which tests that
        // need some change by filling section 0.
        endProgram();
        resetGlobalState();
        loadSectionsOneToNine();
        LoadData();
        Radio(0).KolRadio = -1;
        CurStrana = 1;
    }

    void rowColoursAndSeparators()
    {
        showSection(1);
        // Row 0 highlighted: red box, light top edge, dark bottom edge, grey separator.
        QCOMPARE(pixel(600, 0), kTopEdge);
        QCOMPARE(pixel(600, insideRow(0)), kRed);
        QCOMPARE(pixel(600, kRowBoxBottom), kBottomEdge);
        QCOMPARE(pixel(600, kSeparatorOffset), kSeparator);
        QCOMPARE(pixel(kRowRight, insideRow(0)), kRed);
        // Row 1 plain.
        QCOMPARE(pixel(600, kRowPitch), kYellow);
        QCOMPARE(pixel(600, kRowPitch + kRowBoxBottom), kYellow);
        QCOMPARE(pixel(600, kRowPitch + kSeparatorOffset), kSeparator);
        // The range stops four pixels short of the next column, so text of that column cannot be
        // taken for text of this one.
        QVERIFY(hasInk(1, kColumns[0], kColumns[1] - 4)); // number and name
        QVERIFY(hasInk(1, kColumns[2], kColumns[3] - 4)); // frequency
        // The image holds the rows in view only, at the screen's pixel ratio.
        const qreal ratio = Forma().ListPicture()->devicePixelRatioF();
        QCOMPARE(Forma().ListPicture()->band(), QRect(0, 0, kListWidth, kViewHeight));
        QCOMPARE(Forma().ListPicture()->image().size(), QSize(kListWidth, kViewHeight) * ratio);
        // The widget is as tall as all 102 rows of the section, although its image is only as tall
        // as the view.
        QCOMPARE(Forma().ListPicture()->height(), kRowPitch * 102);
        // Crisp: every device pixel of a one-pixel line has the line's colour,
        // its neighbours keep theirs.
        const QImage &image = Forma().ListPicture()->image();
        // At a ratio of 2 a one-pixel line covers two device rows: the separator lies on 2 *
        // kSeparatorOffset and the row after it. Both must have the full colour, since a blurred
        // line would show a mixture in one of them.
        const int r = int(ratio);
        for (int d = 0; d < r; ++d) {
            QCOMPARE(image.pixel(600 * r, kSeparatorOffset * r + d) | 0xff000000u, kSeparator);
            QCOMPARE(image.pixel(600 * r, kRowBoxBottom * r + d) | 0xff000000u, kBottomEdge);
            QCOMPARE(image.pixel(600 * r, d) | 0xff000000u, kTopEdge);
        }
        QCOMPARE(image.pixel(600 * r, kRowPitch * r) | 0xff000000u, kYellow);
        // The last device row above the dark edge must still be pure red.
        QCOMPARE(image.pixel(600 * r, kRowBoxBottom * r - 1) | 0xff000000u, kRed);
    }

    // The old row has to lose its edge lines as well as its red fill, and keep its separator. That
    // is why its top, its box bottom and its separator are read one by one.
    void movingTheHighlightRestoresTheOldRow()
    {
        showSection(1);
        press({kKeyDown});
        QCOMPARE(SelRadio, 1);
        QCOMPARE(pixel(600, 0), kYellow);
        QCOMPARE(pixel(600, kRowBoxBottom), kYellow);
        QCOMPARE(pixel(600, kSeparatorOffset), kSeparator);
        QCOMPARE(pixel(600, kRowPitch), kTopEdge);
        QCOMPARE(pixel(600, insideRow(1)), kRed);
    }

    void captionAndCheckMark()
    {
        showSection(1);
        QCOMPARE(Forma().windowTitle(), programName() + u" - [Россия]"_s);
        showSection(2);
        QCOMPARE(Forma().windowTitle(), programName() + u" - [Украина]"_s);
        // The caption is put together when a section is opened, so section 2 is opened again to
        // pick up the new text.
        TitlePlay = u" - Играет: 1 X (Россия)"_s;
        showSection(2);
        QCOMPARE(Forma().windowTitle(), programName() + u" - [Украина] - Играет: 1 X (Россия)"_s);
        int checked = 0;
        for (int s = 0; s < 11; ++s)
            checked += Forma().MenuStrana(s)->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        QVERIFY(Forma().MenuStrana(2)->isChecked());
    }

    // Section 9 has 150 rows and the view holds 14, so the scroll value ends at 136. End goes to
    // row 149, which then stands at the bottom of the view: 149 - 13 = 136.
    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("scrollTo"); // -1: leave the view alone
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("scroll");
        QTest::newRow("down") << 0 << -1 << QList<int>{kKeyDown} << 1 << 0;
        QTest::newRow("up on row 0") << 0 << -1 << QList<int>{kKeyUp} << 0 << 0;
        QTest::newRow("home on row 0") << 0 << -1 << QList<int>{kKeyHome} << 0 << 0;
        QTest::newRow("end") << 0 << -1 << QList<int>{kKeyEnd} << 149 << 136;
        QTest::newRow("down on last") << 149 << -1 << QList<int>{kKeyDown} << 149 << 136;
        // A page is 13 rows, and 140 + 13 would be 153, so the highlight stops at 149.
        QTest::newRow("page down clamps") << 140 << -1 << QList<int>{kKeyPageDown} << 149 << 136;
        // Two pages lead to row 26, which becomes the bottom row of a view starting at 13.
        QTest::newRow("page down") << 0 << -1 << QList<int>{kKeyPageDown, kKeyPageDown} << 26 << 13;
        QTest::newRow("page up clamps") << 5 << -1 << QList<int>{kKeyPageUp} << 0 << 0;
        // With the highlight scrolled out of view the two directions differ. Up takes the first
        // visible row, 40, and leaves the view alone. Down, in the row after this one, moves on
        // from the hidden row 3 to 4 and scrolls back to it.
        QTest::newRow("up out of view takes the top row")
            << 3 << 40 << QList<int>{kKeyUp} << 40 << 40;
        QTest::newRow("down out of view scrolls back") << 3 << 40 << QList<int>{kKeyDown} << 4 << 4;
        QTest::newRow("home from the bottom") << 149 << -1 << QList<int>{kKeyHome} << 0 << 0;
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
        if (scrollTo >= 0)
            Forma().VScroll1()->setValue(scrollTo);
        for (int key : keys)
            Forma().listKeyDown(key);
        QCOMPARE(SelRadio, selected);
        QCOMPARE(Forma().VScroll1()->value(), scroll);
        // Scrolling moves the whole surface up behind the frame, one row pitch for each step of
        // the bar.
        QCOMPARE(Forma().ListPicture()->y(), -kRowPitch * scroll);
        QCOMPARE(pixel(600, insideRow(selected)), kRed);
        QCOMPARE(CurRadio[9], start); // moving the highlight plays nothing
    }

    // The view starts at row 10 and so shows rows 10 to 23. Row 5 lies above and becomes the top
    // row; row 30 lies below and becomes the bottom one, 30 - 13 = 17; row 23 is just visible, and
    // nothing moves.
    void highlightKeepsRowInView_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("scroll");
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
        // Row 100 is outside the view at each of the three scroll positions, so an unwanted scroll
        // would change the value.
        SelRadio = 100;
        Forma().Add(1, 1); // drawing the whole list never scrolls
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
        // The bar's maximum is the row count less the 14 in view, 150 - 14 = 136. The current row
        // is brought in at the bottom, 40 - 13 = 27; row 13 already fits in the first view and
        // gives 0.
        QTest::newRow("150 rows, current 40") << 9 << 0 << 40 << 136 << 27 << true;
        QTest::newRow("150 rows, current 13") << 9 << 0 << 13 << 136 << 0 << true;
        // One row more than the view holds gives a bar with a single step; with 14 favourites the
        // bar is disabled.
        QTest::newRow("15 favourites") << 0 << 15 << 0 << 1 << 0 << true;
        QTest::newRow("14 favourites, current 13") << 0 << 14 << 13 << 0 << 0 << false;
        // Enabled as the other country sections, with nothing to slide.
        QTest::newRow("short section") << 5 << 0 << 5 << 0 << 0 << true;
        QTest::newRow("14 rows fit") << 0 << 14 << 0 << 0 << 0 << false;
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
        showSection(9, 140); // a long section first leaves its range behind
        showSection(section, current);
        QCOMPARE(Forma().VScroll1()->maximum(), maximum);
        QCOMPARE(Forma().VScroll1()->value(), value);
        QCOMPARE(Forma().VScroll1()->isEnabled(), enabled);
        QCOMPARE(SelRadio, current);
    }

    void frameColourBelowAShortList()
    {
        showSection(5); // six rows
        Forma().show();
        const QImage window = Forma().grab().toImage();
        const qreal ratio = window.devicePixelRatio();
        // The grabbed picture covers the whole window, so the menu bar and the frame's offset and
        // border come before the first row.
        const int frameTop = Forma().menuBar()->height() + kFrameTop + kFrameBorder;
        // Converts logical window coordinates to device pixels, so the same positions work at any
        // scale.
        auto at = [&](int x, int y) {
            return window.pixel(QPointF(QPointF(x, y) * ratio).toPoint()) | 0xff000000u;
        };
        // This point is 20 pixels below the last of the six rows, where the frame's own darker
        // yellow shows and not the list's background.
        QCOMPARE(at(300, frameTop + 6 * kRowPitch + 20), qRgb(234, 234, 0));
        QCOMPARE(at(300, frameTop + insideRow(0)), kRed);
    }

    // Both sections start at row 40, so both scroll to 40 - 13 = 27. QScrollBar does not emit
    // valueChanged when the value stays the same, so the surface's position must not depend on
    // that signal alone.
    void sameStartRowAfterSwitch()
    {
        showSection(9, 40);
        CurRadio[8] = 40;
        std::int16_t index = 8;
        Forma().MenuStrana_Click(index);
        QCOMPARE(Forma().VScroll1()->value(), 27);
        QCOMPARE(Forma().ListPicture()->y(), -kRowPitch * 27);
    }

    // A dark palette's light button text would vanish on the yellow and the
    // red: the rows are drawn in black then, plain and highlighted alike.
    void darkPaletteKeepsTheRowsReadable()
    {
        QPalette dark = Forma().palette();
        dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
        dark.setColor(QPalette::Button, QColor(53, 53, 53));
        Forma().setPalette(dark);
        showSection(1);
        // Looks in the first column for a pixel dark in both red and green. The yellow and the red
        // background both have a red part of 255, and the palette's light text has 238, so only
        // dark text can match.
        const auto darkInk = [](int row) {
            for (int y = kRowPitch * row + kTextTop; y < kRowPitch * row + kRowBoxBottom; ++y)
                for (int x = kColumnLeft[0]; x < kColumnLeft[1]; ++x)
                    if (qRed(pixel(x, y)) < 60 && qGreen(pixel(x, y)) < 60)
                        return true;
            return false;
        };
        QVERIFY(darkInk(0)); // highlighted
        QVERIFY(darkInk(1)); // plain
        // Back to the desktop's own palette: drawn again in its colours.
        Forma().setPalette(QPalette());
        QCOMPARE(Forma().ListPicture()->textColor(), Forma().palette().color(QPalette::ButtonText));
        QVERIFY(darkInk(1));
    }

    void emptyFavouritesShowTheHint()
    {
        showSection(0);
        QVERIFY(!Forma().ListPicture()->isEnabled());
        QVERIFY(!Forma().VScroll1()->isEnabled());
        QCOMPARE(Forma().ListPicture()->band(), QRect(0, 0, kListWidth, kRowPitch));
        QVERIFY(hasInk(0, 0, 400));
        QCOMPARE(Forma().windowTitle(), programName() + u" - [Избранное]"_s);
        // An arbitrary value that must survive: with no rows, the keys may not move the highlight,
        // not even to 0.
        SelRadio = 7;
        press({kKeyDown, kKeyEnd});
        QCOMPARE(SelRadio, 7);
    }

    // The window moves to a screen of twice the pixel ratio: the surface is
    // made again there, and what it showed comes back.
    void movedToAnotherScreen()
    {
        if (QGuiApplication::screens().size() > 1)
            QSKIP("this run is the one with two screens");
        QTemporaryDir folder;
        QFile config(folder.filePath(u"screens.json"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"screens": [
            {"name": "one", "x": 0, "y": 0, "width": 1024, "height": 768, "dpr": 1},
            {"name": "two", "x": 1024, "y": 0, "width": 1024, "height": 768, "dpr": 2}]})");
        // Closed before the child starts, so that the configuration is flushed to disk. The
        // temporary folder is removed when the function returns, which is after the child has run.
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config.fileName());
        // An inherited scale factor would multiply both screens' ratios, and the child expects
        // exactly 1 and 2.
        env.remove(u"QT_SCALE_FACTOR"_s);
        // Only the one test function is run in the child. A skipped test does not make a Qt Test
        // program fail, so the expected output names a PASS line, which a skipped run would not
        // print.
        QVERIFY_CHILD_PASSES(QCoreApplication::applicationFilePath(),
                             QStringList{u"onTheSecondScreen"_s}, env, 60000,
                             "PASS   : StationListTest::onTheSecondScreen(favourites empty)");
    }
    void onTheSecondScreen_data()
    {
        QTest::addColumn<int>("section");
        QTest::newRow("favourites empty") << 0;
        QTest::newRow("stations") << 1;
    }
    void onTheSecondScreen()
    {
        QFETCH(int, section);
        if (QGuiApplication::screens().size() < 2)
            QSKIP("runs with two screens, started by movedToAnotherScreen");
        QScreen *second = QGuiApplication::screens().at(1);
        FormShown = kTrue;
        Forma().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Forma()));
        showSection(section);
        QCOMPARE(Forma().ListPicture()->devicePixelRatioF(), 1.0);
        Forma().windowHandle()->setScreen(second);
        Forma().move(second->geometry().topLeft() + QPoint(50, 50));
        // The new ratio arrives through window system events, so it is waited for. The repaint
        // that follows is immediate and brings the image up to date before it is read.
        QTRY_COMPARE(Forma().ListPicture()->devicePixelRatioF(), 2.0);
        Forma().repaint();
        QCOMPARE(Forma().ListPicture()->image().devicePixelRatio(), 2.0);
        if (section == 0) {
            QVERIFY(hasInk(0, 0, 400)); // the hint
            return;
        }
        QCOMPARE(pixel(600, insideRow(0)), kRed);
        QCOMPARE(pixel(600, kRowPitch + kSeparatorOffset), kSeparator);
        QVERIFY(hasInk(1, kColumns[0], kColumns[1] - 4));
    }

    // A left click selects only when press and release fall on the same row. The row pressed is
    // kept in PressRow until the release, which sets it back to -1 whether or not the rows
    // matched.
    void mouseRows()
    {
        showSection(9, 0);
        // Press on row 7, release on row 8: nothing.
        Forma().listMouseDown(Qt::LeftButton, 7 * kRowPitch + 3);
        Forma().listMouseUp(Qt::LeftButton, 8 * kRowPitch + 3, {});
        QCOMPARE(SelRadio, 0);
        QCOMPARE(Forma().PressRow(), -1);
        // Press and release on row 7 highlights it.
        Forma().listMouseDown(Qt::LeftButton, 7 * kRowPitch + kSeparatorOffset + 0.4);
        Forma().listMouseUp(Qt::LeftButton, 7 * kRowPitch + 3, {});
        QCOMPARE(SelRadio, 7);
        // Positions just above the surface count as row 0.
        Forma().listMouseDown(Qt::LeftButton, -10);
        QCOMPARE(Forma().PressRow(), 0);
        Forma().listMouseUp(Qt::LeftButton, -(kRowPitch - 1), {});
        QCOMPARE(SelRadio, 0);
    }

    void rightClickPopups()
    {
        showSection(1, 0);
        QMenu *opened = nullptr;
        // Has to be called before the release that opens the popup, since the popup's own loop
        // holds up that call until the menu is closed. If no popup appears, opened stays null and
        // the comparison fails.
        auto closeNextPopup = [&opened] {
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
        // Cleared so that the menu seen in the first part cannot satisfy the check after the
        // second click.
        opened = nullptr;
        // On another row: highlighted, then the add menu.
        closeNextPopup();
        Forma().listMouseDown(Qt::RightButton, 2 * kRowPitch + 3);
        Forma().listMouseUp(Qt::RightButton, 2 * kRowPitch + 3, {});
        QCOMPARE(SelRadio, 2);
        QCOMPARE(opened, Forma().pMenuAdd());
        QCOMPARE(opened->actions().first()->text(), u"Добавить в \"Избранное\""_s);
        // In the favourites the menu removes.
        fillFavourites(3);
        showSection(0, 0);
        opened = nullptr;
        closeNextPopup();
        Forma().listMouseDown(Qt::RightButton, kRowPitch + 3);
        Forma().listMouseUp(Qt::RightButton, kRowPitch + 3, {});
        QCOMPARE(opened, Forma().pMenuDel());
        QCOMPARE(opened->actions().first()->text(), u"Удалить из раздела"_s);
    }

    void wheelScrollsWithoutMovingTheHighlight()
    {
        // Row 4 lies in the first view, so scrolling starts from 0. Each wheel step counts three
        // rows: -2 goes down to 6, and 5 would go up by 15 but stops at 0.
        showSection(9, 4);
        Forma().listWheel(-2);
        QCOMPARE(Forma().VScroll1()->value(), 6);
        QCOMPARE(SelRadio, 4);
        Forma().listWheel(5);
        QCOMPARE(Forma().VScroll1()->value(), 0);
    }

    void rowTextsAndColumns_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("row");
        QTest::newRow("first row, plain") << 1 << 3 << 0;
        QTest::newRow("first row, highlighted") << 1 << 0 << 0;
        // The current row 41 puts the view at 28, so it and row 40 are both visible, as shownRow
        // requires.
        QTest::newRow("row 41 is numbered 42") << 9 << 41 << 41;
        QTest::newRow("beside the highlight") << 9 << 41 << 40;
        QTest::newRow("last of a short section") << 7 << 7 << 7;
    }
    void rowTextsAndColumns()
    {
        QFETCH(int, section);
        QFETCH(int, current);
        QFETCH(int, row);
        showSection(section, current);
        QCOMPARE(shownRow(row), expectedRow(row, row == current));
    }

    void hintText()
    {
        showSection(0);
        // The hint is painted with the list's own font and colours and compared as a whole image,
        // one row high, so stray drawing anywhere in it would show as well.
        PersistentSurface reference;
        reference.setBackgroundColor(Forma().ListPicture()->backgroundColor());
        reference.setTextColor(Forma().ListPicture()->textColor());
        reference.setTextFont(Forma().ListPicture()->textFont());
        reference.place(0, 0, kListWidth, kRowPitch);
        reference.clear();
        reference.printText(0, 0,
                            u"Чтобы добавить радиостанцию в \"Избранное\" или удалить ее, нажмите "
                            "правую кнопку мыши."_s);
        QCOMPARE(Forma().ListPicture()->image(), reference.image());
    }

    // Rows that scroll into view are drawn as they come; what the image does
    // not hold was never lost.
    void scrolledRowsAreDrawn()
    {
        // The first view holds rows 0 to 13 and the jump leads to rows 60 to 73, so nothing
        // already drawn can be reused.
        showSection(9, 0);
        Forma().VScroll1()->setValue(60);
        QCOMPARE(Forma().ListPicture()->band(), QRect(0, 60 * kRowPitch, kListWidth, kViewHeight));
        QCOMPARE(shownRow(60), expectedRow(60, false));
        QCOMPARE(shownRow(60 + kLastRowInView), expectedRow(60 + kLastRowInView, false));
        QCOMPARE(pixel(600, 72 * kRowPitch + kSeparatorOffset), kSeparator);
        press({kKeyEnd}); // the highlight comes into view at the bottom
        QCOMPARE(shownRow(149), expectedRow(149, true));
        QCOMPARE(shownRow(148), expectedRow(148, false));
        press({kKeyHome}); // back to the top, row 149 plain again when next in view
        QCOMPARE(shownRow(0), expectedRow(0, true));
        // Row 149 was highlighted when it was last in view. Now that the highlight is on row 0 it
        // must come back plain.
        Forma().VScroll1()->setValue(136);
        QCOMPARE(shownRow(149), expectedRow(149, false));
    }

    // A hand-made file can hold tens of thousands of favourites: the image
    // stays the size of the frame.
    void imageDoesNotGrowWithTheSection()
    {
        // A surface drawn whole would be 40000 * kRowPitch high. The image must keep the size of
        // the view both at the top and at the last row, 39999.
        fillFavouritesWith(40000);
        showSection(0, 0);
        const qreal ratio = Forma().ListPicture()->devicePixelRatioF();
        QCOMPARE(Forma().ListPicture()->image().size(), QSize(kListWidth, kViewHeight) * ratio);
        press({kKeyEnd});
        QCOMPARE(SelRadio, 39999);
        QCOMPARE(shownRow(39999), expectedRow(39999, true));
        QCOMPARE(Forma().ListPicture()->image().size(), QSize(kListWidth, kViewHeight) * ratio);
    }

    // Every section entered after a long one, its view moved by the wheel and
    // the bar, then each key: the highlight stays a row of the section.
    void everySectionAfterALongOne_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("favourites");
        for (int s = 1; s <= 10; ++s)
            QTest::newRow(qPrintable(sectionCaption(s))) << s << 0;
        QTest::newRow("6 favourites") << 0 << 6;
        QTest::newRow("20 favourites") << 0 << 20;
    }
    void everySectionAfterALongOne()
    {
        QFETCH(int, section);
        QFETCH(int, favourites);
        if (favourites > 0)
            fillFavourites(favourites);
        // Each key starts from the same situation: a long section leaves a large scroll range
        // behind, then the section under test is opened. Down, the wheel and the bar pull
        // highlight and view apart before the key is pressed.
        for (int key : {kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyHome, kKeyEnd}) {
            showSection(9, 140);
            showSection(section, 0);
            press({kKeyDown});
            Forma().listWheel(-2);
            Forma().VScroll1()->setValue(Forma().VScroll1()->maximum());
            press({key});
            QVERIFY2(SelRadio >= 0 && SelRadio <= MaxRadio, qPrintable(QString::number(key)));
            const int v = Forma().VScroll1()->value();
            // MaxRadio is the index of the last row. For 6 favourites it is 5, and 5 - 13 is
            // negative, so the bound is held at 0; for 20 it is 19 - 13 = 6.
            QVERIFY(v <= std::max(0, MaxRadio - kLastRowInView));
            // After the key the highlight must be among the 14 rows from the scroll value on,
            // wherever the view stood before.
            QVERIFY(SelRadio >= v && SelRadio <= v + kLastRowInView);
            QCOMPARE(pixel(600, insideRow(SelRadio)), kRed);
        }
        // A captured release below the last row matches no row of the list.
        showSection(section, 0);
        Forma().listMouseDown(Qt::LeftButton, kRowPitch * (MaxRadio + 3) + 2);
        Forma().listMouseUp(Qt::LeftButton, kRowPitch * (MaxRadio + 3) + 2, {});
        QVERIFY(SelRadio >= 0 && SelRadio <= MaxRadio);
    }

    void qtKeysAndTheirCodes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("code");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(kKeyEnter);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(kKeyEnter);
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << int(kKeyPageUp);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(kKeyPageDown);
        QTest::newRow("End") << int(Qt::Key_End) << int(kKeyEnd);
        QTest::newRow("Home") << int(Qt::Key_Home) << int(kKeyHome);
        QTest::newRow("Up") << int(Qt::Key_Up) << int(kKeyUp);
        QTest::newRow("Down") << int(Qt::Key_Down) << int(kKeyDown);
        // Keys that the list does not use have the code 0.
        QTest::newRow("Left") << int(Qt::Key_Left) << 0;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0;
        QTest::newRow("A") << int(Qt::Key_A) << 0;
    }
    void qtKeysAndTheirCodes()
    {
        QFETCH(int, key);
        QFETCH(int, code);
        QCOMPARE(virtualKeyOf(key), code);
    }

    // Real key events on the list: Ctrl or Shift with a key acts as the key.
    void keyEventsWithModifiers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("selected");
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 6;
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 6;
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 6;
        QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 4;
        QTest::newRow("Shift+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 4;
        // Starting at row 5, one page of 13 rows ends at row 18.
        QTest::newRow("Ctrl+Shift+Page Down")
            << int(Qt::Key_PageDown) << int(Qt::ControlModifier | Qt::ShiftModifier)
            << 5 + kPageStep;
        QTest::newRow("Shift+Home") << int(Qt::Key_Home) << int(Qt::ShiftModifier) << 0;
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << 149;
        QTest::newRow("Left does nothing") << int(Qt::Key_Left) << int(Qt::NoModifier) << 5;
    }
    void keyEventsWithModifiers()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, selected);
        showSection(9, 5);
        // Goes through the widget's event handling and the translation of Qt's keys, unlike the
        // tests that call listKeyDown with a code.
        QTest::keyClick(Forma().ListPicture(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(SelRadio, selected);
    }

    // The same tests again on a screen of twice the pixel ratio.
    void atTwiceTheScale()
    {
        // The child has the variable set and stops here; without this check each run would start
        // another.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QSKIP("this run is the scaled one");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_SCALE_FACTOR"_s, u"2"_s);
        // With no arguments the child runs the whole set of tests again at the doubled scale.
        QVERIFY_CHILD_PASSES(QCoreApplication::applicationFilePath(), QStringList(), env, 120000,
                             "StationListTest::rowColoursAndSeparators()");
    }

    // The list takes the keyboard back after a section switch and from a
    // click on its frame, its bar or the logo.
    void listHoldsTheFocus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("switch from the empty favourites") << u"switch"_s;
        QTest::newRow("click on the frame") << u"frame"_s;
        QTest::newRow("click on the bar") << u"bar"_s;
        QTest::newRow("click on the logo") << u"logo"_s;
        QTest::newRow("popup closed") << u"popup"_s;
        QTest::newRow("menu of the bar closed") << u"menu"_s;
        QTest::newRow("window closed") << u"window"_s;
    }
    void listHoldsTheFocus()
    {
        QFETCH(QString, how);
        FormShown = kTrue;
        Forma().show();
        Forma().activateWindow();
        // Keyboard focus is reported only for the active window, so hasFocus would be false before
        // this.
        QVERIFY(QTest::qWaitForWindowActive(&Forma()));
        showSection(0); // empty: the list gives the focus away
        QVERIFY(!Forma().ListPicture()->hasFocus());
        // Some other widget that can hold the focus. Checking that it really has it matters,
        // because otherwise the list might never have lost the focus and the later checks would
        // show nothing.
        auto *elsewhere = new QLineEdit(Forma().picWMP()->parentWidget());
        elsewhere->setGeometry(300, 60, 50, 20);
        elsewhere->show();
        elsewhere->setFocus();
        QVERIFY(elsewhere->hasFocus());
        showSection(1, 0);
        QVERIFY(Forma().ListPicture()->hasFocus());
        // The section switch above has already given the focus back, which is all that the first
        // case needs. The others take it away once more and return it by their own action.
        if (how != u"switch")
            elsewhere->setFocus();
        if (how == u"frame") {
            QWidget *frame = Forma().ListPicture()->parentWidget()->parentWidget();
            QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(1, 100));
        } else if (how == u"bar") {
            QTest::mouseClick(Forma().VScroll1(), Qt::LeftButton, {}, QPoint(8, 200));
        } else if (how == u"logo") {
            QTest::mouseClick(Forma().picArvel(), Qt::LeftButton, {}, QPoint(80, 80));
        } else if (how == u"popup") {
            // The timer is set before exec, which does not return until the popup is closed. The
            // menu and dialog cases work the same way.
            QTimer::singleShot(50, [] {
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            });
            Forma().pMenuAdd()->exec(Forma().mapToGlobal(QPoint(100, 300)));
        } else if (how == u"menu") {
            QMenu *stations = Forma().menuBar()->actions().at(1)->menu();
            QTimer::singleShot(50, stations, &QMenu::close);
            stations->exec(Forma().mapToGlobal(QPoint(60, 20)));
        } else if (how == u"window") {
            QDialog dialog(&Forma());
            QTimer::singleShot(50, &dialog, &QDialog::reject);
            dialog.exec();
        }
        // The window's own focus: an offscreen window may not be active again yet.
        QTRY_COMPARE(Forma().focusWidget(), Forma().ListPicture());
        // The key is sent to whichever widget has the focus, so the move from row 0 to row 1 shows
        // that the list really receives it.
        QTest::keyClick(Forma().focusWidget(), Qt::Key_Down);
        QCOMPARE(SelRadio, 1);
        delete elsewhere;
    }

    // The Menu key and Shift+F10 open the row's popup at the highlighted row,
    // and the keyboard alone chooses its item.
    void menuKeyOpensThePopupAtTheRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void menuKeyOpensThePopupAtTheRow()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        FormShown = kTrue;
        Forma().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Forma()));
        showSection(9, 30);
        Forma().VScroll1()->setValue(0); // the row is out of view first
        QMenu *opened = nullptr;
        QRect at;
        // The key click below does not return while the popup is open, so the popup is inspected
        // and operated from this timer. Its geometry is taken before Return closes it.
        QTimer::singleShot(50, [&] {
            opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!opened)
                return;
            at = opened->geometry();
            QTest::keyClick(opened, Qt::Key_Down);
            QTest::keyClick(opened, Qt::Key_Return);
        });
        QTest::keyClick(Forma().ListPicture(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The view started at row 0 and ended at row 13. Bringing row 30 in at the bottom gives 30
        // - 13 = 17.
        QCOMPARE(opened, Forma().pMenuAdd());
        // Brought into view as the bottom row.
        QCOMPARE(Forma().VScroll1()->value(), 30 - kLastRowInView);
        const QPoint row = Forma().ListPicture()->mapToGlobal(
            QPoint(kColumns[0], kRowPitch * 30 + kSeparatorOffset));
        // Where the screen leaves room for it (a small test screen may not).
        if (Forma().screen()->availableGeometry().contains(QRect(row, at.size())))
            QCOMPARE(at.topLeft(), row);
        QCOMPARE(List1.count(), 1); // chosen with Down and Enter
        QVERIFY(List1.at(0).endsWith(u"\\9/"_s + QString::number(Radio(9).ListNomer(30))));
        // Plain F10 stays the menu bar's key.
        opened = nullptr;
        QTimer::singleShot(50, [&] {
            opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (opened)
                opened->close();
        });
        QTest::keyClick(Forma().ListPicture(), Qt::Key_F10);
        // F10 need not open a popup that blocks, so the events are run here for long enough to let
        // the 50 ms timer fire.
        QTest::qWait(100);
        QVERIFY(opened != Forma().pMenuAdd() || opened == nullptr);
        // F10 may leave the menu bar active, where it would go on taking the keys.
        Forma().menuBar()->setActiveAction(nullptr);
    }

    // The list's and the tray's popups answer the left button only.
    void popupItemsAnswerTheLeftButtonOnly_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("chosen");
        for (const QString &menu : {u"add"_s, u"del"_s, u"tray"_s}) {
            QTest::newRow(qPrintable(menu + u" left"_s)) << menu << int(Qt::LeftButton) << true;
            QTest::newRow(qPrintable(menu + u" right"_s)) << menu << int(Qt::RightButton) << false;
            QTest::newRow(qPrintable(menu + u" middle"_s))
                << menu << int(Qt::MiddleButton) << false;
        }
    }
    void popupItemsAnswerTheLeftButtonOnly()
    {
        QFETCH(QString, menu);
        QFETCH(int, button);
        QFETCH(bool, chosen);
        FormShown = kTrue;
        Forma().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Forma()));
        QMenu *popup = nullptr;
        if (menu == u"add") {
            showSection(1, 2);
            popup = Forma().pMenuAdd();
        } else if (menu == u"del") {
            fillFavourites(3);
            showSection(0, 0);
            popup = Forma().pMenuDel();
        } else {
            popup = Forma().pMenu();
        }
        bool triggered = false;
        QAction *item = popup->actions().first();
        // The menu can outlive this function, while the connected lambda refers to its local
        // variables. With guard as the context the connection ends when guard is destroyed.
        QObject guard;
        connect(popup, &QMenu::triggered, &guard, [&](QAction *a) { triggered = a == item; });
        bool stillOpen = false;
        QTimer::singleShot(50, [&] {
            // The item's position is asked for once the popup is open and laid out.
            const QPoint centre = popup->actionGeometry(item).center();
            QTest::mouseClick(popup, Qt::MouseButton(button), {}, centre);
            stillOpen = popup->isVisible();
            // A right or middle click leaves the popup open, and exec below would not return
            // unless it is closed here.
            if (popup->isVisible())
                popup->close();
        });
        popup->exec(Forma().mapToGlobal(QPoint(100, 300)));
        QCOMPARE(triggered, chosen);
        QCOMPARE(stillOpen, !chosen);
    }

    // The same command hides and shows, and FormShown has to follow the window each time, since
    // the exit procedure treats a hidden program differently.
    void hideShowTwiceReturns()
    {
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
        // The loaded catalogue and CurStrana at 1 do not mark a section by themselves; the check
        // mark comes with MenuStrana_Click, which is not called here.
        for (int s = 0; s < 11; ++s)
            QVERIFY(!Forma().MenuStrana(s)->isChecked());
    }
};

QTEST_MAIN(StationListTest)
#include "test_stationlist.moc"
