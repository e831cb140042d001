#pragma once

#include "base/async.h"
#include "base/clock.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>

namespace net {

namespace detail {
struct WithinState {
    bool finished = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    std::unique_ptr<core::ScheduledCall> timer;

    void finish(bool byTimeout)
    {
        if (finished)
            return;
        finished = true;
        timedOut = byTimeout;
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

/// Waits for `shared` to end without taking its outcome, which stays there for the side that
/// reads it: a failure is that side's to show, not the watcher's.
template <typename T>
class Settled {
public:
    explicit Settled(const core::SharedResult<T>& shared)
        : m_inner(shared.operator co_await())
    {
    }
    bool await_ready() const noexcept { return m_inner.await_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { m_inner.await_suspend(handle); }
    void await_resume() const noexcept { }

private:
    typename core::SharedResult<T>::Awaiter m_inner;
};

template <typename T>
QCoro::Task<> watchShared(core::SharedResult<T> shared, std::shared_ptr<WithinState> state)
{
    Settled<T> settled(shared);
    co_await settled;
    state->timer.reset();
    state->finish(false);
}

class WithinAwaiter {
public:
    explicit WithinAwaiter(std::shared_ptr<WithinState> state)
        : m_state(std::move(state))
    {
    }
    bool await_ready() const noexcept { return m_state->finished; }
    void await_suspend(std::coroutine_handle<> handle) { m_state->waiter = handle; }
    bool await_resume() const noexcept { return !m_state->timedOut; }

private:
    std::shared_ptr<WithinState> m_state;
};
} // namespace detail

/// Waits until `shared` has finished or `ms` have passed on the clock, whichever comes first;
/// answers whether it finished. The work itself goes on either way (the caller abandons it); read
/// its value or failure afterwards with `co_await shared`. Time is the clock's, so tests advance it.
template <typename T>
QCoro::Task<bool> finishesWithin(core::SharedResult<T> shared, qint64 ms, core::Clock* clock = nullptr)
{
    auto state = std::make_shared<detail::WithinState>();
    (void)detail::watchShared(shared, state);
    if (!state->finished) {
        std::weak_ptr<detail::WithinState> weak = state;
        state->timer = (clock ? *clock : core::Clock::current()).callAfter(ms, [weak] {
            if (auto locked = weak.lock())
                locked->finish(true);
        });
    }
    detail::WithinAwaiter awaiter(state);
    co_return co_await awaiter;
}

} // namespace net
