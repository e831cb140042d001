#pragma once

// What the sales summary asks the cloud for: the query of a selection (period, custom range,
// channels, payment groups, paging), the export request of the same selection, the check of a
// custom range's length and the words that describe the chosen filters.

#include "base/json_fwd.h"
#include "domain/day_range.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace domain {

/// Year, "-", two-digit month, "-", two-digit day: 2025-03-07.
[[nodiscard]] QString salesDay(const QDate& day);

/// One selection of the sales statement and the page of orders asked for.
struct SalesQuery {
    QStringList paymentGroups;
    QString period;
    QStringList sources;
    std::optional<DayRange> custom;
    /// Days as texts; for "CUSTOM" they win over `custom` when both are given.
    std::optional<QString> from;
    std::optional<QString> to;
    /// The contracts' default limit when none.
    std::optional<qint64> limit;
    qint64 offset = 0;
};

/// "period=…[&from=…&to=…][&sources=…]&channels=DELIVERY,TABLE&paymentDetail=1[&paymentGroups=…]
/// &limit=…&offset=…". Every value that comes from outside the fixed vocabulary (days, codes of
/// the contracts' lists) is percent-encoded, so no value can add or change a query part; plain
/// codes and days are unchanged by that.
[[nodiscard]] QString salesQuery(const SalesQuery& query);
/// "/statements/sales?" and the query.
[[nodiscard]] QString salesPath(const QString& query);

/// "En fazla 1 yıl seçebilirsiniz." when the range holds more days than the contracts allow.
[[nodiscard]] std::optional<QString> salesRangeProblem(const DayRange& range);

/// The Excel request of a selection, keys in the cloud's order.
[[nodiscard]] Json salesExportBody(const QString& restaurantId, const QString& period, const std::optional<DayRange>& custom,
                                   const QStringList& sources, const QStringList& paymentGroups);

/// "Kanal: Tümü", "Kanal: Trendyol Go", "Kanal: 3 seçili".
[[nodiscard]] QString salesFilterLabel(const QString& name, const QStringList& codes, const std::function<QString(const QString&)>& label);
/// "Kanal: Salon, Telefon/manuel · Ödeme tipi: Nakit"; empty without filters.
[[nodiscard]] QString salesFilterWords(const QStringList& sources, const QStringList& paymentGroups);

/// A value made safe to stand inside a query or a path segment.
[[nodiscard]] QString urlComponent(const QString& value);

} // namespace domain
