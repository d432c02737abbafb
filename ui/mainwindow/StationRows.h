#pragma once

#include "platform/AccessibleList.h"

namespace arvel {

class frmForma;

// The station list as a screen reader hears it: named after the open
// section, one row per station with the texts the row shows.
class StationRows : public ListRows {
public:
    explicit StationRows(const frmForma &forma) : forma_(forma) {}

    QString listName() const override;
    QString listDescription() const override;
    int rowCount() const override;
    QString rowText(int row) const override;
    int currentRow() const override;
    QRect rowRect(int row) const override;

private:
    const frmForma &forma_;
};

// The hint the empty favourites show instead of rows.
QString emptyFavouritesHint();

} // namespace arvel
