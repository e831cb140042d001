/*
 * Keeps the restaurant's conversations and the announcements as two lists that are read together.
 * The constructor starts the first read; a periodic timer and two kinds of realtime event repeat
 * it. All reads pass through `runLoad`, where `m_busy` lets one run at a time and `m_loadAgain`
 * remembers that a write needs a fresh one. Marking an announcement as read writes first, then
 * refreshes the workspace's unread state and the feed.
 */
#include "domain/messages/conversation_feed.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/center_name.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_facts.h"

namespace domain {

bool courierConversation(const Json& conversation)
{
    return core::codeIs(core::field(conversation, "channel"), "RESTAURANT_COURIER");
}

QString participantName(const Json& conversation)
{
    if (courierConversation(conversation)) {
        const QString name = core::textAt(core::objAt(conversation, "courier"), "fullName");
        return name.isEmpty() ? QStringLiteral("Kurye") : name;
    }
    return core::centerDisplayName(core::objAt(conversation, "center"));
}

// Works on a copy, so the workspace's own center record keeps its name while the thread shows the
// participant's.
Json threadCenter(const Json& workspaceCenter, const Json& conversation)
{
    Json copy = core::obj(workspaceCenter);
    copy["name"] = core::toStd(participantName(conversation));
    return copy;
}

qint64 unreadCountOf(const Json& conversation)
{
    return core::integer(core::field(conversation, "unreadMessageCount"), 0);
}

// Unread conversations come first; within the unread and the read group the order of the answer is
// kept.
std::vector<Json> orderConversations(const Json& answer, const QString& restaurantId)
{
    std::vector<Json> unread;
    std::vector<Json> read;
    for (Json& record : core::rows(answer)) {
        if (core::textOf(core::field(core::objAt(record, "restaurant"), "id")) != restaurantId)
            continue;
        const qint64 count = unreadCountOf(record);
        if (count > 0)
            unread.push_back(std::move(record));
        else if (count == 0)
            read.push_back(std::move(record));
    }
    for (Json& record : read)
        unread.push_back(std::move(record));
    return unread;
}

// The code, the participant and the last message are joined with spaces and folded like the search
// text, so one search covers all three. An empty search matches everything.
bool conversationMatches(const Json& conversation, const QString& search)
{
    if (search.isEmpty())
        return true;
    const QString haystack = core::textAt(conversation, "displayCode") + QLatin1Char(' ') + participantName(conversation) + QLatin1Char(' ')
                             + core::textAt(core::objAt(conversation, "lastMessage"), "body");
    return core::searchKey(haystack).contains(core::searchKey(search));
}

QString announcementReadPath(const QString& id)
{
    return QStringLiteral("/broadcast-notifications/") + encodeUriComponent(id) + QStringLiteral("/read");
}

// The unread state is refreshed only after the write has been answered, as an earlier refresh
// could still count this announcement. A failed write leaves through the exception and skips the
// refresh. The guarded pointer is tested again because the workspace may close during the wait.
QCoro::Task<void> markAnnouncementRead(QPointer<cloud::Workspace> workspace, QString id)
{
    if (!workspace)
        co_return;
    QPointer<cloud::Api> api(&workspace->api());
    const QString path = announcementReadPath(id);
    const Json body = Json::object();
    auto write = api->mutate(path, body);
    co_await std::move(write);
    if (!workspace || workspace->disposed())
        co_return;
    auto unread = workspace->refreshUnread();
    co_await std::move(unread);
}

// --- ConversationFeed ------------------------------------------------------------------------

ConversationFeed::ConversationFeed(cloud::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(&workspace)
{
    reload();
    m_timer = new core::Timer(this);
    connect(m_timer, &core::Timer::timeout, this, [this] { reload(); });
    m_timer->startPeriodic(kPollMs);
    // These events bring the next read forward instead of leaving it to the timer.
    m_subscription = connect(&workspace, &cloud::Workspace::realtimeEvent, this, [this](const Json& event) {
        if (core::codeIs(core::field(event, "type"), "order.message.created")
            || core::codeIs(core::field(event, "type"), "broadcast-notification.published"))
            reload();
    });
}

ConversationFeed::~ConversationFeed()
{
    dispose();
}

int ConversationFeed::unreadBroadcasts() const
{
    int count = 0;
    for (const Json& announcement : m_announcements)
        count += core::field(announcement, "readAt").is_null() ? 1 : 0;
    return count;
}

int ConversationFeed::unreadConversations() const
{
    int count = 0;
    for (const Json& conversation : m_conversations)
        count += unreadCountOf(conversation) > 0 ? 1 : 0;
    return count;
}

// Returns a copy, which stays valid when a later read replaces the list.
std::optional<Json> ConversationFeed::conversation(const QString& id) const
{
    for (const Json& record : m_conversations) {
        if (core::textAt(record, "id") == id)
            return record;
    }
    return std::nullopt;
}

QCoro::Task<void> ConversationFeed::load()
{
    return runLoad(QPointer<ConversationFeed>(this), false);
}

void ConversationFeed::reload()
{
    core::fireAndForget(load(), QStringLiteral("conversation feed"));
}

// Unlike `reload()`, this is not dropped while a read is running: that read may have been sent
// before the write and would show the old state.
void ConversationFeed::reloadAfterWrite()
{
    core::fireAndForget(runLoad(QPointer<ConversationFeed>(this), true), QStringLiteral("conversation feed"));
}

QCoro::Task<void> ConversationFeed::runLoad(QPointer<ConversationFeed> self, bool afterWrite)
{
    if (!self || self->m_disposed || !self->m_workspace)
        co_return;
    // However many writes arrive during one read, they lead to a single further read; plain
    // reloads are dropped.
    if (self->m_busy) {
        if (afterWrite)
            self->m_loadAgain = true;
        co_return;
    }
    self->m_busy = true;
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    QPointer<cloud::Api> api(&workspace->api());
    // Taken before the wait, because the workspace may be gone when the answers arrive.
    const QString restaurantId = workspace->restaurantId();
    std::exception_ptr failure;
    Json conversationsAnswer;
    Json announcementsAnswer;
    try {
        auto conversations = api->request(QStringLiteral("/orders/conversations"));
        auto announcements = api->request(QStringLiteral("/broadcast-notifications"));
        // Both answers must arrive before either list is replaced. If one read fails, both lists
        // stay as they were and only the error is set.
        conversationsAnswer = co_await std::move(conversations);
        announcementsAnswer = co_await std::move(announcements);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (self->m_disposed) {
        self->m_busy = false;
        co_return;
    }
    if (failure) {
        self->m_loading = false;
        self->m_error = core::reportFailure(u"conversations read", failure);
    } else {
        self->m_conversations = orderConversations(conversationsAnswer, restaurantId);
        self->m_announcements = core::rows(announcementsAnswer);
        self->m_loading = false;
        self->m_loaded = true;
        self->m_error.reset();
    }
    // Released before the signal and the follow-up, since `reload()` would otherwise stop at the
    // busy test.
    self->m_busy = false;
    Q_EMIT self->changed();
    // `self` is tested once more because a listener of `changed()` may have destroyed the feed.
    if (self && self->m_loadAgain && !self->m_disposed) {
        self->m_loadAgain = false;
        self->reload();
    }
}

// Only the id is taken from the record, so the task does not depend on the feed's lists, which may
// be replaced meanwhile.
QCoro::Task<void> ConversationFeed::markBroadcastRead(Json announcement)
{
    return runMark(QPointer<ConversationFeed>(this), m_workspace, core::textOf(core::field(announcement, "id")));
}

QCoro::Task<void> ConversationFeed::runMark(QPointer<ConversationFeed> self, QPointer<cloud::Workspace> workspace, QString id)
{
    auto mark = markAnnouncementRead(workspace, id);
    co_await std::move(mark);
    if (!self || self->m_disposed)
        co_return;
    // If a read is already running, this wait ends at once and the fresh read follows that one. A
    // failed write never gets here.
    auto again = runLoad(self, true);
    co_await std::move(again);
}

// Later calls do nothing, so the owner may call it before the destructor does. A read still under
// way then ends without changing the lists or signalling.
void ConversationFeed::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_timer)
        m_timer->stop();
    disconnect(m_subscription);
}

} // namespace domain
