#pragma once

// Address rules of the style reader: resolving references against the style's address,
// expanding the public map service's "mapbox://" scheme, putting the API key in, and keeping
// keys out of every log line and error text.

#include <QString>

namespace maps {

/// The HTTPS API base of the public map service that "mapbox://" addresses expand against.
inline constexpr const char* kMapboxApiBase = "https://api.mapbox.com";

/// http(s) and asset addresses unchanged, "//host/..." with "https:" in front, anything else
/// relative to `base` (unchanged when `base` is not a valid address).
[[nodiscard]] QString resolveAddress(const QString& reference, const QString& base);
/// `resolveAddress`, with the braces of "{z}", "{x}" and "{y}" kept literally.
[[nodiscard]] QString resolveTemplate(const QString& reference, const QString& base);
/// "mapbox://styles/…", "mapbox://sprites/…" and tileset ids to the service's HTTPS API; any other
/// address unchanged.
[[nodiscard]] QString expandMapboxUri(const QString& address, const QString& apiBase = QString::fromLatin1(kMapboxApiBase));
/// Every "{key}" replaced by the key (the empty text without one).
[[nodiscard]] QString substituteKey(const QString& address, const QString& apiKey);
/// Every "key=…", "api_key=…" and "access_token=…" value replaced by "***".
[[nodiscard]] QString redactKey(const QString& text);
/// A whole log line or error text made safe: the parameters as above (up to the next blank too)
/// and, wherever it appears, the API key itself.
[[nodiscard]] QString redactLine(const QString& text, const QString& apiKey);

} // namespace maps
