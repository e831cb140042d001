#pragma once

// The cloud stand-in: sign-in and session, the workspace loads, the realtime event stream, the
// order board's reads and writes and the hub tickets, over cpp-httplib. Handlers run on the
// server's worker threads; all state sits behind one mutex.

#include "sandbox_support.h"
#include "seed.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
class DataSink;
} // namespace httplib

namespace sandbox {

struct StatementState;
struct SaleOrder;

struct CloudOptions {
    qint64 accessTokenTtlMs = 15 * 60 * 1000;
    qint64 refreshTokenTtlMs = 30LL * 24 * 60 * 60 * 1000;
    /// The password of every seeded account.
    std::string seedPassword;
    /// Where the hub stand-in listens; listed as the restaurant's active hub.
    int hubPort = 0;
    /// The courier calls the restaurant has paid for; each courier phone order takes one. None:
    /// they never run out.
    std::optional<int> courierCredits;
};

/// A staff member's pairing ticket, taken once by the hub stand-in.
struct PairTicket {
    std::string userId;
    std::string deviceId;
    qint64 expiresAtMs = 0;
};

class Cloud final {
public:
    explicit Cloud(CloudOptions options);
    ~Cloud();
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    void install(httplib::Server& server);
    void setHubPort(int port);
    /// A new marketplace order, announced on the realtime stream.
    void addMarketplaceOrder();
    /// Ends every open event stream (before the server stops).
    void stop();
    /// The center's and couriers' answers to the restaurant's messages that fell due
    /// (cloud_messages.cpp), announced on the realtime stream.
    void answerMessages();
    /// Takes a pairing ticket for the device; nullopt when unknown, used or expired.
    [[nodiscard]] std::optional<PairTicket> takePairTicket(const std::string& ticket, const std::string& deviceId);
    /// The seeded staff member of a user id, or nullptr.
    [[nodiscard]] std::optional<SeedStaff> staffMember(const std::string& userId) const;
    /// The tables that have an open check at the hub, by id with the table's name (the hub keeps
    /// it current; cloud_pos_layout.cpp).
    void setOpenCheckTables(std::map<std::string, std::string> tables);
    /// The restaurant's point-of-sale configuration as the cloud keeps it (cloud_pos_config.cpp).
    [[nodiscard]] Json posConfig() const;
    /// Stock movements the hub pushed up, read back a page at a time (cloud_stock.cpp).
    void recordStockMovements(const Json& movements);
    /// An on-account payment the hub took: charges the payment's customer account (made, as not
    /// registered, when the cloud does not know it yet) once per payment id
    /// (cloud_pos_accounts.cpp). Called with the hub's lock held.
    void recordPosAccountCharge(const Json& check, const Json& payment, const std::string& byName);
    /// A voided on-account payment: its charge is marked voided and leaves the balance.
    void voidPosAccountCharge(const std::string& paymentId, const std::string& reason);
    /// Where the cloud's copy of the point-of-sale checks comes from: every check the hub holds,
    /// in opening order, as the hub syncs them up. Called without the cloud's lock held.
    using PosChecksSource = std::function<std::vector<Json>()>;
    void setPosChecksSource(PosChecksSource source);
    /// Told after every saved change of the point-of-sale configuration (with the cloud's lock
    /// held: it must only hand the news on), so the hub can announce its new master data.
    using PosConfigListener = std::function<void()>;
    void setPosConfigListener(PosConfigListener listener);

    struct Account {
        SeedStaff staff;
        std::string password;
        bool active = true;
        bool rejected = false;
        // Staff management (cloud_staff.cpp): a suspended or removed member cannot sign in.
        bool suspended = false;
        bool archived = false;
        std::string updatedAt;
        std::string invitationSentAt;
    };
    struct Caller {
        SeedStaff staff;
    };
    struct Call {
        const httplib::Request& request;
        Json body;
        std::optional<Caller> caller;

        /// The path's capture `index` of the route's pattern (1 is the first).
        [[nodiscard]] std::string id(std::size_t index = 1) const;
        /// Refuses (403) a path whose capture `index` names any restaurant but the seeded one.
        void ownRestaurant(std::size_t index = 1) const;
    };
    using Handler = std::function<Json(Call&)>;
    using RawHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
    /// `optional`: a write whose key, when sent, makes retries answer the stored result.
    enum class Write { none, idempotent, optional };

private:
    struct Token {
        std::string userId;
        qint64 expiresAtMs = 0;
    };
    struct StoredAnswer {
        std::string fingerprint;
        int status = 200;
        std::string body;
    };
    struct Event {
        qint64 seq = 0;
        std::string type;
        Json data;
    };
    struct Stream;

    void seedState();
    void seedOrders();
    // Each resource's routes and the state they keep, in their own units: sign-in and session
    // (cloud_session.cpp), the workspace loads and sandbox-only routes (cloud.cpp), the order
    // board (cloud_orders.cpp), the restaurant's settings (cloud_restaurant.cpp), the hub list
    // (cloud_hub_admin.cpp) and the realtime stream (cloud_realtime.cpp).
    void installSession(httplib::Server& server);
    void installWorkspace(httplib::Server& server);
    /// The restaurant's customers, courier availability and marketplace connections.
    void installRestaurantLoads(httplib::Server& server);
    void installOrders(httplib::Server& server);
    void installRestaurantSettings(httplib::Server& server);
    void installHubList(httplib::Server& server);
    /// The mail outbox, reported print failures and the served routes, for testers and tests.
    void installSandboxRoutes(httplib::Server& server);
    void installRealtime(httplib::Server& server);
    void installBroadcasts(httplib::Server& server);
    /// Installs a route under the rights table (rights.h): open rows need no session, every other
    /// row is checked right after the caller is known, before the handler runs.
    void route(httplib::Server& server, const char* method, const std::string& pattern, Write write, Handler handler);
    /// A file fetched by its address without a session; the table must list the pattern as open.
    void serveOpenFile(httplib::Server& server, const std::string& pattern, RawHandler handler);
    /// Notes a route as served, for "/sandbox/routes".
    void noteServed(const std::string& method, const std::string& pattern);
    Caller authenticate(const httplib::Request& request);
    /// Refuses (403) a caller whose permissions, widened by the restaurant's point-of-sale
    /// settings, do not let it through the route; also a route the table does not list.
    void admit(const Caller& caller, const std::string& method, const std::string& pattern, const httplib::Request& request, const Json& body) const;
    Json signInAnswer(const Account& account);
    Json issueTokens(const std::string& userId);
    Json userJson(const SeedStaff& staff) const;
    Account* accountByEmail(const std::string& email);
    Account* accountById(const std::string& userId);

    Json& orderById(const std::string& id);
    Json& restaurantOrder(const std::string& restaurantId, const std::string& id);
    Json makeOrder(const std::string& source, qint64 createdAtMs);
    void bump(Json& order);
    void checkVersion(const Json& order, const Json& body);
    void announceOrder(const Json& order, const char* kind, const std::string& actorUserId);
    void publish(const std::string& type, Json payload);
    Json pageOf(const std::vector<Json>& rows, const httplib::Request& request, int defaultLimit) const;
    Json orderHistory(const httplib::Request& request) const;

    Json decide(Call& call, const std::string& orderId);
    Json orderAction(Call& call, const std::string& orderId, const std::string& action);
    Json postMessage(Call& call, const std::string& orderId);

    bool pumpStream(Stream& stream, httplib::DataSink& sink);

    /// Courier cash returns of delivered cash orders: the list, one order's record and the
    /// restaurant's decisions (cash_returns.cpp). Seeds its records from the delivered orders.
    void installCashReturns(httplib::Server& server);
    /// Restaurant sign-up before a session: center look-up, address catalogue, applications
    /// (cloud_registration.cpp).
    void installRegistration(httplib::Server& server);
    /// The restaurant's staff: list, add, change, remove, resend the invitation, with
    /// `expectedUpdatedAt`; and the stations of the point-of-sale configuration (cloud_staff.cpp).
    void installStaff(httplib::Server& server);
    /// The point-of-sale configuration with its revision: read, and the parts' writes with
    /// `expectedRevision` (409 when stale) (cloud_pos_config.cpp).
    void installPosConfig(httplib::Server& server);
    void installStock(httplib::Server& server);
    /// Refuses a layout that leaves out a table with an open check (cloud_pos_layout.cpp).
    void refuseRemovedOpenTables(const Json& body) const;
    void seedPosConfig();
    [[nodiscard]] Json staffMemberJson(const Account& account) const;
    /// A fresh `updatedAt` that differs from every one given before.
    std::string nextUpdatedAt();

    /// The restaurant's own order site (cloud_order_site.cpp), its own menu and the marketplace
    /// menu copies (cloud_menu.cpp), and the service-fee statement with its Excel export
    /// (cloud_service_fees.cpp), reckoned from the statements' orders.
    void installOrderSite(httplib::Server& server);
    void installMenu(httplib::Server& server);
    void installServiceFees(httplib::Server& server);
    Json serviceFeeExport(Call& call);
    void seedOrderSite();
    void seedMenu();
    [[nodiscard]] Json orderSiteRecord(const std::string& host) const;
    void touchOrderSite();
    /// Marketplace providers, connections and their settings: the connect dialog's writes, store
    /// status, pauses, working hours, delivery, payment methods and runs on all stores
    /// (cloud_marketplaces.cpp). Extends the seeded connections with their settings.
    void installMarketplaces(httplib::Server& server);
    void seedMarketplaces();
    Json& marketplaceConnection(const std::string& id);
    Json marketplaceSettingsOf(const Json& connection) const;
    Json marketplaceStateOf(const Json& connection) const;
    /// The connections whose stores take orders now: connected, checked, on a marketplace that
    /// still runs, and neither paused nor closed.
    [[nodiscard]] std::vector<const Json*> storesTakingOrders() const;
    /// A new marketplace order through one of those stores, announced; none when no store takes orders.
    std::optional<Json> marketplaceOrderFromAnOpenStore();
    /// A connection as the settings lists show it: provider, label, ready and why not, state and
    /// capabilities.
    Json marketplaceSettingsRow(const Json& connection) const;
    /// The marketplace menus of the connections, the settings common to all marketplaces with
    /// their common products, and the scheduled closures (cloud_marketplace_menus.cpp).
    void installMarketplaceMenus(httplib::Server& server);
    Json& marketplaceMenu(const std::string& connectionId);
    Json marketplaceCommonAnswer();
    /// Customer accounts of the point of sale ("cari"): the list and adding or changing one
    /// (cloud_pos_accounts.cpp). Seeds a few accounts, one of them archived.
    void installPosAccounts(httplib::Server& server);
    /// The hub administration: sync status, registration tickets and the hosted hub (cloud_hub_admin.cpp).
    void installHubAdmin(httplib::Server& server);
    /// The cloud copy of the point-of-sale sales report over a range of business days
    /// (cloud_pos_reports.cpp), from the seeded history.
    void installPosReports(httplib::Server& server);
    /// The cloud copy of the point-of-sale checks, paged by a cursor, which the program reads
    /// while the hub is away (cloud_pos_checks.cpp).
    void installPosChecks(httplib::Server& server);
    /// Saved customers and their delivery addresses (add, change, default, archive, locate,
    /// anonymise) and manual phone orders, which reach the board as new orders
    /// (cloud_customers.cpp). Gives the seeded customers structured addresses.
    void installCustomers(httplib::Server& server);
    void seedCustomerBook();
    /// The sales and balance statements and their Excel files (cloud_statements.cpp), over a
    /// seeded history of orders and table checks.
    void installStatements(httplib::Server& server);
    /// The live board's orders as the statements see them.
    [[nodiscard]] std::vector<SaleOrder> liveSales() const;
    /// Order conversations, read marks, message reports, the announcement archive, notification
    /// preferences and push tokens (cloud_messages.cpp); seeds a few messages.
    void installMessages(httplib::Server& server);
    void seedMessages();
    [[nodiscard]] std::vector<Json> conversationsOf() const;
    [[nodiscard]] int unreadMessageTotal() const;
    Json addMessage(const Json& order, const std::string& channel, const std::string& participant, const std::string& body,
                    const std::string& senderUserId, const std::string& senderRole, qint64 atMs);
    /// Schedules the other side's answer to a restaurant message.
    void queueReply(const Json& message);

    CloudOptions m_options;
    /// What is left of `CloudOptions::courierCredits`.
    std::optional<int> m_courierCredits;
    [[nodiscard]] bool courierCreditsExhausted() const { return m_courierCredits && *m_courierCredits <= 0; }
    mutable std::mutex m_mutex;
    mutable std::mutex m_openTablesMutex; // taken alone or inside m_mutex, never around it
    std::map<std::string, std::string> m_openCheckTables;
    std::condition_variable m_eventsChanged;
    bool m_stopping = false;

    std::vector<Account> m_accounts;
    std::vector<Json> m_posAccounts;
    Json m_posAccountEntries = Json::object(); // account id -> statement entries, oldest first
    std::map<std::string, Token> m_accessTokens;
    std::map<std::string, Token> m_refreshTokens;
    std::map<std::string, StoredAnswer> m_idempotent; // user id + key
    std::map<std::string, std::string> m_resetCodes; // email -> code
    std::map<std::string, std::string> m_invitationCodes;
    std::map<std::string, PairTicket> m_pairTickets;
    Json m_outbox = Json::array();
    Json m_posConfig;
    std::vector<Json> m_stockMovements;
    Json m_printFailures = Json::array();
    PosChecksSource m_posChecks;
    PosConfigListener m_posConfigListener;

    Json m_restaurants = Json::array();
    Json m_centers = Json::array();
    Json m_customers = Json::array();
    Json m_couriers = Json::array();
    Json m_connections = Json::array();
    Json m_marketplaceSettings = Json::object(); // connection id -> kept settings
    Json m_marketplaceMenus = Json::object(); // connection id -> menu document
    Json m_marketplaceClosures = Json::array(); // scheduled store closures
    std::deque<qint64> m_storeDiscoveries; // times of recent store discoveries
    Json m_broadcasts = Json::array();
    Json m_blockedPhones = Json::array();
    std::vector<Json> m_orders;
    std::vector<Json> m_deletionRequests;
    std::vector<Json> m_messages;
    Json m_messaging = Json::object(); // archive, preferences, push tokens, reports, pending replies
    Json m_cashReturns = Json::array(); // one record per delivered cash order, oldest first
    Json m_registrations = Json::array(); // sign-up applications waiting for the center
    qint64 m_lastUpdatedAtMs = 0;
    int m_nextDisplayNumber = 1001;
    Json m_orderSite = Json::object(); // the site's own settings and overrides
    std::map<std::string, std::string> m_siteImages; // picture path → JPEG bytes
    Json m_products = Json::array(); // the restaurant's own menu, in menu order
    std::map<std::string, std::string> m_exports; // export token → file bytes
    std::shared_ptr<StatementState> m_statements;

    std::vector<std::pair<std::string, std::string>> m_served; // method, pattern
    std::deque<Event> m_events;
    qint64 m_nextEventSeq = 1;
};

/// The cloud's paths answer with and without the "/v1" its base address ends in.
inline const std::string kCloudVersionPrefix = "(?:/v1)?";

/// Refuses (403) a request whose path capture `index` names any restaurant but the seeded one.
void ownRestaurant(const httplib::Request& request, std::size_t index = 1);

/// The sign-up address catalogue's options of one level under the parents the request names
/// (query "level", "province", "district", "neighborhood", "street", optional "query").
[[nodiscard]] Json addressCatalogueOptions(const httplib::Request& request);

} // namespace sandbox
