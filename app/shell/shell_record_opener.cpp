/*
 * Takes the shell to a page and then hands that page the record to show. The opening calls that
 * wait for a move run as static coroutines: they await the shell's `go`, check that the shell
 * still exists, is open and really landed on the page, and only then set a request value. Courier
 * calls work differently: they store a customer and a counter that `fill` copies into the pages'
 * values. `clear` drops the requests but leaves that courier prefill, which `afterManualOrder`
 * resets.
 */
#include "shell/shell_record_opener.h"

#include "base/async.h"
#include "base/text.h"
#include "cloud/marketplace_connection.h"
#include "cloud/order.h"
#include "domain/delivery_alerts.h"
#include "domain/order_facts.h"
#include "shell/desktop_shell.h"
#include "shell/shell_messages.h"

#include <algorithm>

namespace shell {

using domain::ShellSide;
using D = domain::ShellDestination;

namespace {

/// Runs `proceed` once `ask` let the shown page go.
QCoro::Task<void> afterLeaving(QCoro::Task<bool> ask, std::function<void()> proceed)
{
    // The answer may come much later, so `proceed` has to check for itself that what it captured
    // is still alive. A refusal simply ends the task.
    const bool leaves = co_await std::move(ask);
    if (leaves)
        proceed();
}

} // namespace

// The request values are children of the opener, and the opener is a child of the shell, so the
// plain pointers stay valid as long as the opener does.
ShellRecordOpener::ShellRecordOpener(DesktopShell& shell)
    : QObject(&shell)
    , m_shell(&shell)
    , m_orderToOpen(new widgets::RequestValue(this))
    , m_connectionToOpen(new widgets::RequestValue(this))
    , m_messagesTabRequest(new widgets::RequestValue(this))
    , m_messagesOrderRequest(new widgets::RequestValue(this))
{
}

void ShellRecordOpener::clear()
{
    m_orderToOpen->set(std::nullopt);
    m_connectionToOpen->set(std::nullopt);
    m_messagesTabRequest->set(std::nullopt);
    m_messagesOrderRequest->set(std::nullopt);
}

void ShellRecordOpener::fill(widgets::ShellPages::Values& values) const
{
    // The requests are passed as pointers, so a page that already holds them sees later requests.
    // The courier prefill below is copied, so a change to it reaches the pages only when the
    // values are filled again.
    values.orderToOpen = m_orderToOpen;
    values.connectionToOpen = m_connectionToOpen;
    values.messagesTabRequest = m_messagesTabRequest;
    values.messagesOrderRequest = m_messagesOrderRequest;
    values.courierCustomerId = m_courierCustomerId;
    values.courierRequests = m_courierRequests;
}

QCoro::Task<> ShellRecordOpener::openOrder(Json order)
{
    // The work is in a static function holding guarded pointers because the shell and this object
    // can be destroyed while the move is awaited; a member coroutine would resume on a dangling
    // `this`.
    return runOpenOrder(m_shell, QPointer<ShellRecordOpener>(this), std::move(order));
}

QCoro::Task<> ShellRecordOpener::runOpenOrder(QPointer<DesktopShell> shell, QPointer<ShellRecordOpener> self, Json order)
{
    if (!shell || !self)
        co_return;
    auto moving = shell->go(D::orders);
    co_await std::move(moving);
    // The move can end elsewhere, for instance when the shown page refuses to give way. The
    // order's alert is then left unacknowledged and no request is set.
    if (!shell || !self || !shell->isOpen() || shell->selected() != D::orders)
        co_return;
    // The id has to be read before the order is moved into the request on the next line.
    shell->alerts()->acknowledge(cloud::Order::readAny(order).id);
    self->m_orderToOpen->request(std::move(order));
}

void ShellRecordOpener::openMessagesTab(std::optional<QString> orderId, std::optional<int> tab)
{
    DesktopShell* shell = m_shell;
    if (!shell || !shell->can(D::messages))
        return;
    // Compact layouts have no panel beside the page, so the messages page itself is opened and
    // gets its requests after the move.
    if (shell->compact()) {
        auto task = runMessagesPage(shell, QPointer<ShellRecordOpener>(this), std::move(orderId), tab);
        core::fireAndForget(std::move(task), QStringLiteral("messages page"));
        return;
    }
    shell->showPaket();
    shell->messages().show(std::move(orderId), tab);
    // When the messages page is already the selected one, it is asked for the tab as well as the
    // panel.
    if (tab && shell->selected() == D::messages)
        m_messagesTabRequest->request(Json(1));
    shell->rebuild();
}

QCoro::Task<> ShellRecordOpener::runMessagesPage(QPointer<DesktopShell> shell, QPointer<ShellRecordOpener> self, std::optional<QString> orderId,
                                                 std::optional<int> tab)
{
    if (!shell || !self)
        co_return;
    auto moving = shell->go(D::messages);
    co_await std::move(moving);
    if (!shell || !self || !shell->isOpen() || shell->selected() != D::messages)
        co_return;
    // The two requests are independent: a call may set one, both or neither, and then the page
    // just opens.
    if (tab)
        self->m_messagesTabRequest->request(Json(1));
    if (orderId)
        self->m_messagesOrderRequest->request(Json(core::toStd(*orderId)));
}

void ShellRecordOpener::openMarketplaceSettings(const QString& connectionId)
{
    if (!m_shell)
        return;
    auto task = runMarketplaceSettings(m_shell, QPointer<ShellRecordOpener>(this), connectionId);
    core::fireAndForget(std::move(task), QStringLiteral("marketplace settings"));
}

QCoro::Task<> ShellRecordOpener::runMarketplaceSettings(QPointer<DesktopShell> shell, QPointer<ShellRecordOpener> self, QString connectionId)
{
    if (!shell || !self)
        co_return;
    auto moving = shell->go(D::integrations);
    co_await std::move(moving);
    if (!shell || !self || !shell->isOpen() || shell->selected() != D::integrations)
        co_return;
    // The id is always sent. The label and the record are added only if the workspace knows the
    // connection, which is looked up after the move so that the list is current. An unknown "c9"
    // sends just {"connectionId": "c9"}.
    Json request = Json::object();
    request["connectionId"] = core::toStd(connectionId);
    const auto& connections = shell->workspace().connections();
    const auto known = std::find_if(connections.begin(), connections.end(),
                                    [&](const cloud::MarketplaceConnection& c) { return c.id == connectionId; });
    if (known != connections.end()) {
        request["label"] = core::toStd(domain::connectionLabel(*known));
        // The settings page writes the connection back as the cloud sent it.
        request["connection"] = known->raw;
    }
    self->m_connectionToOpen->request(request);
}

void ShellRecordOpener::prefillCourier(std::optional<QString> customerId)
{
    m_courierCustomerId = std::move(customerId);
    // The counter makes each prefill distinct: asking for the same customer twice leaves the id
    // unchanged but takes the count from 1 to 2.
    ++m_courierRequests;
}

void ShellRecordOpener::callCourier(std::optional<QString> customerId)
{
    DesktopShell* shell = m_shell;
    if (!shell || !shell->can(D::courier))
        return;
    // The courier page is already chosen and no customer is given, so the side is only brought to
    // the front and whatever was typed there stays.
    if (shell->selectedOn(ShellSide::paket) == D::courier && !customerId) {
        shell->showPaket();
        return;
    }
    if (shell->selectedOn(ShellSide::paket) == D::courier && customerId && shell->pageOf(ShellSide::paket)) {
        // The courier page is asked before it is prefilled with another customer, also while
        // the salon side is shown: its unsent order lives on behind it.
        const QPointer<ShellRecordOpener> self(this);
        auto task = afterLeaving(shell->canLeave(ShellSide::paket), [self, customerId] {
            if (!self || !self->m_shell)
                return;
            // The prefill is stored before the rebuild, so that the rebuild can already pick up
            // the new customer.
            self->prefillCourier(customerId);
            self->m_shell->rebuild();
            self->m_shell->showPaket();
        });
        core::fireAndForget(std::move(task), QStringLiteral("courier page"));
        return;
    }
    // Reached when the courier page is not the chosen one, or is chosen but not made yet. Without
    // a customer this also wipes an earlier prefill, so the page does not open on the previous
    // customer.
    prefillCourier(std::move(customerId));
    shell->choose(ShellSide::paket, D::courier);
    shell->showPaket();
}

void ShellRecordOpener::afterManualOrder()
{
    // Cleared before the move and even when the shell is gone, so the finished order's customer is
    // not offered again. The counter stays as it is.
    m_courierCustomerId.reset();
    if (m_shell)
        m_shell->choose(ShellSide::paket, D::orders);
}

} // namespace shell
