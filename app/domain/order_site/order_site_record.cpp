/*
 * Turns the site's JSON record into paths, texts, addresses and lists, and builds the bodies of
 * partial updates. Nothing is kept between calls: readers take the record as an argument, and the
 * functions ending in "Change" return just the keys to alter. `orderSiteWriteBody` then adds the
 * record's version to such a change before it is sent. Addresses that come from the record pass
 * through `orderSiteSafeAddress`, which compares their host with the API's host and with
 * `orderSitePublicHost`.
 */
#include "domain/order_site/order_site_record.h"

#include "base/json.h"
#include "cloud/workspace.h"

#ifndef VELMORA_ORDER_SITE_HOST
// Only a default: a definition given by the build takes precedence.
#define VELMORA_ORDER_SITE_HOST "velmora.app"
#endif

namespace domain {

QString orderSitePath(const QString& restaurantRoot)
{
    return restaurantRoot + QStringLiteral("/order-site");
}

QString orderSitePath(const cloud::Workspace& workspace)
{
    return orderSitePath(workspace.root());
}

Json orderSiteWriteBody(const Json& site, const Json& changes)
{
    // Changes that are not an object count as no changes, which keeps the key assignment below
    // valid.
    Json body = changes.is_object() ? changes : Json::object();
    const Json& exists = core::field(site, "exists");
    const QString updatedAt = core::textAt(site, "updatedAt");
    // "exists" must be the boolean true; a text "true" or a missing key leaves the version out,
    // and `writeStep` then treats the site as new.
    if (exists.is_boolean() && exists.get<bool>() && !updatedAt.isEmpty())
        body["expectedUpdatedAt"] = core::toStd(updatedAt);
    return body;
}

QString orderSiteShareText(const Json& site)
{
    return core::textAt(site, "displayName") + QStringLiteral(" · Online sipariş: ") + core::textAt(site, "url");
}

QString orderSitePublicHost()
{
    // Read on each call. A value of blanks only is trimmed to nothing and falls back to the
    // built-in host.
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_ORDER_SITE_HOST").trimmed();
    return fromEnvironment.isEmpty() ? QStringLiteral(VELMORA_ORDER_SITE_HOST) : fromEnvironment;
}

QString orderSitePublicAddress(const QString& slug)
{
    return orderSitePublicHost() + QStringLiteral("/siparis/") + slug.trimmed();
}

std::optional<QString> orderSiteImageUrl(const QString& apiBase, const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // Joined as they are, so the slash between them must come from one of the two parts.
    return apiBase + path;
}

namespace {

// The leading dot keeps the match on whole labels: for "velmora.app", "shop.velmora.app" fits and
// "myvelmora.app" does not.
bool hostWithin(const QString& host, const QString& expected)
{
    // Without this, an empty expected host would turn the suffix into a lone "." and match any
    // host written with a trailing dot.
    if (expected.isEmpty())
        return false;
    return host == expected || host.endsWith(QLatin1Char('.') + expected);
}

} // namespace

std::optional<QUrl> orderSiteSafeAddress(const QString& address, const QString& apiBase)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode rejects malformed text instead of repairing it, so what is checked is what was
    // given.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (!url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QString apiHost = QUrl(apiBase).host().toLower();
    QString siteHost = QUrl(QStringLiteral("https://") + orderSitePublicHost()).host().toLower();
    if (!hostWithin(host, apiHost) && !hostWithin(host, siteHost))
        return std::nullopt;
    return url;
}

QStringList orderSiteCategories(const Json& site)
{
    QStringList categories;
    const Json& list = core::field(site, "categories");
    if (!list.is_array())
        return categories;
    for (const Json& item : list) {
        const QString name = core::textOf(item);
        if (!name.isEmpty())
            categories << name;
    }
    return categories;
}

QStringList movedCategory(const QStringList& categories, int index, bool up)
{
    // Indices outside the list and moves past either end give the list back unchanged.
    const int target = up ? index - 1 : index + 1;
    if (index < 0 || index >= categories.size() || target < 0 || target >= categories.size())
        return categories;
    QStringList moved = categories;
    const QString name = moved.takeAt(index);
    // `target` needs no correction after the removal: moving C up in A, B, C takes it from 2,
    // leaves A, B and inserts at 1, giving A, C, B.
    moved.insert(target, name);
    return moved;
}

Json orderSiteProduct(const Json& site, const QString& productId)
{
    // The first product with the id wins.
    for (const Json& product : core::rowsAt(site, "products")) {
        if (core::textAt(product, "productId") == productId)
            return product;
    }
    return Json {{"productId", core::toStd(productId)}};
}

Json orderSiteVisibilityChange(const QString& productId, bool hidden)
{
    Json productOverride = Json::object();
    productOverride[core::toStd(productId)] = Json {{"hidden", hidden}};
    return Json {{"productOverrides", productOverride}};
}

Json orderSiteCategoryOrderChange(const QStringList& categories)
{
    // Carries the whole order, not just the moved name, so pass the full list.
    Json list = Json::array();
    for (const QString& name : categories)
        list.push_back(core::toStd(name));
    return Json {{"categoryOrder", list}};
}

Json orderSiteDescriptionChange(const QString& productId, const QString& description)
{
    Json productOverride = Json::object();
    // The null is sent explicitly; leaving the key out would not express that the text was
    // emptied.
    productOverride[core::toStd(productId)] = Json {{"siteDescription", description.isEmpty() ? Json(nullptr) : Json(core::toStd(description))}};
    return Json {{"productOverrides", productOverride}};
}

} // namespace domain
