#pragma once

// What an order receipt says: the line list of a cloud order, the title, payment band, date,
// phones, address and timing rules behind it, the sample order of the settings preview and the
// long test receipt. Pure functions of their inputs.

#include "base/json.h"
#include "printing/receipt_layout.h"
#include "printing/receipt_line.h"

#include <QString>

#include <optional>

namespace printing {

/// The customer and phone the settings preview and the test print show with the sample order.
inline const QString kSampleCustomerName = QStringLiteral("Ayşe Yılmaz");
inline const QString kSampleCustomerPhone = QStringLiteral("+905321234567");

/// The lines of one order receipt.
[[nodiscard]] ReceiptLines orderReceipt(const QString& customerName, const QString& customerPhone, const QString& header, const Json& order,
                                        bool showDistance, bool showTiming);

/// The receipt's title: the marketplace store's name when the settings ask for the platform's
/// name and one is known, else the restaurant's name. `connections` is the restaurant's list of
/// marketplace connection objects.
[[nodiscard]] QString receiptHeader(const Json& connections, const Json& order, const Json& restaurant, const ReceiptSettings& settings);

/// The order's marketplace code: "marketplaceProvider", or "source" without one.
[[nodiscard]] QString marketplaceOf(const Json& order);
/// The framed payment status: what the courier collects at the door, or that nothing is.
[[nodiscard]] ReceiptBand paymentBand(const Json& order);
/// "14.03.2026 · 19:05" in Istanbul time; empty when the value is no instant.
[[nodiscard]] QString receiptDate(const Json& createdAt);
/// A Turkish number in "+90" and ten digits, a foreign number as entered (trimmed), or nothing
/// for masked numbers and texts with fewer than 7 digits.
[[nodiscard]] std::optional<QString> dialableReceiptPhone(const QString& phone);
/// "+90" and ten digits written "0532 123 45 67"; any other text unchanged.
[[nodiscard]] QString receiptPhone(const QString& phone);
/// The address without blank parts and without marketplace markers.
[[nodiscard]] QString receiptAddress(const QString& address);
/// The meal-card brand of a card paid at the door.
[[nodiscard]] std::optional<QString> mealCardBrand(const Json& order);
/// "Hazırlık 15 dk · Teslim 25 - 35 dk".
[[nodiscard]] std::optional<QString> marketplaceTiming(const Json& order);

/// A new sample order, created now.
[[nodiscard]] Json sampleReceiptOrder();
/// A receipt long enough to show whether a printer prints it in one piece.
[[nodiscard]] ReceiptLines longTestReceiptLines(const QString& title);

} // namespace printing
