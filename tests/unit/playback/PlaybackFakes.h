/*
 * The fake engine and the fake fetch write into one shared CallLog, so a test can check the order
 * of calls across both as a single string. Replies go the other way: a test sets answeredBy, or
 * calls answer() to emit finished. Time stands still until advance() is called, which runs due
 * timers before it returns. The log must outlive both fakes and the clock its timers, since they
 * hold plain references.
 */
#pragma once

// Stand-ins for the media library, the playlist fetch and the clock, so the
// playback controller runs without a server, a sound device or real time.

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "playback/Clock.h"
#include "playback/PlaybackEngine.h"
#include "playback/Playlist.h"
#include "playback/PlaylistFetch.h"

// What the controller asked for, in order: "open URL URL…", "stop",
// "fetch URL", "abort" (only while a fetch runs).
class CallLog {
public:
    void add(const QString &call) { calls_.append(call); }
    // Empties the log as it reads it, so a check sees just the calls since the previous one, for
    // example "stop; fetch URL", or an empty string if there were none.
    QString take()
    {
        const QString all = calls_.join(u"; ");
        calls_.clear();
        return all;
    }

private:
    QStringList calls_;
};

class FakeEngine final : public arvel::PlaybackEngine {
public:
    explicit FakeEngine(CallLog &log) : log_(log) {}
    void open(const QList<QUrl> &addresses) override
    {
        QStringList urls;
        for (const QUrl &url : addresses)
            urls.append(url.toString());
        log_.add(QStringLiteral("open ") + urls.join(u' '));
        opens.append(addresses);
    }
    void stop() override { log_.add(QStringLiteral("stop")); }
    void setVolume(int percent) override { volume = percent; }
    QUrl answered() const override { return answeredBy; }

    QList<QList<QUrl>> opens;
    // Stays at -1 until setVolume() is called, which is not logged.
    int volume = -1;
    QUrl answeredBy; // what answered() says

private:
    CallLog &log_;
};

class FakeFetch final : public arvel::PlaylistFetch {
public:
    explicit FakeFetch(CallLog &log) : log_(log) {}
    void start(const QUrl &address, qsizetype) override
    {
        log_.add(QStringLiteral("fetch ") + address.toString());
        address_ = address;
        running = true;
    }
    void abort() override
    {
        if (running)
            log_.add(QStringLiteral("abort"));
        running = false;
    }
    // Answers the fetch under way.
    void answer(const QByteArray &body, const arvel::StreamFailure &failure = {})
    {
        // Cleared before the signal goes out, so a slot that starts another fetch leaves running
        // true.
        running = false;
        emit finished(body, address_, failure);
    }

    bool running = false;

private:
    CallLog &log_;
    QUrl address_;
};

class FakeClock final : public arvel::Clock {
    struct FakeTimer;

public:
    qint64 nowMs() const override { return now_; }
    std::unique_ptr<arvel::Timer> makeTimer(std::function<void()> timeout) override
    {
        auto timer = std::make_unique<FakeTimer>(*this, std::move(timeout));
        // The caller owns the timer. The clock keeps a bare pointer, which the timer's destructor
        // takes out again.
        timers_.push_back(timer.get());
        return timer;
    }

    int activeTimers() const
    {
        return int(std::count_if(timers_.begin(), timers_.end(),
                                 [](const FakeTimer *timer) { return timer->active; }));
    }

    // Moves time on, firing the timers that fall due in their order.
    void advance(qint64 ms)
    {
        const qint64 target = now_ + ms;
        for (;;) {
            FakeTimer *next = nullptr;
            // Picks the earliest due time, and on a tie the timer made first. The search starts
            // afresh after each callback, since that may start, stop or destroy timers. With
            // timers due at 30 and 80, advance(100) from 0 fires the first at 30; if its callback
            // starts it again for 40 ms, it is due at 70 and fires before the other.
            for (FakeTimer *timer : timers_)
                if (timer->active && timer->due <= target && (!next || timer->due < next->due))
                    next = timer;
            if (!next)
                break;
            now_ = next->due;
            // Turned off before the callback, so that a start() made inside it is not undone.
            next->active = false;
            next->timeout();
        }
        now_ = target;
    }

private:
    struct FakeTimer final : arvel::Timer {
        FakeTimer(FakeClock &owner, std::function<void()> callback)
            : clock(owner), timeout(std::move(callback))
        {
        }
        ~FakeTimer() override { std::erase(clock.timers_, this); }
        void start(int ms) override
        {
            due = clock.now_ + ms;
            active = true;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        FakeClock &clock;
        std::function<void()> timeout;
        qint64 due = 0;
        bool active = false;
    };

    qint64 now_ = 0;
    std::vector<FakeTimer *> timers_;
};
