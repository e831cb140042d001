#pragma once

// What the marketplace settings pages share below the widgets: the cloud paths under which a
// restaurant's marketplace settings live, the capability record of a connection, the names and
// labels of connections and settings objects, the unsupported-section line and the ready
// connections of the settings document (and those of them that carry a menu).

#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// A value placed into a path as one URI component: null gives "", any other value its text
/// form; letters, digits and - _ . ! ~ * ' ( ) stay, every other byte of the UTF-8 form is
/// percent-encoded.
[[nodiscard]] QString marketplaceSegment(const Json& value);
[[nodiscard]] QString marketplaceSegment(const QString& value);
/// S: "/integrations/restaurants/{restaurant}/marketplace-settings".
[[nodiscard]] QString marketplaceSettingsRoot(const cloud::Workspace& workspace);
/// C: S + "/" + the segment of the connection id.
[[nodiscard]] QString marketplaceConnectionSettingsPath(const cloud::Workspace& workspace, const QString& connectionId);

/// Which settings a connection supports, read from the "capabilities" object of a settings
/// answer. Malformed values read as absent (false, 1, "NONE").
struct MarketplaceCapabilities {
    bool pause = false;
    bool indefiniteClose = false;
    bool workingHours = false;
    bool deliveryTime = false;
    int workingHourSlotsPerDay = 1;
    bool hoursByVelmora = false;
    /// "TOGGLE", "READ_ONLY" or "NONE".
    QString deliveryAreas = QStringLiteral("NONE");
    bool products = false;
    bool prices = false;
    bool sections = false;
    bool options = false;
    bool paymentMethods = false;

    [[nodiscard]] static MarketplaceCapabilities of(const Json& value);
    bool operator==(const MarketplaceCapabilities&) const = default;
};

/// "Trendyol Go", "Yemeksepeti", "Migros Yemek"; any other value its own text, null "".
[[nodiscard]] QString marketplaceSettingsName(const Json& provider);
[[nodiscard]] QString marketplaceSettingsName(const QString& provider);
/// The object's trimmed "label", else the settings name of its "provider".
[[nodiscard]] QString marketplaceSettingsLabel(const Json& object);
/// The line shown in place of a section the connection does not support.
[[nodiscard]] QString marketplaceUnsupportedLine(const QString& provider, const QString& section);

/// The entries of the settings document's `connections` whose `ready` is true and whose trimmed
/// `connectionId` is not empty, in order; none without a document.
[[nodiscard]] std::vector<Json> readyMarketplaceConnections(const std::optional<Json>& document);
/// The ready connections whose capabilities have `products`: the ones that carry a menu (the
/// marketplace menus of the menu page), in order.
[[nodiscard]] std::vector<Json> menuMarketplaceConnections(const std::optional<Json>& document);
} // namespace domain
