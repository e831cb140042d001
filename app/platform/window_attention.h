#pragma once

#include <QWidget>

namespace platform {

/// Asks for the user's attention when something arrives while the main window is in the
/// background (the window system's urgency hint: a flashing taskbar entry).
class WindowAttention {
public:
    virtual ~WindowAttention() = default;
    /// Never fails; does nothing while the main window is active and not minimised.
    virtual void requestAttention() = 0;
    /// How many alerts are open; the desktop has no badge for it.
    virtual void showPendingAlertCount(int count) { (void)count; }

    static WindowAttention& current();
    static WindowAttention* setCurrent(WindowAttention* attention);
};

/// Finds the program's main window among this process's top-level windows and alerts it.
class DesktopWindowAttention final : public WindowAttention {
public:
    void requestAttention() override;
    /// The main window by its fixed object name and title; null when this process has none.
    [[nodiscard]] static QWidget* findMainWindow();
    /// Whether a window in this state should be alerted.
    [[nodiscard]] static bool wantsAttention(bool active, bool minimized) { return !active || minimized; }
};

} // namespace platform
