#pragma once

// One marketplace store connection of the restaurant, as the connections list of the
// integrations endpoint gives it: what the home status lights, the shell and the settings pages
// read about a store.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>

namespace cloud {

struct MarketplaceConnection {
    QString id;
    /// The provider's wire text ("UBER_EATS", "YEMEKSEPETI", ...), shown as is when unknown.
    QString provider;
    /// "ACTIVE" for a working connection; any other text is shown as not working.
    QString status;
    /// The store's open flag; nothing when the cloud sent no yes or no (read as open).
    std::optional<bool> storeOpen;
    /// Who closed the store ("CENTER" for the restaurant's center); empty when nobody did.
    QString storeClosedBy;
    QString displayName;
    QString externalStoreName;
    /// A text, or a whole number in its decimal form.
    QString externalStoreId;
    /// The entry as the cloud sent it, keys this record does not name included. The settings
    /// pages hand it on to the writes that check, disable or remove the connection and to the
    /// readings that still take the cloud's JSON; everything else reads the fields above.
    Json raw;

    [[nodiscard]] bool active() const { return status == QLatin1String("ACTIVE"); }
    /// Active and not closed.
    [[nodiscard]] bool open() const { return active() && storeOpen.value_or(true); }
    /// The first of display name, external store name and external store id that is not blank,
    /// trimmed; empty when all are.
    [[nodiscard]] QString storeName() const;

    /// A record for an object with a non-empty text "id"; other keys of the wrong type read as
    /// absent.
    [[nodiscard]] static RecordRead<MarketplaceConnection> fromJson(const Json& json);
    bool operator==(const MarketplaceConnection&) const = default;
};

} // namespace cloud
