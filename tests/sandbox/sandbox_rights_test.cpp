// Who may call what: every route of the sandbox's cloud and hub, walked as every seeded role with
// the restaurant's options off and on, against the role table of the staff access rules
// (owner all; manager all but settings; cashier the delivery desk's work, the point of sale's
// order entry, payment and cash shift, sold-out marks; waiter order entry, and payment when
// waiters may take payment; kitchen the kitchen display and sold-out marks; delivery desk orders,
// courier calls, customers, messages and marketplaces; viewer the point of sale's views, reports
// and finances; a cashier gains discounts when cashiers may discount).

#include "rights.h"
#include "sandbox_process.h"
#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sandbox_tests {
namespace {

// A uuid that names nothing in the sandbox: an admitted caller reaches the handler, which finds
// nothing (404) or refuses the empty body (400); a refused caller gets 403 either way.
const std::string kNothing = "00000000-0000-4000-8000-00000000dead";

// Ties a one-letter code to a seeded login. The walks sign in with the email and look the letter
// up in a case's `who` string, so each letter has to be unique.
struct Role {
    char letter;
    std::string email;
};

// The seeded staff, one per role.
const std::vector<Role> kRoles = {
    {'O', "sahip@sandbox.velmora.test"},    {'M', "mudur@sandbox.velmora.test"},  {'C', "kasiyer@sandbox.velmora.test"},
    {'W', "garson@sandbox.velmora.test"},   {'K', "mutfak@sandbox.velmora.test"}, {'D', "paket@sandbox.velmora.test"},
    {'V', "izleyici@sandbox.velmora.test"},
};

// One letter for each entry of kRoles. The order does not matter, since a role is looked up with
// find; a new role needs its letter here as well as in kRoles.
constexpr const char* kEveryone = "OMCWKDV";
// Compared as a whole string, not letter by letter. Such a case is also sent without any headers,
// so the walk shows that the route really answers without a session.
constexpr const char* kOpen = "*"; // no session needed

// One request and the roles it should admit. `pattern` is never sent: it only serves the coverage
// test, which compares it with the served list. `path` is what the walk requests, after its marks
// are filled in. A route may have several cases when its answer depends on the query or the body.
struct Case {
    std::string method;
    std::string pattern; // as the sandbox installs it
    std::string path; // a request of the route: "{R}" the restaurant, "{X}" an unknown id
    // An object is sent as JSON, while a JSON string is sent as raw text, which allows a body that
    // is not JSON. It is ignored for GET.
    Json body; // for writes
    std::string who; // roles admitted with both options off
    std::string whoWithOptions = {}; // with `waitersCanTakePayment` and `cashiersCanDiscount` on; empty: the same
};

// Matches 36 characters of hex digits and hyphens. kNothing has that shape, so a path with "{X}"
// in this place still reaches the route instead of missing it.
const std::string kConn = "([0-9a-fA-F-]{36})";
// The coverage test compares patterns as plain text, so these shared pieces must equal the served
// spelling character for character; an equivalent regular expression would count as a different
// route.
const std::string kSettings = R"(/integrations/restaurants/([^/]+)/marketplace-settings)";
const std::string kConnections = R"(/integrations/restaurants/([^/]+)/connections)";

// Written from the role table, route by route; reading the sandbox's own table would prove nothing.
std::vector<Case> cloudCases()
{
    // Sends "{}" rather than "null", so a write arrives as a well-formed request with no fields.
    // That lets an admitted role be told from a refused one without needing a valid body for each
    // route.
    const Json none = Json::object();
    // Plain request path, the counterpart of the kSettings pattern: the cases below extend both in
    // parallel.
    const std::string mp = "/integrations/restaurants/{R}/marketplace-settings";
    // The rows are sent from top to bottom with one token per role, so their order matters where a
    // request affects the session. GET /orders has two rows with the same pattern because its
    // right depends on the scope: a viewer is refused ACTIVE but may read HISTORY. Where a pattern
    // lists alternatives, such as (resume|close|pause), one of them is requested and stands for
    // the rest.
    return {
        {"POST", "/auth/login", "/auth/login", none, kOpen},
        {"POST", "/auth/refresh", "/auth/refresh", none, kOpen},
        {"POST", "/auth/password-reset/request", "/auth/password-reset/request", none, kOpen},
        {"POST", "/auth/password-reset/confirm", "/auth/password-reset/confirm", none, kOpen},
        {"POST", "/auth/staff-invitation/accept", "/auth/staff-invitation/accept", none, kOpen},
        {"GET", "/auth/me", "/auth/me", none, kEveryone},
        {"POST", "/auth/password", "/auth/password", none, kEveryone},
        {"POST", "/account/deletion-requests", "/account/deletion-requests", none, "O"},
        {"GET", R"(/registration/centers/([^/]+))", "/registration/centers/{X}", none, kOpen},
        {"GET", "/registration/address-options", "/registration/address-options", none, kOpen},
        {"POST", "/registration/restaurants", "/registration/restaurants", none, kOpen},
        {"GET", "/maps/restaurant-address-options", "/maps/restaurant-address-options", none, kEveryone},
        {"GET", "/maps/address-context", "/maps/address-context", none, kEveryone},
        {"GET", "/restaurants", "/restaurants", none, kEveryone},
        {"GET", "/centers", "/centers", none, kEveryone},
        {"GET", "/broadcast-notifications/unread-summary", "/broadcast-notifications/unread-summary", none, kEveryone},
        {"GET", "/broadcast-notifications", "/broadcast-notifications", none, kEveryone},
        {"POST", R"(/broadcast-notifications/([^/]+)/read)", "/broadcast-notifications/{X}/read", none, kEveryone},
        {"GET", "/broadcast-notifications/archive", "/broadcast-notifications/archive", none, kEveryone},
        {"GET", "/notification-preferences", "/notification-preferences", none, kEveryone},
        {"PUT", "/notification-preferences", "/notification-preferences", none, kEveryone},
        {"PUT", "/broadcast-notifications/push-token", "/broadcast-notifications/push-token", none, kEveryone},
        {"POST", "/broadcast-notifications/push-token/unregister", "/broadcast-notifications/push-token/unregister", none, kEveryone},
        {"POST", "/communication-safety/reports", "/communication-safety/reports", none, kEveryone},
        {"POST", R"(/restaurants/([^/]+)/receipt-print-failures)", "/restaurants/{R}/receipt-print-failures", none, kEveryone},
        // Delivery orders.
        {"GET", "/couriers", "/couriers", none, "OMCD"},
        {"GET", "/orders/courier-arrivals", "/orders/courier-arrivals", none, "OMCD"},
        {"GET", R"(/restaurants/([^/]+)/courier-availability)", "/restaurants/{R}/courier-availability", none, "OMCD"},
        {"GET", "/orders", "/orders?scope=ACTIVE", none, "OMCD"},
        {"GET", "/orders", "/orders?scope=HISTORY", none, "OMCDV"},
        {"GET", R"(/orders/([^/]+)/customer-summary)", "/orders/{X}/customer-summary", none, "OMCDV"},
        {"GET", R"(/orders/([^/]+))", "/orders/{X}", none, "OMCDV"},
        {"GET", R"(/orders/(sale-[0-9]+))", "/orders/sale-999999", none, "OMCDV"},
        {"POST", R"(/integrations/restaurants/([^/]+)/orders/([^/]+)/decision)", "/integrations/restaurants/{R}/orders/{X}/decision", none, "OMCD"},
        {"POST", R"(/orders/([^/]+)/(prepared|preparation-time|preparation-extension|self-delivery/status|self-delivery|split|courier-rating))",
         "/orders/{X}/prepared", none, "OMCD"},
        {"GET", R"(/restaurants/([^/]+)/cash-returns)", "/restaurants/{R}/cash-returns", none, "OMCD"},
        {"GET", R"(/restaurants/([^/]+)/orders/([^/]+)/cash-return)", "/restaurants/{R}/orders/{X}/cash-return", none, "OMCD"},
        {"POST", R"(/restaurants/([^/]+)/orders/([^/]+)/cash-return)", "/restaurants/{R}/orders/{X}/cash-return", none, "OMCD"},
        {"GET", "/realtime/events", "/realtime/events", none, "OMCD"},
        {"GET", "/orders/conversations/unread-summary", "/orders/conversations/unread-summary", none, "OMCD"},
        {"GET", "/orders/conversations", "/orders/conversations", none, "OMCD"},
        {"GET", R"(/orders/([^/]+)/messages)", "/orders/{X}/messages", none, "OMCD"},
        {"POST", R"(/orders/([^/]+)/messages)", "/orders/{X}/messages", none, "OMCD"},
        {"POST", R"(/orders/([^/]+)/messages/read)", "/orders/{X}/messages/read", none, "OMCD"},
        // Customers and phone orders.
        {"GET", R"(/restaurants/([^/]+)/customers)", "/restaurants/{R}/customers", none, "OMCD"},
        {"POST", R"(/restaurants/([^/]+)/customers)", "/restaurants/{R}/customers", none, "OMCD"},
        {"PATCH", R"(/restaurants/([^/]+)/customers/([^/]+))", "/restaurants/{R}/customers/{X}", none, "OMCD"},
        {"POST", R"(/restaurants/([^/]+)/customers/([^/]+)/anonymize)", "/restaurants/{R}/customers/{X}/anonymize", none, "O"},
        {"POST", R"(/restaurants/([^/]+)/customers/([^/]+)/addresses)", "/restaurants/{R}/customers/{X}/addresses", none, "OMCD"},
        {"PATCH", R"(/restaurants/([^/]+)/customers/([^/]+)/addresses/([^/]+))", "/restaurants/{R}/customers/{X}/addresses/{X}", none, "OMCD"},
        {"PATCH", R"(/restaurants/([^/]+)/customers/([^/]+)/addresses/([^/]+)/resolve)", "/restaurants/{R}/customers/{X}/addresses/{X}/resolve", none,
         "OMCD"},
        {"POST", R"(/restaurants/([^/]+)/manual-orders)", "/restaurants/{R}/manual-orders", none, "OMCD"},
        // Restaurant settings (the owner's alone) and the order site.
        {"PATCH", R"(/restaurants/([^/]+)/profile)", "/restaurants/{R}/profile", none, "O"},
        {"PATCH", R"(/restaurants/([^/]+)/delivery-settings)", "/restaurants/{R}/delivery-settings", none, "O"},
        {"PATCH", R"(/restaurants/([^/]+)/receipt-settings)", "/restaurants/{R}/receipt-settings", none, "O"},
        {"PATCH", R"(/restaurants/([^/]+)/marketplace-auto-accept)", "/restaurants/{R}/marketplace-auto-accept", none, "O"},
        {"GET", R"(/restaurants/([^/]+)/order-site)", "/restaurants/{R}/order-site", none, "O"},
        {"PATCH", R"(/restaurants/([^/]+)/order-site)", "/restaurants/{R}/order-site", none, "O"},
        {"PUT", R"(/restaurants/([^/]+)/order-site/images)", "/restaurants/{R}/order-site/images", none, "O"},
        {"POST", R"(/restaurants/([^/]+)/order-site/blocked-phones)", "/restaurants/{R}/order-site/blocked-phones", none, "OMCD"},
        {"DELETE", R"(/restaurants/([^/]+)/order-site/blocked-phones/([^/]+))", "/restaurants/{R}/order-site/blocked-phones/{X}", none, "O"},
        // The menu: read by the menu, the phone order form and the marketplace menus; written by
        // the menu's editors alone.
        {"GET", R"(/restaurants/([^/]+)/products)", "/restaurants/{R}/products", none, "OMCD"},
        {"POST", R"(/restaurants/([^/]+)/products)", "/restaurants/{R}/products", none, "OM"},
        {"PATCH", R"(/restaurants/([^/]+)/products/([^/]+))", "/restaurants/{R}/products/{X}", none, "OM"},
        {"DELETE", R"(/restaurants/([^/]+)/products/([^/]+))", "/restaurants/{R}/products/{X}", none, "OM"},
        // Marketplaces.
        {"GET", "/integrations/providers", "/integrations/providers", none, kEveryone},
        {"GET", kConnections, "/integrations/restaurants/{R}/connections", none, "OMD"},
        {"PUT", kConnections, "/integrations/restaurants/{R}/connections", none, "O"},
        {"POST", kConnections + "/UBER_EATS/stores", "/integrations/restaurants/{R}/connections/UBER_EATS/stores", none, "O"},
        {"POST", kConnections + "/" + kConn + "/test", "/integrations/restaurants/{R}/connections/{X}/test", none, "O"},
        {"POST", kConnections + "/" + kConn + "/remove", "/integrations/restaurants/{R}/connections/{X}/remove", none, "O"},
        {"POST", kConnections + "/" + kConn + "/disable", "/integrations/restaurants/{R}/connections/{X}/disable", none, "O"},
        {"POST", kConnections + "/" + kConn + "/store-status", "/integrations/restaurants/{R}/connections/{X}/store-status", none, "OMD"},
        {"GET", kSettings, mp, none, "OMD"},
        {"POST", kSettings + "/common/(resume|close|pause)", mp + "/common/pause", none, "OMD"},
        {"GET", kSettings + "/common", mp + "/common", none, "OMD"},
        {"PUT", kSettings + "/common/working-hours", mp + "/common/working-hours", none, "O"},
        {"POST", kSettings + "/common/products/([^/]+)/(status|price)", mp + "/common/products/{X}/price", none, "OMD"},
        {"GET", kSettings + "/closures", mp + "/closures", none, "OMD"},
        {"POST", kSettings + "/closures", mp + "/closures", none, "OMD"},
        {"DELETE", kSettings + "/closures/([^/]+)", mp + "/closures/{X}", none, "OMD"},
        {"GET", kSettings + "/" + kConn, mp + "/{X}", none, "OMD"},
        {"POST", kSettings + "/" + kConn + "/pause", mp + "/{X}/pause", none, "OMD"},
        {"POST", kSettings + "/" + kConn + "/resume", mp + "/{X}/resume", none, "OMD"},
        {"PUT", kSettings + "/" + kConn + "/working-hours", mp + "/{X}/working-hours", none, "O"},
        {"PUT", kSettings + "/" + kConn + "/delivery-time", mp + "/{X}/delivery-time", none, "O"},
        {"POST", kSettings + "/" + kConn + "/delivery-areas/([^/]+)/status", mp + "/{X}/delivery-areas/{X}/status", none, "O"},
        {"POST", kSettings + "/" + kConn + "/payment-methods/([^/]+)/status", mp + "/{X}/payment-methods/{X}/status", none, "O"},
        {"GET", kSettings + "/" + kConn + "/menu", mp + "/{X}/menu", none, "OMD"},
        {"POST", kSettings + "/" + kConn + "/(products|sections|options)/([^/]+)/status", mp + "/{X}/sections/{X}/status", none, "OMD"},
        {"POST", kSettings + "/" + kConn + "/products/([^/]+)/price", mp + "/{X}/products/{X}/price", none, "OMD"},
        {"POST", R"(/integrations/restaurants/([^/]+)/marketplace-settings/([^/]+)/menu/copy)", mp + "/{X}/menu/copy", none, "OM"},
        // Staff.
        {"GET", R"(/restaurants/([^/]+)/staff)", "/restaurants/{R}/staff", none, "OM"},
        {"POST", R"(/restaurants/([^/]+)/staff)", "/restaurants/{R}/staff", none, "OM"},
        {"PATCH", R"(/restaurants/([^/]+)/staff/([^/]+))", "/restaurants/{R}/staff/{X}", none, "OM"},
        {"POST", R"(/restaurants/([^/]+)/staff/([^/]+)/remove)", "/restaurants/{R}/staff/{X}/remove", none, "OM"},
        {"POST", R"(/restaurants/([^/]+)/staff/([^/]+)/invitation)", "/restaurants/{R}/staff/{X}/invitation", none, "OM"},
        // Statements.
        {"GET", "/statements/sales", "/statements/sales", none, "OMV"},
        {"GET", R"(/statements/restaurants/([^/]+))", "/statements/restaurants/{R}", none, "OMV"},
        {"GET", R"(/statements/restaurants/([^/]+)/service-fees)", "/statements/restaurants/{R}/service-fees", none, "OMV"},
        {"POST", "/statements/exports", "/statements/exports", {{"kind", "RESTAURANT"}, {"id", "{R}"}}, "OMV"},
        {"POST", "/statements/exports", "/statements/exports", {{"kind", "SALES"}, {"id", "{R}"}}, "OMV"},
        // The point of sale in the cloud.
        {"GET", R"(/pos/restaurants/([^/]+)/hubs)", "/pos/restaurants/{R}/hubs", none, "OMCWKV"},
        {"POST", R"(/pos/restaurants/([^/]+)/hubs/([^/]+)/pair-tickets)", "/pos/restaurants/{R}/hubs/{X}/pair-tickets", none, "OMCWKV"},
        {"GET", R"(/pos/restaurants/([^/]+)/sync-status)", "/pos/restaurants/{R}/sync-status", none, "OMCWV"},
        {"POST", R"(/pos/restaurants/([^/]+)/hubs/registration-tickets)", "/pos/restaurants/{R}/hubs/registration-tickets", none, "OM"},
        {"POST", R"(/pos/restaurants/([^/]+)/hubs/hosted)", "/pos/restaurants/{R}/hubs/hosted", none, "OM"},
        {"GET", R"(/pos/restaurants/([^/]+)/config)", "/pos/restaurants/{R}/config", none, "OMCWKV"},
        {"PUT", R"(/pos/restaurants/([^/]+)/config/stations)", "/pos/restaurants/{R}/config/stations", none, "OM"},
        {"PUT", R"(/pos/restaurants/([^/]+)/config/option-groups)", "/pos/restaurants/{R}/config/option-groups", none, "OM"},
        {"PUT", R"(/pos/restaurants/([^/]+)/config/printers)", "/pos/restaurants/{R}/config/printers", none, "OM"},
        {"PUT", R"(/pos/restaurants/([^/]+)/config/layout)", "/pos/restaurants/{R}/config/layout", none, "OM"},
        {"PUT", R"(/pos/restaurants/([^/]+)/config/stock)", "/pos/restaurants/{R}/config/stock", none, "OM"},
        {"PATCH", R"(/pos/restaurants/([^/]+)/config/settings)", "/pos/restaurants/{R}/config/settings", none, "OM"},
        // Customer accounts: read by the accounts page and the payment view's picker, written by
        // whoever takes payments.
        {"GET", R"(/pos/restaurants/([^/]+)/accounts)", "/pos/restaurants/{R}/accounts", none, "OMCV", "OMCWV"},
        {"PUT", R"(/pos/restaurants/([^/]+)/accounts/([^/]+))", "/pos/restaurants/{R}/accounts/{X}", none, "OMC", "OMCW"},
        {"GET", R"(/pos/restaurants/([^/]+)/accounts/([^/]+)/statement)", "/pos/restaurants/{R}/accounts/{X}/statement", none, "OMCV", "OMCWV"},
        {"POST", R"(/pos/restaurants/([^/]+)/accounts/([^/]+)/collections)", "/pos/restaurants/{R}/accounts/{X}/collections", none, "OMC", "OMCW"},
        {"POST", R"(/pos/restaurants/([^/]+)/accounts/([^/]+)/collections/([^/]+)/void)", "/pos/restaurants/{R}/accounts/{X}/collections/{X}/void",
         none, "OM"},
        {"GET", R"(/pos/restaurants/([^/]+)/checks)", "/pos/restaurants/{R}/checks", none, "OMCWV"},
        {"GET", R"(/pos/restaurants/([^/]+)/reports/sales)", "/pos/restaurants/{R}/reports/sales", none, "OMV"},
        {"GET", R"(/pos/restaurants/([^/]+)/stock/movements)", "/pos/restaurants/{R}/stock/movements", none, "OMV"},
        // Files fetched by address and the sandbox's own hooks.
        {"GET", R"(/order-site-images/([0-9a-f]+\.jpg))", "/order-site-images/0a.jpg", none, kOpen},
        {"GET", R"(/order-site-qr/([a-z0-9-]+)\.png)", "/order-site-qr/yok.png", none, kOpen},
        {"GET", R"(/siparis/([a-z0-9-]+)(/masa-karti)?)", "/siparis/yok", none, kOpen},
        {"GET", R"(/statement-exports/([0-9a-f]+)\.xlsx)", "/statement-exports/0a.xlsx", none, kOpen},
        {"GET", R"(/statements/exports/([0-9a-f]{32})/([A-Za-z0-9._-]+))", "/statements/exports/0123456789abcdef0123456789abcdef/a.xlsx", none,
         kOpen},
        {"GET", "/sandbox/outbox", "/sandbox/outbox", none, kOpen},
        {"GET", "/sandbox/print-failures", "/sandbox/print-failures", none, kOpen},
        {"POST", "/sandbox/orders/advance", "/sandbox/orders/advance", none, kOpen},
        {"GET", "/sandbox/registrations", "/sandbox/registrations", none, kOpen},
        {"POST", "/sandbox/marketplace-connections/" + kConn + "/touch", "/sandbox/marketplace-connections/{X}/touch", none, kOpen},
        {"GET", "/sandbox/routes", "/sandbox/routes", none, kOpen},
        // Last: it ends the session it is sent with.
        {"POST", "/auth/logout", "/auth/logout", none, kEveryone},
    };
}

// The hub's routes for paired devices; a delivery-desk member has no point-of-sale side and so no
// device. Commands are walked by type below.
std::vector<Case> hubCases()
{
    // As in the cloud cases, an empty object stands for a request without fields.
    const Json none = Json::object();
    // No row names D, in line with the walk, which pairs no device for that role. The print
    // agent's row has a JSON string as its body, so `send` posts the bare text "not json". Unlike
    // the cloud walk, the hub walk sends these bodies as they are, so a "{R}" or "{X}" mark in a
    // body would not be replaced.
    return {
        {"GET", "/hub/v1/info", "/hub/v1/info", none, kOpen},
        {"GET", "/hub/v1/setup/info", "/hub/v1/setup/info", none, kOpen},
        {"POST", "/hub/v1/setup/claim", "/hub/v1/setup/claim", none, kOpen},
        {"POST", "/hub/v1/pair", "/hub/v1/pair", none, kOpen},
        {"POST", "/sandbox/print-agent/jobs", "/sandbox/print-agent/jobs", "not json", kOpen},
        {"GET", "/sandbox/hub-routes", "/sandbox/hub-routes", none, kOpen},
        {"GET", "/hub/v1/bootstrap", "/hub/v1/bootstrap", none, "OMCWKV"},
        {"POST", "/hub/v1/commands", "/hub/v1/commands", none, "OMCWKV"},
        {"GET", "/hub/v1/sync-status", "/hub/v1/sync-status", none, "OMCWKV"},
        {"POST", R"(/hub/v1/print-jobs/([^/]+)/retry)", "/hub/v1/print-jobs/{X}/retry", none, "OMCWKV"},
        {"GET", "/hub/v1/print-agent/status", "/hub/v1/print-agent/status", none, "OMCWKV"},
        {"GET", "/hub/v1/kitchen", "/hub/v1/kitchen", none, "OMCWKV"},
        {"GET", "/hub/v1/reports/top-products", "/hub/v1/reports/top-products?limit=8", none, "OMCWV"},
        // The back office: the day's cash and sales are not the kitchen's or the waiter's.
        {"GET", "/hub/v1/shifts", "/hub/v1/shifts", none, "OMCV"},
        {"GET", "/hub/v1/day-summary", "/hub/v1/day-summary?businessDate=2026-12-16", none, "OMCV"},
        {"GET", "/hub/v1/day-closures", "/hub/v1/day-closures", none, "OMCV"},
        {"GET", "/hub/v1/reports/sales", "/hub/v1/reports/sales?businessDate=2026-12-16", none, "OMV"},
        {"GET", "/hub/v1/stock/movements", "/hub/v1/stock/movements?stockItemId={X}&limit=50", none, "OMV"},
        {"POST", "/hub/v1/print/drawer", "/hub/v1/print/drawer", none, "OMC"},
        {"POST", "/hub/v1/print/shift", "/hub/v1/print/shift", none, "OMC"},
        {"POST", "/hub/v1/print/day", "/hub/v1/print/day", none, "OM"},
        {"GET", "/hub/v1/devices", "/hub/v1/devices", none, "OM"},
        {"POST", R"(/hub/v1/devices/([^/]+)/revoke)", "/hub/v1/devices/{X}/revoke", none, "OM"},
        {"POST", "/hub/v1/clock/confirm", "/hub/v1/clock/confirm", none, "OM"},
        {"GET", "/hub/v1/printers/local", "/hub/v1/printers/local", none, "OM"},
        {"POST", R"(/hub/v1/printers/([^/]+)/test)", "/hub/v1/printers/{X}/test", none, "OM"},
        // Last: it ends the device's pairing.
        {"POST", "/hub/v1/unpair", "/hub/v1/unpair", none, "OMCWKV"},
    };
}

// The right to a command hangs on its type, because all commands are posted to the same route. The
// two role strings work as in Case, with an empty second one meaning that the options change
// nothing.
struct CommandCase {
    std::string type;
    std::string who;
    std::string whoWithOptions = {};
};

// The options add one letter to five of these types: W to taking a payment and closing a check, C
// to the two discounts and the complimentary mark. Voids stay with O and M in both passes. The
// coverage test requires this list to hold exactly the types of the hub's command table, so a new
// type has to be added here too.
const std::vector<CommandCase> kCommandCases = {
    {"CHECK_OPENED", "OMCW"},
    {"CHECK_DETAILS_UPDATED", "OMCW"},
    {"CHECK_LINES_ADDED", "OMCW"},
    {"CHECK_LINES_FIRED", "OMCW"},
    {"CHECK_BILL_REQUESTED", "OMCW"},
    {"CHECK_LINE_UPDATED", "OMCW"},
    {"CHECK_LINES_REMOVED", "OMCW"},
    {"CHECK_LINES_MOVED", "OMCW"},
    {"CHECK_TABLE_CHANGED", "OMCW"},
    {"CHECK_MERGED", "OMCW"},
    {"CHECK_PAYMENT_ADDED", "OMC", "OMCW"},
    {"CHECK_CLOSED", "OMC", "OMCW"},
    {"CHECK_LINE_VOIDED", "OM"},
    {"CHECK_PAYMENT_VOIDED", "OM"},
    {"CHECK_VOIDED", "OM"},
    {"CHECK_LINE_COMPLIMENTARY_SET", "OM", "OMC"},
    {"CHECK_LINE_DISCOUNT_SET", "OM", "OMC"},
    {"CHECK_DISCOUNT_SET", "OM", "OMC"},
    {"PRODUCT_SOLD_OUT_SET", "OMCK"},
    {"KITCHEN_STATUS_SET", "OMCWK"},
    {"STOCK_MOVEMENT_RECORDED", "OM"},
    {"SHIFT_OPENED", "OMC"},
    {"SHIFT_CASH_MOVEMENT_ADDED", "OMC"},
    {"SHIFT_CLOSED", "OMC"},
    {"DAY_CLOSED", "OM"},
};

// Works on any text, so the cloud walk uses it for paths and for dumped JSON bodies. For example,
// "/orders/{X}/prepared" becomes "/orders/00000000-0000-4000-8000-00000000dead/prepared". A value
// put into a JSON body must need no escaping there, which holds for plain ids.
std::string filled(std::string text, const std::string& restaurant)
{
    for (const auto& [mark, value] : {std::pair<std::string, std::string> {"{R}", restaurant}, {"{X}", kNothing}}) {
        // The search starts again from the beginning after each replacement, so paths with several
        // marks are filled completely. A value that contained its own mark would keep this loop
        // going for ever.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), value);
    }
    return text;
}

// Tells a rejected session from other 401 answers. Both the status and one of these codes are
// required, so a route that answers 401 for a reason of its own, with another code, still counts
// as reached.
bool sessionRefusal(const Answer& answer)
{
    static const std::set<std::string> kCodes = {"UNAUTHENTICATED", "TOKEN_INVALID", "TOKEN_EXPIRED", "HUB_TOKEN_INVALID"};
    return answer.status == 401 && kCodes.contains(answer.code());
}

/// The status of a request; a stream's answer is read no further than its head.
Answer send(httplib::Client& client, const std::string& method, const std::string& path, const Json& body, const httplib::Headers& headers)
{
    // GET has its own branch because a live event stream does not end by itself: the plain `get`
    // helper would wait for the rest of the body. Only status and body are filled in here; the
    // headers stay empty.
    if (method == "GET") {
        Answer answer;
        std::string text;
        const auto result = client.Get(
            path.c_str(), headers,
            [&](const httplib::Response& response) {
                // Stored before the decision to read on, so the status survives when the body is
                // cancelled.
                answer.status = response.status;
                // Returning false cancels the request. That happens only for a 200 answer whose
                // type is an event stream: a 200 with JSON is read in full, and so is a 403, whose
                // body is needed for its error code.
                return response.status != 200 || response.get_header_value("Content-Type").find("text/event-stream") == std::string::npos;
            },
            [&](const char* data, std::size_t length) {
                // The body arrives in pieces of any size, so it is gathered first and parsed once
                // at the end.
                text.append(data, length);
                return true;
            });
        // The status is tested rather than the client's result, because cancelling a stream turns
        // that result into an error too. Zero means that not even the head of an answer arrived.
        if (answer.status == 0)
            throw std::runtime_error("no answer from " + path);
        // Follows the same rule as the other helpers: a body that cannot be parsed, including the
        // empty text of a cancelled stream, ends up as null.
        answer.body = Json::parse(text, nullptr, false);
        if (answer.body.is_discarded())
            answer.body = Json();
        return answer;
    }
    // This has to come before the method checks, which would dump the string with quotes and so
    // turn it into valid JSON. Raw text is always sent as POST, whatever the case's method says.
    if (body.is_string())
        return postRaw(client, path, body.get<std::string>(), headers);
    if (method == "POST")
        return post(client, path, body, headers);
    if (method == "PUT")
        return put(client, path, body, headers);
    if (method == "PATCH")
        return patch(client, path, body, headers);
    // Any method not handled above ends here, so a case with a mistyped method would be sent as
    // DELETE.
    return httpDelete(client, path, body, headers);
}

// Adds a hub client to the signed-in cloud fixture, whose client, token and restaurant id the
// tests use directly. The permission options are stored by the server and not in this object, so a
// test that turns them on has to turn them off again for the tests that follow.
class SandboxRightsTest : public SignedInSandboxTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base's set-up only returns from that function. This check stops
        // here as well, before the next line uses a sandbox that may not have started.
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_hub = s_sandbox->hub();
    }

    /// Turns both of the restaurant's permission options on or off, as the owner.
    void setOptions(bool on)
    {
        // The configuration is read on every call because the save below must name its current
        // revision, and each save may have changed it.
        const Answer config = get(*m_cloud, "/pos/restaurants/" + m_restaurantId + "/config", bearer(m_token));
        // A fatal assertion in a helper ends the helper only. The test is marked as failed, but
        // the caller's next statement still runs.
        ASSERT_EQ(config.status, 200) << config.body.dump();
        // Both options go out in one request, so the walks see them both off or both on and never
        // a mixture.
        const Answer saved = patch(
            *m_cloud, "/pos/restaurants/" + m_restaurantId + "/config/settings",
            {{"expectedRevision", config.data()["revision"]}, {"settings", {{"waitersCanTakePayment", on}, {"cashiersCanDiscount", on}}}},
            withNewKey());
        ASSERT_EQ(saved.status, 200) << saved.body.dump();
    }

    std::unique_ptr<httplib::Client> m_hub;
};

// Checks one answer against the expectation; `who` is "*" for a route open to anyone.
void expectAnswer(const Answer& answer, const std::string& who, char role, const std::string& what)
{
    // For example, with `who` "OMCD" a role of 'D' is found and has to get in, while 'V' is not
    // found and has to be refused.
    const bool admitted = who == kOpen || who.find(role) != std::string::npos;
    if (admitted) {
        // An admitted role only has to get past the rights check. A 400, 404 or 422 is fine here,
        // since most requests name unknown ids or lack fields. The expectations are not fatal, so
        // one wrong route does not hide the others.
        EXPECT_NE(answer.status, 403) << what << " refused " << role << ": " << answer.body.dump();
        // Without this check, a request turned away for a bad token would pass as admitted,
        // because its status is 401 and not 403.
        EXPECT_FALSE(sessionRefusal(answer)) << what << " as " << role << ": " << answer.body.dump();
    } else {
        // Nothing but 403 will do: a 404 or 400 would mean that the request was judged on its
        // content before the caller's right to make it.
        EXPECT_EQ(answer.status, 403) << what << " let " << role << " through: " << answer.status << " " << answer.body.dump();
        EXPECT_EQ(answer.code(), "FORBIDDEN") << what << " as " << role;
    }
}

// Walks the whole cloud list once for each role with the options off and once more with them on.
// Routes that the options should not touch are repeated on purpose, which shows that turning them
// on opens nothing else.
TEST_F(SandboxRightsTest, EveryCloudRouteAnswersEveryRoleAsTheRoleTableSaysWithTheOptionsOffAndOn)
{
    for (const bool on : {false, true}) {
        // Set before any role signs in, so each session of a pass begins with that pass's options
        // already saved.
        setOptions(on);
        for (const Role& role : kRoles) {
            // A fresh token is needed for each role in each pass, since the last cloud case logs
            // the session out.
            const std::string token = signIn(*m_cloud, role.email)["tokens"]["accessToken"];
            for (const Case& c : cloudCases()) {
                const std::string path = filled(c.path, m_restaurantId);
                // The body is filled as text and parsed again, so a mark is found at any depth. In
                // the export cases, {"id":"{R}"} becomes the real restaurant id; "{}" comes
                // through unchanged.
                const Json body = Json::parse(filled(c.body.dump(), m_restaurantId));
                // The second role string counts only in the pass with the options on, and only
                // where a case has one. The statement of an account, for example, expects "OMCV"
                // at first and "OMCWV" later.
                const std::string& who = on && !c.whoWithOptions.empty() ? c.whoWithOptions : c.who;
                const std::string what = c.method + " " + path + (on ? " (options on)" : " (options off)");
                // Open routes get no token at all, even though one is at hand; otherwise a route
                // that wrongly asks for a session would pass.
                expectAnswer(send(*m_cloud, c.method, path, body, who == kOpen ? httplib::Headers {} : bearer(token)), who, role.letter, what);
            }
        }
    }
    // Puts the restaurant back to both options off, which the test with the waiter's refused
    // payment relies on.
    setOptions(false);
}

// Does for the hub what the test above does for the cloud, with a paired device in place of a
// session token. For each role it compares the listed permissions, then posts every command type,
// then one unknown type, and finally walks the routes.
TEST_F(SandboxRightsTest, EveryHubRouteAndCommandAnswersEveryPairedRoleAsTheRoleTableSaysWithTheOptionsOffAndOn)
{
    // Counts across both passes, so no device id comes back: six roles are paired per pass, which
    // gives the owner "rights-device-1" at first and "rights-device-7" with the options on.
    int devices = 0;
    // Keeps command ids distinct over the whole test. Each role uses 26 of them, 25 listed types
    // and one unknown, so the owner sends "rights-1" to "rights-26" and the manager goes on from
    // 27.
    int commands = 0;
    for (const bool on : {false, true}) {
        setOptions(on);
        for (const Role& role : kRoles) {
            if (role.letter == 'D')
                continue; // no point-of-sale side, no device
            const std::string access = signIn(*m_cloud, role.email)["tokens"]["accessToken"];
            const std::string deviceId = "rights-device-" + std::to_string(++devices);
            // The ticket is asked for with the member's own token, not the owner's. The device is
            // thereby paired for the role under test, and the pairing itself shows that this role
            // may get a ticket.
            const std::string token = pairDevice(*m_cloud, *m_hub, m_restaurantId, access,
                                                 {{"deviceId", deviceId}, {"deviceName", "Yetki"}, {"platform", "windows"}});
            // Requests from a device carry two headers, the token from pairing and the id it was
            // paired under, so both have to come from the same pairing.
            const httplib::Headers device = {{"Authorization", "Bearer " + token}, {"X-Velmora-Device", deviceId}};
            const std::string options = on ? " (options on)" : " (options off)";

            // The device's own record says what the hub lets it do.
            const Json me = get(*m_hub, "/hub/v1/bootstrap", device).body["me"];
            // Turned into a set for the lookups below. Both iterators come from the same named
            // value, as a range needs.
            const std::set<std::string> listed(me["permissions"].begin(), me["permissions"].end());
            // Owner, manager and cashier hold the payment right in both passes; a waiter holds it
            // only in the second.
            EXPECT_EQ(listed.contains("POS_PAYMENT"), role.letter == 'O' || role.letter == 'M' || role.letter == 'C' || (on && role.letter == 'W'))
                << role.letter << options;
            // The discount right follows the other option: a cashier gains it in the second pass,
            // and a waiter has it in neither.
            EXPECT_EQ(listed.contains("POS_DISCOUNT"), role.letter == 'O' || role.letter == 'M' || (on && role.letter == 'C'))
                << role.letter << options;

            for (const CommandCase& c : kCommandCases) {
                const std::string& who = on && !c.whoWithOptions.empty() ? c.whoWithOptions : c.who;
                // One payload serves every type: it carries all three ids, each set to the unknown
                // one. What the hub makes of the content does not matter here, as long as a role
                // with the right is not answered 403 and a role without it is.
                const Json command = {{"commandId", "rights-" + std::to_string(++commands)},
                                      {"type", c.type},
                                      {"payload", {{"checkId", kNothing}, {"shiftId", kNothing}, {"productId", kNothing}}}};
                // All commands share one path, so the type is what identifies a failure in the
                // message.
                expectAnswer(post(*m_hub, "/hub/v1/commands", command, device), who, role.letter, c.type + options);
            }
            // A type that is not in the table is answered 422 for every paired role, even the
            // kitchen, which may send few commands. An unknown command is thus told apart from a
            // forbidden one.
            const Answer unknown = post(
                *m_hub, "/hub/v1/commands",
                {{"commandId", "rights-" + std::to_string(++commands)}, {"type", "NO_SUCH_COMMAND"}, {"payload", Json::object()}}, device);
            EXPECT_EQ(unknown.status, 422) << role.letter << ": " << unknown.body.dump();

            // The routes come after the commands because the last of them unpairs the device; a
            // command sent after that would carry a token whose pairing has ended.
            for (const Case& c : hubCases()) {
                // Only the path is filled in. The body goes out untouched, which keeps the raw
                // "not json" text as it is.
                const std::string path = filled(c.path, m_restaurantId);
                const std::string& who = on && !c.whoWithOptions.empty() ? c.whoWithOptions : c.who;
                expectAnswer(send(*m_hub, c.method, path, c.body, who == kOpen ? httplib::Headers {} : device), who, role.letter,
                             c.method + " " + path + options);
            }
        }
    }
    // Leaves the restaurant with both options off again, as the cloud walk does.
    setOptions(false);
}

// A route served but missing from the tables would be refused to everyone; one missing from the
// cases above would go unchecked. Both fail here.
TEST_F(SandboxRightsTest, TheRightsTablesAndTheseCasesCoverEveryServedRoute)
{
    // Pairs each server's route listing with the cases written for it, so one loop can check both
    // servers in the same way.
    const std::vector<std::pair<std::string, std::vector<Case>>> servers = {{"/sandbox/routes", cloudCases()}, {"/sandbox/hub-routes", hubCases()}};
    for (const auto& [listing, cases] : servers) {
        httplib::Client& client = listing == "/sandbox/routes" ? *m_cloud : *m_hub;
        // Sent without headers: both listings are among the open routes.
        const Answer served = get(client, listing);
        ASSERT_EQ(served.status, 200) << listing;
        // The cloud wraps its answers in "data" and the hub does not, so the list is taken from
        // wherever it is. On a plain array, `contains` is simply false.
        const Json routes = served.body.contains("data") ? served.data() : served.body;
        // A set, because a route with several cases counts once: the two GET /orders rows leave a
        // single entry here.
        std::set<std::pair<std::string, std::string>> walked;
        for (const Case& c : cases)
            walked.emplace(c.method, c.pattern);
        std::set<std::pair<std::string, std::string>> seen;
        for (const Json& route : routes) {
            // Method and pattern together form the key, since one pattern can serve several
            // methods with different rights, as the products route does for GET and POST.
            const std::pair<std::string, std::string> key = {route["method"], route["pattern"]};
            seen.insert(key);
            // The server itself reports whether its rights table has a row for the route. This
            // covers the table, and the next check covers the cases in this test.
            EXPECT_TRUE(route["listed"].get<bool>()) << "no rights row: " << key.first << " " << key.second;
            EXPECT_TRUE(walked.contains(key)) << "not walked: " << key.first << " " << key.second;
        }
        // The opposite direction finds a case whose route is gone or whose pattern is misspelt.
        // The walk alone might miss it, since an admitted role passes with a 404.
        for (const auto& key : walked) {
            EXPECT_TRUE(seen.contains(key)) << "walked but not served: " << key.first << " " << key.second;
        }
    }
    // Every command type of the table is walked, and nothing else.
    std::set<std::string> types;
    // Command types are read from the linked table directly, not asked of a running hub.
    for (const sandbox::Right& row : sandbox::hubCommandRights())
        types.insert(row.pattern);
    std::set<std::string> walkedTypes;
    for (const CommandCase& c : kCommandCases)
        walkedTypes.insert(c.type);
    // Comparing the two sets finds a type missing from either side, and the message shows both.
    EXPECT_EQ(types, walkedTypes);
}

// Checks the rights functions directly, with no sandbox running. The default has to be refusal: a
// route added without a row must stay closed to all roles, the owner included.
TEST(SandboxRightsTable, ARouteTheTableDoesNotListIsRefusedToEveryRole)
{
    // The pattern looks like a real one but is not in the table, so the lookup has to come back
    // empty and not settle for a similar row.
    const std::vector<sandbox::Right> rows = sandbox::rowsOf(sandbox::cloudRights(), "GET", "/restaurants/([^/]+)/secrets");
    EXPECT_TRUE(rows.empty());
    // The lambda has no value for any name it is asked about. With no rows to choose from, the
    // result is a null pointer.
    const sandbox::Right* row = sandbox::decidingRow(rows, [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(row, nullptr);
    // The table uses these long role names; the seven stand for the letters O, M, C, W, K, D and V
    // of the walks above.
    for (const char* role : {"OWNER", "MANAGER", "CASHIER", "WAITER", "KITCHEN", "DELIVERY_DESK", "VIEWER"}) {
        // Each role brings the permissions it would normally hold, so the refusal comes from the
        // missing row and not from an empty set of rights.
        EXPECT_FALSE(sandbox::admits(row, role, sandbox::permissionsOf(role, Json::object()))) << role;
    }
    // A command type nobody listed has no row either.
    const std::vector<sandbox::Right> commands = sandbox::rowsOf(sandbox::hubCommandRights(), "COMMAND", "CHECK_EVERYTHING_DELETED");
    EXPECT_EQ(sandbox::decidingRow(commands, [](const std::string&) { return std::nullopt; }), nullptr);
}

// Tests the step from role and options to permissions by itself. The walks show the effect through
// the servers, while a failure here points straight at the rule.
TEST(SandboxRightsTable, TheOptionsWidenOnlyAWaitersPaymentAndACashiersDiscount)
{
    // Both options are on together, so a row that stays false shows that neither of them gives
    // that role the permission.
    const Json on = {{"waitersCanTakePayment", true}, {"cashiersCanDiscount", true}};
    // `off` is the expected result with no options set, and `withOptions` the one with both on.
    struct Row {
        const char* role;
        const char* permission;
        bool off;
        bool withOptions;
    };
    // Two rows change, the waiter's payment and the cashier's discount. The others are controls: a
    // waiter gains no discount, and a cashier keeps the payment right either way.
    const std::vector<Row> rows = {
        {"WAITER", "POS_PAYMENT", false, true},         {"WAITER", "POS_DISCOUNT", false, false}, {"CASHIER", "POS_DISCOUNT", false, true},
        {"CASHIER", "POS_PAYMENT", true, true},         {"KITCHEN", "POS_PAYMENT", false, false}, {"VIEWER", "POS_DISCOUNT", false, false},
        {"DELIVERY_DESK", "POS_PAYMENT", false, false},
    };
    for (const Row& r : rows) {
        // The options are left out altogether here, so this also shows that a missing option
        // counts as off.
        EXPECT_EQ(sandbox::permissionsOf(r.role, Json::object()).contains(r.permission), r.off) << r.role << " " << r.permission;
        EXPECT_EQ(sandbox::permissionsOf(r.role, on).contains(r.permission), r.withOptions) << r.role << " " << r.permission;
    }
    // Only a real true counts.
    EXPECT_FALSE(sandbox::permissionsOf("WAITER", {{"waitersCanTakePayment", "true"}}).contains("POS_PAYMENT"));
}

// The stock page offers the stock cards editor to whoever holds the stock right: that right alone
// reads the configuration and the menu, writes the stock part and records movements, and still
// writes no other part of the configuration.
TEST(SandboxRightsTable, TheStockRightAloneKeepsStockCardsAndRecipesButNoOtherSettings)
{
    // The only permission given to the check below. It is passed by hand and not worked out from a
    // role, which isolates what this right opens.
    const std::set<std::string> held = {"STOCK_MANAGE"};
    // The table is kept as a pointer because the rows reach into three different ones: the cloud's
    // routes, the hub's routes and the hub's commands.
    struct Row {
        const std::vector<sandbox::Right>* table;
        const char* method;
        std::string pattern;
        bool admitted;
    };
    // Has to match the spelling in the table exactly, since the rows are looked up by pattern
    // text.
    const std::string pos = R"(/pos/restaurants/([^/]+))";
    // The first six rows are what the stock work needs, and the last four are neighbours that must
    // stay closed. The products route appears in both groups: reading the menu is allowed, adding
    // to it is not.
    const std::vector<Row> rows = {
        {&sandbox::cloudRights(), "GET", pos + "/config", true},
        {&sandbox::cloudRights(), "PUT", pos + "/config/stock", true},
        {&sandbox::cloudRights(), "GET", R"(/restaurants/([^/]+)/products)", true},
        {&sandbox::cloudRights(), "GET", pos + "/stock/movements", true},
        {&sandbox::hubRights(), "GET", "/hub/v1/stock/movements", true},
        {&sandbox::hubCommandRights(), "COMMAND", "STOCK_MOVEMENT_RECORDED", true},
        {&sandbox::cloudRights(), "PUT", pos + "/config/layout", false},
        {&sandbox::cloudRights(), "PUT", pos + "/config/printers", false},
        {&sandbox::cloudRights(), "PATCH", pos + "/config/settings", false},
        {&sandbox::cloudRights(), "POST", R"(/restaurants/([^/]+)/products)", false},
    };
    for (const Row& r : rows) {
        const std::vector<sandbox::Right> found = sandbox::rowsOf(*r.table, r.method, r.pattern);
        const sandbox::Right* row = sandbox::decidingRow(found, [](const std::string&) { return std::nullopt; });
        // Without this check, a misspelt pattern would find no row, `admits` would say no, and the
        // four rows that expect a refusal would pass for the wrong reason.
        ASSERT_NE(row, nullptr) << r.method << " " << r.pattern;
        // A cashier is refused PUT config/stock in the cloud cases, so when that row is admitted
        // here, it is because of `held` and not because of the role.
        EXPECT_EQ(sandbox::admits(row, "CASHIER", held), r.admitted) << r.method << " " << r.pattern;
    }
}

// A caller without the right gets the same refusal whether or not what it names exists.
TEST_F(SandboxRightsTest, AForbiddenCallerLearnsNothingAboutWhatExists)
{
    // The kitchen is a suitable caller because it may neither read nor change the products, so
    // nothing it is told may depend on the id.
    const std::string kitchen = signIn(*m_cloud, "mutfak@sandbox.velmora.test")["tokens"]["accessToken"];
    // Read with the fixture's token, since the kitchen itself would be refused this list and a
    // real id is needed for the comparison.
    const Answer products = get(*m_cloud, "/restaurants/" + m_restaurantId + "/products", bearer(m_token));
    ASSERT_EQ(products.status, 200);
    // Accepts a bare array as well as an object with "items". The reference stays valid because
    // `products` is a named answer that lives to the end of the test.
    const Json& items = products.data().is_array() ? products.data() : products.data()["items"];
    // Guards items[0] below: with no product there would be no real id to compare with.
    ASSERT_FALSE(items.empty());
    const std::string real = items[0]["id"];
    // The two requests differ only in the id. A 404 for the unknown one beside a 403 for the real
    // one would tell the caller which products exist.
    for (const std::string& id : {real, kNothing}) {
        const Answer answer = patch(*m_cloud, "/restaurants/" + m_restaurantId + "/products/" + id, {{"priceKurus", 1}}, bearer(kitchen));
        EXPECT_EQ(answer.status, 403) << id << ": " << answer.body.dump();
    }

    // On the hub: a waiter (without the payment option) closing a check that exists and one that
    // does not.
    const std::string waiterAccess = signIn(*m_cloud, "garson@sandbox.velmora.test")["tokens"]["accessToken"];
    // The device is paired with the waiter's own token, so the hub applies that role's rights to
    // the commands below.
    const std::string token = pairDevice(*m_cloud, *m_hub, m_restaurantId, waiterAccess,
                                         {{"deviceId", "rights-waiter"}, {"deviceName", "Garson"}, {"platform", "android"}});
    const httplib::Headers waiter = {{"Authorization", "Bearer " + token}, {"X-Velmora-Device", "rights-waiter"}};
    // The sender chooses the id of a new check, so it can be fixed here and used again when
    // closing.
    const std::string checkId = "c0a80001-0000-4000-8000-0000000c0001";
    // Opening a check is open to a waiter without any option, so the same device can create what
    // it is later refused to close.
    const Answer opened = post(
        *m_hub, "/hub/v1/commands",
        {{"commandId", "rights-open"}, {"type", "CHECK_OPENED"}, {"payload", {{"checkId", checkId}, {"orderType", "TAKEAWAY"}}}}, waiter);
    // Fatal on purpose: if the check were not opened, both ids below would be unknown and equal
    // refusals would prove nothing.
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    int n = 0;
    // Closing needs the payment right, which a waiter lacks while the options are off. Each
    // attempt has its own command id, "rights-close-1" and "rights-close-2", so the second is a
    // separate command and not a repeat of the first.
    for (const std::string& id : {checkId, kNothing}) {
        const Answer closed = post(*m_hub, "/hub/v1/commands",
                                   {{"commandId", "rights-close-" + std::to_string(++n)}, {"type", "CHECK_CLOSED"}, {"payload", {{"checkId", id}}}},
                                   waiter);
        EXPECT_EQ(closed.status, 403) << id << ": " << closed.body.dump();
    }
}

} // namespace
} // namespace sandbox_tests
