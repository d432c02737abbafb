/*
 * Turns a section and station number into a direct streaming address. The section picks one of two
 * fixed tables, the number picks a path in it, and the path is joined to the host from
 * SubstHost(). A number without an entry gives an empty string, which callers must check for.
 */
#include "model/catalogue/Url101.h"

#include "model/state/BuildSettings.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

struct Entry {
    std::int32_t number;
    const char *path;
};

// Used for section 1 only. Numbers have gaps, and several may share a path, as 31, 40 and 68 do.
constexpr Entry kRussia[] = {
    {1, "c3_3_128"},  {7, "c4_2_128"},  {8, "c6_3_128"},  {9, "c6_5_128"},  {10, "c4_3_128"},
    {11, "c4_4_128"}, {12, "c8_4_128"}, {14, "c6_1_128"}, {15, "c4_5_128"}, {16, "c7_4_128"},
    {20, "c1_5_128"}, {22, "c3_4_128"}, {24, "c3_1_128"}, {25, "c7_6_128"}, {26, "c11_3_128"},
    {31, "c7_3_128"}, {37, "c4_1_128"}, {38, "c8_1_128"}, {40, "c7_3_128"}, {42, "c3_2_128"},
    {43, "c2_2_128"}, {44, "c5_3_128"}, {68, "c7_3_128"}, {69, "c1_2_128"}, {70, "c1_3_128"},
    {78, "c9_2_128"}, {79, "c7_4_128"}, {80, "c9_3_128"}, {83, "c1_4_128"}, {84, "c2_4_128"},
};

// Used for every section other than 1. Its numbers overlap those above: 1 is c7_8_128 here but
// c3_3_128 there.
constexpr Entry kOther[] = {
    {1, "c7_8_128"},  {2, "c6_2_128"},   {3, "c10_1_128"}, {4, "c10_2_128"}, {5, "c5_2_128"},
    {6, "c9_5_128"},  {7, "c10_4_128"},  {8, "c11_2_128"}, {9, "c9_4_128"},  {10, "c11_4_128"},
    {11, "c2_5_128"}, {12, "c10_5_128"}, {13, "c5_1_128"}, {14, "c6_4_128"}, {15, "c9_1_128"},
    {16, "c7_2_128"}, {17, "c2_1_128"},  {18, "c8_5_128"}, {19, "c8_2_128"}, {20, "c5_5_128"},
    {21, "c1_4_128"}, {22, "c7_5_128"},  {23, "c5_4_128"}, {24, "c2_3_128"}, {25, "c10_3_128"},
    {26, "c8_3_128"},
};

template <std::size_t N> const char *lookUp(const Entry (&table)[N], std::int32_t number)
{
    const auto hit = std::find_if(std::begin(table), std::end(table),
                                  [number](const Entry &e) { return e.number == number; });
    return hit == std::end(table) ? nullptr : hit->path;
}

} // namespace

QString Url101(std::int32_t section, std::int32_t number)
{
    // Section 1 with number 7 gives c4_2_128. Number 2 is missing there, so the result is empty,
    // while section 2 with number 2 gives c6_2_128.
    const char *path = section == 1 ? lookUp(kRussia, number) : lookUp(kOther, number);
    if (!path)
        return {};
    return u"mms://"_s + SubstHost() + u'/' + QString::fromLatin1(path);
}

} // namespace arvel
