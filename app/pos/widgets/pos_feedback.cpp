/*
 * Routes short messages to whichever toast host or snack bar is in scope, and turns a store's
 * print failures into toasts. A failure signal reaches onFailure, which builds a PosFeedback for
 * the host and, when the store has a hub client, adds a retry action. Pressing it starts a
 * coroutine whose own failure comes back through PosFeedback::error.
 */
#include "pos/widgets/pos_feedback.h"

#include "base/async.h"
#include "pos/client/pos_store.h"
#include "pos/models/display_texts.h"
#include "ui/theme.h"
#include "ui/toasts.h"

namespace pos::kit {

PosFeedback::PosFeedback(const QWidget* context)
    : m_toasts(ui::ToastHost::maybeOf(context))
    , m_messenger(ui::SnackBarMessenger::maybeOf(context))
{
}

void PosFeedback::show(const QString& text, ui::StatusTone tone, std::optional<QString> actionLabel, std::function<void()> onAction) const
{
    if (m_toasts) {
        // A button needs both a label and a callback; with either missing, the toast shows text
        // and tone alone.
        if (actionLabel && onAction)
            m_toasts->addToast(text, actionLabel, std::move(onAction), tone);
        else
            m_toasts->addToast(text, std::nullopt, {}, tone);
        return;
    }
    if (m_messenger)
        m_messenger->showBar(text, ui::palette::dark);
}

void PosFeedback::error(QStringView what, std::exception_ptr failure) const
{
    show(reportPosFailure(what, failure), isPosVersionConflict(failure) ? ui::StatusTone::warning : ui::StatusTone::danger);
}

// ----- PosPrintFailureToasts ---------------------------------------------------------------

namespace {

QCoro::Task<void> retryJob(client::PosStore::HubApiPtr api, QString jobId, PosFeedback feedback)
{
    // The task runs detached, so a failure has to be caught and shown here. Its parameters are
    // taken by value and live in the coroutine frame across the await.
    try {
        co_await api->retryPrintJob(jobId);
    } catch (...) {
        feedback.error(u"print job retry", std::current_exception());
    }
}

} // namespace

PosPrintFailureToasts::PosPrintFailureToasts(QWidget* host, client::PosStore* store)
    : QObject(host)
    , m_host(host)
{
    setObjectName(QStringLiteral("pos-print-failure-toasts"));
    setStore(store);
}

client::PosStore* PosPrintFailureToasts::store() const
{
    return m_store;
}

void PosPrintFailureToasts::setStore(client::PosStore* store)
{
    // Null also equals m_store once the followed store has been deleted, because QPointer clears
    // itself. The second test lets that call through while a connection handle is still set, so
    // the handle is dropped.
    if (store == m_store && (store || !m_subscription))
        return;
    disconnect(m_subscription);
    m_subscription = {};
    m_store = store;
    if (store)
        m_subscription = connect(store, &client::PosStore::printFailed, this, &PosPrintFailureToasts::onFailure);
}

QString PosPrintFailureToasts::textOf(const PosHubPrintFailedEvent& event)
{
    QString text = event.message();
    // The test is for presence, so a check number of 0 would still be appended.
    if (event.checkNumber)
        text += QStringLiteral(" (Adisyon ") + QString::number(*event.checkNumber) + QLatin1Char(')');
    return text;
}

void PosPrintFailureToasts::onFailure(const PosHubPrintFailedEvent& event)
{
    if (!m_host)
        return;
    const PosFeedback feedback(m_host);
    client::PosStore::HubApiPtr api = m_store ? m_store->hubApi() : nullptr;
    if (!api) {
        feedback.show(textOf(event), ui::StatusTone::danger);
        return;
    }
    const QString jobId = event.jobId;
    QPointer<QWidget> host = m_host;
    // The press comes later than the event, so the action holds a guarded host pointer, not this.
    // If the host is gone by then, an empty PosFeedback swallows the message.
    feedback.show(textOf(event), ui::StatusTone::danger, QStringLiteral("Tekrar dene"), [api, jobId, host] {
        // The failure of the retry is shown where the toast was.
        core::fireAndForget(retryJob(api, jobId, host ? PosFeedback(host) : PosFeedback()), QStringLiteral("print job retry"));
    });
}

} // namespace pos::kit
