#include "cloud/order_lookups.h"

#include "cloud/marketplace.h"

#include <algorithm>

namespace cloud {

void OrderLookups::putCustomer(const Json& record)
{
    const QString customerId = core::textAt(record, "id");
    std::erase_if(m_customers, [&](const Json& c) { return core::textAt(c, "id") == customerId; });
    m_customers.push_back(record);
    ++m_revision;
}

std::optional<Json> OrderLookups::customer(const Json& order, const QString& restaurantId) const
{
    const QString customerId = core::textAt(order, "customerId");
    if (customerId.isEmpty())
        return std::nullopt;
    for (const Json& c : m_customers) {
        if (core::textAt(c, "id") == customerId && core::textAt(c, "restaurantId") == restaurantId)
            return c;
    }
    return std::nullopt;
}

QString OrderLookups::customerName(const Json& order, const QString& restaurantId) const
{
    const std::optional<Json> found = customer(order, restaurantId);
    const QString fallback = QStringLiteral("Müşteri");
    if (!found)
        return fallback;
    return core::textAt(*found, "fullName", fallback);
}

QString OrderLookups::courierName(const Order& order) const
{
    if (auto label = marketplaceFulfillmentLabel(order.raw))
        return *label;
    if (!order.activeCourierId.isEmpty()) {
        for (const Courier& courier : m_couriers) {
            if (courier.id == order.activeCourierId && courier.fullName)
                return *courier.fullName;
        }
    }
    const bool finished = order.status == QLatin1String("DELIVERED") || order.status == QLatin1String("CANCELLED");
    return finished ? QStringLiteral("Atama yapılmadı") : QStringLiteral("Kurye bekleniyor");
}

std::optional<CourierArrival> OrderLookups::arrival(const Order& order) const
{
    return arrivalFor(m_arrivals, order);
}

std::optional<CourierArrivalCopy> OrderLookups::detailArrival(const Order& order) const
{
    if (marketplaceFulfilled(order.raw))
        return std::nullopt;
    return orderCourierArrivalCopy(order, arrival(order));
}

std::optional<CourierArrivalCopy> OrderLookups::cardArrival(const Order& order) const
{
    if (marketplaceFulfilled(order.raw))
        return std::nullopt;
    return restaurantCourierArrivalCopy(order, arrival(order));
}

} // namespace cloud
