/*
 * Implements the time source on Qt: elapsed milliseconds, and timers that fire only while the
 * thread that made them runs an event loop.
 */
#include "playback/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace arvel {

namespace {

class SystemTimer final : public Timer {
public:
    explicit SystemTimer(std::function<void()> timeout)
    {
        timer_.setSingleShot(true);
        // No context object guards this connection; it ends with timer_, so whatever the callback
        // refers to must outlive this object.
        QObject::connect(&timer_, &QTimer::timeout, std::move(timeout));
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class SystemClock final : public Clock {
public:
    SystemClock() { since_.start(); }
    qint64 nowMs() const override { return since_.elapsed(); }
    std::unique_ptr<Timer> makeTimer(std::function<void()> timeout) override
    {
        return std::make_unique<SystemTimer>(std::move(timeout));
    }

private:
    QElapsedTimer since_;
};

} // namespace

Clock &systemClock()
{
    // Built on the first call, which therefore becomes the zero point of nowMs().
    static SystemClock clock;
    return clock;
}

} // namespace arvel
