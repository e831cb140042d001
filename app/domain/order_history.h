#pragma once

// One page of the cloud's order records as the order board asks for it: the query turned into
// the path of a GET of "/orders", and the strict check of the answer before the board shows it.

#include "base/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace domain {

class OrderHistoryQuery final {
public:
    static constexpr int kPageSize = 10;
    static constexpr int kMaxSearchLength = 120;

    QString scope = QStringLiteral("ALL"); ///< "ALL" or "HISTORY"
    int page = 1;
    int limit = kPageSize;
    QString search;
    QString status; ///< "DELIVERED", "CANCELLED" or empty
    QString source; ///< an order source code or empty
    std::optional<QDate> fromDate;
    std::optional<QDate> toDate;

    /// The query parameters in the order they are sent.
    [[nodiscard]] std::vector<std::pair<QString, QString>> parameters() const;
    /// "/orders?scope=…&limit=…", names and values percent-encoded, spaces as "+".
    [[nodiscard]] QString path() const;
    /// 00:00 Istanbul time on `fromDate`, in UTC.
    [[nodiscard]] std::optional<QDateTime> fromInstant() const;
    /// 23:59:59.999 Istanbul time on `toDate`, in UTC.
    [[nodiscard]] std::optional<QDateTime> toInstant() const;
    /// The offset of the page (a page below 1 counts as 1).
    [[nodiscard]] qint64 offset() const;

    friend bool operator==(const OrderHistoryQuery& a, const OrderHistoryQuery& b) { return a.path() == b.path(); }
};

[[nodiscard]] size_t qHash(const OrderHistoryQuery& query, size_t seed = 0);

struct OrderHistoryPage {
    std::vector<Json> items;
    qint64 total = 0;
};

/// Accepts the answer only when it is the page the query asked for; keeps the orders of
/// `restaurantId` (the total stays the cloud's). Throws `ApiException` otherwise.
[[nodiscard]] OrderHistoryPage orderHistoryPage(const Json& answer, const OrderHistoryQuery& query, const QString& restaurantId);

/// "2025-02-28T21:00:00.000Z"
[[nodiscard]] QString utcInstantText(const QDateTime& instant);

} // namespace domain
