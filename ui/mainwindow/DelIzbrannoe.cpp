#include "ui/mainwindow/DelIzbrannoe.h"

#include "model/catalogue/clsRadio.h"
#include "model/settings/Favourites.h"
#include "model/state/State.h"
#include "ui/mainwindow/frmForma.h"

namespace arvel {

void DelIzbrannoe(frmForma &forma)
{
    // The key list is addressed by 16-bit rows; any other row names no key.
    if (SelRadio < 0 || SelRadio >= List1.count())
        return;
    List1.removeAt(static_cast<std::int16_t>(SelRadio));

    if (List1.count() == 0) {
        std::int16_t russia = 1;
        forma.MenuStrana_Click(russia);
        // Izbrannoe and the old rows stay; KolRadio -1 alone marks them gone.
        Radio(0).KolRadio = -1;
    } else {
        RebuildIzbrannoe();
        std::int16_t favourites = 0;
        forma.MenuStrana_Click(favourites);
    }
    settingsChanged();
}

} // namespace arvel
