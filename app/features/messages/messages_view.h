#pragma once

// The messages page: on wide layouts the conversation list, the open thread and the order's
// summary side by side; on phone layouts the list, each thread opening as its own page. Also
// the order summary card and the shell's messages side panel.

#include "base/json.h"
#include "domain/messages/thread_model.h"
#include "features/messages/conversation_list.h"
#include "features/messages/thread_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class ConversationFeed;
} // namespace domain

namespace ui {
class AppButton;
class InfoLine;
class StatusPill;
} // namespace ui

namespace features::messages {

/// The order card of the wide page; an empty record shows the loading view.
class OrderSummary final : public QWidget {
    Q_OBJECT
public:
    OrderSummary(cloud::Workspace& workspace, QWidget* parent = nullptr);
    void setOrder(const Json& order);
    [[nodiscard]] const Json& order() const { return m_order; }

private:
    void showOrder();

    QPointer<cloud::Workspace> m_workspace;
    Json m_order = Json::object();
    QWidget* m_loading;
    QScrollArea* m_scroll;
    QVBoxLayout* m_content;
    QLabel* m_code;
    ui::StatusPill* m_status;
    ui::InfoLine* m_customer;
    ui::InfoLine* m_address;
    ui::InfoLine* m_courier;
    ui::InfoLine* m_amount;
    ui::AppButton* m_open = nullptr;
};

class MessagesView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> orderId;
        std::shared_ptr<domain::MessageDrafts> drafts;
        bool phone = false;
        /// The tab and order asked for when the page opens (the shell's requests).
        std::optional<int> tabRequest;
        std::optional<QString> orderRequest;
    };
    MessagesView(cloud::Workspace& workspace, Options options, QWidget* parent = nullptr);
    ~MessagesView() override;

    [[nodiscard]] domain::ConversationFeed* feed() const { return m_feed; }
    [[nodiscard]] int tab() const { return m_tab; }
    [[nodiscard]] const std::optional<QString>& selectedId() const { return m_selectedId; }
    [[nodiscard]] bool phoneArrangement() const { return m_phoneBuilt; }
    [[nodiscard]] const std::optional<QString>& phoneOrderFilter() const { return m_phoneFilter; }
    [[nodiscard]] ThreadView* thread() const { return m_thread; }

    /// A tab request from outside (the shell).
    void requestTab(int tab);
    /// An order request from outside: opens that order's conversation.
    void requestOrder(const QString& orderId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void refreshWide();
    void openPending();
    void select(const Json& conversation);
    void openPhoneThread(const QString& conversationId);
    [[nodiscard]] bool phoneNow() const;
    [[nodiscard]] ConversationList::Options listOptions() const;

    QPointer<cloud::Workspace> m_workspace;
    Options m_options;
    domain::ConversationFeed* m_feed;
    int m_tab = 0;
    std::optional<QString> m_selectedId;
    Json m_summaryOrder = Json::object();
    bool m_phoneBuilt = false;
    bool m_built = false;
    std::optional<QString> m_pendingOrder;
    std::optional<QString> m_phoneFilter;

    QVBoxLayout* m_root;
    QPointer<QWidget> m_content;
    QPointer<ConversationList> m_list;
    QWidget* m_listBox = nullptr;
    QWidget* m_threadBox = nullptr;
    QVBoxLayout* m_threadLayout = nullptr;
    QWidget* m_threadEmpty = nullptr;
    QPointer<ThreadView> m_thread;
    QWidget* m_summaryBox = nullptr;
    OrderSummary* m_summary = nullptr;
};

class MessagesPanel final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        int tab = 0;
        std::function<void(int)> onTab;
        std::optional<QString> orderFilter;
        std::function<void()> onClearFilter;
        std::optional<QString> openId;
        std::function<void(std::optional<QString>)> onOpen;
        std::function<void()> onExpand;
        std::function<void()> onClose;
        std::shared_ptr<domain::MessageDrafts> drafts;
    };
    MessagesPanel(cloud::Workspace& workspace, Inputs inputs, QWidget* parent = nullptr);
    ~MessagesPanel() override;

    void setInputs(Inputs inputs);
    [[nodiscard]] domain::ConversationFeed* feed() const { return m_feed; }
    [[nodiscard]] ThreadView* thread() const { return m_thread; }

private:
    void refresh();

    QPointer<cloud::Workspace> m_workspace;
    Inputs m_inputs;
    domain::ConversationFeed* m_feed;
    QStackedWidget* m_body;
    QPointer<ConversationList> m_list;
    QWidget* m_loading;
    QWidget* m_threadHolder;
    QPointer<ThreadView> m_thread;
};

} // namespace features::messages
