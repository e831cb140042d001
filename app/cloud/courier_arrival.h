#pragma once

#include "base/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace cloud {

/// A short Turkish text of when the courier arrives: where ("Divavudaa" to the restaurant,
/// "Teslime" to the customer) and when ("Şimdi", "7 dk", or "Hesaplanıyor" while unknown).
class CourierArrivalCopy final {
public:
    CourierArrivalCopy(QString target, QString value)
        : m_target(std::move(target))
        , m_value(std::move(value))
    {
    }

    [[nodiscard]] const QString& target() const { return m_target; }
    [[nodiscard]] const QString& value() const { return m_value; }
    /// "Divavudaa varış hesaplanıyor", "Divavudaa şimdi", "Teslime 7 dk".
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString toString() const { return text(); }

    friend bool operator==(const CourierArrivalCopy&, const CourierArrivalCopy&) = default;

private:
    QString m_target;
    QString m_value;
};

/// The first courier-arrival record of the order, by "orderId".
[[nodiscard]] std::optional<Json> arrivalFor(const std::vector<Json>& arrivals, const Json& order);

/// The arrival copy of an order with a courier; the record counts only when it is the order's,
/// its courier's and at most two minutes old (or ahead).
[[nodiscard]] std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival, const QDateTime& now);
[[nodiscard]] std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival);

/// The copy shown on cards and in the list: only while the courier has yet to pick the order up.
[[nodiscard]] std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival,
                                                                             const QDateTime& now);
[[nodiscard]] std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival);

enum class OrderLineDetailKind { options, removed, note };

/// One line under an order line's title: its kept options, its removed options or its note.
struct OrderLineDetail {
    OrderLineDetailKind kind;
    QString text;

    friend bool operator==(const OrderLineDetail&, const OrderLineDetail&) = default;
};

/// The line's trimmed "productName", or its "name" when that is empty.
[[nodiscard]] QString orderLineTitle(const Json& line);
/// Kept options ("2 × Ketçap, Acı"), removed options ("Çıkar: Soğan") and the note ("Not: …"),
/// in that order, each only when there is something to say.
[[nodiscard]] std::vector<OrderLineDetail> orderLineDetails(const Json& line);

} // namespace cloud
