#pragma once

// One result that several sources race to give (a socket event, a time-out, a finished task):
// the first one wins and the waiting coroutine resumes on the next turn of the event loop.

#include "pos/print_bridge/print_bridge_job.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace pos::print_bridge {

template <typename T>
struct PrintBridgeOnce {
    std::optional<T> result;
    std::coroutine_handle<> waiter;

    void finish(T value)
    {
        if (result)
            return;
        result = std::move(value);
        if (waiter) {
            // Resume outside whatever signal or timer settled the outcome.
            auto handle = waiter;
            waiter = {};
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

template <typename T>
class PrintBridgeOnceAwaiter {
public:
    explicit PrintBridgeOnceAwaiter(std::shared_ptr<PrintBridgeOnce<T>> state)
        : m_state(std::move(state))
    {
    }
    bool await_ready() const noexcept { return m_state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { m_state->waiter = handle; }
    T await_resume() { return *m_state->result; }

private:
    std::shared_ptr<PrintBridgeOnce<T>> m_state;
};

using PrintBridgeOutcome = PrintBridgeOnce<PrintBridgeResult>;
using PrintBridgeOutcomeAwaiter = PrintBridgeOnceAwaiter<PrintBridgeResult>;

} // namespace pos::print_bridge
