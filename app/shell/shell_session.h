#pragma once

// The session of one signed-in user apart from the shell's widgets: it owns the session's services
// (the workspace, the point-of-sale workspace and connection with its print bridge, the delivery
// alerts, the notification audio and receipt printing), widens the workspace's rights with the
// restaurant's point-of-sale options read at start, and starts and stops the services in their
// order. It holds no pointer back to the shell: what the services ask of the shell comes in a
// small context of callbacks. The shell is its frame and navigation, and delegates to it.

#include "base/staff_access.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "domain/shell_destinations.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class NotificationAudio;
} // namespace domain

namespace pos::client {
class PosConnectionView;
class PosStore;
class PosWorkspace;
} // namespace pos::client

namespace pos::print_bridge {
class PrintBridgeController;
} // namespace pos::print_bridge

namespace printing {
class ReceiptPrinting;
}

namespace shell {

class ShellSession final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// Start the workspace (first refresh, poll, stream) in `startLoading`; tests may start it later.
        bool startWorkspace = true;
        cloud::Workspace::Options workspace;
        /// Makes the point-of-sale connection; empty: `pos::client::createPosConnection` with the desktop's
        /// own facilities. The session owns and disposes of the result.
        std::function<pos::client::PosConnectionView*(core::Preferences&, pos::client::PosWorkspace*, QObject* parent)> posConnection;
        /// Whether this host prints receipts itself; empty: asked of the host.
        std::optional<bool> desktopHost;
    };

    /// What the services ask of the shell.
    struct Context {
        /// Whether the messages are in front of the user now (their alerts stay quiet then).
        std::function<bool()> messagesVisible;
        /// Where the alerts take the user.
        domain::DeliveryAlertActions alertActions;
        /// Shows a failure of automatic receipt printing.
        std::function<void(const QString&)> showPrintFailure;
    };

    /// Start-up steps 1 and 2: the workspace, then the point-of-sale connection and its print bridge.
    ShellSession(cloud::Api& api, core::Preferences& preferences, Options options, QObject* parent = nullptr);
    /// Disposes of the services (if not yet done) and deletes them in their order.
    ~ShellSession() override;

    /// Start-up steps 4 to 8: the alerts, the sound of realtime events and receipt printing.
    void startServices(Context context);
    /// Start-up steps 10 and 11: the workspace's first refresh, poll and stream, and the
    /// point-of-sale configuration.
    void startLoading();
    /// Close-down of the services, in their order; after it the session tells of no change.
    void dispose();
    [[nodiscard]] bool disposed() const { return m_disposed; }

    [[nodiscard]] cloud::Api& api() const { return m_api; }
    [[nodiscard]] core::Preferences& preferences() const { return m_preferences; }
    [[nodiscard]] cloud::Workspace& workspace() const { return *m_workspace; }
    [[nodiscard]] pos::client::PosWorkspace* posWorkspace() const { return m_posWorkspace; }
    [[nodiscard]] pos::client::PosConnectionView* posConnection() const { return m_pos; }
    /// The print bridge of a live point-of-sale connection; none for a stand-by view.
    [[nodiscard]] pos::print_bridge::PrintBridgeController* printBridge() const { return m_printBridge; }
    /// The store of the session's own point-of-sale connection, or none.
    [[nodiscard]] pos::client::PosStore* posStore() const;
    [[nodiscard]] domain::DeliveryAlerts* alerts() const { return m_alerts; }
    [[nodiscard]] domain::NotificationAudio* notificationAudio() const { return m_audio; }
    [[nodiscard]] printing::ReceiptPrinting* receiptPrinting() const { return m_receiptPrinting; }

    /// The workspace's access widened by the restaurant's point-of-sale options.
    [[nodiscard]] core::StaffAccess access() const;
    [[nodiscard]] bool can(domain::ShellDestination d) const;
    [[nodiscard]] std::optional<QString> userId() const;
    [[nodiscard]] bool hasActiveTables() const { return m_hasActiveTables; }
    [[nodiscard]] bool soundOn() const;

    /// The point-of-sale configuration read of start-up (also for tests).
    QCoro::Task<> readPosConfig();
    /// Sign-out's service side: ends the session at the cloud.
    QCoro::Task<> logout();

Q_SIGNALS:
    /// The workspace, the point-of-sale connection or the point-of-sale configuration changed.
    void changed();
    /// The delivery alerts changed.
    void alertsChanged();

private:
    static QCoro::Task<> runPosConfig(QPointer<ShellSession> self);

    cloud::Api& m_api;
    core::Preferences& m_preferences;
    Options m_options;
    std::unique_ptr<cloud::Workspace> m_workspace;
    pos::client::PosWorkspace* m_posWorkspace = nullptr;
    pos::client::PosConnectionView* m_pos = nullptr;
    QPointer<pos::print_bridge::PrintBridgeController> m_printBridge;
    domain::DeliveryAlerts* m_alerts = nullptr;
    domain::NotificationAudio* m_audio = nullptr;
    QMetaObject::Connection m_audioSubscription;
    printing::ReceiptPrinting* m_receiptPrinting = nullptr;
    bool m_hasActiveTables = false;
    core::RestaurantPermissionOptions m_permissionOptions;
    bool m_disposed = false;
};

} // namespace shell
