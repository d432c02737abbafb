#pragma once

#include <QtGlobal>

namespace arvel {

// How far a line of text too wide for its place is moved to the left, over
// time: it rests at its start, moves slowly until its end shows, rests there,
// then shows its start again and so on.
class Marquee {
public:
    static constexpr qint64 kStartRestMs = 3000;
    static constexpr qint64 kEndRestMs = 2000;
    static constexpr int kPixelsPerSecond = 30;

    // overflow: how many pixels wider than its place the text is; 0 or less
    // for a text that fits, which never moves.
    explicit Marquee(int overflow) : overflow_(qMax(0, overflow)) {}

    bool moves() const { return overflow_ > 0; }
    // The offset in pixels, 0 to the overflow, elapsed ms after it began.
    int offsetAt(qint64 elapsedMs) const;
    // How long after elapsedMs the offset next changes; 0 for never.
    qint64 nextChangeAfter(qint64 elapsedMs) const;

private:
    qint64 movingMs() const;
    qint64 cycleMs() const { return kStartRestMs + movingMs() + kEndRestMs; }

    int overflow_;
};

} // namespace arvel
