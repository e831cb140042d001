// The cloud's copy of the restaurant's point-of-sale configuration: one document with a revision.
// The settings pages read it whole and write one part each (PUT of stations, printers, option
// groups, layout or stock; PATCH of settings with only the changed keys) with
// `expectedRevision`; a stale revision is refused with 409 "POS_CONFIG_REVISION_CONFLICT" and a
// write answers the whole new document. The hub serves the same stations, printers, option
// groups, product and category settings and settings (see `Hub::configJson`).

#include "cloud.h"
#include "hub_payload.h"

#include <httplib.h>

#include <set>

namespace sandbox {

namespace {

// Holds the whole configuration in m_posConfig, a single JSON document under m_mutex. The seed
// functions build its first content, which installPosConfig puts in place only if there is none
// yet. After that each PUT or PATCH goes through one shared write step: compare the revision, let
// the route change its part, raise the revision, call the listener, answer the document. Arrays
// sent by a client pass through listOf before they are stored.
Json seedSettings()
{
    // The default station must be one of the ids seeded in seedPosConfig. The quick products are
    // picked by position, so seedProducts() needs at least eight items, and reordering it changes
    // which ones are shown.
    return {
        {"defaultVatRatePercent", 10},
        {"businessDayStartHour", 4},
        {"defaultStationId", kHotStationId},
        {"receiptPrinterId", nullptr},
        {"receiptHeader", kRestaurantName},
        {"receiptFooter", "Bilgi fişidir. Mali değeri yoktur."},
        {"paymentMethods", Json::array({"CASH", "CARD", "MEAL_VOUCHER", "TRANSFER", "ON_ACCOUNT", "OTHER"})},
        {"mealVoucherBrands", Json::array({"Edenred (Ticket)", "Pluxee (Sodexo)", "Multinet", "Setcard", "Metropol", "Tokenflex", "Paye"})},
        {"voidReasons", Json::array({"Müşteri vazgeçti", "Yanlış giriş", "Ürün bozuk", "Geç kaldı"})},
        {"discountReasons", Json::array({"Müdavim", "Personel", "Kampanya"})},
        {"complimentaryReasons", Json::array({"Müdavim", "Şikâyet", "Personel", "Tadım"})},
        {"kitchenYellowAfterMinutes", 10},
        {"kitchenRedAfterMinutes", 20},
        {"waiterSeesAllTables", true},
        {"waitersCanTakePayment", false},
        {"cashiersCanDiscount", false},
        {"requireGuestCount", false},
        {"printBillOnRequest", true},
        {"discountPresets", Json::array({{{"id", "c0a80001-0000-7000-8000-000000000501"}, {"name", "Öğrenci"}, {"kind", "PERCENT"}, {"value", 10}}})},
        {"quickProductIds", Json::array({seedProducts()[6].id, seedProducts()[7].id})}};
}

// The limits say how many options may be picked: 1 and 1 means exactly one, 0 and 3 means none up
// to three. Price differences are in kuruş, so 1500 adds 15 lira. The group ids are repeated in
// seedProductSettings and must match there.
Json seedOptionGroups()
{
    return Json::array({
        {{"id", "c0a80001-0000-7000-8000-000000000601"},
         {"name", "Pişirme"},
         {"minSelect", 1},
         {"maxSelect", 1},
         {"options",
          Json::array({{{"id", "c0a80001-0000-7000-8000-000000000611"}, {"name", "Az pişmiş"}, {"priceDeltaKurus", 0}, {"active", true}},
                       {{"id", "c0a80001-0000-7000-8000-000000000612"}, {"name", "Orta"}, {"priceDeltaKurus", 0}, {"active", true}},
                       {{"id", "c0a80001-0000-7000-8000-000000000613"}, {"name", "İyi pişmiş"}, {"priceDeltaKurus", 0}, {"active", true}}})}},
        {{"id", "c0a80001-0000-7000-8000-000000000602"},
         {"name", "Ekstralar"},
         {"minSelect", 0},
         {"maxSelect", 3},
         {"options",
          Json::array(
              {{{"id", "c0a80001-0000-7000-8000-000000000621"}, {"name", "Ekstra kaşar"}, {"priceDeltaKurus", 1500}, {"active", true}},
               {{"id", "c0a80001-0000-7000-8000-000000000622"}, {"name", "Acı sos"}, {"priceDeltaKurus", 500}, {"active", true}},
               {{"id", "c0a80001-0000-7000-8000-000000000623"}, {"name", "Közlenmiş biber"}, {"priceDeltaKurus", 1000}, {"active", false}}})}},
    });
}

/// The grilled köfte is cooked to the guest's taste and takes extras: the waiter picks them on
/// the options sheet when adding it to a check.
Json seedProductSettings()
{
    // The product is taken by position, so the köfte has to stay first in seedProducts().
    return Json::array({{{"productId", seedProducts()[0].id},
                         {"optionGroupIds", Json::array({"c0a80001-0000-7000-8000-000000000601", "c0a80001-0000-7000-8000-000000000602"})}}});
}

/// The part's array must be a list of objects.
const Json& listOf(const Json& body, const char* key)
{
    // A missing key and a value that is not an array are refused alike. An empty array passes,
    // which is how a client clears a part.
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) {
        throw HttpError(400, "VALIDATION_ERROR", "Gönderilen liste okunamadı.");
    }
    // Checked here so that the routes can look up keys in each item without testing its type
    // again.
    for (const Json& item : *it) {
        if (!item.is_object()) {
            throw HttpError(400, "VALIDATION_ERROR", "Gönderilen liste okunamadı.");
        }
    }
    // A reference into the request body, not a copy, so it may be used only while that body lives.
    return *it;
}

} // namespace

// Takes no lock itself; installPosConfig calls it with m_mutex held.
void Cloud::seedPosConfig()
{
    Json stations = Json::array({
        {{"id", kHotStationId}, {"name", "Sıcak Mutfak"}, {"sortOrder", 0}, {"active", true}, {"printerId", nullptr}},
        {{"id", kBarStationId}, {"name", "Bar"}, {"sortOrder", 1}, {"active", true}, {"printerId", nullptr}},
    });
    Json categories = Json::array();
    std::set<std::string> seen;
    int order = 0;
    // Categories are numbered in the order they first appear among the products. insert() reports
    // true only for a new name, so products in categories A, A, B give A order 0 and B order 1,
    // and each category takes the station of its first product.
    for (const SeedProduct& product : seedProducts()) {
        if (seen.insert(product.category).second) {
            categories.push_back({{"category", product.category}, {"stationId", product.stationId}, {"sortOrder", order++}});
        }
    }
    // The revision starts at 1, so the first write has to send 1 and the document it gets back
    // carries 2.
    m_posConfig = {{"restaurantId", kRestaurantId},
                   {"centerId", kCenterId},
                   {"revision", 1},
                   {"areas", seedFloor("areas")},
                   {"tables", seedFloor("tables")},
                   {"floorItems", seedFloor("floorItems")},
                   {"stations", stations},
                   {"printers", Json::array()},
                   {"optionGroups", seedOptionGroups()},
                   {"productSettings", seedProductSettings()},
                   {"categorySettings", categories},
                   {"settings", seedSettings()},
                   {"stockItems", seedStockCards()},
                   {"recipes", seedStockRecipes()},
                   {"updatedAt", nowIso()},
                   {"updatedByUserId", seedStaff()[0].id}};
}

// Returns a copy made under the lock, so the caller can read it while later writes go on.
Json Cloud::posConfig() const
{
    std::lock_guard lock(m_mutex);
    return m_posConfig;
}

// There is one listener at a time, and a new one replaces the last. It is told only that something
// changed and has to fetch the document itself; an empty one turns the calls off.
void Cloud::setPosConfigListener(PosConfigListener listener)
{
    std::lock_guard lock(m_mutex);
    m_posConfigListener = std::move(listener);
}

void Cloud::installPosConfig(httplib::Server& server)
{
    using W = Write;
    {
        std::lock_guard lock(m_mutex);
        // Only a null document is seeded, so a configuration that is already there keeps its
        // content and revision.
        if (m_posConfig.is_null()) {
            seedPosConfig();
        }
    }
    // Refuses a stale revision; else applies `change` and answers the new document.
    auto write = [this](Call& call, const std::function<void(const Json& body)>& change) {
        // Common to all the writing routes, so none of them can change the document without naming
        // the revision it was based on.
        const auto expected = call.body.find("expectedRevision");
        if (expected == call.body.end() || !expected->is_number_integer()) {
            throw HttpError(400, "VALIDATION_ERROR", "Sürüm bilgisi eksik.");
        }
        // The number must match exactly. If two pages both read revision 4, the first write makes
        // it 5, and the second, still sending 4, is refused instead of overwriting the first.
        if (expected->get<qint64>() != m_posConfig["revision"].get<qint64>()) {
            throw HttpError(409, "POS_CONFIG_REVISION_CONFLICT", "Ayarlar başka bir yerde değişti. Yeniden yükleyin.");
        }
        // Runs before the revision is raised, so when the change throws, the revision stays as it
        // was and the listener is not called.
        change(call.body);
        m_posConfig["revision"] = m_posConfig["revision"].get<qint64>() + 1;
        m_posConfig["updatedAt"] = nowIso();
        m_posConfig["updatedByUserId"] = call.caller->staff.id;
        // Called last, when the new content, revision and time are all in the document.
        if (m_posConfigListener) {
            m_posConfigListener();
        }
        return m_posConfig;
    };

    route(server, "GET", R"(/pos/restaurants/([^/]+)/config)", W::none, [this](Call& call) {
        call.ownRestaurant();
        return m_posConfig;
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/config/stations)", W::idempotent, [this, write](Call& call) {
        call.ownRestaurant();
        return write(call, [this](const Json& body) {
            // All three lists are read and checked before the first is stored, so a bad one leaves
            // the document as it was. A client has to send all three, even to change one station.
            const Json& stations = listOf(body, "stations");
            if (stations.size() > 20) {
                throw HttpError(400, "VALIDATION_ERROR", "En fazla 20 istasyon olabilir.");
            }
            const Json& categories = listOf(body, "categorySettings");
            const Json& products = listOf(body, "productSettings");
            m_posConfig["stations"] = stations;
            m_posConfig["categorySettings"] = categories;
            m_posConfig["productSettings"] = products;
            // A default station that no longer exists falls back to none.
            const Json& current = m_posConfig["settings"]["defaultStationId"];
            // A default that is already null needs no check. With an empty station list nothing
            // matches, so the default is cleared.
            if (current.is_string()) {
                bool known = false;
                for (const Json& station : stations) {
                    known = known || str(station, "id") == current.get<std::string>();
                }
                if (!known) {
                    m_posConfig["settings"]["defaultStationId"] = nullptr;
                }
            }
        });
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/config/option-groups)", W::idempotent, [this, write](Call& call) {
        call.ownRestaurant();
        return write(call, [this](const Json& body) {
            const Json& groups = listOf(body, "optionGroups");
            if (groups.size() > 100) {
                throw HttpError(400, "VALIDATION_ERROR", "En fazla 100 seçenek grubu olabilir.");
            }
            for (const Json& group : groups) {
                // Missing limits count as 0 and 1. A group with neither passes, while one with
                // only a minimum of 2 is refused, because 2 is more than the assumed maximum of 1.
                const Json min = group.value("minSelect", Json(0));
                const Json max = group.value("maxSelect", Json(1));
                if (!min.is_number_integer() || !max.is_number_integer() || min.get<qint64>() > max.get<qint64>()) {
                    throw HttpError(400, "VALIDATION_ERROR", "En az seçim en çok seçimden büyük olamaz.");
                }
            }
            // Stored only after each group has passed, and it replaces the whole list.
            m_posConfig["optionGroups"] = groups;
            // Removed groups leave the products that used them.
            std::set<std::string> ids;
            for (const Json& group : groups) {
                ids.insert(str(group, "id"));
            }
            // Works on the stored product settings, which this request does not carry. If a
            // product uses groups 601 and 602 and the new list has only 602, the product keeps
            // just 602.
            for (Json& setting : m_posConfig["productSettings"]) {
                if (setting.contains("optionGroupIds") && setting["optionGroupIds"].is_array()) {
                    // The kept ids go into a new array in their old order, which avoids erasing
                    // from the list while looping over it.
                    Json kept = Json::array();
                    for (const Json& groupId : setting["optionGroupIds"]) {
                        if (groupId.is_string() && ids.count(groupId.get<std::string>())) {
                            kept.push_back(groupId);
                        }
                    }
                    setting["optionGroupIds"] = kept;
                }
            }
        });
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/config/printers)", W::idempotent, [this, write](Call& call) {
        call.ownRestaurant();
        return write(call, [this](const Json& body) { m_posConfig["printers"] = listOf(body, "printers"); });
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/config/layout)", W::idempotent, [this, write](Call& call) {
        call.ownRestaurant();
        return write(call, [this](const Json& body) {
            // Has to run before the assignments, while the document still holds the old tables.
            refuseRemovedOpenTables(body);
            m_posConfig["areas"] = listOf(body, "areas");
            m_posConfig["tables"] = listOf(body, "tables");
            m_posConfig["floorItems"] = listOf(body, "floorItems");
        });
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/config/stock)", W::idempotent, [this, write](Call& call) {
        call.ownRestaurant();
        // Stock items and recipes travel together, and both keys are expected even when only one
        // list has changed.
        return write(call, [this](const Json& body) {
            m_posConfig["stockItems"] = listOf(body, "stockItems");
            m_posConfig["recipes"] = listOf(body, "recipes");
        });
    });
    route(server, "PATCH", R"(/pos/restaurants/([^/]+)/config/settings)", W::idempotent, [this, write](Call& call) {
        call.ownRestaurant();
        return write(call, [this](const Json& body) {
            const auto settings = body.find("settings");
            if (settings == body.end() || !settings->is_object()) {
                throw HttpError(400, "VALIDATION_ERROR", "Ayarlar okunamadı.");
            }
            // Merges key by key, so settings that were not sent keep their values. A null is
            // stored as null and does not remove the key. Even an empty object raises the
            // revision.
            for (auto it = settings->begin(); it != settings->end(); ++it) {
                // This key is passed over without an error, so the stored value stays whatever the
                // client sends, and the answer shows that value.
                if (it.key() == "requireGuestCount") {
                    continue;
                }
                m_posConfig["settings"][it.key()] = it.value();
            }
        });
    });
}

} // namespace sandbox
