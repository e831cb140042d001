#pragma once

// The texts that point-of-sale screens show for records: check titles, line and discount texts,
// payment texts, business dates and clock times, and the Turkish message of a failure. Pure
// functions of their arguments; none reads a clock, a store or a setting.

#include "pos/models/check.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace pos {

// ----- check screen (check, ordering and payment)

/// "Masa 12" with a table name; else the label; else "Hızlı satış" for a takeaway check; else
/// "Adisyon". (The back office's title with the number is `posNumberedCheckTitle`.)
[[nodiscard]] QString posCheckTitle(const PosCheck& check);
/// "#12 Cam kenarı · 150,00 TL": the number, the label when not empty, the total when 1 kuruş or more.
[[nodiscard]] QString posSeparateCheckChipText(const PosCheck& check);
/// The hold of a line that is partly paid, complimentary or discounted can no longer change.
[[nodiscard]] bool posLineHoldLocked(const PosCheckLine& line);
/// The line's option names joined by ", " ("" without options).
[[nodiscard]] QString posLineOptionsText(const PosCheckLine& line);
/// A basis-point value as a percent text: 1000 → "10", 1250 → "12,5", 1205 → "12,05", 5 → "0,05".
[[nodiscard]] QString posPercentText(qint64 basisPoints);
/// "−%12,5" for a percent discount, "−" and the money text for an amount (U+2212, not a hyphen).
[[nodiscard]] QString posDiscountLabel(const PosDiscount& discount);

// ----- failures

/// The Turkish text of a failure: for an `ApiException` without a "message" text in its details
/// and with a code of the hub's table ("CHECK_NOT_OPEN" …), the table's text; for any other
/// `ApiException` its message; for anything else "Bir sorun oluştu.".
[[nodiscard]] QString posErrorMessage(std::exception_ptr error);
/// The text to show for a failure of a point-of-sale action: `posErrorMessage` of an
/// `ApiException`, else `core::reportFailure(what, failure)` (a fault is logged on the way).
[[nodiscard]] QString reportPosFailure(QStringView what, std::exception_ptr failure);
/// The fixed text of a hub error code, or none for a code outside the table.
[[nodiscard]] std::optional<QString> posErrorCodeText(const QString& code);
/// Whether a failure is the hub's refusal of a stale check version (shown as a warning).
[[nodiscard]] bool isPosVersionConflict(std::exception_ptr error);

// ----- back office (cash, day end, accounts, reports, payment view)

/// "07.03.2025" of "2025-03-07"; a text that does not split into three parts at "-" stays as
/// it is; an absent date reads "—".
[[nodiscard]] QString posBusinessDateText(const std::optional<QString>& businessDate);
/// The number with a leading "0" up to two digits (7 → "07", 123 → "123").
[[nodiscard]] QString posTwoDigits(qint64 number);
/// The instant's Istanbul wall time (UTC + 3 h, no daylight saving) as a UTC-specced date-time
/// whose fields are the wall time; none when absent or unreadable.
[[nodiscard]] std::optional<QDateTime> posIstanbulTime(const std::optional<QString>& instant);
/// "HH:mm" of the instant in Istanbul time (seconds dropped), or "—".
[[nodiscard]] QString posClockText(const std::optional<QString>& instant);
/// The back office's check title: "Masa " + table name, else the label, else "Adisyon " + number.
[[nodiscard]] QString posNumberedCheckTitle(const PosCheck& check);
/// The method's label, followed by " · " and the brand when one is given and not empty.
[[nodiscard]] QString posPaymentMethodText(PosPaymentMethod method, const std::optional<QString>& mealVoucherBrand = std::nullopt);
/// "Cari hesap · <account>" for an on-account payment with an account name; else
/// `posPaymentMethodText` of the method and the meal-voucher brand.
[[nodiscard]] QString posPaymentText(const PosPayment& payment);

} // namespace pos
