#pragma once

// What the sales tab reads from one sales summary of the cloud: the derived values of its
// content (rows, counts, single or several days), the tile figures, the side lines, the order
// row texts and the fulfilment and outcome labels.

#include "base/json.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace domain {

/// The values the content is drawn from, read tolerantly from one summary.
struct SalesFacts {
    std::vector<Json> groupRows; ///< paymentDetail.groups
    QStringList groupCodes; ///< the "group" of each group row
    std::vector<Json> channelRows; ///< paymentDetail.byChannel
    std::vector<Json> dayRows; ///< byDay
    std::vector<Json> firstOrders; ///< orders.items of this answer
    qint64 total = 0; ///< orders.total
    qint64 gross = 0;
    qint64 orderCount = 0;
    std::optional<Json> table; ///< the table-service object when there is one
    qint64 checkCount = 0;
    qint64 voidedCheckCount = 0;
    QString fromDate;
    QString toDate;
    bool singleDay = false;
    bool multiDay = false;
    bool empty = false;

    [[nodiscard]] static SalesFacts of(const Json& summary);
};

/// One summary tile: its control key, title, value and caption.
struct SalesTile {
    QString key;
    QString title;
    QString value;
    QString caption;
};

/// The four tiles: gross (with the comparison once the previous gross is known), count,
/// average and cancellations.
[[nodiscard]] std::vector<SalesTile> salesTiles(const Json& summary, std::optional<qint64> previousGross);
/// The "Ciro" tile's caption: the comparison with the previous period, or empty before it is known.
[[nodiscard]] QString salesGrossCaption(qint64 gross, std::optional<qint64> previousGross);
/// Gross divided by the count, to the nearest kuruş with halves away from zero; 0 without orders.
[[nodiscard]] qint64 salesAverageKurus(qint64 grossKurus, qint64 orderCount);

/// Up to two lines: rejected, returned and pending counts; the site discount.
[[nodiscard]] QStringList salesSideLines(const Json& totals);
/// The amount of the first row whose "group" is `code`; 0 when none.
[[nodiscard]] qint64 groupAmount(const std::vector<Json>& rows, const QString& code);

/// The label of a fulfilment code ("COURIER" → "Kurye"); empty for an unknown code.
[[nodiscard]] QString salesFulfillmentLabel(const QString& code);
/// The label of an outcome code ("CANCELLED" → "İptal"); empty for an unknown code.
[[nodiscard]] QString salesOutcomeLabel(const QString& code);
/// Outcomes drawn in the danger colour in the wide order table.
[[nodiscard]] bool salesOutcomeIsLoss(const QString& code);

/// "dd.MM HH:mm" of an order's createdAt in Istanbul time; "—" when missing or unreadable.
[[nodiscard]] QString salesOrderTime(const Json& order);
/// The channel label, with " · " and the store name when there is one.
[[nodiscard]] QString salesOrderChannel(const Json& order);
/// A day text ("yyyy-MM-dd") as "dd.MM.yyyy" and the Turkish weekday; the text itself when it
/// is no day.
[[nodiscard]] QString salesDayLabel(const QString& day);
/// A "yyyy-MM-dd" text as a date, or none.
[[nodiscard]] std::optional<QDate> salesDayOf(const QString& day);

} // namespace domain
