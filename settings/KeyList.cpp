#include "settings/KeyList.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace arvel {

KeyList::KeyList() : collator_(QLocale::system())
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void KeyList::add(const QString &key)
{
    // More rows than a 16-bit index can address cannot be reached again.
    if (keys_.size() >= std::numeric_limits<std::int16_t>::max())
        return;
    auto place = std::upper_bound(keys_.begin(), keys_.end(), key,
                                  [this](const QString &a, const QString &b) {
                                      return collator_.compare(a, b) < 0;
                                  });
    keys_.insert(place, key);
}

void KeyList::removeAt(std::int16_t row)
{
    if (row >= 0 && row < keys_.size())
        keys_.removeAt(row);
}

std::int16_t KeyList::count() const
{
    return static_cast<std::int16_t>(keys_.size());
}

QString KeyList::at(std::int16_t row) const
{
    return row >= 0 && row < keys_.size() ? keys_.at(row) : QString();
}

void KeyList::clear()
{
    keys_.clear();
}

} // namespace arvel
