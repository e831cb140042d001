#pragma once

// Scrolling that keeps the focused field above the on-screen keyboard, the sheet built on it,
// and the marker of regions a page-level touch zoom must leave alone.

#include <QCoro/QCoroTask>

#include <QMargins>
#include <QScrollArea>
#include <QVariant>

#include <functional>
#include <optional>
#include <set>

namespace ui {

/// The height of the on-screen keyboard over the application's windows (0 when closed). It
/// follows the platform's input method; tests set it by hand.
class KeyboardMetrics final : public QObject {
    Q_OBJECT
public:
    static KeyboardMetrics& instance();
    [[nodiscard]] int inset() const;
    /// Overrides the platform's answer (a negative value returns to the platform).
    void setInset(int inset);
    /// Puts the on-screen keyboard away (a keyboard set by hand goes too).
    void hide();

Q_SIGNALS:
    void changed();

private:
    KeyboardMetrics();
    int m_override = -1;
};

/// True when the window's bottom inset covered by the on-screen keyboard is above 0.
[[nodiscard]] bool keyboardOpen(const QWidget* context);

/// A vertical scroll view that reveals the focused field inside it, keeping `clearance` pixels
/// below the field while the keyboard is open.
class KeyboardSafeScroll final : public QScrollArea {
    Q_OBJECT
public:
    explicit KeyboardSafeScroll(QWidget* child = nullptr, QMargins padding = {}, int clearance = 208, QWidget* parent = nullptr);
    ~KeyboardSafeScroll() override;

    void setChild(QWidget* child);
    [[nodiscard]] int clearance() const { return m_clearance; }
    /// The extra space below the content now: the larger of the tab-bar inset and, with the
    /// keyboard open, the clearance.
    [[nodiscard]] int bottomSpace() const;
    [[nodiscard]] bool revealScheduled() const { return m_revealScheduled; }

    /// Runs a reveal now (normally scheduled after a focus or metrics change).
    void revealNow();

private:
    void scheduleReveal();
    void applyPadding();

    QWidget* m_frame;
    QMargins m_padding;
    int m_clearance;
    bool m_revealScheduled = false;
    QMetaObject::Connection m_focusConnection;
};

/// Opens a bottom sheet whose content (made by `builder`) sits in a keyboard-safe scroll with
/// 16 px around it; completes with the value the sheet was closed with. With `isDismissible`
/// false a tap outside does not close it (the content decides about Escape through its route).
QCoro::Task<std::optional<QVariant>> showKeyboardSafeSheet(QWidget* context, std::function<QWidget*()> builder, int clearance = 16,
                                                           bool isDismissible = true);

/// Marks a region that a page-level touch zoom must leave alone (the zoom itself is off).
class PageZoomExclusion final : public QWidget {
    Q_OBJECT
public:
    explicit PageZoomExclusion(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~PageZoomExclusion() override;
    /// The exclusions currently attached.
    [[nodiscard]] static const std::set<const PageZoomExclusion*>& attached();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

/// The page-level touch zoom is switched off in this system.
inline constexpr bool kPageTouchZoom = false;

} // namespace ui
