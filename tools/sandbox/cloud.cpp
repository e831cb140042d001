#include "cloud.h"

#include "rights.h"

#include "base/staff_access.h"
#include "base/text.h"
#include "domain/order_facts.h"

#include <httplib.h>

#include <QString>

#include <algorithm>
#include <chrono>

namespace sandbox {

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr std::size_t kEventLogSize = 1000;
constexpr qint64 kDecisionWindowMs = 10 * kMinute;
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

const char* const kMarketplaces[] = {"UBER_EATS", "YEMEKSEPETI", "GETIR_YEMEK", "MIGROS_YEMEK"};

std::string displayPrefix(const std::string& source)
{
    if (source == "UBER_EATS") return "TGO";
    if (source == "YEMEKSEPETI") return "YS";
    if (source == "GETIR_YEMEK") return "GY";
    if (source == "MIGROS_YEMEK") return "MY";
    if (source == "ORDER_SITE") return "WEB";
    return "TEL";
}

std::string storeName(const std::string& source)
{
    if (source == "UBER_EATS") return "Trendyol Go Kadıköy";
    if (source == "YEMEKSEPETI") return "Yemeksepeti Moda";
    if (source == "GETIR_YEMEK") return "Getir Yemek Kadıköy";
    if (source == "MIGROS_YEMEK") return "Migros Yemek Kadıköy";
    return {};
}

bool usesReasonList(const Json& order)
{
    for (const char* key : {"source", "marketplaceProvider"}) {
        const std::string value = str(order, key);
        if (value == "UBER_EATS" || value == "GETIR_YEMEK") {
            return true;
        }
    }
    return false;
}

/// An integer field of a body: present, a whole number, within bounds; else a 400.
qint64 wholeNumber(const Json& body, const char* key, qint64 low, qint64 high)
{
    const auto it = body.find(key);
    if (it == body.end() || !(it->is_number_integer() || it->is_number_unsigned())) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Eksik ya da hatalı alan: ") + key + ".");
    }
    const qint64 value = it->get<qint64>();
    if (value < low || value > high) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Alan izin verilen aralıkta değil: ") + key + ".");
    }
    return value;
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool isWriteMethod(const std::string& method) { return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE"; }

// The cloud's base address ends in "/v1"; the sandbox answers with and without it, so a base of
// either form works.
const std::string kVersionPrefix = "(?:/v1)?";

const std::string kAccessTokenPrefix = "sbx-at-";
const std::string kRefreshTokenPrefix = "sbx-rt-";

} // namespace

struct Cloud::Stream {
    qint64 lastSeq = 0;
    std::string pending;
    std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
};

Cloud::Cloud(CloudOptions options) : m_options(std::move(options)) { seedState(); }

Cloud::~Cloud() { stop(); }

void Cloud::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_eventsChanged.notify_all();
}

void Cloud::setHubPort(int port)
{
    std::lock_guard lock(m_mutex);
    m_options.hubPort = port;
}

// ---------------------------------------------------------------------------------------------
// Seed

void Cloud::seedState()
{
    for (const SeedStaff& staff : seedStaff()) {
        m_accounts.push_back({staff, m_options.seedPassword, true, false});
    }
    m_accounts.push_back({{"c0a80001-0000-4000-8000-000000000108", kRejectedEmail, "Rana Reddedilen", "CASHIER", {}},
                          m_options.seedPassword, true, true});
    m_accounts.push_back({{"c0a80001-0000-4000-8000-000000000109", kInvitedEmail, "Deniz Davetli", "WAITER", {}}, "", false, false});
    const std::string invitation = sixDigitCode();
    m_invitationCodes[kInvitedEmail] = invitation;
    m_outbox.push_back({{"to", kInvitedEmail}, {"kind", "STAFF_INVITATION"}, {"code", invitation}, {"sentAt", nowIso()}});

    m_centers = Json::array({
        {{"id", kCenterId}, {"name", kCenterName}, {"logoUrl", nullptr}, {"operationsSetupStatus", "COMPLETED"},
         {"phone", "+902165550000"}},
    });
    m_restaurants = Json::array({
        {{"id", kRestaurantId}, {"centerId", kCenterId}, {"name", kRestaurantName}, {"status", "ACTIVE"},
         {"phone", "+902165551234"}, {"selfDeliveryEnabled", true},
         {"address", {{"fullText", "Caferağa Mah. General Asım Gündüz Cad. No:20, Kadıköy/İstanbul"},
                      {"point", {{"lat", 40.9871}, {"lng", 29.0267}}}}},
         {"receiptSettings", {{"autoPrint", false}}}, {"updatedAt", nowIso()}},
        // Another restaurant of the same center: the client must ignore it.
        {{"id", kOtherRestaurantId}, {"centerId", kCenterId}, {"name", "Komşu Pide Salonu"}, {"status", "ACTIVE"},
         {"selfDeliveryEnabled", false}, {"updatedAt", nowIso()}},
    });
    // The center's tariff, the same one its service-fee statement charges by.
    m_restaurants[0].update(seedRestaurantTariff());
    const qint64 now = nowMs();
    for (const SeedCustomer& customer : seedCustomers()) {
        m_customers.push_back({{"id", customer.id}, {"restaurantId", kRestaurantId}, {"fullName", customer.fullName},
                               {"phone", customer.phone},
                               {"addresses", Json::array({{{"id", customer.id + "-home"}, {"label", "Ev"},
                                                           {"fullText", customer.address},
                                                           {"point", {{"lat", customer.lat}, {"lng", customer.lng}}}}})},
                               {"createdAt", isoAt(now - 30LL * 24 * 60 * kMinute)}});
    }
    // An anonymised customer: the workspace leaves it out.
    m_customers.push_back({{"id", "c0a80001-0000-4000-8000-000000000499"}, {"restaurantId", kRestaurantId},
                           {"fullName", "Anonim"}, {"phone", "anonim:7f3a"}, {"addresses", Json::array()},
                           {"createdAt", isoAt(now - 60LL * 24 * 60 * kMinute)}});
    m_couriers = Json::array({
        {{"id", "c0a80001-0000-4000-8000-000000000501"}, {"fullName", "Kemal Kurye"}, {"phone", "+905320000001"},
         {"centerId", kCenterId}, {"status", "AVAILABLE"}},
        {{"id", "c0a80001-0000-4000-8000-000000000502"}, {"fullName", "Kübra Kurye"}, {"phone", "+905320000002"},
         {"centerId", kCenterId}, {"status", "ON_DELIVERY"}},
    });
    int index = 0;
    for (const char* provider : kMarketplaces) {
        ++index;
        m_connections.push_back({{"id", "c0a80001-0000-4000-8000-00000000060" + std::to_string(index)},
                                 {"restaurantId", kRestaurantId}, {"provider", provider},
                                 {"displayName", storeName(provider)}, {"externalStoreName", storeName(provider)},
                                 {"externalStoreId", std::to_string(400100 + index)}, {"status", "ACTIVE"},
                                 {"storeStatus", "OPEN"}, {"autoAccept", false}});
    }
    seedMarketplaces();
    m_broadcasts = Json::array({
        {{"id", "c0a80001-0000-4000-8000-000000000701"}, {"audience", "RESTAURANTS"}, {"title", "Hoş geldiniz"},
         {"body", "Bu bir deneme ortamıdır; siparişler kendiliğinden gelir."}, {"publishedAt", isoAt(now - 2 * 60 * kMinute)},
         {"readAt", nullptr}},
    });
    seedOrders();
    seedMenu();
    seedOrderSite();
    seedCustomerBook();
}

Json Cloud::makeOrder(const std::string& source, qint64 createdAtMs)
{
    const std::vector<SeedProduct> products = activeSeedProducts();
    const auto& customers = seedCustomers();
    const SeedCustomer& customer = customers[static_cast<std::size_t>(randomBetween(0, int(customers.size()) - 1))];
    Json items = Json::array();
    qint64 total = 0;
    const int lineCount = randomBetween(1, 3);
    for (int i = 0; i < lineCount; ++i) {
        const SeedProduct& product = products[static_cast<std::size_t>(randomBetween(0, int(products.size()) - 1))];
        const int quantity = randomBetween(1, 2);
        items.push_back({{"productId", product.id}, {"productName", product.name}, {"name", product.name},
                         {"quantity", quantity}, {"unitPriceKurus", product.priceKurus},
                         {"totalKurus", product.priceKurus * quantity}, {"options", Json::array()}, {"note", nullptr}});
        total += product.priceKurus * quantity;
    }
    const bool marketplace = source != "MANUAL" && source != "ORDER_SITE";
    Json order = Json::object();
    order["id"] = newUuid();
    order["displayCode"] = displayPrefix(source) + "-" + std::to_string(m_nextDisplayNumber++);
    order["restaurantId"] = kRestaurantId;
    order["centerId"] = kCenterId;
    order["fulfillingCenterId"] = nullptr;
    order["status"] = "CREATED";
    order["source"] = source;
    order["marketplaceProvider"] = marketplace ? Json(source) : Json(nullptr);
    order["marketplaceDecision"] = marketplace ? Json("PENDING") : Json(nullptr);
    order["marketplaceDecisionDeadlineAt"] = marketplace ? Json(isoAt(createdAtMs + kDecisionWindowMs)) : Json(nullptr);
    order["marketplaceFulfillment"] = nullptr;
    order["marketplaceDeliveryType"] = marketplace ? Json("STORE") : Json(nullptr);
    order["marketplaceStoreName"] = marketplace ? Json(storeName(source)) : Json(nullptr);
    order["marketplacePackageStatus"] = nullptr;
    order["customerId"] = customer.id;
    order["pickup"] = {{"fullText", "Caferağa Mah. General Asım Gündüz Cad. No:20, Kadıköy/İstanbul"},
                       {"point", {{"lat", 40.9871}, {"lng", 29.0267}}}};
    order["dropoff"] = {{"fullText", customer.address}, {"deliveryNote", "Zili çalmayın, arayın."},
                        {"point", {{"lat", customer.lat}, {"lng", customer.lng}}}};
    order["items"] = items;
    order["description"] = nullptr;
    order["notes"] = source == "ORDER_SITE" ? Json("Acısız olsun lütfen") : Json(nullptr);
    order["orderAmountKurus"] = total;
    order["deliveryFeeKurus"] = seedFeeBandOf(seedRouteMeters(customer.lat, customer.lng)).feeKurus;
    order["collectionMethod"] = marketplace ? "NONE" : "CASH";
    order["collectionAmountKurus"] = marketplace ? 0 : total;
    if (source == "ORDER_SITE") {
        order["subtotalKurus"] = total;
        order["customerDeliveryFeeKurus"] = 0;
        order["paymentKind"] = "CASH";
        order["customerNote"] = "Acısız olsun lütfen";
        order["customerPhone"] = customer.phone;
    }
    order["isScheduled"] = false;
    order["preparationTimeEditable"] = true;
    order["preparationTimeExtendable"] = true;
    order["readyAt"] = nullptr;
    order["preparedAt"] = nullptr;
    order["pickedUpAt"] = nullptr;
    order["deliveredAt"] = nullptr;
    order["cancelledAt"] = nullptr;
    order["activeCourierId"] = nullptr;
    order["courierRating"] = nullptr;
    order["courierPoolPublishedAt"] = nullptr;
    order["sharedToPool"] = false;
    order["splitGroupId"] = nullptr;
    order["returnFlow"] = nullptr;
    order["createdAt"] = isoAt(createdAtMs);
    order["updatedAt"] = isoAt(createdAtMs);
    order["version"] = 1;
    return order;
}

void Cloud::seedOrders()
{
    const qint64 now = nowMs();
    // Live board: one waiting for a decision, one preparing, one packed, one with a courier.
    Json pending = makeOrder("UBER_EATS", now - 2 * kMinute);
    m_orders.push_back(pending);

    Json preparing = makeOrder("YEMEKSEPETI", now - 12 * kMinute);
    preparing["marketplaceDecision"] = "ACCEPTED";
    preparing["readyAt"] = isoAt(now + 8 * kMinute);
    preparing["version"] = 2;
    m_orders.push_back(preparing);

    Json packed = makeOrder("ORDER_SITE", now - 25 * kMinute);
    packed["readyAt"] = isoAt(now - 5 * kMinute);
    packed["preparedAt"] = isoAt(now - 6 * kMinute);
    packed["version"] = 3;
    m_orders.push_back(packed);

    Json assigned = makeOrder("MANUAL", now - 30 * kMinute);
    assigned["status"] = "ASSIGNED";
    assigned["activeCourierId"] = m_couriers[0]["id"];
    assigned["readyAt"] = isoAt(now + 3 * kMinute);
    assigned["version"] = 4;
    m_orders.push_back(assigned);

    // History of the last days.
    for (int day = 1; day <= 3; ++day) {
        Json delivered = makeOrder(kMarketplaces[day % 4], now - day * 24 * 60 * kMinute);
        delivered["marketplaceDecision"] = "ACCEPTED";
        delivered["status"] = "DELIVERED";
        delivered["activeCourierId"] = m_couriers[1]["id"];
        delivered["preparedAt"] = isoAt(now - day * 24 * 60 * kMinute + 15 * kMinute);
        delivered["pickedUpAt"] = isoAt(now - day * 24 * 60 * kMinute + 20 * kMinute);
        delivered["deliveredAt"] = isoAt(now - day * 24 * 60 * kMinute + 40 * kMinute);
        delivered["version"] = 6;
        m_orders.push_back(delivered);
    }
    Json cancelled = makeOrder("GETIR_YEMEK", now - 26 * 60 * kMinute);
    cancelled["marketplaceDecision"] = "REJECTED";
    cancelled["status"] = "CANCELLED";
    cancelled["cancelledAt"] = isoAt(now - 26 * 60 * kMinute + 2 * kMinute);
    cancelled["version"] = 2;
    m_orders.push_back(cancelled);
}

void Cloud::addMarketplaceOrder()
{
    std::lock_guard lock(m_mutex);
    const char* provider = kMarketplaces[randomBetween(0, 3)];
    Json order = makeOrder(provider, nowMs());
    m_orders.push_back(order);
    announceOrder(order, "NEW", "");
}

// ---------------------------------------------------------------------------------------------
// Accounts and tokens

Cloud::Account* Cloud::accountByEmail(const std::string& email)
{
    const QString wanted = QString::fromStdString(email).trimmed().toLower();
    for (Account& account : m_accounts) {
        if (QString::fromStdString(account.staff.email).toLower() == wanted) {
            return &account;
        }
    }
    return nullptr;
}

Cloud::Account* Cloud::accountById(const std::string& userId)
{
    for (Account& account : m_accounts) {
        if (account.staff.id == userId) {
            return &account;
        }
    }
    return nullptr;
}

std::optional<SeedStaff> Cloud::staffMember(const std::string& userId) const
{
    std::lock_guard lock(m_mutex);
    for (const Account& account : m_accounts) {
        if (account.staff.id == userId && account.active && !account.rejected) {
            return account.staff;
        }
    }
    return std::nullopt;
}

Json Cloud::userJson(const SeedStaff& staff) const
{
    return {{"id", staff.id},
            {"email", staff.email},
            {"fullName", staff.fullName},
            {"role", "RESTAURANT_STAFF"},
            {"restaurantId", kRestaurantId},
            {"centerId", kCenterId},
            {"restaurantStaffRole", staff.role},
            {"kitchenStationIds", staff.kitchenStationIds}};
}

Json Cloud::issueTokens(const std::string& userId)
{
    const qint64 now = nowMs();
    const std::string access = kAccessTokenPrefix + randomHex(24);
    const std::string refresh = kRefreshTokenPrefix + randomHex(24);
    m_accessTokens[access] = {userId, now + m_options.accessTokenTtlMs};
    m_refreshTokens[refresh] = {userId, now + m_options.refreshTokenTtlMs};
    return {{"accessToken", access},
            {"accessTokenExpiresAt", isoAt(now + m_options.accessTokenTtlMs)},
            {"refreshToken", refresh},
            {"refreshTokenExpiresAt", isoAt(now + m_options.refreshTokenTtlMs)}};
}

Json Cloud::signInAnswer(const Account& account)
{
    return {{"user", userJson(account.staff)}, {"tokens", issueTokens(account.staff.id)}};
}

Cloud::Caller Cloud::authenticate(const httplib::Request& request)
{
    const std::string header = request.get_header_value("Authorization");
    static const std::string kBearer = "Bearer ";
    if (header.rfind(kBearer, 0) != 0 || header.size() == kBearer.size()) {
        throw HttpError(401, "UNAUTHENTICATED", "Oturumunuz kapandı. Yeniden giriş yapın.");
    }
    const auto it = m_accessTokens.find(header.substr(kBearer.size()));
    if (it == m_accessTokens.end()) {
        throw HttpError(401, "TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
    }
    if (it->second.expiresAtMs <= nowMs()) {
        m_accessTokens.erase(it);
        throw HttpError(401, "TOKEN_EXPIRED", "Oturumunuzun süresi doldu. Yeniden giriş yapın.");
    }
    const Account* account = accountById(it->second.userId);
    if (!account || !account->active || account->rejected) {
        throw HttpError(401, "TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
    }
    return {account->staff};
}

void Cloud::admit(const Caller& caller, const std::string& method, const std::string& pattern, const httplib::Request& request,
                  const Json& body) const
{
    const std::vector<Right> rows = rowsOf(cloudRights(), method, pattern);
    const Right* row = decidingRow(rows, [&](const std::string& key) -> std::optional<std::string> {
        if (request.has_param(key)) return request.get_param_value(key);
        if (body.is_object() && body.contains(key) && body[key].is_string()) return body[key].get<std::string>();
        return std::nullopt;
    });
    const Json settings = m_posConfig.is_object() ? m_posConfig.value("settings", Json()) : Json();
    if (!admits(row, caller.staff.role, permissionsOf(caller.staff.role, settings))) {
        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
    }
}

void Cloud::noteServed(const std::string& method, const std::string& pattern) { m_served.emplace_back(method, pattern); }

void Cloud::serveOpenFile(httplib::Server& server, const std::string& pattern, RawHandler handler)
{
    noteServed("GET", pattern);
    const std::vector<Right> rows = rowsOf(cloudRights(), "GET", pattern);
    const bool open = rows.size() == 1 && rows.front().gate == Gate::open;
    server.Get(kVersionPrefix + pattern, [open, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        if (!open) {
            // Not listed as a public file: refused to everyone until the table says otherwise.
            response.status = 403;
            response.set_content(errorBody(HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.")).dump(), "application/json");
            return;
        }
        handler(request, response);
    });
}

std::optional<PairTicket> Cloud::takePairTicket(const std::string& ticket, const std::string& deviceId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pairTickets.find(ticket);
    if (it == m_pairTickets.end()) {
        return std::nullopt;
    }
    PairTicket found = it->second;
    m_pairTickets.erase(it);
    if (found.expiresAtMs <= nowMs() || found.deviceId != deviceId) {
        return std::nullopt;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Request pipeline

void Cloud::route(httplib::Server& server, const char* method, const std::string& pattern, Write write, Handler handler)
{
    noteServed(method, pattern);
    const std::vector<Right> rows = rowsOf(cloudRights(), method, pattern);
    // A route is open only when its one row says so; anything else asks for a session first.
    const bool open = rows.size() == 1 && rows.front().gate == Gate::open;
    auto wrapped = [this, open, routeMethod = std::string(method), pattern, write, handler = std::move(handler)](
                       const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        std::string idempotencySlot;
        std::string fingerprint;
        try {
            Call call{request, Json::object(), std::nullopt};
            if (isWriteMethod(request.method)) {
                if (request.body.empty()) {
                    call.body = Json::object();
                } else {
                    Json parsed = Json::parse(request.body, nullptr, false);
                    if (parsed.is_discarded() || !parsed.is_object()) {
                        throw HttpError(400, "INVALID_BODY", "Gönderilen bilgi okunamadı.");
                    }
                    call.body = std::move(parsed);
                }
            }
            if (!open) {
                call.caller = authenticate(request);
                admit(*call.caller, routeMethod, pattern, request, call.body);
            }
            const bool keyed = write == Write::idempotent || (write == Write::optional && request.has_header("Idempotency-Key"));
            if (keyed) {
                const std::string key = request.get_header_value("Idempotency-Key");
                if (key.empty()) {
                    throw HttpError(400, "IDEMPOTENCY_KEY_REQUIRED", "İşlem anahtarı eksik; işlem yapılmadı.");
                }
                if (key.size() > 200) {
                    throw HttpError(400, "IDEMPOTENCY_KEY_REQUIRED", "İşlem anahtarı çok uzun; işlem yapılmadı.");
                }
                idempotencySlot = (call.caller ? call.caller->staff.id : std::string()) + "\n" + key;
                fingerprint = request.method + " " + request.path + "\n" + call.body.dump();
                const auto stored = m_idempotent.find(idempotencySlot);
                if (stored != m_idempotent.end()) {
                    if (stored->second.fingerprint != fingerprint) {
                        throw HttpError(409, "IDEMPOTENCY_KEY_REUSED", "Bu işlem anahtarı başka bir işlemde kullanıldı.");
                    }
                    response.status = stored->second.status;
                    response.set_header("Idempotent-Replayed", "true");
                    response.set_content(stored->second.body, "application/json");
                    return;
                }
            }
            Json data = handler(call);
            const std::string body = Json{{"data", std::move(data)}}.dump();
            response.status = 200;
            response.set_content(body, "application/json");
            if (!idempotencySlot.empty()) {
                m_idempotent[idempotencySlot] = {fingerprint, 200, body};
            }
        } catch (const HttpError& error) {
            response.status = error.status;
            response.set_content(errorBody(error).dump(), "application/json");
        }
    };
    const std::string m = method;
    const std::string full = kVersionPrefix + pattern;
    if (m == "GET") {
        server.Get(full, wrapped);
    } else if (m == "POST") {
        server.Post(full, wrapped);
    } else if (m == "PUT") {
        server.Put(full, wrapped);
    } else if (m == "PATCH") {
        server.Patch(full, wrapped);
    } else {
        server.Delete(full, wrapped);
    }
}

Json Cloud::pageOf(const std::vector<Json>& rows, const httplib::Request& request, int defaultLimit) const
{
    auto number = [&](const char* name, qint64 fallback) -> qint64 {
        if (!request.has_param(name)) {
            return fallback;
        }
        const auto parsed = core::parseWholeNumber(QString::fromStdString(request.get_param_value(name)));
        if (!parsed || *parsed < 0) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Sayfa bilgisi hatalı: ") + name + ".");
        }
        return *parsed;
    };
    const qint64 limit = std::clamp<qint64>(number("limit", defaultLimit), 1, 200);
    const qint64 offset = number("offset", 0);
    Json items = Json::array();
    for (qint64 i = offset; i < static_cast<qint64>(rows.size()) && i < offset + limit; ++i) {
        items.push_back(rows[static_cast<std::size_t>(i)]);
    }
    return {{"items", items}, {"total", rows.size()}, {"offset", offset}, {"limit", limit}};
}

// ---------------------------------------------------------------------------------------------
// Orders

Json& Cloud::orderById(const std::string& id)
{
    for (Json& order : m_orders) {
        if (str(order, "id") == id) {
            return order;
        }
    }
    throw HttpError(404, "ORDER_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
}

Json& Cloud::restaurantOrder(const std::string& restaurantId, const std::string& id)
{
    Json& order = orderById(id);
    if (str(order, "restaurantId") != restaurantId) {
        throw HttpError(404, "ORDER_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    }
    return order;
}

void Cloud::bump(Json& order)
{
    order["version"] = order.value("version", 1) + 1;
    order["updatedAt"] = nowIso();
}

void Cloud::checkVersion(const Json& order, const Json& body)
{
    const auto it = body.find("expectedVersion");
    if (it == body.end() || it->is_null()) {
        throw HttpError(400, "EXPECTED_VERSION_REQUIRED", "Sipariş sürümü eksik; sayfayı yenileyin.");
    }
    if (!(it->is_number_integer() || it->is_number_unsigned())) {
        throw HttpError(400, "VALIDATION_ERROR", "Sipariş sürümü okunamadı.");
    }
    if (it->get<qint64>() != order.value("version", qint64(1))) {
        throw HttpError(409, "ORDER_VERSION_CONFLICT", "Sipariş başka bir yerde değişti. Yenileyin.",
                        {{"currentVersion", order.value("version", qint64(1))}});
    }
}

void Cloud::publish(const std::string& type, Json payload)
{
    Event event;
    event.seq = m_nextEventSeq++;
    event.type = type;
    event.data = {{"id", "evt-" + std::to_string(event.seq)}, {"type", type}, {"createdAt", nowIso()}, {"payload", std::move(payload)}};
    m_events.push_back(std::move(event));
    while (m_events.size() > kEventLogSize) {
        m_events.pop_front();
    }
    m_eventsChanged.notify_all();
}

void Cloud::announceOrder(const Json& order, const char* kind, const std::string& actorUserId)
{
    publish("order.status.updated", {{"id", order["id"]},
                                     {"orderId", order["id"]},
                                     {"restaurantId", order["restaurantId"]},
                                     {"status", order["status"]},
                                     {"marketplaceDecision", order["marketplaceDecision"]},
                                     {"notificationKind", kind},
                                     {"actorUserId", actorUserId.empty() ? Json(nullptr) : Json(actorUserId)}});
}

Json Cloud::orderHistory(const httplib::Request& request) const
{
    const std::string scope = request.has_param("scope") ? request.get_param_value("scope") : "ALL";
    if (scope != "ACTIVE" && scope != "ALL" && scope != "HISTORY") {
        throw HttpError(400, "VALIDATION_ERROR", "Liste kapsamı tanınmadı.");
    }
    const QString query = request.has_param("q") ? core::searchKey(QString::fromStdString(request.get_param_value("q")).trimmed())
                                                 : QString();
    std::optional<qint64> from;
    std::optional<qint64> to;
    for (auto [name, slot] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
        if (request.has_param(name)) {
            *slot = parseIso(Json(request.get_param_value(name)));
            if (!*slot) {
                throw HttpError(400, "VALIDATION_ERROR", std::string("Tarih okunamadı: ") + name + ".");
            }
        }
    }
    const std::string status = request.has_param("status") ? request.get_param_value("status") : "";
    const std::string source = request.has_param("source") ? request.get_param_value("source") : "";

    std::vector<Json> rows;
    for (const Json& order : m_orders) {
        if (str(order, "restaurantId") != kRestaurantId) {
            continue;
        }
        const bool active = core::activeOrder(order);
        if ((scope == "ACTIVE" && !active) || (scope == "HISTORY" && active)) {
            continue;
        }
        if (!status.empty() && str(order, "status") != status) continue;
        if (!source.empty() && str(order, "source") != source) continue;
        const auto created = parseIso(order["createdAt"]);
        if (from && (!created || *created < *from)) continue;
        if (to && (!created || *created > *to)) continue;
        if (!query.isEmpty()) {
            QString haystack = QString::fromStdString(str(order, "displayCode")) + ' ' +
                               QString::fromStdString(str(order.value("dropoff", Json::object()), "fullText"));
            for (const Json& customer : m_customers) {
                if (str(customer, "id") == str(order, "customerId")) {
                    haystack += ' ' + QString::fromStdString(str(customer, "fullName")) + ' ' +
                                QString::fromStdString(str(customer, "phone"));
                }
            }
            for (const Json& item : order.value("items", Json::array())) {
                haystack += ' ' + QString::fromStdString(str(item, "name"));
            }
            if (!core::searchKey(haystack).contains(query)) continue;
        }
        rows.push_back(order);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return str(a, "createdAt") > str(b, "createdAt"); });
    return pageOf(rows, request, scope == "ACTIVE" ? 200 : 10);
}

Json Cloud::decide(Call& call, const std::string& orderId)
{
    Json& order = restaurantOrder(kRestaurantId, orderId);
    const std::string decision = str(call.body, "decision");
    if (decision != "ACCEPT" && decision != "REJECT") {
        throw HttpError(400, "VALIDATION_ERROR", "Karar ACCEPT ya da REJECT olmalı.");
    }
    if (!core::pendingMarketplace(order)) {
        throw HttpError(409, "ORDER_DECISION_CLOSED", "Bu sipariş için karar zaten verilmiş.");
    }
    if (decision == "ACCEPT") {
        const qint64 minutes = wholeNumber(call.body, "preparationMinutes", 1, 240);
        order["marketplaceDecision"] = "ACCEPTED";
        order["readyAt"] = isoAt(nowMs() + minutes * kMinute);
        order["preparationMinutes"] = minutes;
    } else {
        if (usesReasonList(order)) {
            const qint64 reasonId = wholeNumber(call.body, "tgoReasonId", 0, 100000);
            static const std::set<qint64> kReasons = {621, 622, 623, 624, 626, 627};
            if (!kReasons.contains(reasonId)) {
                throw HttpError(400, "VALIDATION_ERROR", "Ret nedeni tanınmadı.");
            }
            order["rejectionReasonId"] = reasonId;
        }
        const std::string reason = trimmed(str(call.body, "reason"));
        if (QString::fromStdString(reason).size() < 3) {
            throw HttpError(400, "VALIDATION_ERROR", "Ret açıklaması en az 3 karakter olmalı.");
        }
        order["marketplaceDecision"] = "REJECTED";
        order["status"] = "CANCELLED";
        order["cancelledAt"] = nowIso();
        order["rejectionReason"] = reason;
    }
    bump(order);
    announceOrder(order, "UPDATED", call.caller->staff.id);
    return {{"order", order}, {"marketplaceFeedback", {{"status", "CONFIRMED"}, {"message", nullptr}}}};
}

Json Cloud::orderAction(Call& call, const std::string& orderId, const std::string& action)
{
    Json& order = restaurantOrder(kRestaurantId, orderId);
    checkVersion(order, call.body);
    const qint64 now = nowMs();
    auto refuse = [](const char* code, const char* message) { return HttpError(409, code, message); };

    if (action == "prepared") {
        if (!core::canPrepare(order)) throw refuse("ORDER_NOT_PREPARABLE", "Bu sipariş paket hazır yapılamaz.");
        order["preparedAt"] = isoAt(now);
    } else if (action == "preparation-time") {
        const qint64 minutes = wholeNumber(call.body, "preparationMinutes", 1, 240);
        if (!core::canAdjustPreparation(order)) throw refuse("PREPARATION_LOCKED", "Bu siparişin hazırlık süresi değiştirilemez.");
        order["readyAt"] = isoAt(now + minutes * kMinute);
        order["preparationMinutes"] = minutes;
    } else if (action == "preparation-extension") {
        const qint64 minutes = wholeNumber(call.body, "additionalMinutes", 1, 120);
        if (!core::canAdjustPreparation(order)) throw refuse("PREPARATION_LOCKED", "Bu siparişin hazırlık süresi değiştirilemez.");
        const auto readyAt = parseIso(order["readyAt"]);
        if (!readyAt) throw refuse("PREPARATION_NOT_SET", "Önce hazırlık süresi verin.");
        if (order.value("preparationTimeExtendable", true) == false) {
            throw refuse("PREPARATION_NOT_EXTENDABLE", "Bu siparişin hazırlık süresi uzatılamaz.");
        }
        order["readyAt"] = isoAt(std::max(*readyAt, now) + minutes * kMinute);
    } else if (action == "self-delivery") {
        if (m_restaurants[0].value("selfDeliveryEnabled", false) != true) {
            throw refuse("SELF_DELIVERY_DISABLED", "Restoranınızda kendi teslimatınız kapalı.");
        }
        const std::string status = str(order, "status");
        static const std::set<std::string> kStartable = {"CREATED", "SCHEDULED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP"};
        const bool startable = order["marketplaceFulfillment"].is_null() && order["pickedUpAt"].is_null() &&
                               kStartable.contains(status) && order["returnFlow"].is_null() &&
                               (str(order, "source") == "MANUAL" || str(order, "marketplaceDecision") != "PENDING");
        if (!startable) throw refuse("SELF_DELIVERY_NOT_ALLOWED", "Bu sipariş için kendi teslimatınız başlatılamaz.");
        order["marketplaceFulfillment"] = "RESTAURANT_SELF";
        order["selfDeliveryStartedAt"] = isoAt(now);
        order["activeCourierId"] = nullptr;
        if (status != "CREATED" && status != "SCHEDULED") {
            order["status"] = "CREATED";
        }
    } else if (action == "self-delivery/status") {
        const std::string next = str(call.body, "status");
        const std::string status = str(order, "status");
        if (str(order, "marketplaceFulfillment") != "RESTAURANT_SELF") {
            throw refuse("SELF_DELIVERY_STEP_INVALID", "Bu sipariş kendi teslimatınızda değil.");
        }
        if (next == "PICKED_UP" && (status == "CREATED" || status == "SCHEDULED")) {
            order["status"] = "PICKED_UP";
            order["pickedUpAt"] = isoAt(now);
        } else if (next == "DELIVERED" && status == "PICKED_UP") {
            order["status"] = "DELIVERED";
            order["deliveredAt"] = isoAt(now);
        } else if (next != "PICKED_UP" && next != "DELIVERED") {
            throw HttpError(400, "VALIDATION_ERROR", "Teslimat adımı PICKED_UP ya da DELIVERED olmalı.");
        } else {
            throw refuse("SELF_DELIVERY_STEP_INVALID", "Bu teslimat adımı şu an yapılamaz.");
        }
    } else if (action == "split") {
        const qint64 count = wholeNumber(call.body, "courierCount", 2, 5);
        if (!core::canSplit(order)) throw refuse("ORDER_NOT_SPLITTABLE", "Bu sipariş bölünemez.");
        order["splitGroupId"] = newUuid();
        order["courierCount"] = count;
    } else if (action == "courier-rating") {
        const qint64 rating = wholeNumber(call.body, "rating", 1, 5);
        if (!core::canRateCourier(order)) throw refuse("COURIER_NOT_RATEABLE", "Bu siparişin kuryesi değerlendirilemez.");
        order["courierRating"] = rating;
    } else {
        throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    }
    bump(order);
    announceOrder(order, "UPDATED", call.caller->staff.id);
    return {{"order", order}};
}

Json Cloud::postMessage(Call& call, const std::string& orderId)
{
    const Json& order = restaurantOrder(kRestaurantId, orderId);
    const std::string channel = str(call.body, "channel");
    const std::string participant = str(call.body, "expectedParticipantId");
    const std::string text = trimmed(str(call.body, "body"));
    if (channel != "RESTAURANT_CENTER" && channel != "RESTAURANT_COURIER") {
        throw HttpError(400, "VALIDATION_ERROR", "Konuşma kanalı tanınmadı.");
    }
    if (!core::activeOrder(order)) {
        throw HttpError(409, "ORDER_CONVERSATION_CLOSED", "Sipariş kapandığı için yazışma kapandı.");
    }
    if (text.empty() || QString::fromStdString(text).size() > 2000) {
        throw HttpError(400, "VALIDATION_ERROR", "Mesaj 1 ile 2000 karakter arasında olmalı.");
    }
    std::string expected;
    if (channel == "RESTAURANT_COURIER") {
        expected = str(order, "activeCourierId");
    } else {
        expected = str(order, "fulfillingCenterId");
        if (expected.empty()) expected = str(order, "centerId");
    }
    if (expected.empty() || participant != expected) {
        throw HttpError(409, "PARTICIPANT_CHANGED", "Konuşmanın karşı tarafı değişti. Yenileyin.");
    }
    const Json message = addMessage(order, channel, participant, text, call.caller->staff.id, "RESTAURANT_STAFF", nowMs());
    queueReply(message);
    publish("order.message.created", {{"orderId", orderId},
                                      {"restaurantId", kRestaurantId},
                                      {"channel", channel},
                                      {"courierId", channel == "RESTAURANT_COURIER" ? Json(participant) : Json(nullptr)},
                                      {"centerId", channel == "RESTAURANT_CENTER" ? Json(participant) : Json(nullptr)},
                                      {"senderUserId", call.caller->staff.id},
                                      {"senderRole", "RESTAURANT_STAFF"},
                                      {"body", text}});
    return {{"message", message}};
}

// ---------------------------------------------------------------------------------------------
// Realtime stream

bool Cloud::pumpStream(Stream& stream, httplib::DataSink& sink)
{
    if (stream.pending.empty()) {
        std::unique_lock lock(m_mutex);
        const auto hasNews = [&] { return m_stopping || (!m_events.empty() && m_events.back().seq > stream.lastSeq); };
        m_eventsChanged.wait_for(lock, std::chrono::seconds(1), hasNews);
        if (m_stopping) {
            return false;
        }
        for (const Event& event : m_events) {
            if (event.seq > stream.lastSeq) {
                stream.pending += "id: " + event.data["id"].get<std::string>() + "\nevent: " + event.type +
                                  "\ndata: " + event.data.dump() + "\n\n";
                stream.lastSeq = event.seq;
            }
        }
    }
    if (stream.pending.empty() && std::chrono::steady_clock::now() - stream.lastWrite >= kKeepAliveEvery) {
        stream.pending = ": keep-alive\n\n";
    }
    if (stream.pending.empty()) {
        return true;
    }
    if (!sink.write(stream.pending.data(), stream.pending.size())) {
        return false;
    }
    stream.pending.clear();
    stream.lastWrite = std::chrono::steady_clock::now();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Routes

void Cloud::install(httplib::Server& server)
{
    using W = Write;
    auto id = [](const Call& call, std::size_t index = 1) { return call.request.matches[index].str(); };
    auto ownRestaurant = [](const std::string& restaurantId) {
        if (restaurantId != kRestaurantId) {
            throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
        }
    };

    // --- Sign-in and session --------------------------------------------------------------------
    route(server, "POST", "/auth/login", W::none, [this](Call& call) {
        const std::string email = trimmed(str(call.body, "email"));
        const std::string password = str(call.body, "password");
        if (email.empty() || password.empty()) {
            throw HttpError(400, "VALIDATION_ERROR", "E-posta ve şifre gerekli.");
        }
        if (str(call.body, "role") != "RESTAURANT_STAFF") {
            throw HttpError(400, "VALIDATION_ERROR", "Bu giriş yalnız restoran çalışanları içindir.");
        }
        Account* account = accountByEmail(email);
        if (!account || !account->active || account->password.empty() || account->password != password) {
            throw HttpError(401, "INVALID_CREDENTIALS", "E-posta veya şifre hatalı.");
        }
        if (account->rejected) {
            throw HttpError(403, "MEMBERSHIP_REJECTED", "Takip merkeziniz başvurunuzu onaylamadı.");
        }
        return signInAnswer(*account);
    });
    route(server, "POST", "/auth/refresh", W::none, [this](Call& call) {
        const std::string refresh = str(call.body, "refreshToken");
        const auto it = m_refreshTokens.find(refresh);
        if (refresh.empty() || it == m_refreshTokens.end() || it->second.expiresAtMs <= nowMs()) {
            if (it != m_refreshTokens.end()) m_refreshTokens.erase(it);
            throw HttpError(401, "REFRESH_TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
        }
        const std::string userId = it->second.userId;
        m_refreshTokens.erase(it); // refresh tokens are single use
        const Account* account = accountById(userId);
        if (!account || !account->active || account->rejected) {
            throw HttpError(401, "REFRESH_TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
        }
        return issueTokens(userId);
    });
    route(server, "POST", "/auth/logout", W::none, [this](Call& call) {
        m_refreshTokens.erase(str(call.body, "refreshToken"));
        const std::string header = call.request.get_header_value("Authorization");
        m_accessTokens.erase(header.substr(std::min<std::size_t>(7, header.size())));
        return Json{{"message", "Çıkış yapıldı."}};
    });
    route(server, "GET", "/auth/me", W::none, [this](Call& call) { return userJson(call.caller->staff); });
    route(server, "POST", "/auth/password", W::none, [this](Call& call) {
        Account* account = accountById(call.caller->staff.id);
        if (str(call.body, "currentPassword") != account->password) {
            throw HttpError(401, "CURRENT_PASSWORD_WRONG", "Mevcut şifrenizi kontrol edip yeniden deneyin.");
        }
        const QString next = QString::fromStdString(str(call.body, "newPassword"));
        if (next.size() < 8 || next.size() > 128) {
            throw HttpError(400, "VALIDATION_ERROR", "Yeni şifre 8 ile 128 karakter arasında olmalı.");
        }
        account->password = next.toStdString();
        return Json{{"message", "Şifreniz değiştirildi."}};
    });
    route(server, "POST", "/auth/password-reset/request", W::none, [this](Call& call) {
        const std::string email = trimmed(str(call.body, "email"));
        if (email.empty() || str(call.body, "role") != "RESTAURANT_STAFF") {
            throw HttpError(400, "VALIDATION_ERROR", "E-posta adresini kontrol edin.");
        }
        // The same answer whether or not the address is known, so it cannot be probed.
        if (Account* account = accountByEmail(email); account && account->active && !account->rejected) {
            const std::string code = sixDigitCode();
            m_resetCodes[account->staff.email] = code;
            m_outbox.push_back({{"to", account->staff.email}, {"kind", "PASSWORD_RESET"}, {"code", code}, {"sentAt", nowIso()}});
        }
        return Json{{"message", "Kayıtlıysa e-posta adresinize bir kod gönderdik."}};
    });
    route(server, "POST", "/auth/password-reset/confirm", W::none, [this](Call& call) {
        Account* account = accountByEmail(str(call.body, "email"));
        const std::string code = str(call.body, "code");
        if (str(call.body, "role") != "RESTAURANT_STAFF") {
            throw HttpError(400, "VALIDATION_ERROR", "Bu işlem yalnız restoran çalışanları içindir.");
        }
        if (!account || code.empty() || m_resetCodes[account->staff.email] != code) {
            throw HttpError(400, "RESET_CODE_WRONG", "Kod hatalı ya da süresi dolmuş.");
        }
        const QString next = QString::fromStdString(str(call.body, "newPassword"));
        if (next.size() < 8 || next.size() > 128) {
            throw HttpError(400, "VALIDATION_ERROR", "Yeni şifre 8 ile 128 karakter arasında olmalı.");
        }
        account->password = next.toStdString();
        m_resetCodes.erase(account->staff.email);
        return Json{{"message", "Şifreniz yenilendi. Giriş yapabilirsiniz."}};
    });
    route(server, "POST", "/auth/staff-invitation/accept", W::none, [this](Call& call) {
        Account* account = accountByEmail(str(call.body, "email"));
        const std::string code = str(call.body, "code");
        if (!account || code.empty() || !m_invitationCodes.contains(account->staff.email) ||
            m_invitationCodes[account->staff.email] != code) {
            throw HttpError(400, "INVITATION_CODE_WRONG", "Davet kodu hatalı ya da süresi dolmuş.");
        }
        const QString next = QString::fromStdString(str(call.body, "newPassword"));
        if (next.size() < 8 || next.size() > 128) {
            throw HttpError(400, "VALIDATION_ERROR", "Yeni şifre 8 ile 128 karakter arasında olmalı.");
        }
        account->password = next.toStdString();
        account->active = true;
        m_invitationCodes.erase(account->staff.email);
        return signInAnswer(*account);
    });

    // --- Workspace loads --------------------------------------------------------------------------
    route(server, "GET", "/restaurants", W::none, [this](Call&) { return m_restaurants; });
    route(server, "GET", "/centers", W::none, [this](Call&) { return m_centers; });
    route(server, "GET", "/couriers", W::none, [this](Call&) {
        return m_couriers;
    });
    route(server, "GET", "/orders/courier-arrivals", W::none, [this](Call&) {
        Json arrivals = Json::array();
        for (const Json& order : m_orders) {
            if (!str(order, "activeCourierId").empty() && core::activeOrder(order)) {
                const bool toCustomer = str(order, "status") == "PICKED_UP" || str(order, "status") == "EN_ROUTE_TO_DROPOFF";
                arrivals.push_back({{"orderId", order["id"]}, {"courierId", order["activeCourierId"]},
                                    {"generatedAt", nowIso()}, {"status", "AVAILABLE"},
                                    {"target", toCustomer ? "CUSTOMER" : "RESTAURANT"}, {"durationSeconds", 420}});
            }
        }
        return arrivals;
    });
    route(server, "GET", "/orders/conversations/unread-summary", W::none, [this](Call&) {
        return Json{{"unreadMessageCount", unreadMessageTotal()}};
    });
    route(server, "GET", "/broadcast-notifications/unread-summary", W::none, [this](Call&) {
        int unread = 0;
        for (const Json& broadcast : m_broadcasts) {
            unread += broadcast["readAt"].is_null() ? 1 : 0;
        }
        return Json{{"unreadCount", unread}};
    });
    route(server, "GET", "/broadcast-notifications", W::none, [this](Call&) { return m_broadcasts; });
    installBroadcasts(server);
    installMessages(server);
    installStatements(server);
    route(server, "GET", R"(/restaurants/([^/]+)/customers)", W::none, [this, id, ownRestaurant](Call& call) {
        ownRestaurant(id(call));
        std::vector<Json> rows(m_customers.begin(), m_customers.end());
        return pageOf(rows, call.request, 50);
    });
    route(server, "GET", R"(/restaurants/([^/]+)/courier-availability)", W::none, [this, id, ownRestaurant](Call& call) {
        ownRestaurant(id(call));
        return Json{{"restaurantId", kRestaurantId}, {"available", true}, {"availableCourierCount", 1}, {"blockedReason", nullptr}};
    });
    route(server, "GET", R"(/integrations/restaurants/([^/]+)/connections)", W::none,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call));
              return m_connections;
          });
    installMarketplaces(server);
    installMarketplaceMenus(server);

    // --- Orders -------------------------------------------------------------------------------------
    // The live board needs the delivery right; finished orders are also open to report readers.
    route(server, "GET", "/orders", W::none, [this](Call& call) {
        return orderHistory(call.request);
    });
    route(server, "GET", R"(/orders/([^/]+)/customer-summary)", W::none, [this, id](Call& call) {
        const Json& order = restaurantOrder(kRestaurantId, id(call));
        Json summary = {{"orderId", order["id"]}, {"customerId", order["customerId"]}, {"fullName", nullptr}, {"phone", nullptr}, {"orderCount", 0}};
        for (const Json& customer : m_customers) {
            if (str(customer, "id") == str(order, "customerId")) {
                summary["fullName"] = customer["fullName"];
                summary["phone"] = customer["phone"];
            }
        }
        int count = 0;
        for (const Json& other : m_orders) {
            count += str(other, "customerId") == str(order, "customerId") ? 1 : 0;
        }
        summary["orderCount"] = count;
        return summary;
    });
    route(server, "GET", R"(/orders/([^/]+)/messages)", W::none, [this, id](Call& call) {
        restaurantOrder(kRestaurantId, id(call));
        const std::string channel = call.request.get_param_value("channel");
        const std::string participant = call.request.get_param_value("participantId");
        Json list = Json::array();
        for (const Json& message : m_messages) {
            if (str(message, "orderId") == id(call) && (channel.empty() || str(message, "channel") == channel) &&
                (participant.empty() || str(message, "participantId") == participant)) {
                list.push_back(message);
            }
        }
        return list;
    });
    route(server, "GET", R"(/orders/([^/]+))", W::none, [this, id](Call& call) {
        return restaurantOrder(kRestaurantId, id(call));
    });
    route(server, "POST", R"(/integrations/restaurants/([^/]+)/orders/([^/]+)/decision)", W::idempotent,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call, 1));
              return decide(call, id(call, 2));
          });
    route(server, "POST", R"(/orders/([^/]+)/messages)", W::idempotent,
          [this, id](Call& call) { return postMessage(call, id(call)); });
    route(server, "POST", R"(/orders/([^/]+)/(prepared|preparation-time|preparation-extension|self-delivery/status|self-delivery|split|courier-rating))",
          W::idempotent, [this, id](Call& call) { return orderAction(call, id(call, 1), id(call, 2)); });
    route(server, "POST", R"(/restaurants/([^/]+)/order-site/blocked-phones)", W::idempotent,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call));
              const Json& order = restaurantOrder(kRestaurantId, str(call.body, "orderId"));
              if (str(order, "source") != "ORDER_SITE") {
                  throw HttpError(409, "NOT_ORDER_SITE_ORDER", "Yalnız Sipariş Sitesi siparişlerinin numarası engellenebilir.");
              }
              Json blocked = {{"id", newUuid()}, {"orderId", order["id"]}, {"phone", order.value("customerPhone", Json(nullptr))},
                              {"createdAt", nowIso()}};
              m_blockedPhones.push_back(blocked);
              touchOrderSite();
              return Json{{"blockedPhone", blocked}};
          });

    installCashReturns(server);
    installOrderSite(server);
    installMenu(server);
    installCustomers(server);
    installServiceFees(server);
    installRegistration(server);
    installStaff(server);
    installPosConfig(server);
    installStock(server);
    installPosAccounts(server);
    installHubAdmin(server);
    installPosReports(server);
    installPosChecks(server);

    // --- The restaurant's own settings ------------------------------------------------------------------
    // Both writes carry the record's time they were made against; a newer record refuses them.
    const auto checkVersion = [](const Call& call, const Json& restaurant) {
        if (!call.body.contains("expectedUpdatedAt") || call.body["expectedUpdatedAt"] != restaurant["updatedAt"]) {
            throw HttpError(409, "RESTAURANT_VERSION_CONFLICT", "Ayarlar başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.");
        }
    };
    route(server, "PATCH", R"(/restaurants/([^/]+)/profile)", W::idempotent,
          [this, id, ownRestaurant, checkVersion](Call& call) {
              ownRestaurant(id(call));
              Json& restaurant = m_restaurants[0];
              checkVersion(call, restaurant);
              const QString name = QString::fromStdString(str(call.body, "name")).trimmed();
              if (name.size() < 2 || name.size() > 160) {
                  throw HttpError(400, "VALIDATION_ERROR", "Restoran adı 2-160 karakter olmalı.");
              }
              if (call.body.contains("phone")) {
                  const std::string phone = QString::fromStdString(str(call.body, "phone")).trimmed().toStdString();
                  if (phone.size() < 7 || phone.size() > 24) {
                      throw HttpError(400, "VALIDATION_ERROR", "Telefon numarası geçersiz.");
                  }
                  restaurant["phone"] = phone;
              }
              restaurant["name"] = name.toStdString();
              restaurant["updatedAt"] = nowIso();
              return restaurant;
          });
    route(server, "PATCH", R"(/restaurants/([^/]+)/delivery-settings)", W::idempotent,
          [this, id, ownRestaurant, checkVersion](Call& call) {
              ownRestaurant(id(call));
              Json& restaurant = m_restaurants[0];
              checkVersion(call, restaurant);
              if (!call.body.contains("returnUndeliverableToRestaurant") || !call.body["returnUndeliverableToRestaurant"].is_boolean()) {
                  throw HttpError(400, "VALIDATION_ERROR", "Ayar değeri geçersiz.");
              }
              restaurant["returnUndeliverableToRestaurant"] = call.body["returnUndeliverableToRestaurant"];
              restaurant["updatedAt"] = nowIso();
              return restaurant;
          });

    // The home strip's "Oto Onay" light: whether marketplace orders are accepted without a tap.
    route(server, "PATCH", R"(/restaurants/([^/]+)/marketplace-auto-accept)", W::idempotent,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call));
              if (!call.body.contains("enabled") || !call.body["enabled"].is_boolean()) {
                  throw HttpError(400, "VALIDATION_ERROR", "Ayar değeri geçersiz.");
              }
              Json& restaurant = m_restaurants[0];
              restaurant["marketplaceAutoAccept"] = call.body["enabled"];
              restaurant["updatedAt"] = nowIso();
              return restaurant;
          });
    // An owner's request to delete the account is only recorded: a person at the service reviews it.
    route(server, "POST", "/account/deletion-requests", W::idempotent, [this](Call& call) {
        if (!call.body.contains("confirmed") || call.body["confirmed"] != true) {
            throw HttpError(400, "VALIDATION_ERROR", "Silme isteği onaylanmadı.");
        }
        Json request = {{"id", newUuid()}, {"userId", call.caller->staff.id}, {"status", "PENDING"}, {"createdAt", nowIso()}};
        m_deletionRequests.push_back(request);
        return request;
    });

    // --- Receipts ---------------------------------------------------------------------------------------
    route(server, "PATCH", R"(/restaurants/([^/]+)/receipt-settings)", W::idempotent,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call));
              Json& restaurant = m_restaurants[0];
              if (!call.body.contains("expectedUpdatedAt") || call.body["expectedUpdatedAt"] != restaurant["updatedAt"]) {
                  throw HttpError(409, "RESTAURANT_VERSION_CONFLICT", "Ayarlar başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.");
              }
              Json settings = restaurant.value("receiptSettings", Json::object());
              int changes = 0;
              for (const char* key : {"autoPrint", "showTiming", "showDistance"}) {
                  if (call.body.contains(key)) {
                      if (!call.body[key].is_boolean()) {
                          throw HttpError(400, "VALIDATION_ERROR", "Ayar değeri geçersiz.");
                      }
                      settings[key] = call.body[key];
                      ++changes;
                  }
              }
              if (call.body.contains("header")) {
                  const std::string header = str(call.body, "header");
                  if (header != "RESTAURANT_NAME" && header != "PLATFORM_NAME") {
                      throw HttpError(400, "VALIDATION_ERROR", "Fiş başlığı geçersiz.");
                  }
                  settings["header"] = header;
                  ++changes;
              }
              if (call.body.contains("copies")) {
                  settings["copies"] = wholeNumber(call.body, "copies", 1, 3);
                  ++changes;
              }
              if (changes != 1) {
                  throw HttpError(400, "VALIDATION_ERROR", "Her istekte tek bir fiş ayarı değiştirilebilir.");
              }
              restaurant["receiptSettings"] = settings;
              restaurant["updatedAt"] = nowIso();
              return restaurant;
          });
    // Print failures are kept so that a tester can read what a desktop reported.
    route(server, "POST", R"(/restaurants/([^/]+)/receipt-print-failures)", W::none,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call));
              if (!call.body.is_object() || str(call.body, "message").empty()) {
                  throw HttpError(400, "VALIDATION_ERROR", "Hata raporu eksik.");
              }
              Json report = call.body;
              report["receivedAt"] = nowIso();
              report["userId"] = call.caller->staff.id;
              m_printFailures.push_back(report);
              if (m_printFailures.size() > 200) {
                  m_printFailures.erase(m_printFailures.begin());
              }
              return Json{{"received", true}};
          });

    // --- Point-of-sale hub as the cloud lists it ------------------------------------------------------
    route(server, "GET", R"(/pos/restaurants/([^/]+)/hubs)", W::none, [this, id, ownRestaurant](Call& call) {
        ownRestaurant(id(call));
        return Json::array({{{"id", kHubId}, {"name", "Sandbox Kasa"}, {"epoch", 1}, {"status", "ACTIVE"}, {"platform", "linux"},
                             {"version", "0.3.0"},
                             {"lanAddresses", Json::array({{{"ip", "127.0.0.1"}, {"port", m_options.hubPort}}})},
                             {"hostName", "localhost"}, {"clockSuspect", false}, {"lastSeenAt", nowIso()}, {"online", true},
                             {"lastSeq", nullptr}, {"cloudAckedSeq", 0}, {"pendingOps", 0}, {"createdAt", isoAt(nowMs() - 90LL * 24 * 60 * kMinute)},
                             {"kind", "LAN"}}});
    });
    // The client asks for a pairing ticket with a plain request (no idempotency key): each call
    // issues a new single-use ticket.
    route(server, "POST", R"(/pos/restaurants/([^/]+)/hubs/([^/]+)/pair-tickets)", W::none,
          [this, id, ownRestaurant](Call& call) {
              ownRestaurant(id(call, 1));
              if (id(call, 2) != kHubId) {
                  throw HttpError(404, "HUB_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
              }
              const std::string deviceId = str(call.body, "deviceId");
              if (deviceId.empty() || str(call.body, "deviceName").empty()) {
                  throw HttpError(400, "VALIDATION_ERROR", "Cihaz bilgileri eksik.");
              }
              const std::string ticket = "sbx-pt-" + randomHex(16);
              const qint64 expires = nowMs() + 5 * kMinute;
              m_pairTickets[ticket] = {call.caller->staff.id, deviceId, expires};
              return Json{{"ticket", ticket}, {"expiresAt", isoAt(expires)}};
          });

    // --- Sandbox only: the mail that a real cloud would send (reset and invitation codes) ------------
    route(server, "GET", "/sandbox/outbox", W::none, [this](Call&) { return m_outbox; });
    route(server, "GET", "/sandbox/print-failures", W::none, [this](Call&) { return m_printFailures; });
    // Every route this cloud serves and whether the rights table lists it, so a test can hold
    // the table complete.
    route(server, "GET", "/sandbox/routes", W::none, [this](Call&) {
        Json routes = Json::array();
        for (const auto& [method, pattern] : m_served) {
            routes.push_back({{"method", method}, {"pattern", pattern}, {"listed", !rowsOf(cloudRights(), method, pattern).empty()}});
        }
        return routes;
    });

    // --- Realtime stream ----------------------------------------------------------------------------------
    noteServed("GET", "/realtime/events");
    server.Get(kVersionPrefix + "/realtime/events", [this](const httplib::Request& request, httplib::Response& response) {
        auto stream = std::make_shared<Stream>();
        {
            std::lock_guard lock(m_mutex);
            try {
                const Caller caller = authenticate(request);
                admit(caller, "GET", "/realtime/events", request, Json());
            } catch (const HttpError& error) {
                response.status = error.status;
                response.set_content(errorBody(error).dump(), "application/json");
                return;
            }
            const qint64 newest = m_events.empty() ? m_nextEventSeq - 1 : m_events.back().seq;
            const qint64 oldestKept = m_events.empty() ? m_nextEventSeq : m_events.front().seq;
            stream->lastSeq = newest;
            stream->pending = "event: connected\ndata: {}\n\n";
            const std::string cursor = request.get_header_value("Last-Event-ID");
            if (!cursor.empty()) {
                const auto seq = cursor.rfind("evt-", 0) == 0
                                     ? core::parseWholeNumber(QString::fromStdString(cursor.substr(4)))
                                     : std::optional<qint64>();
                if (seq && *seq <= newest && *seq >= oldestKept - 1) {
                    stream->lastSeq = *seq; // resume: the events after the cursor follow
                } else {
                    stream->pending += "event: realtime.snapshot-required\ndata: " +
                                       Json{{"type", "realtime.snapshot-required"}, {"payload", Json::object()}}.dump() + "\n\n";
                }
            }
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_chunked_content_provider("text/event-stream", [this, stream](std::size_t, httplib::DataSink& sink) {
            return pumpStream(*stream, sink);
        });
    });
}

} // namespace sandbox
