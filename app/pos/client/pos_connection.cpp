/*
 * Decides whether a point-of-sale device works with its hub, shows the cloud's read-only copy or
 * is offline, and keeps that choice current. Searches pass through requestDiscovery(), which lets
 * one flight run at a time; discoveryRun() asks the cloud for the active hub, looks for it and
 * passes the address to connectHub(), while fallBack() takes the failures. The finder, the link
 * and the cloud poll learn of m_state and m_disposed through callbacks, so they see the values of
 * the moment. The link and the poll share one store, whose changes are passed on as this object's
 * own.
 */
#include "pos/client/pos_connection.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "base/timer.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPosConnection, "velmora.pos.connection")

namespace pos::client {

QString posConnectionStateName(PosConnectionState state)
{
    // Without a default label a compiler can warn when a new state has no name here; the return
    // after the switch serves values outside the enumeration.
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
    // There is no hub behind this view, so the application's clock stands in for the hub's, in
    // UTC.
    return core::Clock::current().now().toUTC();
}

bool posHostedHub(const PosConnectionView* view)
{
    // dynamic_cast gives null for a null view as well as for one that does not implement
    // PosHostedHubFact, and both answer false.
    const auto* fact = dynamic_cast<const PosHostedHubFact*>(view);
    return fact && fact->hostedHub();
}

// Builds the helpers and wires their callbacks, but searches for nothing until start(). The finder
// comes before the link because the link's pairing callback reads it.
PosConnection::PosConnection(AccessFn access, PosCloudApi cloudApi, core::Preferences& preferences, QString userId, Environment environment,
                             QObject* parent)
    : PosConnectionView(parent)
    , m_access(std::move(access))
    , m_cloud(std::move(cloudApi))
    , m_prefs(preferences)
    , m_userId(std::move(userId))
    , m_timings(environment.timings)
    , m_eventsUriRewrite(std::move(environment.eventsUriRewrite))
    , m_store(new PosStore({}, {}, this))
    , m_rediscoveryTimer(new core::Timer(this))
{
    PosHubFinder::Context finder {.cloud = m_cloud};
    finder.preferences = &m_prefs;
    finder.userId = m_userId;
    // Whatever the environment leaves empty is replaced by the real system's implementation, here
    // and in the lines below.
    finder.secureStore = environment.secureStore ? environment.secureStore : platform::desktopSecureStore();
    finder.http = environment.httpClient ? environment.httpClient : createHubHttpClient();
    finder.lanProbe = environment.lanProbe ? environment.lanProbe : std::make_shared<SystemLanProbe>();
    finder.lanHostMapper = std::move(environment.lanHostMapper);
    finder.hostOs = environment.hostOs.value_or(platform::hostOs());
    finder.hostName = environment.hostName;
    finder.timings = m_timings;
    finder.disposed = [this] { return m_disposed; };
    finder.sessionOver = [this] { return m_sessionOver; };
    m_finder = std::make_unique<PosHubFinder>(std::move(finder));
    // A store write can finish after this connection is gone.
    m_finder->setOnPairingKeepingChanged([self = QPointer<PosConnection>(this)] {
        if (self)
            self->notify();
    });

    PosHubLink::Context link;
    link.store = m_store;
    link.reconnectDelaysMs = m_timings.reconnectDelaysMs;
    link.activeHubCheckIntervalMs = m_timings.activeHubCheckIntervalMs;
    link.eventsUriRewrite = m_eventsUriRewrite;
    // The pointer leads into the finder's own optional, so it must be fetched anew for each use
    // and not kept past a change of the pairing.
    link.pairing = [this]() -> const HubPairing* {
        const std::optional<HubPairing>& pairing = m_finder->pairing();
        return pairing ? &*pairing : nullptr;
    };
    link.disposed = [this] { return m_disposed; };
    link.onHub = [this] { return !m_disposed && m_state == PosConnectionState::hub; };
    link.changed = [this] { notify(); };
    link.unauthorized = [this] { onUnauthorized(); };
    // A superseded hub also loses its stored address, as the search must end at another one. After
    // spent reconnects or silence the same hub may come back, so its address is kept.
    link.superseded = [this] { rediscoverAfterLoss(true, QStringLiteral("discovery after superseded")); };
    link.reconnectsSpent = [this] { rediscoverAfterLoss(false, QStringLiteral("discovery after reconnects")); };
    link.hubSilent = [this] { rediscoverAfterLoss(false, QStringLiteral("discovery after a silent hub")); };
    link.activeHubCheckDue = [this] { core::fireAndForget(activeHubCheck(), QStringLiteral("active hub check")); };
    m_link = std::make_unique<PosHubLink>(std::move(link));

    PosCloudFallback::Context fallback {.cloud = m_cloud};
    fallback.store = m_store;
    fallback.access = m_access;
    fallback.userId = m_userId;
    fallback.pollIntervalMs = m_timings.cloudPollIntervalMs;
    // The state has to be cloudReadOnly before a poll starts, or the poll returns without reading.
    fallback.shown = [this] { return !m_disposed && m_state == PosConnectionState::cloudReadOnly; };
    fallback.cloudLost = [this] { cloudLost(); };
    m_fallback = std::make_unique<PosCloudFallback>(std::move(fallback));

    m_store->setUnauthorizedHandler([this] { onUnauthorized(); });
    connect(m_store, &PosStore::changed, this, [this] { notify(); });
    // The timer keeps ticking in all states and this handler picks the ones worth a search. It
    // searches in the background, so a screen showing the cloud's copy does not flip to
    // discovering at each tick.
    connect(m_rediscoveryTimer, &core::Timer::timeout, this, [this] {
        if (m_state != PosConnectionState::hub && m_state != PosConnectionState::notApplicable)
            core::fireAndForget(requestDiscovery(true), QStringLiteral("rediscovery"));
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
    // m_foundAddress is also filled while a pairing is awaited, when the device is not connected
    // yet; hence the test of the state.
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
    // The hub the cloud named goes first; the one being searched for serves when the cloud has
    // named none.
    const std::optional<PosHubView>& hub = m_finder->activeHub() ? m_finder->activeHub() : m_finder->targetHub();
    return hub && hub->kind == PosHubKind::hosted;
}

bool PosConnection::rediscoveryTimerActive() const
{
    return m_rediscoveryTimer->isActive();
}

bool PosConnection::cloudPollActive() const
{
    return m_fallback->polling();
}

void PosConnection::notify()
{
    // Callbacks and stopped helpers may still call in after dispose(); listeners hear nothing more
    // from then on.
    if (!m_disposed)
        Q_EMIT changed();
}

void PosConnection::setState(PosConnectionState state)
{
    // Emits even when the state is unchanged. Listeners connected directly run inside this call
    // and may dispose the connection, so callers test m_disposed before going on.
    m_state = state;
    notify();
}

bool PosConnection::hasPosPermission() const
{
    // An empty access function counts as no permission.
    return m_access && m_access().hasPos();
}

std::optional<QString> PosConnection::manualAddress() const
{
    return m_finder->manualAddress();
}

QString PosConnection::ensureDeviceId()
{
    return m_finder->ensureDeviceId();
}

QString PosConnection::deviceName() const
{
    return m_finder->deviceName();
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
    // unpair() suppresses automatic pairing; an explicit retry lifts that, otherwise connectHub()
    // would stop at the prompt again.
    m_finder->setPairingSuppressed(false);
    m_lastError.reset();
    // The restart flag matters when a search is already under way: it began with the old settings,
    // so another has to follow it.
    return requestDiscovery(false, true);
}

QCoro::Task<void> PosConnection::requestDiscovery(bool background, bool restart)
{
    if (m_disposed || m_sessionOver)
        co_return;
    // A second caller joins the running flight instead of starting a rival one. With `restart` the
    // flight makes another pass before it ends, so the joined caller waits for that pass too.
    if (m_running && !m_running->isDone()) {
        if (restart)
            m_rediscoverRequested = true;
        // The local copy keeps the shared result valid during the wait, even if m_running is
        // replaced.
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
    // Requests during a run collapse into one flag: three restarts while one run is under way lead
    // to a single further run.
    bool runInBackground = background;
    for (;;) {
        try {
            auto task = discoveryRun(runInBackground);
            co_await std::move(task);
        } catch (const std::exception& error) {
            // A failed run is logged and goes no further, so the loop still reaches a restart
            // asked for meanwhile.
            qCWarning(lcPosConnection) << "discovery run failed:" << error.what();
        }
        if (!self || m_disposed || m_sessionOver || !m_rediscoverRequested)
            co_return;
        m_rediscoverRequested = false;
        // The repeated run is a foreground one even if the first was not, so it shows the state
        // discovering.
        runInBackground = false;
    }
}

// ---------------------------------------------------------------------------------------------
// The state machine: one discovery run

QCoro::Task<void> PosConnection::discoveryRun(bool background)
{
    // The object may be destroyed during an await, so `self` is tested before any member after
    // each one; m_disposed covers an object that still exists but is shut down.
    QPointer<PosConnection> self(this);
    m_finder->beginRun();
    // Tested anew on each run, so a user who loses the permission also loses the data. The state
    // is set last, when the store is already empty for those who listen.
    if (!hasPosPermission()) {
        dropHub();
        m_fallback->stop();
        m_store->clear();
        setState(PosConnectionState::notApplicable);
        co_return;
    }
    // Leaves the state alone unless a hub was attached, so a background run keeps cloudReadOnly or
    // offline on display while it searches.
    dropHub();
    if (!background || m_state == PosConnectionState::notApplicable)
        setState(PosConnectionState::discovering);

    if (!m_finder->pairingLoaded()) {
        auto task = m_finder->loadPairing();
        co_await std::move(task);
        if (!self)
            co_return;
    }
    m_finder->ensureDeviceId();
    if (m_disposed)
        co_return;

    // The lookup is shared because it can have two readers: the race here and, if the race ends
    // first, lateActiveHub().
    const auto lookup = core::SharedResult<LookupAnswer>::start(m_finder->activeHubLookup());
    auto raceTask = m_finder->pairedHubRace(lookup);
    const std::optional<LookupAnswer> race = co_await std::move(raceTask);
    if (!self || m_disposed)
        co_return;

    // Stays false both when the cloud could not be reached and when its answer is still
    // outstanding; just the second case leaves `race` empty.
    bool reached = false;
    if (race) {
        reached = race->reached;
        if (reached)
            m_finder->setActiveHub(race->hub);
    } else {
        // The search goes on with what the device remembers, and the outstanding answer corrects
        // the outcome afterwards.
        core::fireAndForget(lateActiveHub(lookup), QStringLiteral("late active hub"));
    }

    // The cloud answered that the restaurant has no active hub. The search is then just for an
    // unregistered hub to offer for setup; setupRequired follows even when none is found.
    if (reached && !m_finder->activeHub()) {
        m_finder->setTargetHub(std::nullopt);
        auto task = m_finder->discover(m_finder->localCandidates(), std::nullopt);
        const HubDiscoveryResult local = co_await std::move(task);
        if (!self || m_disposed)
            co_return;
        // Other outcomes clear the address, so one found by an earlier run is not offered again.
        m_finder->setUnregisteredAddress(local.outcome == HubDiscoveryOutcome::unregistered ? local.address : std::nullopt);
        m_fallback->stop();
        setState(PosConnectionState::setupRequired);
        co_return;
    }

    std::optional<QString> hubId;
    std::optional<PosHubView> view;
    if (reached) {
        hubId = m_finder->activeHub()->id;
        view = m_finder->activeHub();
    } else if (m_finder->pairing()) {
        // Without the cloud's answer the pairing names the hub: a device paired with hub A looks
        // for A, helped by the remembered view if there is one.
        hubId = m_finder->pairing()->hubId;
        view = m_finder->rememberedActiveHub(*hubId);
    }
    m_finder->setTargetHub(view);
    const QList<HubCandidate> candidates = m_finder->candidatesFor(view);
    // The key makes discovery accept the expected hub; it stays empty when neither the cloud nor a
    // pairing named one.
    std::optional<QString> key;
    if (hubId)
        key = posHubKey(*hubId);
    auto discoverTask = m_finder->discover(candidates, key);
    std::optional<HubDiscoveryResult> result = co_await std::move(discoverTask);
    if (!self || m_disposed)
        co_return;

    // The fallback is shown before the network scan, so the user has the cloud's copy while the
    // scan runs. A scan without a result ends the run in that state; a result continues below.
    if (result->outcome == HubDiscoveryOutcome::notFound) {
        fallBack();
        // fallBack() emits changed(), and a listener may have disposed the connection in it.
        if (m_disposed)
            co_return;
        auto scanTask = m_finder->tryLanScan(hubId);
        result = co_await std::move(scanTask);
        if (!self || m_disposed || !result)
            co_return;
    } else if (result->outcome == HubDiscoveryOutcome::unregistered) {
        m_finder->setUnregisteredAddress(result->address);
        m_fallback->stop();
        setState(PosConnectionState::setupRequired);
        co_return;
    }

    // Found: a hub that reported the expected key.
    m_finder->setUnregisteredAddress(std::nullopt);
    const QString address = *result->address;
    m_prefs.setValue(kPosHubAddressKey, address);
    if (result->info)
        m_store->setHubTime(result->info->serverTime);
    auto connectTask = connectHub(address, hubId.value_or(QString()), result->info ? result->info->hostName : std::nullopt);
    const bool handled = co_await std::move(connectTask);
    if (!self || m_disposed)
        co_return;
    // A device waiting to be paired counts as handled, so its prompt is not replaced by the
    // fallback.
    if (!handled)
        fallBack();
}

void PosConnection::fallBack()
{
    if (m_finder->cloudReachable()) {
        // The state comes before begin(), whose first poll starts at once and returns unless
        // shown() sees cloudReadOnly.
        setState(PosConnectionState::cloudReadOnly);
        m_fallback->begin();
    } else {
        m_fallback->stop();
        setState(PosConnectionState::offline);
    }
}

void PosConnection::cloudLost()
{
    // Leaving offline is up to the rediscovery timer or networkChanged(), which both search in
    // that state.
    m_finder->setCloudReachable(false);
    setState(PosConnectionState::offline);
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
    // Changing the active hub in the middle of a run would mix two answers, so the late one waits
    // until the flight has ended.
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
    m_finder->setActiveHub(answer.hub);
    switch (m_state) {
    case PosConnectionState::notApplicable:
        break;
    case PosConnectionState::hub: {
        // Connected to hub A while the cloud names B or no hub: A is left and its stored address
        // removed. If the cloud names A as well, the connection stays untouched.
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
        // In the remaining states the search is repeated, now with the cloud's answer at hand.
        core::fireAndForget(requestDiscovery(true, true), QStringLiteral("discovery after late answer"));
        break;
    }
}

// Answers whether the hub was handled: connected, or waiting for a pairing in the state
// pairingRequired. A failed automatic pairing is one of those: the prompt stays, with the failure
// in `lastError`. False sends the caller to the fallback.
QCoro::Task<bool> PosConnection::connectHub(QString address, QString hubId, std::optional<QString> probeHostName)
{
    QPointer<PosConnection> self(this);
    // The second round exists for a hub that rejects the stored pairing: the pairing is forgotten,
    // and the loop returns to pair afresh.
    for (;;) {
        const std::optional<HubPairing>& pairing = m_finder->pairing();
        // The pairing is asked about hub and user together, as another user's pairing must not be
        // taken over by whoever is signed in now.
        if (pairing && pairing->matches(hubId, m_userId)) {
            if (pairing->address != address)
                m_finder->storePairing(pairing->withAddress(address));
        } else {
            m_foundAddress = address;
            setState(PosConnectionState::pairingRequired);
            // Pairing without the user needs the cloud, and it stays off after unpair(), or the
            // device would pair itself again at once. The prompt then remains.
            if (!m_finder->cloudReachable() || m_finder->pairingSuppressed())
                co_return true;
            try {
                auto task = m_finder->pairAutomatically(address, hubId);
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
                const QString message = core::reportFailure(u"automatic hub pairing");
                if (!self || m_disposed)
                    co_return true;
                m_lastError = message;
                notify();
                co_return true;
            }
        }

        // Dereferenced without a test: this point is reached with a matching pairing or after
        // pairAutomatically() returned normally, so that call has to leave a pairing behind.
        const HubPairing& paired = *m_finder->pairing();
        auto api = std::make_shared<const HubApi>(address, m_finder->http(), paired.deviceId, paired.deviceToken, m_timings.hubRequestTimeoutMs);
        std::optional<PosBootstrap> bootstrap;
        try {
            auto task = api->bootstrap();
            bootstrap = co_await std::move(task);
        } catch (const core::ApiException& error) {
            if (!self || m_disposed)
                co_return true;
            // 401 means the hub does not accept this pairing. takeRepair() tells whether to try
            // pairing once more; if not, the user is asked.
            if (error.statusCode() == 401) {
                m_finder->forgetPairing();
                if (m_finder->takeRepair())
                    continue;
                m_foundAddress = address;
                setState(PosConnectionState::pairingRequired);
                co_return true;
            }
            // Other failures say nothing against the pairing, so it is kept and the caller falls
            // back.
            m_lastError = error.message();
            co_return false;
        }
        if (!self || m_disposed)
            co_return true;
        // The address answered, but as another hub: with A expected and B in the bootstrap,
        // nothing is attached and the fallback takes over.
        if (bootstrap->hub.hubId != hubId) {
            m_lastError = posConnectionText::wrongHub;
            co_return false;
        }

        m_foundAddress = address;
        m_lastError.reset();
        // The store gets the bootstrap first, then events are followed from its cursor, so changes
        // made after it are not missed. Checks start after setState(), because the link's onHub()
        // is true just in the state hub.
        m_link->attach(api, *bootstrap);
        m_fallback->stop();
        m_link->follow(bootstrap->cursor);
        setState(PosConnectionState::hub);
        m_link->startChecks();
        m_finder->rememberHostName(hubId, probeHostName);
        co_return true;
    }
}

QCoro::Task<void> PosConnection::activeHubCheck()
{
    QPointer<PosConnection> self(this);
    // Copied before the await, since the store's bootstrap can change or vanish while the cloud is
    // asked.
    const QString bootHub = m_store->bootstrap() ? m_store->bootstrap()->hub.hubId : QString();
    // The liveness test asks the hub at once: the cloud's lookup may wait out its own deadline
    // (the cloud is slow or away, often together with the hub), and a hub that stopped answering
    // must show within this check's period and the hub's deadline, not after the cloud's too.
    core::fireAndForget(m_link->refreshSyncStatus(true), QStringLiteral("hub liveness"));
    try {
        auto task = m_cloud.activeHub();
        const std::optional<PosHubView> hub = co_await std::move(task);
        if (!self)
            co_return;
        // The answer proves the cloud reachable and is remembered even if the hub was left
        // meanwhile; acting on it needs the state hub.
        m_finder->setCloudReachable(true);
        m_finder->rememberActiveHub(hub);
        if (m_disposed || m_state != PosConnectionState::hub)
            co_return;
        m_finder->setActiveHub(hub);
        if (!hub || hub->id != bootHub) {
            dropHub(true);
            auto discovery = requestDiscovery();
            co_await std::move(discovery);
            co_return;
        }
        m_finder->rememberHostName(bootHub, std::nullopt);
    } catch (const core::ApiException&) {
        if (!self || m_disposed)
            co_return;
        // A refusal may still come from a working cloud, so cloudAnsweredLookup() decides. Either
        // way the hub stays connected, as a failed lookup says nothing about it.
        m_finder->setCloudReachable(cloudAnsweredLookup(std::current_exception()));
    } catch (...) {
        core::logDroppedFailure(u"active hub check");
        if (!self || m_disposed)
            co_return;
        m_finder->setCloudReachable(false);
    }
}

void PosConnection::onUnauthorized()
{
    // Several requests can be rejected together; the first moves the state on from hub, and the
    // others then return here.
    if (m_state != PosConnectionState::hub || m_disposed)
        return;
    m_finder->forgetPairing();
    dropHub();
    core::fireAndForget(requestDiscovery(), QStringLiteral("discovery after 401"));
}

void PosConnection::rediscoverAfterLoss(bool clearCachedAddress, const QString& reason)
{
    dropHub(clearCachedAddress);
    core::fireAndForget(requestDiscovery(), reason);
}

void PosConnection::dropHub(bool clearCachedAddress)
{
    // Reset on each call, whatever the state; unpair() therefore saves the address beforehand.
    m_foundAddress.reset();
    const bool hadHub = m_link->detach();
    if (clearCachedAddress)
        m_prefs.remove(kPosHubAddressKey);
    // detach() tells whether a hub was attached, so calling this without one changes no state.
    if (hadHub && m_state == PosConnectionState::hub)
        setState(PosConnectionState::discovering);
}

// ---------------------------------------------------------------------------------------------
// User operations

QCoro::Task<void> PosConnection::unpair()
{
    QPointer<PosConnection> self(this);
    // Set before the hub is told, so that a search running during the wait does not pair the
    // device again.
    m_finder->setPairingSuppressed(true);
    // Without an attached hub there is nobody to tell, and the pairing is dropped on the device
    // alone.
    if (const PosStore::HubApiPtr api = m_link->api()) {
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
    m_finder->forgetPairing();
    // dropHub() clears the address, yet the pairing prompt that follows still belongs to it.
    const std::optional<QString> keep = m_foundAddress;
    dropHub();
    m_foundAddress = keep;
    setState(PosConnectionState::pairingRequired);
}

// True means the text was accepted, not that a hub was found there: the search goes on after the
// return.
bool PosConnection::setManualAddress(const std::optional<QString>& text)
{
    if (!m_finder->setManualAddress(text))
        return false;
    retry();
    return true;
}

QCoro::Task<void> PosConnection::useNewActiveHub(PosHubView hub)
{
    m_finder->setActiveHub(hub);
    m_finder->setTargetHub(hub);
    m_finder->rememberActiveHub(hub);
    m_finder->setUnregisteredAddress(std::nullopt);
    // The stored address belongs to the former hub and would lead the new search back to it.
    m_prefs.remove(kPosHubAddressKey);
    auto task = retryAndWait();
    co_await std::move(task);
}

QCoro::Task<std::optional<QString>> PosConnection::findUnregisteredHub()
{
    return m_finder->findUnregisteredHub();
}

QCoro::Task<HubSetupInfo> PosConnection::setupInfo(QString address)
{
    return m_finder->setupInfo(std::move(address));
}

QCoro::Task<void> PosConnection::claimSetup(QString address, QString hubName, QString registrationTicket)
{
    QPointer<PosConnection> self(this);
    auto claimTask = m_finder->claimSetup(std::move(address), std::move(hubName), std::move(registrationTicket));
    // A failed claim throws from here to the caller, and no search is started.
    co_await std::move(claimTask);
    if (!self)
        co_return;
    auto retryTask = retryAndWait();
    co_await std::move(retryTask);
}

void PosConnection::networkChanged()
{
    if (m_disposed)
        return;
    const bool pos = hasPosPermission();
    // Losing the permission starts a foreground run that clears the data. Otherwise just states
    // without a connection search again, and in the background; with a hub attached the link does
    // its own reconnecting.
    if (!pos && m_state != PosConnectionState::notApplicable) {
        core::fireAndForget(requestDiscovery(), QStringLiteral("discovery after access change"));
    } else if (pos
               && (m_state == PosConnectionState::notApplicable || m_state == PosConnectionState::offline
                   || m_state == PosConnectionState::cloudReadOnly)) {
        core::fireAndForget(requestDiscovery(true), QStringLiteral("discovery after network change"));
    }
}

void PosConnection::sessionEnded()
{
    if (m_sessionOver || m_disposed)
        return;
    // Set first, because it keeps requestDiscovery() and the flight's loop from starting another
    // run during the teardown.
    m_sessionOver = true;
    m_rediscoveryTimer->stop();
    m_fallback->stop();
    // dropHub() detaches the link, so the hub's API is taken out beforehand for leave().
    const PosStore::HubApiPtr api = m_link->api();
    dropHub();
    m_store->clear();
    setState(PosConnectionState::notApplicable);
    m_finder->leave(api);
}

void PosConnection::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so that notify() and the helpers' callbacks already see it; a
    // second call, such as the destructor's, does nothing.
    m_disposed = true;
    // Moved out first, so that a disposer touching m_disposers cannot disturb the loop; one that
    // throws a standard exception does not keep the rest from running.
    auto disposers = std::move(m_disposers);
    m_disposers.clear();
    for (auto& disposer : disposers) {
        try {
            disposer();
        } catch (const std::exception& error) {
            qCWarning(lcPosConnection) << "disposer failed:" << error.what();
        }
    }
    // The sources of new work stop first, and the store goes last because the link and the
    // fallback hold pointers to it.
    m_rediscoveryTimer->stop();
    m_fallback->stop();
    m_finder->dispose();
    m_link->dispose();
    m_store->dispose();
}

} // namespace pos::client
