/*
 * Stores and returns a station's five texts, both through one index check that raises the error
 * before the array is touched.
 */
#include "model/catalogue/clsInfo.h"

#include "model/state/Errors.h"

namespace arvel {

namespace {
std::size_t fieldSlot(std::int32_t Index)
{
    if (Index < 0 || Index > 4)
        raiseSubscriptOutOfRange();
    return static_cast<std::size_t>(Index);
}
} // namespace

void clsInfo::Add(std::int32_t Index, const QString &Text)
{
    Fields[fieldSlot(Index)] = Text;
}

QString clsInfo::List(std::int32_t Index) const
{
    return Fields[fieldSlot(Index)];
}

} // namespace arvel
