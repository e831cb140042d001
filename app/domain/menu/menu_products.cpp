/*
 * Turns the own-menu records into what a menu list shows and turns form values into a single
 * write. The category filter is first checked against the categories present, then combined with
 * the status and search tests. `menuProductWrite` fills defaults, takes the preparation fields out
 * of the form values and sends either the whole body or only the differences. These functions keep
 * no state and leave their inputs unchanged.
 */
#include "domain/menu/menu_products.h"

#include "base/text.h"
#include "domain/menu/menu_catalog.h"

#include <algorithm>
#include <set>

namespace domain {

namespace {

// Only a JSON boolean counts; a number 1 or a text "true" does not.
bool isTrue(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    return value.is_boolean() && value.get<bool>();
}

// The key is removed even when its value is null, so the form's own field names do not reach the
// request body.
std::optional<qint64> takeInteger(Json& body, const char* key)
{
    std::optional<qint64> value;
    if (body.contains(key)) {
        const Json& v = body[key];
        if (!v.is_null())
            value = core::integer(v);
        body.erase(key);
    }
    return value;
}

} // namespace

QStringList menuCategories(const std::vector<Json>& products)
{
    std::set<QString> distinct;
    for (const Json& product : products)
        distinct.insert(productCategory(product));
    QStringList categories;
    for (const QString& category : distinct)
        categories << category;
    return categories;
}

int menuActiveCount(const std::vector<Json>& products)
{
    return int(std::count_if(products.begin(), products.end(), [](const Json& p) { return isTrue(p, "active"); }));
}

// A chosen category that no product has any more is ignored, so the list does not turn up empty
// because of it.
std::optional<QString> menuEffectiveCategory(const MenuFilter& filter, const QStringList& categories)
{
    if (filter.category && categories.contains(*filter.category))
        return filter.category;
    return std::nullopt;
}

std::vector<Json> menuShownProducts(const std::vector<Json>& products, const MenuFilter& filter)
{
    // The categories come from the whole list, not from the products left by the other tests.
    const std::optional<QString> category = menuEffectiveCategory(filter, menuCategories(products));
    const QString search = core::searchKey(filter.search);
    std::vector<Json> shown;
    for (const Json& product : products) {
        const QString productCategoryText = productCategory(product);
        if (category && *category != productCategoryText)
            continue;
        const bool active = isTrue(product, "active");
        // Any status other than "ACTIVE" and "INACTIVE" lets both kinds through.
        if (filter.status == QLatin1String("ACTIVE") && !active)
            continue;
        if (filter.status == QLatin1String("INACTIVE") && active)
            continue;
        if (!search.isEmpty()) {
            const QString haystack = core::searchKey(core::textAt(product, "name") + u' ' + productCategoryText + u' '
                                                     + core::textAt(product, "description"));
            if (!haystack.contains(search))
                continue;
        }
        shown.push_back(product);
    }
    return shown;
}

std::optional<MenuProductWrite> menuProductWrite(const QString& restaurantRoot, const Json& values, const std::optional<Json>& product,
                                                 const QString& stamp)
{
    Json body = values.is_object() ? values : Json::object();
    if (!body.contains("category") || core::textOf(body["category"]).isEmpty())
        body["category"] = "Diğer";
    if (!body.contains("description") || body["description"].is_null())
        body["description"] = "";
    // Both fields must leave `body` before it is compared or sent; `productPrepTimeChange` turns
    // them into `prepTime`.
    const std::optional<qint64> minutes = takeInteger(body, "prepBase");
    const std::optional<qint64> extra = takeInteger(body, "prepExtra");
    const Json prepChange = productPrepTimeChange(minutes, extra, product);

    if (!product) {
        for (const auto& [key, value] : prepChange.items())
            body[key] = value;
        return MenuProductWrite {QStringLiteral("POST"), restaurantRoot + QStringLiteral("/products"), body};
    }
    Json changed = Json::object();
    for (const auto& [key, value] : body.items()) {
        // The description is compared as text, because the empty default set above would count as
        // a change for a product that lacks the key. Other keys must be present and equal to count
        // as unchanged.
        const bool same = key == "description" ? core::textOf(value) == core::textAt(*product, "description")
                                               : product->contains(key) && (*product)[key] == value;
        if (!same)
            changed[key] = value;
    }
    for (const auto& [key, value] : prepChange.items())
        changed[key] = value;
    if (changed.empty())
        return std::nullopt;
    // Added after the emptiness test, since with the stamp inside `changed` would never be empty
    // and an untouched form would still be written.
    changed["expectedUpdatedAt"] = core::toStd(stamp);
    return MenuProductWrite {QStringLiteral("PATCH"), productPath(restaurantRoot, core::field(*product, "id")), changed};
}

QString menuPriceInput(qint64 kurus)
{
    const bool negative = kurus < 0;
    // The magnitude is formed in unsigned arithmetic because negating the smallest `qint64` would
    // overflow. 5 gives "0,05" and -1250 gives "-12,50".
    const quint64 m = negative ? quint64(0) - quint64(kurus) : quint64(kurus);
    const QString text = QString::number(m / 100) + u',' + QString::number(m % 100).rightJustified(2, u'0');
    return negative ? QStringLiteral("-") + text : text;
}

} // namespace domain
