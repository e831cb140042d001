/*
 * Answers what an order's card and dialog show about its customer, courier and courier arrival, by
 * searching the loaded lists in order. Results are returned by value, so they outlive a later
 * replacement of a list. Marketplace fulfilment is asked first wherever a courier is concerned,
 * and overrides what the lists hold.
 */
#include "cloud/order_lookups.h"

#include "cloud/marketplace.h"

#include <algorithm>

namespace cloud {

// The record moves to the end of the list, and the revision rises even when it equals the one it
// replaces.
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
    // An unknown customer and one without a name both get the generic label.
    return found && found->fullName ? *found->fullName : QStringLiteral("Müşteri");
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
    // Also reached when the assigned courier is not in the list or has no name; the order's status
    // then picks the text.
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
