#pragma once

// What the common settings page of all marketplaces derives below the widgets: its paths, the
// products the cloud matched across the marketplace menus (sale state, price permission, the
// status write's body, the price chip's text, the filter by a folded search, the patch of the
// loaded answer after a write) and the unavailable notes of a section.

#include "base/json.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// S + "/common".
[[nodiscard]] QString marketplaceCommonPath(const cloud::Workspace& workspace);
/// S + "/common/products/" + the segment of the key + "/status" or "/price".
[[nodiscard]] QString marketplaceCommonProductPath(const cloud::Workspace& workspace, const QString& productKey, const QString& write);

/// True when every entry is on sale, false when none is (or there are none), none when mixed.
[[nodiscard]] std::optional<bool> commonProductActive(const Json& product);
/// The entry's connection in the answer (ready or not) has the `prices` capability.
[[nodiscard]] bool commonProductCanPrice(const Json& answer, const Json& entry);
/// {"active": state} plus {"until": "UNTIL_DAY_END"} when taken off sale for today.
[[nodiscard]] Json marketplaceProductStatusBody(bool active, bool forToday);
/// The entry's label, a space and its price as money.
[[nodiscard]] QString commonProductPriceText(const Json& entry);

/// The products whose folded name contains the folded search, split into matched ones and
/// the ones the cloud left unmatched (`matched` false), each in the answer's order.
struct CommonProductLists {
    std::vector<Json> matched;
    std::vector<Json> unmatched;
};
[[nodiscard]] CommonProductLists commonProductLists(const Json& answer, const QString& search);

/// A copy of the answer in which the product `productKey`'s entries of the given connection
/// keys take `change` (fields set to null are removed), with its counts recomputed.
[[nodiscard]] Json patchCommonProduct(const Json& answer, const QString& productKey, const std::set<QString>& connectionKeys, const Json& change);

/// The lines "label: message" of the answer's `unavailable` entries of `section`.
[[nodiscard]] std::vector<QString> marketplaceUnavailableLines(const Json& answer, const QString& section);
} // namespace domain
