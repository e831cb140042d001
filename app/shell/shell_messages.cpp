/*
 * Keeps the state of the messages panel apart from its widget, so the widget can be dropped and
 * made again without losing tab, filter, conversation or drafts. The panel's callbacks write into
 * this state and then call a hook; the shell is expected to answer by asking `panelFor` again,
 * which feeds the new state back.
 */
#include "shell/shell_messages.h"

#include "base/preferences.h"
#include "features/messages/messages_view.h"
#include "ui/clear_layout.h"

namespace shell {

namespace {

const QString kMessagesOpenKey = QStringLiteral("shell.messages.open");

} // namespace

ShellMessages::ShellMessages(cloud::Workspace& workspace, core::Preferences& preferences, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_hooks(std::move(hooks))
    , m_open(preferences.value(kMessagesOpenKey, false).toBool())
{
}

// The panel is created without a parent, so it is deleted here; if a later parent already
// destroyed it, the pointer is null and nothing happens.
ShellMessages::~ShellMessages()
{
    delete m_panel.data();
}

features::messages::MessagesPanel* ShellMessages::panel() const
{
    return qobject_cast<features::messages::MessagesPanel*>(m_panel.data());
}

// An order filter selects tab 0 unless a tab is given too: an order with tab 2 ends on 2, and
// neither keeps the current tab. The open conversation is always left. No hook is called, so the
// caller has to refresh the frame.
void ShellMessages::show(std::optional<QString> orderId, std::optional<int> tab)
{
    m_orderId = std::move(orderId);
    m_threadId.reset();
    if (m_orderId)
        m_tab = 0;
    if (tab)
        m_tab = *tab;
    m_open = true;
    m_preferences.setValue(kMessagesOpenKey, true);
}

void ShellMessages::setOpen(bool open)
{
    m_open = open;
    m_preferences.setValue(kMessagesOpenKey, open);
}

QWidget* ShellMessages::panelFor(bool shown)
{
    if (!shown) {
        if (m_panel) {
            ui::dropWidget(m_panel);
            // Cleared at once so the next shown call makes a new panel instead of reusing the
            // dropped one.
            m_panel = nullptr;
        }
        return nullptr;
    }
    const QPointer<ShellMessages> self(this);
    features::messages::MessagesPanel::Inputs inputs;
    inputs.tab = m_tab;
    inputs.onTab = [self](int tab) {
        if (!self)
            return;
        self->m_tab = tab;
        self->m_hooks.changed();
    };
    inputs.orderFilter = m_orderId;
    inputs.onClearFilter = [self] {
        if (!self)
            return;
        self->m_orderId.reset();
        self->m_hooks.changed();
    };
    inputs.openId = m_threadId;
    inputs.onOpen = [self](std::optional<QString> id) {
        if (!self)
            return;
        self->m_threadId = std::move(id);
        self->m_hooks.changed();
    };
    inputs.onExpand = [self] {
        if (!self)
            return;
        // Closed before the hook runs, so the shell already reads the panel as closed when it goes
        // to the messages page.
        self->setOpen(false);
        self->m_hooks.expand();
    };
    inputs.onClose = [self] {
        if (!self)
            return;
        self->setOpen(false);
        self->m_hooks.changed();
    };
    inputs.drafts = m_drafts;
    if (auto* shownPanel = panel())
        shownPanel->setInputs(std::move(inputs));
    else
        m_panel = new features::messages::MessagesPanel(m_workspace, std::move(inputs));
    m_panel->show();
    return m_panel;
}

} // namespace shell
