#pragma once

// The colours and row heights the parts of the shell's frame share (the rail, the side switch,
// the bars): one place, so the rail's marker and the switch's selected side stay the same green
// and blue.

#include "ui/layout.h"

#include <QColor>

namespace shell::frame_style {

inline const QColor kRail {0x0F, 0x1F, 0x1B};
inline const QColor kRailSelected {0x1E, 0x3A, 0x33};
inline const QColor kRailMuted {0xB7, 0xC8, 0xC1};
inline const QColor kPaketLight {0xBF, 0xD0, 0xF5};
inline const QColor kSalonLight {0xE6, 0xF3, 0xEE};
inline const QColor kSalonSelected {0x0B, 0x7A, 0x57};
inline const QColor kPaketSelected {0x2F, 0x4F, 0xA8};
inline const QColor kPaketTint {0xEA, 0xEF, 0xFA};
inline const QColor kRinging {0xB4, 0x2E, 0x2E};
inline const QColor kSwitchIdle {0x5F, 0x6F, 0x69};

/// A row's height at the desktop density, or at the touch density.
inline int rowHeight(int desktop, int touch)
{
    return ui::isTouchDensity() ? touch : desktop;
}

} // namespace shell::frame_style
