/*
 * Carries out the delivery alerts' actions after closing the routes that lie above the shell. The
 * callbacks from actions start coroutines that first wait for closePushedRoutes and go on only
 * when it answers true and the shell is still open. An order is then looked up among the
 * workspace's active orders, and the other actions run through the functions in the inputs. The
 * coroutine bodies are static and hold this object through a QPointer, because it or the shell can
 * be destroyed during any wait.
 */
#include "shell/shell_alert_routing.h"

#include "base/async.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QWidget>

#include <coroutine>

namespace shell {

using D = domain::ShellDestination;

namespace {

/// Lets the event loop run once: what was closed is gone before the caller goes on.
class NextTurn {
public:
    NextTurn() = default;
    bool await_ready() const noexcept { return false; }
    // The resume is queued, not called here, so the coroutine continues from the event loop after
    // the current call stack has unwound.
    void await_suspend(std::coroutine_handle<> handle)
    {
        QMetaObject::invokeMethod(
            qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

// Walks up the parent chain starting at the widget itself, so a widget holds itself; a null widget
// gives false.
bool holdsWidget(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

ShellAlertRouting::ShellAlertRouting(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_shell(m_inputs.shell)
{
}

// The weak shell pointer is tested first, so neither the open callback nor isVisible is reached
// once the shell is destroyed.
bool ShellAlertRouting::shellShown() const
{
    return m_shell && m_inputs.open() && m_shell->isVisible();
}

QCoro::Task<> ShellAlertRouting::openAlertOrder(std::optional<QString> orderId)
{
    return runOpenAlertOrder(QPointer<ShellAlertRouting>(this), std::move(orderId));
}

QCoro::Task<> ShellAlertRouting::runOpenAlertOrder(QPointer<ShellAlertRouting> self, std::optional<QString> orderId)
{
    if (!self)
        co_return;
    auto closing = self->closePushedRoutes();
    const bool clear = co_await std::move(closing);
    // The wait may have outlived this object or the shell, so both are tested again before the
    // inputs are used.
    if (!clear || !self || !self->m_inputs.open())
        co_return;
    if (orderId) {
        for (const cloud::Order& order : self->m_inputs.workspace->orders()) {
            if (order.id == *orderId) {
                // Copied out of the workspace's list, which may change while the order is being
                // opened.
                Json found = order.raw;
                auto opening = self->m_inputs.openOrder(std::move(found));
                co_await std::move(opening);
                co_return;
            }
        }
        // No longer among the active orders: the alert goes, the board shows instead.
        self->m_inputs.alerts()->acknowledge(*orderId);
    }
    // Reached when no order was asked for or the asked one is no longer active.
    auto moving = self->m_inputs.go(D::orders);
    co_await std::move(moving);
}

QCoro::Task<bool> ShellAlertRouting::closePushedRoutes()
{
    return runClosePushedRoutes(QPointer<ShellAlertRouting>(this));
}

QCoro::Task<bool> ShellAlertRouting::runClosePushedRoutes(QPointer<ShellAlertRouting> self)
{
    if (!self || !self->shellShown())
        co_return false;
    ui::Navigator* navigator = ui::Navigator::of(self->m_shell);
    // With a depth of 1 there is only the first page, so nothing can lie above the shell and no
    // turn of the event loop is needed.
    if (!navigator || navigator->depth() < 2)
        co_return true;
    // Pops from the top until the shell's own route or the first page is reached. With the shell
    // in the first page and a dialog over a pushed page, the depth goes 3, 2, 1 and the loop ends.
    // Both pointers are tested on each round because a pop can destroy their objects.
    while (self && self->m_shell && navigator->depth() > 1) {
        ui::Route* top = navigator->top();
        if (top && top->view() && holdsWidget(top->view(), self->m_shell))
            break; // the shell's own route
        // A route that refuses has asked its own question (unsaved changes…): leave it be.
        if (!navigator->maybePop())
            co_return false;
    }
    NextTurn turn;
    co_await turn;
    // Closing routes and the extra turn can end the session, so success is judged by the state
    // now, not by the pops.
    co_return self && self->shellShown();
}

QCoro::Task<> ShellAlertRouting::afterClosingRoutes(QPointer<ShellAlertRouting> self, std::function<void(ShellAlertRouting&)> then)
{
    if (!self)
        co_return;
    auto closing = self->closePushedRoutes();
    const bool clear = co_await std::move(closing);
    if (clear && self && self->m_inputs.open())
        then(*self);
}

// The callbacks may be kept longer than this object: each tests the weak pointer, directly or in
// afterClosingRoutes, and does nothing once it is null.
domain::DeliveryAlertActions ShellAlertRouting::actions()
{
    const QPointer<ShellAlertRouting> self(this);
    const auto later = [self](std::function<void(ShellAlertRouting&)> then) {
        auto task = afterClosingRoutes(self, std::move(then));
        core::fireAndForget(std::move(task), QStringLiteral("alert action"));
    };
    domain::DeliveryAlertActions actions;
    actions.openOrder = [self](const QString& orderId) {
        if (!self)
            return;
        auto task = self->openAlertOrder(orderId);
        core::fireAndForget(std::move(task), QStringLiteral("open alerted order"));
    };
    actions.openOrders = [self] {
        if (!self)
            return;
        auto task = self->openAlertOrder(std::nullopt);
        core::fireAndForget(std::move(task), QStringLiteral("open orders"));
    };
    actions.openOrderMessages = [later](const std::optional<QString>& orderId) {
        later([orderId](ShellAlertRouting& routing) { routing.m_inputs.openMessages(orderId); });
    };
    actions.openAnnouncements = [later] { later([](ShellAlertRouting& routing) { routing.m_inputs.openAnnouncements(); }); };
    // Permission is asked before anything closes, so a user who may not open the page keeps the
    // dialogs and pages in front.
    actions.openIntegrations = [self, later] {
        if (self && self->m_inputs.can(D::integrations))
            later([](ShellAlertRouting& routing) { core::fireAndForget(routing.m_inputs.go(D::integrations)); });
    };
    actions.canOpenIntegrations = [self] { return self && self->m_inputs.can(D::integrations); };
    actions.openStatement = [self, later] {
        if (self && self->m_inputs.can(D::statement))
            later([](ShellAlertRouting& routing) { core::fireAndForget(routing.m_inputs.go(D::statement)); });
    };
    return actions;
}

} // namespace shell
