#pragma once

// Small shared pieces of the sandbox: time texts, identifiers and the error that a handler
// raises to answer with a cloud- or hub-shaped failure.

#include "base/json.h"

#include <QTimeZone>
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
/// Europe/Istanbul, or a fixed UTC+3 where the time zone data is missing (Istanbul has kept UTC+3
/// all year since 2016).
[[nodiscard]] const QTimeZone& istanbulZone();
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
        : std::runtime_error(text)
        , status(statusCode)
        , code(std::move(errorCode))
        , message(std::move(text))
        , details(std::move(extra))
    {
    }
    int status;
    std::string code;
    std::string message;
    Json details;
};

/// The JSON error body: {"statusCode", "code", "message", ...details}.
[[nodiscard]] Json errorBody(const HttpError& error);

/// The text without white space at either end.
[[nodiscard]] std::string trimmed(const std::string& text);
/// An integer field of a body: present, a whole number, within bounds; else a 400.
[[nodiscard]] qint64 wholeNumber(const Json& body, const char* key, qint64 low, qint64 high);

/// Text of a JSON field when it is a string, else empty.
[[nodiscard]] std::string str(const Json& object, const char* key);

} // namespace sandbox
