// Drawing the rows of the station list.
#include "ui/mainwindow/frmForma.h"

#include <QScrollBar>

#include <algorithm>

#include "model/catalogue/clsRadio.h"
#include "model/state/State.h"
#include "platform/Contrast.h"
#include "platform/PersistentSurface.h"
#include "ui/mainwindow/ListGeometry.h"
#include "ui/mainwindow/StationRows.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {
const QColor kHighlight(255, 0, 0);
const QColor kHighlightTop(255, 128, 128);
const QColor kHighlightBottom(128, 0, 0);
const QColor kSeparator(128, 128, 128);
} // namespace

void frmForma::drawRow(std::int32_t row, bool highlighted)
{
    const int y = kRowPitch * row;
    // Only the rows in view are kept; the others are drawn as they scroll in.
    if (!ListPicture_->inBand(y, y + kRowBoxBottom))
        return;
    const QColor box = highlighted ? kHighlight : ListPicture_->backgroundColor();
    ListPicture_->fillBox(0, y, kRowRight, y + kRowBoxBottom, box);
    ListPicture_->setTextColor(textColorOn(box));

    clsRadio &section = Radio(CurStrana);
    for (int k = 1; k <= 4; ++k) {
        QString text = section.List(row, k);
        if (k == 1)
            text = QString::number(row + 1) + u' ' + text;
        ListPicture_->printText(kColumnLeft[k - 1], y + kTextTop, text);
    }
    if (!highlighted)
        return;
    ListPicture_->drawLine(0, y, kRowRight, y, kHighlightTop);
    ListPicture_->drawLine(0, y + kRowBoxBottom, kRowRight, y + kRowBoxBottom, kHighlightBottom);
}

void frmForma::drawSeparator(std::int32_t row)
{
    const int y = kRowPitch * row + kSeparatorOffset;
    ListPicture_->drawLine(0, y, kRowRight, y, kSeparator);
}

void frmForma::exposeRows(const QRect &area)
{
    // The empty favourites' hint is one row high and never scrolls away; it
    // comes back whole when the surface is dropped (another pixel ratio).
    if (MaxRadio < 0) {
        drawEmptyHint();
        return;
    }
    const std::int32_t first = std::max(area.top() / kRowPitch, 0);
    const std::int32_t last = std::min(area.bottom() / kRowPitch, MaxRadio);
    for (std::int32_t r = first; r <= last; ++r) {
        drawRow(r, r == SelRadio);
        drawSeparator(r);
    }
}

QColor frmForma::textColorOn(const QColor &box) const
{
    // The desktop's button-text colour, unless a dark palette makes it
    // unreadable on the list's fixed yellow and red.
    return readableTextColor(palette().color(QPalette::ButtonText), box);
}

void frmForma::drawEmptyHint()
{
    ListPicture_->setTextColor(textColorOn(ListPicture_->backgroundColor()));
    // On a clean row: text drawn over itself would darken its edges.
    ListPicture_->fillBox(0, 0, kRowRight, kRowPitch - 1, ListPicture_->backgroundColor());
    ListPicture_->printText(0, 0, emptyFavouritesHint());
}

void frmForma::Add(std::int32_t Index, std::int32_t NewLine)
{
    drawRow(SelRadio, Index != 0);
    if (Index == 0 || NewLine == 1)
        return;

    const int v = VScroll1_->value();
    if (SelRadio < v)
        VScroll1_->setValue(SelRadio);
    else if (SelRadio - v > kLastRowInView)
        VScroll1_->setValue(SelRadio - kLastRowInView);
    placeListAtScroll();
}

} // namespace arvel
