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

QString OrderLookups::courierName(const Json& order) const
{
    if (auto label = marketplaceFulfillmentLabel(order))
        return *label;
    const QString courierId = core::textAt(order, "activeCourierId");
    if (!courierId.isEmpty()) {
        for (const Courier& courier : m_couriers) {
            if (courier.id == courierId && courier.fullName)
                return *courier.fullName;
        }
    }
    const QString status = core::textAt(order, "status");
    const bool finished = status == QLatin1String("DELIVERED") || status == QLatin1String("CANCELLED");
    return finished ? QStringLiteral("Atama yapılmadı") : QStringLiteral("Kurye bekleniyor");
}

std::optional<Json> OrderLookups::arrival(const Json& order) const
{
    return arrivalFor(m_arrivals, order);
}

std::optional<CourierArrivalCopy> OrderLookups::detailArrival(const Json& order) const
{
    if (marketplaceFulfilled(order))
        return std::nullopt;
    return orderCourierArrivalCopy(order, arrival(order));
}

std::optional<CourierArrivalCopy> OrderLookups::cardArrival(const Json& order) const
{
    if (marketplaceFulfilled(order))
        return std::nullopt;
    return restaurantCourierArrivalCopy(order, arrival(order));
}

} // namespace cloud
