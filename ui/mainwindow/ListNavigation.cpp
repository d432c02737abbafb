// Keyboard, mouse and scroll-bar handling of the station list.
#include "ui/mainwindow/frmForma.h"

#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "model/state/State.h"
#include "platform/AccessibleList.h"
#include "platform/PersistentSurface.h"
#include "platform/VirtualKey.h"
#include "ui/mainwindow/ListGeometry.h"

namespace arvel {

namespace {
constexpr int kWheelRows = 3;

std::int32_t rowAt(double y)
{
    return static_cast<std::int32_t>(std::lround(y)) / kRowPitch; // truncates toward zero
}
} // namespace

void frmForma::moveHighlight(std::int32_t row)
{
    // Every path lands inside the list: a row past its end has no record.
    row = std::clamp(row, 0, std::max(MaxRadio, 0));
    Add(0, 0);
    SelRadio = row;
    Add(1, 0);
    announceCurrentRow(*ListPicture_);
}

void frmForma::playHighlighted()
{
    CurRadio[static_cast<std::size_t>(CurStrana)] = SelRadio;
    settingsChanged();
    MenuReStart_Click();
}

bool frmForma::stepHighlight(int rows)
{
    const std::int32_t before = SelRadio;
    listKeyDown(rows > 0 ? kKeyDown : kKeyUp);
    return SelRadio != before;
}

bool frmForma::highlightIsChosen() const
{
    return CurRadio[static_cast<std::size_t>(CurStrana)] == SelRadio;
}

void frmForma::listKeyDown(int KeyCode)
{
    if (!ListPicture()->isEnabled())
        return;
    switch (KeyCode) {
    case kKeyEnter:
        playHighlighted();
        break;
    case kKeyUp:
        if (SelRadio != 0) {
            const int v = VScroll1_->value();
            const bool outOfView = SelRadio < v || SelRadio > v + kLastRowInView;
            // A view slid below a short list has no top row of its own.
            moveHighlight(outOfView ? std::min(v, MaxRadio) : SelRadio - 1);
        }
        break;
    case kKeyDown:
        if (SelRadio != MaxRadio)
            moveHighlight(SelRadio + 1);
        break;
    case kKeyPageUp:
        if (SelRadio != 0)
            moveHighlight(std::max(SelRadio - kPageStep, 0));
        break;
    case kKeyPageDown:
        if (SelRadio != MaxRadio)
            moveHighlight(std::min(SelRadio + kPageStep, MaxRadio));
        break;
    case kKeyHome:
        if (SelRadio != 0)
            moveHighlight(0);
        break;
    case kKeyEnd:
        if (SelRadio != MaxRadio)
            moveHighlight(MaxRadio);
        break;
    default:
        break;
    }
}

void frmForma::listMouseDown(Qt::MouseButton button, double y)
{
    const std::int32_t r = rowAt(y);
    // The right button also counts on the highlighted row: otherwise the last
    // favourite, always highlighted, could never be removed.
    const bool counts = r > -1 && (r != SelRadio || button == Qt::RightButton);
    PressRow_ = counts ? r : -1;
}

void frmForma::listMouseUp(Qt::MouseButton button, double y, QPoint globalPos)
{
    if (PressRow_ == -1)
        return;
    if (rowAt(y) == PressRow_ && PressRow_ != SelRadio && PressRow_ <= MaxRadio)
        moveHighlight(PressRow_);
    PressRow_ = -1;
    if (button == Qt::RightButton)
        openListPopup(globalPos);
}

void frmForma::openListPopup(QPoint globalPos, bool fromKeyboard)
{
    QMenu *menu = CurStrana != 0 ? pMenuAdd_ : pMenuDel_;
    // Opened by a key, the menu starts on its first item, as desktop menus
    // do: Enter then chooses it. Queued: showing the menu clears its item.
    if (fromKeyboard && !menu->actions().isEmpty())
        QMetaObject::invokeMethod(
            menu, [menu] { menu->setActiveAction(menu->actions().first()); }, Qt::QueuedConnection);
    menu->exec(globalPos);
}

void frmForma::listMenuKey()
{
    if (!ListPicture_->isEnabled())
        return;
    Add(1, 0); // brings the row into view
    const int y = kRowPitch * SelRadio + kRowPitch - 1;
    openListPopup(ListPicture_->mapToGlobal(QPoint(kColumnLeft[0], y)), true);
}

void frmForma::listDoubleClick()
{
    playHighlighted();
}

void frmForma::listWheel(int notches)
{
    if (VScroll1_->isEnabled())
        VScroll1_->setValue(VScroll1_->value() - kWheelRows * notches);
}

} // namespace arvel
