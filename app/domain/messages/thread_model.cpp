/*
 * Polls one order's message thread and lets the user write to it. A load reads the messages and
 * the order, and publishes both only when the messages pass the check against the conversation.
 * Two flags govern loads: m_inFlight keeps them from overlapping, and m_loadAgain queues one more
 * after a write. A send reads the order afresh, posts, reloads the thread and then calls
 * m_onChange. These coroutines are static and test their guarded pointer after waiting, since the
 * model may be gone or disposed by then.
 */
#include "domain/messages/thread_model.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/messages/conversation_feed.h"
#include "domain/order_facts.h"

#include <algorithm>

namespace domain {

bool orderThreadClosed(const Json& conversation, const Json& order)
{
    if (!core::field(conversation, "closedAt").is_null())
        return true;
    // An empty order means that none has been loaded yet, as m_order starts as an empty object.
    // The thread then counts as open instead of flashing closed before the first answer.
    if (!order.is_object() || order.empty())
        return false;
    return !activeOrder(order);
}

bool isClosedConversationError(std::exception_ptr error)
{
    const auto failure = core::failureAs<core::ApiException>(error);
    // Status and code must both match. A 409 with another code is an ordinary failure, which
    // runSend shows as an error without closing the thread.
    return failure && failure->statusCode() == 409
           && (failure->code() == QLatin1String("CONVERSATION_CLOSED") || failure->code() == QLatin1String("ORDER_CONVERSATION_CLOSED"));
}

bool centerSender(const Json& message)
{
    return core::codeIs(core::field(message, "senderRole"), "CENTER_STAFF") || core::codeIs(core::field(message, "senderRole"), "GLOBAL_ADMIN");
}

std::optional<std::vector<Json>> verifiedMessages(const Json& answer, const Json& conversation)
{
    std::vector<Json> kept = core::rows(answer);
    for (const Json& message : kept) {
        if (!messageBelongs(message, conversation))
            return std::nullopt;
    }
    // Counted too: an answer element that is not an object is dropped by `rows`.
    if (answer.is_array() && kept.size() != answer.size())
        return std::nullopt;
    // Times are compared as text, which needs one fixed-width format: "09:59" sorts before
    // "10:00", but "9:59" would sort after it. Messages with equal times keep the answer's order.
    // runMarkRead relies on this sort when it takes the last element as the newest.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Json& a, const Json& b) { return core::textAt(a, "createdAt") < core::textAt(b, "createdAt"); });
    return kept;
}

QString orderPath(const QString& orderId)
{
    return QStringLiteral("/orders/") + encodeUriComponent(orderId);
}

ThreadModel::ThreadModel(cloud::Workspace& workspace, Json conversation, QObject* parent)
    : QObject(parent)
    , m_workspace(&workspace)
    , m_conversation(std::move(conversation))
{
    // Loads at once, so that the first messages do not wait for the timer's first tick after
    // kPollMs.
    reload();
    m_timer = new core::Timer(this);
    connect(m_timer, &core::Timer::timeout, this, [this] { reload(); });
    m_timer->startPeriodic(kPollMs);
    m_subscription = connect(&workspace, &cloud::Workspace::realtimeEvent, this, [this](const Json& event) {
        // m_conversation is read when the event arrives, so the filter follows a record replaced
        // by setConversation. Events of other orders are ignored.
        if (core::codeIs(core::field(event, "type"), "order.message.created")
            && core::textOf(core::field(core::field(event, "payload"), "orderId")) == core::textAt(m_conversation, "orderId"))
            reload();
    });
}

ThreadModel::~ThreadModel()
{
    dispose();
}

QString ThreadModel::conversationId() const
{
    return core::textAt(m_conversation, "id");
}

bool ThreadModel::showsClosed() const
{
    // m_closed is set when a send finds the thread closed, and nothing in this class resets it.
    // The footer then stays closed whatever later loads bring.
    return m_closed || orderThreadClosed(m_conversation, m_order);
}

bool ThreadModel::canCompose() const
{
    // Judged by the order of the last load, which may be some seconds old. runSend therefore
    // checks again with a fresh one.
    return !m_sending && m_workspace && m_workspace->online() && canSend(m_conversation, m_order);
}

bool ThreadModel::ownMessage(const Json& message) const
{
    if (!m_workspace)
        return false;
    const QString me = core::textAt(m_workspace->api().user(), "id");
    // Without the empty check, a message lacking senderUserId would match a missing user id and
    // pass as the user's own.
    return !me.isEmpty() && core::textAt(message, "senderUserId") == me;
}

std::vector<Json> ThreadModel::incomingMessages() const
{
    std::vector<Json> incoming;
    for (const Json& message : m_messages) {
        if (!ownMessage(message))
            incoming.push_back(message);
    }
    return incoming;
}

void ThreadModel::setConversation(Json conversation)
{
    if (conversation == m_conversation)
        return;
    m_conversation = std::move(conversation);
    Q_EMIT changed();
}

QCoro::Task<void> ThreadModel::load()
{
    return runLoad(QPointer<ThreadModel>(this), false);
}

QCoro::Task<void> ThreadModel::loadAfterWrite()
{
    return runLoad(QPointer<ThreadModel>(this), true);
}

void ThreadModel::reload()
{
    core::fireAndForget(load(), QStringLiteral("order thread"));
}

QCoro::Task<void> ThreadModel::runLoad(QPointer<ThreadModel> self, bool afterWrite)
{
    if (!self || self->m_disposed || !self->m_workspace)
        co_return;
    // A poll that meets a running load is simply dropped. A load after a write leaves a flag
    // instead, and several writes during one load share a single follow-up. The caller's wait ends
    // here, before that follow-up has run.
    if (self->m_inFlight) {
        if (afterWrite)
            self->m_loadAgain = true;
        co_return;
    }
    self->m_inFlight = true;
    QPointer<cloud::Api> api(&self->m_workspace->api());
    // A copy, because setConversation may replace the member during the waits, and the answer must
    // be checked against the conversation it was requested for.
    const Json conversation = self->m_conversation;
    std::exception_ptr failure;
    std::vector<Json> messages;
    Json order;
    try {
        auto thread = api->request(threadPath(conversation));
        auto orderRead = api->request(orderPath(core::textAt(conversation, "orderId")));
        const Json answer = co_await std::move(thread);
        order = co_await std::move(orderRead);
        auto verified = verifiedMessages(answer, conversation);
        if (!verified)
            throw core::ApiException(kThreadVerifyFailed);
        messages = std::move(*verified);
    } catch (...) {
        failure = std::current_exception();
    }
    // A disposed model publishes nothing: the answer is discarded and no signal is sent.
    if (!self || self->m_disposed) {
        if (self)
            self->m_inFlight = false;
        co_return;
    }
    if (failure) {
        // A thread on screen stays as it is; a fault is logged all the same.
        const QString message = core::reportFailure(u"message thread read", failure);
        // The error is shown only while nothing has loaded. After that, a failed poll leaves the
        // messages in place and sets no error.
        if (!self->m_loaded)
            self->m_error = message;
        self->m_loading = false;
        self->m_inFlight = false;
        Q_EMIT self->changed();
        // A slot connected to changed may have destroyed the model, so self is tested again before
        // its members are read.
        if (self && self->m_loadAgain) {
            self->m_loadAgain = false;
            self->reload();
        }
        co_return;
    }
    // Must be computed before the move below. Going from 12 messages to 13 counts as growth, and
    // so does a first load from 0 to 5; an equal count with different contents does not.
    const bool grew = messages.size() > self->m_messages.size();
    self->m_messages = std::move(messages);
    self->m_order = core::obj(order);
    self->m_loading = false;
    self->m_loaded = true;
    self->m_error.reset();
    // Cleared before the signals, so that a slot asking for a reload starts one instead of being
    // dropped.
    self->m_inFlight = false;
    Q_EMIT self->changed();
    if (self)
        Q_EMIT self->orderLoaded(self->m_order);
    if (self && grew)
        Q_EMIT self->grew();
    if (self && self->m_loadAgain) {
        self->m_loadAgain = false;
        self->reload();
    }
}

QCoro::Task<bool> ThreadModel::send(QString text)
{
    return runSend(QPointer<ThreadModel>(this), std::move(text));
}

QCoro::Task<bool> ThreadModel::runSend(QPointer<ThreadModel> self, QString text)
{
    const QString body = text.trimmed();
    // The length is measured after trimming and in UTF-16 units, so most emoji count as two. A
    // text of 1000 units passes and one of 1001 is refused.
    if (!self || self->m_disposed || self->m_sending || body.isEmpty() || body.size() > kMessageMaxLength || !self->m_workspace)
        co_return false;
    self->m_sending = true;
    Q_EMIT self->changed();
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    const Json conversation = self->m_conversation;
    const QString orderId = core::textAt(conversation, "orderId");
    bool posted = false;
    try {
        auto fresh = workspace->api().request(orderPath(orderId));
        const Json order = core::obj(co_await std::move(fresh));
        if (!self || !workspace)
            co_return false;
        // Closed since the last load: nothing is posted, and the reload brings the order's new
        // state to the view.
        if (orderThreadClosed(conversation, order)) {
            self->m_closed = true;
            self->m_sending = false;
            self->reload();
            Q_EMIT self->changed();
            co_return false;
        }
        // Thrown into the catch below, so a changed participant or state takes the same path as a
        // failed post and ends up in m_error.
        if (!canSend(conversation, order))
            throw core::ApiException(kThreadParticipantChanged);
        Json payload = Json::object();
        payload["body"] = core::toStd(body);
        payload["channel"] = core::toStd(core::textAt(conversation, "channel"));
        payload["expectedParticipantId"] = core::toStd(core::textAt(conversation, "participantId"));
        auto write = workspace->mutate(orderPath(orderId) + QStringLiteral("/messages"), payload);
        co_await std::move(write);
        posted = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return false;
        // The server can still refuse a thread that closed between the order check and the post.
        // That counts as closing, not as an error.
        if (isClosedConversationError(failure)) {
            self->m_closed = true;
            self->reload();
        } else {
            self->m_error = core::reportFailure(u"message send", failure);
        }
        self->m_sending = false;
        Q_EMIT self->changed();
        co_return false;
    }
    if (!self || self->m_disposed)
        co_return posted;
    // Emitted before the reload, so the composer empties as soon as the post succeeds. m_sending
    // stays true until the reload returns, which holds back a second send.
    Q_EMIT self->sent();
    if (!self)
        co_return posted;
    auto again = self->loadAfterWrite();
    co_await std::move(again);
    if (!self)
        co_return posted;
    if (self->m_onChange)
        self->m_onChange();
    self->m_sending = false;
    Q_EMIT self->changed();
    Q_EMIT self->grew();
    co_return posted;
}

QCoro::Task<void> ThreadModel::markRead()
{
    return runMarkRead(QPointer<ThreadModel>(this));
}

QCoro::Task<void> ThreadModel::runMarkRead(QPointer<ThreadModel> self)
{
    if (!self || self->m_disposed || self->m_messages.empty() || self->m_marking || !self->m_workspace)
        co_return;
    self->m_marking = true;
    Q_EMIT self->changed();
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    const Json conversation = self->m_conversation;
    Json body = Json::object();
    body["channel"] = core::toStd(core::textAt(conversation, "channel"));
    body["participantId"] = core::toStd(core::textAt(conversation, "participantId"));
    // The list is sorted oldest first, so the mark reaches up to the newest message held now. The
    // check for an empty list above is what makes back() valid.
    body["throughMessageId"] = core::toStd(core::textAt(self->m_messages.back(), "id"));
    try {
        auto write = workspace->api().mutate(orderPath(core::textAt(conversation, "orderId")) + QStringLiteral("/messages/read"), body);
        co_await std::move(write);
        if (workspace) {
            auto unread = workspace->refreshUnread();
            co_await std::move(unread);
        }
        if (self && self->m_onChange)
            self->m_onChange();
    } catch (...) {
        // The failure ends here as m_error. The caller of markRead sees a normal finish and has to
        // look at error().
        if (self)
            self->m_error = core::reportFailure(u"marking messages read");
    }
    if (!self)
        co_return;
    self->m_marking = false;
    Q_EMIT self->changed();
}

Json ThreadModel::reportBody(const Json& values)
{
    Json body = Json::object();
    body["contentType"] = "ORDER_MESSAGE";
    body["contentId"] = core::toStd(core::textOf(core::field(values, "contentId")));
    body["reason"] = core::toStd(core::textOf(core::field(values, "reason")));
    const QString details = core::textOf(core::field(values, "details")).trimmed();
    // Details of blanks only are left out of the body, while " spam " is sent as "spam".
    if (!details.isEmpty())
        body["details"] = core::toStd(details);
    body["blockSender"] = false;
    return body;
}

// Unlike send and markRead, this lets a failure reach the caller and changes no member. After the
// wait it uses only locals, so it does not depend on the model still existing.
QCoro::Task<Json> ThreadModel::report(Json values)
{
    QPointer<cloud::Workspace> workspace = m_workspace;
    if (!workspace)
        throw core::ApiException(core::apiText::somethingWrong);
    const Json body = reportBody(values);
    auto write = workspace->mutate(QStringLiteral("/communication-safety/reports"), body);
    co_return co_await std::move(write);
}

void ThreadModel::dispose()
{
    if (m_disposed)
        return;
    // Running requests are not cancelled; their coroutines see this flag when they resume. The
    // destructor calls dispose again, and the early return makes that second call harmless.
    m_disposed = true;
    if (m_timer)
        m_timer->stop();
    disconnect(m_subscription);
}

} // namespace domain
