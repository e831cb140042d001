#pragma once

// A value that code under test awaits until the test gives it: a question held open, a lookup
// that hangs. Copies share the value; giving it resumes every waiter once, so nothing stays
// parked when the test gives it at its end.

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

template <typename T>
class HeldValue {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    /// Awaits the value: at once when it was given, else when it is. Keep the awaiter in a named
    /// local for the `co_await` (no temporaries in a co_await full-expression).
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) const { m_state->waiters.push_back(handle); }
        T await_resume() const { return *m_state->value; }

    private:
        std::shared_ptr<State> m_state;
    };

    [[nodiscard]] Awaiter wait() const { return Awaiter(m_state); }
    [[nodiscard]] bool given() const { return m_state->value.has_value(); }

    /// Gives the value and resumes the waiters; once given, later calls change nothing.
    void give(T value) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        for (auto handle : std::exchange(m_state->waiters, {}))
            handle.resume();
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace testing_support
