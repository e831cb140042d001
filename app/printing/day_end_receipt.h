#pragma once

// The day-end report receipt ("GÜN SONU RAPORU") of a cloud sales summary, and the label
// functions the sales view shares with it. The summary comes detailed (with "paymentDetail":
// payment groups and sales channels, table service included) or plain (payment kinds and order
// sources); the receipt follows whichever it gets.

#include "base/json_fwd.h"
#include "printing/receipt_line.h"

#include <QString>

namespace printing {

/// The lines of the day-end report; `filterLine` describes the sales view's active filters
/// (may be empty), `title` is the restaurant's name.
[[nodiscard]] ReceiptLines dayEndReceipt(const Json& summary, const QString& filterLine, const QString& title);
/// The label of an order payment kind ("CASH" → "Kapıda Nakit"); "Diğer" for an unknown kind.
[[nodiscard]] QString salesPaymentLabel(const QString& kind);
/// The table-service block, or nothing when the summary has no "table" object.
[[nodiscard]] ReceiptLines salesSalonReceiptLines(const Json& summary);
/// The label of a table-service payment row, with " · " and its meal-voucher brand when given.
[[nodiscard]] QString salesSalonPaymentLabel(const Json& payment);
/// "01.03.2026 Pazar 04:00 – 02.03.2026 04:00" in Istanbul time; empty when a bound is missing
/// or unreadable.
[[nodiscard]] QString salesRangeLine(const Json& range);

} // namespace printing
