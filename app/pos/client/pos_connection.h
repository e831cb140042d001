#pragma once

// The object everything point-of-sale hangs on: finds the restaurant's hub, keeps this device
// paired with it, loads its bootstrap into the store, follows its event stream, checks that it is
// still the active hub and still answers, reconnects with back-off, and falls back to the cloud's
// read-only copy or to offline.
//
// `PosConnection` is the coordinator: it owns the state machine and three parts, each with its
// own narrow face: `PosHubFinder` (finding the hub, pairing, setup), `PosHubLink` (the live
// link: bootstrap, event stream, back-off, sync status) and `PosCloudFallback` (the cloud's
// read-only copy, polled).

#include "base/async.h"
#include "base/staff_access.h"
#include "pos/client/hub_api.h"
#include "pos/client/hub_discovery.h"
#include "pos/client/hub_pairing.h"
#include "pos/client/pos_cloud_api.h"
#include "pos/client/pos_cloud_fallback.h"
#include "pos/client/pos_connection_basics.h"
#include "pos/client/pos_hub_finder.h"
#include "pos/client/pos_hub_link.h"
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

namespace pos::client {

enum class PosConnectionState { notApplicable, discovering, setupRequired, pairingRequired, hub, cloudReadOnly, offline };

[[nodiscard]] QString posConnectionStateName(PosConnectionState state);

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
        std::shared_ptr<net::HttpClient> httpClient;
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
    [[nodiscard]] const PosStore::HubApiPtr& hubApi() const { return m_link->api(); }
    [[nodiscard]] core::Preferences& preferences() const { return m_prefs; }
    [[nodiscard]] const std::optional<QString>& deviceId() const { return m_finder->deviceId(); }
    [[nodiscard]] platform::HostOs hostOs() const { return m_finder->hostOs(); }
    [[nodiscard]] const std::optional<QString>& foundAddress() const { return m_foundAddress; }
    [[nodiscard]] bool cloudReachable() const { return m_finder->cloudReachable(); }
    /// This connection's own finding whether the cloud answers: unknown until it has asked.
    [[nodiscard]] std::optional<bool> cloudFinding() const { return m_finder->cloudFinding(); }
    [[nodiscard]] const std::optional<HubPairing>& pairing() const { return m_finder->pairing(); }
    /// Whether the pairing could not be stored (no secret service) and lasts until the program closes.
    [[nodiscard]] bool pairingKeptInMemoryOnly() const { return m_finder->pairingKeptInMemoryOnly(); }
    [[nodiscard]] const std::optional<QString>& lastError() const { return m_lastError; }
    [[nodiscard]] const std::optional<QString>& unregisteredAddress() const { return m_finder->unregisteredAddress(); }
    [[nodiscard]] bool pushBlocked() const override { return m_link->pushBlocked(); }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] int reconnectAttempts() const { return m_link->reconnectAttempts(); }
    [[nodiscard]] bool rediscoveryTimerActive() const;
    [[nodiscard]] bool cloudPollActive() const;
    [[nodiscard]] const PosConnectionTimings& timings() const { return m_timings; }
    /// Where the hub's sockets are opened instead (tests point them at their hub).
    [[nodiscard]] const std::function<QUrl(const QUrl&)>& eventsUriRewrite() const { return m_eventsUriRewrite; }

    using LookupAnswer = HubLookupAnswer;

private:
    QCoro::Task<void> runFlight(bool background);
    QCoro::Task<void> discoveryRun(bool background);
    QCoro::Task<void> lateActiveHub(core::SharedResult<LookupAnswer> lookup);
    QCoro::Task<bool> connectHub(QString address, QString hubId, std::optional<QString> probeHostName);
    QCoro::Task<void> activeHubCheck();

    void fallBack();
    void setState(PosConnectionState state);
    void notify();
    [[nodiscard]] bool hasPosPermission() const;
    void dropHub(bool clearCachedAddress = false);
    void onUnauthorized();
    void rediscoverAfterLoss(bool clearCachedAddress, const QString& reason);
    void cloudLost();

    AccessFn m_access;
    PosCloudApi m_cloud;
    core::Preferences& m_prefs;
    QString m_userId;
    PosConnectionTimings m_timings;
    std::function<QUrl(const QUrl&)> m_eventsUriRewrite;
    PosStore* m_store;

    PosConnectionState m_state = PosConnectionState::discovering;
    std::optional<QString> m_foundAddress;
    std::optional<QString> m_lastError;

    core::Timer* m_rediscoveryTimer;
    std::optional<core::SharedResult<void>> m_running;
    bool m_rediscoverRequested = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_sessionOver = false;
    std::vector<std::function<void()>> m_disposers;

    // The three parts, last: they go first, while what their callbacks reach still stands.
    std::unique_ptr<PosHubFinder> m_finder;
    std::unique_ptr<PosHubLink> m_link;
    std::unique_ptr<PosCloudFallback> m_fallback;
};

} // namespace pos::client
