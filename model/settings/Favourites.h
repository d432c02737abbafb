#pragma once

namespace arvel {

// Adds row SelRadio of section CurStrana to the favourites.
void AddIzbrannoe();

// Rebuilds Izbrannoe and section 0 from the keys of List1, in their order,
// and opens the favourites at their first row.
void RebuildIzbrannoe();

} // namespace arvel
