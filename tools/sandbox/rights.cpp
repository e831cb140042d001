/*
 * Decides who may call which HTTP route or hub command, and which permissions a role holds. Three
 * tables, for the cloud, the hub and the hub's commands, are built on first use and stay constant.
 * The functions form a chain: rowsOf() takes the rows of one route, decidingRow() picks one by the
 * request's values, and admits() tests it against the role and the set from permissionsOf(). A
 * route without a fitting row is refused. The patterns serve here as plain text keys and are not
 * matched against paths.
 */
#include "rights.h"

#include <map>

namespace sandbox {

namespace {

using List = std::vector<std::string>;

// For routes that work without a session: admits() lets them pass whatever the role and
// permissions are.
Right open(const char* method, std::string pattern)
{
    return {method, std::move(pattern), Gate::open, {}, {}, {}};
}
// admits() passes this gate just like an open one, so whether there is a signed-in member at all
// has to be settled before it is asked.
Right member(const char* method, std::string pattern)
{
    return {method, std::move(pattern), Gate::member, {}, {}, {}};
}
// Tests the role itself and not a permission, so a manager is refused however many permissions the
// role holds.
Right owner(const char* method, std::string pattern)
{
    return {method, std::move(pattern), Gate::owner, {}, {}, {}};
}
// Holding any one of the listed permissions is enough. The two empty fields at the end mark the
// row as unconditional, the one decidingRow() falls back to. An empty list would admit no role,
// not even the owner.
Right needs(const char* method, std::string pattern, List anyOf)
{
    return {method, std::move(pattern), Gate::permission, std::move(anyOf), {}, {}};
}
// A row that applies only when the request's value for `key` equals `value`. The key must not be
// empty, since decidingRow() reads an empty key as "no condition". Add a plain needs() row for the
// same method and pattern, or requests with another value are refused.
Right needsWhen(const char* method, std::string pattern, const char* key, const char* value, List anyOf)
{
    return {method, std::move(pattern), Gate::permission, std::move(anyOf), key, value};
}

// Who sees the point-of-sale side at all (the pairing and the hub list serve every such member).
const List kPosSide = {"POS_VIEW", "KITCHEN_DISPLAY", "CASH_SHIFT", "DAY_END", "POS_SETTINGS", "HUB_MANAGE"};
// The cash page: shifts, day end and the reports beside them.
const List kCashPage = {"CASH_SHIFT", "DAY_END", "REPORTS_VIEW"};
// The customer-account page and the account picker of the payment view.
const List kAccountsPage = {"POS_PAYMENT", "FINANCE_VIEW", "REPORTS_VIEW"};
// For looking at marketplaces and for opening, pausing or closing them. A DELIVERY_DESK member
// passes through MARKETPLACE, while rows that change connections or working hours name SETTINGS
// alone and refuse that role.
const List kMarketplaces = {"MARKETPLACE", "SETTINGS"};
// Adds MENU_EDIT for the routes that show a marketplace menu or change the status or price of its
// items, so that whoever edits the menu needs no marketplace right.
const List kMarketplaceMenus = {"MARKETPLACE", "SETTINGS", "MENU_EDIT"};

// The group takes exactly one path segment, as it admits no slash. These fragments are joined into
// longer patterns, and a route has to be looked up with the identical text: another spelling of an
// equivalent expression finds no row.
const std::string kRestaurant = R"(/restaurants/([^/]+))";
const std::string kPos = R"(/pos/restaurants/([^/]+))";
// Takes 36 hexadecimal digits or hyphens, the length of a UUID in text form, without checking
// where the hyphens stand.
const std::string kConnectionId = "([0-9a-fA-F-]{36})";
const std::string kConnections = R"(/integrations/restaurants/([^/]+)/connections)";
const std::string kMarketplaceSettings = R"(/integrations/restaurants/([^/]+)/marketplace-settings)";
// Built from the two constants above, so it must stay below them: constants in one source file are
// initialised in the order they are written. The fixed words "common" and "closures", which follow
// the same prefix in other rows, cannot be taken for a connection id, being too short and holding
// letters outside a to f.
const std::string kOneMarketplace = kMarketplaceSettings + "/" + kConnectionId;

std::vector<Right> makeCloudRights()
{
    // Two routes here have two rows each, a conditional and a plain one: GET /orders and POST
    // /statements/exports. A VIEWER holds REPORTS_VIEW but not DELIVERY_ORDERS, so the order list
    // is refused with scope=ACTIVE and admitted otherwise. Patterns may overlap as expressions, as
    // "/orders/conversations" does with the row for a single order, because rows are found by the
    // pattern's text and not by the path.
    return {
        // Sign-in and the member's own account.
        open("POST", "/auth/login"),
        open("POST", "/auth/refresh"),
        open("POST", "/auth/password-reset/request"),
        open("POST", "/auth/password-reset/confirm"),
        open("POST", "/auth/staff-invitation/accept"),
        member("POST", "/auth/logout"),
        member("GET", "/auth/me"),
        member("POST", "/auth/password"),
        // Closing the account closes the restaurant's: its owner's decision.
        owner("POST", "/account/deletion-requests"),
        // Sign-up before a session, and the address helpers of the forms.
        open("GET", R"(/registration/centers/([^/]+))"),
        open("GET", "/registration/address-options"),
        open("POST", "/registration/restaurants"),
        member("GET", "/maps/restaurant-address-options"),
        member("GET", "/maps/address-context"),
        // The workspace every member loads, announcements and notification settings.
        member("GET", "/restaurants"),
        member("GET", "/centers"),
        member("GET", "/broadcast-notifications/unread-summary"),
        member("GET", "/broadcast-notifications"),
        member("POST", R"(/broadcast-notifications/([^/]+)/read)"),
        member("GET", "/broadcast-notifications/archive"),
        member("GET", "/notification-preferences"),
        member("PUT", "/notification-preferences"),
        member("PUT", "/broadcast-notifications/push-token"),
        member("POST", "/broadcast-notifications/push-token/unregister"),
        member("POST", "/communication-safety/reports"),
        member("POST", kRestaurant + "/receipt-print-failures"),
        // The order board and its stream.
        needs("GET", "/couriers", {"DELIVERY_ORDERS"}),
        needs("GET", "/orders/courier-arrivals", {"DELIVERY_ORDERS"}),
        needs("GET", kRestaurant + "/courier-availability", {"DELIVERY_ORDERS"}),
        needsWhen("GET", "/orders", "scope", "ACTIVE", {"DELIVERY_ORDERS"}),
        needs("GET", "/orders", {"DELIVERY_ORDERS", "REPORTS_VIEW"}),
        needs("GET", R"(/orders/([^/]+)/customer-summary)", {"DELIVERY_ORDERS", "REPORTS_VIEW"}),
        needs("GET", R"(/orders/([^/]+))", {"DELIVERY_ORDERS", "REPORTS_VIEW"}),
        needs("GET", R"(/orders/(sale-[0-9]+))", {"DELIVERY_ORDERS", "REPORTS_VIEW"}),
        needs("POST", R"(/integrations/restaurants/([^/]+)/orders/([^/]+)/decision)", {"DELIVERY_ORDERS"}),
        needs("POST", R"(/orders/([^/]+)/(prepared|preparation-time|preparation-extension|self-delivery/status|self-delivery|split|courier-rating))",
              {"DELIVERY_ORDERS"}),
        needs("GET", kRestaurant + "/cash-returns", {"DELIVERY_ORDERS"}),
        needs("GET", kRestaurant + R"(/orders/([^/]+)/cash-return)", {"DELIVERY_ORDERS"}),
        needs("POST", kRestaurant + R"(/orders/([^/]+)/cash-return)", {"DELIVERY_ORDERS"}),
        needs("GET", "/realtime/events", {"DELIVERY_ORDERS", "MESSAGES"}),
        // Conversations.
        needs("GET", "/orders/conversations/unread-summary", {"MESSAGES", "DELIVERY_ORDERS"}),
        needs("GET", "/orders/conversations", {"MESSAGES", "DELIVERY_ORDERS"}),
        needs("GET", R"(/orders/([^/]+)/messages)", {"MESSAGES", "DELIVERY_ORDERS"}),
        needs("POST", R"(/orders/([^/]+)/messages)", {"MESSAGES", "DELIVERY_ORDERS"}),
        needs("POST", R"(/orders/([^/]+)/messages/read)", {"MESSAGES", "DELIVERY_ORDERS"}),
        // Customers and phone orders.
        needs("GET", kRestaurant + "/customers", {"CUSTOMERS", "COURIER_CALL"}),
        needs("POST", kRestaurant + "/customers", {"CUSTOMERS", "COURIER_CALL"}),
        needs("PATCH", kRestaurant + R"(/customers/([^/]+))", {"CUSTOMERS", "COURIER_CALL"}),
        needs("POST", kRestaurant + R"(/customers/([^/]+)/anonymize)", {"SETTINGS"}),
        needs("POST", kRestaurant + R"(/customers/([^/]+)/addresses)", {"CUSTOMERS", "COURIER_CALL"}),
        needs("PATCH", kRestaurant + R"(/customers/([^/]+)/addresses/([^/]+))", {"CUSTOMERS", "COURIER_CALL"}),
        needs("PATCH", kRestaurant + R"(/customers/([^/]+)/addresses/([^/]+)/resolve)", {"CUSTOMERS", "COURIER_CALL"}),
        needs("POST", kRestaurant + "/manual-orders", {"COURIER_CALL"}),
        // Restaurant settings and the order site.
        needs("PATCH", kRestaurant + "/profile", {"SETTINGS"}),
        needs("PATCH", kRestaurant + "/delivery-settings", {"SETTINGS"}),
        needs("PATCH", kRestaurant + "/receipt-settings", {"SETTINGS"}),
        needs("PATCH", kRestaurant + "/marketplace-auto-accept", {"SETTINGS"}),
        needs("GET", kRestaurant + "/order-site", {"SETTINGS"}),
        needs("PATCH", kRestaurant + "/order-site", {"SETTINGS"}),
        needs("PUT", kRestaurant + "/order-site/images", {"SETTINGS"}),
        needs("POST", kRestaurant + "/order-site/blocked-phones", {"DELIVERY_ORDERS", "SETTINGS"}),
        needs("DELETE", kRestaurant + R"(/order-site/blocked-phones/([^/]+))", {"SETTINGS"}),
        // The restaurant's own menu.
        // The stock cards editor lists the menu to tie recipes to its products.
        needs("GET", kRestaurant + "/products",
              {"MENU_EDIT", "SETTINGS", "DELIVERY_ORDERS", "COURIER_CALL", "MARKETPLACE", "POS_SETTINGS", "STOCK_MANAGE"}),
        needs("POST", kRestaurant + "/products", {"MENU_EDIT"}),
        needs("PATCH", kRestaurant + R"(/products/([^/]+))", {"MENU_EDIT"}),
        needs("DELETE", kRestaurant + R"(/products/([^/]+))", {"MENU_EDIT"}),
        // Marketplaces: connections, their settings and menus.
        member("GET", "/integrations/providers"),
        needs("GET", kConnections, kMarketplaces),
        needs("PUT", kConnections, {"SETTINGS"}),
        needs("POST", kConnections + "/UBER_EATS/stores", {"SETTINGS"}),
        needs("POST", kConnections + "/" + kConnectionId + "/test", {"SETTINGS"}),
        needs("POST", kConnections + "/" + kConnectionId + "/remove", {"SETTINGS"}),
        needs("POST", kConnections + "/" + kConnectionId + "/disable", {"SETTINGS"}),
        needs("POST", kConnections + "/" + kConnectionId + "/store-status", kMarketplaces),
        needs("GET", kMarketplaceSettings, kMarketplaceMenus),
        needs("POST", kMarketplaceSettings + "/common/(resume|close|pause)", kMarketplaces),
        needs("GET", kMarketplaceSettings + "/common", kMarketplaces),
        needs("PUT", kMarketplaceSettings + "/common/working-hours", {"SETTINGS"}),
        needs("POST", kMarketplaceSettings + "/common/products/([^/]+)/(status|price)", kMarketplaceMenus),
        needs("GET", kMarketplaceSettings + "/closures", kMarketplaces),
        needs("POST", kMarketplaceSettings + "/closures", kMarketplaces),
        needs("DELETE", kMarketplaceSettings + "/closures/([^/]+)", kMarketplaces),
        needs("GET", kOneMarketplace, kMarketplaces),
        needs("POST", kOneMarketplace + "/pause", kMarketplaces),
        needs("POST", kOneMarketplace + "/resume", kMarketplaces),
        needs("PUT", kOneMarketplace + "/working-hours", {"SETTINGS"}),
        needs("PUT", kOneMarketplace + "/delivery-time", {"SETTINGS"}),
        needs("POST", kOneMarketplace + "/delivery-areas/([^/]+)/status", {"SETTINGS"}),
        needs("POST", kOneMarketplace + "/payment-methods/([^/]+)/status", {"SETTINGS"}),
        needs("GET", kOneMarketplace + "/menu", kMarketplaceMenus),
        needs("POST", kOneMarketplace + "/(products|sections|options)/([^/]+)/status", kMarketplaceMenus),
        needs("POST", kOneMarketplace + "/products/([^/]+)/price", kMarketplaceMenus),
        needs("POST", R"(/integrations/restaurants/([^/]+)/marketplace-settings/([^/]+)/menu/copy)", {"MENU_EDIT", "SETTINGS"}),
        // Staff.
        needs("GET", kRestaurant + "/staff", {"STAFF_MANAGE"}),
        needs("POST", kRestaurant + "/staff", {"STAFF_MANAGE"}),
        needs("PATCH", kRestaurant + R"(/staff/([^/]+))", {"STAFF_MANAGE"}),
        needs("POST", kRestaurant + R"(/staff/([^/]+)/remove)", {"STAFF_MANAGE"}),
        needs("POST", kRestaurant + R"(/staff/([^/]+)/invitation)", {"STAFF_MANAGE"}),
        // Statements and their files.
        needs("GET", "/statements/sales", {"REPORTS_VIEW", "FINANCE_VIEW"}),
        needs("GET", R"(/statements/restaurants/([^/]+))", {"FINANCE_VIEW"}),
        needs("GET", R"(/statements/restaurants/([^/]+)/service-fees)", {"FINANCE_VIEW", "REPORTS_VIEW"}),
        needsWhen("POST", "/statements/exports", "kind", "RESTAURANT", {"FINANCE_VIEW"}),
        needs("POST", "/statements/exports", {"REPORTS_VIEW", "FINANCE_VIEW"}),
        // The point of sale in the cloud: hubs, configuration, accounts, copies of the hub's data.
        needs("GET", kPos + "/hubs", kPosSide),
        needs("POST", kPos + R"(/hubs/([^/]+)/pair-tickets)", kPosSide),
        needs("GET", kPos + "/sync-status", {"POS_SETTINGS", "HUB_MANAGE", "POS_VIEW"}),
        needs("POST", kPos + "/hubs/registration-tickets", {"HUB_MANAGE"}),
        needs("POST", kPos + "/hubs/hosted", {"HUB_MANAGE"}),
        // The shell reads the configuration for every member of the point-of-sale side (its
        // settings widen waiters' and cashiers' rights); the staff page reads its stations, the
        // stock cards editor its cards and recipes.
        needs("GET", kPos + "/config",
              {"POS_VIEW", "KITCHEN_DISPLAY", "CASH_SHIFT", "DAY_END", "POS_SETTINGS", "HUB_MANAGE", "STAFF_MANAGE", "STOCK_MANAGE"}),
        needs("PUT", kPos + "/config/stations", {"POS_SETTINGS"}),
        needs("PUT", kPos + "/config/option-groups", {"POS_SETTINGS"}),
        needs("PUT", kPos + "/config/printers", {"POS_SETTINGS"}),
        needs("PUT", kPos + "/config/layout", {"POS_SETTINGS"}),
        // Stock cards and recipes are the stock right's as much as the settings right's.
        needs("PUT", kPos + "/config/stock", {"POS_SETTINGS", "STOCK_MANAGE"}),
        needs("PATCH", kPos + "/config/settings", {"POS_SETTINGS"}),
        needs("GET", kPos + "/accounts", kAccountsPage),
        needs("PUT", kPos + R"(/accounts/([^/]+))", {"POS_PAYMENT"}),
        needs("GET", kPos + R"(/accounts/([^/]+)/statement)", kAccountsPage),
        needs("POST", kPos + R"(/accounts/([^/]+)/collections)", {"POS_PAYMENT"}),
        needs("POST", kPos + R"(/accounts/([^/]+)/collections/([^/]+)/void)", {"POS_VOID"}),
        needs("GET", kPos + "/checks", {"POS_VIEW", "REPORTS_VIEW"}),
        needs("GET", kPos + "/reports/sales", {"REPORTS_VIEW", "FINANCE_VIEW"}),
        needs("GET", kPos + "/stock/movements", {"STOCK_MANAGE", "REPORTS_VIEW"}),
        // Files fetched by address: pictures and QR codes of the order site, its public pages, and
        // exported workbooks (the unguessable token in the address is the right).
        open("GET", "/order-site-images/([0-9a-f]+\\.jpg)"),
        open("GET", R"(/order-site-qr/([a-z0-9-]+)\.png)"),
        open("GET", R"(/siparis/([a-z0-9-]+)(/masa-karti)?)"),
        open("GET", R"(/statement-exports/([0-9a-f]+)\.xlsx)"),
        open("GET", R"(/statements/exports/([0-9a-f]{32})/([A-Za-z0-9._-]+))"),
        // The sandbox's own hooks for tests and demonstrations.
        open("GET", "/sandbox/outbox"),
        open("GET", "/sandbox/print-failures"),
        open("POST", "/sandbox/orders/advance"),
        open("GET", "/sandbox/registrations"),
        open("POST", "/sandbox/marketplace-connections/" + kConnectionId + "/touch"),
        open("GET", "/sandbox/routes"),
    };
}

std::vector<Right> makeHubRights()
{
    // The rows split the cash work by right: a CASHIER holds CASH_SHIFT and may open the drawer
    // and print a shift, but lacks DAY_END and so cannot print the day. A VIEWER reads the cash
    // page through REPORTS_VIEW without being able to do either.
    return {
        open("GET", "/hub/v1/info"),
        open("GET", "/hub/v1/setup/info"),
        open("POST", "/hub/v1/setup/claim"),
        open("POST", "/hub/v1/pair"),
        member("GET", "/hub/v1/bootstrap"),
        member("POST", "/hub/v1/commands"), // each command type is checked by hubCommandRights()
        member("GET", "/hub/v1/sync-status"),
        member("POST", "/hub/v1/unpair"),
        member("POST", R"(/hub/v1/print-jobs/([^/]+)/retry)"),
        member("GET", "/hub/v1/print-agent/status"),
        needs("GET", "/hub/v1/kitchen", {"KITCHEN_DISPLAY", "POS_VIEW"}),
        // The quick products of order entry are the day's best sellers.
        needs("GET", "/hub/v1/reports/top-products", {"POS_ORDER_ENTRY", "REPORTS_VIEW"}),
        // Back office: the day's cash, sales and figures.
        needs("GET", "/hub/v1/shifts", kCashPage),
        needs("GET", "/hub/v1/day-summary", kCashPage),
        needs("GET", "/hub/v1/day-closures", kCashPage),
        needs("GET", "/hub/v1/reports/sales", {"REPORTS_VIEW"}),
        needs("GET", "/hub/v1/stock/movements", {"STOCK_MANAGE", "REPORTS_VIEW"}),
        needs("POST", "/hub/v1/print/drawer", {"CASH_SHIFT"}),
        needs("POST", "/hub/v1/print/shift", {"CASH_SHIFT"}),
        needs("POST", "/hub/v1/print/day", {"DAY_END"}),
        // Hub administration.
        needs("GET", "/hub/v1/devices", {"HUB_MANAGE"}),
        needs("POST", R"(/hub/v1/devices/([^/]+)/revoke)", {"HUB_MANAGE"}),
        needs("POST", "/hub/v1/clock/confirm", {"HUB_MANAGE"}),
        needs("GET", "/hub/v1/printers/local", {"POS_SETTINGS", "HUB_MANAGE"}),
        needs("POST", R"(/hub/v1/printers/([^/]+)/test)", {"POS_SETTINGS"}),
        open("POST", "/sandbox/print-agent/jobs"),
        open("GET", "/sandbox/hub-routes"),
    };
}

// Commands reuse the route row: the method is the fixed word "COMMAND" and the pattern is the
// command type. So rowsOf(table, "COMMAND", "CHECK_CLOSED") works as it does for a route, and a
// type left out of this list finds no row and is refused.
std::vector<Right> makeHubCommandRights()
{
    std::vector<Right> rows;
    // Makes one row per type, each with its own copy of the permission list.
    auto add = [&rows](std::initializer_list<const char*> types, List anyOf) {
        for (const char* type : types)
            rows.push_back(needs("COMMAND", type, anyOf));
    };
    // What a waiter may do by default: open a check, change it, move it and ask for the bill, but
    // not take money or void.
    add({"CHECK_OPENED", "CHECK_DETAILS_UPDATED", "CHECK_LINES_ADDED", "CHECK_LINES_FIRED", "CHECK_BILL_REQUESTED", "CHECK_LINE_UPDATED",
         "CHECK_LINES_REMOVED", "CHECK_LINES_MOVED", "CHECK_TABLE_CHANGED", "CHECK_MERGED"},
        {"POS_ORDER_ENTRY"});
    // Closing goes with payment, so a waiter can close a check only when the restaurant's option
    // grants POS_PAYMENT.
    add({"CHECK_PAYMENT_ADDED", "CHECK_CLOSED"}, {"POS_PAYMENT"});
    // No role in kByRole holds POS_VOID, and no option adds it, which leaves voiding to the owner
    // and the manager.
    add({"CHECK_LINE_VOIDED", "CHECK_PAYMENT_VOIDED", "CHECK_VOIDED"}, {"POS_VOID"});
    // A cashier gets here only through the cashiersCanDiscount option; giving a line away free
    // counts as a discount.
    add({"CHECK_LINE_COMPLIMENTARY_SET", "CHECK_LINE_DISCOUNT_SET", "CHECK_DISCOUNT_SET"}, {"POS_DISCOUNT"});
    add({"PRODUCT_SOLD_OUT_SET"}, {"PRODUCT_SOLD_OUT"});
    // The kitchen moves lines along; a waiter marks what was served.
    add({"KITCHEN_STATUS_SET"}, {"KITCHEN_DISPLAY", "POS_ORDER_ENTRY"});
    add({"STOCK_MOVEMENT_RECORDED"}, {"STOCK_MANAGE"});
    add({"SHIFT_OPENED", "SHIFT_CASH_MOVEMENT_ADDED", "SHIFT_CLOSED"}, {"CASH_SHIFT"});
    // Kept apart from the shift commands: a cashier opens and closes shifts, but closing the day
    // is left to the owner and the manager.
    add({"DAY_CLOSED"}, {"DAY_END"});
    return rows;
}

} // namespace

const std::vector<Right>& cloudRights()
{
    // A local static is built once, on the first call, even when several threads arrive together,
    // and lives until the program ends, so references to the table stay valid. Building it late
    // also matters because the rows use the string constants above, which must be initialised by
    // then.
    static const std::vector<Right> table = makeCloudRights();
    return table;
}

const std::vector<Right>& hubRights()
{
    static const std::vector<Right> table = makeHubRights();
    return table;
}

// The second check for POST "/hub/v1/commands", whose own row admits every member.
const std::vector<Right>& hubCommandRights()
{
    static const std::vector<Right> table = makeHubCommandRights();
    return table;
}

// Compares whole strings, so pass the pattern and not a request path: "/restaurants/5/staff" finds
// nothing. The result holds copies in table order and is empty for an unknown route.
std::vector<Right> rowsOf(const std::vector<Right>& table, const std::string& method, const std::string& pattern)
{
    std::vector<Right> rows;
    for (const Right& row : table) {
        if (row.method == method && row.pattern == pattern)
            rows.push_back(row);
    }
    return rows;
}

// The pointer leads into `rows`, so the caller must keep that vector alive while using it; passing
// the result of rowsOf() directly would leave the pointer dangling after the statement.
const Right* decidingRow(const std::vector<Right>& rows, const ValueOf& valueOf)
{
    // Conditional rows are tried first, wherever they stand, because the plain row would fit every
    // request and hide them. For POST /statements/exports with kind RESTAURANT this picks the
    // FINANCE_VIEW row.
    for (const Right& row : rows) {
        if (row.whenKey.empty())
            continue;
        const std::optional<std::string> value = valueOf(row.whenKey);
        // A value the request does not carry comes back empty and never meets the condition.
        if (value && *value == row.whenValue)
            return &row;
    }
    // No condition was met: the first unconditional row decides, so a second plain row for the
    // same route would have no effect.
    for (const Right& row : rows) {
        if (row.whenKey.empty())
            return &row;
    }
    // Reached for a route without rows, or with conditional rows only and none met; admits() turns
    // the null into a refusal.
    return nullptr;
}

bool admits(const Right* row, const std::string& role, const std::set<std::string>& held)
{
    // Refusing by default means that a route added without a row stays closed until it gets one.
    if (!row)
        return false;
    if (row->gate == Gate::owner)
        return role == "OWNER";
    // Only the open and member gates are left here, and neither depends on what is held.
    if (row->gate != Gate::permission)
        return true;
    for (const std::string& wanted : row->anyOf) {
        if (held.contains(wanted))
            return true;
    }
    return false;
}

// Works out the role's fixed set, widens it by the restaurant's options and returns it in the
// order of kAll. An unknown role gets an empty list.
std::vector<std::string> permissionListOf(const std::string& role, const Json& posSettings)
{
    // The owner holds every permission and the manager all but the restaurant's settings; the
    // restaurant's options widen a waiter by payment and a cashier by discounts.
    static const std::vector<std::string> kAll = {
        "STAFF_MANAGE", "SETTINGS",   "POS_SETTINGS", "HUB_MANAGE",      "MENU_EDIT",        "MARKETPLACE",     "DELIVERY_ORDERS", "COURIER_CALL",
        "CUSTOMERS",    "MESSAGES",   "FINANCE_VIEW", "REPORTS_VIEW",    "POS_VIEW",         "POS_ORDER_ENTRY", "POS_PAYMENT",     "POS_DISCOUNT",
        "POS_VOID",     "CASH_SHIFT", "DAY_END",      "KITCHEN_DISPLAY", "PRODUCT_SOLD_OUT", "STOCK_MANAGE"};
    // Owner and manager are absent because their sets come from kAll. Each name used here must
    // also stand in kAll, or the last loop drops it without notice.
    static const std::map<std::string, std::set<std::string>> kByRole = {
        {"CASHIER",
         {"DELIVERY_ORDERS", "COURIER_CALL", "CUSTOMERS", "MESSAGES", "POS_VIEW", "POS_ORDER_ENTRY", "POS_PAYMENT", "CASH_SHIFT",
          "PRODUCT_SOLD_OUT"}},
        {"WAITER", {"POS_VIEW", "POS_ORDER_ENTRY"}},
        {"KITCHEN", {"KITCHEN_DISPLAY", "PRODUCT_SOLD_OUT"}},
        {"DELIVERY_DESK", {"DELIVERY_ORDERS", "COURIER_CALL", "CUSTOMERS", "MESSAGES", "MARKETPLACE"}},
        {"VIEWER", {"POS_VIEW", "REPORTS_VIEW", "FINANCE_VIEW"}},
    };
    // Only a real JSON true switches an option on. A missing key, the text "true", the number 1 or
    // settings that are not an object all count as off, so unclear settings never widen a role.
    const auto optionOn = [&](const char* key) {
        if (!posSettings.is_object())
            return false;
        const auto it = posSettings.find(key);
        return it != posSettings.end() && it->is_boolean() && it->get<bool>();
    };
    std::set<std::string> held;
    if (role == "OWNER" || role == "MANAGER") {
        held.insert(kAll.begin(), kAll.end());
        // Only SETTINGS goes; POS_SETTINGS stays. Of the 22 permissions a manager keeps 21, and
        // may change the stations but not the restaurant's profile.
        if (role == "MANAGER")
            held.erase("SETTINGS");
    } else if (const auto it = kByRole.find(role); it != kByRole.end()) {
        held = it->second;
    }
    // Each option is tied to its one role. A waiter with this one on holds three permissions:
    // POS_VIEW, POS_ORDER_ENTRY and POS_PAYMENT.
    if (role == "WAITER" && optionOn("waitersCanTakePayment"))
        held.insert("POS_PAYMENT");
    if (role == "CASHIER" && optionOn("cashiersCanDiscount"))
        held.insert("POS_DISCOUNT");
    std::vector<std::string> list;
    // Walks kAll instead of the set, which would give alphabetical order: STAFF_MANAGE comes first
    // for an owner, not CASH_SHIFT.
    for (const std::string& permission : kAll) {
        if (held.contains(permission))
            list.push_back(permission);
    }
    return list;
}

// The same permissions in the form admits() takes, for quick lookup; the order of the list is
// lost, so use permissionListOf() where it matters.
std::set<std::string> permissionsOf(const std::string& role, const Json& posSettings)
{
    const std::vector<std::string> list = permissionListOf(role, posSettings);
    return {list.begin(), list.end()};
}

} // namespace sandbox
