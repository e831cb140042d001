// Marketplace menus, common settings and closures of the cloud stand-in: each connection's menu
// as its marketplace holds it (sections, products, options, prices, sale states), the settings
// common to all marketplaces (store states, one week of hours, the products matched across the
// menus by name) with a result record per connection for every write, and the scheduled
// closures of the stores.

#include "cloud.h"

#include "base/text.h"

#include <httplib.h>

#include <QString>

#include <algorithm>
#include <map>

namespace sandbox {

namespace {

// The 64-bit type matters: 45 days are 3,888,000,000 ms, more than a 32-bit int can hold.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kDay = 24 * 60 * kMinute;
// Matches exactly 36 hex digits or hyphens, so the words "common" and "closures" in the same place
// of a path can never be taken for a connection id. The parentheses make it a capture group, which
// shifts the numbers of the groups after it.
const std::string kConnectionId = "([0-9a-fA-F-]{36})";
// The own product the Trendyol Go köfte is linked to (a copy of the menu's product).
const char* const kLinkedProductId = "c0a80001-0000-4000-8000-000000000998";

// Builds the key that joins equal products of different marketplaces and that stands in the common
// product routes. ASCII letters and digits of the folded name are kept, and a run of other
// characters becomes one hyphen, with none at either end. A folded name "izgara kofte" gives
// "izgara-kofte". Changing this changes both the grouping in marketplaceCommonAnswer and the
// lookup in the common status and price route.
std::string keyOf(const std::string& name)
{
    std::string key;
    for (const QChar c : core::searchKey(QString::fromStdString(name))) {
        // The limit of 128 makes the cast to char lossless; a letter still outside ASCII after
        // folding acts as a separator.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            key += char(c.unicode());
        else if (!key.empty() && key.back() != '-')
            key += '-';
    }
    while (!key.empty() && key.back() == '-')
        key.pop_back();
    return key;
}

// An empty holdUntil means no temporary stop. A non-empty linked id lets the single price route
// change the price even where the marketplace lacks the "prices" capability.
Json product(const std::string& id, const std::string& name, qint64 price, bool active = true, const std::string& linked = "")
{
    return {{"id", id}, {"name", name}, {"active", active}, {"priceKurus", price}, {"holdUntil", ""}, {"velmoraProductId", linked}};
}

// Builds the starting menu for a provider; a provider other than the two tested by name gets the
// third variant. The names are spelled alike in the variants because keyOf matches products by
// name, while the ids differ by prefix, as in "tgo-kofte" and "ys-kofte". With a step of 1000 the
// köfte costs 29000 kuruş instead of 28000; the drinks carry no step.
Json menuFor(const std::string& provider)
{
    // Prices differ a little from one marketplace to another, as they do in life.
    const qint64 step = provider == "UBER_EATS" ? 0 : provider == "YEMEKSEPETI" ? 1000 : 500;
    const std::string p = provider == "UBER_EATS" ? "tgo" : provider == "YEMEKSEPETI" ? "ys" : "my";
    Json sections = Json::array({
        {{"id", p + "-izgara"},
         {"name", "Izgaralar"},
         {"active", true},
         {"products", Json::array({product(p + "-kofte", "Izgara Köfte", 28000 + step, true, provider == "UBER_EATS" ? kLinkedProductId : ""),
                                   product(p + "-tavuk", "Tavuk Şiş", 24000 + step),
                                   product(p + "-adana", "Adana Dürüm", 22000 + step, provider != "MIGROS_YEMEK")})}},
        {{"id", p + "-icecek"},
         {"name", "İçecekler"},
         {"active", true},
         {"products", Json::array({product(p + "-ayran", "Ayran", 3500), product(p + "-salgam", "Şalgam Suyu", 4000)})}},
    });
    // These products exist in one menu only, which gives the common list entries whose "matched"
    // is false.
    if (provider == "UBER_EATS") {
        // Index 1 is the drinks section, so the order of the array above must stay as it is.
        sections[1]["products"].push_back(product(p + "-cay", "Çay", 1500));
        sections.push_back({{"id", p + "-tatli"},
                            {"name", "Tatlılar"},
                            {"active", false},
                            {"products", Json::array({product(p + "-sutlac", "Fırın Sütlaç", 9000, false)})}});
    }
    Json options = Json::array();
    // The other providers keep an empty array, so loops over the options need no special case. The
    // last option has no "group" key, which shows readers of the menu that the key is optional.
    if (provider == "UBER_EATS") {
        options = Json::array({
            {{"id", "opt-acili"}, {"name", "Acılı"}, {"group", "Acı seçimi"}, {"active", true}},
            {{"id", "opt-acisiz"}, {"name", "Acısız"}, {"group", "Acı seçimi"}, {"active", true}},
            {{"id", "opt-lavas"}, {"name", "Lavaş"}, {"group", "Ekmek"}, {"active", true}},
            {{"id", "opt-pide"}, {"name", "Pide"}, {"group", "Ekmek"}, {"active", false}},
            {{"id", "opt-sogan"}, {"name", "Soğan istemiyorum"}, {"active", true}},
        });
    }
    return {{"sections", sections}, {"options", options}};
}

// Makes the record a common write returns for one connection. The row must come from
// marketplaceSettingsRow, as its three keys are read without a check. On success the message is
// null and a passed text is ignored.
Json result(const Json& row, bool ok, const std::string& message = "")
{
    return {{"connectionId", row["connectionId"]},
            {"provider", row["provider"]},
            {"label", row["label"]},
            {"ok", ok},
            {"message", ok ? Json(nullptr) : Json(message)}};
}

// Answers false for a missing capability, a missing or malformed capabilities object, or a value
// that is not a boolean, so an unknown feature counts as unsupported.
bool capability(const Json& row, const char* name)
{
    const auto caps = row.find("capabilities");
    if (caps == row.end() || !caps->is_object())
        return false;
    const auto it = caps->find(name);
    return it != caps->end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-boolean "ready" counts as not ready; such a connection is left out of common
// writes and of the closures' connection lists.
bool isReady(const Json& row)
{
    const auto it = row.find("ready");
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// Builds the menu at first use from the connection's provider and returns a reference to the
// stored copy. Callers change sale states and prices through that reference, so a copy taken by
// value would lose the change.
Json& Cloud::marketplaceMenu(const std::string& connectionId)
{
    Json& connection = marketplaceConnection(connectionId);
    if (!m_marketplaceMenus.contains(connectionId)) {
        m_marketplaceMenus[connectionId] = menuFor(str(connection, "provider"));
    }
    return m_marketplaceMenus[connectionId];
}

// Merges the ready connections into one view: the first week of hours found, whether another
// differs from it, and the products grouped by keyOf. Connections that are not ready still appear
// under "connections" but add nothing else. The answer is computed afresh from the stored settings
// and menus, so it shows earlier writes from the single and the common routes alike.
Json Cloud::marketplaceCommonAnswer()
{
    Json rows = Json::array();
    for (const Json& connection : m_connections) {
        rows.push_back(marketplaceSettingsRow(connection));
    }
    Json week;
    bool differ = false;
    // Starts at the upper limit and only shrinks: the common week may use no more slots a day than
    // the least capable marketplace takes. Capabilities of 2 and 1 give 1.
    int perDay = 2;
    bool anyHours = false;
    Json unavailable = Json::array();
    // Products by their folded name, in the order they are first met.
    std::vector<std::string> order;
    // The map sorts by key, so the order of first appearance has to be kept in the separate
    // vector.
    std::map<std::string, Json> products;
    for (const Json& row : rows) {
        if (!isReady(row)) {
            continue;
        }
        const std::string id = str(row, "connectionId");
        if (capability(row, "workingHours")) {
            const Json hours = m_marketplaceSettings[id].value("workingHours", Json::array());
            // The first week found becomes the reference, and later ones are compared with it
            // alone. That suffices, because weeks equal to the same reference are equal to each
            // other.
            if (!anyHours) {
                week = hours;
            } else if (week != hours) {
                differ = true;
            }
            anyHours = true;
            // A marketplace that does not state its slot count is taken to allow one.
            perDay = std::min(perDay, row["capabilities"].value("workingHourSlotsPerDay", 1));
        } else {
            unavailable.push_back({{"section", "workingHours"},
                                   {"provider", row["provider"]},
                                   {"label", row["label"]},
                                   {"message", "Çalışma saatleri bu pazaryerinin panelinden yönetilir."}});
        }
        // Tested apart from the hours, so a marketplace whose hours cannot be managed here still
        // contributes its products.
        if (!capability(row, "products")) {
            continue;
        }
        for (const Json& section : marketplaceMenu(id)["sections"]) {
            for (const Json& item : section["products"]) {
                const std::string key = keyOf(str(item, "name"));
                // The displayed name is the one from the first menu that has the product; later
                // menus only add entries.
                if (!products.count(key)) {
                    order.push_back(key);
                    products[key] = {{"key", key}, {"name", item["name"]}, {"matched", true}, {"entries", Json::array()}};
                }
                products[key]["entries"].push_back({{"connectionId", row["connectionId"]},
                                                    {"provider", row["provider"]},
                                                    {"label", row["label"]},
                                                    {"active", item["active"]},
                                                    {"holdUntil", item.value("holdUntil", "")},
                                                    {"priceKurus", item["priceKurus"]},
                                                    {"brandWidePrice", str(row, "provider") == "MIGROS_YEMEK"}});
            }
        }
    }
    Json list = Json::array();
    for (const std::string& key : order) {
        Json& entry = products[key];
        // Counts the entries on sale now. The Adana Dürüm starts inactive in the MIGROS_YEMEK
        // menu, so with one ready connection for each of the three menu variants it shows 2 of 3.
        qint64 onSale = 0;
        for (const Json& e : entry["entries"]) {
            if (e.value("active", false)) {
                ++onSale;
            }
        }
        // A product sold on one marketplace only has nothing to be matched with.
        entry["matched"] = entry["entries"].size() > 1;
        entry["onSaleCount"] = onSale;
        entry["totalCount"] = entry["entries"].size();
        list.push_back(entry);
    }
    // Without a connection that supports hours the week is null, not an empty list, and the slot
    // count falls back to 1.
    return {{"readAt", nowIso()},
            {"connections", rows},
            {"workingHours", anyHours ? week : Json(nullptr)},
            {"workingHoursDiffer", differ},
            {"workingHourSlotsPerDay", anyHours ? perDay : 1},
            {"products", list},
            {"unavailable", unavailable}};
}

// Seeds a linked product and a closure, then registers the routes. Call it once for a Cloud, since
// a second call would add both seeds again. The handlers capture this, so the Cloud must live as
// long as the server can run them.
void Cloud::installMarketplaceMenus(httplib::Server& server)
{
    using W = Write;
    // Capture group 1 is the restaurant. In routes built on "one" the connection is group 2 and
    // later parts start at 3; in the common and closure routes the later parts start at 2.
    const std::string settings = R"(/integrations/restaurants/([^/]+)/marketplace-settings)";
    const std::string one = settings + "/" + kConnectionId;

    // The own product the Trendyol Go köfte is linked to, as the cloud copied it from there.
    m_products.push_back({{"id", kLinkedProductId},
                          {"restaurantId", kRestaurantId},
                          {"source", "MARKETPLACE"},
                          {"name", "Izgara Köfte"},
                          {"category", "Izgaralar"},
                          {"priceKurus", 28000},
                          {"active", true},
                          {"prepTime", {{"baseSeconds", 900}, {"extraSeconds", 60}}},
                          {"updatedAt", nowIso()}});
    // One planned closure next week, so the schedule shows one.
    const qint64 nextWeek = (nowMs() / kDay + 7) * kDay + 6 * 60 * kMinute; // 09:00 Istanbul
    // The integer division drops the time of day, leaving midnight UTC. Seven days and six hours
    // later is 06:00 UTC, 09:00 in Istanbul, and the closure ends nine hours after that at 18:00.
    // Null connectionIds means the closure applies to every ready connection.
    m_marketplaceClosures.push_back({{"id", "c0a80001-0000-4000-8000-000000000801"},
                                     {"startsAt", isoAt(nextWeek)},
                                     {"endsAt", isoAt(nextWeek + 9 * 60 * kMinute)},
                                     {"note", "Bakım"},
                                     {"connectionIds", nullptr}});

    // --- One connection's menu -------------------------------------------------------------------------
    route(server, "GET", one + "/menu", W::none, [this](Call& call) {
        call.ownRestaurant();
        const Json row = marketplaceSettingsRow(marketplaceConnection(call.id(2)));
        Json answer = {{"connectionId", row["connectionId"]},
                       {"provider", row["provider"]},
                       {"label", row["label"]},
                       {"readAt", nowIso()},
                       {"capabilities", row["capabilities"]}};
        // Copies the menu's "sections" and "options" to the top level of the answer, beside the
        // connection's own fields.
        for (const auto& [key, value] : marketplaceMenu(call.id(2)).items()) {
            answer[key] = value;
        }
        return answer;
    });
    route(server, "POST", one + "/(products|sections|options)/([^/]+)/status", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const Json row = marketplaceSettingsRow(marketplaceConnection(call.id(2)));
        const std::string kind = call.id(3);
        const std::string itemId = call.id(4);
        // The route pattern admits just these three words, so the last branch can only be
        // "options".
        const char* needed = kind == "products" ? "products" : kind == "sections" ? "sections" : "options";
        // Checked before the body, so an unsupported change answers 409 even if the body is
        // malformed too.
        if (!capability(row, needed)) {
            throw HttpError(409, "MARKETPLACE_UNSUPPORTED", "Bu pazaryerinde bu değişiklik yapılamaz.");
        }
        const auto active = call.body.find("active");
        if (active == call.body.end() || !active->is_boolean()) {
            throw HttpError(400, "INVALID_STATUS", "Satış durumu okunamadı.");
        }
        // Must stay a reference, since the loops below write the new state straight into the
        // stored menu.
        Json& menu = marketplaceMenu(call.id(2));
        bool found = false;
        if (kind == "options") {
            for (Json& option : menu["options"]) {
                if (str(option, "id") == itemId) {
                    option["active"] = *active;
                    found = true;
                }
            }
        } else {
            for (Json& section : menu["sections"]) {
                // Switching a section leaves the "active" flags of its products alone, so their
                // own states survive when the section is opened again.
                if (kind == "sections" && str(section, "id") == itemId) {
                    section["active"] = *active;
                    found = true;
                }
                if (kind != "products") {
                    continue;
                }
                for (Json& item : section["products"]) {
                    if (str(item, "id") == itemId) {
                        item["active"] = *active;
                        // An explicit status replaces a stop until the end of the day that the
                        // common route may have set.
                        item["holdUntil"] = "";
                        found = true;
                    }
                }
            }
        }
        if (!found) {
            throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
        }
        return Json {{"id", itemId}, {"active", *active}};
    });
    route(server, "POST", one + "/products/([^/]+)/price", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const Json row = marketplaceSettingsRow(marketplaceConnection(call.id(2)));
        const auto price = call.body.find("priceKurus");
        // Accepts whole kuruş from 1 to 10,000,000, which is 100,000 lira. The integer test comes
        // before the reads, so a string or a fraction is refused and never converted.
        if (price == call.body.end() || !price->is_number_integer() || price->get<qint64>() < 1 || price->get<qint64>() > 10'000'000) {
            throw HttpError(400, "INVALID_PRICE", "Fiyat geçersiz.");
        }
        Json& menu = marketplaceMenu(call.id(2));
        bool found = false;
        for (Json& section : menu["sections"]) {
            for (Json& item : section["products"]) {
                if (str(item, "id") == call.id(3)) {
                    // The link belongs to the product, so the permission can be decided only once
                    // the item is found. It is checked before the write, and a refused price
                    // leaves the menu unchanged.
                    const bool linked = !str(item, "velmoraProductId").empty();
                    if (!capability(row, "prices") && !linked) {
                        throw HttpError(409, "MARKETPLACE_UNSUPPORTED", "Bu pazaryerinde fiyat değiştirilemez.");
                    }
                    item["priceKurus"] = *price;
                    found = true;
                }
            }
        }
        if (!found) {
            throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
        }
        return Json {{"id", call.id(3)}, {"priceKurus", *price}};
    });

    // --- Settings common to all marketplaces -------------------------------------------------------------
    route(server, "GET", settings + "/common", W::none, [this](Call& call) {
        call.ownRestaurant();
        return marketplaceCommonAnswer();
    });
    route(server, "PUT", settings + "/common/working-hours", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        // A week must have seven entries; the type tests come first so that size() counts array
        // elements.
        if (!call.body.contains("days") || !call.body["days"].is_array() || call.body["days"].size() != 7) {
            throw HttpError(400, "INVALID_WORKING_HOURS", "Çalışma saatleri okunamadı.");
        }
        Json results = Json::array();
        for (const Json& connection : m_connections) {
            const Json row = marketplaceSettingsRow(connection);
            // Skipped connections get no record at all, so the results list just those whose hours
            // were changed.
            if (!isReady(row) || !capability(row, "workingHours")) {
                continue;
            }
            // This is the store marketplaceCommonAnswer reads the hours from. As the same days go
            // to each connection that supports them, the next common answer no longer reports a
            // difference among these.
            Json& kept = m_marketplaceSettings[str(connection, "id")];
            kept["workingHours"] = call.body["days"];
            kept["workingHoursSet"] = true;
            results.push_back(result(row, true));
        }
        return Json {{"results", results}};
    });
    // Changes one product in several menus at once. Group 2 is the key made by keyOf, not a
    // product id, and group 3 selects between sale state and price.
    route(server, "POST", settings + "/common/products/([^/]+)/(status|price)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const std::string key = call.id(2);
        const bool status = call.id(3) == "status";
        // The whole price list is checked and collected before a menu is touched, so one bad price
        // refuses the request with nothing changed.
        std::map<std::string, qint64> prices;
        if (!status) {
            const auto list = call.body.find("prices");
            if (list == call.body.end() || !list->is_array()) {
                throw HttpError(400, "INVALID_PRICE", "Fiyat geçersiz.");
            }
            for (const Json& entry : *list) {
                const Json kurus = entry.value("priceKurus", Json());
                if (!kurus.is_number_integer() || kurus.get<qint64>() < 1 || kurus.get<qint64>() > 10'000'000) {
                    throw HttpError(400, "INVALID_PRICE", "Fiyat geçersiz.");
                }
                // If a connection is listed twice, the later price wins.
                prices[str(entry, "connectionId")] = kurus.get<qint64>();
            }
        } else if (!call.body.contains("active") || !call.body["active"].is_boolean()) {
            throw HttpError(400, "INVALID_STATUS", "Satış durumu okunamadı.");
        }
        // The status test must come first: for a price request the body need not have an "active"
        // field.
        const bool active = status && call.body["active"].get<bool>();
        // The hold has meaning only when a product is taken off sale; with "active" true the
        // "until" value is ignored.
        const bool forToday = status && !active && str(call.body, "until") == "UNTIL_DAY_END";
        Json results = Json::array();
        for (const Json& connection : m_connections) {
            const Json row = marketplaceSettingsRow(connection);
            const std::string connectionId = str(row, "connectionId");
            // A price request touches only the connections it names, while a status request goes
            // to each ready one that manages products.
            if (!isReady(row) || !capability(row, "products") || (!status && !prices.count(connectionId))) {
                continue;
            }
            bool has = false;
            for (Json& section : marketplaceMenu(connectionId)["sections"]) {
                for (Json& item : section["products"]) {
                    // Compares with the same folding that produced the key in the common list, so
                    // two products of one menu that fold alike are both changed.
                    if (keyOf(str(item, "name")) != key) {
                        continue;
                    }
                    // Set even when the price cannot be written, so that the connection is
                    // reported below as a failure and not left out.
                    has = true;
                    if (status) {
                        item["active"] = active;
                        item["holdUntil"] = forToday ? "UNTIL_DAY_END" : "";
                    } else if (capability(row, "prices")) {
                        // Only the capability decides here; the product's link is not consulted as
                        // it is in the single price route.
                        item["priceKurus"] = prices[connectionId];
                    }
                }
            }
            // A menu without the product gives no record, so a key that matches nowhere answers
            // with empty results instead of a 404.
            if (!has) {
                continue;
            }
            if (!status && !capability(row, "prices")) {
                results.push_back(result(row, false, "Bu pazaryerinde fiyat değiştirilemez."));
            } else {
                results.push_back(result(row, true));
            }
        }
        return Json {{"results", results}};
    });

    // --- Scheduled closures ----------------------------------------------------------------------------
    route(server, "GET", settings + "/closures", W::none, [this](Call& call) {
        call.ownRestaurant();
        // Read once, so the test for ended closures and the "active" flag use the same moment.
        const qint64 now = nowMs();
        Json rows = Json::array();
        for (const Json& connection : m_connections) {
            const Json row = marketplaceSettingsRow(connection);
            if (isReady(row)) {
                rows.push_back(row);
            }
        }
        Json closures = Json::array();
        for (const Json& closure : m_marketplaceClosures) {
            // A time that cannot be read becomes 0, far in the past; with such an end the closure
            // is treated as over.
            const qint64 start = parseIso(closure["startsAt"]).value_or(0);
            const qint64 end = parseIso(closure["endsAt"]).value_or(0);
            // Ended closures are hidden from the answer but stay stored, and can still be deleted
            // by id.
            if (end <= now) {
                continue;
            }
            Json applies = Json::array();
            for (const Json& row : rows) {
                const Json& ids = closure["connectionIds"];
                // Null ids are resolved at reading time, so a connection that becomes ready later
                // is covered by an existing closure for all marketplaces.
                if (!ids.is_array() || std::find(ids.begin(), ids.end(), row["connectionId"]) != ids.end()) {
                    applies.push_back({{"connectionId", row["connectionId"]}, {"label", row["label"]}, {"provider", row["provider"]}});
                }
            }
            // The start belongs to the closure and the end does not: one from 09:00 to 18:00 is
            // active at 09:00 and over at 18:00.
            closures.push_back({{"id", closure["id"]},
                                {"startsAt", closure["startsAt"]},
                                {"endsAt", closure["endsAt"]},
                                {"active", start <= now && now < end},
                                {"note", closure["note"]},
                                {"connections", applies}});
        }
        return Json {{"readAt", nowIso()}, {"connections", rows}, {"closures", closures}};
    });
    route(server, "POST", settings + "/closures", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const auto start = parseIso(call.body.value("startsAt", Json()));
        const auto end = parseIso(call.body.value("endsAt", Json()));
        // The two presence tests must precede the comparison, which dereferences both values.
        // Equal times are refused as well.
        if (!start || !end || *end <= *start) {
            throw HttpError(400, "INVALID_CLOSURE", "Bitiş zamanı başlangıçtan sonra olmalı.");
        }
        // Only the end has to lie ahead; a start in the past is accepted and makes the closure
        // active at once.
        if (*end <= nowMs()) {
            throw HttpError(400, "INVALID_CLOSURE", "Bitiş zamanı geçmiş olamaz.");
        }
        // Exactly 45 days still passes.
        if (*end - *start > 45 * kDay) {
            throw HttpError(400, "INVALID_CLOSURE", "Bir kapanış en çok 45 gün sürebilir.");
        }
        const Json ids = call.body.value("connectionIds", Json());
        // Leaving the ids out or sending null selects every marketplace. An empty array is
        // refused, because it would be stored as a closure that applies to none.
        if (!ids.is_null() && (!ids.is_array() || ids.empty())) {
            throw HttpError(400, "INVALID_CLOSURE", "En az bir pazaryeri seçin.");
        }
        const std::string note = str(call.body, "note");
        // The size counts UTF-8 bytes, not letters: "ş" takes two, so 120 of them reach the limit.
        if (note.size() > 240) {
            throw HttpError(400, "INVALID_CLOSURE", "Not çok uzun.");
        }
        Json results = Json::array();
        for (const Json& connection : m_connections) {
            const Json row = marketplaceSettingsRow(connection);
            if (!isReady(row) || (ids.is_array() && std::find(ids.begin(), ids.end(), row["connectionId"]) == ids.end())) {
                continue;
            }
            results.push_back(result(row, true));
        }
        // Null ids are stored as they came, not expanded to today's connections, because the GET
        // and DELETE routes read null as all. An empty note becomes null.
        m_marketplaceClosures.push_back({{"id", newUuid()},
                                         {"startsAt", isoAt(*start)},
                                         {"endsAt", isoAt(*end)},
                                         {"note", note.empty() ? Json(nullptr) : Json(note)},
                                         {"connectionIds", ids}});
        return Json {{"results", results}};
    });
    route(server, "DELETE", settings + "/closures/([^/]+)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const std::string closureId = call.id(2);
        const auto found = std::find_if(m_marketplaceClosures.begin(), m_marketplaceClosures.end(),
                                        [&](const Json& closure) { return str(closure, "id") == closureId; });
        if (found == m_marketplaceClosures.end()) {
            throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
        }
        // Copied before the erase, which destroys the element the iterator points to.
        const Json ids = (*found)["connectionIds"];
        m_marketplaceClosures.erase(found);
        Json results = Json::array();
        for (const Json& connection : m_connections) {
            const Json row = marketplaceSettingsRow(connection);
            // Reports the connections the closure covered that are ready now, which may differ
            // from those reported when it was created.
            if (isReady(row) && (!ids.is_array() || std::find(ids.begin(), ids.end(), row["connectionId"]) != ids.end())) {
                results.push_back(result(row, true));
            }
        }
        return Json {{"results", results}};
    });
}

} // namespace sandbox
