#pragma once

namespace arvel {

// Fills Radio(s) from the built-in catalogue: Kol with the last position,
// then Add of the five fields and AddNomer for every position.
void loadCatalogueSection(int s);

// Start-up's first step: sections 1 to 9, in increasing order.
void loadSectionsOneToNine();

// Fills section 10, called by start-up right after section 9.
void LoadData();

} // namespace arvel
