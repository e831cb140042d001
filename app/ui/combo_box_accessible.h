#pragma once

// The toolkit's drop-down interface on Linux names a drop-down by its value ("04:00") and leaves
// the caption to a relation that the screen reader may not read. This one names it by its caption
// (its accessible name) and keeps the value as its value, with the same actions.

namespace ui {

/// Puts the interface in front of the toolkit's for every drop-down, including the ones made
/// before. Idempotent.
void installComboBoxAccessible();

} // namespace ui
