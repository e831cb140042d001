#pragma once

// The connection's finding and pairing of the restaurant's hub: the cloud's active-hub lookup
// raced against a probe of the paired hub, the probes of the hub's candidate addresses, the LAN
// scan, the stored pairing and this device's identity, automatic pairing through a cloud
// ticket, and the setup of a new hub (its claim). It keeps what it has learnt (whether the cloud
// answers, the active hub, a found unregistered hub); what to do with it is the owner's.

#include "base/async.h"
#include "pos/client/hub_api.h"
#include "pos/client/hub_discovery.h"
#include "pos/client/hub_pairing.h"
#include "pos/client/pos_cloud_api.h"
#include "pos/client/pos_connection_basics.h"
#include "pos/client/pos_store.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class Preferences;
class Timer;
} // namespace core
namespace platform {
class SecureStore;
// Declared here rather than included: the header's enumeration has a value that the moc
// preprocessor takes for a macro.
enum class HostOs;
} // namespace platform

namespace pos::client {

/// The cloud's answer to "which hub is active": `reached` when it answered at all.
struct HubLookupAnswer {
    bool reached = false;
    std::optional<PosHubView> hub;
};

/// Whether a failed active-hub lookup still heard from the cloud: it refused (status 1 to 499) or
/// answered with more than can be read. No answer, a 5xx and any other failure leave the cloud
/// out of reach.
[[nodiscard]] bool cloudAnsweredLookup(const std::exception_ptr& failure);

class PosHubFinder final : public QObject {
    Q_OBJECT
public:
    struct Context {
        PosCloudApi cloud;
        core::Preferences* preferences = nullptr;
        /// The signed-in user; a pairing of another user is not this device's.
        QString userId;
        std::shared_ptr<platform::SecureStore> secureStore;
        std::shared_ptr<net::HttpClient> http;
        std::shared_ptr<LanProbe> lanProbe;
        /// Maps scanned hosts to the address probed (tests keep every probe on loopback).
        HubLanScan::HostMapper lanHostMapper;
        platform::HostOs hostOs {};
        std::optional<QString> hostName;
        PosConnectionTimings timings;
        /// Whether the owner is disposed; answers arriving after are dropped.
        std::function<bool()> disposed;
        /// Whether the user signed out; no scan starts or goes on after.
        std::function<bool()> sessionOver;
    };

    explicit PosHubFinder(Context context, QObject* parent = nullptr);

    // -- This device and its pairing
    [[nodiscard]] bool pairingLoaded() const { return m_pairingLoaded; }
    /// Reads the stored pairing (once; a pairing set meanwhile wins).
    QCoro::Task<void> loadPairing();
    [[nodiscard]] const std::optional<HubPairing>& pairing() const { return m_pairing; }
    /// Whether the pairing could not be stored and lasts only until the program closes.
    [[nodiscard]] bool pairingKeptInMemoryOnly() const { return m_pairingStore.keptInMemoryOnly(); }
    void setOnPairingKeepingChanged(std::function<void()> onChanged) { m_pairingStore.setOnKeepingChanged(std::move(onChanged)); }
    void storePairing(std::optional<HubPairing> pairing);
    void forgetPairing();
    QString ensureDeviceId();
    [[nodiscard]] const std::optional<QString>& deviceId() const { return m_deviceId; }
    [[nodiscard]] QString deviceName() const;
    /// Pairs with the hub at `address` through a ticket from the cloud and stores the pairing.
    QCoro::Task<void> pairAutomatically(QString address, QString hubId);
    /// Automatic pairing is off until the user asks again (after unpairing).
    [[nodiscard]] bool pairingSuppressed() const { return m_pairingSuppressed; }
    void setPairingSuppressed(bool suppressed) { m_pairingSuppressed = suppressed; }
    /// A new discovery run: a refused token may be paired afresh once again.
    void beginRun() { m_repairsThisRun = 0; }
    /// Whether a refused token may be paired afresh now (counted when so).
    bool takeRepair();
    /// At sign-out: tells the hub this user's device leaves and deletes the stored pairing.
    void leave(PosStore::HubApiPtr api);

    // -- New hubs
    QCoro::Task<std::optional<QString>> findUnregisteredHub();
    QCoro::Task<HubSetupInfo> setupInfo(QString address);
    /// Claims the unregistered hub at `address` and keeps its pairing when the cloud lists it as
    /// the active hub.
    QCoro::Task<void> claimSetup(QString address, QString hubName, QString registrationTicket);

    // -- Finding the hub
    /// The cloud's active hub; whether the cloud answered is kept as `cloudReachable`.
    QCoro::Task<HubLookupAnswer> activeHubLookup();
    /// Waits for the lookup, but when this user's paired hub answers a probe within the grace
    /// time gives up on it: nothing then.
    QCoro::Task<std::optional<HubLookupAnswer>> pairedHubRace(core::SharedResult<HubLookupAnswer> lookup);
    /// Where to look for the hub of `view` (the cached, paired, manual addresses besides).
    [[nodiscard]] QList<HubCandidate> candidatesFor(const std::optional<PosHubView>& view) const;
    [[nodiscard]] QList<HubCandidate> localCandidates() const;
    QCoro::Task<HubDiscoveryResult> discover(QList<HubCandidate> candidates, std::optional<QString> expectedKey) const;
    /// Scans the local network for the paired hub when the cloud is out of reach (once per cool-down).
    QCoro::Task<std::optional<HubDiscoveryResult>> tryLanScan(std::optional<QString> hubId);

    // -- What was learnt
    [[nodiscard]] bool cloudReachable() const { return m_cloudReachable; }
    /// Whether the cloud answered, once it has been asked (or found gone); unknown before.
    [[nodiscard]] std::optional<bool> cloudFinding() const { return m_cloudAsked ? std::optional<bool>(m_cloudReachable) : std::nullopt; }
    void setCloudReachable(bool reachable)
    {
        m_cloudReachable = reachable;
        m_cloudAsked = true;
    }
    [[nodiscard]] const std::optional<PosHubView>& activeHub() const { return m_activeHub; }
    void setActiveHub(std::optional<PosHubView> hub) { m_activeHub = std::move(hub); }
    /// The hub a run looked for.
    [[nodiscard]] const std::optional<PosHubView>& targetHub() const { return m_targetHub; }
    void setTargetHub(std::optional<PosHubView> hub) { m_targetHub = std::move(hub); }
    [[nodiscard]] const std::optional<QString>& unregisteredAddress() const { return m_unregisteredAddress; }
    void setUnregisteredAddress(std::optional<QString> address) { m_unregisteredAddress = std::move(address); }
    void rememberActiveHub(const std::optional<PosHubView>& hub);
    [[nodiscard]] std::optional<PosHubView> rememberedActiveHub(const QString& hubId) const;
    /// Keeps a host name of the paired hub in the pairing (the cloud's, the probe's, the remembered one).
    void rememberHostName(const QString& hubId, const std::optional<QString>& probeHostName);
    [[nodiscard]] std::optional<QString> cachedAddress() const;
    [[nodiscard]] std::optional<QString> manualAddress() const;
    /// Stores the normalised manual address, or removes it for an empty text; false when unreadable.
    bool setManualAddress(const std::optional<QString>& text);

    [[nodiscard]] platform::HostOs hostOs() const { return m_ctx.hostOs; }
    [[nodiscard]] const std::shared_ptr<net::HttpClient>& http() const { return m_ctx.http; }

    void dispose();

private:
    [[nodiscard]] std::optional<QString> textPreference(const QString& key) const;

    Context m_ctx;
    HubPairingStore m_pairingStore;
    HubDiscovery m_discovery;
    PosDevicePlatform m_platform;
    core::Timer* m_scanCooldownTimer;
    std::optional<QString> m_deviceId;
    std::optional<HubPairing> m_pairing;
    bool m_pairingLoaded = false;
    std::optional<PosHubView> m_activeHub;
    std::optional<PosHubView> m_targetHub;
    bool m_cloudReachable = false;
    bool m_cloudAsked = false;
    std::optional<QString> m_unregisteredAddress;
    bool m_pairingSuppressed = false;
    int m_repairsThisRun = 0;
};

} // namespace pos::client
