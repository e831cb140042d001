#pragma once

// The restaurant's own order site as the cloud keeps it: its path, the body of every write (a
// partial update with the record's version), the addresses it carries and the lists of the
// products section. Pure readings of the JSON record.

#include "base/json_fwd.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// The keys of the page's sections; the busy section and the section errors use them.
namespace orderSiteSection {
inline const QString status = QStringLiteral("status");
inline const QString look = QStringLiteral("look");
inline const QString products = QStringLiteral("products");
inline const QString delivery = QStringLiteral("delivery");
inline const QString hours = QStringLiteral("hours");
inline const QString discount = QStringLiteral("discount");
inline const QString blocked = QStringLiteral("blocked");
inline const QString product = QStringLiteral("product");
} // namespace orderSiteSection

/// `restaurantRoot` + "/order-site".
[[nodiscard]] QString orderSitePath(const QString& restaurantRoot);
[[nodiscard]] QString orderSitePath(const cloud::Workspace& workspace);

/// The body of a write: the changes with "expectedUpdatedAt" when the site exists and carries a
/// non-empty "updatedAt", else the changes unchanged. An absent site counts as an empty record.
[[nodiscard]] Json orderSiteWriteBody(const Json& site, const Json& changes);

/// "displayName" + " · Online sipariş: " + "url".
[[nodiscard]] QString orderSiteShareText(const Json& site);

/// The host shown before "/siparis/" under the slug field (a build setting; the environment
/// variable VELMORA_ORDER_SITE_HOST replaces it at run time, as the sandbox does).
[[nodiscard]] QString orderSitePublicHost();
/// "<public host>/siparis/<trimmed slug>".
[[nodiscard]] QString orderSitePublicAddress(const QString& slug);

/// The address of a stored picture path: the API base followed by the path; none for an empty
/// path.
[[nodiscard]] std::optional<QString> orderSiteImageUrl(const QString& apiBase, const QString& path);

/// An address from the cloud that may be opened or loaded: http or https, no user information,
/// and on the API's own host or the order site's public host (or a subdomain of either). None
/// for anything else, also for an empty text.
[[nodiscard]] std::optional<QUrl> orderSiteSafeAddress(const QString& address, const QString& apiBase);

/// "categories" as texts, empty names left out, in the site's order.
[[nodiscard]] QStringList orderSiteCategories(const Json& site);
/// The categories after moving the one at `index` one place up (`up`) or down; unchanged when
/// the move leaves the list.
[[nodiscard]] QStringList movedCategory(const QStringList& categories, int index, bool up);
/// The product of "products" with that "productId", or an object holding only the id.
[[nodiscard]] Json orderSiteProduct(const Json& site, const QString& productId);

/// {"productOverrides": {productId: {"hidden": hidden}}}
[[nodiscard]] Json orderSiteVisibilityChange(const QString& productId, bool hidden);
/// {"categoryOrder": [...]}
[[nodiscard]] Json orderSiteCategoryOrderChange(const QStringList& categories);
/// {"productOverrides": {productId: {"siteDescription": text, or null when empty}}}
[[nodiscard]] Json orderSiteDescriptionChange(const QString& productId, const QString& description);
} // namespace domain
