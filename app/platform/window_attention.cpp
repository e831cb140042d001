/*
 * Raises the window system's alert on the main window when the user is not looking at it. The
 * window is searched for on every request, so no pointer to it can go stale.
 */
#include "platform/window_attention.h"

#include "base/current.h"
#include "engine/engine.h"

#include <QApplication>

namespace platform {

namespace {
core::CurrentSlot<WindowAttention> g_current;
}

WindowAttention& WindowAttention::current()
{
    static DesktopWindowAttention desktop;
    return g_current.get(desktop);
}

WindowAttention* WindowAttention::setCurrent(WindowAttention* attention)
{
    return g_current.install(attention);
}

QWidget* DesktopWindowAttention::findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Both must match. showMainWindow sets this title, and a window retitled afterwards would
        // no longer be found.
        if (widget->objectName() == QLatin1String(engine::kMainWindowObjectName)
            && widget->windowTitle() == QString::fromUtf8(engine::kMainWindowTitle))
            return widget;
    }
    return nullptr;
}

void DesktopWindowAttention::requestAttention()
{
    QWidget* window = findMainWindow();
    if (!window)
        return;
    // A minimised window is alerted even if it still reports itself active.
    if (!wantsAttention(window->isActiveWindow(), window->isMinimized()))
        return;
    // Zero: keep the hint until the window comes to the front.
    QApplication::alert(window, 0);
}

} // namespace platform
