#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace arvel {

// One station: five text fields (0 stream address, 1 name, 2 city,
// 3 frequency, 4 genre) and its stable number within its section.
class clsInfo {
public:
    std::int32_t Nomer = 0;

    void Add(std::int32_t Index, const QString &Text); // Index outside 0..4 raises error 9
    QString List(std::int32_t Index) const;            // Index outside 0..4 raises error 9

private:
    std::array<QString, 5> Fields;
};

} // namespace arvel
