/*
 * Works on the loaded answer of the common settings page: it filters and splits the products,
 * derives their sale state and price permission, and builds the paths and body for a write. After
 * a write, patchCommonProduct produces an updated copy of the answer, so the caller can show the
 * change without altering the one it holds. Entries and connections are matched by
 * marketplaceConnectionKey, and the key set given to the patch must be made the same way.
 */
#include "domain/marketplaces/marketplace_common.h"

#include "base/money.h"
#include "base/text.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"

namespace domain {

namespace {

// Numbers and texts such as 1 or "true" do not count as true.
bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

} // namespace

QString marketplaceCommonPath(const cloud::Workspace& workspace)
{
    return marketplaceSettingsRoot(workspace) + QStringLiteral("/common");
}

QString marketplaceCommonProductPath(const cloud::Workspace& workspace, const QString& productKey, const QString& write)
{
    return marketplaceCommonPath(workspace) + QStringLiteral("/products/") + marketplaceSegment(productKey) + QLatin1Char('/') + write;
}

std::optional<bool> commonProductActive(const Json& product)
{
    const std::vector<Json> entries = core::rowsAt(product, "entries");
    // Needed before the comparison below, where zero active of zero entries would otherwise read
    // as all on sale.
    if (entries.empty())
        return false;
    std::size_t active = 0;
    for (const Json& entry : entries) {
        if (isTrue(core::field(entry, "active")))
            ++active;
    }
    if (active == entries.size())
        return true;
    if (active == 0)
        return false;
    return std::nullopt;
}

// The first connection with the entry's key decides; an entry without a matching connection cannot
// be priced.
bool commonProductCanPrice(const Json& answer, const Json& entry)
{
    const QString key = marketplaceConnectionKey(entry);
    for (const Json& connection : core::rowsAt(answer, "connections")) {
        if (marketplaceConnectionKey(connection) == key)
            return MarketplaceCapabilities::of(core::field(connection, "capabilities")).prices;
    }
    return false;
}

Json marketplaceProductStatusBody(bool active, bool forToday)
{
    Json body = {{"active", active}};
    // The time limit belongs to taking a product off sale, so forToday has no effect when active
    // is true.
    if (!active && forToday)
        body["until"] = "UNTIL_DAY_END";
    return body;
}

QString commonProductPriceText(const Json& entry)
{
    return marketplaceSettingsLabel(entry) + QLatin1Char(' ') + core::money(core::field(entry, "priceKurus"));
}

CommonProductLists commonProductLists(const Json& answer, const QString& search)
{
    const QString key = core::searchKey(search.trimmed());
    CommonProductLists lists;
    for (const Json& product : core::rowsAt(answer, "products")) {
        // Name and search are folded by the same function, which the comparison depends on; a
        // blank search lets each product through.
        if (!key.isEmpty() && !core::searchKey(core::textAt(product, "name")).contains(key))
            continue;
        const Json& matched = core::field(product, "matched");
        // Just an explicit false marks a product unmatched; a missing flag puts it among the
        // matched ones.
        if (matched.is_boolean() && !matched.get<bool>())
            lists.unmatched.push_back(product);
        else
            lists.matched.push_back(product);
    }
    return lists;
}

Json patchCommonProduct(const Json& answer, const QString& productKey, const std::set<QString>& connectionKeys, const Json& change)
{
    Json copy = answer.is_object() ? answer : Json::object();
    // The non-const operator[] creates a missing member as null, so an answer without products
    // comes back with a null one.
    Json& products = copy["products"];
    if (!products.is_array())
        return copy;
    for (Json& product : products) {
        if (!product.is_object() || core::textAt(product, "key") != productKey)
            continue;
        Json& entries = product["entries"];
        // A product without an entries array gets an empty one, and both of its counts become 0.
        if (!entries.is_array())
            entries = Json::array();
        qint64 active = 0;
        qint64 total = 0;
        for (Json& entry : entries) {
            if (!entry.is_object())
                continue;
            if (connectionKeys.count(marketplaceConnectionKey(entry))) {
                for (const auto& [name, value] : change.items())
                    entry[name] = value;
                // Runs after the change is copied in and removes each null field of the entry,
                // including one that was null before. erase returns the following position, so the
                // iterator advances by itself only when a field is kept.
                for (auto it = entry.begin(); it != entry.end();) {
                    if (it->is_null())
                        it = entry.erase(it);
                    else
                        ++it;
                }
            }
            // Untouched entries are counted as well, since the totals describe the whole product:
            // with three entries, one on sale, switching a second on gives 2 of 3.
            ++total;
            if (isTrue(core::field(entry, "active")))
                ++active;
        }
        product["onSaleCount"] = active;
        product["totalCount"] = total;
    }
    return copy;
}

std::vector<QString> marketplaceUnavailableLines(const Json& answer, const QString& section)
{
    std::vector<QString> lines;
    for (const Json& entry : core::rowsAt(answer, "unavailable")) {
        if (core::textAt(entry, "section") != section)
            continue;
        lines.push_back(marketplaceSettingsLabel(entry) + QStringLiteral(": ") + core::textAt(entry, "message"));
    }
    return lines;
}

} // namespace domain
