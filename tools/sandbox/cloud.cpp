// The cloud stand-in's seeded state, the workspace loads, and the order in which every
// resource's routes are installed.

#include "cloud.h"
#include "order_rules.h"
#include "rights.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

namespace {

constexpr qint64 kMinute = 60 * 1000;
// Ten minutes, 600000 ms, counted from the creation of a marketplace order; makeOrder writes the
// result as the decision deadline.
constexpr qint64 kDecisionWindowMs = 10 * kMinute;

// The position in this list decides the ids of the seeded connections, so reordering it gives the
// providers other ids.
const char* const kMarketplaces[] = {"UBER_EATS", "YEMEKSEPETI", "GETIR_YEMEK", "MIGROS_YEMEK"};

// A source that is not listed, such as MANUAL, gives an empty name. Orders that arrive through a
// store take the name from its connection when it has one; this one is the fallback.
std::string storeName(const std::string& source)
{
    if (source == "UBER_EATS")
        return "Trendyol Go Kadıköy";
    if (source == "YEMEKSEPETI")
        return "Yemeksepeti Moda";
    if (source == "GETIR_YEMEK")
        return "Getir Yemek Kadıköy";
    if (source == "MIGROS_YEMEK")
        return "Migros Yemek Kadıköy";
    return {};
}

} // namespace

// The credits are read from m_options, because options has been moved from by then; m_options must
// therefore be declared before m_courierCredits in the class. Seeding needs no lock, as no other
// thread can know the object yet.
Cloud::Cloud(CloudOptions options)
    : m_options(std::move(options))
    , m_courierCredits(m_options.courierCredits)
{
    seedState();
}

// Raises the stop flag and wakes the waiters even when nobody called stop() before; calling it
// twice does no harm, as it only sets the flag and notifies again.
Cloud::~Cloud()
{
    stop();
}

void Cloud::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a thread that holds it while checking the flag cannot miss the
        // change between its check and its wait.
        m_stopping = true;
    }
    // Notified after the lock is released, so a woken thread does not run straight into a mutex
    // still held here.
    m_eventsChanged.notify_all();
}

void Cloud::setHubPort(int port)
{
    // The port can change while requests are being served, so it is written under the same mutex
    // as the rest of the state.
    std::lock_guard lock(m_mutex);
    m_options.hubPort = port;
}

// ---------------------------------------------------------------------------------------------
// Seed

void Cloud::seedState()
{
    // The order of the steps below matters: the orders index the couriers and draw on the
    // customers' data, and the tariff is merged into a restaurant that must already be there. The
    // two closing flags of an account are true and false for ordinary staff.
    for (const SeedStaff& staff : seedStaff()) {
        m_accounts.push_back({staff, m_options.seedPassword, true, false});
    }
    // Differs from ordinary staff in its last flag, and has the same password, so a login with it
    // gets as far as that flag matters.
    m_accounts.push_back(
        {{"c0a80001-0000-4000-8000-000000000108", kRejectedEmail, "Rana Reddedilen", "CASHIER", {}}, m_options.seedPassword, true, true});
    m_accounts.push_back({{"c0a80001-0000-4000-8000-000000000109", kInvitedEmail, "Deniz Davetli", "WAITER", {}}, "", false, false});
    // One code goes to both places: the map holds it under the address, and the outbox shows it as
    // the sent message would, where GET /sandbox/outbox makes it readable for a test.
    const std::string invitation = sixDigitCode();
    m_invitationCodes[kInvitedEmail] = invitation;
    m_outbox.push_back({{"to", kInvitedEmail}, {"kind", "STAFF_INVITATION"}, {"code", invitation}, {"sentAt", nowIso()}});

    m_centers = Json::array({
        {{"id", kCenterId}, {"name", kCenterName}, {"logoUrl", nullptr}, {"operationsSetupStatus", "COMPLETED"}, {"phone", "+902165550000"}},
    });
    // The restaurant of the sandbox must stay first: the tariff below is merged into element 0.
    m_restaurants = Json::array({
        {{"id", kRestaurantId},
         {"centerId", kCenterId},
         {"name", kRestaurantName},
         {"status", "ACTIVE"},
         {"phone", "+902165551234"},
         {"selfDeliveryEnabled", true},
         {"address",
          {{"fullText", "Caferağa Mah. General Asım Gündüz Cad. No:20, Kadıköy/İstanbul"}, {"point", {{"lat", 40.9871}, {"lng", 29.0267}}}}},
         {"receiptSettings", {{"autoPrint", false}}},
         {"updatedAt", nowIso()}},
        // Another restaurant of the same center: the client must ignore it.
        {{"id", kOtherRestaurantId},
         {"centerId", kCenterId},
         {"name", "Komşu Pide Salonu"},
         {"status", "ACTIVE"},
         {"selfDeliveryEnabled", false},
         {"updatedAt", nowIso()}},
    });
    // The center's tariff, the same one its service-fee statement charges by.
    m_restaurants[0].update(seedRestaurantTariff());
    // One reading for the whole seed, so the times derived from it keep exact distances from each
    // other.
    const qint64 now = nowMs();
    for (const SeedCustomer& customer : seedCustomers()) {
        // The address id is the customer's id with "-home" appended, so it stays the same from run
        // to run. Customers are dated 30 days back.
        m_customers.push_back({{"id", customer.id},
                               {"restaurantId", kRestaurantId},
                               {"fullName", customer.fullName},
                               {"phone", customer.phone},
                               {"addresses", Json::array({{{"id", customer.id + "-home"},
                                                           {"label", "Ev"},
                                                           {"fullText", customer.address},
                                                           {"point", {{"lat", customer.lat}, {"lng", customer.lng}}}}})},
                               {"createdAt", isoAt(now - 30LL * 24 * 60 * kMinute)}});
    }
    // An anonymised customer: the workspace leaves it out.
    m_customers.push_back({{"id", "c0a80001-0000-4000-8000-000000000499"},
                           {"restaurantId", kRestaurantId},
                           {"fullName", "Anonim"},
                           {"phone", "anonim:7f3a"},
                           {"addresses", Json::array()},
                           {"createdAt", isoAt(now - 60LL * 24 * 60 * kMinute)}});
    // The position matters: seedOrders gives the running delivery to the first courier and the
    // delivered history to the second, without checking that they exist.
    m_couriers = Json::array({
        {{"id", "c0a80001-0000-4000-8000-000000000501"},
         {"fullName", "Kemal Kurye"},
         {"phone", "+905320000001"},
         {"centerId", kCenterId},
         {"status", "AVAILABLE"}},
        {{"id", "c0a80001-0000-4000-8000-000000000502"},
         {"fullName", "Kübra Kurye"},
         {"phone", "+905320000002"},
         {"centerId", kCenterId},
         {"status", "ON_DELIVERY"}},
    });
    int index = 0;
    for (const char* provider : kMarketplaces) {
        // Counts from 1, so the ids end in 601 to 604 and the external store ids run from 400101
        // to 400104. The id has room for one digit, which holds for up to nine providers.
        ++index;
        m_connections.push_back({{"id", "c0a80001-0000-4000-8000-00000000060" + std::to_string(index)},
                                 {"restaurantId", kRestaurantId},
                                 {"provider", provider},
                                 {"displayName", storeName(provider)},
                                 {"externalStoreName", storeName(provider)},
                                 {"externalStoreId", std::to_string(400100 + index)},
                                 {"status", "ACTIVE"},
                                 {"storeStatus", "OPEN"},
                                 {"autoAccept", false}});
    }
    seedMarketplaces();
    // Starts unread through its null readAt, so the unread summary begins at 1 and drops to 0 once
    // the read route has filled in the time.
    m_broadcasts = Json::array({
        {{"id", "c0a80001-0000-4000-8000-000000000701"},
         {"audience", "RESTAURANTS"},
         {"title", "Hoş geldiniz"},
         {"body", "Bu bir deneme ortamıdır; siparişler kendiliğinden gelir."},
         {"publishedAt", isoAt(now - 2 * 60 * kMinute)},
         {"readAt", nullptr}},
    });
    // Must come after the couriers, whose ids it copies into the orders.
    seedOrders();
    seedMenu();
    seedOrderSite();
    seedCustomerBook();
}

// Builds an order in its first state without storing or announcing it; that is left to the caller,
// who also moves it to a later state. Every call uses up a display number. The lists of products
// and customers must not be empty, since an entry is picked from each.
Json Cloud::makeOrder(const std::string& source, qint64 createdAtMs)
{
    const std::vector<SeedProduct> products = activeSeedProducts();
    const auto& customers = seedCustomers();
    const SeedCustomer& customer = customers[static_cast<std::size_t>(randomBetween(0, int(customers.size()) - 1))];
    Json items = Json::array();
    qint64 total = 0;
    // One to three lines with one or two pieces each. The same product can be drawn twice and then
    // stands on two lines.
    const int lineCount = randomBetween(1, 3);
    for (int i = 0; i < lineCount; ++i) {
        const SeedProduct& product = products[static_cast<std::size_t>(randomBetween(0, int(products.size()) - 1))];
        const int quantity = randomBetween(1, 2);
        items.push_back({{"productId", product.id},
                         {"productName", product.name},
                         {"name", product.name},
                         {"quantity", quantity},
                         {"unitPriceKurus", product.priceKurus},
                         {"totalKurus", product.priceKurus * quantity},
                         {"options", Json::array()},
                         {"note", nullptr}});
        // The sum follows the lines: 2 pieces at 12000 and 1 at 4500 give 28500.
        total += product.priceKurus * quantity;
    }
    // Every source except the two named here is treated as a marketplace, so a new direct source
    // has to be added to this test.
    const bool marketplace = source != "MANUAL" && source != "ORDER_SITE";
    Json order = Json::object();
    order["id"] = newUuid();
    order["displayCode"] = orderCodePrefix(source) + "-" + std::to_string(m_nextDisplayNumber++);
    order["restaurantId"] = kRestaurantId;
    order["centerId"] = kCenterId;
    order["fulfillingCenterId"] = nullptr;
    order["status"] = "CREATED";
    order["source"] = source;
    // Both sides are wrapped in Json because a conditional expression needs one common type, and
    // text and null have none.
    order["marketplaceProvider"] = marketplace ? Json(source) : Json(nullptr);
    order["marketplaceDecision"] = marketplace ? Json("PENDING") : Json(nullptr);
    // Counted from the creation time passed in, not from now: an order created 2 minutes ago has 8
    // minutes left.
    order["marketplaceDecisionDeadlineAt"] = marketplace ? Json(isoAt(createdAtMs + kDecisionWindowMs)) : Json(nullptr);
    order["marketplaceFulfillment"] = nullptr;
    order["marketplaceDeliveryType"] = marketplace ? Json("STORE") : Json(nullptr);
    order["marketplaceStoreName"] = marketplace ? Json(storeName(source)) : Json(nullptr);
    order["marketplacePackageStatus"] = nullptr;
    order["customerId"] = customer.id;
    order["pickup"] = {{"fullText", "Caferağa Mah. General Asım Gündüz Cad. No:20, Kadıköy/İstanbul"},
                       {"point", {{"lat", 40.9871}, {"lng", 29.0267}}}};
    order["dropoff"] = {
        {"fullText", customer.address}, {"deliveryNote", "Zili çalmayın, arayın."}, {"point", {{"lat", customer.lat}, {"lng", customer.lng}}}};
    order["items"] = items;
    order["description"] = nullptr;
    order["notes"] = source == "ORDER_SITE" ? Json("Acısız olsun lütfen") : Json(nullptr);
    order["orderAmountKurus"] = total;
    // Depends on the route length to the customer and is not part of the order amount.
    order["deliveryFeeKurus"] = seedFeeBandOf(seedRouteMeters(customer.lat, customer.lng)).feeKurus;
    // Marketplace orders leave nothing to collect at the door; the other sources collect the whole
    // total in cash.
    order["collectionMethod"] = marketplace ? "NONE" : "CASH";
    order["collectionAmountKurus"] = marketplace ? 0 : total;
    // These fields exist only on orders of the site; on other orders the keys are absent, not
    // null.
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
    // Null means the step has not happened. The advance route relies on this and fills in only the
    // times that are still null.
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
    // Stored as ISO text, which the advance route compares as text to find the oldest orders.
    order["createdAt"] = isoAt(createdAtMs);
    order["updatedAt"] = isoAt(createdAtMs);
    // The callers that place an order in a later state set a higher version to go with it.
    order["version"] = 1;
    return order;
}

void Cloud::seedOrders()
{
    const qint64 now = nowMs();
    // Live board: one waiting for a decision, one preparing, one packed, one with a courier.
    Json pending = makeOrder("UBER_EATS", now - 2 * kMinute);
    // Left as makeOrder built it, so its decision is still PENDING, with 8 of the 10 minutes
    // remaining.
    m_orders.push_back(pending);

    Json preparing = makeOrder("YEMEKSEPETI", now - 12 * kMinute);
    preparing["marketplaceDecision"] = "ACCEPTED";
    // Created 12 minutes ago and ready in 8, which makes 20 minutes of preparation.
    preparing["readyAt"] = isoAt(now + 8 * kMinute);
    preparing["version"] = 2;
    m_orders.push_back(preparing);

    Json packed = makeOrder("ORDER_SITE", now - 25 * kMinute);
    packed["readyAt"] = isoAt(now - 5 * kMinute);
    // Packed one minute before the promised time, which itself passed 5 minutes ago.
    packed["preparedAt"] = isoAt(now - 6 * kMinute);
    packed["version"] = 3;
    m_orders.push_back(packed);

    Json assigned = makeOrder("MANUAL", now - 30 * kMinute);
    assigned["status"] = "ASSIGNED";
    assigned["activeCourierId"] = m_couriers[0]["id"];
    // A courier is assigned while the food still needs 3 minutes, so the order has no preparedAt
    // yet.
    assigned["readyAt"] = isoAt(now + 3 * kMinute);
    assigned["version"] = 4;
    m_orders.push_back(assigned);

    // History of the last days, from the stores that were taking orders then (Getir Yemek had
    // closed already; Migros Yemek's pause is today's).
    const char* const deliveredFrom[] = {"YEMEKSEPETI", "UBER_EATS", "MIGROS_YEMEK"};
    // The day picks the store, so the loop must not run past the three names. Day 1 was created 24
    // hours ago and delivered 40 minutes later, 23 hours 20 minutes ago. The newest is appended
    // first, and installCashReturns picks its cases by that order.
    for (int day = 1; day <= 3; ++day) {
        Json delivered = makeOrder(deliveredFrom[day - 1], now - day * 24 * 60 * kMinute);
        delivered["marketplaceDecision"] = "ACCEPTED";
        delivered["status"] = "DELIVERED";
        delivered["activeCourierId"] = m_couriers[1]["id"];
        delivered["preparedAt"] = isoAt(now - day * 24 * 60 * kMinute + 15 * kMinute);
        delivered["pickedUpAt"] = isoAt(now - day * 24 * 60 * kMinute + 20 * kMinute);
        delivered["deliveredAt"] = isoAt(now - day * 24 * 60 * kMinute + 40 * kMinute);
        delivered["version"] = 6;
        m_orders.push_back(delivered);
    }
    // Refused 2 minutes after it came in, well inside the decision window.
    Json cancelled = makeOrder("UBER_EATS", now - 26 * 60 * kMinute);
    cancelled["marketplaceDecision"] = "REJECTED";
    cancelled["status"] = "CANCELLED";
    cancelled["cancelledAt"] = isoAt(now - 26 * 60 * kMinute + 2 * kMinute);
    cancelled["version"] = 2;
    m_orders.push_back(cancelled);
}

// Takes no lock itself; addMarketplaceOrder locks m_mutex before calling it. The order is stored,
// announced and returned as a copy, so changing the result does not change the stored order.
std::optional<Json> Cloud::marketplaceOrderFromAnOpenStore()
{
    // Orders come only through the stores that take them: none while every store is paused,
    // closed or gone.
    const std::vector<const Json*> stores = storesTakingOrders();
    if (stores.empty()) {
        return std::nullopt;
    }
    // Each store taking orders has the same chance, and its provider becomes the source of the
    // order.
    const Json& store = *stores[std::size_t(randomBetween(0, int(stores.size()) - 1))];
    Json order = makeOrder(str(store, "provider"), nowMs());
    // The external name wins, then the display name. When both are empty, the name makeOrder has
    // set stays.
    const std::string name = str(store, "externalStoreName").empty() ? str(store, "displayName") : str(store, "externalStoreName");
    if (!name.empty()) {
        order["marketplaceStoreName"] = name;
    }
    m_orders.push_back(order);
    // Announced after it is stored, so the order is already in the list when the news goes out.
    announceOrder(order, "NEW", "");
    return order;
}

// No open store is a normal outcome here and not an error, so the result is dropped.
void Cloud::addMarketplaceOrder()
{
    std::lock_guard lock(m_mutex);
    (void)marketplaceOrderFromAnOpenStore();
}

// ---------------------------------------------------------------------------------------------
// Accounts and tokens

// ---------------------------------------------------------------------------------------------
// Request pipeline

// ---------------------------------------------------------------------------------------------
// Orders

// ---------------------------------------------------------------------------------------------
// Realtime stream

// ---------------------------------------------------------------------------------------------
// Routes

void Cloud::install(httplib::Server& server)
{
    // In this order: the first route whose pattern matches a path answers it.
    installSession(server);
    installWorkspace(server);
    installBroadcasts(server);
    installMessages(server);
    installStatements(server);
    installRestaurantLoads(server);
    installMarketplaces(server);
    installMarketplaceMenus(server);
    installOrders(server);
    // Does more than add routes: it also appends delivered orders to m_orders and seeds the cash
    // records.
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
    installRestaurantSettings(server);
    installHubList(server);
    installSandboxRoutes(server);
    installRealtime(server);
}

// The loads return members by value, so each answer is a copy taken at the time of the request.
void Cloud::installWorkspace(httplib::Server& server)
{
    using W = Write;
    // Both restaurants are sent, including the one the client has to ignore.
    route(server, "GET", "/restaurants", W::none, [this](Call&) { return m_restaurants; });
    route(server, "GET", "/centers", W::none, [this](Call&) { return m_centers; });
    route(server, "GET", "/couriers", W::none, [this](Call&) { return m_couriers; });
    route(server, "GET", "/orders/courier-arrivals", W::none, [this](Call&) {
        Json arrivals = Json::array();
        for (const Json& order : m_orders) {
            // An order counts only with a courier and while it is active, so the delivered
            // history, which keeps its courier, must be held back by the second test.
            if (!str(order, "activeCourierId").empty() && activeOrder(order)) {
                // Once the food is picked up the courier heads for the customer; in any other
                // active state, such as ASSIGNED, the target is the restaurant.
                const bool toCustomer = str(order, "status") == "PICKED_UP" || str(order, "status") == "EN_ROUTE_TO_DROPOFF";
                arrivals.push_back({{"orderId", order["id"]},
                                    {"courierId", order["activeCourierId"]},
                                    {"generatedAt", nowIso()},
                                    {"status", "AVAILABLE"},
                                    {"target", toCustomer ? "CUSTOMER" : "RESTAURANT"},
                                    {"durationSeconds", 420}});
            }
        }
        return arrivals;
    });
    route(server, "GET", "/orders/conversations/unread-summary", W::none, [this](Call&) {
        return Json {{"unreadMessageCount", unreadMessageTotal()}};
    });
    route(server, "GET", "/broadcast-notifications/unread-summary", W::none, [this](Call&) {
        int unread = 0;
        for (const Json& broadcast : m_broadcasts) {
            // The list is read as const, so each broadcast must carry the readAt key, even if
            // null.
            unread += broadcast["readAt"].is_null() ? 1 : 0;
        }
        return Json {{"unreadCount", unread}};
    });
    route(server, "GET", "/broadcast-notifications", W::none, [this](Call&) { return m_broadcasts; });
}

void Cloud::installRestaurantLoads(httplib::Server& server)
{
    using W = Write;
    route(server, "GET", R"(/restaurants/([^/]+)/customers)", W::none, [this](Call& call) {
        call.ownRestaurant();
        // No filter is applied: the anonymised customer is among the rows as well.
        std::vector<Json> rows(m_customers.begin(), m_customers.end());
        return pageOf(rows, call.request, 50);
    });
    route(server, "GET", R"(/restaurants/([^/]+)/courier-availability)", W::none, [this](Call& call) {
        call.ownRestaurant();
        // With its courier credits used up the restaurant can call no courier until it buys more.
        const bool exhausted = courierCreditsExhausted();
        // The count is a plain 1 or 0 that follows the credits, not the number of couriers in
        // m_couriers. The reason is null whenever a courier can be called.
        return Json {{"restaurantId", kRestaurantId},
                     {"available", !exhausted},
                     {"availableCourierCount", exhausted ? 0 : 1},
                     {"blockedReason", exhausted ? Json("PACKAGE_CREDITS_EXHAUSTED") : Json(nullptr)},
                     {"checkedAt", nowIso()}};
    });
    route(server, "GET", R"(/integrations/restaurants/([^/]+)/connections)", W::none, [this](Call& call) {
        call.ownRestaurant();
        return m_connections;
    });
}

void Cloud::installSandboxRoutes(httplib::Server& server)
{
    using W = Write;
    route(server, "GET", "/sandbox/outbox", W::none, [this](Call&) { return m_outbox; });
    route(server, "GET", "/sandbox/print-failures", W::none, [this](Call&) { return m_printFailures; });
    // A day's traffic at any pace: `arrive` new marketplace orders, then every active order but
    // the newest `keepActive` delivered (oldest first), each announced as the timer's orders and
    // the board's own actions are, so the board fills and empties into the history.
    route(server, "POST", "/sandbox/orders/advance", W::none, [this](Call& call) {
        // Both numbers are read before anything changes, with upper limits of 500 arrivals and 200
        // kept orders.
        const qint64 wanted = wholeNumber(call.body, "arrive", 0, 500);
        const qint64 keepActive = wholeNumber(call.body, "keepActive", 0, 200);
        qint64 arrive = 0;
        // The count is tested first, so no order too many is created once the wanted number is
        // reached. With no store open the loop ends early, and the answer reports the smaller
        // number.
        while (arrive < wanted && marketplaceOrderFromAnOpenStore()) {
            ++arrive;
        }
        // Collected only after the arrivals, as the pointers lead into m_orders and appending to
        // it could move its elements.
        std::vector<Json*> active;
        for (Json& order : m_orders) {
            if (activeOrder(order))
                active.push_back(&order);
        }
        // ISO times in one format sort as text in the order of time. The stable sort keeps orders
        // with equal times in the order they came in.
        std::stable_sort(active.begin(), active.end(), [](const Json* a, const Json* b) { return str(*a, "createdAt") < str(*b, "createdAt"); });
        // Compared before subtracting, because the sizes are unsigned: 14 active with 5 to keep
        // gives 9, while 3 active with 5 to keep gives 0 and does not wrap.
        const std::size_t leaving = active.size() > std::size_t(keepActive) ? active.size() - std::size_t(keepActive) : 0;
        const std::string now = nowIso();
        for (std::size_t i = 0; i < leaving; ++i) {
            Json& order = *active[i];
            // A null decision belongs to an order without a marketplace and stays null; a pending
            // one is accepted, since a delivered order cannot still be waiting.
            if (!order["marketplaceDecision"].is_null())
                order["marketplaceDecision"] = "ACCEPTED";
            for (const char* key : {"preparedAt", "pickedUpAt", "deliveredAt"}) {
                // Times already set are kept, so an order packed earlier does not lose its real
                // packing time.
                if (order[key].is_null())
                    order[key] = now;
            }
            order["status"] = "DELIVERED";
            // The order is complete and bumped before it is announced, so the news goes out with
            // the final state.
            bump(order);
            announceOrder(order, "UPDATED", "");
        }
        // With 4 active, 10 arriving and 5 to keep, this answers 10 arrived, 9 delivered and 5
        // active.
        return Json {{"arrived", arrive}, {"delivered", leaving}, {"active", active.size() - leaving}};
    });
    // Every route this cloud serves and whether the rights table lists it, so a test can hold
    // the table complete.
    route(server, "GET", "/sandbox/routes", W::none, [this](Call&) {
        Json routes = Json::array();
        // m_served is read on each request and not when the route is installed, so routes added
        // later show up too.
        for (const auto& [method, pattern] : m_served) {
            routes.push_back({{"method", method}, {"pattern", pattern}, {"listed", !rowsOf(cloudRights(), method, pattern).empty()}});
        }
        return routes;
    });
}

} // namespace sandbox
