#pragma once

// The step of the point-of-sale keypad: one key press on a kuruş amount. Amounts are typed from
// the right ("1", "2", "5" from 0 give 125 kuruş); the keypad widget and any owner that offers
// other keys (a "C") share this one rule.

#include <QString>

namespace domain {

/// The value after pressing `key` on `value`: "C" clears, "⌫" drops the last digit, "00"
/// multiplies by 100, a digit "0".."9" appends it, anything else changes nothing. A result above
/// `largest` (or one that would not fit in 64 bits) is refused: the old value is returned.
[[nodiscard]] qint64 keypadPress(qint64 value, const QString& key, qint64 largest);

/// The backspace key's text.
inline const QString kKeypadBackspace = QStringLiteral("⌫");

} // namespace domain
