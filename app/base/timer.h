#pragma once

#include "base/clock.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>

namespace core {

/// A one-shot or periodic timer on `Clock::current()` (or a given clock). Parent it to the
/// object whose lifetime bounds it: destroying the timer cancels what it has scheduled.
class Timer final : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, Clock* clock = nullptr);
    ~Timer() override;

    /// Fires `timeout` once after `ms`.
    void startOnce(qint64 ms);
    /// Fires `timeout` every `ms` until stopped; the next period counts from each firing.
    void startPeriodic(qint64 ms);
    void stop();
    [[nodiscard]] bool isActive() const { return m_pending != nullptr; }
    [[nodiscard]] qint64 intervalMs() const { return m_intervalMs; }

    /// Runs `fn` once after `ms`, for as long as `context` lives.
    static void singleShot(qint64 ms, QObject* context, std::function<void()> fn);

Q_SIGNALS:
    void timeout();

private:
    void schedule();

    Clock* m_clock;
    std::unique_ptr<ScheduledCall> m_pending;
    qint64 m_intervalMs = 0;
    bool m_periodic = false;
};

/// Awaitable pause on `Clock::current()`: `co_await core::delay(800);`.
class DelayAwaiter {
public:
    explicit DelayAwaiter(qint64 ms, Clock* clock = nullptr)
        : m_ms(ms)
        , m_clock(clock ? clock : &Clock::current())
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_call = m_clock->callAfter(m_ms, [handle] { handle.resume(); });
    }
    void await_resume() noexcept { }

private:
    qint64 m_ms;
    Clock* m_clock;
    std::unique_ptr<ScheduledCall> m_call;
};

inline DelayAwaiter delay(qint64 ms, Clock* clock = nullptr)
{
    return DelayAwaiter(ms, clock);
}

} // namespace core
