#pragma once

// The service-fee statement of the delivery center: its path, the texts its view shows (tariff,
// terms, distances, days, finish times) and the body of its Excel export.

#include "base/json_fwd.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>

namespace domain {

/// "/statements/restaurants/" + the URI-encoded restaurant id + "/service-fees?" + query.
[[nodiscard]] QString serviceFeesPath(const QString& restaurantId, const QString& query);

/// "Paket başı 25,00 ₺", or per band "3 km'ye kadar 40,00 ₺" joined by " · ".
[[nodiscard]] QString serviceFeeTariffText(const Json& tariff);
/// The tariff line: "Tarifeniz: …", "Ödeme süresi 7 gün" and, with a due date and a balance,
/// "Son ödeme DD.MM.YYYY" (+ " (gecikmiş)"), joined by " · ".
[[nodiscard]] QString serviceFeeTariffLine(const Json& statement);
/// "Pazaryeri kuryesi, gel-al ve kendi götürdüğünüz siparişler ücretlendirilmez (3 sipariş)."
[[nodiscard]] QString serviceFeeNotBilledLine(const Json& statement);
/// The calendar date of a "yyyy-MM-dd…" text as written (no time-zone change), or none.
[[nodiscard]] std::optional<QDate> serviceFeeDate(const QString& text);
/// "DD.MM.YYYY" of a date text, else the text as it came.
[[nodiscard]] QString serviceFeeDayText(const QString& text);
/// "1,2 km" from route metres, else the band label.
[[nodiscard]] QString serviceFeeDistanceText(const Json& order);
/// The finish time in Istanbul time, "dd MMM yyyy · HH:mm", or "—".
[[nodiscard]] QString serviceFeeFinishTime(const Json& order);

/// {"kind": "RESTAURANT_FEES", "id", "period"} plus "from" and "to" for a custom period with a range.
[[nodiscard]] Json serviceFeesExportBody(const QString& restaurantId, const QString& period, const std::optional<std::pair<QDate, QDate>>& range);

} // namespace domain
