#pragma once

// Assistive tools walk the widget tree by index over D-Bus. Between their "how many children"
// and "give me child i" a scroll area can lose a scroll bar (its content shrank), and the
// toolkit's own interface for scroll areas then reads past the end of its child list and
// hands a stray pointer on: the program crashes while a screen reader or a test driver looks
// at it. This interface describes scroll areas the same way (viewport, visible scroll bar
// containers, corner widget) and answers an index out of range with no child.

namespace ui {

/// Puts the interface in front of the toolkit's for every plain scroll area. Idempotent.
void installScrollAreaAccessible();

} // namespace ui
