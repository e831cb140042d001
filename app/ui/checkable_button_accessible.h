#pragma once

// A checkable button pressed from an assistive tool must do what a click does. The toolkit's
// interface for checkable buttons offers only "Toggle", which flips the state without a click:
// `toggled` fires, `clicked` does not, and the controls that act on a click (the bottom bar and
// its sheet, chips, filters, option rows) ignore the press. This interface keeps the toolkit's
// role (check box, or radio button for an exclusive group), states and action name, and makes
// the action a real click, so `clicked` and `toggled` both fire.

class QAbstractButton;

namespace ui {

/// Puts the interface in front of the toolkit's for every checkable button, including the ones
/// made later. Call it after the application object exists (its constructor installs the
/// toolkit's interfaces, and the last installed is asked first) and before the first button is
/// made. Idempotent.
void installCheckableButtonAccessible();

/// Makes a checkable button read as a page tab (selected while checked) rather than a check box:
/// an entry of a tab bar or of the bottom navigation, which shows a page rather than setting a
/// value.
void markAsTab(QAbstractButton* button);

} // namespace ui
