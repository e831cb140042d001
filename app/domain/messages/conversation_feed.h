#pragma once

// The conversations and current announcements of the signed-in restaurant, reloaded together
// every 8 s and on the realtime events that announce a new message or announcement. The
// messages page and the shell's messages panel each own one.

#include "base/json.h"
#include "cloud/workspace.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <vector>

namespace core {
class Timer;
} // namespace core

namespace domain {

/// "Kurye" or the courier's name for a courier conversation, else the center's display name.
[[nodiscard]] QString participantName(const Json& conversation);
/// The workspace's center record named after the conversation's participant (logo source).
[[nodiscard]] Json threadCenter(const Json& workspaceCenter, const Json& conversation);
/// The conversation's `unreadMessageCount` read as an integer (0 when absent or not numeric).
[[nodiscard]] qint64 unreadCountOf(const Json& conversation);
/// Whether the conversation is with the order's courier.
[[nodiscard]] bool courierConversation(const Json& conversation);
/// The conversations in display order: those with unread messages first, then those without,
/// each in the server's order; other restaurants' and negative counts are left out.
[[nodiscard]] std::vector<Json> orderConversations(const Json& answer, const QString& restaurantId);
/// The search over conversations: code, participant and last message, Turkish-folded.
[[nodiscard]] bool conversationMatches(const Json& conversation, const QString& search);
/// "/broadcast-notifications/<id>/read", the id encoded as one path segment.
[[nodiscard]] QString announcementReadPath(const QString& id);
/// Marks an announcement read (Api.mutate with an empty object), then refreshes the workspace's
/// unread counts. The write's failure reaches the caller.
QCoro::Task<void> markAnnouncementRead(QPointer<cloud::Workspace> workspace, QString id);

class ConversationFeed final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 8000;

    explicit ConversationFeed(cloud::Workspace& workspace, QObject* parent = nullptr);
    ~ConversationFeed() override;

    [[nodiscard]] cloud::Workspace* workspace() const { return m_workspace; }
    [[nodiscard]] const std::vector<Json>& conversations() const { return m_conversations; }
    [[nodiscard]] const std::vector<Json>& announcements() const { return m_announcements; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    /// Announcements whose `readAt` is null.
    [[nodiscard]] int unreadBroadcasts() const;
    /// Conversations with unread messages.
    [[nodiscard]] int unreadConversations() const;
    /// The conversation of that id, if the feed holds it.
    [[nodiscard]] std::optional<Json> conversation(const QString& id) const;

    /// Reloads both lists; never fails. Dropped while a load runs or after `dispose`.
    QCoro::Task<void> load();
    /// `load` without waiting.
    void reload();
    /// The reload after a write (a sent message, a read mark): when a load is already running,
    /// one more follows it, so the write shows without waiting for the next poll.
    void reloadAfterWrite();
    /// POST the read mark, then the workspace's unread counts, then a reload; the write's
    /// failure reaches the caller and the later steps do not run.
    QCoro::Task<void> markBroadcastRead(Json announcement);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> runLoad(QPointer<ConversationFeed> self, bool afterWrite);
    static QCoro::Task<void> runMark(QPointer<ConversationFeed> self, QPointer<cloud::Workspace> workspace, QString id);

    QPointer<cloud::Workspace> m_workspace;
    std::vector<Json> m_conversations;
    std::vector<Json> m_announcements;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_busy = false;
    bool m_loadAgain = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    core::Timer* m_timer = nullptr;
    QMetaObject::Connection m_subscription;
};
} // namespace domain
