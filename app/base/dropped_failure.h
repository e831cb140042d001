#pragma once

#include <QStringView>

#include <exception>
#include <optional>

namespace core {

/// Writes one line to the log (category "velmora.async") for a failure its caller drops on
/// purpose: a probe that found nothing, an optional read, a best-effort clean-up. Call it in the
/// catch block, or hand the failure over.
void logDroppedFailure(QStringView what, std::exception_ptr failure = std::current_exception());

/// The failure as an `E` (a copy) when it is one; nothing for another kind or no failure.
template <typename E>
[[nodiscard]] std::optional<E> failureAs(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E& match) {
        return match;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace core
