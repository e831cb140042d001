// Marketplace integrations of the cloud stand-in: the provider catalogue, the restaurant's
// connections with their optimistic-concurrency version, the connect dialog's writes (save,
// Trendyol Go store discovery, test), removing and disconnecting, store status, pauses, and the
// marketplace settings of each connection (store state, working hours, delivery time and areas,
// payment methods) with the runs on all stores and their per-connection results. Credentials
// sent with a connection are never kept: only the names of the fields the cloud "holds".

#include "cloud.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

namespace {

// Typed as qint64 so that products with it are worked out in 64 bits: 90 days is 90 * 24 * 60 *
// 60000 = 7,776,000,000 ms, more than a 32-bit int can hold.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kDiscoveryWindowMs = 60 * 1000;
// Together with the window above: at most three store discoveries in any 60 seconds, counted over
// all callers, since the list of times is one per Cloud.
constexpr std::size_t kDiscoveriesPerWindow = 3;
// A key the sandbox treats as refused by Trendyol Go, so that a failed check can be tried.
const char* const kRefusedKey = "hatali";
// The parentheses make the id a capture group of its own, so each route that appends this pattern
// shifts the group numbers it reads through call.id(). Exactly 36 characters are needed, so fixed
// path words such as "common" can never be taken for a connection id.
const std::string kConnectionId = "([0-9a-fA-F-]{36})";

const char* providerLabel(const std::string& provider)
{
    if (provider == "UBER_EATS")
        return "Trendyol Go";
    if (provider == "YEMEKSEPETI")
        return "Yemeksepeti";
    if (provider == "MIGROS_YEMEK")
        return "Migros Yemek";
    if (provider == "GETIR_YEMEK")
        return "Getir Yemek";
    return "Pazaryeri";
}

// What a marketplace lets the restaurant change from here. The answers carry it to the program,
// and the delivery area route reads "deliveryAreas" from it to decide whether a switch is allowed.
// A provider without a branch, Getir Yemek among them, gets an empty object, so readers must look
// keys up with a default.
Json capabilitiesOf(const std::string& provider)
{
    if (provider == "UBER_EATS") {
        return {{"pause", true},
                {"indefiniteClose", true},
                {"workingHours", true},
                {"deliveryTime", true},
                {"workingHourSlotsPerDay", 2},
                {"workingHoursBy", "MARKETPLACE"},
                {"deliveryAreas", "TOGGLE"},
                {"products", true},
                {"prices", true},
                {"sections", true},
                {"options", true},
                {"paymentMethods", true}};
    }
    if (provider == "YEMEKSEPETI") {
        return {{"pause", true},
                {"indefiniteClose", false},
                {"workingHours", false},
                {"deliveryTime", false},
                {"workingHourSlotsPerDay", 1},
                {"workingHoursBy", "MARKETPLACE"},
                {"deliveryAreas", "READ_ONLY"},
                {"products", true},
                {"prices", false},
                {"sections", false},
                {"options", false},
                {"paymentMethods", false}};
    }
    if (provider == "MIGROS_YEMEK") {
        return {{"pause", true},
                {"indefiniteClose", true},
                {"workingHours", true},
                {"deliveryTime", true},
                {"workingHourSlotsPerDay", 1},
                {"workingHoursBy", "VELMORA"},
                {"deliveryAreas", "NONE"},
                {"products", true},
                {"prices", true},
                {"sections", true},
                {"options", false},
                {"paymentMethods", true}};
    }
    return Json::object();
}

Json defaultWeek()
{
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"}) {
        // The day is turned into a std::string because comparing two const char* would compare
        // addresses, not text.
        const bool late = std::string(day) == "FRIDAY" || std::string(day) == "SATURDAY";
        // A closing time earlier than the opening time runs past midnight: Friday 10:00 to 01:00
        // is fifteen hours and ends on Saturday. Code that reads slots must not assume closesAt is
        // the larger of the two.
        week.push_back({{"day", day}, {"open", true}, {"slots", Json::array({{{"opensAt", "10:00"}, {"closesAt", late ? "01:00" : "23:00"}}})}});
    }
    return week;
}

/// A week nobody has entered yet: every day closed, without hours.
Json unsetWeek()
{
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"}) {
        week.push_back({{"day", day}, {"open", false}, {"slots", Json::array()}});
    }
    return week;
}

/// A store's settings. Migros Yemek keeps its hours in Divavuda: a new connection starts without
/// them, a store that has been selling for a while has them entered.
Json defaultSettings(const std::string& provider, bool hoursEntered)
{
    // Only Migros Yemek can start with the empty week. With hoursEntered false it gets seven
    // closed days and workingHoursSet false; every other combination gets the default week and
    // workingHoursSet true.
    const bool hoursHere = provider == "MIGROS_YEMEK";
    Json kept = {{"workingHours", hoursHere && !hoursEntered ? unsetWeek() : defaultWeek()},
                 {"workingHoursSet", !hoursHere || hoursEntered},
                 {"deliveryTime", {{"minMinutes", 30}, {"maxMinutes", 45}}},
                 {"preparationMinutes", 20}};
    // Migros Yemek has no "deliveryAreas" key at all, in line with its "NONE" capability, so a
    // reader has to allow for the key being absent.
    if (provider == "UBER_EATS" || provider == "YEMEKSEPETI") {
        // One area has a null minimum basket and is switched off, so the program also meets an
        // area without a minimum and one that is not available.
        kept["deliveryAreas"] = Json::array({
            {{"id", "area-moda"}, {"name", "Moda"}, {"minBasketKurus", 15000}, {"deliveryMinutes", {{"min", 25}, {"max", 40}}}, {"available", true}},
            {{"id", "area-fenerbahce"},
             {"name", "Fenerbahçe"},
             {"minBasketKurus", 20000},
             {"deliveryMinutes", {{"min", 35}, {"max", 50}}},
             {"available", true}},
            {{"id", "area-goztepe"},
             {"name", "Göztepe"},
             {"minBasketKurus", nullptr},
             {"deliveryMinutes", {{"min", 40}, {"max", 60}}},
             {"available", false}},
        });
    }
    kept["paymentMethods"] = Json::array({
        {{"name", "ONLINE_CARD"}, {"title", "Online kredi kartı"}, {"online", true}, {"active", true}},
        {{"name", "CASH"}, {"title", "Nakit"}, {"online", false}, {"active", true}},
        {{"name", "CARD_ON_DELIVERY"}, {"title", "Kapıda kredi kartı"}, {"online", false}, {"active", true}},
        {{"name", "MEAL_CARD"}, {"title", "Yemek kartı"}, {"online", false}, {"active", false}},
    });
    return kept;
}

/// The Trendyol Go stores of a supplier, as the store discovery finds them.
Json tgoStores(const std::string& supplier)
{
    // Store numbers are built from the supplier's number, so the same supplier finds the same
    // three stores each time: "128734" gives "12873401", "12873402" and "12873403". The last one
    // has an empty address to show how a store without one looks.
    return Json::array({
        {{"id", supplier + "01"}, {"name", "Sandbox Köfte Evi Kadıköy"}, {"address", "Caferağa Mah. Moda Cad. 12, Kadıköy"}},
        {{"id", supplier + "02"}, {"name", "Sandbox Köfte Evi Ataşehir"}, {"address", "Atatürk Mah. Ertuğrul Gazi Sk. 3, Ataşehir"}},
        {{"id", supplier + "03"}, {"name", "Sandbox Köfte Evi Üsküdar"}, {"address", ""}},
    });
}

// Looks the store up in the list made for this supplier, so a number belonging to another supplier
// finds nothing. With supplier "128734", store "12873402" gives the Ataşehir name, while "999"
// gives an empty string, which the save takes as "no name known".
std::string tgoStoreName(const std::string& supplier, const std::string& storeId)
{
    for (const Json& store : tgoStores(supplier)) {
        if (str(store, "id") == storeId) {
            return str(store, "name");
        }
    }
    return {};
}

// Strict on purpose of the switches that use it: a missing key, null, the text "true" or the
// number 1 all count as false, and none of them throws.
bool isTrue(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A connection whose version is missing or not an integer counts as version 0, so its first bump
// makes it 1.
qint64 version(const Json& connection)
{
    const auto it = connection.find("settingsVersion");
    return it != connection.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

/// A stale `expectedSettingsVersion` is refused; a missing one is taken as the caller's choice.
void checkSettingsVersion(const Json& connection, const Json& body)
{
    // Only an absent key skips the check. A null or a text value is present but not an integer, so
    // it is refused just like an old number.
    const auto it = body.find("expectedSettingsVersion");
    if (it == body.end()) {
        return;
    }
    if (!it->is_number_integer() || it->get<qint64>() != version(connection)) {
        throw HttpError(409, "MARKETPLACE_CONNECTION_VERSION_CONFLICT",
                        "Bağlantı bilgileri başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.");
    }
}

// Call this after the other changes and before the connection is returned, so the answer carries
// the version the caller must send next. Save, test, disable and the sandbox's touch call it;
// store status, pauses and the marketplace settings leave the version as it is and so cause no
// conflict for an open dialog.
void bumpVersion(Json& connection)
{
    connection["settingsVersion"] = version(connection) + 1;
    connection["updatedAt"] = nowIso();
}

// Only an exact match of apiKey counts as refused. A body without a credentials object is not
// refused here; whether credentials are required is for the save to decide.
bool refusedCredentials(const Json& body)
{
    const auto it = body.find("credentials");
    return it != body.end() && it->is_object() && str(*it, "apiKey") == kRefusedKey;
}

/// Tomorrow 09:00 Istanbul time (06:00 UTC).
qint64 tomorrowMorningMs(qint64 now)
{
    constexpr qint64 day = 24 * 60 * kMinute;
    // The integer division drops the time of day, counted in UTC. At 14:00 UTC on day 100 the
    // result is the start of day 101 plus six hours, sixteen hours ahead. The result is always
    // later than now, by more than 6 and at most 30 hours.
    return (now / day + 1) * day + 6 * 60 * kMinute;
}

} // namespace

// Completes connections that are already in m_connections, so they must be filled in before this
// runs. It overwrites the fields it sets and replaces the kept settings, which puts a store back
// to its starting state if it is called again.
void Cloud::seedMarketplaces()
{
    const qint64 now = nowMs();
    int index = 0;
    for (Json& connection : m_connections) {
        const std::string provider = str(connection, "provider");
        // Staggers the ages by position: the first connection is 90 days old, the second 80, the
        // third 70.
        connection["createdAt"] = isoAt(now - (90 - 10 * index) * 24 * 60 * kMinute);
        connection["settingsVersion"] = 1;
        connection["storeOpen"] = true;
        connection["preparationMinutes"] = 20;
        connection["credentialFields"] = Json::array();
        connection["pendingVerification"] = false;
        connection["failedPackageCount"] = 0;
        connection["lastErrorMessage"] = nullptr;
        connection["lastTestedAt"] = isoAt(now - 3 * 60 * kMinute);
        if (provider == "UBER_EATS") {
            connection["providerAccountId"] = "128734";
            connection["credentialFields"] = Json::array({"apiKey", "apiSecretKey"});
            connection["testStatus"] = "PASSED";
        } else if (provider == "YEMEKSEPETI") {
            connection["vendorCode"] = "kofte-moda";
            connection["externalStoreId"] = "VLM-482913";
            connection["testStatus"] = "PASSED";
        } else if (provider == "MIGROS_YEMEK") {
            // A pause running for the next 45 minutes, so the home shows one paused store.
            connection["storePausedUntil"] = isoAt(now + 45 * kMinute);
            connection["testStatus"] = "PASSED";
        }
        // Seeded stores count as having sold for a while, so hours are entered even for Migros
        // Yemek, unlike a connection made through the save.
        m_marketplaceSettings[str(connection, "id")] = defaultSettings(provider, true);
        ++index;
    }
}

// Returns a reference to the row inside m_connections, so writes through it change the stored
// connection directly. Do not use it after rows are added or removed. It never returns without a
// row: an unknown id leaves by the 404, which is why the handlers do not test the result.
Json& Cloud::marketplaceConnection(const std::string& id)
{
    for (Json& connection : m_connections) {
        if (str(connection, "id") == id) {
            return connection;
        }
    }
    throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
}

// Works the state out afresh on each call from storeClosedBy, storePausedUntil and storeOpen;
// nothing is stored. That is why a pause needs no timer to end: once its time has passed, the next
// call no longer sees it.
Json Cloud::marketplaceStateOf(const Json& connection) const
{
    const std::string provider = str(connection, "provider");
    Json state = {{"closedBy", nullptr},    {"pausedUntil", nullptr},     {"closedFor", nullptr},        {"open", true},
                  {"inWorkingHours", true}, {"providerChangeable", true}, {"providerSyncError", nullptr}};
    const auto pausedUntil = parseIso(connection.value("storePausedUntil", Json()));
    // The order of these tests is the order of precedence. A closure by the centre hides a pause,
    // and a running pause hides the restaurant's own closure. A store closed by hand with 30
    // minutes of pause left reads as "PAUSE" first and as "RESTAURANT" when the pause is over.
    if (str(connection, "storeClosedBy") == "CENTER") {
        state["closedBy"] = "CENTER";
        state["open"] = false;
    } else if (pausedUntil && *pausedUntil > nowMs()) {
        state["closedBy"] = "PAUSE";
        state["pausedUntil"] = connection["storePausedUntil"];
        // Only a real false closes the store; a connection without storeOpen counts as open.
        state["open"] = false;
    } else if (connection.value("storeOpen", Json(true)) == Json(false)) {
        state["closedBy"] = "RESTAURANT";
        state["open"] = false;
    }
    if (provider == "YEMEKSEPETI") {
        state["providerStatus"] = state["open"].get<bool>() ? "OPEN" : "CLOSED_UNTIL";
    }
    return state;
}

// The pointers lead into m_connections and own nothing, so they are good only until connections
// are added or removed. The result keeps the order of the connections and is empty when no store
// can take orders.
std::vector<const Json*> Cloud::storesTakingOrders() const
{
    std::vector<const Json*> stores;
    for (const Json& connection : m_connections) {
        const std::string provider = str(connection, "provider");
        if (str(connection, "restaurantId") != kRestaurantId || str(connection, "status") != "ACTIVE") {
            continue;
        }
        // Getir Yemek has closed: its customers order through Trendyol Go now.
        if (provider != "UBER_EATS" && provider != "YEMEKSEPETI" && provider != "MIGROS_YEMEK") {
            continue;
        }
        // A store whose connection failed its check, or a Trendyol Go store never checked,
        // sends nothing through.
        const std::string test = str(connection, "testStatus");
        // For Yemeksepeti and Migros Yemek a check that never ran does not hold orders back, only
        // a failed one does. Trendyol Go needs an explicit "PASSED", so a null testStatus keeps
        // that store out.
        if (test == "FAILED" || (provider == "UBER_EATS" && test != "PASSED")) {
            continue;
        }
        if (marketplaceStateOf(connection).value("open", false)) {
            stores.push_back(&connection);
        }
    }
    return stores;
}

// Puts together the settings answer that the detail route and most of the settings writes return,
// so the program sees the state as it is after its change. It combines three sources: the
// connection's own fields, the state worked out now, and the kept settings.
Json Cloud::marketplaceSettingsOf(const Json& connection) const
{
    const std::string id = str(connection, "id");
    const std::string provider = str(connection, "provider");
    const auto kept = m_marketplaceSettings.find(id);
    // Without kept settings the defaults of a new connection are shown. They are not stored here,
    // as the method is const.
    const Json settings = kept != m_marketplaceSettings.end() ? *kept : defaultSettings(provider, false);
    Json answer = {{"connectionId", id},
                   {"provider", provider},
                   {"label", connection.value("displayName", Json(providerLabel(provider)))},
                   {"readAt", nowIso()},
                   {"storeName", connection.value("externalStoreName", Json(""))},
                   {"capabilities", capabilitiesOf(provider)},
                   {"state", marketplaceStateOf(connection)},
                   {"unavailable", Json::array()}};
    // The kept settings are merged in at the top level, so a key added to them with the name of a
    // field above would replace that field in the answer.
    for (const auto& [key, value] : settings.items()) {
        answer[key] = value;
    }
    // This has to come after the merge: the kept settings hold a preparationMinutes of 20 of their
    // own, and the connection's value must win. A connection just made with no value given shows
    // 0, not 20.
    answer["preparationMinutes"] = connection.value("preparationMinutes", Json(0));
    if (provider == "YEMEKSEPETI") {
        answer["unavailable"].push_back({{"section", "workingHours"}, {"message", "Çalışma saatleri Yemeksepeti panelinden yönetilir."}});
    }
    return answer;
}

Json Cloud::marketplaceSettingsRow(const Json& connection) const
{
    const std::string provider = str(connection, "provider");
    const bool active = str(connection, "status") == "ACTIVE";
    // "ready" tells whether the connection can be managed, not whether the store is open: a paused
    // store is still ready, and its pause shows in "state". Only Trendyol Go also needs a passed
    // check.
    const bool ready = active && provider != "GETIR_YEMEK" && (provider != "UBER_EATS" || str(connection, "testStatus") == "PASSED");
    std::string reason;
    // The tests run from the broadest cause to the narrowest, so a disabled Getir Yemek connection
    // reads as not connected. What is left for the last branch is an active Trendyol Go store
    // without a passed check. The reason stays empty exactly when the row is ready.
    if (!active) {
        reason = "Bağlı değil";
    } else if (provider == "GETIR_YEMEK") {
        reason = "Getir Yemek artık desteklenmiyor.";
    } else if (!ready) {
        reason = "Bağlantı kontrolü bekleniyor.";
    }
    return {{"connectionId", connection["id"]},
            {"provider", provider},
            {"label", connection.value("displayName", Json(providerLabel(provider)))},
            {"ready", ready},
            {"reason", reason},
            {"state", marketplaceStateOf(connection)},
            {"capabilities", capabilitiesOf(provider)}};
}

void Cloud::installMarketplaces(httplib::Server& server)
{
    using W = Write;
    // The restaurant is capture group 1 in both path patterns. A connection id appended to them is
    // therefore group 2, and an area or payment method after it group 3; the call.id() numbers
    // below rely on this.
    const std::string connections = R"(/integrations/restaurants/([^/]+)/connections)";
    const std::string settings = R"(/integrations/restaurants/([^/]+)/marketplace-settings)";

    // Getir Yemek stays in the catalogue with a retired status although the save below refuses it,
    // so existing connections can still be named and explained.
    route(server, "GET", "/integrations/providers", W::none, [](Call&) {
        return Json::array({
            {{"id", "UBER_EATS"}, {"name", "Trendyol Go"}, {"status", "ACTIVE"}, {"selfServiceTest", true}, {"documentation", nullptr}},
            {{"id", "YEMEKSEPETI"}, {"name", "Yemeksepeti"}, {"status", "ACTIVE"}, {"selfServiceTest", false}, {"documentation", nullptr}},
            {{"id", "MIGROS_YEMEK"},
             {"name", "Migros Yemek"},
             {"status", "ACTIVE"},
             {"selfServiceTest", false},
             {"documentation", "https://www.migrosyemek.com/restoran-basvuru"}},
            {{"id", "GETIR_YEMEK"},
             {"name", "Getir Yemek"},
             {"status", "RETIRED_MIGRATE_TO_UBER"},
             {"selfServiceTest", false},
             {"documentation", nullptr}},
        });
    });

    // The connect dialog's save: a new connection, or the details of an existing one.
    route(server, "PUT", connections, W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const std::string provider = str(call.body, "provider");
        if (provider != "UBER_EATS" && provider != "YEMEKSEPETI" && provider != "MIGROS_YEMEK") {
            throw HttpError(400, "INVALID_PROVIDER", "Bu pazaryerine bağlanılamıyor.");
        }
        const bool hasCredentials = call.body.contains("credentials") && call.body["credentials"].is_object();
        Json* record = nullptr;
        // An empty or missing connectionId means a new connection. With an id the row must exist,
        // and its version is checked before anything is written, so a conflict leaves the
        // connection untouched.
        if (!str(call.body, "connectionId").empty()) {
            record = &marketplaceConnection(str(call.body, "connectionId"));
            checkSettingsVersion(*record, call.body);
        } else {
            if (provider == "UBER_EATS" && !hasCredentials) {
                throw HttpError(400, "CREDENTIALS_REQUIRED", "API anahtarı ve gizli anahtar birlikte girilmeli.");
            }
            const std::string newId = newUuid();
            // Trendyol Go starts as "ACTIVE" because its credentials are judged in this same
            // request; the others start as "PENDING", which keeps them out of storesTakingOrders.
            // The version starts at 0 because the bump at the end of the save makes it 1, the
            // number seeded connections start with.
            m_connections.push_back({{"id", newId},
                                     {"restaurantId", kRestaurantId},
                                     {"provider", provider},
                                     {"displayName", nullptr},
                                     {"externalStoreName", nullptr},
                                     {"externalStoreId", nullptr},
                                     {"status", provider == "UBER_EATS" ? "ACTIVE" : "PENDING"},
                                     {"testStatus", nullptr},
                                     {"storeOpen", true},
                                     {"autoAccept", false},
                                     {"settingsVersion", 0},
                                     {"createdAt", nowIso()},
                                     {"credentialFields", Json::array()},
                                     {"preparationMinutes", 0},
                                     {"pendingVerification", false},
                                     {"failedPackageCount", 0},
                                     {"lastErrorMessage", nullptr},
                                     {"lastTestedAt", nullptr}});
            // The pointer is taken only after the row is in the list, so that the writes below
            // reach the stored connection and not a temporary.
            record = &m_connections.back();
            m_marketplaceSettings[newId] = defaultSettings(provider, false);
            if (provider == "YEMEKSEPETI") {
                (*record)["externalStoreId"] = "VLM-" + sixDigitCode();
            }
        }
        Json& connection = *record;
        // An absent field leaves the stored value alone, so an edit that does not send the minutes
        // does not reset them.
        if (call.body.contains("preparationMinutes")) {
            connection["preparationMinutes"] = call.body["preparationMinutes"];
        }
        if (provider == "UBER_EATS") {
            connection["providerAccountId"] = str(call.body, "providerAccountId");
            const std::string storeId = str(call.body, "externalStoreId");
            connection["externalStoreId"] = storeId;
            // The store's own name: the one the program chose from the discovered list, else the
            // catalogue's name for that number; a store number typed by hand may have neither.
            std::string storeName = str(call.body, "externalStoreName");
            if (storeName.empty()) {
                storeName = tgoStoreName(str(call.body, "providerAccountId"), storeId);
            }
            connection["externalStoreName"] = storeName.empty() ? Json(nullptr) : Json(storeName);
            // A store number typed by hand, such as 999, that has no known name gets "Trendyol Go
            // Mağaza 999" as its display name, while externalStoreName stays null so the two cases
            // can be told apart.
            connection["displayName"] = storeName.empty() ? "Trendyol Go Mağaza " + storeId : storeName;
            // An edit without credentials keeps the fields held and the earlier check result. New
            // credentials replace the result either way: a refused key still saves the connection,
            // but as "FAILED", and storesTakingOrders then skips it. Saving again with another key
            // clears the error.
            if (hasCredentials) {
                // Only which fields are held is kept; the values themselves go nowhere.
                connection["credentialFields"] = Json::array({"apiKey", "apiSecretKey"});
                const bool refused = refusedCredentials(call.body);
                connection["testStatus"] = refused ? "FAILED" : "PASSED";
                connection["lastErrorMessage"] = refused ? Json("Trendyol Go anahtarları doğrulanamadı.") : Json(nullptr);
                connection["lastTestedAt"] = nowIso();
            }
        } else if (provider == "YEMEKSEPETI") {
            if (call.body.contains("vendorCode")) {
                connection["vendorCode"] = str(call.body, "vendorCode");
            }
        } else {
            connection["externalStoreId"] = str(call.body, "externalStoreId");
            connection["displayName"] = "Migros Yemek " + str(call.body, "externalStoreId");
        }
        bumpVersion(connection);
        return connection;
    });

    route(server, "POST", connections + "/UBER_EATS/stores", W::none, [this](Call& call) {
        call.ownRestaurant();
        const qint64 now = nowMs();
        // Drops the times that have left the window before counting. Times are added at the back,
        // so the oldest is at the front and the loop can stop at the first one still inside.
        while (!m_storeDiscoveries.empty() && m_storeDiscoveries.front() <= now - kDiscoveryWindowMs) {
            m_storeDiscoveries.pop_front();
        }
        if (m_storeDiscoveries.size() >= kDiscoveriesPerWindow) {
            // The wait lasts until the oldest counted try leaves the window. With tries at 0, 10
            // and 20 seconds, a fourth at 30 seconds is told to wait 30.0 seconds. The value is
            // always above zero, as the loop above has removed every try whose time is up.
            const qint64 waitMs = m_storeDiscoveries.front() + kDiscoveryWindowMs - now;
            throw HttpError(429, "TGO_STORE_DISCOVERY_RATE_LIMITED", "Çok sık denendi.", {{"retryAfterSeconds", double(waitMs) / 1000.0}});
        }
        // Recorded before the credentials are looked at, so a try with a refused key uses up the
        // limit too. A try turned away by the limit is not recorded and does not lengthen the
        // wait.
        m_storeDiscoveries.push_back(now);
        if (refusedCredentials(call.body)) {
            throw HttpError(400, "TGO_CREDENTIALS_REFUSED", "Trendyol Go anahtarları doğrulanamadı.");
        }
        return tgoStores(str(call.body, "providerAccountId"));
    });

    route(server, "POST", connections + "/" + kConnectionId + "/test", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        checkSettingsVersion(connection, call.body);
        connection["lastTestedAt"] = nowIso();
        // No marketplace is asked: the outcome follows from what is stored. A "FAILED" result
        // stays failed however often it is tested, until the save receives new credentials.
        const bool passed = str(connection, "testStatus") != "FAILED" && str(connection, "status") == "ACTIVE";
        if (str(connection, "provider") == "UBER_EATS" && str(connection, "testStatus") != "FAILED") {
            connection["testStatus"] = "PASSED";
        }
        bumpVersion(connection);
        // The connection goes back with its new version, because the test itself moved it; a
        // caller that kept the old number would get a conflict on its next write.
        return Json {{"passed", passed},
                     {"status", passed ? "PASSED" : "FAILED"},
                     {"message", passed ? Json(nullptr) : connection.value("lastErrorMessage", Json(nullptr))},
                     {"connection", connection}};
    });

    route(server, "POST", connections + "/" + kConnectionId + "/remove", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        // The id is held in its own string because the row, and with it the reference below, is
        // gone after the erase, while the settings still have to be found by that id.
        const std::string connectionId = call.id(2);
        Json& connection = marketplaceConnection(connectionId);
        // Disconnecting comes first, then removing. A connection that is still "PENDING" was never
        // active and can be removed straight away.
        if (str(connection, "status") == "ACTIVE") {
            throw HttpError(409, "MARKETPLACE_CONNECTION_ACTIVE", "Çalışan bir bağlantı kaldırılamaz; önce bağlantıyı kesin.");
        }
        m_connections.erase(
            std::remove_if(m_connections.begin(), m_connections.end(), [&](const Json& row) { return str(row, "id") == connectionId; }),
            m_connections.end());
        // Settings are stored apart from the connections under the same id, so both have to be
        // erased or the settings would outlive their store.
        m_marketplaceSettings.erase(connectionId);
        return Json {{"removed", true}};
    });

    route(server, "POST", connections + "/" + kConnectionId + "/disable", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        checkSettingsVersion(connection, call.body);
        // Only the status changes. The row and its settings stay, so the connection can still be
        // listed, as "Bağlı değil", until it is removed.
        connection["status"] = "DISABLED";
        bumpVersion(connection);
        return connection;
    });

    route(server, "POST", connections + "/" + kConnectionId + "/store-status", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        if (str(connection, "storeClosedBy") == "CENTER") {
            throw HttpError(409, "STORE_CLOSED_BY_CENTER", "Mağazayı takip merkezi kapattı.");
        }
        const bool open = isTrue(call.body, "open");
        connection["storeOpen"] = open;
        // Opening must also end a pause, since marketplaceStateOf looks at the pause before
        // storeOpen and would go on reporting the store as closed. Closing leaves a running pause
        // in place; when it runs out the store stays closed by the restaurant.
        if (open) {
            connection["storePausedUntil"] = nullptr;
        }
        return connection;
    });

    // --- Settings of one connection and of all of them -----------------------------------------------
    route(server, "GET", settings, W::none, [this](Call& call) {
        call.ownRestaurant();
        // The menu page reads the same list to offer the marketplace menus.
        Json rows = Json::array();
        // Connections that are not active are listed too, with ready false and a reason, so the
        // program can show why a store cannot be managed.
        for (const Json& connection : m_connections) {
            rows.push_back(marketplaceSettingsRow(connection));
        }
        return Json {{"readAt", nowIso()}, {"connections", rows}};
    });

    // Runs on all stores: one result record per connection.
    route(server, "POST", settings + "/common/(resume|close|pause)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const std::string action = call.id(2);
        const std::string duration = str(call.body, "duration");
        // Checked before the loop, so a bad duration changes no store at all. Resume and close
        // ignore the duration.
        if (action == "pause" && duration != "ONE_HOUR" && duration != "FOUR_HOURS" && duration != "UNTIL_TOMORROW") {
            throw HttpError(400, "INVALID_DURATION", "Geçersiz süre.");
        }
        // Read once for the whole run, so that all stores paused together come back at the same
        // moment.
        const qint64 now = nowMs();
        Json results = Json::array();
        for (Json& connection : m_connections) {
            const std::string provider = str(connection, "provider");
            // Connections skipped here get no result record, so the number of results can be
            // smaller than the number of connections.
            if (str(connection, "status") != "ACTIVE" || provider == "GETIR_YEMEK") {
                continue;
            }
            Json result = {{"connectionId", connection["id"]},
                           {"provider", provider},
                           {"label", connection.value("displayName", Json(providerLabel(provider)))},
                           {"ok", true},
                           {"message", nullptr}};
            // A store closed by the centre is reported as a failed record and left unchanged,
            // while the run goes on with the others; the request as a whole still succeeds.
            if (str(connection, "storeClosedBy") == "CENTER") {
                result["ok"] = false;
                result["message"] = "Mağazayı takip merkezi kapattı";
            } else if (action == "resume") {
                connection["storeOpen"] = true;
                connection["storePausedUntil"] = nullptr;
            } else if (action == "close") {
                connection["storeOpen"] = false;
            } else {
                // The last case needs no test of its own: the path pattern allows only three
                // actions and the check above only three durations, so what remains is a pause
                // until tomorrow.
                const qint64 until = duration == "ONE_HOUR"     ? now + 60 * kMinute
                                     : duration == "FOUR_HOURS" ? now + 4 * 60 * kMinute
                                                                : tomorrowMorningMs(now);
                connection["storePausedUntil"] = isoAt(until);
            }
            results.push_back(result);
        }
        return Json {{"results", results}};
    });

    const std::string one = settings + "/" + kConnectionId;
    route(server, "GET", one, W::none, [this](Call& call) {
        call.ownRestaurant();
        return marketplaceSettingsOf(marketplaceConnection(call.id(2)));
    });
    // Only the end of the pause is written, not storeOpen, so when the time is up the store falls
    // back to what it was before: open, or closed by the restaurant. A new pause replaces the
    // running one and is counted from now, not added to it.
    route(server, "POST", one + "/pause", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        const std::string duration = str(call.body, "duration");
        const qint64 now = nowMs();
        if (duration == "ONE_HOUR") {
            connection["storePausedUntil"] = isoAt(now + 60 * kMinute);
        } else if (duration == "FOUR_HOURS") {
            connection["storePausedUntil"] = isoAt(now + 4 * 60 * kMinute);
        } else if (duration == "UNTIL_TOMORROW") {
            connection["storePausedUntil"] = isoAt(tomorrowMorningMs(now));
        } else {
            throw HttpError(400, "INVALID_DURATION", "Geçersiz süre.");
        }
        return marketplaceSettingsOf(connection);
    });
    route(server, "POST", one + "/resume", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        // Both fields are reset, as either alone could keep the store closed. A closure by the
        // centre is not touched, and the answer still shows it.
        connection["storePausedUntil"] = nullptr;
        connection["storeOpen"] = true;
        return marketplaceSettingsOf(connection);
    });
    route(server, "PUT", one + "/working-hours", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        // The week is replaced as a whole, so all seven days must be sent even when only one has
        // changed.
        if (!call.body.contains("days") || !call.body["days"].is_array() || call.body["days"].size() != 7) {
            throw HttpError(400, "INVALID_WORKING_HOURS", "Çalışma saatleri okunamadı.");
        }
        Json& kept = m_marketplaceSettings[str(connection, "id")];
        kept["workingHours"] = call.body["days"];
        // Marks the hours as entered. For a new Migros Yemek connection this is what ends the
        // state in which the closed week only means that nobody has filled it in.
        kept["workingHoursSet"] = true;
        return marketplaceSettingsOf(connection);
    });
    route(server, "PUT", one + "/delivery-time", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        const Json& lo = call.body.value("minMinutes", Json());
        const Json& hi = call.body.value("maxMinutes", Json());
        // The type tests must come first, as get<int>() throws on a text or null value. Both ends
        // must be multiples of 5, from 15 to 90, with the minimum truly smaller: 30 to 45 passes,
        // while 32 to 45, 45 to 45 and 10 to 30 are refused.
        if (!lo.is_number_integer() || !hi.is_number_integer() || lo.get<int>() < 15 || hi.get<int>() > 90 || lo.get<int>() >= hi.get<int>()
            || lo.get<int>() % 5 != 0 || hi.get<int>() % 5 != 0) {
            throw HttpError(400, "INVALID_DELIVERY_TIME", "Teslimat süresi geçersiz.");
        }
        m_marketplaceSettings[str(connection, "id")]["deliveryTime"] = {{"minMinutes", lo}, {"maxMinutes", hi}};
        return marketplaceSettingsOf(connection);
    });
    route(server, "POST", one + "/delivery-areas/([^/]+)/status", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        // Of the providers above only Trendyol Go has "TOGGLE". The default "" covers a provider
        // without capabilities, which is then refused like the read-only ones. This comes before
        // the search, so such a store gets the 409 even for an area that does not exist.
        if (capabilitiesOf(str(connection, "provider")).value("deliveryAreas", "") != "TOGGLE") {
            throw HttpError(409, "DELIVERY_AREAS_READ_ONLY", "Bölgeler pazaryeri panelinden değiştirilir.");
        }
        for (Json& area : m_marketplaceSettings[str(connection, "id")]["deliveryAreas"]) {
            if (str(area, "id") == call.id(3)) {
                // The loop variable is a reference, so this changes the kept settings themselves.
                // The request names the switch "active" while the area stores it as "available".
                // Only the changed area is returned, not the whole settings answer.
                area["available"] = isTrue(call.body, "active");
                return area;
            }
        }
        throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    });
    route(server, "POST", one + "/payment-methods/([^/]+)/status", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& connection = marketplaceConnection(call.id(2));
        // Payment methods have no id; the fixed name, such as "MEAL_CARD", is what the path
        // carries, not the Turkish title.
        for (Json& method : m_marketplaceSettings[str(connection, "id")]["paymentMethods"]) {
            if (str(method, "name") == call.id(3)) {
                method["active"] = isTrue(call.body, "active");
                return method;
            }
        }
        throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    });

    // A change made elsewhere (another computer, the marketplace's panel): the connection's
    // version moves, so a write with the older version meets the conflict.
    route(server, "POST", "/sandbox/marketplace-connections/" + kConnectionId + "/touch", W::none, [this](Call& call) {
        Json& connection = marketplaceConnection(call.id(1));
        bumpVersion(connection);
        return connection;
    });
}

} // namespace sandbox
