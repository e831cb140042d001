#pragma once

#include <QString>
#include <QStringView>

#include <exception>
#include <optional>

namespace cloud {

/// The text the sign-in screen shows for a failure of sign-in; a fault is reported on the way
/// (`reportFailure(what, failure)`).
[[nodiscard]] QString loginErrorMessage(QStringView what, std::exception_ptr failure);

/// What is wrong with a new password and its repetition, if anything (length first).
[[nodiscard]] std::optional<QString> newPasswordProblem(const QString& password, const QString& repeated);

/// A typed reset or invitation code: white space removed, exactly six decimal digits, else absent.
[[nodiscard]] std::optional<QString> resetCode(const QString& typed);

} // namespace cloud
