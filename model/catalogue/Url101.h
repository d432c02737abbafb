#pragma once

#include <QString>

#include <cstdint>

namespace arvel {

// The direct streaming address that replaces a station-directory address:
// "mms://" + SubstHost + "/" + path, or empty when the table has no entry.
QString Url101(std::int32_t section, std::int32_t number);

} // namespace arvel
