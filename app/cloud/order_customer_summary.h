#pragma once

// What the cloud tells of an order's customer ("<order path>/customer-summary"): the name and
// phone the order's detail shows before those of the saved customer.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

namespace cloud {

struct Order;

struct OrderCustomerSummary {
    /// The order it was made for: a text, or a whole number in its decimal form.
    QString orderId;
    /// The customer it tells of; empty when none.
    QString customerId;
    /// Empty when the cloud sent none.
    QString fullName;
    QString phone;

    /// The summary is `order`'s: made for its id and telling of its customer (of none when the
    /// order names none). A summary of another order or customer is not shown on it.
    [[nodiscard]] bool belongsTo(const Order& order) const;

    /// A record for any object; keys of the wrong type read as absent.
    [[nodiscard]] static RecordRead<OrderCustomerSummary> fromJson(const Json& json);
    bool operator==(const OrderCustomerSummary&) const = default;
};

} // namespace cloud
