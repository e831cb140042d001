#pragma once

// The one way to empty a layout whose widgets are rebuilt, and the one way to take out the items
// of a layout whose widgets are kept and laid out again.

class QLayout;
class QWidget;

namespace ui {

/// Takes every item out of `layout` and gets rid of what they hold.
///
/// The lifetime rule (the only one in the application): each widget is hidden at once and
/// deleted later, with `deleteLater`, when control is back in the event loop; until then it
/// keeps its parent (so its parent still owns it and nothing leaks). This is safe when the
/// widget that started the clearing (a button in its click handler, a light in its mouse
/// handler) is inside the layout: it lives until its handler has returned. Inner layouts are
/// cleared by the same rule and deleted at once, as are spacers. A null `layout` is ignored.
///
/// Example: `ui::clearLayout(m_rows); for (const Row& row : rows) m_rows->addWidget(makeRow(row));`
/// — but first ask whether the rows can be kept and updated in place instead.
///
/// With `keepFirst`/`keepLast` the first and last items that many stay untouched (a heading
/// above the rows, a stretch below them); only the items between are cleared.
void clearLayout(QLayout* layout, int keepFirst = 0, int keepLast = 0);

/// Gets rid of one widget by the same rule: hidden at once, deleted later (null is ignored).
/// For a widget that is replaced or no longer needed, whether or not it sits in a layout.
void dropWidget(QWidget* widget);

/// Takes every item out of `layout` and deletes the items only: widgets stay alive and stay
/// children of their parent, to be put back (in a new order) by the caller. Inner layouts are
/// deleted with their own items; spacers are deleted. A null `layout` is ignored.
void detachItems(QLayout* layout);

} // namespace ui
