/*
 * Finds the paired hub by asking candidate addresses who they are, or by scanning the local
 * network for one. `candidates` collects addresses and `discover` probes them in parallel through
 * `HubApi::info`. `HubLanScan` lists the hosts of nearby subnets, tests their port and passes each
 * open one to `discover`. Both searches start background coroutines that share a `Latch`, which
 * wakes the waiting caller at the first match or when the last of them has ended. The shared state
 * has no lock, so these coroutines must run on one thread.
 */
#include "pos/client/hub_discovery.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "platform/host_os.h"
#include "pos/client/hub_api.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QUrl>

#include <QCoro/QCoroAbstractSocket>

#include <coroutine>

namespace pos::client {

namespace {

/// Completion shared by the parallel probes of one discovery or scan: the awaiting coroutine is
/// resumed once a result is decided or every probe has settled.
struct Latch {
    // A match with the expected key; setting it ends the wait at the next `settle`.
    std::optional<HubDiscoveryResult> found;
    // The first hub without registration, kept as second choice. It does not end the wait, since a
    // match may still arrive.
    std::optional<HubDiscoveryResult> unregistered;
    // Coroutines that have not ended yet. It must hold the full number before the first one
    // starts.
    int pending = 0;
    // Turns true once and stays so; later calls of `settle` then do nothing.
    bool finished = false;
    // Room for a single waiting coroutine: a second one would overwrite the first, which would
    // then never resume.
    std::coroutine_handle<> waiter;

    // Called by each coroutine as it ends. With three probes, a match from the second resumes the
    // caller while `pending` is still 1; without any match the caller waits until it is 0.
    void settle()
    {
        if (finished || (!found && pending > 0))
            return;
        // Set before resuming, because `resume` runs the waiting coroutine from inside this call.
        // The handle is taken out of the latch for the same reason, so it cannot be resumed twice.
        finished = true;
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

class LatchAwaiter {
public:
    explicit LatchAwaiter(std::shared_ptr<Latch> latch)
        : m_latch(std::move(latch))
    {
    }
    // If the latch finished before anyone waited, the coroutine goes straight on. Suspending then
    // would be for good, as `settle` no longer resumes anyone.
    bool await_ready() const noexcept { return m_latch->finished; }
    void await_suspend(std::coroutine_handle<> handle) { m_latch->waiter = handle; }
    void await_resume() const noexcept { }

private:
    std::shared_ptr<Latch> m_latch;
};

// Asks one candidate for its info and records the result. The arguments are held by value, since
// the probe may outlive the discovery that started it.
QCoro::Task<void> probeOne(std::shared_ptr<Latch> latch, HubApi api, std::optional<QString> expectedKey)
{
    try {
        auto task = api.info();
        const PosHubInfo info = co_await std::move(task);
        // Another probe may have found the hub during the wait; the first match stands.
        if (!latch->finished && !latch->found) {
            if (info.state != PosHubState::unregistered) {
                // The key must match and the hub must not be superseded. Without an expected key
                // no registered hub is accepted, so such a discovery can only report an
                // unregistered one.
                if (expectedKey && info.state != PosHubState::superseded && info.hubKey == expectedKey)
                    latch->found = HubDiscoveryResult {HubDiscoveryOutcome::found, api.baseAddress(), info};
            } else if (!latch->unregistered) {
                latch->unregistered = HubDiscoveryResult {HubDiscoveryOutcome::unregistered, api.baseAddress(), info};
            }
        }
    } catch (...) {
        // A candidate that does not answer simply settles.
        core::logDroppedFailure(u"hub candidate probe");
    }
    // Placed after the handler so that a failed probe is counted too. A probe that skipped this
    // would leave the caller waiting forever when nothing is found.
    --latch->pending;
    latch->settle();
}

// The fastest matching answer wins, not the first candidate in the list. Slower probes run on
// until their own deadline, and their answers are ignored.
QCoro::Task<HubDiscoveryResult> discoverAll(std::shared_ptr<net::HttpClient> client, QList<HubCandidate> candidates,
                                            std::optional<QString> expectedKey, qint64 lanMs, qint64 publicMs)
{
    if (candidates.isEmpty())
        co_return HubDiscoveryResult {};
    auto latch = std::make_shared<Latch>();
    // A task runs at once up to its first suspension. If the count grew inside the loop, a probe
    // that ended immediately could bring it to 0 and finish the latch before the others had
    // started.
    latch->pending = int(candidates.size());
    for (const HubCandidate& candidate : candidates) {
        // The deadline follows the address as well as the source, so a cached or manual "https"
        // address gets the public time limit.
        const bool isPublic = candidate.source == HubCandidateSource::publicUrl || isPublicHubAddress(candidate.address);
        // No device id or token is given, as `info` is an unauthenticated request.
        HubApi api(candidate.address, client, QString(), std::nullopt, isPublic ? publicMs : lanMs);
        core::fireAndForget(probeOne(latch, std::move(api), expectedKey), QStringLiteral("hub probe"));
    }
    LatchAwaiter awaiter(latch);
    co_await awaiter;
    if (latch->found)
        co_return *latch->found;
    if (latch->unregistered)
        co_return *latch->unregistered;
    co_return HubDiscoveryResult {};
}

void addCandidate(QList<HubCandidate>& list, const std::optional<QString>& raw, HubCandidateSource source)
{
    if (!raw)
        return;
    const std::optional<QString> address = normalizeHubAddress(*raw);
    if (!address)
        return;
    HubCandidate candidate {*address, source};
    if (!list.contains(candidate))
        list.append(candidate);
}

// Parts of names that mark mobile data, tunnel, virtual and similar interfaces. They are searched
// for anywhere in the lower-cased name, so "tun" also excludes "utun3". New entries must be lower
// case, and short ones can hit more names than intended.
const QStringList& excludedInterfaceFragments()
{
    static const QStringList fragments {
        QStringLiteral("rmnet"),      QStringLiteral("pdp_ip"), QStringLiteral("ccmni"),     QStringLiteral("wwan"),    QStringLiteral("cellular"),
        QStringLiteral("mobile"),     QStringLiteral("ppp"),    QStringLiteral("clat"),      QStringLiteral("rndis"),   QStringLiteral("tun"),
        QStringLiteral("tap"),        QStringLiteral("ipsec"),  QStringLiteral("wg"),        QStringLiteral("vpn"),     QStringLiteral("tailscale"),
        QStringLiteral("zerotier"),   QStringLiteral("docker"), QStringLiteral("veth"),      QStringLiteral("vmnet"),   QStringLiteral("vbox"),
        QStringLiteral("virtualbox"), QStringLiteral("vmware"), QStringLiteral("vethernet"), QStringLiteral("hyper-v"), QStringLiteral("bridge"),
        QStringLiteral("awdl"),       QStringLiteral("llw"),    QStringLiteral("dummy"),     QStringLiteral("p2p"),     QStringLiteral("bluetooth")};
    return fragments;
}

bool isPrivateIpv4(const std::array<int, 4>& parts)
{
    return parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) || (parts[0] == 192 && parts[1] == 168);
}

// The first three numbers, such as "192.168.1" for 192.168.1.40. The scan treats this as the whole
// subnet, whatever the real network mask is.
QString prefixOf(const std::array<int, 4>& parts)
{
    return QStringLiteral("%1.%2.%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
}

std::optional<std::array<int, 4>> cachedIpv4(const std::optional<QString>& cachedAddress)
{
    if (!cachedAddress)
        return std::nullopt;
    const std::optional<QString> normalized = normalizeHubAddress(*cachedAddress);
    if (!normalized)
        return std::nullopt;
    return parseIpv4(QUrl(*normalized).host());
}

// The work list shared by the scanners. Each takes the host at `next` and advances it before
// suspending, so no entry is handed out twice.
struct ScanState {
    QStringList hosts;
    qsizetype next = 0;
};

// Takes hosts from the shared list until it is used up, a hub is found or the scan is cancelled.
// It holds its own copy of the `HubDiscovery`, so it does not depend on the caller's.
QCoro::Task<void> scanWorker(std::shared_ptr<Latch> latch, std::shared_ptr<ScanState> state, std::shared_ptr<LanProbe> probe, HubDiscovery discovery,
                             HubLanScan::CancelTest cancelled, HubLanScan::HostMapper mapper, QString expectedKey, int port, qint64 connectTimeoutMs)
{
    try {
        // Cancelling is noticed between two hosts; a test already running is finished first. An
        // empty `cancelled` means that the scan cannot be cancelled.
        while (!latch->found && state->next < state->hosts.size() && !(cancelled && cancelled())) {
            const QString host = state->hosts.at(state->next++);
            auto portTask = probe->portOpen(host, port, connectTimeoutMs);
            const bool open = co_await std::move(portTask);
            // `found` is looked at again because another scanner may have succeeded during the
            // wait; the loop condition then ends this one.
            if (!open || latch->found)
                continue;
            const QString target = mapper ? mapper(host.section(QLatin1Char('.'), 0, 2), host.section(QLatin1Char('.'), 3).toInt()) : host;
            QList<HubCandidate> single {
                HubCandidate {QStringLiteral("http://") + target + QLatin1Char(':') + QString::number(port), HubCandidateSource::lanScan}};
            auto discoverTask = discovery.discover(std::move(single), expectedKey);
            const HubDiscoveryResult result = co_await std::move(discoverTask);
            // An unregistered hub met during a scan is passed over; only a match with the expected
            // key counts.
            if (result.outcome == HubDiscoveryOutcome::found && !latch->found)
                latch->found = result;
        }
    } catch (...) {
        // This scanner stops; the others go on and the latch settles without it.
        core::logDroppedFailure(u"hub network scan");
    }
    --latch->pending;
    latch->settle();
}

} // namespace

QString hubCandidateSourceName(HubCandidateSource source)
{
    switch (source) {
    case HubCandidateSource::publicUrl:
        return QStringLiteral("publicUrl");
    case HubCandidateSource::cached:
        return QStringLiteral("cached");
    case HubCandidateSource::cloudLan:
        return QStringLiteral("cloudLan");
    case HubCandidateSource::hostName:
        return QStringLiteral("hostName");
    case HubCandidateSource::manual:
        return QStringLiteral("manual");
    case HubCandidateSource::loopback:
        return QStringLiteral("loopback");
    case HubCandidateSource::lanScan:
        return QStringLiteral("lanScan");
    }
    return {};
}

QString HubCandidate::toString() const
{
    return address + QStringLiteral(" (") + hubCandidateSourceName(source) + QLatin1Char(')');
}

// Covers Linux as well, despite the name. `candidates` uses it to decide whether the bare computer
// name is worth trying.
bool isWindowsLikeHost(platform::HostOs os)
{
    return os == platform::HostOs::windows || os == platform::HostOs::linux;
}

bool looksForLoopbackHub(platform::HostOs os)
{
    return isWindowsLikeHost(os) || os == platform::HostOs::macos;
}

std::optional<std::array<int, 4>> parseIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> result {};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts.at(i);
        // At most three digits, so the conversion below cannot overflow.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        result[std::size_t(i)] = part.toInt();
        if (result[std::size_t(i)] > 255)
            return std::nullopt;
    }
    return result;
}

HubDiscovery::HubDiscovery(std::shared_ptr<net::HttpClient> client, qint64 lanProbeTimeoutMs, qint64 publicProbeTimeoutMs)
    : m_client(std::move(client))
    , m_lanProbeTimeoutMs(lanProbeTimeoutMs)
    , m_publicProbeTimeoutMs(publicProbeTimeoutMs)
{
}

// Hands copies of the client and both time limits to the coroutine, so the returned task does not
// need this object any more.
QCoro::Task<HubDiscoveryResult> HubDiscovery::discover(QList<HubCandidate> candidates, std::optional<QString> expectedKey) const
{
    return discoverAll(m_client, std::move(candidates), std::move(expectedKey), m_lanProbeTimeoutMs, m_publicProbeTimeoutMs);
}

// A single label of 1 to 15 ASCII letters, digits or hyphens. Dots are refused because
// `candidates` appends ".local" itself: "kasa-pc" passes, "kasa-pc.local" does not.
bool HubDiscovery::isHubHostName(const QString& text)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'))
            return false;
    }
    return true;
}

QList<HubCandidate> HubDiscovery::localCandidates(platform::HostOs hostOs)
{
    if (!looksForLoopbackHub(hostOs))
        return {};
    return {HubCandidate {kLoopbackHubAddress, HubCandidateSource::loopback}};
}

QList<HubCandidate> HubDiscovery::candidates(const std::optional<PosHubView>& view, const std::optional<QString>& cachedAddress,
                                             const std::optional<QString>& pairedHostName, const std::optional<QString>& manualAddress,
                                             platform::HostOs hostOs)
{
    QList<HubCandidate> list;
    // A hosted hub is reached by its public address alone, so cached, local and manual addresses
    // are left out.
    if (view && view->kind == PosHubKind::hosted) {
        addCandidate(list, view->publicUrl, HubCandidateSource::publicUrl);
        return list;
    }
    if (view)
        addCandidate(list, view->publicUrl, HubCandidateSource::publicUrl);
    addCandidate(list, cachedAddress, HubCandidateSource::cached);
    if (view) {
        for (const PosLanAddress& lan : view->lanAddresses)
            addCandidate(list, QStringLiteral("http://") + lan.ip + QLatin1Char(':') + QString::number(lan.port), HubCandidateSource::cloudLan);
    }
    // The name from the view takes precedence over the one remembered from pairing.
    const std::optional<QString> name = view && view->hostName ? view->hostName : pairedHostName;
    if (hostOs != platform::HostOs::web && name && isHubHostName(*name)) {
        qint64 port = 7480;
        if (view && !view->lanAddresses.isEmpty()) {
            port = view->lanAddresses.first().port;
        } else if (cachedAddress) {
            if (const std::optional<QString> normalized = normalizeHubAddress(*cachedAddress))
                port = QUrl(*normalized).port(7480);
        }
        if (isWindowsLikeHost(hostOs))
            addCandidate(list, QStringLiteral("http://") + *name + QLatin1Char(':') + QString::number(port), HubCandidateSource::hostName);
        // The ".local" form is tried on every host system except the web, the bare name only where
        // `isWindowsLikeHost` holds.
        addCandidate(list, QStringLiteral("http://") + *name + QStringLiteral(".local:") + QString::number(port), HubCandidateSource::hostName);
    }
    addCandidate(list, manualAddress, HubCandidateSource::manual);
    if (looksForLoopbackHub(hostOs))
        addCandidate(list, kLoopbackHubAddress, HubCandidateSource::loopback);
    return list;
}

// One entry for each IPv4 address, so an interface with two addresses appears twice. The readable
// name is reported because `subnets` filters by it.
QList<LanInterface> SystemLanProbe::interfaces() const
{
    QList<LanInterface> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                result.append(LanInterface {iface.humanReadableName(), address.toString()});
        }
    }
    return result;
}

// A refused connection and a timeout both give false. The port must fit 16 bits, as the cast would
// cut off the rest.
QCoro::Task<bool> SystemLanProbe::portOpen(QString host, int port, qint64 timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    const bool connected = co_await qCoro(socket).waitForConnected(std::chrono::milliseconds(timeoutMs));
    // Closes the socket at once instead of waiting for an orderly disconnect, as no data was
    // exchanged.
    socket.abort();
    co_return connected;
}

// `discovery` is not owned and must be valid when `find` starts, which copies it for each worker.
// `workers` must be at least 1, because only an ending worker wakes `find`.
HubLanScan::HubLanScan(std::shared_ptr<LanProbe> probe, const HubDiscovery* discovery, qint64 connectTimeoutMs, int workers, int maxSubnets)
    : m_probe(std::move(probe))
    , m_discovery(discovery)
    , m_connectTimeoutMs(connectTimeoutMs)
    , m_workers(workers)
    , m_maxSubnets(maxSubnets)
{
}

QStringList HubLanScan::subnets(const QList<LanInterface>& interfaces, const std::optional<QString>& cachedAddress, platform::HostOs hostOs) const
{
    const bool mobile = platform::isMobileHost(hostOs);
    QStringList prefixes;
    for (const LanInterface& iface : interfaces) {
        const QString name = iface.name.toLower();
        bool excluded = false;
        for (const QString& fragment : excludedInterfaceFragments()) {
            if (name.contains(fragment)) {
                excluded = true;
                break;
            }
        }
        if (excluded)
            continue;
        // Mobile systems are held to names that begin like Wi-Fi or Ethernet interfaces, such as
        // "wlan0" or "en0", in addition to the exclusions above.
        if (mobile && !(name.startsWith(QLatin1String("wlan")) || name.startsWith(QLatin1String("eth")) || name.startsWith(QLatin1String("en"))))
            continue;
        const std::optional<std::array<int, 4>> parts = parseIpv4(iface.address);
        if (!parts || !isPrivateIpv4(*parts))
            continue;
        const QString prefix = prefixOf(*parts);
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    if (const auto cached = cachedIpv4(cachedAddress)) {
        const QString prefix = prefixOf(*cached);
        if (prefixes.removeOne(prefix))
            prefixes.prepend(prefix);
    }
    while (prefixes.size() > m_maxSubnets)
        prefixes.removeLast();
    return prefixes;
}

// Lists the addresses 1 to 254 of a subnet without the device's own. Near a cached address the
// order runs outwards, since a hub whose address changed may be close by: for .40 it is 40, 39,
// 41, 38, 42 and so on.
QStringList HubLanScan::hosts(const QString& subnet, const std::optional<QString>& cachedAddress, const QStringList& ownAddresses)
{
    QList<int> order;
    const auto cached = cachedIpv4(cachedAddress);
    if (cached && prefixOf(*cached) == subnet && (*cached)[3] >= 1 && (*cached)[3] <= 254) {
        const int d = (*cached)[3];
        order.append(d);
        // 253 is the greatest distance possible, from 1 to 254. The two bounds inside drop the
        // side that has run out, so each number appears once.
        for (int j = 1; j <= 253; ++j) {
            if (d - j > 0)
                order.append(d - j);
            if (d + j <= 254)
                order.append(d + j);
        }
    } else {
        for (int i = 1; i <= 254; ++i)
            order.append(i);
    }
    QStringList result;
    for (int host : order) {
        const QString address = subnet + QLatin1Char('.') + QString::number(host);
        if (!ownAddresses.contains(address))
            result.append(address);
    }
    return result;
}

// Gives the default result when there is nothing to scan, no match or a cancelled scan. Members
// are read only before the wait; afterwards just the latch is used.
QCoro::Task<HubDiscoveryResult> HubLanScan::find(CancelTest cancelled, QString expectedKey, std::optional<QString> cachedAddress,
                                                 QList<LanInterface> interfaces, platform::HostOs hostOs, int port) const
{
    QStringList own;
    for (const LanInterface& iface : interfaces)
        own.append(iface.address);
    auto state = std::make_shared<ScanState>();
    // Subnets are queued one after another, so the cached hub's subnet is scanned first.
    for (const QString& subnet : subnets(interfaces, cachedAddress, hostOs))
        state->hosts.append(hosts(subnet, cachedAddress, own));
    if (state->hosts.isEmpty())
        co_return HubDiscoveryResult {};
    auto latch = std::make_shared<Latch>();
    // Set in full before the loop, as in `discoverAll`. Workers beyond the number of hosts find
    // the list used up and end at once.
    latch->pending = m_workers;
    for (int i = 0; i < m_workers; ++i)
        core::fireAndForget(scanWorker(latch, state, m_probe, *m_discovery, cancelled, m_hostMapper, expectedKey, port, m_connectTimeoutMs),
                            QStringLiteral("hub scan"));
    LatchAwaiter awaiter(latch);
    co_await awaiter;
    // The first found result ends waiting; the other workers stop at their next check.
    if (latch->found)
        co_return *latch->found;
    co_return HubDiscoveryResult {};
}

} // namespace pos::client
