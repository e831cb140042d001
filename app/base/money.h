#pragma once

#include "base/json.h"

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

} // namespace core
