#pragma once

// Layout classes, the minimum window size, the touch-density test, the typing test and the
// bottom inset of the compact shell's tab bar.

#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

enum class LayoutClass { compact, medium, expanded };

/// The layout class named by `text`, ignoring case; none for anything else.
[[nodiscard]] std::optional<LayoutClass> parseLayoutClass(const QString& text);
/// The class forced by the build-time override (empty in a normal build), or none.
[[nodiscard]] std::optional<LayoutClass> layoutOverride();
/// The build-time override text; tests may replace it for the life of the process.
[[nodiscard]] QString layoutOverrideText();
void setLayoutOverrideText(const QString& text);

/// The class of a window of `width` logical pixels: below 600 compact, below 1024 medium,
/// otherwise (and for a width that is not a number) expanded.
[[nodiscard]] LayoutClass layoutClassForWidth(double width);
/// The class of the window that holds `context`, the override first.
[[nodiscard]] LayoutClass layoutClassOf(const QWidget* context);

/// The smallest size of the main window: 1000 × 680, or 360 × 640 under a forced class.
[[nodiscard]] QSize minimumWindowSize();

/// True when the theme in force uses padded (touch-sized) tap targets.
[[nodiscard]] bool isTouchDensity();

/// True when the keyboard focus is inside an editable text field.
[[nodiscard]] bool editingText();

/// The bottom system inset of the window that holds `context` (space covered by system bars or
/// by the on-screen keyboard is separate: see `keyboardInset`). Zero on desktop hosts.
[[nodiscard]] int viewPaddingBottom(const QWidget* context);

/// Makes `child` the page an overlay host draws over: it fills the host, lies below the host's
/// own widgets, and reports its events to the host (which keeps its overlay above dialogs the
/// page raises).
void adoptOverlaidChild(QWidget* host, QWidget* child);

/// Marks its subtree as lying behind the compact shell's bottom navigation bar (when active).
/// A page with its own pinned bottom bar wraps its content in an inactive one.
class TabBarInset final : public QWidget {
    Q_OBJECT
public:
    explicit TabBarInset(bool active, QWidget* parent = nullptr);

    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active);
    /// Puts `child` inside, filling the whole area.
    void setChild(QWidget* child);

    /// The bottom space a page below `context` must keep free: 0 without an active inset above
    /// it, else the window's bottom inset + 80 + 12.
    [[nodiscard]] static int of(const QWidget* context);
    /// The nearest inset above `context`, or null.
    [[nodiscard]] static TabBarInset* nearest(const QWidget* context);

Q_SIGNALS:
    /// Only when `active` really changes.
    void activeChanged(bool active);

private:
    bool m_active;
};

} // namespace ui
