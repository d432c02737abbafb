#include "model/settings/KeyList.h"

#include <algorithm>

namespace arvel {

namespace {

// Where a character sorts, ignoring case and marks: its group first (signs,
// digits, Latin, Cyrillic, other letters), then its place in the group.
struct Weight {
    std::uint32_t primary = 0;
    std::uint32_t mark = 0; // 0 for the plain letter: "е" before "ё", "e" before "é"
};

constexpr std::uint32_t kSigns = 0;
constexpr std::uint32_t kDigits = 1;
constexpr std::uint32_t kLatin = 2;
constexpr std::uint32_t kCyrillic = 3;
constexpr std::uint32_t kOtherLetters = 4;

constexpr char16_t kYo = u'ё';
constexpr char16_t kIe = u'е';

// The Cyrillic letters past "я" in the code table, each after the Russian
// letter it sorts beside (и і ї й, е є, г ґ, у ў), as a Cyrillic locale's
// sorted list puts them.
struct Beside {
    char16_t letter;
    char16_t after;
    std::uint32_t step; // 1 right after it, 2 after the one at 1
};
constexpr Beside kBeside[] = {
    {u'і', u'и', 1}, {u'ї', u'и', 2}, {u'є', u'е', 1}, {u'ґ', u'г', 1}, {u'ў', u'у', 1},
};

// Room for two letters after each Russian one.
std::uint32_t cyrillicPlace(char16_t letter, std::uint32_t step = 0)
{
    return static_cast<std::uint32_t>(letter - u'а') * 3 + step;
}

std::uint32_t weigh(std::uint32_t group, std::uint32_t place)
{
    return (group << 24) | place;
}

Weight weightOf(QChar c)
{
    QChar folded = c.toCaseFolded();
    std::uint32_t mark = 0;
    if (folded == QChar(kYo)) {
        folded = QChar(kIe);
        mark = 1;
    } else if (folded.script() == QChar::Script_Latin &&
               folded.decompositionTag() == QChar::Canonical) {
        // A Latin letter with a mark sorts beside its base letter.
        const QString parts = folded.decomposition();
        folded = parts.at(0).toCaseFolded();
        mark = parts.size() > 1 ? parts.at(1).unicode() : 1;
    }
    const char16_t u = folded.unicode();
    if (folded.isDigit())
        return {weigh(kDigits, static_cast<std::uint32_t>(folded.digitValue())), mark};
    if (u >= u'a' && u <= u'z')
        return {weigh(kLatin, u), mark};
    if (u >= u'а' && u <= u'я')
        return {weigh(kCyrillic, cyrillicPlace(u)), mark};
    for (const Beside &b : kBeside) {
        if (u == b.letter)
            return {weigh(kCyrillic, cyrillicPlace(b.after, b.step)), mark};
    }
    if (folded.isLetter())
        return {weigh(kOtherLetters, u), mark};
    return {weigh(kSigns, u), mark};
}

// Compares the texts by one part of the weights; 0 when they tie on it.
template <typename Part> int compareBy(const QString &a, const QString &b, Part part)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const std::uint32_t x = part(weightOf(a.at(i)));
        const std::uint32_t y = part(weightOf(b.at(i)));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

bool KeyList::less(const QString &a, const QString &b)
{
    if (const int order = compareBy(a, b, [](Weight w) { return w.primary; }))
        return order < 0;
    if (const int order = compareBy(a, b, [](Weight w) { return w.mark; }))
        return order < 0;
    // Keys that differ only in case would otherwise keep the order they were added in.
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void KeyList::add(const QString &key)
{
    // Rows past the 16-bit index could never be read or removed again.
    if (keys_.size() >= kMaxRows)
        return;
    keys_.insert(std::upper_bound(keys_.begin(), keys_.end(), key, &KeyList::less), key);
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
