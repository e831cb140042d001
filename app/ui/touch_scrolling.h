#pragma once

// Restaurant screens are often touch screens: a finger dragged over a list or a page moves it,
// as on a phone, and lets go with a short glide. The mouse keeps its wheel and scroll bars (a
// drag with the mouse still selects and moves things as before).

class QApplication;

namespace ui {

/// Lets every scroll area of the application scroll under a finger, including the ones made
/// later. A finger that starts on a widget taking its own touch input (the floor layout canvas)
/// or inside a region marked by `PageZoomExclusion` (the map of the address pin picker) is left
/// to that widget. Idempotent.
void installTouchScrolling(QApplication& application);

} // namespace ui
