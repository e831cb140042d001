#pragma once

// Decides whether this computer is the hub's print bridge and, while it is, keeps the
// print-agent socket open: asks the hub's status, opens the socket, sends the printer list,
// pings, retries with a growing delay, steps back when another computer takes over (and takes
// the bridge back once that computer leaves), and waits when the hub refuses this computer.

#include "base/json.h"
#include "pos/client/hub_api.h"
#include "pos/print_bridge/print_bridge_executor.h"
#include "pos/print_bridge/print_bridge_session.h"
#include "pos/print_bridge/print_bridge_socket.h"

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

namespace pos::client {
class PosConnection;
class PosConnectionView;
} // namespace pos::client

namespace pos::print_bridge {

inline const QString kPrintBridgeEnabledKey = QStringLiteral("pos.printBridge.enabled");

/// The hub's answer to "/hub/v1/print-agent/status"; anything not a boolean reads as false.
struct PrintBridgeHubStatus {
    bool available = false;
    bool wanted = false;
    bool hosted = false;
    bool connected = false;
    bool thisDevice = false;

    static PrintBridgeHubStatus fromJson(const Json& json);
    friend bool operator==(const PrintBridgeHubStatus&, const PrintBridgeHubStatus&) = default;
};

enum class PrintBridgePhase { off, connecting, connected, replaced, denied, retrying };

/// "PrintBridgePhase.connected".
[[nodiscard]] QString printBridgePhaseName(PrintBridgePhase phase);

/// "ws(s)://host:port/<path>/hub/v1/print-agent?token=…&device=…". Carries the device token:
/// never log or show it.
[[nodiscard]] QUrl hubPrintAgentUri(const QString& baseAddress, const QString& deviceId, const QString& deviceToken);

namespace printBridgeControllerText {
inline const QString cannotReachHub = QStringLiteral("Ana bilgisayara bağlanılamadı.");
inline const QString denied = QStringLiteral("Ana bilgisayar bu oturumu yazıcı köprüsü olarak kabul etmedi.");
inline const QString dropped = QStringLiteral("Yazıcı köprüsü bağlantısı koptu.");
} // namespace printBridgeControllerText

struct PrintBridgeTimings {
    QList<qint64> retryDelaysMs {1000, 2000, 5000, 10000, 30000};
    qint64 pingIntervalMs = 25000;
    qint64 printersIntervalMs = 300000;
    qint64 replacedPollMs = 60000;
    qint64 deniedWaitMs = 300000;
    qint64 openTimeoutMs = kPrintBridgeOpenTimeoutMs;
};

/// What a test (or another host) hands in instead of this computer's printers and addresses.
struct PrintBridgeEnvironment {
    std::shared_ptr<PrintBridgeTransports> transports;
    /// Where the socket really connects (tests point it at their own server).
    std::function<QUrl(const QUrl&)> uriRewrite;
    PrintBridgeTimings timings;
};

class PrintBridgeController final : public QObject {
    Q_OBJECT
public:
    using HubApiFn = std::function<std::shared_ptr<const client::HubApi>()>;

    using Timings = PrintBridgeTimings;
    using Environment = PrintBridgeEnvironment;

    /// Follows `connection`'s change notifications (it may be any view that notifies when its
    /// hub client changes) and reads the hub client through `hubApi`.
    PrintBridgeController(HubApiFn hubApi, client::PosConnectionView* connection, core::Preferences& preferences, Environment environment = {},
                          QObject* parent = nullptr);
    ~PrintBridgeController() override;

    [[nodiscard]] bool enabled() const;
    QCoro::Task<> setEnabled(bool enabled);
    QCoro::Task<> refreshStatus();
    void dispose();

    [[nodiscard]] const std::optional<PrintBridgeHubStatus>& status() const { return m_status; }
    [[nodiscard]] bool forbidden() const { return m_forbidden; }
    [[nodiscard]] PrintBridgePhase phase() const { return m_phase; }
    [[nodiscard]] const std::optional<QString>& lastError() const { return m_lastError; }
    [[nodiscard]] const std::optional<QDateTime>& lastJobAt() const { return m_lastJobAt; }
    [[nodiscard]] const std::optional<QString>& lastJobError() const { return m_lastJobError; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] bool hasSocket() const { return m_socket != nullptr; }
    [[nodiscard]] bool retryPending() const;
    [[nodiscard]] int failedAttempts() const { return m_attempt; }

Q_SIGNALS:
    void changed();

private:
    void onHubChanged();
    [[nodiscard]] bool wantsSocket() const;
    void sync();
    void connectSocket();
    void adopt(HubChannelSocket* socket);
    void onHello(PrintBridgeSocket* socket);
    void onJobDone(const PrintBridgeJobDone& done);
    void sendPrinters(PrintBridgeSocket* socket);
    void onClosed(PrintBridgeSocket* socket);
    void scheduleRetry();
    void disconnectSocket();
    void notify();

    static QCoro::Task<> refreshStatusOf(QPointer<PrintBridgeController> self);
    static QCoro::Task<> connectOf(QPointer<PrintBridgeController> self);
    static QCoro::Task<> pollOtherOf(QPointer<PrintBridgeController> self);
    static QCoro::Task<> setEnabledOf(QPointer<PrintBridgeController> self, bool enabled);
    static QCoro::Task<> sendPrintersOf(QPointer<PrintBridgeController> self, QPointer<PrintBridgeSocket> socket,
                                        std::shared_ptr<PrintBridgeTransports> transports);

    HubApiFn m_hubApiFn;
    QPointer<client::PosConnectionView> m_connection;
    core::Preferences& m_prefs;
    Environment m_env;
    std::shared_ptr<const PrintBridgeExecutor> m_executor;

    std::optional<QString> m_hubKey;
    std::shared_ptr<const client::HubApi> m_hub;
    std::optional<PrintBridgeHubStatus> m_status;
    bool m_forbidden = false;
    PrintBridgePhase m_phase = PrintBridgePhase::off;
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_lastJobAt;
    std::optional<QString> m_lastJobError;
    int m_attempt = 0;
    bool m_replaced = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    /// Counts status requests; only the newest one's answer is applied.
    quint64 m_statusRequest = 0;
    bool m_connecting = false;
    QPointer<PrintBridgeSocket> m_socket;
    std::unique_ptr<PrintBridgeSession> m_session;
    core::Timer* m_retryTimer = nullptr;
    core::Timer* m_pingTimer = nullptr;
    core::Timer* m_printersTimer = nullptr;
    core::Timer* m_pollTimer = nullptr;
    QMetaObject::Connection m_connectionLink;
};

/// The one-line status of the card.
[[nodiscard]] QString printBridgeStatusText(const PrintBridgeController& controller);

/// The print bridge of a live connection: follows the connection's hub client, opens its socket
/// where the connection's event sockets go (`uriRewrite`, as tests point both at their hub), and
/// is disposed of with the connection. The composition root makes it once per connection.
PrintBridgeController* attachPrintBridge(client::PosConnection& connection, core::Preferences& preferences,
                                         std::function<QUrl(const QUrl&)> uriRewrite = {});

} // namespace pos::print_bridge
