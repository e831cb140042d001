#pragma once

// The one place where the application's colours, type scale and control metrics live. Widgets
// of the kit and of every screen take their look from here; paint code holds no literals.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace ui {

/// The colour vocabulary of the system.
namespace palette {
inline const QColor brand {0x0B, 0x7A, 0x57}; // seed, primary, focus, selection
inline const QColor brandTint {0xE6, 0xF3, 0xEE}; // containers, selected rows, progress track
inline const QColor ink {0x13, 0x20, 0x1C}; // text on light surfaces
inline const QColor muted {0x5F, 0x6F, 0x69}; // muted text and icons
inline const QColor faint {0x8A, 0x98, 0x93}; // hints, disabled text, chevrons
inline const QColor hairline {0xE3, 0xE8, 0xE5}; // dividers, card borders
inline const QColor strongLine {0xCB, 0xD5, 0xD0}; // input and outlined-button borders
inline const QColor page {0xF4, 0xF6, 0xF5}; // page background
inline const QColor hover {0xF8, 0xFA, 0xF9}; // hover and raised containers
inline const QColor danger {0xB4, 0x2E, 0x2E}; // errors
inline const QColor dark {0x0F, 0x1F, 0x1B}; // tooltips, snack bars, toasts
inline const QColor surface {Qt::white}; // cards, dialogs, menus, inputs
inline const QColor lightDanger {0xFF, 0xB4, 0xAB}; // icons on dark surfaces
inline const QColor lightOnDark {0xE4, 0xF5, 0xEC}; // icons on dark surfaces
inline const QColor markOuter {0x0B, 0x7A, 0x57}; // the brand mark's three shapes
inline const QColor markMiddle {0x2F, 0xA3, 0x7A};
inline const QColor markInner {0xF2, 0xA9, 0x3B};
QColor shadow(); // ink at 14 %
QColor withAlpha(const QColor& colour, double opacity);
} // namespace palette

/// The named text styles of the type scale.
enum class TextStyle {
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

/// The family every text of the interface is drawn in.
inline constexpr const char* kFontFamily = "Manrope";
/// Where letters the interface family lacks are looked up first: emoji in outside texts (a
/// reason, a note, a name) draw as emoji rather than as boxes.
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";

/// A font of the family at a pixel size and weight; sizes are logical pixels and may be
/// fractional (11.5, 12.5, 10.5).
[[nodiscard]] QFont appFont(double pixelSize, QFont::Weight weight = QFont::Medium);
/// The font of a named style of the type scale.
[[nodiscard]] QFont appFont(TextStyle style);
/// The colour a named style is drawn in (ink, or muted for the small styles).
[[nodiscard]] QColor textColour(TextStyle style);
/// The line height factor of a style.
[[nodiscard]] double lineHeight(TextStyle style);

/// The control metrics that differ between the desktop theme and the touch theme.
struct Theme {
    bool touch = false; // padded tap targets: what the density test reads
    int inputPadH = 12;
    int inputPadV = 10;
    int buttonMinHeight = 36; // filled and outlined buttons
    int buttonMinWidth = 0;
    int textButtonMinHeight = 36;
    int iconButtonSize = 32;
    int bottomBarHeight = 80;
    int tooltipDelayMs = 400;
    bool denseListTiles = true;

    int radiusSmall = 4; // checkboxes, key chips
    int radius = 8; // buttons, inputs, menus, snack bars
    int radiusCard = 12; // cards and tables
    int radiusDialog = 14; // dialogs and sheets
    int dialogInset = 24; // distance of dialogs from the window's edges
    int scrollbarThickness = 6;
};

[[nodiscard]] const Theme& desktopTheme();
[[nodiscard]] const Theme& touchTheme();
/// The touch theme when `touch` holds, else the desktop theme.
[[nodiscard]] const Theme& appTheme(bool touch);

/// The theme in force; the desktop theme until `applyAppTheme` runs.
[[nodiscard]] const Theme& currentTheme();

/// Registers the Manrope faces from their installed folder with the font database. Answers
/// whether at least one face was loaded; repeated calls do nothing more.
bool loadAppFonts();

/// Puts `theme` in force for the whole application: font, palette and the style sheet of the
/// standard controls. The root view calls it once with the host's kind.
void applyAppTheme(QApplication& application, const Theme& theme);

/// A style-sheet border of an input: the given colour and width with the input corner radius.
[[nodiscard]] QString inputBorder(const QColor& colour, double width = 1);

/// The style sheet of the standard controls for `theme` (inputs, menus, tooltips, scroll bars,
/// check boxes); kit widgets paint themselves from the palette above.
[[nodiscard]] QString styleSheet(const Theme& theme);

/// `#RRGGBB` or `rgba(...)` text of a colour for style sheets.
[[nodiscard]] QString css(const QColor& colour);

} // namespace ui
