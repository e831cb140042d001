#pragma once

#include <QString>

namespace core {

/// A key for matching typed search input against names, blind to Turkish case and to the
/// Turkish letters with marks: "IŞIK Çiğ" → "isik cig".
[[nodiscard]] QString searchKey(const QString& text);

/// Upper-cases the Turkish way: "i" → "İ" and "ı" → "I" before ordinary upper-casing, so
/// "işçi" → "İŞÇİ" (a plain upper-casing would give "IŞÇI").
[[nodiscard]] QString trUpper(const QString& text);

/// The Turkish folding of product search and name sorting: "I" → "ı" and "İ" → "i", then
/// lower case by the Unicode rules. Marks stay: "Çay" → "çay" (which does not contain "cay"),
/// "ISPANAK" → "ıspanak".
[[nodiscard]] QString trFold(const QString& text);

} // namespace core
