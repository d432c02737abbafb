#include "settings/KeyList.h"

#include <algorithm>

namespace arvel {

KeyList::KeyList() = default;

KeyList::KeyList(const QLocale &locale) : locale_(locale) {}

bool KeyList::less(const QString &a, const QString &b)
{
    // Created late: a global list exists before the program has looked at its locale.
    if (!folded_) {
        const QLocale locale = locale_.value_or(QLocale::system());
        folded_.emplace(locale);
        folded_->setCaseSensitivity(Qt::CaseInsensitive);
        caseAware_.emplace(locale);
        caseAware_->setCaseSensitivity(Qt::CaseSensitive);
    }
    if (const int order = folded_->compare(a, b))
        return order < 0;
    // Keys that differ only in case would otherwise keep the order they were added in.
    if (const int order = caseAware_->compare(a, b))
        return order < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void KeyList::add(const QString &key)
{
    // Rows past the 16-bit index could never be read or removed again.
    if (keys_.size() >= kMaxRows)
        return;
    auto place = std::upper_bound(keys_.begin(), keys_.end(), key,
                                  [this](const QString &a, const QString &b) { return less(a, b); });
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
