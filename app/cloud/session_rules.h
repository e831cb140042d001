#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace core {

/// The text the sign-in screen shows for a failure of sign-in.
[[nodiscard]] QString loginErrorMessage(std::exception_ptr failure);

/// What is wrong with a new password and its repetition, if anything (length first).
[[nodiscard]] std::optional<QString> newPasswordProblem(const QString& password, const QString& repeated);

/// A typed reset or invitation code: white space removed, exactly six decimal digits, else absent.
[[nodiscard]] std::optional<QString> resetCode(const QString& typed);

} // namespace core
