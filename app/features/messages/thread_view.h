#pragma once

// One order conversation on screen: the header with the participant and the order, the
// bubbles, the read mark, and the composer or "Yazışma kapandı". `ThreadPage` is the phone's
// full-screen page around it.

#include "base/json.h"
#include "domain/messages/thread_model.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class ConversationFeed;
} // namespace domain

namespace ui {
class AppButton;
class AppIconButton;
class CenterLogo;
class ElidedLabel;
class ErrorLine;
} // namespace ui

namespace features::messages {

class MessageListView;

/// The composer's text box: at most 1000 characters, Enter sends, Shift+Enter breaks the line,
/// one line high growing to two.
class ComposerEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerEdit(QWidget* parent = nullptr);
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void limit();
    void fitHeight();
    std::function<void()> m_onSubmit;
    bool m_limiting = false;
};

/// The two-line title of the thread header; pressable when the order can be opened.
class ThreadTitle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ThreadTitle(QWidget* parent = nullptr);
    void setLines(const QString& first, const QString& second);
    [[nodiscard]] QString firstLine() const { return m_first; }
    [[nodiscard]] QString secondLine() const { return m_second; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_first;
    QString m_second;
};

class ThreadView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<domain::MessageDrafts> drafts;
        bool compact = false;
        QWidget* leading = nullptr;
        std::function<void()> onChange;
        std::function<void(const Json& order)> onOrder;
        /// Opens the order; the shell's when empty and inside the shell.
        std::function<void(const Json& order)> openOrder;
    };

    ThreadView(cloud::Workspace& workspace, Json conversation, Options options, QWidget* parent = nullptr);
    ~ThreadView() override;

    [[nodiscard]] domain::ThreadModel* model() const { return m_model; }
    [[nodiscard]] QString conversationId() const;
    [[nodiscard]] MessageListView* list() const { return m_list; }
    /// The feed's newer record of the same conversation.
    void setConversation(Json conversation);

    void send();
    void markRead();
    void report();

private:
    void refresh();
    void updateBubbles();
    void paintCenterLogo(QPainter& painter, const QRect& box);
    [[nodiscard]] std::function<void(const Json&)> openOrderAction() const;
    static QCoro::Task<> runSend(QPointer<ThreadView> self, QString text);
    static QCoro::Task<> runReport(QPointer<ThreadView> self);

    QPointer<cloud::Workspace> m_workspace;
    Options m_options;
    domain::ThreadModel* m_model;
    ThreadTitle* m_title = nullptr;
    ui::CenterLogo* m_headerLogo = nullptr;
    ui::CenterLogo* m_bubbleLogo = nullptr;
    QWidget* m_errorSlot = nullptr;
    QLabel* m_errorText = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_failurePage = nullptr;
    ui::ErrorLine* m_failureLine = nullptr;
    QString m_failureShown;
    MessageListView* m_list = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_readBar = nullptr;
    ui::AppButton* m_readButton = nullptr;
    QWidget* m_closedFooter = nullptr;
    QWidget* m_composer = nullptr;
    ComposerEdit* m_draft = nullptr;
    QLabel* m_counter = nullptr;
    ui::AppButton* m_sendButton = nullptr;
};

/// The options of a thread shown alone on a narrow window: compact, with `back` before its title,
/// and the feed read again after every write of the thread.
[[nodiscard]] ThreadView::Options compactThreadOptions(std::shared_ptr<domain::MessageDrafts> drafts, QWidget* back,
                                                       QPointer<domain::ConversationFeed> feed);

/// The phone's full-screen page of one conversation, rebuilt whenever the feed changes.
class ThreadPage final : public QWidget {
    Q_OBJECT
public:
    ThreadPage(domain::ConversationFeed& feed, QString conversationId, std::shared_ptr<domain::MessageDrafts> drafts, QWidget* parent = nullptr);
    [[nodiscard]] ThreadView* thread() const { return m_thread; }

private:
    void refresh();
    void close();

    QPointer<domain::ConversationFeed> m_feed;
    QString m_conversationId;
    std::shared_ptr<domain::MessageDrafts> m_drafts;
    QPointer<ThreadView> m_thread;
    QPointer<QWidget> m_placeholder;
    QString m_placeholderKind;
};

} // namespace features::messages
