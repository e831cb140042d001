/*
 * Carries out the changes to one order that need a write, a question to the user, or both. Plain
 * steps build a path and a body from the order and call the workspace's mutate at once. Changes
 * that need input hand their editor a SendBody, so the editor does the write while it is open and
 * the caller awaits its result. Steps that only need a yes or no ask first and end without a write
 * when declined. Failures reach the caller as exceptions, and the state kept between calls is the
 * set of orders whose cancellation is being asked.
 */
#include "features/orders/order_decisions.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "cloud/workspace.h"
#include "domain/order_actions.h"
#include "features/orders/order_editors.h"
#include "cloud/api.h"
#include "ui/dialogs.h"
#include "ui/toasts.h"

#include <QPointer>
#include <QSet>

namespace features::orders {

namespace {

// A free coroutine, so path and body are copied into its own frame and live until the answer
// comes, whatever becomes of the SendBody that started it. The guard is tested before the write,
// and the workspace is not touched again after the await.
QCoro::Task<Json> post(QPointer<cloud::Workspace> workspace, QString path, Json body)
{
    if (!workspace)
        throw core::ApiException(core::apiText::sessionChanged);
    auto task = workspace->mutate(std::move(path), std::move(body));
    Json answer = co_await std::move(task);
    co_return answer;
}

// The workspace outlives every view of the signed-in shell; a guard still keeps a late editor
// from writing through a workspace that is gone.
SendBody sendTo(cloud::Workspace& workspace, QString path)
{
    QPointer<cloud::Workspace> guard(&workspace);
    // The lambda hands back post's task without awaiting it. It is therefore no coroutine itself,
    // and its captures need not outlive the call; a co_await in here would tie the running write
    // to the lifetime of the lambda object.
    return [guard, path](Json body) -> QCoro::Task<Json> { return post(guard, path, std::move(body)); };
}

} // namespace

QCoro::Task<std::optional<Json>> decideOrder(QWidget* context, cloud::Workspace& workspace, Json order, bool accept)
{
    auto request = decisionEditor(order, accept, sendTo(workspace, domain::decisionPath(workspace.root(), order)));
    auto task = ui::DialogService::current().editFields(context, std::move(request));
    auto result = co_await std::move(task);
    co_return result;
}

QCoro::Task<Json> markPrepared(cloud::Workspace& workspace, Json order)
{
    auto task = workspace.mutate(domain::orderPath(order) + QStringLiteral("/prepared"), domain::versionBody(order));
    Json answer = co_await std::move(task);
    co_return answer;
}

// The refusal is looked at and then passed on: selfDeliveryRefused may start a re-read of the
// restaurant, while the rethrow still gives the caller the failure to show.
QCoro::Task<std::optional<Json>> startSelfDelivery(QWidget* context, cloud::Workspace& workspace, Json order)
{
    ui::ConfirmRequest request;
    request.title = QStringLiteral("Kendim Götüreceğim");
    request.body = QStringLiteral("Siparişiniz sistemden çıkarılacak. Kendiniz teslimat yapıp Yola çıktı ve Teslim edildi'ye basmanız gerekecektir.");
    auto ask = ui::DialogService::current().confirm(context, request);
    const bool agreed = co_await std::move(ask);
    if (!agreed)
        co_return std::nullopt;
    QPointer<cloud::Workspace> guard(&workspace);
    try {
        auto task = workspace.mutate(domain::orderPath(order) + QStringLiteral("/self-delivery"), domain::versionBody(order));
        Json answer = co_await std::move(task);
        co_return answer;
    } catch (...) {
        // The workspace may have gone while the write was on its way, hence the test. The bare
        // throw must stay inside this handler, where it passes on the same exception with its
        // type.
        if (guard)
            selfDeliveryRefused(*guard, std::current_exception());
        throw;
    }
}

QCoro::Task<Json> advanceSelfDelivery(cloud::Workspace& workspace, Json order, QString status)
{
    auto task = workspace.mutate(domain::orderPath(order) + QStringLiteral("/self-delivery/status"), domain::selfDeliveryStepBody(order, status));
    Json answer = co_await std::move(task);
    co_return answer;
}

// A plain function that starts the refresh detached, because its callers stand in a catch handler,
// where co_await is not allowed. They do not learn when the refresh ends.
void selfDeliveryRefused(cloud::Workspace& workspace, std::exception_ptr error)
{
    const auto failure = core::failureAs<core::ApiException>(error);
    if (failure && failure->code() == domain::kSelfDeliveryDisabled)
        core::fireAndForget(workspace.refresh(), QStringLiteral("refresh after self delivery refusal"));
}

// The body names the order, not the phone number. False means that the user declined; a failed
// write throws, so the two cannot be mixed up.
QCoro::Task<bool> blockOrderSitePhone(QWidget* context, cloud::Workspace& workspace, QString orderId)
{
    ui::ConfirmRequest request;
    request.title = QStringLiteral("Numarayı engelle");
    request.body = QStringLiteral("Bu numara Sipariş Sitesi’nden sipariş veremez. Ayarlar › Sipariş Sitesi’nden kaldırabilirsiniz.");
    request.action = QStringLiteral("Engelle");
    request.danger = true;
    auto ask = ui::DialogService::current().confirm(context, request);
    const bool agreed = co_await std::move(ask);
    if (!agreed)
        co_return false;
    Json body = Json::object();
    body["orderId"] = core::toStd(orderId);
    auto task = workspace.mutate(workspace.root() + QStringLiteral("/order-site/blocked-phones"), std::move(body));
    co_await std::move(task);
    co_return true;
}

namespace {
QCoro::Task<std::optional<Json>> openEditor(QWidget* context, ui::FieldsRequest request)
{
    auto task = ui::DialogService::current().editFields(context, std::move(request));
    auto result = co_await std::move(task);
    co_return result;
}
} // namespace

// Not a coroutine: the request is built during the call and openEditor's task is returned. An
// exception while building therefore comes out of the call itself, not out of the await, so a
// caller has to keep both inside its try. The two functions below work the same way.
QCoro::Task<std::optional<Json>> editPreparation(QWidget* context, cloud::Workspace& workspace, Json order)
{
    return openEditor(context, preparationEditor(order, sendTo(workspace, domain::orderPath(order) + QStringLiteral("/preparation-time"))));
}

QCoro::Task<std::optional<Json>> splitOrder(QWidget* context, cloud::Workspace& workspace, Json order)
{
    return openEditor(context, splitEditor(order, sendTo(workspace, domain::orderPath(order) + QStringLiteral("/split"))));
}

QCoro::Task<std::optional<Json>> rateCourier(QWidget* context, cloud::Workspace& workspace, Json order)
{
    return openEditor(context, ratingEditor(order, sendTo(workspace, domain::orderPath(order) + QStringLiteral("/courier-rating"))));
}

namespace {

/// The orders whose cancellation is being asked right now (the conversation read, the editor open).
QSet<QString>& cancellationsInHand()
{
    // One set for the whole process, so a press on one view and a press on another for the same
    // order see each other. It has no lock and must be used from one thread.
    static QSet<QString> orders;
    return orders;
}

/// True when the restaurant's request to cancel the order is already in the center's conversation.
QCoro::Task<bool> cancellationStands(QPointer<cloud::Workspace> workspace, QString path)
{
    if (!workspace)
        throw core::ApiException(core::apiText::sessionChanged);
    auto reading = workspace->api().get(std::move(path));
    const Json messages = co_await std::move(reading);
    for (const Json& message : core::rows(messages)) {
        if (domain::isCancellationRequest(message))
            co_return true;
    }
    co_return false;
}

} // namespace

// Runs in four steps: mark the order, read its conversation, open the editor if no request stands,
// take the mark off. None is the result for a repeated press, a standing request, a closed view
// and a cancelled editor alike.
QCoro::Task<std::optional<Json>> requestCancellation(QWidget* context, cloud::Workspace& workspace, Json order)
{
    const QString orderId = core::textAt(order, "id");
    if (cancellationsInHand().contains(orderId))
        co_return std::nullopt; // a second press while the first is being asked
    // Marked before the first await. If a button is pressed twice, the first call inserts the id
    // and suspends on the read; the second then finds the id and leaves without opening another
    // editor.
    cancellationsInHand().insert(orderId);
    const QPointer<QWidget> view(context);
    std::optional<Json> result;
    std::exception_ptr failure;
    try {
        // A request stands while its order is open: the center has it, a second one would only
        // repeat it in the center's conversation.
        auto reading = cancellationStands(QPointer<cloud::Workspace>(&workspace), domain::cancellationThreadPath(order));
        const bool standing = co_await std::move(reading);
        if (standing) {
            if (view)
                ui::showToast(view, QStringLiteral("Bu sipariş için iptal talebi zaten gönderildi; merkezin yanıtını bekleyin."),
                              core::StatusTone::info);
        } else if (view) {
            auto editing = openEditor(view, cancellationEditor(order, sendTo(workspace, domain::orderPath(order) + QStringLiteral("/messages"))));
            result = co_await std::move(editing);
            if (result && view)
                ui::showToast(view, QStringLiteral("İptal talebi merkeze gönderildi."), core::StatusTone::success);
        }
    } catch (...) {
        // Kept and thrown again further down, so that the mark is taken off in one place after
        // success and failure. An id left in the set would block cancellation of that order for as
        // long as the program runs.
        failure = std::current_exception();
    }
    cancellationsInHand().remove(orderId);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace features::orders
