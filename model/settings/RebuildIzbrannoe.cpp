/*
 * Derives the favourites from the sorted keys of List1 in two passes: each key's section and
 * number are first resolved to a row index in Izbrannoe, then fields 0 to 4 of that row are copied
 * into section 0.
 */
#include "model/settings/Favourites.h"

#include "model/catalogue/clsRadio.h"
#include "model/settings/IzbrannoeKey.h"
#include "model/state/State.h"

namespace arvel {

void RebuildIzbrannoe()
{
    const std::int16_t n = List1.count();
    if (n == 0) {
        // Kol cannot make an empty section; callers never get here, but stay sound.
        Izbrannoe.clear();
        Radio(0).KolRadio = -1;
        CurRadio[0] = 0;
        return;
    }

    Izbrannoe.assign(static_cast<std::size_t>(n), IzbrannoeRec{});
    for (std::int16_t i = 0; i < n; ++i) {
        const KeyTail tail = splitIzbrannoeKey(List1.at(i));
        IzbrannoeRec &rec = Izbrannoe[static_cast<std::size_t>(i)];
        rec.Strana = tail.Strana;
        rec.Nomer = tail.Nomer;
        rec.Index = Radio(tail.Strana).FoundNomer(tail.Nomer);
    }

    clsRadio &favourites = Radio(0);
    // Kol takes the last position, not a count: three keys give positions 0 to 2.
    favourites.Kol(n - 1);
    for (std::int16_t i = 0; i < n; ++i) {
        const IzbrannoeRec &rec = Izbrannoe[static_cast<std::size_t>(i)];
        clsRadio &source = Radio(rec.Strana);
        for (std::int32_t f = 0; f <= 4; ++f)
            favourites.Add(i, f, source.List(rec.Index, f));
    }
    CurRadio[0] = 0;
}

} // namespace arvel
