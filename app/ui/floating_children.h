#pragma once

// Assistive tools see a stack of pages as its current page only; widgets floated over the stack
// (an announcement over the shell's pages) would be on screen but out of their reach.

class QStackedWidget;

namespace ui {

/// Makes `stack` list, to assistive tools, its current page and then each shown widget floated
/// over it (a child that is not one of its pages), in stacking order.
void exposeFloatingChildren(QStackedWidget* stack);

} // namespace ui
