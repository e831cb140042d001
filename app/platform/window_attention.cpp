#include "platform/window_attention.h"

#include "engine/engine.h"

#include <QApplication>

namespace platform {

namespace {
WindowAttention* g_current = nullptr;
}

WindowAttention& WindowAttention::current()
{
    static DesktopWindowAttention desktop;
    return g_current ? *g_current : desktop;
}

WindowAttention* WindowAttention::setCurrent(WindowAttention* attention)
{
    WindowAttention* previous = g_current;
    g_current = attention;
    return previous;
}

QWidget* DesktopWindowAttention::findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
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
    if (!wantsAttention(window->isActiveWindow(), window->isMinimized()))
        return;
    // Zero: keep the hint until the window comes to the front.
    QApplication::alert(window, 0);
}

} // namespace platform
