/*
 * Decides from the fields of an order's JSON which actions are open to it, changing nothing and
 * remembering nothing between calls. The tests build on one another: a pending order must be
 * active, preparing needs an active order that is not pending, and adjusting the time needs one
 * that can be prepared. Two small helpers settle how absent, null and wrongly typed fields count.
 */
#include "order_rules.h"

namespace sandbox {

namespace {

bool isSet(const Json& order, const char* key)
{
    const auto it = order.find(key);
    return it != order.end() && !it->is_null();
}

// An absent or non-boolean field matches neither true nor false. So !flag(order,
// "preparationTimeEditable", false) refuses only an explicit false and lets an order without the
// field through.
bool flag(const Json& order, const char* key, bool value)
{
    const auto it = order.find(key);
    return it != order.end() && it->is_boolean() && it->get<bool>() == value;
}

/// Carried by the marketplace's courier or picked up by the customer: not the center's to deliver.
bool marketplaceFulfilled(const Json& order)
{
    const std::string fulfillment = str(order, "marketplaceFulfillment");
    return fulfillment == "MARKETPLACE_COURIER" || fulfillment == "CUSTOMER_PICKUP";
}

} // namespace

bool activeOrder(const Json& order)
{
    const std::string status = str(order, "status");
    return status != "DELIVERED" && status != "CANCELLED";
}

bool pendingMarketplace(const Json& order)
{
    return str(order, "source") != "MANUAL" && str(order, "marketplaceDecision") == "PENDING" && activeOrder(order);
}

bool canPrepare(const Json& order)
{
    const std::string status = str(order, "status");
    return activeOrder(order) && !pendingMarketplace(order) && !isSet(order, "preparedAt") && !isSet(order, "pickedUpAt") && status != "PICKED_UP"
           && status != "EN_ROUTE_TO_DROPOFF";
}

bool canAdjustPreparation(const Json& order)
{
    return canPrepare(order) && !marketplaceFulfilled(order) && !flag(order, "preparationTimeEditable", false);
}

bool canSplit(const Json& order)
{
    const std::string status = str(order, "status");
    if (!activeOrder(order) || marketplaceFulfilled(order) || (status != "CREATED" && status != "SCHEDULED"))
        return false;
    // A value in even one of these fields rules the split out; null counts as absent.
    for (const char* key : {"activeCourierId", "courierPoolPublishedAt", "fulfillingCenterId", "splitGroupId"}) {
        if (isSet(order, key))
            return false;
    }
    return !flag(order, "sharedToPool", true) && (str(order, "source") == "MANUAL" || str(order, "marketplaceDecision") == "ACCEPTED");
}

bool canRateCourier(const Json& order)
{
    return str(order, "status") == "DELIVERED" && isSet(order, "activeCourierId") && !isSet(order, "courierRating") && !marketplaceFulfilled(order);
}

std::string orderCodePrefix(const std::string& source)
{
    if (source == "UBER_EATS")
        return "TGO";
    if (source == "YEMEKSEPETI")
        return "YS";
    if (source == "GETIR_YEMEK")
        return "GY";
    if (source == "MIGROS_YEMEK")
        return "MY";
    if (source == "ORDER_SITE")
        return "WEB";
    // MANUAL ends here, as does a source not listed above.
    return "TEL";
}

} // namespace sandbox
