#pragma once

// The shell's keys and its command palette: the shortcuts of the shell (sides, palette, courier,
// messages, refresh, Ctrl+1…9 over the rail), taken only while the shell's own route is on top,
// and the palette's commands over the shell's navigation.

#include "ui/shortcuts.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QKeyEvent;

namespace shell {

class DesktopShell;
struct PaletteCommand;

class ShellCommands final : public QObject {
    Q_OBJECT
public:
    /// Listens to the keys of the shell's window from now until `stop` or its end.
    explicit ShellCommands(DesktopShell& shell);
    ~ShellCommands() override;
    void stop();

    [[nodiscard]] std::vector<ui::ShortcutBinding> bindings();
    /// True when the shell took the key.
    bool onKey(const QKeyEvent& event);
    [[nodiscard]] std::vector<PaletteCommand> paletteCommands();
    void openPalette();
    void openShortcuts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<DesktopShell> m_shell;
    bool m_listening = true;
};

} // namespace shell
