#pragma once

// The messages side panel of the shell: whether it is open (remembered), its tab, its order
// filter and open conversation, the session's unsent texts, and the panel itself, which outlives
// the frames it is laid into.

#include "domain/messages/thread_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud

namespace features::messages {
class MessagesPanel;
} // namespace features::messages

namespace shell {

class ShellMessages final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        /// The panel's state changed: the shell shows it.
        std::function<void()> changed;
        /// The panel's "expand": the messages page instead of the panel.
        std::function<void()> expand;
    };
    ShellMessages(cloud::Workspace& workspace, core::Preferences& preferences, Hooks hooks, QObject* parent);
    ~ShellMessages() override;

    [[nodiscard]] bool open() const { return m_open; }
    [[nodiscard]] int tab() const { return m_tab; }
    [[nodiscard]] const std::optional<QString>& orderId() const { return m_orderId; }
    [[nodiscard]] const std::optional<QString>& threadId() const { return m_threadId; }
    /// Unsent message texts by conversation, shared by the panel and the messages page.
    [[nodiscard]] const std::shared_ptr<domain::MessageDrafts>& drafts() const { return m_drafts; }
    /// The panel while it is shown.
    [[nodiscard]] features::messages::MessagesPanel* panel() const;

    /// Opens the panel, on an order's conversations and on a tab when given.
    void show(std::optional<QString> orderId, std::optional<int> tab);
    /// Opens or closes the panel; the choice is remembered.
    void setOpen(bool open);
    /// The panel with the current inputs (made when missing), or none when it is not shown.
    [[nodiscard]] QWidget* panelFor(bool shown);

private:
    cloud::Workspace& m_workspace;
    core::Preferences& m_preferences;
    Hooks m_hooks;
    bool m_open = false;
    int m_tab = 0;
    std::optional<QString> m_orderId;
    std::optional<QString> m_threadId;
    std::shared_ptr<domain::MessageDrafts> m_drafts = std::make_shared<domain::MessageDrafts>();
    QPointer<QWidget> m_panel; ///< a `features::messages::MessagesPanel`
};

} // namespace shell
