#pragma once

#include "base/cancellation.h"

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
#include <unordered_map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

namespace core {

namespace detail {
void logDetachedFailure(const QString& what, std::exception_ptr error);

template <typename T>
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
template <typename T>
void fireAndForget(QCoro::Task<T> task, const QString& what = {})
{
    // QCoro tasks start eagerly; dropping the wrapper's handle lets it run on by itself.
    (void)detail::runDetached(std::move(task), what);
}

/// The result of one piece of work that many callers can await (a `QCoro::Task` has one awaiter).
/// The first `co_await` of a finished result returns at once; waiters get a copy or the exception.
template <typename T>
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
    QCoro::Task<T> task() const { return awaitShared(m_state); }

private:
    static QCoro::Task<T> awaitShared(std::shared_ptr<State> state) { co_return co_await Awaiter(std::move(state)); }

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
/// instead of starting it again; its failure reaches every caller. Once it finishes, the next call
/// starts afresh. Work started with an `Operation` runs on a joined token that counts as cancelled
/// only when every caller that joined it has cancelled; a caller without a token keeps it alive.
template <typename Key, typename T, typename Hash = std::hash<Key>>
class SingleFlight {
public:
    using Factory = std::function<QCoro::Task<T>()>;
    using Operation = std::function<QCoro::Task<T>(std::shared_ptr<JoinedCancellationToken>)>;

    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    /// The outcome of the flight for `key`, starting `factory` when none is running.
    QCoro::Task<T> run(const Key& key, Factory factory)
    {
        Operation operation = [factory = std::move(factory)](std::shared_ptr<JoinedCancellationToken>) { return factory(); };
        return run(key, std::move(operation), nullptr);
    }

    /// The outcome of the flight for `key`, starting `operation` when none is running; `cancellation`
    /// joins the flight's token.
    QCoro::Task<T> run(const Key& key, Operation operation, CancellationTokenPtr cancellation = nullptr)
    {
        auto it = m_flights.find(key);
        if (it != m_flights.end()) {
            it->second.token->add(std::move(cancellation));
            return it->second.result.task();
        }
        auto token = JoinedCancellationToken::create();
        token->add(std::move(cancellation));
        const quint64 id = ++m_lastId;
        // The entry is in the table before the operation starts: a caller the operation itself
        // brings in joins it, and an operation that finishes without suspending removes it at once.
        m_flights.emplace(key, Flight {id, token, {}});
        auto result = SharedResult<T>::start(finish(m_alive, this, key, id, operation(token)));
        auto entry = m_flights.find(key);
        if (entry != m_flights.end() && entry->second.id == id)
            entry->second.result = result;
        return result.task();
    }

    /// Forgets every flight; callers already waiting still get their flight's outcome.
    void clear() { m_flights.clear(); }

    [[nodiscard]] bool isRunning(const Key& key) const { return m_flights.count(key) != 0; }
    [[nodiscard]] std::size_t size() const { return m_flights.size(); }

private:
    struct Flight {
        quint64 id;
        std::shared_ptr<JoinedCancellationToken> token;
        SharedResult<T> result;
    };

    static QCoro::Task<T> finish(std::weak_ptr<char> alive, SingleFlight* self, Key key, quint64 id, QCoro::Task<T> work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                forget(alive, self, key, id);
            } else {
                T value = co_await std::move(work);
                forget(alive, self, key, id);
                co_return value;
            }
        } catch (...) {
            forget(alive, self, key, id);
            throw;
        }
    }

    static void forget(const std::weak_ptr<char>& alive, SingleFlight* self, const Key& key, quint64 id)
    {
        if (alive.expired())
            return;
        auto it = self->m_flights.find(key);
        if (it != self->m_flights.end() && it->second.id == id)
            self->m_flights.erase(it);
    }

    std::unordered_map<Key, Flight, Hash> m_flights;
    quint64 m_lastId = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace core
