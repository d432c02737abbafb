#pragma once

namespace arvel {

class frmForma;

// Removes row SelRadio of the favourites and shows what is left of them in
// the window, or section 1 when the last one went.
void DelIzbrannoe(frmForma &forma);

} // namespace arvel
