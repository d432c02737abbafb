#include "platform/Marquee.h"

namespace arvel {

qint64 Marquee::movingMs() const
{
    // Long enough for the last pixel to be reached.
    return (qint64(overflow_) * 1000 + kPixelsPerSecond - 1) / kPixelsPerSecond;
}

int Marquee::offsetAt(qint64 elapsedMs) const
{
    if (!moves())
        return 0;
    const qint64 t = qMax<qint64>(0, elapsedMs) % cycleMs();
    if (t < kStartRestMs)
        return 0;
    const qint64 moved = (t - kStartRestMs) * kPixelsPerSecond / 1000;
    return int(qMin<qint64>(moved, overflow_));
}

qint64 Marquee::nextChangeAfter(qint64 elapsedMs) const
{
    if (!moves())
        return 0;
    const qint64 t = qMax<qint64>(0, elapsedMs) % cycleMs();
    if (t < kStartRestMs)
        return kStartRestMs - t + nextChangeAfter(kStartRestMs);
    const int now = offsetAt(elapsedMs);
    if (now >= overflow_)
        return cycleMs() - t; // back at the start
    // The first ms at which the next pixel is reached.
    const qint64 due =
        kStartRestMs + ((now + 1) * qint64(1000) + kPixelsPerSecond - 1) / kPixelsPerSecond;
    return due - t;
}

} // namespace arvel
