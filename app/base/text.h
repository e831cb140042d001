#pragma once

#include <QString>

namespace core {

/// A key for matching typed search input against names, blind to Turkish case and to the
/// Turkish letters with marks: "IŞIK Çiğ" → "isik cig".
[[nodiscard]] QString searchKey(const QString& text);

/// Upper-cases the Turkish way: "i" → "İ" and "ı" → "I" before ordinary upper-casing, so
/// "işçi" → "İŞÇİ" (a plain upper-casing would give "IŞÇI").
[[nodiscard]] QString trUpper(const QString& text);

} // namespace core
