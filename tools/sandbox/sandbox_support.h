#pragma once

// Small shared pieces of the sandbox: time texts, identifiers and the error that a handler
// raises to answer with a cloud- or hub-shaped failure.

#include "base/json.h"

#include <QtGlobal>

#include <stdexcept>
#include <string>

namespace sandbox {

/// Milliseconds since the Unix epoch, from the wall clock.
[[nodiscard]] qint64 nowMs();
/// An instant as the cloud writes it: UTC, milliseconds, "Z" (2025-03-01T09:30:00.000Z).
[[nodiscard]] std::string isoAt(qint64 ms);
[[nodiscard]] std::string nowIso();
/// The instant of an ISO text, or nullopt.
[[nodiscard]] std::optional<qint64> parseIso(const Json& value);
/// Random bytes as lower-case hexadecimal (tokens, codes).
[[nodiscard]] std::string randomHex(int bytes);
/// A random UUID version 4 in its usual text form.
[[nodiscard]] std::string newUuid();
/// A random number in [low, high].
[[nodiscard]] int randomBetween(int low, int high);
/// Six random decimal digits.
[[nodiscard]] std::string sixDigitCode();

/// A failure a handler answers with: HTTP status, machine code, Turkish message, extra details.
struct HttpError final : std::runtime_error {
    HttpError(int statusCode, std::string errorCode, std::string text, Json extra = Json::object())
        : std::runtime_error(text), status(statusCode), code(std::move(errorCode)), message(std::move(text)),
          details(std::move(extra)) {}
    int status;
    std::string code;
    std::string message;
    Json details;
};

/// The JSON error body: {"statusCode", "code", "message", ...details}.
[[nodiscard]] Json errorBody(const HttpError& error);

/// Text of a JSON field when it is a string, else empty.
[[nodiscard]] std::string str(const Json& object, const char* key);

} // namespace sandbox
