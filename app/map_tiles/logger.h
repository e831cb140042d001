#pragma once

#include <QString>

#include <memory>

namespace maps {

/// The map package's log sink. Map objects report failures as results; the cause goes here.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void warn(const QString& message) = 0;
    virtual void debug(const QString& message) { Q_UNUSED(message); }
};

/// A logger kept by something that may outlive the call that handed it over (a cache and its
/// sweeps, a provider and its loads, a tile store and its revalidations): it is shared, so work
/// still running in the background never logs through a logger that has gone.
using LoggerPtr = std::shared_ptr<Logger>;

/// The package's default logger: warnings go to the developer console as "WARN: <message>";
/// debug lines are dropped.
[[nodiscard]] Logger& consoleLogger();
/// The same logger as a shared handle; it lives as long as the process.
[[nodiscard]] LoggerPtr sharedConsoleLogger();
/// `logger`, or the console logger when none is given.
[[nodiscard]] inline LoggerPtr loggerOrConsole(LoggerPtr logger)
{
    return logger ? std::move(logger) : sharedConsoleLogger();
}

/// A map address fit for a log line or an error text: the values of the query parameters
/// "key", "api_key" and "access_token" are replaced by "***".
[[nodiscard]] QString redactMapAddress(const QString& address);

} // namespace maps
