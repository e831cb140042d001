/*
 * Turns key presses and palette choices into calls on the desktop shell. An application-wide event
 * filter passes the keys of the shell's window to onKey, which matches them against a freshly
 * built list of bindings before trying Escape and the question mark. The palette offers many of
 * the same actions as a list of commands, also built anew at each opening, so both follow the
 * user's current access and side. Listening lasts until stop is called or the object is destroyed.
 */
#include "shell/shell_commands.h"

#include "base/async.h"
#include "cloud/workspace.h"
#include "shell/command_palette.h"
#include "shell/desktop_shell.h"
#include "shell/shell_messages.h"
#include "ui/layout.h"
#include "ui/side_panel.h"
#include "widgets/shell_icons.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace shell {

using domain::ShellDestination;
using domain::ShellSide;
using D = domain::ShellDestination;

ShellCommands::ShellCommands(DesktopShell& shell)
    : QObject(&shell)
    , m_shell(&shell)
{
    // Installed on the application, not on the shell, so shortcuts work whichever widget has the
    // focus; the price is that keys of every window arrive here and eventFilter has to sort them.
    qApp->installEventFilter(this);
}

ShellCommands::~ShellCommands()
{
    stop();
}

// May be called repeatedly: the exchange clears the flag, so only the first call removes the
// filter, and the destructor can call it again without effect. onKey reads the same flag and
// ignores keys afterwards.
void ShellCommands::stop()
{
    if (std::exchange(m_listening, false))
        qApp->removeEventFilter(this);
}

void ShellCommands::openShortcuts()
{
    if (!m_shell)
        return;
    auto task = ui::showShortcutHelp(m_shell, m_shell->hasBothSides());
    core::fireAndForget(std::move(task));
}

// The commands capture weak pointers and test them when run, because the palette can still be open
// when the shell goes away. Their order here is the order of the list: switching side, courier,
// messages, the pages, then the general commands.
std::vector<PaletteCommand> ShellCommands::paletteCommands()
{
    std::vector<PaletteCommand> commands;
    const QPointer<DesktopShell> self = m_shell;
    if (!self)
        return commands;
    DesktopShell& shell = *self;
    if (shell.hasBothSides()) {
        // The command names the side the user is not on: from paket it offers salon with the hint
        // F1, from salon it offers paket with F2. These hints must agree with the keys in
        // bindings.
        const ShellSide other = domain::otherSide(shell.side());
        commands.push_back({other == ShellSide::salon ? QStringLiteral("Salon'a geç") : QStringLiteral("Paket'e geç"), widgets::glyphOf(other),
                            [self, other] {
                                if (self)
                                    self->setSide(other);
                            },
                            other == ShellSide::salon ? QStringLiteral("F1") : QStringLiteral("F2"), std::nullopt});
    }
    if (shell.can(D::courier)) {
        commands.push_back({QStringLiteral("Kurye çağır"), widgets::ShellGlyph::courier,
                            [self] {
                                if (self)
                                    self->callCourier(std::nullopt);
                            },
                            ui::shortcutLabel(QStringLiteral("N")), std::nullopt});
    }
    if (shell.can(D::messages)) {
        // The title is fixed when the list is built, while the command itself toggles, so it acts
        // on whatever state the message box has when chosen.
        commands.push_back({shell.messages().open() ? QStringLiteral("Mesaj kutusunu kapat") : QStringLiteral("Mesaj kutusunu aç"),
                            widgets::ShellGlyph::messages,
                            [self] {
                                if (self)
                                    self->toggleMessages();
                            },
                            ui::shortcutLabel(QStringLiteral("J")), std::nullopt});
    }
    // Taken from the rail just as in bindings, so that the number shown as a hint is the one that
    // opens the page.
    const domain::Destinations shortcuts = domain::shortcutDestinations(shell.rail());
    for (ShellDestination d : domain::visibleDestinations(shell.access())) {
        // The courier has its own command above, which starts a call instead of opening a page.
        if (d == D::courier)
            continue;
        std::optional<QString> hint;
        const auto at = std::find(shortcuts.begin(), shortcuts.end(), d);
        // Positions start at 0 and the keys at 1, so the third shortcut destination shows Ctrl+3.
        // A visible destination outside the shortcut list gets no hint.
        if (at != shortcuts.end())
            hint = QStringLiteral("Ctrl+") + QString::number(at - shortcuts.begin() + 1);
        commands.push_back({domain::destinationLabel(d) + QStringLiteral(" ekranı"), widgets::glyphOf(d),
                            [self, d] {
                                if (self)
                                    core::fireAndForget(self->go(d));
                            },
                            hint, std::nullopt});
    }
    commands.push_back({QStringLiteral("Bilgileri yenile"), widgets::ShellGlyph::refresh,
                        [self] {
                            if (self)
                                self->refresh();
                        },
                        QStringLiteral("F5"), std::nullopt});
    commands.push_back({QStringLiteral("Klavye kısayolları"), widgets::ShellGlyph::keyboard,
                        [owner = QPointer<ShellCommands>(this)] {
                            if (owner)
                                owner->openShortcuts();
                        },
                        QStringLiteral("?"), std::nullopt});
    commands.push_back({QStringLiteral("Çıkış yap"), widgets::ShellGlyph::logout,
                        [self] {
                            if (self)
                                self->logout();
                        },
                        std::nullopt, std::nullopt});
    return commands;
}

void ShellCommands::openPalette()
{
    const QPointer<DesktopShell> self = m_shell;
    if (!self)
        return;
    std::vector<PaletteCommand> commands = paletteCommands();
    PaletteContext context;
    cloud::Workspace* workspace = &self->workspace();
    // A callback rather than a snapshot: every call reads the orders and customers afresh from the
    // workspace. The workspace is captured as a plain pointer and must outlive the palette's use
    // of these functions.
    context.sources = [workspace] {
        domain::PaletteSources sources;
        for (const cloud::Order& order : workspace->orders())
            sources.orders.push_back(order.raw);
        sources.customers = workspace->customers();
        sources.customerName = [workspace](const Json& order) { return workspace->customerName(order); };
        sources.customerOf = [workspace](const Json& order) { return workspace->customer(order); };
        return sources;
    };
    context.callCourier = [self](const QString& customerId) {
        if (self)
            self->callCourier(customerId);
    };
    context.openOrder = [self](const Json& order) {
        if (self)
            core::fireAndForget(self->openOrder(order), QStringLiteral("open order"));
    };
    // Gives the palette the object whose changes concern the sources above.
    context.changes = workspace;
    auto task = showCommandPalette(self, std::move(commands), std::move(context));
    core::fireAndForget(std::move(task), QStringLiteral("command palette"));
}

// Unlike the palette commands, these callbacks use their pointers without testing them. The list
// is therefore meant to be dispatched at once, as onKey does after checking the shell, and not
// kept for later. The side keys exist only for a user who has both sides.
std::vector<ui::ShortcutBinding> ShellCommands::bindings()
{
    std::vector<ui::ShortcutBinding> out;
    const QPointer<DesktopShell> self = m_shell;
    if (!self)
        return out;
    const QPointer<ShellCommands> owner(this);
    if (self->hasBothSides()) {
        out.push_back({ui::Activator {Qt::Key_F1}, [self] { self->setSide(ShellSide::salon); }});
        out.push_back({ui::Activator {Qt::Key_F2}, [self] { self->setSide(ShellSide::paket); }});
        out.push_back({ui::primaryShortcut(Qt::Key_Tab), [self] { self->toggleSide(); }});
    }
    out.push_back({ui::primaryShortcut(Qt::Key_K), [owner] { owner->openPalette(); }});
    // The key starts a courier call only while the workspace is online.
    out.push_back({ui::primaryShortcut(Qt::Key_N), [self] {
                       if (self->workspace().online())
                           self->callCourier(std::nullopt);
                   }});
    out.push_back({ui::primaryShortcut(Qt::Key_J), [self] { self->toggleMessages(); }});
    out.push_back({ui::primaryShortcut(Qt::Key_Slash), [owner] { owner->openShortcuts(); }});
    out.push_back({ui::Activator {Qt::Key_F5}, [self] { self->refresh(); }});
    const domain::Destinations pages = domain::shortcutDestinations(self->rail());
    // The page list is copied into the callback, and its size bounds the shortcuts requested, so
    // the index passed back selects from the same list the count came from.
    for (ui::ShortcutBinding& binding : ui::navigationShortcuts(static_cast<int>(pages.size()), [self, pages](int index) {
             auto task = self->go(pages[index]);
             core::fireAndForget(std::move(task));
         })) {
        out.push_back(std::move(binding));
    }
    return out;
}

bool ShellCommands::onKey(const QKeyEvent& event)
{
    // Auto-repeat is ignored so that holding a key down does not toggle a side or open a dialog
    // again and again.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    // With a dialog or pushed page above the shell, keys are left to that route, Escape included.
    if (!m_listening || !m_shell || !m_shell->routeOnTop())
        return false;
    // Bindings are tried before Escape and the question mark, so a match here ends the handling.
    if (ui::dispatchShortcut(bindings(), event))
        return true;
    // The answer of closeTop is passed on: when it reports that no panel closed, Escape continues
    // to the focused widget.
    if (event.key() == Qt::Key_Escape)
        return ui::SidePanel::closeTop();
    // Compared by the typed text, not the key code, because keyboard layouts place the question
    // mark on different keys. While text is being edited it has to remain an ordinary character.
    if (event.text() == QLatin1String("?") && !ui::editingText()) {
        openShortcuts();
        return true;
    }
    return false;
}

bool ShellCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Qt also delivers key events to window objects that are not widgets; the type test skips
    // those and makes the cast below valid. Returning true stops the key from reaching the widget
    // it was meant for, so that happens only when onKey has used it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Keys of other windows are not ours.
        if (m_shell && widget->window() == m_shell->window() && onKey(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace shell
