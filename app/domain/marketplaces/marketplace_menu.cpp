/*
 * Turns a marketplace menu document into flat row lists for display, makes edited copies of it,
 * builds the write paths and checks typed prices. Both row builders fold the search text once into
 * a key and compare that key with folded names; an empty key matches everything. The patch
 * functions change and return a copy, so the caller's document stays as it was. The paths extend
 * the connection settings path and pass ids through `marketplaceSegment`.
 */
#include "domain/marketplaces/marketplace_menu.h"

#include "base/money.h"
#include "base/text.h"
#include "domain/marketplaces/marketplace_settings.h"

#include <map>

namespace domain {

namespace {

// Anything but an array gives an empty list and entries that are not objects are dropped, so the
// row builders can read fields without checking types again.
std::vector<Json> objectsOf(const Json& value)
{
    std::vector<Json> out;
    if (!value.is_array())
        return out;
    for (const Json& entry : value) {
        if (entry.is_object())
            out.push_back(entry);
    }
    return out;
}

} // namespace

QString marketplaceMenuSearchKey(const QString& search)
{
    return core::searchKey(search.trimmed());
}

bool marketplaceMenuMatches(const QString& name, const QString& key)
{
    // Only the name is folded here; `key` must already come from `marketplaceMenuSearchKey`, or
    // capitals and Turkish letters in it may fail to match.
    return key.isEmpty() || core::searchKey(name).contains(key);
}

std::vector<MarketplaceMenuRow> marketplaceMenuProductRows(const Json& document, const QString& search, const std::set<QString>& collapsed)
{
    const QString key = marketplaceMenuSearchKey(search);
    std::vector<MarketplaceMenuRow> rows;
    for (const Json& section : objectsOf(core::field(document, "sections"))) {
        const std::vector<Json> products = objectsOf(core::field(section, "products"));
        std::vector<Json> matching;
        for (const Json& product : products) {
            if (marketplaceMenuMatches(core::textAt(product, "name"), key))
                matching.push_back(product);
        }
        // A section vanishes only under a typed search that hits neither a product nor its own
        // name. Without a search even a section with no products keeps its header.
        if (!key.isEmpty() && matching.empty() && !core::searchKey(core::textAt(section, "name")).contains(key))
            continue;
        rows.push_back({std::nullopt, section});
        // Collapsing is ignored while searching, otherwise hits inside a collapsed section would
        // stay hidden.
        if (key.isEmpty() && collapsed.count(core::textAt(section, "id")))
            continue;
        // With a key, an empty `matching` means that only the section name matched. Searching
        // "pizza" in "Pizzalar" lists all its products if none has the word in its name, but just
        // "Pizza Margarita" if that one does.
        for (const Json& product : matching.empty() ? products : matching)
            rows.push_back({product, section});
    }
    return rows;
}

std::vector<MarketplaceMenuRow> marketplaceMenuOptionRows(const Json& document, const QString& search)
{
    const QString key = marketplaceMenuSearchKey(search);
    // The map sorts by name, so this list is what keeps the groups in the order of their first
    // matching option.
    std::vector<QString> order;
    std::map<QString, std::vector<Json>> groups;
    for (const Json& option : objectsOf(core::field(document, "options"))) {
        if (!marketplaceMenuMatches(core::textAt(option, "name"), key))
            continue;
        const Json& group = core::field(option, "group");
        const QString name = group.is_null() ? QStringLiteral("Diğer") : core::textOf(group);
        if (!groups.count(name))
            order.push_back(name);
        groups[name].push_back(option);
    }
    std::vector<MarketplaceMenuRow> rows;
    for (const QString& name : order) {
        const Json section = {{"id", core::toStd(name)}, {"name", core::toStd(name)}};
        rows.push_back({std::nullopt, section});
        for (const Json& option : groups[name])
            rows.push_back({option, section});
    }
    return rows;
}

Json patchMarketplaceMenuProduct(const Json& document, const QString& productId, const Json& changes)
{
    Json copy = document.is_object() ? document : Json::object();
    // Indexing a non-const object adds a missing key as null, so a document without sections comes
    // back with a null "sections" entry.
    Json& sections = copy["sections"];
    if (!sections.is_array())
        return copy;
    for (Json& section : sections) {
        if (!section.is_object())
            continue;
        Json& products = section["products"];
        if (!products.is_array())
            continue;
        for (Json& product : products) {
            // The loops do not stop at the first hit, because the same product id may appear in
            // several sections and each copy must change.
            if (!product.is_object() || core::textAt(product, "id") != productId)
                continue;
            // Fields are replaced whole, not merged: a nested object in `changes` overwrites the
            // old one entirely.
            for (const auto& [name, value] : changes.items())
                product[name] = value;
        }
    }
    return copy;
}

Json patchMarketplaceMenuActive(const Json& document, const char* list, const QString& id, bool active)
{
    Json copy = document.is_object() ? document : Json::object();
    Json& entries = copy[list];
    if (!entries.is_array())
        return copy;
    for (Json& entry : entries) {
        if (entry.is_object() && core::textAt(entry, "id") == id)
            entry["active"] = active;
    }
    return copy;
}

QString marketplaceMenuPath(const cloud::Workspace& workspace, const QString& connectionId)
{
    return marketplaceConnectionSettingsPath(workspace, connectionId) + QStringLiteral("/menu");
}

QString marketplaceMenuStatusPath(const cloud::Workspace& workspace, const QString& connectionId, const QString& kind, const QString& id)
{
    // `kind` goes into the path unencoded, so it must be a plain path word such as "products";
    // only the id is encoded.
    return marketplaceConnectionSettingsPath(workspace, connectionId) + QLatin1Char('/') + kind + QLatin1Char('/') + marketplaceSegment(id)
           + QStringLiteral("/status");
}

QString marketplaceMenuPricePath(const cloud::Workspace& workspace, const QString& connectionId, const QString& productId)
{
    return marketplaceConnectionSettingsPath(workspace, connectionId) + QStringLiteral("/products/") + marketplaceSegment(productId)
           + QStringLiteral("/price");
}

QString priceInput(qint64 kurus)
{
    return (kurus < 0 ? QStringLiteral("-") : QString()) + core::groupedAmount(kurus);
}

std::optional<QString> priceProblem(const QString& text)
{
    const std::optional<qint64> amount = core::parseMoney(text);
    if (!amount)
        return QStringLiteral("Geçerli bir TL tutarı girin.");
    // Both limits are inclusive: 1 and 10'000'000 pass, while 0 and 10'000'001 are refused. The
    // parse check must come first, as there is no amount to compare without it.
    if (*amount < 1)
        return QStringLiteral("Fiyat 0'dan büyük olmalı.");
    if (*amount > 10'000'000)
        return QStringLiteral("Fiyat çok yüksek.");
    return std::nullopt;
}

} // namespace domain
