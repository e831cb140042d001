/*
 * Reads the customer summary and decides whether it fits a given order, by comparing order id and
 * customer id exactly.
 */
#include "cloud/order_customer_summary.h"

#include "cloud/order.h"

namespace cloud {

bool OrderCustomerSummary::belongsTo(const Order& order) const
{
    return orderId == order.id && customerId == order.customerId;
}

RecordRead<OrderCustomerSummary> OrderCustomerSummary::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<OrderCustomerSummary>::failed(QStringLiteral("not an object"));
    // A summary without an order id still succeeds; its empty orderId then fails belongsTo for an
    // order that has an id.
    OrderCustomerSummary summary;
    summary.orderId = recordIdText(json, "orderId");
    summary.customerId = recordText(json, "customerId");
    summary.fullName = recordText(json, "fullName");
    summary.phone = recordText(json, "phone");
    return RecordRead<OrderCustomerSummary>::ok(std::move(summary));
}

} // namespace cloud
