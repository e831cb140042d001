#pragma once

#include "base/json_fwd.h"

#include <QString>

#include <optional>

namespace core {

/// The Turkish label of a status or enumeration code, or of a field name ("OFFER" → "Teklif",
/// "fullName" → "Ad soyad"). A code the table lacks comes back with its camel case split:
/// "readyAt" → "ready At"; "SOME_CODE" stays as it is.
[[nodiscard]] QString label(const QString& code);

/// An instant shown in Istanbul time, "05 Mar 2025 · 12:07" (Turkish month abbreviation,
/// 24-hour clock), or "12:07:00" with `timeOnly`; "—" when the value's text is no instant.
[[nodiscard]] QString dateLabel(const Json& value, bool timeOnly = false);
/// The same for an instant's text.
[[nodiscard]] QString instantLabel(const QString& text, bool timeOnly = false);

/// A geographic point in degrees.
struct MapPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

/// The point of an object's "latitude" and "longitude" (numbers or numeric texts); empty unless
/// both read, are finite and lie within ±90 and ±180.
[[nodiscard]] std::optional<MapPoint> point(const Json& value);

/// {"latitude": real, "longitude": real}
[[nodiscard]] Json pointJson(const MapPoint& point);

} // namespace core
