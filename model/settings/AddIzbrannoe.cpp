#include "model/settings/Favourites.h"

#include "model/catalogue/clsRadio.h"
#include "model/settings/IzbrannoeKey.h"
#include "model/state/State.h"

namespace arvel {

void AddIzbrannoe()
{
    clsRadio &section = Radio(CurStrana);
    const QString name = section.List(SelRadio, 1);
    const std::int32_t number = section.ListNomer(SelRadio);
    // No test for a key already present: a station may be a favourite twice.
    List1.add(IzbrannoeKey(name, CurStrana, number));
    RebuildIzbrannoe();
    settingsChanged();
}

} // namespace arvel
