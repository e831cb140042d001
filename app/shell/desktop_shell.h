#pragma once

// The home of one signed-in user: the session's pages and the navigation between them. Its
// `ShellSession` owns and starts the session's services (workspace, point-of-sale connection,
// alerts, sound, receipt printing); the shell publishes them to the pages through scopes, makes
// each side's page from the destination the feature registered (`shell_destinations.cpp`), moves
// between pages and sides and signs out. The frame around the pages (`ShellFrame`), the messages
// panel (`ShellMessages`) and the keys and palette (`ShellCommands`) are its parts. Every new
// session gets a new shell.

#include "base/staff_access.h"
#include "cloud/workspace.h"
#include "domain/shell_destinations.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "shell/shell_session.h"
#include "ui/shell_scopes.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QStackedWidget;
class QVBoxLayout;

namespace core {
class Api;
class DeliveryAlerts;
class DesktopUpdates;
class NotificationAudio;
class Preferences;
struct DeliveryAlertActions;
} // namespace core

namespace pos {
class PosConnectionView;
class PosStore;
class PosWorkspace;
} // namespace pos

namespace printing {
class ReceiptPrinting;
}

namespace ui {
class RequestValue;
class ShellPages;
struct DestinationContext;
} // namespace ui

namespace shell {

class ShellCommands;
class ShellFrame;
class ShellMessages;
struct BarFacts;
struct FrameActions;
struct FrameView;

class DesktopShell final : public QWidget, public ui::ShellOperations {
    Q_OBJECT
public:
    struct Options {
        /// Start the workspace (first refresh, poll, stream) at once; tests may start it later.
        bool startWorkspace = true;
        /// The build-time override of the layout class is used when set; otherwise the width.
        std::optional<bool> compact;
        core::Workspace::Options workspace;
        /// Makes the point-of-sale connection of the shell; empty: `pos::createPosConnection`
        /// with the desktop's own facilities. The shell owns and disposes of the result.
        std::function<pos::PosConnectionView*(core::Preferences&, pos::PosWorkspace*, QObject* parent)> posConnection;
        /// Whether this host prints receipts itself; empty: asked of the host.
        std::optional<bool> desktopHost;
    };
    DesktopShell(core::Api& api, core::DesktopUpdates* updates, core::Preferences& preferences, Options options,
                 QWidget* parent = nullptr);
    DesktopShell(core::Api& api, core::Preferences& preferences, Options options, QWidget* parent = nullptr);
    DesktopShell(core::Api& api, core::Preferences& preferences, QWidget* parent = nullptr);
    ~DesktopShell() override;

    /// The session whose services the shell shows.
    [[nodiscard]] ShellSession& session() const { return *m_session; }
    [[nodiscard]] core::Workspace& workspace() const { return m_session->workspace(); }
    [[nodiscard]] core::Preferences& preferences() const { return m_preferences; }
    /// The update checker handed down by the root view; none where the host has none.
    [[nodiscard]] core::DesktopUpdates* updates() const { return m_updates; }

    // ----- owned services
    [[nodiscard]] pos::PosConnectionView* posConnection() const { return m_session->posConnection(); }
    /// The print bridge of a live point-of-sale connection; none for a stand-by view.
    [[nodiscard]] pos::PrintBridgeController* printBridge() const { return m_session->printBridge(); }
    /// The store of the nearest point-of-sale store scope above the shell, else that of the
    /// shell's own connection, else none.
    [[nodiscard]] pos::PosStore* posStore() const;
    [[nodiscard]] core::DeliveryAlerts* alerts() const { return m_session->alerts(); }
    [[nodiscard]] core::NotificationAudio* notificationAudio() const { return m_session->notificationAudio(); }
    [[nodiscard]] printing::ReceiptPrinting* receiptPrinting() const { return m_session->receiptPrinting(); }

    // ----- rights, sides and pages
    /// The workspace's access widened by the restaurant's point-of-sale options.
    [[nodiscard]] core::StaffAccess access() const;
    [[nodiscard]] bool can(core::ShellDestination d) const;
    [[nodiscard]] std::optional<QString> userId() const;
    [[nodiscard]] std::vector<core::ShellSide> sides() const;
    [[nodiscard]] bool hasBothSides() const override { return sides().size() == 2; }
    [[nodiscard]] core::ShellSide side() const;
    [[nodiscard]] core::ShellDestination selectedOn(core::ShellSide side) const;
    [[nodiscard]] core::ShellDestination selected() const { return selectedOn(side()); }
    [[nodiscard]] core::Destinations rail() const { return core::railDestinations(access(), side()); }
    [[nodiscard]] bool hasActiveTables() const { return m_session->hasActiveTables(); }
    [[nodiscard]] bool compact() const;
    /// The messages side panel and its state.
    [[nodiscard]] ShellMessages& messages() const { return *m_messages; }
    /// The rail and bars around the pages.
    [[nodiscard]] ShellFrame& frame() const { return *m_frame; }

    void setSide(core::ShellSide side);
    void toggleSide();
    void showPaket();

    // ----- navigation
    QCoro::Task<> go(core::ShellDestination d);
    void navigate(int page) override;
    void callCourier(std::optional<Json> customer) override;
    void openMessages(std::optional<QString> orderId) override;
    void openMessagesTab(std::optional<QString> orderId, std::optional<int> tab);
    void openMarketplaceSettings(const QString& connectionId) override;
    void openOrderRecord(const Json& order) override;
    void toggleMessages();
    void closeMessages();
    /// Goes to the orders page, acknowledges the order's alert and asks the page to open it.
    QCoro::Task<> openOrder(Json order);
    /// An alerted order: closes what lies above the shell, then opens the order when it is
    /// still active, else acknowledges its alert and shows the orders page.
    QCoro::Task<> openAlertOrder(std::optional<QString> orderId);
    /// Closes the routes pushed above the shell; false when one refused or the shell is gone.
    QCoro::Task<bool> closePushedRoutes();
    /// The callbacks the delivery alerts and push routing use.
    [[nodiscard]] core::DeliveryAlertActions alertActions();
    /// The hub administration as a settings page; completes with the page's result.
    QCoro::Task<std::optional<QVariant>> openHubAdmin();
    void refresh();

    // ----- sign-out
    void logout() override;
    QCoro::Task<> signOut();
    [[nodiscard]] bool signingOut() const { return m_signingOut; }

    // ----- keys
    /// The shell's keys and command palette.
    [[nodiscard]] ShellCommands& commands() const { return *m_commands; }
    /// The shell's own route is on top (no dialog, palette or pushed page above it).
    [[nodiscard]] bool routeOnTop() const;

    // ----- badges
    [[nodiscard]] int badgeOf(core::ShellDestination d) const;
    [[nodiscard]] QColor badgeColour(core::ShellDestination d) const;
    [[nodiscard]] int paketCount() const;

    /// The point-of-sale configuration read of start-up (also for tests).
    QCoro::Task<> readPosConfig();

    /// The page widget currently built for a side (null before it was visited).
    [[nodiscard]] QWidget* pageOf(core::ShellSide side) const;
    /// Asks the page shown on `side` whether it may go (unsent input is lost with it).
    QCoro::Task<bool> canLeave(core::ShellSide side);

Q_SIGNALS:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    /// Shows the frame's new state: made again when its structure changed, else in place.
    void rebuildFrame();
    [[nodiscard]] FrameView frameView() const;
    [[nodiscard]] FrameActions frameActions();
    [[nodiscard]] BarFacts barFacts() const;
    [[nodiscard]] QString shownUserName() const;
    /// The connection the bars show: on the salon side only, where point of sale applies.
    [[nodiscard]] pos::PosConnectionView* shownPosConnection() const;
    [[nodiscard]] bool messagesPanelShown() const;
    void rememberSide(core::ShellSide side);
    void clearRequests();
    void setNavWide(bool wide);
    [[nodiscard]] QWidget* buildBody(core::ShellDestination d);
    [[nodiscard]] QWidget* buildContent(core::ShellDestination d);
    [[nodiscard]] QWidget* buildPage(core::ShellDestination d);
    /// What a destination counts its badge from.
    [[nodiscard]] ui::DestinationContext destinationContext() const;
    /// What a destination makes its page from: the counting context and the way to other pages.
    [[nodiscard]] ui::DestinationContext pageContext();
    static QCoro::Task<bool> alwaysLeave();
    [[nodiscard]] bool messagesVisible() const;
    void publishScopes();
    /// A change of the alerts: rebuilds now, or right after the build under way.
    void alertsChanged();

    static QCoro::Task<> runGo(QPointer<DesktopShell> self, core::ShellDestination d);
    static QCoro::Task<> runSignOut(QPointer<DesktopShell> self);
    static QCoro::Task<> runOpenOrder(QPointer<DesktopShell> self, Json order);
    static QCoro::Task<> runOpenAlertOrder(QPointer<DesktopShell> self, std::optional<QString> orderId);
    static QCoro::Task<bool> runClosePushedRoutes(QPointer<DesktopShell> self);
    static QCoro::Task<> afterClosingRoutes(QPointer<DesktopShell> self, std::function<void(DesktopShell&)> then);

    core::Api& m_api;
    core::Preferences& m_preferences;
    core::DesktopUpdates* m_updates = nullptr;
    Options m_options;
    std::unique_ptr<ShellSession> m_session;
    bool m_rebuilding = false;
    bool m_rebuildQueued = false;

    std::optional<core::ShellSide> m_storedSide;
    std::map<core::ShellSide, core::ShellDestination> m_selectedBySide;
    std::set<core::ShellSide> m_visitedSides;
    ui::RequestValue* m_orderToOpen;
    ui::RequestValue* m_connectionToOpen;
    ui::RequestValue* m_messagesTabRequest;
    ui::RequestValue* m_messagesOrderRequest;
    std::optional<Json> m_courierCustomer;
    int m_courierRequests = 0;
    ShellMessages* m_messages = nullptr;
    ShellCommands* m_commands = nullptr;
    bool m_navWide = false;
    bool m_signingOut = false;
    bool m_closed = false;

    ui::ShellScope* m_shellScope = nullptr;
    ui::StaffAccessScope* m_accessScope = nullptr;
    ui::ShellPages* m_pagesScope = nullptr;

    QVBoxLayout* m_root = nullptr;
    ShellFrame* m_frame = nullptr;
    QStackedWidget* m_sides = nullptr;
    std::map<core::ShellSide, QPointer<QWidget>> m_sideViews;
    std::map<core::ShellSide, QString> m_sideKeys;
};

/// The full-page notice of a removed or passive restaurant.
class RestaurantAccessNotice final : public QWidget {
    Q_OBJECT
public:
    RestaurantAccessNotice(bool removed, std::function<void()> signOut, QWidget* parent = nullptr);
};

/// "<center> kurulumu sürüyor."
[[nodiscard]] QString centerSetupNotice(const QString& centerName);

/// Covers the window with the unclosable "Çıkış yapılıyor…" dialog while `signOut` runs; a
/// failure closes it and goes on to the caller.
QCoro::Task<> showSignOutProgress(QWidget* context, std::function<QCoro::Task<>()> signOut);

} // namespace shell
