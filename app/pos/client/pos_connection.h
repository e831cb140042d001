#pragma once

// The object everything point-of-sale hangs on: finds the restaurant's hub, keeps this device
// paired with it, loads its bootstrap into the store, follows its event stream, checks that it is
// still the active hub and still answers, reconnects with back-off, and falls back to the cloud's
// read-only copy or to offline.

#include "base/async.h"
#include "base/staff_access.h"
#include "pos/client/hub_api.h"
#include "pos/client/hub_discovery.h"
#include "pos/client/hub_pairing.h"
#include "pos/client/pos_cloud_api.h"
#include "pos/client/pos_store.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class Preferences;
class Timer;
} // namespace core
namespace platform {
class SecureStore;
}

namespace platform {
// Declared here rather than included: the header's enumeration has a value that the moc
// preprocessor takes for a macro.
enum class HostOs;
} // namespace platform

namespace pos {

class HubEventStream;

enum class PosConnectionState { notApplicable, discovering, setupRequired, pairingRequired, hub, cloudReadOnly, offline };

[[nodiscard]] QString posConnectionStateName(PosConnectionState state);

struct PosConnectionTimings {
    qint64 rediscoveryIntervalMs = 60000;
    qint64 activeHubCheckIntervalMs = 60000;
    qint64 cloudPollIntervalMs = 15000;
    qint64 lanProbeTimeoutMs = 1500;
    qint64 publicProbeTimeoutMs = 5000;
    qint64 pairedHubGraceMs = 1500;
    qint64 lanScanCooldownMs = 300000;
    qint64 lanConnectTimeoutMs = 400;
    int lanScanWorkers = 32;
    QList<qint64> reconnectDelaysMs{1000, 2000, 5000, 10000};
};

namespace posConnectionText {
inline const QString wrongHub = QStringLiteral("Bulunan ana bilgisayar bu restoranın etkin ana bilgisayarı değil.");
inline const QString pairingIncomplete = QStringLiteral("Ana bilgisayar eşleştirmesi tamamlanamadı.");
inline const QString claimUnconfirmed = QStringLiteral("Ana bilgisayar kuruldu ama bulutta doğrulanamadı. Yeniden deneyin.");
inline const QString somethingWrong = QStringLiteral("Bir sorun oluştu.");
} // namespace posConnectionText

inline const QString kPosHubAddressKey = QStringLiteral("pos.hub.address");
inline const QString kPosHubManualAddressKey = QStringLiteral("pos.hub.manualAddress");
inline const QString kPosHubLastActiveKey = QStringLiteral("pos.hub.lastActiveHub");

/// The narrow, listenable face of the connection that screens read.
class PosConnectionView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual PosConnectionState state() const = 0;
    [[nodiscard]] virtual std::optional<QString> hubAddress() const = 0;
    [[nodiscard]] virtual bool cloudOnline() const = 0;
    [[nodiscard]] virtual qint64 pendingOps() const = 0;
    [[nodiscard]] virtual bool clockSuspect() const = 0;
    [[nodiscard]] virtual bool dayEndOverdue() const = 0;
    /// The hub's last sync status reported its pushes to the cloud as blocked.
    [[nodiscard]] virtual bool pushBlocked() const { return false; }
    virtual void retry() = 0;
    [[nodiscard]] virtual QDateTime hubNow() const = 0;
    [[nodiscard]] std::function<void()> retryAction()
    {
        QPointer<PosConnectionView> self(this);
        return [self] {
            if (self)
                self->retry();
        };
    }
    virtual void dispose() { }

Q_SIGNALS:
    void changed();
};

class PosHostedHubFact {
public:
    virtual ~PosHostedHubFact() = default;
    [[nodiscard]] virtual bool hostedHub() const = 0;
};

/// The stand-by face when no connection can exist.
class FixedPosConnectionView final : public PosConnectionView {
    Q_OBJECT
public:
    using PosConnectionView::PosConnectionView;
    PosConnectionState state() const override { return PosConnectionState::notApplicable; }
    std::optional<QString> hubAddress() const override { return std::nullopt; }
    bool cloudOnline() const override { return true; }
    qint64 pendingOps() const override { return 0; }
    bool clockSuspect() const override { return false; }
    bool dayEndOverdue() const override { return false; }
    void retry() override { ++m_retries; }
    QDateTime hubNow() const override;
    [[nodiscard]] int retries() const { return m_retries; }

private:
    int m_retries = 0;
};

[[nodiscard]] bool posHostedHub(const PosConnectionView* view);

class PosConnection final : public PosConnectionView, public PosHostedHubFact {
    Q_OBJECT
public:
    using AccessFn = std::function<core::StaffAccess()>;

    /// What a test (or another host) hands in instead of the desktop's facilities.
    struct Environment {
        std::shared_ptr<platform::SecureStore> secureStore;
        std::shared_ptr<core::HttpClient> httpClient;
        std::shared_ptr<LanProbe> lanProbe;
        std::optional<platform::HostOs> hostOs;
        PosConnectionTimings timings;
        /// Maps scanned hosts to the address probed (tests keep every probe on loopback).
        HubLanScan::HostMapper lanHostMapper;
        std::optional<QString> hostName;
        /// Where event sockets really connect (tests point them at their own server).
        std::function<QUrl(const QUrl&)> eventsUriRewrite;
    };

    PosConnection(AccessFn access, PosCloudApi cloudApi, core::Preferences& preferences, QString userId, Environment environment = {},
                  QObject* parent = nullptr);
    ~PosConnection() override;

    // view
    PosConnectionState state() const override { return m_state; }
    std::optional<QString> hubAddress() const override;
    bool cloudOnline() const override;
    qint64 pendingOps() const override;
    bool clockSuspect() const override;
    bool dayEndOverdue() const override;
    void retry() override;
    QDateTime hubNow() const override;
    bool hostedHub() const override;

    // operations
    void start();
    QCoro::Task<void> retryAndWait();
    QCoro::Task<void> unpair();
    bool setManualAddress(const std::optional<QString>& text);
    [[nodiscard]] std::optional<QString> manualAddress() const;
    QCoro::Task<void> useNewActiveHub(PosHubView hub);
    QCoro::Task<std::optional<QString>> findUnregisteredHub();
    QCoro::Task<HubSetupInfo> setupInfo(QString address);
    QCoro::Task<void> claimSetup(QString address, QString hubName, QString registrationTicket);
    QString ensureDeviceId();
    [[nodiscard]] QString deviceName() const;
    void networkChanged();
    void sessionEnded();
    void dispose() override;
    void addDisposer(std::function<void()> disposer) { m_disposers.push_back(std::move(disposer)); }

    /// Runs (or joins) a discovery; with restart a running one is followed by a fresh one.
    QCoro::Task<void> requestDiscovery(bool background = false, bool restart = false);

    // fields read by other parts
    [[nodiscard]] PosStore* store() const { return m_store; }
    [[nodiscard]] const PosCloudApi& cloudApi() const { return m_cloud; }
    [[nodiscard]] const PosStore::HubApiPtr& hubApi() const { return m_hubApi; }
    [[nodiscard]] core::Preferences& preferences() const { return m_prefs; }
    [[nodiscard]] const std::optional<QString>& deviceId() const { return m_deviceId; }
    [[nodiscard]] platform::HostOs hostOs() const { return m_hostOs; }
    [[nodiscard]] const std::optional<QString>& foundAddress() const { return m_foundAddress; }
    [[nodiscard]] bool cloudReachable() const { return m_cloudReachable; }
    [[nodiscard]] const std::optional<HubPairing>& pairing() const { return m_pairing; }
    [[nodiscard]] const std::optional<QString>& lastError() const { return m_lastError; }
    [[nodiscard]] const std::optional<QString>& unregisteredAddress() const { return m_unregisteredAddress; }
    [[nodiscard]] bool pushBlocked() const override { return m_pushBlocked; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] int reconnectAttempts() const { return m_reconnectAttempts; }
    [[nodiscard]] bool rediscoveryTimerActive() const;
    [[nodiscard]] bool cloudPollActive() const;
    [[nodiscard]] const PosConnectionTimings& timings() const { return m_timings; }
    /// Where the hub's sockets are opened instead (tests point them at their hub).
    [[nodiscard]] const std::function<QUrl(const QUrl&)>& eventsUriRewrite() const { return m_eventsUriRewrite; }

    struct LookupAnswer {
        bool reached = false;
        std::optional<PosHubView> hub;
    };

private:
    QCoro::Task<void> runFlight(bool background);
    QCoro::Task<void> discoveryRun(bool background);
    QCoro::Task<LookupAnswer> activeHubLookup();
    QCoro::Task<std::optional<LookupAnswer>> pairedHubRace(core::SharedResult<LookupAnswer> lookup);
    QCoro::Task<void> lateActiveHub(core::SharedResult<LookupAnswer> lookup);
    QCoro::Task<bool> connectHub(QString address, QString hubId, std::optional<QString> probeHostName);
    QCoro::Task<void> pairAutomatically(QString address, QString hubId);
    QCoro::Task<void> refreshSyncStatus(bool liveness);
    QCoro::Task<void> activeHubCheck();
    QCoro::Task<void> rebootstrap(bool reopen);
    QCoro::Task<void> cloudPoll();
    QCoro::Task<std::optional<HubDiscoveryResult>> tryLanScan(std::optional<QString> hubId);

    void fallBack();
    void setState(PosConnectionState state);
    void notify();
    [[nodiscard]] bool hasPosPermission() const;
    void dropHub(bool clearCachedAddress = false);
    void forgetPairing();
    void storePairing(std::optional<HubPairing> pairing);
    void openStream(const PosCursor& from);
    void closeStream();
    void scheduleReconnect();
    void onEvent(const PosHubEvent& event);
    void onStreamEnded(HubEventStream* stream);
    void onUnauthorized();
    void stopCloudPoll();
    void startCloudPoll();
    void rememberActiveHub(const std::optional<PosHubView>& hub);
    [[nodiscard]] std::optional<PosHubView> rememberedActiveHub(const QString& hubId) const;
    void rememberHostName(const QString& hubId, const std::optional<QString>& probeHostName);
    [[nodiscard]] std::optional<QString> cachedAddress() const;
    [[nodiscard]] std::optional<QString> textPreference(const QString& key) const;
    [[nodiscard]] PosCursor reopenCursor() const;

    AccessFn m_access;
    PosCloudApi m_cloud;
    core::Preferences& m_prefs;
    QString m_userId;
    PosConnectionTimings m_timings;
    HubPairingStore m_pairingStore;
    std::shared_ptr<core::HttpClient> m_http;
    HubDiscovery m_discovery;
    std::shared_ptr<LanProbe> m_lanProbe;
    HubLanScan::HostMapper m_lanHostMapper;
    std::function<QUrl(const QUrl&)> m_eventsUriRewrite;
    PosStore* m_store;
    platform::HostOs m_hostOs;
    PosDevicePlatform m_platform;
    std::optional<QString> m_hostName;
    std::optional<QString> m_deviceId;

    PosConnectionState m_state = PosConnectionState::discovering;
    std::optional<QString> m_foundAddress;
    PosStore::HubApiPtr m_hubApi;
    std::optional<HubPairing> m_pairing;
    bool m_pairingLoaded = false;
    std::optional<PosHubView> m_activeHub;
    std::optional<PosHubView> m_targetHub;
    bool m_cloudReachable = false;
    bool m_pushBlocked = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_unregisteredAddress;
    bool m_pairingSuppressed = false;
    int m_repairsThisRun = 0;

    QPointer<HubEventStream> m_stream;
    core::Timer* m_rediscoveryTimer;
    core::Timer* m_activeHubTimer;
    core::Timer* m_cloudPollTimer;
    core::Timer* m_reconnectTimer;
    core::Timer* m_scanCooldownTimer;
    int m_reconnectAttempts = 0;
    std::optional<core::SharedResult<void>> m_running;
    bool m_rediscoverRequested = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_sessionOver = false;
    std::vector<std::function<void()>> m_disposers;
};

} // namespace pos
