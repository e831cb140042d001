#include "cloud/workspace.h"

#include "base/center_name.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/instant.h"
#include "base/not_reached.h"
#include "base/reported_failure.h"
#include "base/timer.h"
#include "cloud/customer.h"
#include "cloud/marketplace.h"
#include "cloud/realtime_link.h"
#include "net/desktop_http.h"
#include "net/http_client.h"

#include <QHash>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <utility>

namespace cloud {

namespace {

Q_LOGGING_CATEGORY(lcWorkspace, "velmora.workspace")

const QString kMembershipChanged = QStringLiteral("Divavuda üyeliğiniz değişti. Yeniden giriş yapın.");
const QString kNoActiveRestaurant = QStringLiteral("Aktif restoran üyeliği bulunamadı. Takip merkezinizle görüşün.");
const QString kOffline = QStringLiteral("Bağlantı kesildi. Önce bilgileri yenileyin.");

QString staffRoleText(const Json& user)
{
    return core::textAt(user, "restaurantStaffRole", QStringLiteral("OWNER"));
}

/// Newest first by the instant `instantOf` reads off each record. Texts are not compared as
/// texts: "…T09:00:00Z" and "…T12:00:00.5+03:00" name nearly the same moment. Records without a
/// readable instant keep their received order after the others.
template <typename T, typename InstantOf>
void sortLatestFirst(std::vector<T>& list, InstantOf instantOf)
{
    // The places are sorted, not the records: each record then moves once, however large it is.
    std::vector<std::pair<std::optional<qint64>, std::size_t>> keyed;
    keyed.reserve(list.size());
    for (std::size_t index = 0; index < list.size(); ++index)
        keyed.emplace_back(instantOf(list[index]), index);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first)
            return *a.first > *b.first;
        return a.first.has_value() && !b.first.has_value();
    });
    std::vector<T> sorted;
    sorted.reserve(list.size());
    for (const auto& entry : keyed)
        sorted.push_back(std::move(list[entry.second]));
    list = std::move(sorted);
}

qint64 clampUnread(qint64 value)
{
    return std::clamp<qint64>(value, 0, Workspace::kUnreadCap);
}

/// Whether a refresh failure may pass by itself: the cloud gave no answer, timed out, throttled or
/// failed on its side. An answer too large to read and a fault of this program (a JSON type
/// error, a broken invariant) never pass: asking again would only fail the same way.
bool mayPass(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& failure) {
        const int status = failure.statusCode();
        return core::isNotReached(failure) || status == 408 || status == 429 || status >= 500;
    } catch (...) {
        return false;
    }
}

/// A partial read's failure. An outside one passes quietly: what is on screen stays and the poll
/// reads it again. A fault is one of the refresh: logged, then shown at once by `show` with the
/// text for it.
void partialReadFailed(QStringView what, const std::exception_ptr& failure, const std::function<void(const QString&)>& show)
{
    if (core::isOutsideFailure(failure)) {
        core::logDroppedFailure(what, failure);
        return;
    }
    show(core::reportFailure(what, failure));
}

bool finishedStatus(const QString& status)
{
    return status == QLatin1String("DELIVERED") || status == QLatin1String("CANCELLED");
}

} // namespace

std::vector<Order> restaurantActiveOrders(std::vector<Order> orders, const QString& restaurantId)
{
    std::erase_if(orders, [&](const Order& o) { return o.restaurantId != restaurantId; });
    sortLatestFirst(orders, [](const Order& order) { return core::parseInstantMs(QStringView(order.createdAt)); });
    return orders;
}

Workspace::Workspace(Api& api, Options options, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_options(std::move(options))
    , m_pollTimer(new core::Timer(this))
    , m_retryTimer(new core::Timer(this))
    , m_reloadTimer(new core::Timer(this))
{
    if (!m_options.eventClientFactory)
        m_options.eventClientFactory = [] { return net::createDesktopHttpClient(kEventConnectTimeoutMs); };
    RealtimeLink::Inputs link;
    link.clientFactory = m_options.eventClientFactory;
    link.wanted = [this] { return usesCloudEvents(); };
    link.restaurantId = [this] { return restaurantId(); };
    m_link = new RealtimeLink(m_api, std::move(link), this);
    connect(m_link, &RealtimeLink::liveChanged, this, &Workspace::notify);
    connect(m_link, &RealtimeLink::received, this, [this](const Json& event) { Q_EMIT realtimeEvent(event); });
    connect(m_link, &RealtimeLink::stateChanging, this, [this] {
        if (!m_reloadTimer->isActive())
            m_reloadTimer->startOnce(kReloadAfterEventMs);
    });

    connect(m_pollTimer, &core::Timer::timeout, this, [this] { core::fireAndForget(refresh(), QStringLiteral("workspace poll")); });
    connect(m_retryTimer, &core::Timer::timeout, this, [this] {
        if (!m_disposed && !m_paused)
            core::fireAndForget(refresh(), QStringLiteral("workspace retry"));
    });
    connect(m_reloadTimer, &core::Timer::timeout, this, [this] { core::fireAndForget(refresh(), QStringLiteral("workspace reload after event")); });
}

Workspace::~Workspace()
{
    dispose();
}

Workspace::Published Workspace::published() const
{
    Published now;
    now.orderStamps = m_orderStamps;
    now.lookups = m_lookups.revision();
    now.connections = m_connectionsRevision;
    now.restaurant = m_restaurantRevision;
    now.courierAvailability = m_courierAvailabilityRevision;
    now.unread = m_unreadRevision;
    now.loading = m_loading;
    now.online = m_online;
    now.live = live();
    now.started = m_started;
    now.failures = m_failures;
    now.errorText = m_errorText;
    now.accessState = m_accessState;
    now.lastRefreshAt = m_lastRefreshAt;
    return now;
}

void Workspace::notify()
{
    if (m_disposed)
        return;
    // Taken before emitting: a listener that changes the workspace again (a refresh it starts)
    // is told of that change by its own call, not a second time by this one.
    const Published before = std::exchange(m_published, published());
    const Published& now = m_published;
    const bool loadState = now.loading != before.loading || now.online != before.online || now.live != before.live || now.started != before.started
                           || now.failures != before.failures || now.errorText != before.errorText || now.accessState != before.accessState
                           || now.lastRefreshAt != before.lastRefreshAt;
    // The member's rights first: what the others show may depend on them.
    if (now.restaurant != before.restaurant)
        Q_EMIT restaurantChanged();
    if (loadState)
        Q_EMIT loadStateChanged();
    if (now.online != before.online)
        Q_EMIT onlineChanged();
    if (now.lookups != before.lookups)
        Q_EMIT lookupsChanged();
    if (now.orderStamps != before.orderStamps)
        Q_EMIT ordersChanged();
    if (now.connections != before.connections)
        Q_EMIT connectionsChanged();
    if (now.courierAvailability != before.courierAvailability)
        Q_EMIT courierAvailabilityChanged();
    if (now.unread != before.unread)
        Q_EMIT unreadChanged();
}

void Workspace::setConnections(std::vector<MarketplaceConnection> connections)
{
    if (m_connections == connections)
        return;
    m_connections = std::move(connections);
    ++m_connectionsRevision;
}

void Workspace::logRejected(const QString& what, const QStringList& problems)
{
    QStringList& logged = m_loggedRejects[what];
    if (logged == problems)
        return;
    logged = problems;
    if (!problems.isEmpty())
        qCWarning(lcWorkspace).noquote() << what << "left out" << problems.size() << "entries:" << problems.join(QStringLiteral("; "));
}

// ----- derived values

QString Workspace::restaurantId() const
{
    return core::textAt(m_api.user(), "restaurantId");
}

QString Workspace::root() const
{
    return QStringLiteral("/restaurants/") + QString::fromUtf8(QUrl::toPercentEncoding(restaurantId()));
}

QString Workspace::integrationRoot() const
{
    return QStringLiteral("/integrations") + root();
}

core::StaffAccess Workspace::access() const
{
    if (m_me.loaded())
        return core::StaffAccess::fromUser(m_me.raw);
    return core::StaffAccess::fromUser(m_api.user());
}

bool Workspace::loadsDelivery() const
{
    return access().can(core::RestaurantPermission::deliveryOrders);
}

bool Workspace::loadsMessages() const
{
    return access().canAny({core::RestaurantPermission::messages, core::RestaurantPermission::deliveryOrders});
}

bool Workspace::usesCloudEvents() const
{
    return access().canAny({core::RestaurantPermission::deliveryOrders, core::RestaurantPermission::messages});
}

bool Workspace::selfDeliveryEnabled() const
{
    return m_restaurant.selfDeliveryEnabled;
}

bool Workspace::packageCreditsExhausted() const
{
    return m_courierAvailability && m_courierAvailability->packageCreditsExhausted();
}

bool Workspace::selfDeliveryOffered() const
{
    return selfDeliveryEnabled() || packageCreditsExhausted();
}

bool Workspace::centerSetupPending() const
{
    return m_center.loaded() && m_center.operationsSetupStatus != QLatin1String("COMPLETED");
}

// ----- lifecycle

QCoro::Task<void> Workspace::start()
{
    QPointer<Workspace> self(this);
    m_started = true;
    auto refreshing = refresh();
    co_await std::move(refreshing);
    if (!self || m_disposed)
        co_return;
    if (!m_paused) {
        startPoll();
        m_link->open();
    }
}

void Workspace::startPoll()
{
    m_pollTimer->stop();
    m_pollTimer->startPeriodic(kPollMs);
}

void Workspace::stopTimers()
{
    m_pollTimer->stop();
    m_retryTimer->stop();
    m_reloadTimer->stop();
}

void Workspace::pause()
{
    if (m_paused || m_disposed)
        return;
    m_paused = true;
    stopTimers();
    m_link->stop();
}

void Workspace::resume()
{
    if (!m_paused || m_disposed)
        return;
    m_paused = false;
    if (!m_started)
        return;
    startPoll();
    core::fireAndForget(refresh(), QStringLiteral("workspace resume"));
    m_link->open();
}

void Workspace::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_unreadEpoch;
    stopTimers();
    m_link->stop();
}

bool Workspace::live() const
{
    return m_link->live();
}

const std::optional<QString>& Workspace::lastEventId() const
{
    return m_link->lastEventId();
}

// ----- full refresh

QCoro::Task<void> Workspace::refresh()
{
    if (m_disposed)
        co_return;
    if (!m_pendingRefresh) {
        m_loading = true;
        notify();
        auto shared = core::SharedResult<void>::start(runRefresh(QPointer<Workspace>(this), m_api.generation(), m_writeEpoch));
        if (!shared.isDone())
            m_pendingRefresh = shared;
    }
    if (m_pendingRefresh) {
        const core::SharedResult<void> running = *m_pendingRefresh;
        co_await running;
    }
}

QCoro::Task<void> Workspace::runRefresh(QPointer<Workspace> self, quint64 generation, quint64 writeEpoch)
{
    std::exception_ptr failure;
    QString message;
    try {
        auto loading = loadAll(self, generation, writeEpoch);
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
        message = core::reportFailure(u"workspace refresh", failure);
    }
    if (!self)
        co_return;
    if (failure)
        self->handleRefreshFailure(message, failure, generation, writeEpoch);
    self->m_pendingRefresh.reset();
    self->m_loading = false;
    self->notify();
}

QCoro::Task<void> Workspace::loadAll(QPointer<Workspace> self, quint64 generation, quint64 writeEpoch)
{
    QPointer<Api> api(&self->m_api);
    const QString restaurantId = self->restaurantId();
    const QString root = self->root();
    const Json sessionUser = api->user();

    auto meTask = api->get(QStringLiteral("/auth/me"));
    const Json meAnswer = co_await std::move(meTask);
    // An answer that is no object reads as an empty member, which is no member of this restaurant.
    const Member me = Member::fromJson(core::obj(meAnswer)).record.value_or(Member {});
    if (!self || !api)
        co_return;
    const bool sameMember = me.role == QLatin1String("RESTAURANT_STAFF") && me.restaurantId == restaurantId
                            && me.centerId == core::textAt(sessionUser, "centerId") && me.staffRoleOrOwner() == staffRoleText(sessionUser);
    if (!sameMember) {
        auto clearing = api->endSession(kMembershipChanged);
        co_await std::move(clearing);
        throw core::ApiException(kMembershipChanged, 403);
    }
    if (api->generation() == generation) {
        auto remembering = api->rememberUser(me.raw);
        co_await std::move(remembering);
        if (!self || !api)
            co_return;
    }

    auto restaurantsTask = api->get(QStringLiteral("/restaurants"));
    const Json restaurantsAnswer = co_await std::move(restaurantsTask);
    if (!self || !api)
        co_return;
    std::vector<Restaurant> restaurants;
    QStringList unreadRestaurants;
    int index = 0;
    for (const Json& row : core::rows(restaurantsAnswer)) {
        RecordRead<Restaurant> read = Restaurant::fromJson(row);
        if (read.record && read.record->loaded())
            restaurants.push_back(std::move(*read.record));
        else
            unreadRestaurants << QStringLiteral("entry %1: %2").arg(index).arg(read.record ? QStringLiteral("empty") : read.problem);
        ++index;
    }
    self->logRejected(QStringLiteral("restaurants"), unreadRestaurants);
    const QString centerId = me.centerId;
    const auto mine = [&](const Restaurant& r) { return r.id == restaurantId && r.centerId == centerId; };
    const auto entry = std::find_if(restaurants.begin(), restaurants.end(), mine);
    if (entry != restaurants.end()) {
        const QString& status = entry->status;
        const bool archived = status == QLatin1String("ARCHIVED");
        if ((archived || status == QLatin1String("SUSPENDED")) && !self->m_disposed && api->generation() == generation) {
            self->assign(self->m_me, me, self->m_restaurantRevision);
            self->assign(self->m_restaurant, *entry, self->m_restaurantRevision);
            self->m_accessState = archived ? QStringLiteral("REMOVED") : QStringLiteral("PASSIVE");
            self->m_errorText.reset();
            self->m_online = true;
            self->m_lastRefreshAt = core::Clock::current().now();
            self->m_failures = 0;
            self->m_everLoaded = true;
            ++self->m_revision;
            co_return;
        }
    }
    self->m_accessState.reset();

    const core::StaffAccess access = core::StaffAccess::fromUser(me.raw);
    const bool delivery = access.can(core::RestaurantPermission::deliveryOrders);
    const bool customers = access.canAny({core::RestaurantPermission::customers, core::RestaurantPermission::courierCall});
    auto centersLoad = core::SharedResult<Json>::start(getIf(api, true, QStringLiteral("/centers"), false));
    auto ordersLoad = core::SharedResult<std::vector<Json>>::start(pagedIf(api, delivery, QStringLiteral("/orders?scope=ACTIVE")));
    auto customersLoad = core::SharedResult<std::vector<Json>>::start(pagedIf(api, customers, root + QStringLiteral("/customers")));
    auto couriersLoad = core::SharedResult<Json>::start(getIf(api, delivery, QStringLiteral("/couriers"), false));
    auto arrivalsLoad = core::SharedResult<Json>::start(getIf(api, delivery, QStringLiteral("/orders/courier-arrivals"), true));
    const Json centersAnswer = co_await centersLoad;
    std::vector<Json> orderRows = co_await ordersLoad;
    const std::vector<Json> customerRows = co_await customersLoad;
    const Json couriersAnswer = co_await couriersLoad;
    const Json arrivalsAnswer = co_await arrivalsLoad;
    const std::vector<Json> centers = core::rows(centersAnswer);
    RecordList<Order> orders = readRecordEntries<Order>(std::move(orderRows));
    RecordList<Courier> couriers = readRecordList<Courier>(couriersAnswer);
    RecordList<CourierArrival> arrivals = readRecordList<CourierArrival>(arrivalsAnswer);

    if (!self || !api || self->m_disposed || api->generation() != generation || self->m_writeEpoch != writeEpoch)
        co_return;

    const auto active = std::find_if(restaurants.begin(), restaurants.end(),
                                     [&](const Restaurant& r) { return mine(r) && r.status == QLatin1String("ACTIVE"); });
    if (active == restaurants.end())
        throw core::ApiException(kNoActiveRestaurant, 403);

    Workspace& w = *self;
    assign(w.m_restaurant, *active, w.m_restaurantRevision);
    assign(w.m_me, me, w.m_restaurantRevision);
    const auto center = std::find_if(centers.begin(), centers.end(), [&](const Json& c) { return core::textAt(c, "id") == centerId; });
    // A center entry that is no object reads as no center, as a missing one does.
    assign(w.m_center, center == centers.end() ? Center {} : Center::fromJson(*center).record.value_or(Center {}), w.m_restaurantRevision);
    w.m_centerName = w.m_center.displayName();

    w.logRejected(QStringLiteral("orders"), orders.problems);
    w.setOrders(restaurantActiveOrders(std::move(orders.records), restaurantId));
    RecordList<Customer> customerList = readRecordEntries<Customer>(customerRows);
    w.logRejected(QStringLiteral("customers"), customerList.problems);
    std::erase_if(customerList.records, [&](const Customer& c) { return c.restaurantId != restaurantId || c.anonymized(); });
    w.m_lookups.setCustomers(std::move(customerList.records));
    w.logRejected(QStringLiteral("couriers"), couriers.problems);
    w.m_lookups.setCouriers(std::move(couriers.records));
    w.logRejected(QStringLiteral("courier arrivals"), arrivals.problems);
    w.m_lookups.setArrivals(std::move(arrivals.records));

    w.m_errorText.reset();
    w.m_online = true;
    w.m_lastRefreshAt = core::Clock::current().now();
    w.m_failures = 0;
    w.m_everLoaded = true;
    w.m_retryTimer->stop();
    ++w.m_revision;
    core::fireAndForget(w.refreshUnread(), QStringLiteral("workspace unread"));
    if (self)
        core::fireAndForget(self->refreshHomeStatus(), QStringLiteral("workspace home status"));
}

void Workspace::handleRefreshFailure(const QString& message, std::exception_ptr error, quint64 generation, quint64 writeEpoch)
{
    if (m_disposed || m_api.generation() != generation || m_writeEpoch != writeEpoch)
        return;
    bool shown = true;
    if (!mayPass(error)) {
        m_failures = 0;
        m_retryTimer->stop();
    } else {
        ++m_failures;
        if (m_failures <= static_cast<int>(std::size(kRetryDelaysMs)) && !m_paused)
            m_retryTimer->startOnce(kRetryDelaysMs[m_failures - 1]);
        shown = !m_everLoaded || m_failures >= 4;
    }
    if (shown) {
        m_errorText = message;
        m_online = false;
    }
}

QCoro::Task<std::vector<Json>> Workspace::pagedIf(QPointer<Api> api, bool allowed, QString path)
{
    if (!allowed || !api)
        co_return std::vector<Json> {};
    auto task = api->paged(path);
    std::vector<Json> list = co_await std::move(task);
    co_return list;
}

QCoro::Task<Json> Workspace::getIf(QPointer<Api> api, bool allowed, QString path, bool failureIsEmpty)
{
    if (!allowed || !api)
        co_return Json::array();
    if (!failureIsEmpty) {
        auto task = api->get(path);
        Json answer = co_await std::move(task);
        co_return answer;
    }
    try {
        auto task = api->get(path);
        Json answer = co_await std::move(task);
        co_return answer;
    } catch (...) {
        core::logDroppedFailure(QStringLiteral("optional read of %1").arg(path));
    }
    co_return Json::array();
}

// ----- partial reloads

QCoro::Task<void> Workspace::refreshOrders()
{
    if (m_disposed || !loadsDelivery())
        co_return;
    QPointer<Workspace> self(this);
    QPointer<Api> api(&m_api);
    const quint64 generation = m_api.generation();
    const quint64 writeEpoch = m_writeEpoch;
    auto ordersLoad = core::SharedResult<std::vector<Json>>::start(pagedIf(api, true, QStringLiteral("/orders?scope=ACTIVE")));
    auto arrivalsLoad = core::SharedResult<Json>::start(getIf(api, true, QStringLiteral("/orders/courier-arrivals"), false));
    RecordList<Order> orders;
    RecordList<CourierArrival> arrivals;
    std::exception_ptr failure;
    try {
        orders = readRecordEntries<Order>(co_await ordersLoad);
        const Json arrivalsAnswer = co_await arrivalsLoad;
        arrivals = readRecordList<CourierArrival>(arrivalsAnswer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        partialReadFailed(u"orders reload", failure, [&](const QString& message) {
            if (self) {
                handleRefreshFailure(message, failure, generation, writeEpoch);
                notify();
            }
        });
        co_return;
    }
    if (!self || !api || m_disposed || m_api.generation() != generation || m_writeEpoch != writeEpoch)
        co_return;
    const QString id = restaurantId();
    std::erase_if(orders.records, [&](const Order& o) { return o.restaurantId != id; });
    logRejected(QStringLiteral("orders"), orders.problems);
    setOrders(std::move(orders.records));
    logRejected(QStringLiteral("courier arrivals"), arrivals.problems);
    m_lookups.setArrivals(std::move(arrivals.records));
    m_lastRefreshAt = core::Clock::current().now();
    ++m_revision;
    notify();
}

void Workspace::setOrders(std::vector<Order> orders)
{
    QHash<QString, std::size_t> previous;
    previous.reserve(static_cast<qsizetype>(m_orders.size()));
    for (std::size_t i = 0; i < m_orders.size(); ++i)
        previous.insert(m_orders[i].id, i);
    std::vector<quint64> stamps;
    stamps.reserve(orders.size());
    for (const Order& order : orders) {
        const auto before = previous.constFind(order.id);
        const bool same = before != previous.cend() && m_orders[*before] == order;
        stamps.push_back(same ? m_orderStamps[*before] : ++m_lastOrderStamp);
    }
    m_orders = std::move(orders);
    m_orderStamps = std::move(stamps);
}

QCoro::Task<void> Workspace::refreshUnread()
{
    if (m_disposed)
        co_return;
    QPointer<Workspace> self(this);
    QPointer<Api> api(&m_api);
    const quint64 epoch = ++m_unreadEpoch;
    const quint64 generation = m_api.generation();
    const bool messages = loadsMessages();
    const auto current = [&] { return self && api && !m_disposed && m_unreadEpoch == epoch && m_api.generation() == generation; };

    auto messagesLoad = core::SharedResult<Json>::start(getIf(api, messages, QStringLiteral("/orders/conversations/unread-summary"), false));
    auto announcementsLoad = core::SharedResult<Json>::start(getIf(api, true, QStringLiteral("/broadcast-notifications/unread-summary"), false));
    qint64 unreadMessages = 0;
    qint64 unreadAnnouncements = 0;
    std::vector<Announcement> broadcasts;
    QStringList rejected;
    std::exception_ptr failure;
    try {
        const Json messageSummary = co_await messagesLoad;
        const Json announcementSummary = co_await announcementsLoad;
        if (!current())
            co_return;
        unreadMessages = messages ? clampUnread(core::integerAt(messageSummary, "unreadMessageCount")) : 0;
        unreadAnnouncements = clampUnread(core::integerAt(announcementSummary, "unreadCount"));
        if (unreadAnnouncements > 0) {
            auto listTask = m_api.get(QStringLiteral("/broadcast-notifications"));
            const Json listAnswer = co_await std::move(listTask);
            RecordList<Announcement> read = readRecordList<Announcement>(listAnswer);
            if (!current())
                co_return;
            broadcasts = std::move(read.records);
            rejected = std::move(read.problems);
            std::erase_if(broadcasts, [](const Announcement& b) { return b.read; });
            sortLatestFirst(broadcasts, [](const Announcement& b) { return core::parseInstantMs(QStringView(b.publishedAt)); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A stale read (another session, a newer read) shows nothing.
        partialReadFailed(u"unread counts read", failure, [&](const QString& message) {
            if (current()) {
                handleRefreshFailure(message, failure, m_api.generation(), m_writeEpoch);
                notify();
            }
        });
        co_return;
    }
    if (unreadAnnouncements > 0)
        logRejected(QStringLiteral("announcements"), rejected);
    if (m_unreadMessages != unreadMessages || m_unreadAnnouncements != unreadAnnouncements || m_unreadBroadcasts != broadcasts) {
        m_unreadMessages = unreadMessages;
        m_unreadAnnouncements = unreadAnnouncements;
        m_unreadBroadcasts = std::move(broadcasts);
        ++m_unreadRevision;
    }
    notify();
}

QCoro::Task<void> Workspace::refreshCourierAvailability()
{
    if (m_disposed)
        co_return;
    QPointer<Workspace> self(this);
    const quint64 generation = m_api.generation();
    try {
        auto task = m_api.get(root() + QStringLiteral("/courier-availability"));
        const Json read = co_await std::move(task);
        if (!self || m_disposed || m_api.generation() != generation)
            co_return;
        // An answer that is no availability reads as one that tells nothing (a grey light).
        RecordRead<CourierAvailability> parsed = CourierAvailability::fromJson(read);
        logRejected(QStringLiteral("courier availability"), parsed.record ? QStringList() : QStringList {parsed.problem});
        CourierAvailability availability = parsed.record.value_or(CourierAvailability {});
        if (m_courierAvailability != availability) {
            m_courierAvailability = std::move(availability);
            ++m_courierAvailabilityRevision;
        }
        notify();
    } catch (...) {
        // The last availability stays on screen; the next refresh asks again.
        core::logDroppedFailure(u"courier availability read");
    }
}

namespace {
QCoro::Task<void> noWork()
{
    co_return;
}
} // namespace

QCoro::Task<void> Workspace::refreshHomeStatus()
{
    if (m_disposed)
        co_return;
    QPointer<Workspace> self(this);
    QPointer<Api> api(&m_api);
    const quint64 generation = m_api.generation();
    const core::StaffAccess member = access();
    auto availability = core::SharedResult<void>::start(member.can(core::RestaurantPermission::deliveryOrders) ? refreshCourierAvailability()
                                                                                                               : noWork());
    const bool connectionsAllowed = member.canAny({core::RestaurantPermission::marketplace, core::RestaurantPermission::settings});
    const QString path = QStringLiteral("/integrations/restaurants/") + QString::fromUtf8(QUrl::toPercentEncoding(restaurantId()))
                         + QStringLiteral("/connections");
    auto connectionsLoad = core::SharedResult<Json>::start(getIf(api, connectionsAllowed, path, false));
    try {
        const Json answer = co_await connectionsLoad;
        if (connectionsAllowed && self && api && !m_disposed && m_api.generation() == generation) {
            RecordList<MarketplaceConnection> read = readRecordList<MarketplaceConnection>(answer);
            logRejected(QStringLiteral("marketplace connections"), read.problems);
            setConnections(std::move(read.records));
            notify();
        }
    } catch (...) {
        // The last connections stay on screen; the next refresh asks again.
        core::logDroppedFailure(u"marketplace connections read");
    }
    co_await availability;
}

// ----- writes

QCoro::Task<Json> Workspace::mutate(QString path, Json body, QString method)
{
    if (!m_online)
        throw core::ApiException(kOffline, 0);
    QPointer<Workspace> self(this);
    const quint64 generation = m_api.generation();
    auto writing = m_api.mutate(path, body, method);
    Json answer = co_await std::move(writing);
    if (!self || m_disposed || m_api.generation() != generation)
        co_return answer;

    ++m_writeEpoch;
    if (path.endsWith(QLatin1String("/read")))
        core::fireAndForget(refreshUnread(), QStringLiteral("workspace unread after read"));

    const QString id = restaurantId();
    bool changedRecords = false;

    if (const Json& customerRecord = core::field(answer, "customer"); !customerRecord.is_null()) {
        RecordRead<Customer> customer = Customer::fromJson(customerRecord);
        if (!customer.record) {
            qCWarning(lcWorkspace).noquote() << "the customer a write answered with was left out:" << customer.problem;
        } else if (customer.record->restaurantId == id && !customer.record->anonymized()) {
            m_lookups.putCustomer(std::move(*customer.record));
            changedRecords = true;
        }
    }

    // The orders a write answered with. A bare answer may be anything (a confirmation, another
    // record), so only entries the answer names as orders are logged when they are none.
    RecordList<Order> written;
    if (core::field(answer, "orders").is_array()) {
        written = readRecordEntries<Order>(core::rowsAt(answer, "orders"));
        logRejected(QStringLiteral("written orders"), written.problems);
    } else if (core::field(answer, "order").is_object()) {
        written = readRecordEntries<Order>(std::vector<Json> {core::field(answer, "order")});
        logRejected(QStringLiteral("written orders"), written.problems);
    } else if (answer.is_object()) {
        written = readRecordEntries<Order>(std::vector<Json> {answer});
    }
    for (const Order& record : written.records) {
        // Merged only with what a merge compares: a text id, a status and a version.
        if (record.restaurantId != id || !core::field(record.raw, "id").is_string() || !core::field(record.raw, "status").is_string()
            || !record.version)
            continue;
        const qint64 version = *record.version;
        const auto loaded = std::find_if(m_orders.begin(), m_orders.end(), [&](const Order& o) { return o.id == record.id; });
        if (loaded != m_orders.end() && loaded->version.value_or(0) > version)
            continue; // what is loaded is newer than this answer
        if (loaded != m_orders.end()) {
            m_orderStamps.erase(m_orderStamps.begin() + (loaded - m_orders.begin()));
            m_orders.erase(loaded);
        }
        if (!finishedStatus(record.status)) {
            m_orders.insert(m_orders.begin(), record);
            m_orderStamps.insert(m_orderStamps.begin(), ++m_lastOrderStamp);
        }
        changedRecords = true;
    }
    if (changedRecords) {
        ++m_revision;
        notify();
    }

    const bool ordersOnly = path.startsWith(QLatin1String("/orders")) || path.endsWith(QLatin1String("/manual-orders"));
    core::fireAndForget(reloadAfterWrite(self, m_pendingRefresh, generation, ordersOnly), QStringLiteral("workspace reload after write"));
    co_return answer;
}

QCoro::Task<void> Workspace::reloadAfterWrite(QPointer<Workspace> self, std::optional<core::SharedResult<void>> running, quint64 generation,
                                              bool ordersOnly)
{
    if (running)
        co_await *running;
    if (!self || self->m_disposed || self->m_api.generation() != generation)
        co_return;
    auto reload = ordersOnly ? self->refreshOrders() : self->refresh();
    co_await std::move(reload);
}

void Workspace::applyRestaurant(const Json& record)
{
    if (core::textAt(record, "id") != restaurantId() || !m_restaurant.loaded() || !record.is_object())
        return;
    Json merged = m_restaurant.raw;
    for (const auto& [key, value] : record.items())
        merged[key] = value;
    // An object always reads as a restaurant.
    assign(m_restaurant, Restaurant::fromJson(merged).record.value_or(Restaurant {}), m_restaurantRevision);
    ++m_revision;
    notify();
}

} // namespace cloud
