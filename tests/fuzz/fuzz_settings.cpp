// libFuzzer target for the settings reader: whatever the file holds, the
// reader must not crash, hang or grow without bound, must leave the
// favourites consistent, and what it kept must survive a write and a read.
#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/IzbrannoeKey.h"
#include "model/settings/SettingsFile.h"
#include "model/state/State.h"

using namespace arvel;

namespace {

// Ends the process at the first broken rule, so libFuzzer keeps the input that caused it. Later
// checks can therefore rely on the earlier ones having held.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken after reading: %s\n", what);
        std::abort();
    }
}

// As start-up leaves things before it reads the file; the catalogue stays.
void beforeReading()
{
    // These globals outlive one input; without the reset, favourites from the previous read would
    // mix with the next.
    Izbrannoe.clear();
    List1.clear();
    Radio(0).KolRadio = -1;
    CurStrana = 1;
    CurRadio.fill(0);
}

void read(const QByteArray &content)
{
    beforeReading();
    // QBuffer wants a non-const array and only points to it, so the copy is declared first and
    // outlives the buffer.
    QByteArray bytes = content;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    readSettingsFrom(buffer);
}

void checkState()
{
    const auto n = static_cast<std::int32_t>(Izbrannoe.size());
    check(n <= KeyList::kMaxRows, "more favourites than 16-bit rows");
    check(List1.count() == n, "key list and index differ in length");
    // KolRadio holds the last row's index, not a count: two favourites give 1, an empty list gives
    // -1.
    check(Radio(0).KolRadio == n - 1, "section 0 and index differ in length");
    for (std::int32_t i = 0; i < n; ++i) {
        const IzbrannoeRec &rec = Izbrannoe[static_cast<std::size_t>(i)];
        // Must come before Radio(rec.Strana), which would otherwise be called with an unchecked
        // section number.
        check(rec.Strana >= 1 && rec.Strana <= 10, "favourite from no section");
        clsRadio &source = Radio(rec.Strana);
        check(rec.Index == source.FoundNomer(rec.Nomer),
              "index is not the first row of the number");
        // The cast cannot overflow: n is at most 32767 by the first check, so i stays at or below
        // 32766.
        check(List1.at(static_cast<std::int16_t>(i)) ==
                  IzbrannoeKey(source.List(rec.Index, 1), rec.Strana, rec.Nomer),
              "key i is not favourite i");
        for (std::int32_t f = 0; f <= 4; ++f)
            check(Radio(0).List(i, f) == source.List(rec.Index, f), "row i is not favourite i");
    }
    check(CurStrana >= 0 && CurStrana <= 10, "section out of range");
    check(CurStrana != 0 || n > 0, "empty favourites on view");
    for (int s = 0; s < kSectionCount; ++s) {
        const std::int32_t row = CurRadio[static_cast<std::size_t>(s)];
        // Row 0 passes even in an empty section, where KolRadio is -1. With KolRadio 5, rows 0 to
        // 5 pass and 6 fails.
        check(row == 0 || (row > 0 && row <= Radio(s).KolRadio), "current row out of its section");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    loadSectionsOneToNine();
    LoadData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    read(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    checkState();

    const QByteArray saved = settingsFileContent();
    // Copies, because the second read clears and refills the globals they are compared with.
    const std::vector<IzbrannoeRec> favourites = Izbrannoe;
    const std::int16_t strana = CurStrana;
    const auto rows = CurRadio;

    read(saved);
    checkState();
    // Equal sizes are settled first, so the loop can index both vectors with one i.
    check(Izbrannoe.size() == favourites.size(), "round trip lost favourites");
    for (std::size_t i = 0; i < favourites.size(); ++i)
        check(Izbrannoe[i].Strana == favourites[i].Strana &&
                  Izbrannoe[i].Nomer == favourites[i].Nomer &&
                  Izbrannoe[i].Index == favourites[i].Index,
              "round trip changed a favourite");
    check(CurStrana == strana, "round trip changed the section");
    check(CurRadio == rows, "round trip changed a current row");
    // Compared with the first write, not with the fuzzer's bytes: malformed input need not come
    // back as it was, but what the program wrote must.
    check(settingsFileContent() == saved, "second write differs");
    return 0;
}
