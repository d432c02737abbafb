#pragma once

#include <cstddef>
#include <cstdint>

// The built-in catalogue as generated from the station table at build time.
namespace arvel::catalogue_data {

struct Row {
    int section;           // 1 to 10; rows of a section are contiguous, in list order
    std::int32_t number;   // stable number within the section
    const char *fields[5]; // UTF-8 texts, fields 0 to 4
};

extern const Row kRows[];
extern const std::size_t kRowCount;

} // namespace arvel::catalogue_data
