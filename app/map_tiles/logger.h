#pragma once

#include <QString>

namespace maps {

/// The map package's log sink. Map objects report failures as results; the cause goes here.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void warn(const QString& message) = 0;
    virtual void debug(const QString& message) { Q_UNUSED(message); }
};

/// The package's default logger: warnings go to the developer console as "WARN: <message>";
/// debug lines are dropped.
[[nodiscard]] Logger& consoleLogger();

/// A map address fit for a log line or an error text: the values of the query parameters
/// "key", "api_key" and "access_token" are replaced by "***".
[[nodiscard]] QString redactMapAddress(const QString& address);

} // namespace maps
