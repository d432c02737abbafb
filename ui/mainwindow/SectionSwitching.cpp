// Switching the list to another section.
#include "ui/mainwindow/frmForma.h"

#include <QAction>
#include <QScrollBar>

#include "model/catalogue/clsRadio.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/AccessibleList.h"
#include "platform/PersistentSurface.h"
#include "ui/mainwindow/ListGeometry.h"

using namespace Qt::StringLiterals;

namespace arvel {

void frmForma::MenuStrana_Click(std::int16_t &Index)
{
    const std::int16_t section = Index; // Index may be CurStrana itself
    TitleBase = programName() + u" - ["_s + MenuStrana(section)->text() + u"]"_s;
    setWindowTitle(TitleBase + TitlePlay);

    MenuStrana(CurStrana)->setChecked(false);
    CurStrana = section;
    MenuStrana(section)->setChecked(true);
    settingsChanged();

    MaxRadio = Radio(CurStrana).KolRadio;
    const int height = MaxRadio == -1 ? kRowPitch : kRowPitch * (MaxRadio + 1);
    ListPicture_->place(0, 0, ListPicture_->width(), height);
    ListPicture_->setEnabled(MaxRadio > -1);
    ListPicture_->clear();

    if (MaxRadio == -1) {
        drawEmptyHint();
        VScroll1_->setEnabled(false);
        announceNewRows(*ListPicture_);
        return;
    }

    for (std::int32_t r = 0; r <= MaxRadio; ++r) {
        SelRadio = r;
        Add(0, 1);
        drawSeparator(r);
    }
    SelRadio = CurRadio[static_cast<std::size_t>(CurStrana)];
    Add(1, 1);
    SetScroll();
    placeListAtScroll();
    // Disabled for the empty favourites, the list lost the keyboard: it takes it back.
    giveListFocus();
    announceNewRows(*ListPicture_);
}

void frmForma::SetScroll()
{
    if (MaxRadio <= kLastRowInView) {
        // A list that fits has nothing to slide: with the previous section's
        // range the bar could push it out of the frame.
        VScroll1_->setMaximum(0);
        VScroll1_->setValue(0);
    } else {
        VScroll1_->setMaximum(MaxRadio - kLastRowInView);
        VScroll1_->setValue(SelRadio >= kLastRowInView ? SelRadio - kLastRowInView : 0);
    }
    VScroll1_->setEnabled(CurStrana != 0 || Radio(0).KolRadio > kLastRowInView);
}

void frmForma::placeListAtScroll()
{
    ListPicture_->place(0, -kRowPitch * VScroll1_->value(), ListPicture_->width(),
                        ListPicture_->height());
}

} // namespace arvel
