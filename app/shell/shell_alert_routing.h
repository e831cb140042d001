#pragma once

// Where the delivery alerts and push notifications take the user: an alerted order opens on the
// orders page (or, gone from the active orders, its alert goes and the board shows), and the
// other alert actions (messages, announcements, integrations, statement) run once what lies above
// the shell (dialogs, pushed pages) has closed. A route that refuses to close keeps its place and
// the action waits for the next alert. It is apart from the shell because it only needs the
// shell's way to pages and the navigator above it, never the pages themselves.

#include "base/json.h"
#include "domain/shell_destinations.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class DeliveryAlerts;
struct DeliveryAlertActions;
} // namespace domain

namespace shell {

class ShellAlertRouting final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        /// The shell: what lies above it on its navigator is closed before an action.
        QWidget* shell = nullptr;
        /// Whether the shell is still open (not closing down).
        std::function<bool()> open;
        cloud::Workspace* workspace = nullptr;
        /// The session's alerts (made after the routing: asked when needed).
        std::function<domain::DeliveryAlerts*()> alerts;
        std::function<bool(domain::ShellDestination)> can;
        std::function<QCoro::Task<>(domain::ShellDestination)> go;
        /// Goes to the orders page and opens the order there.
        std::function<QCoro::Task<>(Json order)> openOrder;
        std::function<void(std::optional<QString> orderId)> openMessages;
        std::function<void()> openAnnouncements;
    };
    explicit ShellAlertRouting(Inputs inputs, QObject* parent = nullptr);

    /// The callbacks the delivery alerts and push routing use.
    [[nodiscard]] domain::DeliveryAlertActions actions();
    /// An alerted order: closes what lies above the shell, then opens the order when it is
    /// still active, else acknowledges its alert and shows the orders page.
    QCoro::Task<> openAlertOrder(std::optional<QString> orderId);
    /// Closes the routes pushed above the shell; false when one refused or the shell is gone.
    QCoro::Task<bool> closePushedRoutes();

private:
    [[nodiscard]] bool shellShown() const;
    static QCoro::Task<> runOpenAlertOrder(QPointer<ShellAlertRouting> self, std::optional<QString> orderId);
    static QCoro::Task<bool> runClosePushedRoutes(QPointer<ShellAlertRouting> self);
    static QCoro::Task<> afterClosingRoutes(QPointer<ShellAlertRouting> self, std::function<void(ShellAlertRouting&)> then);

    Inputs m_inputs;
    QPointer<QWidget> m_shell;
};

/// Whether `widget` is `ancestor` or lies inside it.
[[nodiscard]] bool holdsWidget(const QWidget* ancestor, const QWidget* widget);

} // namespace shell
