// The restaurant's own menu ("Velmora Menüsü"): the product list (paged), adding, changing
// (with the record's version), deleting, and copying a connected marketplace's menu into it.
// Also the marketplace settings answer that names the connections that carry a menu.

#include "cloud.h"
#include "seed.h"

#include "base/text.h"

#include <httplib.h>

#include <QString>

#include <algorithm>

namespace sandbox {

namespace {

// Flat row that productFrom turns into a product, filled from the marketplace table below or from
// a seed product in seedMenu. The text members are borrowed pointers, so the strings behind them
// must outlive the row; seedMenu points them at the current seed and uses the row up within the
// same loop pass.
struct MenuSeed {
    const char* name;
    const char* category;
    const char* description;
    qint64 priceKurus;
    bool active;
    int categoryPosition;
    // Zero means no preparation time, and productFrom then leaves "prepTime" out.
    int prepMinutes;
};

// What the connected marketplaces' menus hold; a copy adds the names the own menu lacks.
const MenuSeed kMarketplaceMenu[] = {
    {"Izgara Köfte", "Izgaralar", "", 30000, true, 1, 0},
    {"Köfte Dürüm", "Dürümler", "Lavaşa sarılı", 24000, true, 2, 0},
    {"Tavuk Dürüm", "Dürümler", "Lavaşa sarılı", 22000, true, 2, 0},
    {"Katmer", "Tatlılar", "Antep fıstıklı", 14000, true, 5, 0},
    {"Ayran", "İçecekler", "", 4000, true, 6, 0},
};

// Every row built here gets the source "MANUAL", including those taken from the marketplace table.
// A copied product therefore belongs to the own menu at once and is found by the duplicate check
// of the next copy.
Json productFrom(const MenuSeed& seed, int position, const std::string& id)
{
    Json product = {{"id", id},
                    {"restaurantId", kRestaurantId},
                    {"source", "MANUAL"},
                    {"name", seed.name},
                    {"category", seed.category},
                    {"description", seed.description},
                    {"priceKurus", seed.priceKurus},
                    {"active", seed.active},
                    {"categoryPosition", seed.categoryPosition},
                    {"productPosition", position},
                    {"updatedAt", nowIso()}};
    // 12 minutes become baseSeconds 720 with extraSeconds 60. With 0 the key stays absent, which
    // is also the state a change body reaches by sending "prepTime" as null.
    if (seed.prepMinutes > 0)
        product["prepTime"] = {{"baseSeconds", seed.prepMinutes * 60}, {"extraSeconds", 60}};
    return product;
}

/// Checks and takes the product fields of a create or change body.
void applyProductFields(Json& product, const Json& body, bool creating)
{
    // Name and price are required on creation; in a change, a field missing from the body keeps
    // its stored value. Fields are written as they pass, so a throw further down leaves the
    // product half changed. Callers must hand in a record that isn't stored yet.
    if (creating || body.contains("name")) {
        // The length is measured after trimming and in UTF-16 units, so "ö" counts as one although
        // it takes two bytes in UTF-8. " A " trims to one character and is refused.
        const QString name = QString::fromStdString(str(body, "name")).trimmed();
        if (name.size() < 2 || name.size() > 160)
            throw HttpError(400, "VALIDATION_ERROR", "Ürün adı 2 ile 160 karakter arasında olmalı.");
        product["name"] = name.toStdString();
    }
    if (body.contains("category")) {
        const QString category = QString::fromStdString(str(body, "category")).trimmed();
        if (category.size() > 120)
            throw HttpError(400, "VALIDATION_ERROR", "Kategori en fazla 120 karakter olabilir.");
        // A blank category falls back to the same name the create route starts with, so no product
        // ends up with an empty category through this path.
        product["category"] = category.isEmpty() ? std::string("Diğer") : category.toStdString();
    }
    if (body.contains("description")) {
        const QString description = QString::fromStdString(str(body, "description")).trimmed();
        if (description.size() > 500)
            throw HttpError(400, "VALIDATION_ERROR", "Açıklama en fazla 500 karakter olabilir.");
        product["description"] = description.toStdString();
    }
    if (creating || body.contains("priceKurus")) {
        // A missing price becomes a null value, which fails the integer test below, so creating
        // without a price gets the same 400 as a malformed one.
        const Json& price = body.contains("priceKurus") ? body.at("priceKurus") : Json();
        // The type test has to come first because the number is read right after it. 12.5 and
        // "3000" are refused, while 0 and 1000000000 are both still accepted.
        if (!price.is_number_integer() || price.get<qint64>() < 0 || price.get<qint64>() > 1000000000)
            throw HttpError(400, "VALIDATION_ERROR", "Fiyatı kontrol edin.");
        product["priceKurus"] = price;
    }
    if (body.contains("active")) {
        if (!body.at("active").is_boolean())
            throw HttpError(400, "VALIDATION_ERROR", "Satış durumu açık ya da kapalı olmalı.");
        product["active"] = body.at("active");
    }
    if (body.contains("prepTime")) {
        const Json& prep = body.at("prepTime");
        // Null removes the preparation time, whereas leaving the key out of the body keeps it.
        if (prep.is_null()) {
            product.erase("prepTime");
        } else if (prep.is_object() && prep.value("baseSeconds", Json()).is_number_integer()) {
            const qint64 base = prep["baseSeconds"].get<qint64>();
            const qint64 extra = prep.value("extraSeconds", Json(0)).is_number_integer() ? prep["extraSeconds"].get<qint64>() : 0;
            // Both limits are in seconds and inclusive: the base may reach 14400 (four hours) and
            // the extra 3600 (one hour).
            if (base < 0 || base > 240 * 60 || extra < 0 || extra > 3600)
                throw HttpError(400, "VALIDATION_ERROR", "Hazırlık süresini kontrol edin.");
            product["prepTime"] = {{"baseSeconds", base}, {"extraSeconds", extra}};
        } else {
            throw HttpError(400, "VALIDATION_ERROR", "Hazırlık süresini kontrol edin.");
        }
    }
}

} // namespace

void Cloud::seedMenu()
{
    // The own menu is the seed's one menu, under the same ids the hub sells it by; categories
    // keep the order of their first product.
    std::vector<std::string> categories;
    int position = 0;
    for (const SeedProduct& seed : seedProducts()) {
        auto found = std::find(categories.begin(), categories.end(), seed.category);
        // The iterator is taken again from insert because growing the vector can invalidate the
        // old one, and the category's position is computed from it below. Seeds with categories A,
        // B, A get the positions 1, 2, 1.
        if (found == categories.end())
            found = categories.insert(categories.end(), seed.category);
        const MenuSeed row {seed.name.c_str(), seed.category.c_str(), seed.description.c_str(),
                            seed.priceKurus,   seed.active,           int(found - categories.begin()) + 1,
                            seed.prepMinutes};
        // The product position runs on through the whole menu and doesn't restart with each
        // category.
        m_products.push_back(productFrom(row, ++position, seed.id));
    }
    // Marketplace copies are not part of the own menu: the list answers only "MANUAL" rows.
    m_products.push_back({{"id", "c0a80001-0000-4000-8000-000000000999"},
                          {"restaurantId", kRestaurantId},
                          {"source", "YEMEKSEPETI"},
                          {"name", "Pazaryeri Köftesi"},
                          {"category", "Ana Yemek"},
                          {"priceKurus", 30000},
                          {"active", true},
                          {"updatedAt", nowIso()}});
}

void Cloud::installMenu(httplib::Server& server)
{
    using W = Write;
    // Returns a reference into m_products, so it must not be used after a row is added or the list
    // is replaced. An unknown id throws the 404 here, which spares the callers a check. Rows of
    // any other source, such as the seeded "YEMEKSEPETI" one, count as not found.
    auto findProduct = [this](const std::string& productId) -> Json& {
        for (Json& product : m_products) {
            // Own products, and the copies the cloud made of marketplace products (their preparation time).
            if (str(product, "id") == productId && (str(product, "source") == "MANUAL" || str(product, "source") == "MARKETPLACE"))
                return product;
        }
        throw HttpError(404, "PRODUCT_NOT_FOUND", "Ürün bulunamadı.");
    };

    route(server, "GET", R"(/restaurants/([^/]+)/products)", W::none, [this](Call& call) {
        call.ownRestaurant();
        const std::string source = call.request.get_param_value("source");
        std::vector<Json> rows;
        for (const Json& product : m_products) {
            // The source filter applies when the request names one; without the parameter,
            // marketplace rows are listed too.
            if (source.empty() || str(product, "source") == source)
                rows.push_back(product);
        }
        return pageOf(rows, call.request, 50);
    });
    route(server, "POST", R"(/restaurants/([^/]+)/products)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        // These defaults are set before the body is applied, so category, description and active
        // can be overridden. The id, source and positions are never read from the body.
        Json product = {{"id", newUuid()},         {"restaurantId", kRestaurantId},
                        {"source", "MANUAL"},      {"category", "Diğer"},
                        {"description", ""},       {"active", true},
                        {"categoryPosition", 100}, {"productPosition", int(m_products.size()) + 1}};
        applyProductFields(product, call.body, true);
        product["updatedAt"] = nowIso();
        m_products.push_back(product);
        return product;
    });
    route(server, "PATCH", R"(/restaurants/([^/]+)/products/([^/]+))", W::idempotent, [this, findProduct](Call& call) {
        call.ownRestaurant();
        Json& product = findProduct(call.id(2));
        // The client must send back the updatedAt it last saw. A missing value is treated like an
        // outdated one, and the 409 carries the current record so the client can show or merge it.
        if (!call.body.contains("expectedUpdatedAt") || call.body["expectedUpdatedAt"] != product["updatedAt"]) {
            throw HttpError(409, "PRODUCT_VERSION_CONFLICT", "Ürün başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.",
                            {{"current", product}});
        }
        // The changes go to a copy: if the name is accepted but the price is refused, the throw
        // leaves the stored product untouched.
        Json changed = product;
        applyProductFields(changed, call.body, false);
        std::string stamp = nowIso();
        // updatedAt doubles as the record's version. If the new stamp equalled the stored one, a
        // client holding the earlier state would still pass the check above, so the time is moved
        // one millisecond ahead.
        if (stamp == str(product, "updatedAt"))
            stamp = isoAt(nowMs() + 1);
        changed["updatedAt"] = stamp;
        product = changed;
        return product;
    });
    route(server, "DELETE", R"(/restaurants/([^/]+)/products/([^/]+))", W::idempotent, [this, findProduct](Call& call) {
        call.ownRestaurant();
        // The id is copied out of the record because the reference from findProduct dies when
        // m_products is replaced below.
        const std::string productId = str(findProduct(call.id(2)), "id");
        Json kept = Json::array();
        for (const Json& p : m_products) {
            if (str(p, "id") != productId)
                kept.push_back(p);
        }
        m_products = std::move(kept);
        return Json {{"deleted", true}, {"id", productId}};
    });

    route(server, "POST", R"(/integrations/restaurants/([^/]+)/marketplace-settings/([^/]+)/menu/copy)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const std::string connectionId = call.id(2);
        // The connection only decides between 404 and copying; the same table is copied whichever
        // connection is named.
        const bool known = std::any_of(m_connections.begin(), m_connections.end(), [&](const Json& c) { return str(c, "id") == connectionId; });
        if (!known)
            throw HttpError(404, "CONNECTION_NOT_FOUND", "Pazaryeri bağlantısı bulunamadı.");
        int created = 0;
        int skipped = 0;
        for (const MenuSeed& seed : kMarketplaceMenu) {
            // Both names go through searchKey, so they are compared in its folded form and not
            // byte by byte. Only "MANUAL" rows count, so a marketplace row of the same name
            // doesn't block the copy.
            const QString folded = core::searchKey(QString::fromUtf8(seed.name));
            const bool exists = std::any_of(m_products.begin(), m_products.end(), [&](const Json& p) {
                return str(p, "source") == "MANUAL" && core::searchKey(QString::fromStdString(str(p, "name"))) == folded;
            });
            if (exists) {
                ++skipped;
                continue;
            }
            // The new row is visible to the following checks and to later calls. If the own menu
            // already has only "Ayran" of the five names, the answer is 4 created and 1 skipped;
            // repeating the call then gives 0 and 5.
            m_products.push_back(productFrom(seed, int(m_products.size()) + 1, newUuid()));
            ++created;
        }
        return Json {{"createdCount", created}, {"skippedCount", skipped}};
    });
}

} // namespace sandbox
