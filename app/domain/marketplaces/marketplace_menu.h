#pragma once

// What the marketplace menu panel and the common products section derive from their documents
// below the widgets: the rows of a marketplace menu (sections with their products, options by
// group) under a Turkish-folded search, the copy of the menu with one product changed, the
// paths of the menu writes, the price text of a price field and the check of a typed price.

#include "base/json.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// One row of the menu list: a section header (no item) or an item (product or option) under
/// its section. In the options list the section is the group {"id": group, "name": group}.
struct MarketplaceMenuRow {
    std::optional<Json> item;
    Json section;
};

/// The search key of a typed search text: `searchKey` of the trimmed text.
[[nodiscard]] QString marketplaceMenuSearchKey(const QString& search);
/// True when `key` is empty or the folded `name` contains it.
[[nodiscard]] bool marketplaceMenuMatches(const QString& name, const QString& key);
/// The products list: per section a header, then (unless collapsed while no search is typed)
/// its matching products, or all of them when only the section's name matched.
[[nodiscard]] std::vector<MarketplaceMenuRow> marketplaceMenuProductRows(const Json& document, const QString& search,
                                                                         const std::set<QString>& collapsed);
/// The options list: matching options grouped by `group` ("Diğer" without one), groups in the
/// order of their first option, each with its header.
[[nodiscard]] std::vector<MarketplaceMenuRow> marketplaceMenuOptionRows(const Json& document, const QString& search);
/// A copy of the document in which every product with `productId`, in any section, has
/// `changes` laid over it.
[[nodiscard]] Json patchMarketplaceMenuProduct(const Json& document, const QString& productId, const Json& changes);
/// A copy of the document in which the entry of `list` ("sections" or "options") with `id` has
/// `active` set.
[[nodiscard]] Json patchMarketplaceMenuActive(const Json& document, const char* list, const QString& id, bool active);

/// C + "/menu".
[[nodiscard]] QString marketplaceMenuPath(const cloud::Workspace& workspace, const QString& connectionId);
/// C + "/products/" | "/sections/" | "/options/" + the segment of the id + "/status".
[[nodiscard]] QString marketplaceMenuStatusPath(const cloud::Workspace& workspace, const QString& connectionId, const QString& kind,
                                                const QString& id);
/// C + "/products/" + the segment of the id + "/price".
[[nodiscard]] QString marketplaceMenuPricePath(const cloud::Workspace& workspace, const QString& connectionId, const QString& productId);

/// The price field's text: "1.234,56" for 123456, "0,05" for 5.
[[nodiscard]] QString priceInput(qint64 kurus);
/// "Geçerli bir TL tutarı girin.", "Fiyat 0'dan büyük olmalı.", "Fiyat çok yüksek." or none.
[[nodiscard]] std::optional<QString> priceProblem(const QString& text);
} // namespace domain
