#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/catalogue/clsInfo.h"

namespace arvel {

// One section: records at positions 0 to the K of the last Kol. KolRadio is
// the highest position callers visit (-1 = empty) and is independent of the
// real bounds, against which every position is checked (error 9 outside).
class clsRadio {
public:
    std::int32_t KolRadio = 0;

    void Kol(std::int32_t K);
    void Add(std::int32_t Nomer, std::int32_t Index, const QString &Text);
    void AddNomer(std::int32_t Nomer, std::int32_t N);
    QString List(std::int32_t Nomer, std::int32_t Index);
    std::int32_t ListNomer(std::int32_t Nomer);
    std::int32_t FoundNomer(std::int32_t N);

private:
    // A slot stays empty until first touched, then holds a blank record.
    clsInfo &record(std::int32_t Nomer);

    std::optional<std::vector<std::unique_ptr<clsInfo>>> Stations;
};

} // namespace arvel
