#pragma once

// The 4-digit code of a delivery center, as typed, pasted or carried by an invite link.

#include <QString>

namespace domain {

/// The digits of a typed or pasted center code, at most the first 4. When the text holds a
/// "kod" query value (a pasted invite link) only that value is read.
[[nodiscard]] QString normalizeCenterCode(const QString& text);

/// True for exactly 4 digits whose first is not 0 (surrounding white space ignored).
[[nodiscard]] bool validCenterCode(const QString& text);

} // namespace domain
