#pragma once

#include <QString>
#include <QStringView>

#include <exception>

namespace core {

/// Whether a failure came from outside and carries its own user message: an `ApiException`
/// (network, server, refusal) or a `UserFacingError`. Anything else is a fault of this program.
[[nodiscard]] bool isOutsideFailure(const std::exception_ptr& failure);

/// The text to show for a failure, as `userMessage` gives it; a fault is written to the log first
/// (a warning in "velmora.failure" naming `what` and the failure), so that a fault shown as the
/// generic message can still be found. Call it once, where the failure is shown.
[[nodiscard]] QString reportFailure(QStringView what, std::exception_ptr failure = std::current_exception());

} // namespace core
