#pragma once

// The home of one signed-in user: the session's pages and the navigation between them. It holds
// the side pages, the page chosen on each side and the moves between pages and sides (asking the
// page that gives way), and rebuilds what a move changes. Everything else is a part it composes:
// `ShellSession` owns and starts the session's services; `ShellPageFactory` makes each side's page
// from the destination the feature registered; `ShellBadges` counts the entries' badges;
// `ShellFramePresenter` feeds the frame (`ShellFrame`) around the pages; `ShellAlertRouting` takes
// the alerts to their pages; `ShellRecordOpener` opens an order, a conversation, marketplace
// settings or a courier call on its page; `ShellSignOut` signs out; `ShellMessages` is the messages
// panel and `ShellCommands` the keys and palette. Every new session gets a new shell.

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
class Preferences;
} // namespace core

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class DeliveryAlerts;
class DesktopUpdates;
class NotificationAudio;
struct DeliveryAlertActions;
} // namespace domain

namespace pos::client {
class PosConnectionView;
class PosStore;
class PosWorkspace;
} // namespace pos::client

namespace printing {
class ReceiptPrinting;
}

namespace widgets {
class RequestValue;
class ShellPages;
struct DestinationContext;
} // namespace widgets

namespace shell {

class ShellAlertRouting;
class ShellBadges;
class ShellCommands;
class ShellFrame;
class ShellFramePresenter;
class ShellMessages;
class ShellPageFactory;
class ShellRecordOpener;
class ShellSidePage;
class ShellSignOut;
struct FrameActions;

class DesktopShell final : public QWidget, public ui::ShellOperations {
    Q_OBJECT
public:
    struct Options {
        /// Start the workspace (first refresh, poll, stream) at once; tests may start it later.
        bool startWorkspace = true;
        /// The build-time override of the layout class is used when set; otherwise the width.
        std::optional<bool> compact;
        cloud::Workspace::Options workspace;
        /// Makes the point-of-sale connection of the shell; empty: `pos::client::createPosConnection`
        /// with the desktop's own facilities. The shell owns and disposes of the result.
        std::function<pos::client::PosConnectionView*(core::Preferences&, pos::client::PosWorkspace*, QObject* parent)> posConnection;
        /// Whether this host prints receipts itself; empty: asked of the host.
        std::optional<bool> desktopHost;
    };
    DesktopShell(cloud::Api& api, domain::DesktopUpdates* updates, core::Preferences& preferences, Options options, QWidget* parent = nullptr);
    DesktopShell(cloud::Api& api, core::Preferences& preferences, Options options, QWidget* parent = nullptr);
    DesktopShell(cloud::Api& api, core::Preferences& preferences, QWidget* parent = nullptr);
    ~DesktopShell() override;

    /// The session whose services the shell shows.
    [[nodiscard]] ShellSession& session() const { return *m_session; }
    [[nodiscard]] cloud::Workspace& workspace() const { return m_session->workspace(); }
    [[nodiscard]] core::Preferences& preferences() const { return m_preferences; }
    /// The update checker handed down by the root view; none where the host has none.
    [[nodiscard]] domain::DesktopUpdates* updates() const { return m_updates; }

    // ----- owned services
    [[nodiscard]] pos::client::PosConnectionView* posConnection() const { return m_session->posConnection(); }
    /// The print bridge of a live point-of-sale connection; none for a stand-by view.
    [[nodiscard]] pos::print_bridge::PrintBridgeController* printBridge() const { return m_session->printBridge(); }
    /// The store of the nearest point-of-sale store scope above the shell, else that of the
    /// shell's own connection, else none.
    [[nodiscard]] pos::client::PosStore* posStore() const;
    [[nodiscard]] domain::DeliveryAlerts* alerts() const { return m_session->alerts(); }
    [[nodiscard]] domain::NotificationAudio* notificationAudio() const { return m_session->notificationAudio(); }
    [[nodiscard]] printing::ReceiptPrinting* receiptPrinting() const { return m_session->receiptPrinting(); }

    // ----- rights, sides and pages
    /// The workspace's access widened by the restaurant's point-of-sale options.
    [[nodiscard]] core::StaffAccess access() const;
    [[nodiscard]] bool can(domain::ShellDestination d) const;
    [[nodiscard]] std::optional<QString> userId() const;
    [[nodiscard]] std::vector<domain::ShellSide> sides() const;
    [[nodiscard]] bool hasBothSides() const override { return sides().size() == 2; }
    [[nodiscard]] domain::ShellSide side() const;
    [[nodiscard]] domain::ShellDestination selectedOn(domain::ShellSide side) const;
    [[nodiscard]] domain::ShellDestination selected() const { return selectedOn(side()); }
    [[nodiscard]] domain::Destinations rail() const { return domain::railDestinations(access(), side()); }
    [[nodiscard]] bool hasActiveTables() const { return m_session->hasActiveTables(); }
    [[nodiscard]] bool compact() const;
    /// The shell is not closing down.
    [[nodiscard]] bool isOpen() const { return !m_closed; }
    /// The messages side panel and its state.
    [[nodiscard]] ShellMessages& messages() const { return *m_messages; }
    /// The rail and bars around the pages.
    [[nodiscard]] ShellFrame& frame() const { return *m_frame; }
    /// The counts on the shell's entries.
    [[nodiscard]] ShellBadges& badges() const { return *m_badges; }
    /// Where the alerts take the user.
    [[nodiscard]] ShellAlertRouting& alertRouting() const { return *m_alertRouting; }
    /// Opens records (orders, conversations, marketplace settings, courier calls) on their pages.
    [[nodiscard]] ShellRecordOpener& records() const { return *m_records; }
    /// The sign-out of this session.
    [[nodiscard]] ShellSignOut& signOuts() const { return *m_signOut; }

    void setSide(domain::ShellSide side);
    void toggleSide();
    void showPaket();
    /// Makes `d` the page of `side` without asking the page it replaces, and shows the change.
    void choose(domain::ShellSide side, domain::ShellDestination d);

    // ----- navigation
    QCoro::Task<> go(domain::ShellDestination d);
    void navigate(int page) override;
    void callCourier(std::optional<QString> customerId) override;
    void openMessages(std::optional<QString> orderId) override;
    void openMessagesTab(std::optional<QString> orderId, std::optional<int> tab);
    void openMarketplaceSettings(const QString& connectionId) override;
    void openOrderRecord(const Json& order) override;
    void toggleMessages();
    void closeMessages();
    /// Goes to the orders page, acknowledges the order's alert and asks the page to open it.
    QCoro::Task<> openOrder(Json order);
    /// The hub administration as a settings page; completes with the page's result.
    QCoro::Task<std::optional<QVariant>> openHubAdmin();
    void refresh();
    /// Shows the pages and the frame for the shell's current state (a page is made again only
    /// when what it shows changed).
    void rebuild();

    // ----- sign-out
    void logout() override;

    // ----- keys
    /// The shell's keys and command palette.
    [[nodiscard]] ShellCommands& commands() const { return *m_commands; }
    /// The shell's own route is on top (no dialog, palette or pushed page above it).
    [[nodiscard]] bool routeOnTop() const;

    /// The page widget currently built for a side (null before it was visited).
    [[nodiscard]] QWidget* pageOf(domain::ShellSide side) const;
    /// Asks the page shown on `side` whether it may go (unsent input is lost with it).
    QCoro::Task<bool> canLeave(domain::ShellSide side);

Q_SIGNALS:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Shows the frame's new state: made again when its structure changed, else in place.
    void rebuildFrame();
    [[nodiscard]] FrameActions frameActions();
    void rememberSide(domain::ShellSide side);
    void setNavWide(bool wide);
    static QCoro::Task<bool> alwaysLeave();
    [[nodiscard]] bool messagesVisible() const;
    void publishScopes();
    /// A change of the alerts: rebuilds now, or right after the build under way.
    void alertsChanged();

    static QCoro::Task<> runGo(QPointer<DesktopShell> self, domain::ShellDestination d);

    cloud::Api& m_api;
    core::Preferences& m_preferences;
    domain::DesktopUpdates* m_updates = nullptr;
    Options m_options;
    std::unique_ptr<ShellSession> m_session;
    bool m_rebuilding = false;
    bool m_rebuildQueued = false;

    std::optional<domain::ShellSide> m_storedSide;
    std::map<domain::ShellSide, domain::ShellDestination> m_selectedBySide;
    std::set<domain::ShellSide> m_visitedSides;
    ShellMessages* m_messages = nullptr;
    ShellCommands* m_commands = nullptr;
    ShellRecordOpener* m_records = nullptr;
    ShellAlertRouting* m_alertRouting = nullptr;
    ShellSignOut* m_signOut = nullptr;
    std::unique_ptr<ShellPageFactory> m_pageFactory;
    std::unique_ptr<ShellBadges> m_badges;
    std::unique_ptr<ShellFramePresenter> m_framePresenter;
    bool m_navWide = false;
    bool m_closed = false;

    ui::ShellScope* m_shellScope = nullptr;
    ui::StaffAccessScope* m_accessScope = nullptr;
    widgets::ShellPages* m_pagesScope = nullptr;

    QVBoxLayout* m_root = nullptr;
    ShellFrame* m_frame = nullptr;
    QStackedWidget* m_sides = nullptr;
    std::map<domain::ShellSide, QPointer<ShellSidePage>> m_sideViews;
};

} // namespace shell
