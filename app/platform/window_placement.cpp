/*
 * Restores the main window's size, position and maximised state at start and saves them as they
 * change. showMainWindow reads the saved frame and the work area, lets planWindowPlacement compute
 * a frame that fits, and applies it. From then on a WindowFrameKeeper watches the window and has
 * rememberWindowFrame store its state after a delay. Planning touches neither widgets nor
 * preferences, so it depends on its arguments alone.
 */
#include "platform/window_placement.h"

#include "base/timer.h"
#include "engine/engine.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace platform {

namespace {

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

std::optional<double> readReal(const core::Preferences& prefs, const char* key)
{
    const QVariant v = prefs.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A missing key and text that is no number both count as absent. "nan" may still convert,
    // which is why the planner tests for finite values.
    if (!v.isValid() || !ok)
        return std::nullopt;
    return d;
}

} // namespace

std::optional<SavedFrame> WindowPrefs::saved(const core::Preferences& prefs)
{
    const auto w = readReal(prefs, kWidth);
    const auto h = readReal(prefs, kHeight);
    // A size is the least a saved frame needs. A position counts only with both coordinates;
    // otherwise the frame is returned without one and gets centred later.
    if (!w || !h)
        return std::nullopt;
    SavedFrame frame {QSizeF(*w, *h), std::nullopt};
    const auto x = readReal(prefs, kX);
    const auto y = readReal(prefs, kY);
    if (x && y)
        frame.position = QPointF(*x, *y);
    return frame;
}

WindowPlacement planWindowPlacement(QSizeF minimum, const std::optional<SavedFrame>& saved, bool savedMaximized,
                                    const std::optional<QRectF>& workArea)
{
    // With no believable work area there is nothing to fit into or centre on, so the saved frame
    // is dropped and the default size, raised to the minimum if needed, is used at 0,0.
    if (!workArea || !finite(*workArea) || workArea->width() < kSmallestWorkArea || workArea->height() < kSmallestWorkArea) {
        return {QRectF(0, 0, std::max(minimum.width(), kDefaultWindowSize.width()), std::max(minimum.height(), kDefaultWindowSize.height())), minimum,
                savedMaximized};
    }
    const QRectF work = *workArea;
    const QSizeF available(std::max(0.0, work.width() - kWorkAreaMargin), std::max(0.0, work.height() - kWorkAreaMargin));
    // On a screen smaller than the minimum, the minimum itself shrinks to what is available.
    // Otherwise the window could not fit, and the clamps below would have crossed bounds.
    const QSizeF min(std::min(minimum.width(), available.width()), std::min(minimum.height(), available.height()));
    const bool tooSmall = available.width() < minimum.width() || available.height() < minimum.height();

    std::optional<QRectF> frame;
    if (saved) {
        // The 0,0 stands in for a missing position so that the size can be checked; onScreen tests
        // saved->position separately and never takes it for a real one.
        frame = QRectF(saved->position.value_or(QPointF(0, 0)), saved->size);
    }
    const bool usable = frame && finite(*frame) && frame->width() >= min.width() - kPlacementTolerance
                        && frame->width() <= work.width() + kPlacementTolerance && frame->height() >= min.height() - kPlacementTolerance
                        && frame->height() <= work.height() + kPlacementTolerance;
    const QRectF grown = work.adjusted(-kPlacementTolerance, -kPlacementTolerance, kPlacementTolerance, kPlacementTolerance);
    const auto inside = [&grown](QPointF p) {
        return p.x() >= grown.left() && p.x() < grown.right() && p.y() >= grown.top() && p.y() < grown.bottom();
    };
    // The far corner lies just past the last pixel, so it is moved in by one. With x 920 and width
    // 1000 the right edge is 1920, and 1919 is what gets tested.
    const bool onScreen = usable && saved->position && inside(frame->topLeft()) && inside(frame->bottomRight() - QPointF(1, 1));

    QSizeF size = usable ? frame->size() : kDefaultWindowSize;
    // A usable size may be as wide as the whole work area, but the result is held to the area less
    // kWorkAreaMargin. std::clamp needs its low bound not above the high one, hence the inner max.
    size.setWidth(std::clamp(size.width(), min.width(), std::max(min.width(), available.width())));
    size.setHeight(std::clamp(size.height(), min.height(), std::max(min.height(), available.height())));

    // A frame that is partly off this work area keeps its size but is centred: 1000 wide in an
    // area of 1920 starts 460 from the left.
    QPointF origin = onScreen ? frame->topLeft()
                              : QPointF(work.left() + (work.width() - size.width()) / 2, work.top() + (work.height() - size.height()) / 2);
    // Pulls in a frame that passed only thanks to kPlacementTolerance, and one whose size was
    // reduced above.
    origin.setX(std::clamp(origin.x(), work.left(), std::max(work.left(), work.right() - size.width())));
    origin.setY(std::clamp(origin.y(), work.top(), std::max(work.top(), work.bottom() - size.height())));

    return {QRectF(origin, size), min, tooSmall || savedMaximized};
}

std::optional<QRectF> readWorkArea()
{
    // The screen under the pointer is preferred; screenAt gives null when the pointer is on none.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRectF area = screen->availableGeometry();
    if (!finite(area) || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    return area;
}

void rememberWindowFrame(const QWidget& window, core::Preferences& prefs)
{
    // The geometry in these states is not the normal frame, so the last stored values stay.
    if (window.isMinimized() || window.isFullScreen())
        return;
    const bool maximized = window.isMaximized();
    prefs.setValue(QString::fromLatin1(WindowPrefs::kMaximized), maximized);
    // Only the flag is updated. The stored size and position remain those from before maximising,
    // ready for when the window is restored.
    if (maximized)
        return;
    const QRect frame = window.geometry();
    prefs.setValue(QString::fromLatin1(WindowPrefs::kWidth), double(frame.width()));
    prefs.setValue(QString::fromLatin1(WindowPrefs::kHeight), double(frame.height()));
    prefs.setValue(QString::fromLatin1(WindowPrefs::kX), double(frame.x()));
    prefs.setValue(QString::fromLatin1(WindowPrefs::kY), double(frame.y()));
}

void showMainWindow(QWidget& window, QSizeF minimum, core::Preferences& prefs)
{
    const bool savedMaximized = prefs.value(QString::fromLatin1(WindowPrefs::kMaximized), false).toBool();
    const WindowPlacement placement = planWindowPlacement(minimum, WindowPrefs::saved(prefs), savedMaximized, readWorkArea());
    // Leaves any special state first, so that the geometry set below applies to a normal window.
    if (window.isFullScreen() || window.isMaximized() || window.isMinimized())
        window.showNormal();
    window.setMinimumSize(placement.min.toSize());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(QString::fromLatin1(kWindowBackground)));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setWindowTitle(QString::fromUtf8(engine::kMainWindowTitle));
    // Set before showing, so a window that opens maximised has this frame to return to.
    window.setGeometry(placement.bounds.toRect());
    // A saved maximised frame, or a screen too small for the minimum, opens maximised.
    if (placement.maximize)
        window.showMaximized();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

// The window owns the keeper and the keeper owns the timer, so no save can fire after the window
// is gone. The preferences are held by reference and must outlive both.
WindowFrameKeeper::WindowFrameKeeper(QWidget* window, core::Preferences& prefs)
    : QObject(window)
    , m_window(window)
    , m_prefs(prefs)
    , m_timer(new core::Timer(this))
{
    connect(m_timer, &core::Timer::timeout, this, [this] { rememberWindowFrame(*m_window, m_prefs); });
    window->installEventFilter(this);
}

bool WindowFrameKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Dragging sends a stream of these events, so the save is left to the timer instead of
            // running inside the handler.
            m_timer->startOnce(kFrameSaveDelayMs);
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}

} // namespace platform
