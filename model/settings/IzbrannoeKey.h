#pragma once

#include <QString>

#include <cstdint>

namespace arvel {

// A favourite's key in List1: name, "\", section, "/", stable number.
QString IzbrannoeKey(const QString &name, std::int32_t Strana, std::int32_t Nomer);

struct KeyTail {
    std::int32_t Strana = 0;
    std::int32_t Nomer = 0;
};

// Splits a key from its end, so the name may hold "/" and "\" itself.
// A key without that tail yields section 0, number 0.
KeyTail splitIzbrannoeKey(const QString &key);

} // namespace arvel
