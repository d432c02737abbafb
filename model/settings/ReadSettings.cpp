#include "model/settings/SettingsFile.h"

#include <QBuffer>
#include <QHash>

#include <limits>
#include <optional>
#include <vector>

#include "model/catalogue/clsRadio.h"
#include "model/settings/IzbrannoeKey.h"
#include "model/settings/SettingsItems.h"
#include "model/state/Errors.h"
#include "model/state/SafeFile.h"
#include "model/state/State.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// A file the program writes stays below 1 MB even with every favourite the
// key list can hold; anything past this is treated as the end of the file.
constexpr std::int64_t kByteLimit = 4 * 1024 * 1024;

template <typename T> bool fits(std::int64_t value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

struct Reader {
    SettingsItems items;
    bool atEnd = false;

    // One read of a field of type T. Nothing at the end of the file (and
    // every later read fails too); a value out of T's range fails this
    // read alone, as it overflows the variable it is read into.
    template <typename T> std::optional<T> read()
    {
        if (atEnd)
            return std::nullopt;
        const std::optional<std::int64_t> value = items.number();
        if (!value) {
            atEnd = true;
            return std::nullopt;
        }
        if (!fits<T>(*value))
            return std::nullopt;
        return static_cast<T>(*value);
    }
};

// Puts Izbrannoe into the order of List1, so that row i of section 0 is key
// i even when the file's order is not the sorted one (a station renamed by
// a newer catalogue, a file edited by hand). Gives each file row its new row.
std::vector<std::int32_t> sortLikeKeyList(const std::vector<QString> &keys)
{
    std::vector<std::int32_t> newRow(keys.size());
    for (std::size_t j = 0; j < keys.size(); ++j)
        newRow[j] = static_cast<std::int32_t>(j);
    if (static_cast<std::size_t>(List1.count()) != keys.size() || Izbrannoe.size() != keys.size())
        return newRow;

    QHash<QString, std::vector<std::int32_t>> fileRows; // key -> file rows, in file order
    for (std::size_t j = keys.size(); j-- > 0;)
        fileRows[keys[j]].push_back(static_cast<std::int32_t>(j));
    std::vector<IzbrannoeRec> sorted;
    sorted.reserve(Izbrannoe.size());
    for (std::int16_t i = 0; i < List1.count(); ++i) {
        auto rows = fileRows.find(List1.at(i));
        if (rows == fileRows.end() || rows->empty())
            return newRow; // not the keys just read: leave the file's order
        const std::int32_t j = rows->back();
        rows->pop_back();
        sorted.push_back(Izbrannoe[static_cast<std::size_t>(j)]);
        newRow[static_cast<std::size_t>(j)] = i;
    }
    Izbrannoe = std::move(sorted);
    return newRow;
}

void readFrom(Reader &in)
{
    // Favourites, in file order.
    std::optional<std::int32_t> last = in.read<std::int32_t>();
    if (!last && in.atEnd)
        return;
    const std::int64_t n = last.value_or(0); // a count that overflowed stays 0
    std::vector<QString> keys;
    for (std::int64_t j = 0; j <= n && !in.atEnd; ++j) {
        const std::optional<std::int32_t> s = in.read<std::int32_t>();
        const std::optional<std::int32_t> k = in.read<std::int32_t>();
        // A pair read only in part is no favourite, never a copy of the last one.
        if (!s || !k || *s < 0 || *s >= kSectionCount)
            continue;
        if (List1.count() >= KeyList::kMaxRows)
            continue; // rows past the 16-bit index cannot be addressed
        ignoreFailure([&] {
            clsRadio &section = Radio(*s);
            const std::int32_t p = section.FoundNomer(*k);
            if (p == -1)
                return; // no longer in the catalogue
            QString key = IzbrannoeKey(section.List(p, 1), *s, *k);
            Izbrannoe.push_back({*s, *k, p});
            List1.add(key);
            keys.push_back(std::move(key));
        });
    }

    std::vector<std::int32_t> newRow;
    const auto m = static_cast<std::int32_t>(Izbrannoe.size());
    if (m > 0) {
        ignoreFailure([&] { newRow = sortLikeKeyList(keys); });
        ignoreFailure([&] { Radio(0).Kol(m - 1); });
        for (std::int32_t i = 0; i < m; ++i) {
            for (std::int32_t f = 0; f <= 4; ++f) {
                ignoreFailure([&] {
                    const IzbrannoeRec &rec = Izbrannoe[static_cast<std::size_t>(i)];
                    Radio(0).Add(i, f, Radio(rec.Strana).List(rec.Index, f));
                });
            }
        }
    }

    // The section on view; one outside the menu keeps section 1.
    if (const auto strana = in.read<std::int16_t>();
        strana && *strana >= 0 && *strana < kSectionCount)
        CurStrana = *strana;

    // The current rows. Negative ones keep row 0, as do rows past their section's end.
    const std::int16_t c = in.read<std::int16_t>().value_or(0);
    for (std::int32_t s = 0; s <= c && s < kSectionCount && !in.atEnd; ++s) {
        const std::optional<std::int32_t> row = in.read<std::int32_t>();
        if (!row)
            continue;
        std::int32_t value = *row;
        ignoreFailure([&] {
            if (value > Radio(s).KolRadio || value < 0)
                value = 0;
            else if (s == 0 && static_cast<std::size_t>(value) < newRow.size())
                value = newRow[static_cast<std::size_t>(value)];
        });
        CurRadio[static_cast<std::size_t>(s)] = value;
    }
}

void emptyFavouritesShowRussia()
{
    ignoreFailure([] {
        if (CurStrana == 0 && Radio(0).KolRadio == -1)
            CurStrana = 1;
    });
}

} // namespace

void readSettingsFrom(QIODevice &device)
{
    ignoreFailure([&] {
        Reader in{SettingsItems(device, kByteLimit)};
        if (in.items.textIs("[arvel]") == true)
            readFrom(in);
    });
    emptyFavouritesShowRussia();
}

void readSettings(const QString &path)
{
    // Only a plain file: a pipe or a device of that name could block or never
    // end, and a link could point anywhere.
    if (std::optional<QByteArray> content = readPlainFile(path, kByteLimit)) {
        QBuffer file(&*content);
        file.open(QIODevice::ReadOnly);
        readSettingsFrom(file);
        return;
    }
    emptyFavouritesShowRussia();
}

} // namespace arvel
