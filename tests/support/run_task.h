#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

/// Thrown by `runTask` when the task has not finished within its deadline.
struct TaskTimeout : std::runtime_error {
    TaskTimeout()
        : std::runtime_error("task did not finish before the deadline")
    {
    }
};

namespace detail {
template <typename T>
struct Outcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

/// Runs `task` on the event loop until it finishes, for at most `timeoutMs` of real time, and
/// returns its value or rethrows its exception. (QCoro's own waitFor hangs on a throwing task.)
/// The deadline only ends a task that hangs; it is long enough for a machine that runs several
/// suites side by side, where a task of a second can take ten.
template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    (void)detail::capture(std::move(task), outcome);
    QDeadlineTimer deadline(timeoutMs);
    while (!outcome->done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!outcome->done)
        throw TaskTimeout();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

/// Lets the event loop run until `condition` holds or `timeoutMs` pass; answers whether it held.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace testing_support
