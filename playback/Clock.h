#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace arvel {

// A single-shot timer of a Clock.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void start(int ms) = 0; // restarts when running
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Where the playback controller gets its time: the system's monotonic clock
// and event-loop timers, or a clock a test moves by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    virtual std::unique_ptr<Timer> makeTimer(std::function<void()> timeout) = 0;
};

Clock &systemClock();

} // namespace arvel
