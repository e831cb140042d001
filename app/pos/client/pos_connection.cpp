#include "pos/client/pos_connection.h"
#include "base/json.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/hub_event_stream.h"

#include <QLoggingCategory>
#include <QUrl>

#include <coroutine>

Q_LOGGING_CATEGORY(lcPosConnection, "velmora.pos.connection")

namespace pos {

namespace {

bool isApiStatusAnswered(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& api) {
        return api.statusCode() >= 1 && api.statusCode() <= 499;
    } catch (...) {
        return false;
    }
}

/// The paired-hub race: decided once, by the cloud's answer or by the grace timer together with
/// a probe that found the paired hub.
struct RaceState {
    bool decided = false;
    bool graceOver = false;
    bool probeFound = false;
    std::optional<PosConnection::LookupAnswer> answer; // nothing: the cloud had not answered
    std::coroutine_handle<> waiter;
    std::unique_ptr<core::ScheduledCall> graceCall;

    void decide(std::optional<PosConnection::LookupAnswer> value)
    {
        if (decided)
            return;
        decided = true;
        answer = std::move(value);
        graceCall.reset();
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

class RaceAwaiter {
public:
    explicit RaceAwaiter(std::shared_ptr<RaceState> state)
        : m_state(std::move(state))
    {
    }
    bool await_ready() const noexcept { return m_state->decided; }
    void await_suspend(std::coroutine_handle<> handle) { m_state->waiter = handle; }
    void await_resume() const noexcept { }

private:
    std::shared_ptr<RaceState> m_state;
};

QCoro::Task<void> raceLookup(std::shared_ptr<RaceState> race, core::SharedResult<PosConnection::LookupAnswer> lookup)
{
    PosConnection::LookupAnswer answer;
    try {
        answer = co_await lookup;
    } catch (...) {
        // A lookup that failed decides the race as "not reached".
        core::logDroppedFailure(u"active hub lookup");
    }
    race->decide(answer);
}

QCoro::Task<void> raceProbe(std::shared_ptr<RaceState> race, HubDiscovery discovery, QList<HubCandidate> candidates, QString key)
{
    try {
        auto task = discovery.discover(std::move(candidates), key);
        const HubDiscoveryResult result = co_await std::move(task);
        if (result.outcome == HubDiscoveryOutcome::found) {
            race->probeFound = true;
            if (race->graceOver)
                race->decide(std::nullopt);
        }
    } catch (...) {
        // A probe that fails found nothing; the lookup decides the race.
        core::logDroppedFailure(u"paired hub probe");
    }
}

template <typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::shared_ptr<bool> networkSeen)
{
    try {
        T value = co_await std::move(task);
        co_return value;
    } catch (const core::ApiException& error) {
        if (error.statusCode() == 0)
            *networkSeen = true;
    } catch (...) {
        // The caller reads the missing value as a part the cloud did not give.
        core::logDroppedFailure(u"cloud snapshot read");
    }
    co_return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<T>> nothing()
{
    co_return std::nullopt;
}

Json rememberedHubJson(const PosHubView& hub)
{
    Json json = newObject(5);
    put(json, "id", hub.id);
    put(json, "hostName", hub.hostName);
    Json lans = Json::array();
    for (const PosLanAddress& lan : hub.lanAddresses) {
        Json item = newObject(2);
        put(item, "ip", lan.ip);
        put(item, "port", lan.port);
        lans.push_back(std::move(item));
    }
    putJson(json, "lanAddresses", std::move(lans));
    if (hub.kind == PosHubKind::hosted)
        put(json, "kind", QStringLiteral("HOSTED"));
    if (hub.publicUrl)
        put(json, "publicUrl", *hub.publicUrl);
    return json;
}

} // namespace

QString posConnectionStateName(PosConnectionState state)
{
    switch (state) {
    case PosConnectionState::notApplicable:
        return QStringLiteral("notApplicable");
    case PosConnectionState::discovering:
        return QStringLiteral("discovering");
    case PosConnectionState::setupRequired:
        return QStringLiteral("setupRequired");
    case PosConnectionState::pairingRequired:
        return QStringLiteral("pairingRequired");
    case PosConnectionState::hub:
        return QStringLiteral("hub");
    case PosConnectionState::cloudReadOnly:
        return QStringLiteral("cloudReadOnly");
    case PosConnectionState::offline:
        return QStringLiteral("offline");
    }
    return {};
}

QDateTime FixedPosConnectionView::hubNow() const
{
    return core::Clock::current().now().toUTC();
}

bool posHostedHub(const PosConnectionView* view)
{
    const auto* fact = dynamic_cast<const PosHostedHubFact*>(view);
    return fact && fact->hostedHub();
}

PosConnection::PosConnection(AccessFn access, PosCloudApi cloudApi, core::Preferences& preferences, QString userId, Environment environment,
                             QObject* parent)
    : PosConnectionView(parent)
    , m_access(std::move(access))
    , m_cloud(std::move(cloudApi))
    , m_prefs(preferences)
    , m_userId(std::move(userId))
    , m_timings(environment.timings)
    , m_pairingStore(environment.secureStore ? environment.secureStore : platform::desktopSecureStore())
    , m_http(environment.httpClient ? environment.httpClient : createHubHttpClient())
    , m_discovery(m_http, m_timings.lanProbeTimeoutMs, m_timings.publicProbeTimeoutMs)
    , m_lanProbe(environment.lanProbe ? environment.lanProbe : std::make_shared<SystemLanProbe>())
    , m_lanHostMapper(std::move(environment.lanHostMapper))
    , m_eventsUriRewrite(std::move(environment.eventsUriRewrite))
    , m_store(new PosStore({}, {}, this))
    , m_hostOs(environment.hostOs.value_or(platform::hostOs()))
    , m_platform(posDevicePlatform())
    , m_hostName(environment.hostName)
    , m_rediscoveryTimer(new core::Timer(this))
    , m_activeHubTimer(new core::Timer(this))
    , m_cloudPollTimer(new core::Timer(this))
    , m_reconnectTimer(new core::Timer(this))
    , m_scanCooldownTimer(new core::Timer(this))
{
    m_store->setUnauthorizedHandler([this] { onUnauthorized(); });
    connect(m_store, &PosStore::changed, this, [this] { notify(); });
    connect(m_rediscoveryTimer, &core::Timer::timeout, this, [this] {
        if (m_state != PosConnectionState::hub && m_state != PosConnectionState::notApplicable)
            core::fireAndForget(requestDiscovery(true), QStringLiteral("rediscovery"));
    });
    connect(m_activeHubTimer, &core::Timer::timeout, this, [this] {
        if (!m_disposed && m_state == PosConnectionState::hub)
            core::fireAndForget(activeHubCheck(), QStringLiteral("active hub check"));
    });
    connect(m_cloudPollTimer, &core::Timer::timeout, this, [this] { core::fireAndForget(cloudPoll(), QStringLiteral("cloud poll")); });
    connect(m_reconnectTimer, &core::Timer::timeout, this, [this] {
        if (!m_disposed && m_state == PosConnectionState::hub)
            openStream(reopenCursor());
    });
}

PosConnection::~PosConnection()
{
    dispose();
}

// ---------------------------------------------------------------------------------------------
// Reported figures

std::optional<QString> PosConnection::hubAddress() const
{
    return m_state == PosConnectionState::hub ? m_foundAddress : std::nullopt;
}

bool PosConnection::cloudOnline() const
{
    return m_store->sync().cloudOnline;
}

qint64 PosConnection::pendingOps() const
{
    return m_store->sync().pendingOps;
}

bool PosConnection::clockSuspect() const
{
    return m_store->sync().clockSuspect;
}

bool PosConnection::dayEndOverdue() const
{
    return m_store->sync().dayEndOverdue;
}

QDateTime PosConnection::hubNow() const
{
    return m_store->hubNow();
}

bool PosConnection::hostedHub() const
{
    const std::optional<PosHubView>& hub = m_activeHub ? m_activeHub : m_targetHub;
    return hub && hub->kind == PosHubKind::hosted;
}

bool PosConnection::rediscoveryTimerActive() const
{
    return m_rediscoveryTimer->isActive();
}

bool PosConnection::cloudPollActive() const
{
    return m_cloudPollTimer->isActive();
}

void PosConnection::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void PosConnection::setState(PosConnectionState state)
{
    m_state = state;
    notify();
}

bool PosConnection::hasPosPermission() const
{
    return m_access && m_access().hasPos();
}

std::optional<QString> PosConnection::textPreference(const QString& key) const
{
    const QVariant value = m_prefs.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> PosConnection::cachedAddress() const
{
    if (auto stored = textPreference(kPosHubAddressKey))
        return stored;
    if (m_pairing && !m_pairing->address.isEmpty())
        return m_pairing->address;
    return std::nullopt;
}

std::optional<QString> PosConnection::manualAddress() const
{
    return textPreference(kPosHubManualAddressKey);
}

QString PosConnection::ensureDeviceId()
{
    if (!m_deviceId)
        m_deviceId = posDeviceId(m_prefs, m_pairing);
    return *m_deviceId;
}

QString PosConnection::deviceName() const
{
    return m_hostName ? posDefaultDeviceName(m_platform, m_hostName) : posDefaultDeviceName(m_platform);
}

PosCursor PosConnection::reopenCursor() const
{
    if (m_store->cursor())
        return *m_store->cursor();
    return m_store->bootstrap() ? m_store->bootstrap()->cursor : PosCursor{};
}

// ---------------------------------------------------------------------------------------------
// Operations

void PosConnection::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_rediscoveryTimer->startPeriodic(m_timings.rediscoveryIntervalMs);
    core::fireAndForget(requestDiscovery(), QStringLiteral("first discovery"));
}

void PosConnection::retry()
{
    core::fireAndForget(retryAndWait(), QStringLiteral("retry"));
}

QCoro::Task<void> PosConnection::retryAndWait()
{
    m_pairingSuppressed = false;
    m_lastError.reset();
    return requestDiscovery(false, true);
}

QCoro::Task<void> PosConnection::requestDiscovery(bool background, bool restart)
{
    if (m_disposed || m_sessionOver)
        co_return;
    if (m_running && !m_running->isDone()) {
        if (restart)
            m_rediscoverRequested = true;
        const core::SharedResult<void> running = *m_running;
        co_await running;
        co_return;
    }
    m_running = core::SharedResult<void>::start(runFlight(background));
    const core::SharedResult<void> running = *m_running;
    co_await running;
}

QCoro::Task<void> PosConnection::runFlight(bool background)
{
    QPointer<PosConnection> self(this);
    bool runInBackground = background;
    for (;;) {
        try {
            auto task = discoveryRun(runInBackground);
            co_await std::move(task);
        } catch (const std::exception& error) {
            qCWarning(lcPosConnection) << "discovery run failed:" << error.what();
        }
        if (!self || m_disposed || m_sessionOver || !m_rediscoverRequested)
            co_return;
        m_rediscoverRequested = false;
        runInBackground = false;
    }
}

QCoro::Task<void> PosConnection::discoveryRun(bool background)
{
    QPointer<PosConnection> self(this);
    m_repairsThisRun = 0;
    if (!hasPosPermission()) {
        dropHub();
        stopCloudPoll();
        m_store->clear();
        setState(PosConnectionState::notApplicable);
        co_return;
    }
    dropHub();
    if (!background || m_state == PosConnectionState::notApplicable)
        setState(PosConnectionState::discovering);

    if (!m_pairingLoaded) {
        auto task = m_pairingStore.read();
        std::optional<HubPairing> stored = co_await std::move(task);
        if (!self)
            co_return;
        if (!m_pairingLoaded) {
            m_pairing = std::move(stored);
            m_pairingLoaded = true;
        }
    }
    ensureDeviceId();
    if (m_disposed)
        co_return;

    const auto lookup = core::SharedResult<LookupAnswer>::start(activeHubLookup());
    auto raceTask = pairedHubRace(lookup);
    const std::optional<LookupAnswer> race = co_await std::move(raceTask);
    if (!self || m_disposed)
        co_return;

    bool reached = false;
    if (race) {
        reached = race->reached;
        if (reached)
            m_activeHub = race->hub;
    } else {
        core::fireAndForget(lateActiveHub(lookup), QStringLiteral("late active hub"));
    }

    if (reached && !m_activeHub) {
        m_targetHub.reset();
        auto task = m_discovery.discover(HubDiscovery::localCandidates(m_hostOs), std::nullopt);
        const HubDiscoveryResult local = co_await std::move(task);
        if (!self || m_disposed)
            co_return;
        m_unregisteredAddress = local.outcome == HubDiscoveryOutcome::unregistered ? local.address : std::nullopt;
        stopCloudPoll();
        setState(PosConnectionState::setupRequired);
        co_return;
    }

    std::optional<QString> hubId;
    std::optional<PosHubView> view;
    if (reached) {
        hubId = m_activeHub->id;
        view = m_activeHub;
    } else if (m_pairing) {
        hubId = m_pairing->hubId;
        view = rememberedActiveHub(*hubId);
    }
    m_targetHub = view;
    const QList<HubCandidate> candidates = HubDiscovery::candidates(view, cachedAddress(), m_pairing ? m_pairing->hostName : std::nullopt,
                                                                    manualAddress(), m_hostOs);
    std::optional<QString> key;
    if (hubId)
        key = posHubKey(*hubId);
    auto discoverTask = m_discovery.discover(candidates, key);
    std::optional<HubDiscoveryResult> result = co_await std::move(discoverTask);
    if (!self || m_disposed)
        co_return;

    if (result->outcome == HubDiscoveryOutcome::notFound) {
        fallBack();
        if (m_disposed)
            co_return;
        auto scanTask = tryLanScan(hubId);
        result = co_await std::move(scanTask);
        if (!self || m_disposed || !result)
            co_return;
    } else if (result->outcome == HubDiscoveryOutcome::unregistered) {
        m_unregisteredAddress = result->address;
        stopCloudPoll();
        setState(PosConnectionState::setupRequired);
        co_return;
    }

    // Found: a hub that reported the expected key.
    m_unregisteredAddress.reset();
    const QString address = *result->address;
    m_prefs.setValue(kPosHubAddressKey, address);
    if (result->info)
        m_store->setHubTime(result->info->serverTime);
    auto connectTask = connectHub(address, hubId.value_or(QString()), result->info ? result->info->hostName : std::nullopt);
    const bool handled = co_await std::move(connectTask);
    if (!self || m_disposed)
        co_return;
    if (!handled)
        fallBack();
}

void PosConnection::fallBack()
{
    if (m_cloudReachable) {
        setState(PosConnectionState::cloudReadOnly);
        startCloudPoll();
        core::fireAndForget(cloudPoll(), QStringLiteral("cloud poll"));
    } else {
        stopCloudPoll();
        setState(PosConnectionState::offline);
    }
}

void PosConnection::startCloudPoll()
{
    if (!m_cloudPollTimer->isActive())
        m_cloudPollTimer->startPeriodic(m_timings.cloudPollIntervalMs);
}

void PosConnection::stopCloudPoll()
{
    m_cloudPollTimer->stop();
}

QCoro::Task<PosConnection::LookupAnswer> PosConnection::activeHubLookup()
{
    QPointer<PosConnection> self(this);
    std::exception_ptr failure;
    std::optional<PosHubView> hub;
    try {
        auto task = m_cloud.activeHub();
        hub = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return LookupAnswer{};
    if (failure) {
        m_cloudReachable = isApiStatusAnswered(failure);
        co_return LookupAnswer{};
    }
    m_cloudReachable = true;
    rememberActiveHub(hub);
    co_return LookupAnswer{true, hub};
}

QCoro::Task<std::optional<PosConnection::LookupAnswer>> PosConnection::pairedHubRace(core::SharedResult<LookupAnswer> lookup)
{
    if (!m_pairing || m_pairing->userId != m_userId) {
        LookupAnswer answer;
        try {
            answer = co_await lookup;
        } catch (...) {
            core::logDroppedFailure(u"active hub lookup");
        }
        co_return answer;
    }
    auto race = std::make_shared<RaceState>();
    const QString hubId = m_pairing->hubId;
    const QList<HubCandidate> candidates = HubDiscovery::candidates(rememberedActiveHub(hubId), cachedAddress(), m_pairing->hostName,
                                                                    manualAddress(), m_hostOs);
    core::fireAndForget(raceProbe(race, m_discovery, candidates, posHubKey(hubId)), QStringLiteral("paired hub probe"));
    std::weak_ptr<RaceState> weakRace = race;
    race->graceCall = core::Clock::current().callAfter(m_timings.pairedHubGraceMs, [weakRace] {
        if (auto state = weakRace.lock()) {
            state->graceOver = true;
            if (state->probeFound)
                state->decide(std::nullopt);
        }
    });
    core::fireAndForget(raceLookup(race, lookup), QStringLiteral("active hub lookup"));
    RaceAwaiter awaiter(race);
    co_await awaiter;
    co_return race->answer;
}

QCoro::Task<void> PosConnection::lateActiveHub(core::SharedResult<LookupAnswer> lookup)
{
    QPointer<PosConnection> self(this);
    LookupAnswer answer;
    try {
        answer = co_await lookup;
    } catch (...) {
        core::logDroppedFailure(u"late active hub lookup");
    }
    if (!self)
        co_return;
    if (m_running && !m_running->isDone()) {
        const core::SharedResult<void> running = *m_running;
        co_await running;
        if (!self)
            co_return;
    }
    if (m_disposed || m_sessionOver || !answer.reached) {
        notify();
        co_return;
    }
    m_activeHub = answer.hub;
    switch (m_state) {
    case PosConnectionState::notApplicable:
        break;
    case PosConnectionState::hub: {
        const QString bootHub = m_store->bootstrap() ? m_store->bootstrap()->hub.hubId : QString();
        if (!answer.hub || answer.hub->id != bootHub) {
            dropHub(true);
            core::fireAndForget(requestDiscovery(false, true), QStringLiteral("discovery after late answer"));
        } else {
            notify();
        }
        break;
    }
    default:
        core::fireAndForget(requestDiscovery(true, true), QStringLiteral("discovery after late answer"));
        break;
    }
}

QCoro::Task<bool> PosConnection::connectHub(QString address, QString hubId, std::optional<QString> probeHostName)
{
    QPointer<PosConnection> self(this);
    for (;;) {
        if (m_pairing && m_pairing->matches(hubId, m_userId)) {
            if (m_pairing->address != address)
                storePairing(m_pairing->withAddress(address));
        } else {
            m_foundAddress = address;
            setState(PosConnectionState::pairingRequired);
            if (!m_cloudReachable || m_pairingSuppressed)
                co_return true;
            try {
                auto task = pairAutomatically(address, hubId);
                co_await std::move(task);
                if (!self || m_disposed)
                    co_return true;
            } catch (const core::ApiException& error) {
                if (!self || m_disposed)
                    co_return true;
                m_lastError = error.message();
                notify();
                co_return true;
            } catch (...) {
                if (!self || m_disposed)
                    co_return true;
                m_lastError = posConnectionText::somethingWrong;
                notify();
                co_return true;
            }
        }

        auto api = std::make_shared<const HubApi>(address, m_http, m_pairing->deviceId, m_pairing->deviceToken);
        std::optional<PosBootstrap> bootstrap;
        try {
            auto task = api->bootstrap();
            bootstrap = co_await std::move(task);
        } catch (const core::ApiException& error) {
            if (!self || m_disposed)
                co_return true;
            if (error.statusCode() == 401) {
                forgetPairing();
                // One fresh pairing per discovery run: a hub that keeps refusing must not make
                // an endless chain of cloud pairing tickets.
                if (m_cloudReachable && !m_pairingSuppressed && m_repairsThisRun < 1) {
                    ++m_repairsThisRun;
                    continue;
                }
                m_foundAddress = address;
                setState(PosConnectionState::pairingRequired);
                co_return true;
            }
            m_lastError = error.message();
            co_return false;
        }
        if (!self || m_disposed)
            co_return true;
        if (bootstrap->hub.hubId != hubId) {
            m_lastError = posConnectionText::wrongHub;
            co_return false;
        }

        m_hubApi = api;
        m_foundAddress = address;
        m_lastError.reset();
        m_store->setHubApi(api);
        m_store->applyBootstrap(*bootstrap);
        stopCloudPoll();
        m_reconnectAttempts = 0;
        openStream(bootstrap->cursor);
        setState(PosConnectionState::hub);
        m_activeHubTimer->startPeriodic(m_timings.activeHubCheckIntervalMs);
        core::fireAndForget(refreshSyncStatus(false), QStringLiteral("hub sync status"));
        rememberHostName(hubId, probeHostName);
        co_return true;
    }
}

QCoro::Task<void> PosConnection::pairAutomatically(QString address, QString hubId)
{
    QPointer<PosConnection> self(this);
    const QString deviceId = ensureDeviceId();
    const QString name = deviceName();
    auto ticketTask = m_cloud.pairTicket(deviceId, name, hubId, m_platform);
    const PosTicketView ticket = co_await std::move(ticketTask);
    if (!self || m_disposed)
        co_return;
    const HubApi api(address, m_http, deviceId);
    auto pairTask = api.pair(name, ticket.ticket, m_platform);
    const HubPairResult result = co_await std::move(pairTask);
    if (!self || m_disposed)
        co_return;
    if (result.deviceToken.isEmpty())
        throw core::ApiException(posConnectionText::pairingIncomplete, 0);
    HubPairing pairing;
    pairing.hubId = hubId;
    pairing.address = address;
    pairing.deviceId = deviceId;
    pairing.deviceToken = result.deviceToken;
    pairing.userId = result.me.userId.isEmpty() ? m_userId : result.me.userId;
    storePairing(pairing);
}

void PosConnection::storePairing(std::optional<HubPairing> pairing)
{
    m_pairing = pairing;
    m_pairingLoaded = true;
    core::fireAndForget(m_pairingStore.write(std::move(pairing)), QStringLiteral("pairing store"));
}

void PosConnection::forgetPairing()
{
    m_pairing.reset();
    m_pairingLoaded = true;
    core::fireAndForget(m_pairingStore.write(std::nullopt), QStringLiteral("pairing store"));
}

QCoro::Task<void> PosConnection::refreshSyncStatus(bool liveness)
{
    QPointer<PosConnection> self(this);
    const PosStore::HubApiPtr api = m_hubApi;
    if (!api)
        co_return;
    try {
        auto task = api->syncStatus();
        const PosHubSyncStatus status = co_await std::move(task);
        if (!self || m_disposed || m_hubApi != api)
            co_return;
        m_pushBlocked = status.pushBlocked.has_value();
        m_store->applySync(status.clockSuspect, status.cloudOnline, status.pendingOps);
        notify();
    } catch (const core::ApiException& error) {
        if (!self || m_disposed || m_hubApi != api)
            co_return;
        if (error.statusCode() == 401) {
            onUnauthorized();
        } else if (error.statusCode() == 0 && liveness) {
            if (m_state == PosConnectionState::hub) {
                closeStream();
                scheduleReconnect();
            }
        } else {
            throw;
        }
    }
}

QCoro::Task<void> PosConnection::activeHubCheck()
{
    QPointer<PosConnection> self(this);
    const QString bootHub = m_store->bootstrap() ? m_store->bootstrap()->hub.hubId : QString();
    try {
        auto task = m_cloud.activeHub();
        const std::optional<PosHubView> hub = co_await std::move(task);
        if (!self)
            co_return;
        m_cloudReachable = true;
        rememberActiveHub(hub);
        if (m_disposed || m_state != PosConnectionState::hub)
            co_return;
        m_activeHub = hub;
        if (!hub || hub->id != bootHub) {
            dropHub(true);
            auto discovery = requestDiscovery();
            co_await std::move(discovery);
            co_return;
        }
        rememberHostName(bootHub, std::nullopt);
    } catch (const core::ApiException& error) {
        if (!self || m_disposed)
            co_return;
        m_cloudReachable = error.statusCode() >= 1 && error.statusCode() <= 499;
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        m_cloudReachable = false;
    }
    auto liveness = refreshSyncStatus(true);
    co_await std::move(liveness);
}

void PosConnection::scheduleReconnect()
{
    if (m_reconnectAttempts >= int(m_timings.reconnectDelaysMs.size())) {
        dropHub();
        core::fireAndForget(requestDiscovery(), QStringLiteral("discovery after reconnects"));
        return;
    }
    const qint64 delay = m_timings.reconnectDelaysMs.at(m_reconnectAttempts);
    ++m_reconnectAttempts;
    m_reconnectTimer->stop();
    m_reconnectTimer->startOnce(delay);
}

void PosConnection::openStream(const PosCursor& from)
{
    closeStream();
    if (!m_hubApi || !m_pairing)
        return;
    auto* stream = new HubEventStream(m_hubApi->baseAddress(), m_pairing->deviceId, m_pairing->deviceToken, this);
    m_stream = stream;
    if (m_eventsUriRewrite)
        stream->setUriRewrite(m_eventsUriRewrite);
    connect(stream, &HubEventStream::event, this, [this](const PosHubEvent& event) { onEvent(event); });
    connect(stream, &HubEventStream::ended, this, [this, stream] { onStreamEnded(stream); });
    stream->connectFrom(from);
}

void PosConnection::closeStream()
{
    m_reconnectTimer->stop();
    if (m_stream) {
        HubEventStream* stream = m_stream;
        m_stream = nullptr;
        stream->disconnect(this);
        stream->close();
        stream->deleteLater();
    }
}

void PosConnection::onStreamEnded(HubEventStream* stream)
{
    if (stream != m_stream || m_disposed || m_state != PosConnectionState::hub)
        return;
    m_stream = nullptr;
    stream->disconnect(this);
    stream->deleteLater();
    scheduleReconnect();
}

void PosConnection::onEvent(const PosHubEvent& event)
{
    if (m_disposed)
        return;
    m_reconnectAttempts = 0;
    if (event.is<PosHubSupersededEvent>()) {
        dropHub(true);
        core::fireAndForget(requestDiscovery(), QStringLiteral("discovery after superseded"));
    } else if (const auto* sync = event.as<PosHubSyncEvent>()) {
        m_store->applySync(sync->clockSuspect, sync->cloudOnline, sync->pendingOps);
        if (sync->cloudOnline && m_pushBlocked)
            core::fireAndForget(refreshSyncStatus(false), QStringLiteral("hub sync status"));
        notify();
    } else if (const auto* failed = event.as<PosHubPrintFailedEvent>()) {
        m_store->reportPrintFailure(*failed);
    } else if (event.is<PosHubSnapshotRequiredEvent>()) {
        closeStream();
        core::fireAndForget(rebootstrap(true), QStringLiteral("re-bootstrap"));
    } else if (event.is<PosHubMasterUpdatedEvent>()) {
        core::fireAndForget(rebootstrap(false), QStringLiteral("re-bootstrap"));
    } else if (const auto* op = event.as<PosHubOpEvent>()) {
        m_store->applyEvent(*op);
    } else if (event.is<PosHubHelloEvent>()) {
        core::fireAndForget(m_store->refreshKitchen(), QStringLiteral("kitchen refresh"));
    }
}

QCoro::Task<void> PosConnection::rebootstrap(bool reopen)
{
    QPointer<PosConnection> self(this);
    const PosStore::HubApiPtr api = m_hubApi;
    if (!api)
        co_return;
    try {
        auto task = api->bootstrap();
        const PosBootstrap bootstrap = co_await std::move(task);
        if (!self || m_disposed || m_hubApi != api)
            co_return;
        m_store->applyBootstrap(bootstrap);
        if (reopen)
            openStream(bootstrap.cursor);
        notify();
    } catch (const core::ApiException& error) {
        if (!self || m_disposed || m_hubApi != api)
            co_return;
        if (error.statusCode() == 401) {
            onUnauthorized();
        } else if (reopen) {
            openStream(reopenCursor());
        }
    }
}

void PosConnection::onUnauthorized()
{
    if (m_state != PosConnectionState::hub || m_disposed)
        return;
    forgetPairing();
    dropHub();
    core::fireAndForget(requestDiscovery(), QStringLiteral("discovery after 401"));
}

void PosConnection::dropHub(bool clearCachedAddress)
{
    closeStream();
    m_activeHubTimer->stop();
    const bool hadHub = m_hubApi != nullptr;
    m_hubApi.reset();
    m_foundAddress.reset();
    m_pushBlocked = false;
    m_store->detachHub();
    if (clearCachedAddress)
        m_prefs.remove(kPosHubAddressKey);
    if (hadHub && m_state == PosConnectionState::hub)
        setState(PosConnectionState::discovering);
}

void PosConnection::rememberActiveHub(const std::optional<PosHubView>& hub)
{
    if (!hub) {
        m_prefs.remove(kPosHubLastActiveKey);
        return;
    }
    const QString text = QString::fromStdString(rememberedHubJson(*hub).dump());
    if (m_prefs.value(kPosHubLastActiveKey).toString() != text)
        m_prefs.setValue(kPosHubLastActiveKey, text);
}

std::optional<PosHubView> PosConnection::rememberedActiveHub(const QString& hubId) const
{
    const std::optional<QString> text = textPreference(kPosHubLastActiveKey);
    if (!text)
        return std::nullopt;
    const std::string bytes = text->toStdString();
    const Json parsed = core::nestedDeeperThan(bytes, core::kMaxJsonDepth) ? Json(Json::value_t::discarded) : Json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    PosHubView view = PosHubView::fromJson(parsed);
    if (view.id != hubId)
        return std::nullopt;
    return view;
}

void PosConnection::rememberHostName(const QString& hubId, const std::optional<QString>& probeHostName)
{
    if (!m_pairing || m_pairing->hubId != hubId)
        return;
    QList<std::optional<QString>> options;
    if (m_activeHub && m_activeHub->id == hubId)
        options.append(m_activeHub->hostName);
    options.append(probeHostName);
    if (const auto remembered = rememberedActiveHub(hubId))
        options.append(remembered->hostName);
    for (const auto& option : options) {
        if (option && HubDiscovery::isHubHostName(*option)) {
            if (m_pairing->hostName != option)
                storePairing(m_pairing->withHostName(option));
            return;
        }
    }
}

QCoro::Task<std::optional<HubDiscoveryResult>> PosConnection::tryLanScan(std::optional<QString> hubId)
{
    QPointer<PosConnection> self(this);
    if (m_hostOs == platform::HostOs::web || m_cloudReachable || m_sessionOver || m_scanCooldownTimer->isActive())
        co_return std::nullopt;
    if (!hubId || !m_pairing || m_pairing->userId != m_userId || m_pairing->hubId != *hubId)
        co_return std::nullopt;
    const QList<LanInterface> interfaces = m_lanProbe->interfaces();
    if (m_disposed || m_cloudReachable)
        co_return std::nullopt;
    const std::optional<QString> start = textPreference(kPosHubAddressKey).value_or(m_pairing->address);
    if (const auto remembered = rememberedActiveHub(*hubId); remembered && remembered->kind == PosHubKind::hosted)
        co_return std::nullopt;
    if ((start && isPublicHubAddress(*start)) || isPublicHubAddress(m_pairing->address))
        co_return std::nullopt;
    HubLanScan scan(m_lanProbe, &m_discovery, m_timings.lanConnectTimeoutMs, m_timings.lanScanWorkers);
    scan.setHostMapper(m_lanHostMapper);
    if (scan.subnets(interfaces, start, m_hostOs).isEmpty())
        co_return std::nullopt;
    m_scanCooldownTimer->startOnce(m_timings.lanScanCooldownMs);
    int port = 7480;
    if (start) {
        if (const auto normalized = normalizeHubAddress(*start))
            port = QUrl(*normalized).port(7480);
    }
    auto cancelled = [self] { return !self || self->m_disposed || self->m_sessionOver; };
    auto task = scan.find(cancelled, posHubKey(*hubId), start, interfaces, m_hostOs, port);
    const HubDiscoveryResult result = co_await std::move(task);
    if (!self || result.outcome != HubDiscoveryOutcome::found)
        co_return std::nullopt;
    co_return result;
}

// ---------------------------------------------------------------------------------------------
// Read-only cloud view

QCoro::Task<void> PosConnection::cloudPoll()
{
    QPointer<PosConnection> self(this);
    if (m_disposed || m_state != PosConnectionState::cloudReadOnly)
        co_return;
    using P = core::RestaurantPermission;
    const core::StaffAccess access = m_access();
    auto network = std::make_shared<bool>(false);

    auto checksTask = access.canAny({P::posView, P::reportsView}) ? guarded(m_cloud.openChecks(), network) : nothing<QList<PosCheck>>();
    auto configTask = access.canAny({P::posView, P::kitchenDisplay, P::posSettings, P::hubManage}) ? guarded(m_cloud.config(), network)
                                                                                                    : nothing<PosRestaurantConfig>();
    auto shiftsTask = access.canAny({P::cashShift, P::reportsView, P::dayEnd}) ? guarded(m_cloud.shifts(), network) : nothing<QList<PosShift>>();
    auto closuresTask = access.canAny({P::reportsView, P::dayEnd}) ? guarded(m_cloud.dayClosures(), network) : nothing<QList<PosDayClosure>>();
    auto stockTask = access.canAny({P::stockManage, P::reportsView}) ? guarded(m_cloud.stock(), network) : nothing<PosStockView>();
    auto syncTask = guarded(m_cloud.syncStatus(), network);

    const std::optional<QList<PosCheck>> checks = co_await std::move(checksTask);
    const std::optional<PosRestaurantConfig> config = co_await std::move(configTask);
    const std::optional<QList<PosShift>> shifts = co_await std::move(shiftsTask);
    const std::optional<QList<PosDayClosure>> closures = co_await std::move(closuresTask);
    const std::optional<PosStockView> stock = co_await std::move(stockTask);
    const std::optional<PosSyncStatusView> sync = co_await std::move(syncTask);

    if (!self || m_disposed || m_state != PosConnectionState::cloudReadOnly)
        co_return;
    if (*network && !checks && !config && !shifts && !closures && !sync) {
        m_cloudReachable = false;
        stopCloudPoll();
        setState(PosConnectionState::offline);
        co_return;
    }
    if (!checks && !config && !sync)
        co_return;

    PosCloudSnapshot snapshot;
    snapshot.config = config;
    snapshot.dayClosures = closures.value_or(QList<PosDayClosure>());
    if (sync)
        snapshot.updatedAt = sync->lastOpReceivedAt;
    snapshot.checks = checks;
    if (shifts) {
        for (const PosShift& shift : *shifts) {
            if (shift.status == PosShiftStatus::open) {
                snapshot.openShift = shift;
                break;
            }
        }
    }
    const std::optional<PosRestaurantConfig>& settingsSource = config ? config : m_store->config();
    if (access.role() == core::RestaurantStaffRole::waiter && settingsSource && !settingsSource->settings.waiterSeesAllTables)
        snapshot.waiterUserId = m_userId;
    snapshot.shiftsKnown = shifts.has_value();
    if (stock)
        snapshot.stockLevels = stock->levels;
    m_store->applyCloudSnapshot(snapshot);
}

// ---------------------------------------------------------------------------------------------
// User operations

QCoro::Task<void> PosConnection::unpair()
{
    QPointer<PosConnection> self(this);
    m_pairingSuppressed = true;
    if (const PosStore::HubApiPtr api = m_hubApi) {
        try {
            auto task = api->unpair();
            co_await std::move(task);
        } catch (...) {
            // The device forgets the pairing either way; the hub drops it on its own later.
            core::logDroppedFailure(u"telling the hub of the unpairing");
        }
        if (!self)
            co_return;
    }
    forgetPairing();
    const std::optional<QString> keep = m_foundAddress;
    dropHub();
    m_foundAddress = keep;
    setState(PosConnectionState::pairingRequired);
}

bool PosConnection::setManualAddress(const std::optional<QString>& text)
{
    if (text && !text->trimmed().isEmpty()) {
        const std::optional<QString> normalized = normalizeHubAddress(*text);
        if (!normalized)
            return false;
        m_prefs.setValue(kPosHubManualAddressKey, *normalized);
    } else {
        m_prefs.remove(kPosHubManualAddressKey);
    }
    retry();
    return true;
}

QCoro::Task<void> PosConnection::useNewActiveHub(PosHubView hub)
{
    m_activeHub = hub;
    m_targetHub = hub;
    rememberActiveHub(hub);
    m_unregisteredAddress.reset();
    m_prefs.remove(kPosHubAddressKey);
    auto task = retryAndWait();
    co_await std::move(task);
}

QCoro::Task<std::optional<QString>> PosConnection::findUnregisteredHub()
{
    auto task = m_discovery.discover(HubDiscovery::localCandidates(m_hostOs), std::nullopt);
    const HubDiscoveryResult result = co_await std::move(task);
    if (result.outcome == HubDiscoveryOutcome::unregistered)
        co_return result.address;
    co_return std::nullopt;
}

QCoro::Task<HubSetupInfo> PosConnection::setupInfo(QString address)
{
    const HubApi api(address, m_http, m_deviceId.value_or(QString()));
    return api.setupInfo();
}

QCoro::Task<void> PosConnection::claimSetup(QString address, QString hubName, QString registrationTicket)
{
    QPointer<PosConnection> self(this);
    const QString deviceId = ensureDeviceId();
    const HubApi api(address, m_http, deviceId);
    auto claimTask = api.setupClaim(deviceName(), jsTrim(hubName), m_platform, registrationTicket);
    const HubPairResult claim = co_await std::move(claimTask);
    if (!self)
        co_return;
    auto activeTask = m_cloud.activeHub();
    const std::optional<PosHubView> active = co_await std::move(activeTask);
    if (!self)
        co_return;
    // The pairing is kept only for the hub the cloud lists as active: a claim answer without
    // the hub's key proves nothing and is refused like a wrong key.
    if (!active || !claim.info || !claim.info->hubKey || *claim.info->hubKey != posHubKey(active->id))
        throw core::ApiException(posConnectionText::claimUnconfirmed, 0);
    HubPairing pairing;
    pairing.hubId = active->id;
    pairing.address = address;
    pairing.deviceId = deviceId;
    pairing.deviceToken = claim.deviceToken;
    pairing.userId = claim.me.userId.isEmpty() ? m_userId : claim.me.userId;
    storePairing(pairing);
    m_prefs.setValue(kPosHubAddressKey, address);
    auto retryTask = retryAndWait();
    co_await std::move(retryTask);
}

void PosConnection::networkChanged()
{
    if (m_disposed)
        return;
    const bool pos = hasPosPermission();
    if (!pos && m_state != PosConnectionState::notApplicable) {
        core::fireAndForget(requestDiscovery(), QStringLiteral("discovery after access change"));
    } else if (pos
               && (m_state == PosConnectionState::notApplicable || m_state == PosConnectionState::offline
                   || m_state == PosConnectionState::cloudReadOnly)) {
        core::fireAndForget(requestDiscovery(true), QStringLiteral("discovery after network change"));
    }
}

namespace {
QCoro::Task<void> tellHubDeviceLeaves(PosStore::HubApiPtr api, std::optional<HubPairing> pairing, std::shared_ptr<core::HttpClient> http,
                                      HubPairingStore store)
{
    try {
        if (api) {
            auto task = api->unpair();
            co_await std::move(task);
        } else {
            const HubApi leaving(pairing->address, http, pairing->deviceId, pairing->deviceToken, 3000);
            auto task = leaving.unpair();
            co_await std::move(task);
        }
    } catch (...) {
        // The device forgets the pairing either way; the hub drops it on its own later.
        core::logDroppedFailure(u"telling the hub the device leaves");
    }
    auto removal = store.write(std::nullopt);
    co_await std::move(removal);
}
} // namespace

void PosConnection::sessionEnded()
{
    if (m_sessionOver || m_disposed)
        return;
    m_sessionOver = true;
    m_rediscoveryTimer->stop();
    stopCloudPoll();
    const PosStore::HubApiPtr api = m_hubApi;
    dropHub();
    m_store->clear();
    setState(PosConnectionState::notApplicable);
    auto finish = [this, api](std::optional<HubPairing> pairing) {
        if (!pairing || pairing->userId != m_userId)
            return;
        m_pairing.reset();
        core::fireAndForget(tellHubDeviceLeaves(api, pairing, m_http, m_pairingStore), QStringLiteral("unpair at sign-out"));
    };
    if (m_pairingLoaded) {
        finish(m_pairing);
        return;
    }
    // The pairing was never loaded in this session: read the stored one first.
    QPointer<PosConnection> self(this);
    auto read = [](QPointer<PosConnection> guard, HubPairingStore store, std::function<void(std::optional<HubPairing>)> done) -> QCoro::Task<void> {
        auto task = store.read();
        std::optional<HubPairing> pairing = co_await std::move(task);
        if (guard)
            done(std::move(pairing));
    };
    core::fireAndForget(read(self, m_pairingStore, finish), QStringLiteral("pairing at sign-out"));
}

void PosConnection::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    auto disposers = std::move(m_disposers);
    m_disposers.clear();
    for (auto& disposer : disposers) {
        try {
            disposer();
        } catch (const std::exception& error) {
            qCWarning(lcPosConnection) << "disposer failed:" << error.what();
        }
    }
    m_rediscoveryTimer->stop();
    m_activeHubTimer->stop();
    m_cloudPollTimer->stop();
    m_reconnectTimer->stop();
    m_scanCooldownTimer->stop();
    closeStream();
    m_store->dispose();
}

} // namespace pos
