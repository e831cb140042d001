#pragma once

// The plain values of the point-of-sale wire format that record headers hold (log positions,
// entity versions) and the instant and text rules of the hub. Apart from pos/models/wire.h so
// that those headers need only the JSON value's name.

#include "base/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace pos {

// ---------------------------------------------------------------------------------------------
// Positions and versions of the hub's data

/// A position in the hub's operation log: epoch first, then sequence.
struct PosCursor {
    qint64 hubEpoch = 0;
    qint64 seq = 0;

    static PosCursor fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// "3.1042": the event stream's "after" parameter; also the text form.
    [[nodiscard]] QString wire() const;
    [[nodiscard]] QString toString() const { return wire(); }

    friend bool operator==(const PosCursor&, const PosCursor&) = default;
    friend std::strong_ordering operator<=>(const PosCursor&, const PosCursor&) = default;
};

/// The version of one hub entity. A copy replaces the held one only when strictly greater;
/// every entity of a newer hub epoch supersedes every entity of an older one.
struct PosEntityVersion {
    qint64 hubEpoch = 0;
    qint64 version = 0;

    [[nodiscard]] QString toString() const;

    friend bool operator==(const PosEntityVersion&, const PosEntityVersion&) = default;
    friend std::strong_ordering operator<=>(const PosEntityVersion&, const PosEntityVersion&) = default;
};

// ---------------------------------------------------------------------------------------------
// Instants and texts

/// ISO 8601 date, or date and time ("T" or a blank between) with optional seconds, fraction and
/// "Z" or a numeric offset, as a UTC instant; a text without a zone is local time. Nothing for
/// a text that does not parse.
[[nodiscard]] std::optional<QDateTime> parseInstant(const std::optional<QString>& text);
/// UTC as YYYY-MM-DDTHH:MM:SS.mmmZ; anything below a millisecond is dropped.
[[nodiscard]] QString formatInstant(const QDateTime& instant);

/// Trims exactly the white space that the hub's own trim removes (ECMAScript's set: tabs and
/// line ends, blank, no-break spaces, the Unicode spaces, line and paragraph separators, BOM);
/// U+0085 and U+180E are kept. Unlike QString::trimmed, which uses a different set.
[[nodiscard]] QString jsTrim(const QString& text);
[[nodiscard]] bool isJsWhiteSpace(char16_t unit);
/// Whether the trimmed text has from `least` to `greatest` UTF-16 code units.
[[nodiscard]] bool fitsPosText(const QString& text, qsizetype greatest, qsizetype least);
/// The trimmed text, or nothing when the input is nothing or trims to empty.
[[nodiscard]] std::optional<QString> trimmedOrNull(const std::optional<QString>& text);

} // namespace pos
