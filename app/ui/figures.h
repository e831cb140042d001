#pragma once

// Figures of one width for numbers that stand in columns, count up or tick.

#include <QFont>

namespace ui {

/// Where figures of one width come from. The interface family's digits differ in width, and Qt
/// 6.4 has no way to switch an OpenType feature such as `tnum` on, so money, counts, clocks and
/// timers are set in this family, whose ten digits share one advance; the size and weight stay
/// those of the font asked for.
inline constexpr const char* kFigureFamily = "Noto Sans";

/// `font` with figures of one width (see `kFigureFamily`).
[[nodiscard]] QFont tabularFigures(QFont font);

} // namespace ui
