/*
 * Finds the restaurant's hub and keeps this device's pairing with it, in memory and in the secure
 * store. The cloud's answer about the active hub races against a probe of the hub already paired,
 * and a scan of the local network is tried only while the cloud is unreachable. Addresses, the
 * last active hub and host names learnt on the way are stored and feed the next list of
 * candidates. The work runs in coroutines, so methods that need members after a wait first check a
 * QPointer to the finder.
 */
#include "pos/client/pos_hub_finder.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/json.h"
#include "base/not_reached.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"

#include <QPointer>
#include <QUrl>

#include <coroutine>

namespace pos::client {

// Tells a cloud that refused from a cloud that could not be reached. A 404 counts as an answer
// unless isNotReached() claims it; a 503 and exceptions of other types do not.
bool cloudAnsweredLookup(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const core::ApiException& api) {
        return api.statusCode() <= 499 && !core::isNotReached(api);
    } catch (...) {
        return false;
    }
}

namespace {

/// The paired-hub race: decided once, by the cloud's answer or by the grace timer together with
/// a probe that found the paired hub.
struct RaceState {
    bool decided = false;
    bool graceOver = false;
    bool probeFound = false;
    std::optional<HubLookupAnswer> answer; // nothing: the cloud had not answered
    std::coroutine_handle<> waiter;
    std::unique_ptr<core::ScheduledCall> graceCall;

    void decide(std::optional<HubLookupAnswer> value)
    {
        // The first decision stands: a cloud answer that arrives after the paired hub has won is
        // ignored, and the other way round.
        if (decided)
            return;
        decided = true;
        answer = std::move(value);
        graceCall.reset();
        // The handle is taken out before it is resumed, so it is resumed once at most. The resumed
        // coroutine reads `answer` straight away, which is why the fields are set first.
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
    // The race may be decided before anybody waits, for instance when the shared lookup had
    // already finished; suspending then would wait for a resume that never comes.
    bool await_ready() const noexcept { return m_state->decided; }
    void await_suspend(std::coroutine_handle<> handle) { m_state->waiter = handle; }
    void await_resume() const noexcept { }

private:
    std::shared_ptr<RaceState> m_state;
};

QCoro::Task<void> raceLookup(std::shared_ptr<RaceState> race, core::SharedResult<HubLookupAnswer> lookup)
{
    HubLookupAnswer answer;
    try {
        answer = co_await lookup;
    } catch (...) {
        // A lookup that failed decides the race as "not reached".
        core::logDroppedFailure(u"active hub lookup");
    }
    // After a failure this passes a default answer, not an empty optional: the empty one is kept
    // for "the paired hub won while the cloud was still silent".
    race->decide(answer);
}

// Takes everything by value, since the probe may outlast both the race and the finder that began
// it.
QCoro::Task<void> raceProbe(std::shared_ptr<RaceState> race, HubDiscovery discovery, QList<HubCandidate> candidates, QString key)
{
    try {
        auto task = discovery.discover(std::move(candidates), key);
        const HubDiscoveryResult result = co_await std::move(task);
        if (result.outcome == HubDiscoveryOutcome::found) {
            race->probeFound = true;
            // A hub found within the grace time only sets the flag, and the grace timer decides
            // later. With 1500 ms of grace and a silent cloud, a hub found at 300 ms wins at 1500
            // ms and one found at 2000 ms wins at 2000 ms; a cloud answer at 900 ms beats both.
            if (race->graceOver)
                race->decide(std::nullopt);
        }
    } catch (...) {
        // A probe that fails found nothing; the lookup decides the race.
        core::logDroppedFailure(u"paired hub probe");
    }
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

// Needs a pairing that is present, because without a live client it is dereferenced for the
// address and token. It owns copies of all it uses and so can finish after the finder is gone.
QCoro::Task<void> tellHubDeviceLeaves(PosStore::HubApiPtr api, std::optional<HubPairing> pairing, std::shared_ptr<net::HttpClient> http,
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
    // Runs whether or not the hub could be told, so an unreachable hub cannot keep the pairing
    // stored.
    auto removal = store.write(std::nullopt);
    co_await std::move(removal);
}

} // namespace

PosHubFinder::PosHubFinder(Context context, QObject* parent)
    : QObject(parent)
    , m_ctx(std::move(context))
    , m_pairingStore(m_ctx.secureStore)
    , m_discovery(m_ctx.http, m_ctx.timings.lanProbeTimeoutMs, m_ctx.timings.publicProbeTimeoutMs)
    , m_platform(posDevicePlatform())
    , m_scanCooldownTimer(new core::Timer(this))
{
}

void PosHubFinder::dispose()
{
    m_scanCooldownTimer->stop();
}

// ---------------------------------------------------------------------------------------------
// This device and its pairing

QCoro::Task<void> PosHubFinder::loadPairing()
{
    QPointer<PosHubFinder> self(this);
    if (m_pairingLoaded)
        co_return;
    auto task = m_pairingStore.read();
    std::optional<HubPairing> stored = co_await std::move(task);
    if (!self)
        co_return;
    // storePairing() or forgetPairing() may have run during the read. Their result is newer than
    // what was read, so it must not be overwritten.
    if (!m_pairingLoaded) {
        m_pairing = std::move(stored);
        m_pairingLoaded = true;
    }
}

void PosHubFinder::storePairing(std::optional<HubPairing> pairing)
{
    // Memory changes at once and the secure store follows in the background, so callers can use
    // the new pairing without waiting.
    m_pairing = pairing;
    m_pairingLoaded = true;
    core::fireAndForget(m_pairingStore.write(std::move(pairing)), QStringLiteral("pairing store"));
}

void PosHubFinder::forgetPairing()
{
    m_pairing.reset();
    // Marking it loaded keeps a later loadPairing() from bringing back the stored pairing while
    // its removal is still under way.
    m_pairingLoaded = true;
    core::fireAndForget(m_pairingStore.write(std::nullopt), QStringLiteral("pairing store"));
}

QString PosHubFinder::ensureDeviceId()
{
    if (!m_deviceId)
        m_deviceId = posDeviceId(*m_ctx.preferences, m_pairing);
    return *m_deviceId;
}

QString PosHubFinder::deviceName() const
{
    return m_ctx.hostName ? posDefaultDeviceName(m_platform, m_ctx.hostName) : posDefaultDeviceName(m_platform);
}

// Asking uses up the permission: the first call of a run may return true, the next returns false
// until the counter is reset. Call it only when a new pairing will really follow.
bool PosHubFinder::takeRepair()
{
    // One fresh pairing per discovery run: a hub that keeps refusing must not make an endless
    // chain of cloud pairing tickets.
    if (m_cloudReachable && !m_pairingSuppressed && m_repairsThisRun < 1) {
        ++m_repairsThisRun;
        return true;
    }
    return false;
}

// Pairs without the user's help: the cloud issues a ticket for this device and hub, and the hub
// exchanges it for a device token. Both steps must carry the same device id. Failures reach the
// caller as exceptions, and nothing is stored before the token is there.
QCoro::Task<void> PosHubFinder::pairAutomatically(QString address, QString hubId)
{
    QPointer<PosHubFinder> self(this);
    const QString deviceId = ensureDeviceId();
    const QString name = deviceName();
    auto ticketTask = m_ctx.cloud.pairTicket(deviceId, name, hubId, m_platform);
    const PosTicketView ticket = co_await std::move(ticketTask);
    if (!self || m_ctx.disposed())
        co_return;
    const HubApi api(address, m_ctx.http, deviceId);
    auto pairTask = api.pair(name, ticket.ticket, m_platform);
    const HubPairResult result = co_await std::move(pairTask);
    if (!self || m_ctx.disposed())
        co_return;
    if (result.deviceToken.isEmpty())
        throw core::ApiException(posConnectionText::pairingIncomplete, 0);
    HubPairing pairing;
    pairing.hubId = hubId;
    pairing.address = address;
    pairing.deviceId = deviceId;
    pairing.deviceToken = result.deviceToken;
    // The other methods use a pairing only when its user matches the session's user, so a hub that
    // names no user must not leave this empty.
    pairing.userId = result.me.userId.isEmpty() ? m_ctx.userId : result.me.userId;
    storePairing(pairing);
}

void PosHubFinder::leave(PosStore::HubApiPtr api)
{
    // Acts only on a pairing of the current user; one that belongs to somebody else on this device
    // stays stored.
    auto finish = [this, api](std::optional<HubPairing> pairing) {
        if (!pairing || pairing->userId != m_ctx.userId)
            return;
        m_pairing.reset();
        core::fireAndForget(tellHubDeviceLeaves(api, pairing, m_ctx.http, m_pairingStore), QStringLiteral("unpair at sign-out"));
    };
    if (m_pairingLoaded) {
        // The pairing is passed as a copy, because `finish` clears m_pairing before the hub has
        // been told.
        finish(m_pairing);
        return;
    }
    // The pairing was never loaded in this session: read the stored one first.
    QPointer<PosHubFinder> self(this);
    // The lambda captures nothing and takes its data as parameters, which live in the coroutine's
    // frame. Captures would belong to the lambda object, which is gone before the read ends.
    auto read = [](QPointer<PosHubFinder> guard, HubPairingStore store, std::function<void(std::optional<HubPairing>)> done) -> QCoro::Task<void> {
        auto task = store.read();
        std::optional<HubPairing> pairing = co_await std::move(task);
        // `finish` uses the finder's members, so it may run only while the finder exists.
        if (guard)
            done(std::move(pairing));
    };
    core::fireAndForget(read(self, m_pairingStore, finish), QStringLiteral("pairing at sign-out"));
}

// ---------------------------------------------------------------------------------------------
// New hubs

QCoro::Task<std::optional<QString>> PosHubFinder::findUnregisteredHub()
{
    auto task = m_discovery.discover(localCandidates(), std::nullopt);
    const HubDiscoveryResult result = co_await std::move(task);
    // Only a hub without a registration counts; one that is already registered gives no address,
    // just like finding nothing.
    if (result.outcome == HubDiscoveryOutcome::unregistered)
        co_return result.address;
    co_return std::nullopt;
}

QCoro::Task<HubSetupInfo> PosHubFinder::setupInfo(QString address)
{
    const HubApi api(address, m_ctx.http, m_deviceId.value_or(QString()));
    return api.setupInfo();
}

// The hub is claimed first and the cloud asked afterwards. If the cloud step fails, the hub stays
// claimed but no pairing is stored here, and the exception tells the caller.
QCoro::Task<void> PosHubFinder::claimSetup(QString address, QString hubName, QString registrationTicket)
{
    QPointer<PosHubFinder> self(this);
    const QString deviceId = ensureDeviceId();
    const HubApi api(address, m_ctx.http, deviceId);
    auto claimTask = api.setupClaim(deviceName(), jsTrim(hubName), m_platform, registrationTicket);
    const HubPairResult claim = co_await std::move(claimTask);
    if (!self)
        co_return;
    auto activeTask = m_ctx.cloud.activeHub();
    const std::optional<PosHubView> active = co_await std::move(activeTask);
    if (!self)
        co_return;
    // The pairing is kept only for the hub the cloud lists as active. A claim answer that names
    // another hub's key is refused; one that names no key is taken: the connection that follows
    // accepts the hub only when it reports the active hub's key and id, so a pairing with any
    // other hub is never used.
    if (!active || (claim.info && claim.info->hubKey && *claim.info->hubKey != posHubKey(active->id)))
        throw core::ApiException(posConnectionText::claimUnconfirmed, 0);
    HubPairing pairing;
    pairing.hubId = active->id;
    pairing.address = address;
    pairing.deviceId = deviceId;
    pairing.deviceToken = claim.deviceToken;
    pairing.userId = claim.me.userId.isEmpty() ? m_ctx.userId : claim.me.userId;
    storePairing(pairing);
    // The stored address outranks the pairing's in cachedAddress(), so an older one left here
    // would otherwise be preferred to the hub just claimed.
    m_ctx.preferences->setValue(kPosHubAddressKey, address);
}

// ---------------------------------------------------------------------------------------------
// Finding the hub

QCoro::Task<HubLookupAnswer> PosHubFinder::activeHubLookup()
{
    QPointer<PosHubFinder> self(this);
    std::exception_ptr failure;
    std::optional<PosHubView> hub;
    try {
        auto task = m_ctx.cloud.activeHub();
        hub = co_await std::move(task);
    } catch (...) {
        // Only kept here and judged below: the finder may have gone during the wait, and the check
        // must come before any member is touched.
        failure = std::current_exception();
    }
    if (!self || m_ctx.disposed())
        co_return HubLookupAnswer {};
    if (failure) {
        setCloudReachable(cloudAnsweredLookup(failure));
        // The remembered hub is left alone on failure, so its addresses can still be probed while
        // the cloud is away.
        co_return HubLookupAnswer {};
    }
    setCloudReachable(true);
    rememberActiveHub(hub);
    // True with no hub means the cloud answered that there is none, unlike the default answer
    // returned after a failure.
    co_return HubLookupAnswer {true, hub};
}

// Returns the cloud's answer, or nothing when the paired hub was found, the grace time had passed
// and the cloud had still not answered. Without a pairing of this user there is nothing to race,
// so it simply waits for the lookup.
QCoro::Task<std::optional<HubLookupAnswer>> PosHubFinder::pairedHubRace(core::SharedResult<HubLookupAnswer> lookup)
{
    if (!m_pairing || m_pairing->userId != m_ctx.userId) {
        HubLookupAnswer answer;
        try {
            answer = co_await lookup;
        } catch (...) {
            core::logDroppedFailure(u"active hub lookup");
        }
        co_return answer;
    }
    auto race = std::make_shared<RaceState>();
    const QString hubId = m_pairing->hubId;
    const QList<HubCandidate> candidates = candidatesFor(rememberedActiveHub(hubId));
    core::fireAndForget(raceProbe(race, m_discovery, candidates, posHubKey(hubId)), QStringLiteral("paired hub probe"));
    // The race owns the timer; a strong reference in the timer's callback would make the two keep
    // each other alive.
    std::weak_ptr<RaceState> weakRace = race;
    race->graceCall = core::Clock::current().callAfter(m_ctx.timings.pairedHubGraceMs, [weakRace] {
        if (auto state = weakRace.lock()) {
            state->graceOver = true;
            if (state->probeFound)
                state->decide(std::nullopt);
        }
    });
    // Started after the timer is set, so that a lookup that has already finished can cancel it.
    core::fireAndForget(raceLookup(race, lookup), QStringLiteral("active hub lookup"));
    RaceAwaiter awaiter(race);
    co_await awaiter;
    co_return race->answer;
}

QList<HubCandidate> PosHubFinder::candidatesFor(const std::optional<PosHubView>& view) const
{
    return HubDiscovery::candidates(view, cachedAddress(), m_pairing ? m_pairing->hostName : std::nullopt, manualAddress(), m_ctx.hostOs);
}

QList<HubCandidate> PosHubFinder::localCandidates() const
{
    return HubDiscovery::localCandidates(m_ctx.hostOs);
}

QCoro::Task<HubDiscoveryResult> PosHubFinder::discover(QList<HubCandidate> candidates, std::optional<QString> expectedKey) const
{
    return m_discovery.discover(std::move(candidates), std::move(expectedKey));
}

// The last resort for a paired hub whose address has changed. It gives nothing unless the cloud is
// unreachable, the pairing belongs to this user and this hub, and the cooldown has run out.
QCoro::Task<std::optional<HubDiscoveryResult>> PosHubFinder::tryLanScan(std::optional<QString> hubId)
{
    QPointer<PosHubFinder> self(this);
    if (m_ctx.hostOs == platform::HostOs::web || m_cloudReachable || m_ctx.sessionOver() || m_scanCooldownTimer->isActive())
        co_return std::nullopt;
    if (!hubId || !m_pairing || m_pairing->userId != m_ctx.userId || m_pairing->hubId != *hubId)
        co_return std::nullopt;
    const QList<LanInterface> interfaces = m_ctx.lanProbe->interfaces();
    if (m_ctx.disposed() || m_cloudReachable)
        co_return std::nullopt;
    const std::optional<QString> start = textPreference(kPosHubAddressKey).value_or(m_pairing->address);
    // A hosted hub, or one with a public address, is not looked for on the local network.
    if (const auto remembered = rememberedActiveHub(*hubId); remembered && remembered->kind == PosHubKind::hosted)
        co_return std::nullopt;
    if ((start && isPublicHubAddress(*start)) || isPublicHubAddress(m_pairing->address))
        co_return std::nullopt;
    HubLanScan scan(m_ctx.lanProbe, &m_discovery, m_ctx.timings.lanConnectTimeoutMs, m_ctx.timings.lanScanWorkers);
    scan.setHostMapper(m_ctx.lanHostMapper);
    if (scan.subnets(interfaces, start, m_ctx.hostOs).isEmpty())
        co_return std::nullopt;
    // Begins before the scan and only once there is a subnet to search. A second call during the
    // scan is turned away, a fruitless scan uses up the cooldown too (300000 ms is five minutes),
    // and a device without a subnet may try again at once.
    m_scanCooldownTimer->startOnce(m_ctx.timings.lanScanCooldownMs);
    int port = 7480;
    if (start) {
        // The scan keeps the port last used: an address normalized with port 8080 passes on 8080,
        // while one without a port, or one that cannot be normalized, leaves 7480.
        if (const auto normalized = normalizeHubAddress(*start))
            port = QUrl(*normalized).port(7480);
    }
    // `self` is tested first, so a finder destroyed during the scan cancels it without its members
    // being read.
    auto cancelled = [self] { return !self || self->m_ctx.disposed() || self->m_ctx.sessionOver(); };
    auto task = scan.find(cancelled, posHubKey(*hubId), start, interfaces, m_ctx.hostOs, port);
    const HubDiscoveryResult result = co_await std::move(task);
    if (!self || result.outcome != HubDiscoveryOutcome::found)
        co_return std::nullopt;
    co_return result;
}

// ---------------------------------------------------------------------------------------------
// What was learnt

std::optional<QString> PosHubFinder::textPreference(const QString& key) const
{
    const QVariant value = m_ctx.preferences->value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    // An empty text counts as not set, so callers need not tell the two apart.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> PosHubFinder::cachedAddress() const
{
    if (auto stored = textPreference(kPosHubAddressKey))
        return stored;
    if (m_pairing && !m_pairing->address.isEmpty())
        return m_pairing->address;
    return std::nullopt;
}

std::optional<QString> PosHubFinder::manualAddress() const
{
    return textPreference(kPosHubManualAddressKey);
}

// Blank or missing text removes the manual address. Text that cannot be normalized returns false
// and leaves the earlier address in force.
bool PosHubFinder::setManualAddress(const std::optional<QString>& text)
{
    if (text && !text->trimmed().isEmpty()) {
        const std::optional<QString> normalized = normalizeHubAddress(*text);
        if (!normalized)
            return false;
        m_ctx.preferences->setValue(kPosHubManualAddressKey, *normalized);
    } else {
        m_ctx.preferences->remove(kPosHubManualAddressKey);
    }
    return true;
}

void PosHubFinder::rememberActiveHub(const std::optional<PosHubView>& hub)
{
    if (!hub) {
        // No hub is an answer too: the old one must go, or its addresses would be probed again.
        m_ctx.preferences->remove(kPosHubLastActiveKey);
        return;
    }
    const QString text = QString::fromStdString(rememberedHubJson(*hub).dump());
    // Every successful lookup comes through here, so an unchanged hub is not written again.
    if (m_ctx.preferences->value(kPosHubLastActiveKey).toString() != text)
        m_ctx.preferences->setValue(kPosHubLastActiveKey, text);
}

std::optional<PosHubView> PosHubFinder::rememberedActiveHub(const QString& hubId) const
{
    const std::optional<QString> text = textPreference(kPosHubLastActiveKey);
    if (!text)
        return std::nullopt;
    const std::string bytes = text->toStdString();
    // Text nested too deeply is treated like broken text before the parser sees it. The parser
    // runs with exceptions off, so bad text ends as a discarded value and gives no hub.
    const Json parsed = core::nestedDeeperThan(bytes, core::kMaxJsonDepth) ? Json(Json::value_t::discarded) : Json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    PosHubView view = PosHubView::fromJson(parsed);
    // After a change of hub the remembered one may not be the one asked for, and its addresses
    // would mislead the search.
    if (view.id != hubId)
        return std::nullopt;
    return view;
}

void PosHubFinder::rememberHostName(const QString& hubId, const std::optional<QString>& probeHostName)
{
    if (!m_pairing || m_pairing->hubId != hubId)
        return;
    QList<std::optional<QString>> options;
    // The order is the preference: the cloud's active hub, then the probe, then the remembered
    // hub. If the cloud gives no usable name and the probe does, the probe's is taken.
    if (m_activeHub && m_activeHub->id == hubId)
        options.append(m_activeHub->hostName);
    options.append(probeHostName);
    if (const auto remembered = rememberedActiveHub(hubId))
        options.append(remembered->hostName);
    for (const auto& option : options) {
        if (option && HubDiscovery::isHubHostName(*option)) {
            if (m_pairing->hostName != option)
                storePairing(m_pairing->withHostName(option));
            // Stops at the first usable name even when nothing had to be stored, so a less
            // preferred one cannot replace it. With no usable name the pairing keeps what it has.
            return;
        }
    }
}

} // namespace pos::client
