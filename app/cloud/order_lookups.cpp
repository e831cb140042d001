#include "cloud/order_lookups.h"

#include "cloud/marketplace.h"

#include <algorithm>

namespace core {

void OrderLookups::putCustomer(const Json& record)
{
    const QString customerId = textAt(record, "id");
    std::erase_if(m_customers, [&](const Json& c) { return textAt(c, "id") == customerId; });
    m_customers.push_back(record);
    ++m_revision;
}

std::optional<Json> OrderLookups::customer(const Json& order, const QString& restaurantId) const
{
    const QString customerId = textAt(order, "customerId");
    if (customerId.isEmpty())
        return std::nullopt;
    for (const Json& c : m_customers) {
        if (textAt(c, "id") == customerId && textAt(c, "restaurantId") == restaurantId)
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
    return textAt(*found, "fullName", fallback);
}

QString OrderLookups::courierName(const Json& order) const
{
    if (auto label = marketplaceFulfillmentLabel(order))
        return *label;
    const QString courierId = textAt(order, "activeCourierId");
    if (!courierId.isEmpty()) {
        for (const Courier& courier : m_couriers) {
            if (courier.id == courierId && courier.fullName)
                return *courier.fullName;
        }
    }
    const QString status = textAt(order, "status");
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

} // namespace core
