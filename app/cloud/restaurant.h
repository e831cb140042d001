#pragma once

// The signed-in restaurant as the restaurants list gives it (and as writes of its settings
// return it): what the shell, the settings pages and the screens read about the restaurant.

#include "base/format.h"
#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>

namespace cloud {

struct Restaurant {
    QString id;
    QString centerId;
    /// "ACTIVE", "SUSPENDED", "ARCHIVED", ...
    QString status;
    QString name;
    QString phone;
    /// The pickup address as one line ("pickupAddress"."fullText").
    QString pickupAddressText;
    /// Where couriers pick orders up ("pickupAddress"."point"); nothing when it does not read.
    std::optional<core::MapPoint> pickupPoint;
    /// Flags that are on only when the cloud sent true.
    bool selfDeliveryEnabled = false;
    bool marketplaceAutoAccept = false;
    bool returnUndeliverableToRestaurant = false;
    /// The record's version stamp exactly as sent (null when missing): writes of restaurant data
    /// send it back as "expectedUpdatedAt" for the cloud to refuse a write over a newer record.
    Json updatedAt;
    /// The record as the cloud sent it, keys this record does not name included. The settings
    /// forms start from it, and the readings that still take the cloud's JSON (tariffs, receipt
    /// settings, address drafts) receive it.
    Json raw = Json::object();

    /// Whether a restaurant was read: false until the first load found it.
    [[nodiscard]] bool loaded() const { return !raw.empty(); }

    /// Null reads as no restaurant (an empty record); any other value that is no object is none.
    /// Keys of the wrong type read as absent.
    [[nodiscard]] static RecordRead<Restaurant> fromJson(const Json& json);
    bool operator==(const Restaurant&) const = default;
};

} // namespace cloud
