#include "cloud/order_lookups.h"

#include "cloud/marketplace.h"

#include <algorithm>

namespace cloud {

void OrderLookups::putCustomer(Customer record)
{
    std::erase_if(m_customers, [&](const Customer& c) { return c.id == record.id; });
    m_customers.push_back(std::move(record));
    ++m_revision;
}

std::optional<Customer> OrderLookups::customer(const Json& order, const QString& restaurantId) const
{
    const QString customerId = core::textAt(order, "customerId");
    if (customerId.isEmpty())
        return std::nullopt;
    for (const Customer& c : m_customers) {
        if (c.id == customerId && c.restaurantId == restaurantId)
            return c;
    }
    return std::nullopt;
}

QString OrderLookups::customerName(const Json& order, const QString& restaurantId) const
{
    const std::optional<Customer> found = customer(order, restaurantId);
    return found && found->fullName ? *found->fullName : QStringLiteral("Müşteri");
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
