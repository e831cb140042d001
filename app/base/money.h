#pragma once

#include "base/json_fwd.h"

#include <QString>

#include <optional>

namespace core {

/// Kuruş in the Turkish currency format: "₺1.234,56", "-₺12,50". The value is read with
/// `integer`, so a numeric text is accepted and anything else counts as 0.
[[nodiscard]] QString money(const Json& kurus);
[[nodiscard]] QString moneyOf(qint64 kurus);

/// Lira and kuruş digits with Turkish grouping and no symbol: 123456 → "1.234,56".
[[nodiscard]] QString groupedAmount(qint64 kurus);

/// Reads Turkish ("1.234,56") or dotted ("12.50") input with an optional "₺" as kuruş; empty
/// for anything else, also for amounts beyond the 64-bit range.
[[nodiscard]] std::optional<qint64> parseMoney(const QString& text);

/// The point-of-sale text of a kuruş amount: "-" for a negative amount, the grouped lira,
/// ",", the two kuruş digits and, with `symbol`, " TL" (123456 → "1.234,56 TL"). Works on the
/// unsigned magnitude, so the most negative 64-bit amount formats too.
[[nodiscard]] QString formatKurus(qint64 kurus, bool symbol = true);

/// Reads an amount typed by a person as kuruş; empty when the text is not an amount. A trailing
/// "TL" or "₺" (case-sensitive) and the blanks around it are dropped, plain spaces inside are
/// removed, one leading "-" makes it negative; "," is the decimal comma (dots before it are
/// dropped), a single "." followed by at most two characters is a decimal point, other dots must
/// group thousands ("1.234"); at most 13 lira digits and 2 kuruş digits, ASCII only.
/// "1.234,56" → 123456, "12,5 TL" → 1250, "12." → 1200, "-" → 0, "₺12" → empty.
[[nodiscard]] std::optional<qint64> parseKurus(const QString& text);

} // namespace core
