#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace arvel {

// The hidden sorted list box of favourite keys: whole keys sorted
// case-insensitively by the user's locale, duplicates kept, rows 16-bit.
class KeyList {
public:
    KeyList();

    void add(const QString &key);       // sorted insertion, after any equal keys
    void removeAt(std::int16_t row);    // a row outside the list changes nothing
    std::int16_t count() const;
    QString at(std::int16_t row) const; // empty outside the list
    void clear();

private:
    QCollator collator_;
    QStringList keys_;
};

} // namespace arvel
