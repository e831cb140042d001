#pragma once

// One order conversation as the thread view shows it: its verified messages, the order, the
// composer's send with the order checked afresh, the read mark and the report of a message.
// Loads at once, every 4 s and on realtime message events of its order.

#include "base/json.h"
#include "cloud/workspace.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace core {
class Timer;
} // namespace core

namespace domain {

/// Unsent composer texts by conversation id, shared by the threads of a page or of the shell.
using MessageDrafts = std::map<QString, QString>;

inline const QString kThreadVerifyFailed = QStringLiteral("Konuşma katılımcıları doğrulanamadı.");
inline const QString kThreadParticipantChanged = QStringLiteral("Siparişin katılımcısı veya durumu değişti. Konuşmayı yenileyin.");
inline constexpr int kMessageMaxLength = 1000;

/// The conversation is closed, or its order (once loaded) is no longer active.
[[nodiscard]] bool orderThreadClosed(const Json& conversation, const Json& order);
/// A 409 with "CONVERSATION_CLOSED" or "ORDER_CONVERSATION_CLOSED".
[[nodiscard]] bool isClosedConversationError(std::exception_ptr error);
/// The sender is the center's staff or an administrator.
[[nodiscard]] bool centerSender(const Json& message);
/// The messages of a thread answer that belong to the conversation, oldest first; none when any
/// record does not belong.
[[nodiscard]] std::optional<std::vector<Json>> verifiedMessages(const Json& answer, const Json& conversation);
/// "/orders/<id>", the id encoded as one path segment.
[[nodiscard]] QString orderPath(const QString& orderId);

class ThreadModel final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 4000;

    ThreadModel(cloud::Workspace& workspace, Json conversation, QObject* parent = nullptr);
    ~ThreadModel() override;

    [[nodiscard]] cloud::Workspace* workspace() const { return m_workspace; }
    [[nodiscard]] const Json& conversation() const { return m_conversation; }
    [[nodiscard]] QString conversationId() const;
    [[nodiscard]] const std::vector<Json>& messages() const { return m_messages; }
    [[nodiscard]] const Json& order() const { return m_order; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool inFlight() const { return m_inFlight; }
    [[nodiscard]] bool sending() const { return m_sending; }
    [[nodiscard]] bool marking() const { return m_marking; }
    [[nodiscard]] bool closed() const { return m_closed; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    /// The footer shows "Yazışma kapandı".
    [[nodiscard]] bool showsClosed() const;
    /// The composer may be used: not sending, online, writable.
    [[nodiscard]] bool canCompose() const;
    /// The signed-in user wrote it.
    [[nodiscard]] bool ownMessage(const Json& message) const;
    /// The messages on screen that are not own messages.
    [[nodiscard]] std::vector<Json> incomingMessages() const;

    /// The feed's record of this conversation, newer.
    void setConversation(Json conversation);
    /// Called after a send or a read mark (the owning feed's reload).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    QCoro::Task<void> load();
    void reload();
    /// A load after a write: when a load is already running (it may have started before the
    /// write), one more follows it, so the write shows without waiting for the next poll.
    QCoro::Task<void> loadAfterWrite();
    /// Sends the composer's text; answers true when it was posted (the composer is cleared).
    QCoro::Task<bool> send(QString text);
    QCoro::Task<void> markRead();
    /// Posts a report with the editor's values ("contentId", "reason", optional "details").
    QCoro::Task<Json> report(Json values);
    void dispose();

    /// The report body as it is posted.
    [[nodiscard]] static Json reportBody(const Json& values);

Q_SIGNALS:
    void changed();
    /// A load brought more messages than were on screen.
    void grew();
    /// A message was posted: the composer is emptied.
    void sent();
    /// A load brought an order record.
    void orderLoaded(const Json& order);

private:
    static QCoro::Task<void> runLoad(QPointer<ThreadModel> self, bool afterWrite);
    static QCoro::Task<bool> runSend(QPointer<ThreadModel> self, QString text);
    static QCoro::Task<void> runMarkRead(QPointer<ThreadModel> self);

    QPointer<cloud::Workspace> m_workspace;
    Json m_conversation;
    std::vector<Json> m_messages;
    Json m_order = Json::object();
    bool m_loading = true;
    bool m_loaded = false;
    bool m_inFlight = false;
    bool m_loadAgain = false;
    bool m_sending = false;
    bool m_marking = false;
    bool m_closed = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    std::function<void()> m_onChange;
    core::Timer* m_timer = nullptr;
    QMetaObject::Connection m_subscription;
};
} // namespace domain
