// Drawing one row of the station list.
#include "mainwindow/frmForma.h"

#include <QScrollBar>

#include "app/State.h"
#include "catalogue/clsRadio.h"
#include "platform/PersistentSurface.h"

namespace arvel {

namespace {
// Rows start 18 pixels apart, while the box and its lower edge reach only to y + 16: row 3 starts
// at 54 and its edge is at 70.
constexpr int kRowPitch = 18;
constexpr int kRowRight = 602;
constexpr int kColumnLeft[] = {4, 194, 344, 494};
const QColor kHighlight(255, 0, 0);
const QColor kHighlightTop(255, 128, 128);
const QColor kHighlightBottom(128, 0, 0);
} // namespace

void frmForma::Add(std::int32_t Index, std::int32_t NewLine)
{
    const QColor box = Index != 0 ? kHighlight : ListPicture_->backgroundColor();
    const int y = kRowPitch * SelRadio;
    ListPicture_->fillBox(0, y, kRowRight, y + 16, box);

    clsRadio &section = Radio(CurStrana);
    for (int k = 1; k <= 4; ++k) {
        QString text = section.List(SelRadio, k);
        // Positions count from 0 but are shown from 1. Field 0, the stream address, is not drawn.
        if (k == 1)
            text = QString::number(SelRadio + 1) + u' ' + text;
        ListPicture_->printText(kColumnLeft[k - 1], y + 1, text);
    }
    if (Index == 0)
        return;

    ListPicture_->drawLine(0, y, kRowRight, y, kHighlightTop);
    ListPicture_->drawLine(0, y + 16, kRowRight, y + 16, kHighlightBottom);
    // With NewLine 1 the row is highlighted but the list does not scroll.
    if (NewLine == 1)
        return;

    // Scrolls just far enough to keep the row among the 14 from v to v + 13: with v = 5, row 20
    // sets the bar to 7.
    const int v = VScroll1_->value();
    if (SelRadio < v)
        VScroll1_->setValue(SelRadio);
    else if (SelRadio - v > 13)
        VScroll1_->setValue(SelRadio - 13);
    placeListAtScroll();
}

} // namespace arvel
