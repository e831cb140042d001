#pragma once

#include <QString>

#include <exception>
#include <string>

namespace core {

/// A failure whose message is written for the user and may be shown unchanged (a refused print,
/// a refused picture). Cloud and hub errors are `ApiException`s, which carry such a message too.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString message);
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

/// The text a user reads for a failure: the message of an `ApiException` or a `UserFacingError`,
/// else "Bir sorun oluştu." (also for no failure at all).
[[nodiscard]] QString userMessage(std::exception_ptr failure);

} // namespace core
