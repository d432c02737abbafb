/*
 * Copies the built-in station table into the sections that Radio() returns, finding each section's
 * rows by a scan from the start of the table.
 */
#include "model/catalogue/LoadData.h"

#include "model/catalogue/CatalogueData.h"
#include "model/catalogue/clsRadio.h"
#include "model/state/State.h"

#include <cstdint>

namespace arvel {

void loadCatalogueSection(int s)
{
    using catalogue_data::kRowCount;
    using catalogue_data::kRows;
    std::size_t first = 0;
    while (first < kRowCount && kRows[first].section != s)
        ++first;
    // The scan stops at the first foreign row, so rows of a section that were not contiguous would
    // be left out.
    std::size_t end = first;
    while (end < kRowCount && kRows[end].section == s)
        ++end;
    if (first == end)
        return; // the generator guarantees every section has rows

    clsRadio &section = Radio(s);
    // Must come before Add, since Kol replaces the slots with empty ones. Table rows 20 to 24 give
    // Kol(4) and positions 0 to 4.
    section.Kol(static_cast<std::int32_t>(end - first - 1));
    for (std::size_t i = first; i < end; ++i) {
        const auto p = static_cast<std::int32_t>(i - first);
        for (int f = 0; f < 5; ++f)
            section.Add(p, f, QString::fromUtf8(kRows[i].fields[f]));
        section.AddNomer(p, kRows[i].number);
    }
}

void loadSectionsOneToNine()
{
    for (int s = 1; s <= 9; ++s)
        loadCatalogueSection(s);
}

void LoadData()
{
    loadCatalogueSection(10);
}

} // namespace arvel
