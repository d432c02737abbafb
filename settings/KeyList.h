#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace arvel {

// The hidden sorted list box of favourite keys: whole keys sorted
// case-insensitively by the user's locale, duplicates kept, rows 16-bit.
class KeyList {
public:
    KeyList(); // the user's locale, looked up at the first comparison
    explicit KeyList(const QLocale &locale);

    void add(const QString &key);       // sorted insertion; a full list takes no more
    void removeAt(std::int16_t row);    // a row outside the list changes nothing
    std::int16_t count() const;
    QString at(std::int16_t row) const; // empty outside the list
    void clear();

    // The most rows a 16-bit row index can address.
    static constexpr std::int16_t kMaxRows = 32767;

private:
    bool less(const QString &a, const QString &b);

    std::optional<QLocale> locale_;
    std::optional<QCollator> folded_;    // the list box's own order
    std::optional<QCollator> caseAware_; // only breaks ties between keys equal to it
    QStringList keys_;
};

} // namespace arvel
