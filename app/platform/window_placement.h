#pragma once

#include "base/preferences.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QWidget;

namespace core {
class Timer;
} // namespace core

namespace platform {

struct WindowPlacement {
    QRectF bounds;
    QSizeF min;
    bool maximize = false;
};

/// The frame the user left, as the preferences store keeps it.
struct SavedFrame {
    QSizeF size;
    std::optional<QPointF> position; // absent: centre the saved size
};

namespace WindowPrefs {
inline constexpr char kWidth[] = "window.width";
inline constexpr char kHeight[] = "window.height";
inline constexpr char kX[] = "window.x";
inline constexpr char kY[] = "window.y";
inline constexpr char kMaximized[] = "window.maximized";
/// No frame without both width and height; no position without both x and y.
[[nodiscard]] std::optional<SavedFrame> saved(const core::Preferences& prefs);
} // namespace WindowPrefs

inline constexpr QSizeF kDefaultWindowSize {1360, 860};
inline constexpr qreal kWorkAreaMargin = 48;
inline constexpr qreal kPlacementTolerance = 16;
inline constexpr qreal kSmallestWorkArea = 200;
inline constexpr qint64 kFrameSaveDelayMs = 700;
inline constexpr char kWindowBackground[] = "#F4F6F5";

/// Where the main window opens: the saved frame when it fits the work area, else a centred
/// default size, always kept inside the work area.
[[nodiscard]] WindowPlacement planWindowPlacement(QSizeF minimum, const std::optional<SavedFrame>& saved, bool savedMaximized,
                                                  const std::optional<QRectF>& workArea);

/// The visible area of the screen under the mouse pointer, else of the primary screen.
[[nodiscard]] std::optional<QRectF> readWorkArea();

/// Saves the window's frame unless it is minimised or full screen; a maximised window keeps the
/// frame saved before it was maximised.
void rememberWindowFrame(const QWidget& window, core::Preferences& prefs);

/// Places the main window from the saved frame, gives it its minimum size, title and background,
/// shows it and gives it focus.
void showMainWindow(QWidget& window, QSizeF minimum, core::Preferences& prefs);

/// Saves the frame 700 ms after the last move, resize, maximise or restore of the watched window.
class WindowFrameKeeper final : public QObject {
    Q_OBJECT
public:
    WindowFrameKeeper(QWidget* window, core::Preferences& prefs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    core::Preferences& m_prefs;
    core::Timer* m_timer;
};
} // namespace platform
