/*
 * Keeps a section's stations in slots that Kol allocates and record() fills on first access.
 */
#include "model/catalogue/clsRadio.h"

#include "model/state/Errors.h"

namespace arvel {

// K is the last position, not the count: Kol(4) makes five empty slots and drops the old stations.
// The new slots are allocated first, so a failed allocation leaves the old list intact.
void clsRadio::Kol(std::int32_t K)
{
    if (K < 0)
        raiseSubscriptOutOfRange();
    std::vector<std::unique_ptr<clsInfo>> fresh(static_cast<std::size_t>(K) + 1);
    KolRadio = K;
    Stations = std::move(fresh);
}

// Reading creates too: List on an untouched position makes an empty record and returns an empty
// text.
clsInfo &clsRadio::record(std::int32_t Nomer)
{
    if (!Stations || Nomer < 0 || static_cast<std::size_t>(Nomer) >= Stations->size())
        raiseSubscriptOutOfRange();
    auto &slot = (*Stations)[static_cast<std::size_t>(Nomer)];
    if (!slot)
        slot = std::make_unique<clsInfo>();
    return *slot;
}

void clsRadio::Add(std::int32_t Nomer, std::int32_t Index, const QString &Text)
{
    if (Index < 0 || Index > 4)
        raiseSubscriptOutOfRange(); // before the slot is touched: a failure creates nothing
    record(Nomer).Add(Index, Text);
}

void clsRadio::AddNomer(std::int32_t Nomer, std::int32_t N)
{
    record(Nomer).Nomer = N;
}

QString clsRadio::List(std::int32_t Nomer, std::int32_t Index)
{
    if (Index < 0 || Index > 4)
        raiseSubscriptOutOfRange();
    return record(Nomer).List(Index);
}

std::int32_t clsRadio::ListNomer(std::int32_t Nomer)
{
    return record(Nomer).Nomer;
}

// Returns the first position holding N, or -1. Untouched positions get number 0, so searching for
// 0 can find one of them; a KolRadio of -1 skips the scan.
std::int32_t clsRadio::FoundNomer(std::int32_t N)
{
    const std::int32_t last = KolRadio; // read once: the bound of the scan
    for (std::int32_t p = 0; p <= last; ++p) {
        if (record(p).Nomer == N)
            return p;
    }
    return -1;
}

} // namespace arvel
