#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace core {

/// A call scheduled on a clock. Destroying the handle cancels the call if it has not run yet.
class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
};

/// The source of "now" and of every delay. Production code asks `Clock::current()`; tests put a
/// clock of their own in its place and advance it by hand, so no test sleeps for real durations.
class Clock {
public:
    virtual ~Clock() = default;

    /// The wall-clock instant, in UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
    /// Milliseconds on a clock that never goes back; only differences mean anything.
    [[nodiscard]] virtual qint64 monotonicMs() const = 0;
    /// Runs `fn` once after `delayMs` milliseconds on the event loop of the calling thread.
    [[nodiscard]] virtual std::unique_ptr<ScheduledCall> callAfter(qint64 delayMs, std::function<void()> fn) = 0;

    [[nodiscard]] qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static Clock& current();
    /// Installs `clock` as the current clock (nullptr restores the system clock); returns the previous one.
    static Clock* setCurrent(Clock* clock);
    static Clock& system();
};

/// The real clock: system time and `QTimer`s on the current thread's event loop.
class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] qint64 monotonicMs() const override;
    [[nodiscard]] std::unique_ptr<ScheduledCall> callAfter(qint64 delayMs, std::function<void()> fn) override;
};

} // namespace core
