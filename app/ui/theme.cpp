/*
 * Supplies the interface's fonts, colours and control metrics and pushes them into Qt in one go. A
 * named text style is looked up in a table of facts, from which its font, colour and line height
 * are derived, while two shared Theme objects hold the desktop and touch metrics. applyAppTheme
 * ties this together: it loads the fonts, remembers the theme by address in g_current, then sets
 * the application's font, palette and style sheet. Until it has run, currentTheme answers with the
 * desktop theme.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace ui {

namespace palette {
QColor shadow()
{
    return withAlpha(ink, 0.14);
}

// Sets the alpha outright and does not scale the one the colour already had: a half-transparent
// colour given 0.5 stays at 0.5 and does not drop to 0.25.
QColor withAlpha(const QColor& colour, double opacity)
{
    QColor result = colour;
    result.setAlphaF(static_cast<float>(opacity));
    return result;
}
} // namespace palette

namespace {

// Manrope ships inside the program, so every computer draws the same letters.
constexpr const char* kManropeFolder = ":/assets/fonts";

// Borrowed, not owned: it points at the Theme last handed to applyAppTheme and is null before the
// first call.
const Theme* g_current = nullptr;

// Factor from logical pixels to points, worked out anew for each font. At 96 dpi it is 72 / 96 =
// 0.75, so 13 px become 9.75 pt and 11.5 px become 8.625 pt.
double pointsPerPixel()
{
    // Sizes of the type scale are logical pixels; fonts are set in points so that fractional
    // sizes survive (QFont::setPixelSize takes whole pixels only).
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInch();
    // Zero or a negative value would turn the division below into an infinite or negative font
    // size.
    if (dpi <= 0)
        dpi = 96.0;
    return 72.0 / dpi;
}

// One row of the type scale. Size and letter spacing are logical pixels; height is a factor, not a
// length.
struct StyleFacts {
    double size;
    QFont::Weight weight;
    double height;
    double letterSpacing;
    bool mutedColour;
};

StyleFacts factsOf(TextStyle style)
{
    // There is no default label, so a compiler can warn when a style added to the enum has no row
    // here.
    switch (style) {
    case TextStyle::displaySmall:
    case TextStyle::headlineLarge:
    case TextStyle::headlineMedium:
        return {24, QFont::Bold, 1.25, -0.2, false};
    case TextStyle::headlineSmall:
    case TextStyle::titleLarge:
        return {18, QFont::Bold, 1.3, 0, false};
    case TextStyle::titleMedium:
        return {15, QFont::Bold, 1.35, 0, false};
    case TextStyle::titleSmall:
        return {13, QFont::Bold, 1.4, 0, false};
    case TextStyle::bodyLarge:
    case TextStyle::bodyMedium:
        return {13, QFont::Medium, 1.4, 0, false};
    case TextStyle::bodySmall:
    case TextStyle::labelSmall:
        return {11.5, QFont::Medium, 1.35, 0, true};
    case TextStyle::labelLarge:
    case TextStyle::labelMedium:
        return {12, QFont::DemiBold, 1.35, 0, false};
    }
    // Reached only by a value outside the enum, which gets the facts of body text.
    return {13, QFont::Medium, 1.4, 0, false};
}

Theme makeDesktop()
{
    return Theme {};
}

// Starts from the defaults in Theme and overrides what touch needs. A field not set here, such as
// radius or scrollbarThickness, is therefore equal in both themes.
Theme makeTouch()
{
    Theme theme;
    theme.touch = true;
    theme.inputPadH = 14;
    theme.inputPadV = 15;
    theme.buttonMinHeight = 48;
    theme.buttonMinWidth = 48;
    theme.textButtonMinHeight = 40;
    theme.iconButtonSize = 48;
    theme.denseListTiles = false;
    return theme;
}

} // namespace

QFont appFont(double pixelSize, QFont::Weight weight)
{
    QFont f(QString::fromLatin1(kFontFamily));
    f.setFamilies({QString::fromLatin1(kFontFamily), QString::fromLatin1(kEmojiFamily)});
    // The conversion uses the primary screen's dpi at this moment; a font already made keeps its
    // point size if that dpi changes later.
    f.setPointSizeF(pixelSize * pointsPerPixel());
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont appFont(TextStyle style)
{
    const StyleFacts facts = factsOf(style);
    QFont f = appFont(facts.size, facts.weight);
    // AbsoluteSpacing counts in pixels, so the large headings' -0.2 draws their letters a fifth of
    // a pixel closer. Zero leaves the font's own spacing alone.
    if (facts.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, facts.letterSpacing);
    return f;
}

QColor textColour(TextStyle style)
{
    return factsOf(style).mutedColour ? palette::muted : palette::ink;
}

double lineHeight(TextStyle style)
{
    return factsOf(style).height;
}

// Built on the first call and kept until the program ends, so callers may hold the reference and
// applyAppTheme may store its address.
const Theme& desktopTheme()
{
    static const Theme theme = makeDesktop();
    return theme;
}

const Theme& touchTheme()
{
    static const Theme theme = makeTouch();
    return theme;
}

const Theme& appTheme(bool touch)
{
    return touch ? touchTheme() : desktopTheme();
}

const Theme& currentTheme()
{
    return g_current ? *g_current : desktopTheme();
}

bool loadAppFonts()
{
    // -1 means not tried yet, 0 tried without any face, above 0 the number of faces counted as
    // available.
    static int loaded = -1;
    if (loaded >= 0)
        return loaded > 0;
    // Set before the work starts, so an attempt that finds nothing is not repeated: later calls
    // answer false at once.
    loaded = 0;
    const QDir folder(QString::fromLatin1(kManropeFolder));
    const QStringList files = folder.entryList({QStringLiteral("Manrope-*.ttf")}, QDir::Files, QDir::Name);
    // Where the system carries the family in every style we bundle (its font package ships the
    // same files), registering our copies again would only cost the first frame milliseconds.
    const QStringList systemStyles = QFontDatabase::styles(QStringLiteral("Manrope"));
    // "Manrope-SemiBold.ttf" loses its first 8 and last 4 characters, and "SemiBold" is looked for
    // among the system's styles. all_of holds for an empty list, so without the isEmpty test a
    // folder with no fonts would count as fully covered by the system.
    const bool systemHasAll = !files.isEmpty() && std::all_of(files.begin(), files.end(), [&](const QString& file) {
        const QString style = file.mid(int(qstrlen("Manrope-"))).chopped(int(qstrlen(".ttf")));
        return systemStyles.contains(style, Qt::CaseInsensitive);
    });
    // Nothing is registered on this path, yet loaded takes the file count so that later calls
    // answer true as well.
    if (systemHasAll) {
        loaded = int(files.size());
        return true;
    }
    for (const QString& file : files) {
        // addApplicationFont answers -1 on failure; such a face is left out of the count and the
        // loop goes on with the next.
        if (QFontDatabase::addApplicationFont(folder.filePath(file)) >= 0)
            ++loaded;
    }
    return loaded > 0;
}

// HexRgb carries no alpha, so it serves opaque colours alone. Others are written with alpha from 0
// to 255, as Qt style sheets accept it: brand at 0.18 becomes rgba(11,122,87,46).
QString css(const QColor& colour)
{
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

// With strongLine and the default width this gives "border: 1px solid #cbd5d0; border-radius:
// 8px;". The result is a bare list of declarations, to be placed inside the braces of a rule.
QString inputBorder(const QColor& colour, double width)
{
    return QStringLiteral("border: %1px solid %2; border-radius: %3px;").arg(width).arg(css(colour)).arg(desktopTheme().radius);
}

// The order of the rules matters: of two that match with equal specificity the later one wins. The
// kitInner rules therefore follow the general input rules, and repeat themselves for :focus and
// :disabled so that those states do not bring the frame back.
QString styleSheet(const Theme& theme)
{
    using namespace palette;
    // The paddings below are halved in whole numbers: desktop 10 and 12 give 5px and 6px, touch 15
    // and 14 both give 7px.
    QString sheet;
    // Plain inputs outside the kit's decorated boxes (the kit's boxes draw their own border).
    sheet += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { background: %1; color: %2; selection-background-color: %3; "
                            "selection-color: %2; padding: %4px %5px; %6 }\n")
                 .arg(css(surface), css(ink), css(withAlpha(brand, 0.18)))
                 .arg(theme.inputPadV / 2)
                 .arg(theme.inputPadH / 2)
                 .arg(inputBorder(strongLine));
    sheet += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { %1 }\n").arg(inputBorder(brand, 1.5));
    sheet += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { background: %1; color: %2; %3 }\n")
                 .arg(css(hover), css(faint), inputBorder(hairline));
    // Inner editors of the kit's decorated boxes: no frame of their own.
    sheet += QStringLiteral("QLineEdit[kitInner=\"true\"], QPlainTextEdit[kitInner=\"true\"], QComboBox[kitInner=\"true\"] "
                            "{ border: none; background: transparent; padding: 0px; }\n"
                            "QLineEdit[kitInner=\"true\"]:focus, QPlainTextEdit[kitInner=\"true\"]:focus, "
                            "QLineEdit[kitInner=\"true\"]:disabled, QPlainTextEdit[kitInner=\"true\"]:disabled "
                            "{ border: none; background: transparent; }\n");
    // Qt does not look at a property selector again when the property changes, so kitInner must be
    // set before the widget is first polished, or the widget polished again.
    sheet += QStringLiteral("QComboBox[kitInner=\"true\"]::drop-down { border: none; width: 20px; }\n");
    sheet += QStringLiteral("QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3; "
                            "selection-background-color: %4; selection-color: %5; outline: 0; }\n")
                 .arg(css(surface), css(ink), css(hairline), css(brandTint), css(brand));
    // Tooltips: dark, radius 6, white 11.5 px text.
    sheet += QStringLiteral("QToolTip { background: %1; color: white; border: none; border-radius: 6px; padding: 4px 8px; }\n").arg(css(dark));
    // Menus: white, radius 8, hairline border.
    sheet += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px 0px; }\n"
                            "QMenu::item { padding: 0px 16px 0px 12px; min-height: 48px; }\n"
                            "QMenu::item:selected { background: %5; }\n"
                            "QMenu::item:disabled { color: %6; }\n"
                            "QMenu::icon { padding-left: 12px; }\n")
                 .arg(css(surface), css(ink), css(hairline))
                 .arg(theme.radius)
                 .arg(css(hover), css(faint));
    // Scroll bars: 6 thick, radius 3, thumb faint at 45 %.
    sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0px; }\n"
                            "QScrollBar:horizontal { background: transparent; height: %1px; margin: 0px; }\n"
                            "QScrollBar::handle { background: %2; border-radius: %3px; min-height: 24px; min-width: 24px; }\n"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                 .arg(theme.scrollbarThickness)
                 .arg(css(withAlpha(faint, 0.45)))
                 .arg(theme.scrollbarThickness / 2);
    // Check boxes: brand green with a white tick when ticked, radius 4, strong-line border of 1.5.
    // A style sheet that paints the indicator draws no tick of its own: the tick is an image.
    sheet += QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border: 1.5px solid %1; border-radius: %2px; background: white; }\n"
                            "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(:/assets/icons/checkbox-tick.svg); }\n")
                 .arg(css(strongLine))
                 .arg(theme.radiusSmall)
                 .arg(css(brand));
    sheet += QStringLiteral("QScrollArea { background: transparent; border: none; }\n");
    return sheet;
}

// The address of theme is kept, so the object must live as long as the application uses it;
// desktopTheme and touchTheme return such objects.
void applyAppTheme(QApplication& application, const Theme& theme)
{
    // Comes before the fonts are put to use, so that the family can already be found when widgets
    // resolve the application font.
    loadAppFonts();
    g_current = &theme;
    QFont base = appFont(TextStyle::bodyMedium);
    application.setFont(base);

    QPalette pal = application.palette();
    pal.setColor(QPalette::Window, palette::page);
    pal.setColor(QPalette::WindowText, palette::ink);
    pal.setColor(QPalette::Base, palette::surface);
    pal.setColor(QPalette::AlternateBase, palette::hover);
    pal.setColor(QPalette::Text, palette::ink);
    pal.setColor(QPalette::Button, palette::surface);
    pal.setColor(QPalette::ButtonText, palette::ink);
    pal.setColor(QPalette::Highlight, palette::brandTint);
    pal.setColor(QPalette::HighlightedText, palette::brand);
    pal.setColor(QPalette::ToolTipBase, palette::dark);
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, palette::faint);
    pal.setColor(QPalette::Link, palette::brand);
    // The calls above set a role for all colour groups at once, so the disabled colours have to
    // come after them; set earlier, they would be overwritten with ink.
    pal.setColor(QPalette::Disabled, QPalette::Text, palette::faint);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, palette::faint);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, palette::faint);
    application.setPalette(pal);
    application.setStyleSheet(styleSheet(theme));
}

} // namespace ui
