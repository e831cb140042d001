#pragma once

// Finding the restaurant's hub: the ordered list of addresses where it may be, probed all at
// once with the hub's unauthenticated info call, accepting only a hub that reports the expected
// key; and the local-network scan for a hub whose address changed while the cloud is away.

#include "pos/models/hub.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace net {
class HttpClient;
}

namespace platform {
// Declared here rather than included: the header's enumeration has a value that the moc
// preprocessor takes for a macro.
enum class HostOs;
} // namespace platform

namespace pos::client {

enum class HubCandidateSource { publicUrl, cached, cloudLan, hostName, manual, loopback, lanScan };

[[nodiscard]] QString hubCandidateSourceName(HubCandidateSource source);

struct HubCandidate {
    QString address;
    HubCandidateSource source = HubCandidateSource::cached;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const HubCandidate& a, const HubCandidate& b) { return a.address == b.address; }
};

enum class HubDiscoveryOutcome { found, unregistered, notFound };

struct HubDiscoveryResult {
    HubDiscoveryOutcome outcome = HubDiscoveryOutcome::notFound;
    std::optional<QString> address;
    std::optional<PosHubInfo> info;
};

inline const QString kLoopbackHubAddress = QStringLiteral("http://127.0.0.1:7480");

/// Hosts that discovery treats like the Windows host (this Linux desktop build included).
[[nodiscard]] bool isWindowsLikeHost(platform::HostOs os);
/// Whether a hub on this very computer is looked for.
[[nodiscard]] bool looksForLoopbackHub(platform::HostOs os);

class HubDiscovery final {
public:
    HubDiscovery(std::shared_ptr<net::HttpClient> client, qint64 lanProbeTimeoutMs = 1500, qint64 publicProbeTimeoutMs = 5000);

    /// Probes every candidate at once; a hub with the expected key wins at once, else the first
    /// unregistered hub, else nothing.
    QCoro::Task<HubDiscoveryResult> discover(QList<HubCandidate> candidates, std::optional<QString> expectedKey) const;

    [[nodiscard]] static QList<HubCandidate> candidates(const std::optional<PosHubView>& view, const std::optional<QString>& cachedAddress,
                                                        const std::optional<QString>& pairedHostName, const std::optional<QString>& manualAddress,
                                                        platform::HostOs hostOs);
    [[nodiscard]] static QList<HubCandidate> localCandidates(platform::HostOs hostOs);
    [[nodiscard]] static bool isHubHostName(const QString& text);

    [[nodiscard]] qint64 lanProbeTimeoutMs() const { return m_lanProbeTimeoutMs; }
    [[nodiscard]] qint64 publicProbeTimeoutMs() const { return m_publicProbeTimeoutMs; }

private:
    std::shared_ptr<net::HttpClient> m_client;
    qint64 m_lanProbeTimeoutMs;
    qint64 m_publicProbeTimeoutMs;
};

struct LanInterface {
    QString name;
    QString address;
};

/// The computer's network as the scan needs it. Tests hand in their own so that no traffic
/// leaves the loopback interface.
class LanProbe {
public:
    virtual ~LanProbe() = default;
    [[nodiscard]] virtual QList<LanInterface> interfaces() const = 0;
    virtual QCoro::Task<bool> portOpen(QString host, int port, qint64 timeoutMs) = 0;
};

/// IPv4 non-loopback addresses of the interfaces, and plain TCP connects.
class SystemLanProbe final : public LanProbe {
public:
    [[nodiscard]] QList<LanInterface> interfaces() const override;
    QCoro::Task<bool> portOpen(QString host, int port, qint64 timeoutMs) override;
};

class HubLanScan final {
public:
    using CancelTest = std::function<bool()>;
    /// Turns a subnet prefix and host number into the address to try ("192.168.1" + 20); the
    /// scan's own is the plain dotted address. Tests map every host to loopback.
    using HostMapper = std::function<QString(const QString& subnet, int host)>;

    HubLanScan(std::shared_ptr<LanProbe> probe, const HubDiscovery* discovery, qint64 connectTimeoutMs = 400, int workers = 32, int maxSubnets = 2);

    QCoro::Task<HubDiscoveryResult> find(CancelTest cancelled, QString expectedKey, std::optional<QString> cachedAddress,
                                         QList<LanInterface> interfaces, platform::HostOs hostOs, int port) const;

    [[nodiscard]] QStringList subnets(const QList<LanInterface>& interfaces, const std::optional<QString>& cachedAddress,
                                      platform::HostOs hostOs) const;
    [[nodiscard]] static QStringList hosts(const QString& subnet, const std::optional<QString>& cachedAddress, const QStringList& ownAddresses);

    void setHostMapper(HostMapper mapper) { m_hostMapper = std::move(mapper); }

private:
    std::shared_ptr<LanProbe> m_probe;
    const HubDiscovery* m_discovery;
    qint64 m_connectTimeoutMs;
    int m_workers;
    int m_maxSubnets;
    HostMapper m_hostMapper;
};

/// The four parts of a dotted IPv4 address, or nothing.
[[nodiscard]] std::optional<std::array<int, 4>> parseIpv4(const QString& text);

} // namespace pos::client
