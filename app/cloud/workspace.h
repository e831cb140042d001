#pragma once

// The signed-in restaurant's cloud state as one change-notifying object: the member, the
// restaurant and its center, the active orders, customers, couriers and their arrivals,
// marketplace connections, courier availability and unread counts, kept current by a 20 s poll,
// quick retries after failed loads and reloads shortly after each realtime event. Every screen
// below the shell reads it, and writes restaurant data through `mutate`.

#include "base/async.h"
#include "base/json.h"
#include "base/json_metatype.h"
#include "base/staff_access.h"
#include "cloud/announcement.h"
#include "cloud/api.h"
#include "cloud/center.h"
#include "cloud/courier_arrival.h"
#include "cloud/courier_availability.h"
#include "cloud/marketplace_connection.h"
#include "cloud/member.h"
#include "cloud/order.h"
#include "cloud/order_lookups.h"
#include "cloud/restaurant.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace core {
class Timer;
} // namespace core

namespace net {
class HttpClient;
} // namespace net

namespace cloud {
class RealtimeLink;

/// The active orders of one restaurant out of a loaded list, newest first by the instant of
/// their "createdAt" (compared as instants, not as texts); orders without a readable instant
/// keep their received order after the others.
[[nodiscard]] std::vector<Order> restaurantActiveOrders(std::vector<Order> orders, const QString& restaurantId);

class Workspace final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// Makes the HTTP client of each realtime connection; a desktop client with an 8 s
        /// connection timeout when empty.
        std::function<std::shared_ptr<net::HttpClient>()> eventClientFactory;
    };

    explicit Workspace(Api& api, Options options = {}, QObject* parent = nullptr);
    ~Workspace() override;

    [[nodiscard]] Api& api() const { return m_api; }

    // ----- loaded state
    // The member, the restaurant and its center, read once where they arrive. Each is an empty
    // record (`loaded()` false) until the first load brings it; the center stays empty when the
    // centers list has none of the member's.
    [[nodiscard]] const Member& me() const { return m_me; }
    [[nodiscard]] const Restaurant& restaurant() const { return m_restaurant; }
    [[nodiscard]] const Center& center() const { return m_center; }
    [[nodiscard]] const QString& centerName() const { return m_centerName; }
    /// The active orders, read once where they arrive; entries that are no order are left out
    /// (and logged).
    [[nodiscard]] const std::vector<Order>& orders() const { return m_orders; }
    /// The saved customers of the restaurant, read once where they arrive; entries that are no
    /// customer are left out (and logged), and so are anonymised ones.
    [[nodiscard]] const std::vector<Customer>& customers() const { return m_lookups.customers(); }
    [[nodiscard]] const std::vector<Courier>& couriers() const { return m_lookups.couriers(); }
    [[nodiscard]] const std::vector<CourierArrival>& arrivals() const { return m_lookups.arrivals(); }
    /// The marketplace connections, read once where they arrive; entries that are no connection
    /// are left out (and logged).
    [[nodiscard]] const std::vector<MarketplaceConnection>& connections() const { return m_connections; }
    /// Nothing until the first reading arrives.
    [[nodiscard]] const std::optional<CourierAvailability>& courierAvailability() const { return m_courierAvailability; }
    /// The unread announcements, newest first.
    [[nodiscard]] const std::vector<Announcement>& unreadBroadcasts() const { return m_unreadBroadcasts; }
    [[nodiscard]] qint64 unreadMessages() const { return m_unreadMessages; }
    [[nodiscard]] qint64 unreadAnnouncements() const { return m_unreadAnnouncements; }

    // ----- flags and counters
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool online() const { return m_online; }
    [[nodiscard]] bool live() const;
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return m_errorText; }
    /// "REMOVED" for an archived restaurant, "PASSIVE" for a suspended one.
    [[nodiscard]] const std::optional<QString>& accessState() const { return m_accessState; }
    [[nodiscard]] const std::optional<QDateTime>& lastRefreshAt() const { return m_lastRefreshAt; }
    /// Moves whenever loaded records change, so listeners can tell data changes from others.
    [[nodiscard]] quint64 revision() const { return m_revision; }
    /// One stamp per loaded order, in the order of `orders()`. A stamp is never given twice: an
    /// order keeps its stamp while reloads bring it unchanged and gets a new one when any of its
    /// fields changes, so views keep what they drew from an order while its stamp stays.
    [[nodiscard]] const std::vector<quint64>& orderStamps() const { return m_orderStamps; }
    /// Moves when the customers, couriers or courier arrivals change: what an order's card reads
    /// about the order besides the order itself.
    [[nodiscard]] quint64 lookupsRevision() const { return m_lookups.revision(); }
    [[nodiscard]] quint64 writeEpoch() const { return m_writeEpoch; }
    [[nodiscard]] quint64 unreadEpoch() const { return m_unreadEpoch; }
    [[nodiscard]] int failures() const { return m_failures; }
    /// The realtime cursor: where a new connection resumes.
    [[nodiscard]] const std::optional<QString>& lastEventId() const;

    // ----- derived
    [[nodiscard]] QString restaurantId() const;
    /// "/restaurants/<id>": the prefix of restaurant-scoped endpoints.
    [[nodiscard]] QString root() const;
    [[nodiscard]] QString integrationRoot() const;
    /// The member's rights from "/auth/me", or from the session user until that is loaded.
    [[nodiscard]] core::StaffAccess access() const;
    [[nodiscard]] bool loadsDelivery() const;
    [[nodiscard]] bool loadsMessages() const;
    [[nodiscard]] bool usesCloudEvents() const;
    [[nodiscard]] bool selfDeliveryEnabled() const;
    [[nodiscard]] bool packageCreditsExhausted() const;
    [[nodiscard]] bool selfDeliveryOffered() const;
    [[nodiscard]] bool centerSetupPending() const;

    // ----- loads and writes
    /// First refresh, then the poll and the realtime stream. Called once.
    QCoro::Task<void> start();
    /// The full reload, shared: a call while one runs waits for the running one. Failures end up
    /// in `errorText`/`online` (or in a quick retry); it never throws.
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshOrders();
    QCoro::Task<void> refreshUnread();
    QCoro::Task<void> refreshHomeStatus();
    QCoro::Task<void> refreshCourierAvailability();
    /// A write of restaurant data; refused while offline. Orders and customers in the answer are
    /// merged at once (by "version"), and a reload follows. Result: the cloud's answer.
    QCoro::Task<Json> mutate(QString path, Json body, QString method = QStringLiteral("POST"));
    /// Takes a restaurant record returned by a write over the loaded one: its keys replace the
    /// loaded record's, the others stay.
    void applyRestaurant(const Json& record);

    void pause();
    void resume();
    void dispose();

    // ----- lookups for an order object
    /// The customers, couriers and courier arrivals loaded with the orders.
    [[nodiscard]] const OrderLookups& lookups() const { return m_lookups; }
    [[nodiscard]] std::optional<Customer> customer(const Json& order) const { return m_lookups.customer(order, restaurantId()); }
    [[nodiscard]] QString customerName(const Json& order) const { return m_lookups.customerName(order, restaurantId()); }
    [[nodiscard]] QString courierName(const Order& order) const { return m_lookups.courierName(order); }
    [[nodiscard]] std::optional<CourierArrival> arrival(const Order& order) const { return m_lookups.arrival(order); }
    [[nodiscard]] std::optional<CourierArrivalCopy> detailArrival(const Order& order) const { return m_lookups.detailArrival(order); }
    [[nodiscard]] std::optional<CourierArrivalCopy> cardArrival(const Order& order) const { return m_lookups.cardArrival(order); }

    static constexpr qint64 kPollMs = 20000;
    static constexpr qint64 kReloadAfterEventMs = 800;
    static constexpr qint64 kEventConnectTimeoutMs = 8000;
    static constexpr qint64 kUnreadCap = 1000000;
    /// Quick retries after the 1st to 4th failure in a row that may pass.
    static constexpr qint64 kRetryDelaysMs[4] = {2000, 5000, 10000, 15000};

Q_SIGNALS:
    // One signal per part of the state, each emitted only when that part really changed, so a
    // screen redraws for what it reads and not for every poll of everything else.
    /// `orders()` (and so `orderStamps()`) changed: an order came, went, moved or changed a field.
    void ordersChanged();
    /// `customers()`, `couriers()` or `arrivals()` changed (`lookupsRevision()` moved).
    void lookupsChanged();
    /// `connections()` changed.
    void connectionsChanged();
    /// `me()`, `restaurant()` or `center()` changed, and with them the member's rights.
    void restaurantChanged();
    /// `courierAvailability()` changed.
    void courierAvailabilityChanged();
    /// `unreadMessages()`, `unreadAnnouncements()` or `unreadBroadcasts()` changed.
    void unreadChanged();
    /// `loading()`, `online()`, `live()`, `errorText()`, `accessState()`, `lastRefreshAt()`,
    /// `started()` or `failures()` changed: at least twice in every refresh.
    void loadStateChanged();
    /// `online()` changed (told by `loadStateChanged` as well): for screens whose writes are
    /// enabled only online, which need not follow every refresh.
    void onlineChanged();
    /// A realtime event of this restaurant (the broadcast stream of events).
    void realtimeEvent(const Json& event);

private:
    /// What was last told to listeners, to emit only the signals of parts that changed.
    struct Published {
        std::vector<quint64> orderStamps;
        quint64 lookups = 0;
        quint64 connections = 0;
        quint64 restaurant = 0;
        quint64 courierAvailability = 0;
        quint64 unread = 0;
        bool loading = false;
        bool online = false;
        bool live = false;
        bool started = false;
        int failures = 0;
        std::optional<QString> errorText;
        std::optional<QString> accessState;
        std::optional<QDateTime> lastRefreshAt;
    };

    /// Emits the signal of every part that changed since the last call.
    void notify();
    [[nodiscard]] Published published() const;
    /// Takes `value` into `slot`, moving `revision` when they differ.
    template <typename Record>
    static void assign(Record& slot, Record value, quint64& revision)
    {
        if (slot.raw == value.raw)
            return;
        slot = std::move(value);
        ++revision;
    }
    void setConnections(std::vector<MarketplaceConnection> connections);
    /// Logs the entries of an answer that were left out, once for as long as the same ones are.
    void logRejected(const QString& what, const QStringList& problems);
    void startPoll();
    void stopTimers();
    void scheduleRetry();
    /// `message` is the text of the failure, already reported (a fault logged) by the caller.
    void handleRefreshFailure(const QString& message, std::exception_ptr error, quint64 generation, quint64 writeEpoch);
    /// Installs a loaded order list: unchanged orders keep their stamp, changed and new ones get
    /// a new one.
    void setOrders(std::vector<Order> orders);

    static QCoro::Task<void> runRefresh(QPointer<Workspace> self, quint64 generation, quint64 writeEpoch);
    static QCoro::Task<void> reloadAfterWrite(QPointer<Workspace> self, std::optional<core::SharedResult<void>> running, quint64 generation,
                                              bool ordersOnly);
    static QCoro::Task<void> loadAll(QPointer<Workspace> self, quint64 generation, quint64 writeEpoch);
    static QCoro::Task<std::vector<Json>> pagedIf(QPointer<Api> api, bool allowed, QString path);
    static QCoro::Task<Json> getIf(QPointer<Api> api, bool allowed, QString path, bool failureIsEmpty);

    Api& m_api;
    Options m_options;

    Member m_me;
    Restaurant m_restaurant;
    Center m_center;
    QString m_centerName;
    std::vector<Order> m_orders;
    std::vector<quint64> m_orderStamps; ///< beside `m_orders`, one for one
    quint64 m_lastOrderStamp = 0;
    OrderLookups m_lookups;
    std::vector<MarketplaceConnection> m_connections;
    std::optional<CourierAvailability> m_courierAvailability;
    std::vector<Announcement> m_unreadBroadcasts;
    qint64 m_unreadMessages = 0;
    qint64 m_unreadAnnouncements = 0;
    // Moved by the parts that keep no revision of their own, when their records differ.
    quint64 m_restaurantRevision = 0;
    quint64 m_connectionsRevision = 0;
    quint64 m_courierAvailabilityRevision = 0;
    quint64 m_unreadRevision = 0;
    Published m_published;

    bool m_loading = false;
    bool m_online = false;
    bool m_disposed = false;
    bool m_started = false;
    bool m_paused = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_accessState;
    std::optional<QDateTime> m_lastRefreshAt;
    quint64 m_revision = 0;
    quint64 m_writeEpoch = 0;
    quint64 m_unreadEpoch = 0;
    int m_failures = 0;
    bool m_everLoaded = false;
    std::optional<core::SharedResult<void>> m_pendingRefresh;
    /// What `logRejected` last wrote for each answer, so a poll repeats no line.
    QHash<QString, QStringList> m_loggedRejects;

    core::Timer* m_pollTimer = nullptr;
    core::Timer* m_retryTimer = nullptr;
    core::Timer* m_reloadTimer = nullptr;
    RealtimeLink* m_link = nullptr;
};

/// A signal of `Workspace` that tells of one part of its state.
using WorkspaceSignal = void (Workspace::*)();

/// Connects `slot` (a member function of `context` or a functor) to each of `parts`: a screen
/// names the parts it reads and is called when any of them changes.
template <typename Context, typename Slot>
QList<QMetaObject::Connection> connectParts(const Workspace& workspace, std::initializer_list<WorkspaceSignal> parts, const Context* context,
                                            Slot slot)
{
    QList<QMetaObject::Connection> connections;
    for (WorkspaceSignal part : parts)
        connections.append(QObject::connect(&workspace, part, context, slot));
    return connections;
}
} // namespace cloud
