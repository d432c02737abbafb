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

} // namespace

KeyList::Row KeyList::rowOf(const QString &key)
{
    // Weights are offset by one so that the 0 ending a part sorts first: a
    // key that is the start of another sorts before it.
    const auto n = static_cast<std::size_t>(key.size());
    Row row{key, std::vector<std::uint32_t>(n * 2 + 2, 0)};
    for (std::size_t i = 0; i < n; ++i) {
        const Weight w = weightOf(key.at(static_cast<qsizetype>(i)));
        row.order[i] = w.primary + 1;
        row.order[n + 1 + i] = w.mark + 1;
    }
    return row;
}

bool KeyList::before(const Row &x, const Row &y)
{
    if (x.order != y.order)
        return x.order < y.order;
    // Keys that differ only in case would otherwise keep the order they were added in.
    return QString::compare(x.key, y.key, Qt::CaseSensitive) < 0;
}

bool KeyList::less(const QString &a, const QString &b)
{
    return before(rowOf(a), rowOf(b));
}

void KeyList::add(const QString &key)
{
    // Rows past the 16-bit index could never be read or removed again.
    if (rows_.size() >= static_cast<std::size_t>(kMaxRows))
        return;
    owned_.push_back(std::make_unique<const Row>(rowOf(key)));
    const Row *row = owned_.back().get();
    // After every equal key.
    const auto place = std::upper_bound(rows_.begin(), rows_.end(), row,
                                        [](const Row *a, const Row *b) { return before(*a, *b); });
    rows_.insert(place, row);
}

void KeyList::removeAt(std::int16_t row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return;
    const Row *gone = rows_[static_cast<std::size_t>(row)];
    rows_.erase(rows_.begin() + row);
    const auto owner = std::find_if(owned_.begin(), owned_.end(),
                                    [gone](const auto &owned) { return owned.get() == gone; });
    std::swap(*owner, owned_.back());
    owned_.pop_back();
}

std::int16_t KeyList::count() const
{
    return static_cast<std::int16_t>(rows_.size());
}

QString KeyList::at(std::int16_t row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size()
               ? rows_[static_cast<std::size_t>(row)]->key
               : QString();
}

void KeyList::clear()
{
    rows_.clear();
    owned_.clear();
}

} // namespace arvel
