#include "cloud/restaurant.h"

namespace cloud {

namespace {

bool flagOn(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

RecordRead<Restaurant> Restaurant::fromJson(const Json& json)
{
    if (json.is_null())
        return RecordRead<Restaurant>::ok(Restaurant {});
    if (!json.is_object())
        return RecordRead<Restaurant>::failed(QStringLiteral("not an object"));
    Restaurant restaurant;
    restaurant.id = recordText(json, "id");
    restaurant.centerId = recordText(json, "centerId");
    restaurant.status = recordText(json, "status");
    restaurant.name = recordText(json, "name");
    restaurant.phone = recordText(json, "phone");
    if (const Json& address = core::field(json, "pickupAddress"); address.is_object()) {
        restaurant.pickupAddressText = recordText(address, "fullText");
        restaurant.pickupPoint = core::point(core::field(address, "point"));
    }
    restaurant.selfDeliveryEnabled = flagOn(json, "selfDeliveryEnabled");
    restaurant.marketplaceAutoAccept = flagOn(json, "marketplaceAutoAccept");
    restaurant.returnUndeliverableToRestaurant = flagOn(json, "returnUndeliverableToRestaurant");
    restaurant.updatedAt = core::field(json, "updatedAt");
    restaurant.raw = json;
    return RecordRead<Restaurant>::ok(std::move(restaurant));
}

} // namespace cloud
