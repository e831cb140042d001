#pragma once

// What the menu page derives from the own menu (categories, the filtered list, counts) and the
// write of its product form. The marketplace menus it may show are `menuMarketplaceConnections`
// (domain/marketplaces/marketplace_settings.h).

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace domain {

/// The distinct `productCategory` values, sorted by plain code units.
[[nodiscard]] QStringList menuCategories(const std::vector<Json>& products);
/// The number of products whose `active` is true.
[[nodiscard]] int menuActiveCount(const std::vector<Json>& products);

struct MenuFilter {
    /// "ALL", "ACTIVE" or "INACTIVE".
    QString status = QStringLiteral("ALL");
    /// Applied only when it is one of the products' categories.
    std::optional<QString> category;
    QString search;
};
/// The category filter that applies: the filter when it is among `categories`, else none.
[[nodiscard]] std::optional<QString> menuEffectiveCategory(const MenuFilter& filter, const QStringList& categories);
/// The products (in their order) that pass the category, status and folded search tests.
[[nodiscard]] std::vector<Json> menuShownProducts(const std::vector<Json>& products, const MenuFilter& filter);

/// One write of the product form.
struct MenuProductWrite {
    QString method;
    QString path;
    Json body;
};
/// The write of the form's values: POST root + "/products" for a new product; PATCH of the
/// product with only the changed keys and "expectedUpdatedAt" (`stamp`) for an existing one;
/// none when an existing product would not change. The preparation-time fields "prepBase" and
/// "prepExtra" become the product's "prepTime" change (which may fail with an `ApiException`).
[[nodiscard]] std::optional<MenuProductWrite> menuProductWrite(const QString& restaurantRoot, const Json& values, const std::optional<Json>& product,
                                                               const QString& stamp);
/// "12,50": kuruş with two decimals and a decimal comma (the price field's first text).
[[nodiscard]] QString menuPriceInput(qint64 kurus);

} // namespace domain
