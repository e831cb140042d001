#pragma once

#include "base/json.h"
#include "cloud/cloud_record.h"
#include "cloud/order.h"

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

/// The cloud's estimate of when an order's courier arrives, one entry of the courier-arrivals
/// answer.
struct CourierArrival {
    /// The order's id text (a whole number in its decimal form).
    QString orderId;
    QString courierId;
    /// The instant's text as sent; empty when none.
    QString generatedAt;
    /// "AVAILABLE" with an estimate, "ARRIVED" once there; anything else tells nothing.
    QString status;
    /// "RESTAURANT" or "CUSTOMER": where the estimate leads.
    QString target;
    /// Absent when the cloud sent no number.
    std::optional<double> durationSeconds;
    /// The entry as the cloud sent it.
    Json raw;

    /// A record for an object with an "orderId" (a non-blank text or a whole number); other keys
    /// of the wrong type read as absent.
    [[nodiscard]] static RecordRead<CourierArrival> fromJson(const Json& json);
    bool operator==(const CourierArrival&) const = default;
};

/// The first courier-arrival record of the order.
[[nodiscard]] std::optional<CourierArrival> arrivalFor(const std::vector<CourierArrival>& arrivals, const Order& order);

/// The arrival copy of an order with a courier; the record counts only when it is the order's,
/// its courier's and at most two minutes old (or ahead).
[[nodiscard]] std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival,
                                                                        const QDateTime& now);
[[nodiscard]] std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival);

/// The copy shown on cards and in the list: only while the courier has yet to pick the order up.
[[nodiscard]] std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival,
                                                                             const QDateTime& now);
[[nodiscard]] std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival);

enum class OrderLineDetailKind { options, removed, note };

/// One line under an order line's title: its kept options, its removed options or its note.
struct OrderLineDetail {
    OrderLineDetailKind kind;
    QString text;

    friend bool operator==(const OrderLineDetail&, const OrderLineDetail&) = default;
};

/// The line's trimmed "productName", or its "name" when that is empty.
[[nodiscard]] QString orderLineTitle(const Json& line);
[[nodiscard]] QString orderLineTitle(const OrderItem& line);
/// Kept options ("2 × Ketçap, Acı"), removed options ("Çıkar: Soğan") and the note ("Not: …"),
/// in that order, each only when there is something to say.
[[nodiscard]] std::vector<OrderLineDetail> orderLineDetails(const Json& line);
[[nodiscard]] std::vector<OrderLineDetail> orderLineDetails(const OrderItem& line);

} // namespace cloud
