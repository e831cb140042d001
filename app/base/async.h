#pragma once

#include <QLoggingCategory>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

namespace core {

namespace detail {
void logDetachedFailure(const QString& what, std::exception_ptr error);

template<typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logDetachedFailure(what, std::current_exception());
    }
}
} // namespace detail

/// Starts `task` without anyone awaiting it. Every exception it throws is caught and logged, so a
/// detached task never loses a failure silently.
template<typename T>
void fireAndForget(QCoro::Task<T> task, const QString& what = {})
{
    // QCoro tasks start eagerly; dropping the wrapper's handle lets it run on by itself.
    (void)detail::runDetached(std::move(task), what);
}

/// The result of one piece of work that many callers can await (a `QCoro::Task` has one awaiter).
/// The first `co_await` of a finished result returns at once; waiters get a copy or the exception.
template<typename T>
class SharedResult {
    struct State {
        bool done = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    /// Starts `task` now; its outcome is kept for every awaiter.
    static SharedResult start(QCoro::Task<T> task)
    {
        SharedResult result;
        (void)drive(result.m_state, std::move(task));
        return result;
    }

    [[nodiscard]] bool isDone() const { return m_state && m_state->done; }
    [[nodiscard]] bool isValid() const { return m_state != nullptr; }
    [[nodiscard]] bool sameAs(const SharedResult& other) const { return m_state == other.m_state; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> handle) { m_state->waiters.push_back(handle); }
        T await_resume()
        {
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            if constexpr (!std::is_void_v<T>)
                return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    Awaiter operator co_await() const { return Awaiter(m_state); }

    /// A task that awaits this result; handy where an API wants a `QCoro::Task`.
    QCoro::Task<T> task() const
    {
        return awaitShared(m_state);
    }

private:
    static QCoro::Task<T> awaitShared(std::shared_ptr<State> state)
    {
        co_return co_await Awaiter(std::move(state));
    }

    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        // A resumed waiter may start new work on the same owner: resume from a copy of the list.
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

/// Single flight by key: while work for a key is running, further callers share its outcome
/// instead of starting it again. Once it finishes, the next call starts afresh.
template<typename Key, typename T>
class SingleFlight {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    QCoro::Task<T> run(const Key& key, Factory factory)
    {
        return runShared(this, key, join(key, std::move(factory)));
    }

    [[nodiscard]] bool isRunning(const Key& key) const { return m_flights.count(key) != 0; }
    [[nodiscard]] std::size_t size() const { return m_flights.size(); }

private:
    SharedResult<T> join(const Key& key, Factory factory)
    {
        auto it = m_flights.find(key);
        if (it != m_flights.end())
            return it->second;
        auto shared = SharedResult<T>::start(factory());
        if (!shared.isDone())
            m_flights.emplace(key, shared);
        return shared;
    }

    static QCoro::Task<T> runShared(SingleFlight* self, Key key, SharedResult<T> shared)
    {
        std::weak_ptr<char> alive = self->m_alive;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await shared;
                forget(self, alive, key, shared);
            } else {
                T value = co_await shared;
                forget(self, alive, key, shared);
                co_return value;
            }
        } catch (...) {
            forget(self, alive, key, shared);
            throw;
        }
    }

    static void forget(SingleFlight* self, const std::weak_ptr<char>& alive, const Key& key, const SharedResult<T>& shared)
    {
        if (alive.expired())
            return;
        auto it = self->m_flights.find(key);
        if (it != self->m_flights.end() && it->second.sameAs(shared))
            self->m_flights.erase(it);
    }

    std::map<Key, SharedResult<T>> m_flights;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace core
