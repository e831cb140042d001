#pragma once

// The shell's own line icons (pages, sides, bars), drawn on a 24-unit grid like the kit's.

#include "domain/shell_destinations.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace widgets {

enum class ShellGlyph {
    tables,
    ready,
    kitchen,
    cash,
    reports,
    stock,
    accounts,
    orders,
    courier,
    menu,
    customers,
    messages,
    statement,
    integrations,
    staff,
    settings,
    bell,
    refresh,
    keyboard,
    logout,
    receipt,
    person,
    doubleLeft,
    doubleRight,
    plus,
    search,
    megaphone,
    network,
    blocked,
    link,
    eye,
    cloudOff,
    construction,
    /// Three dots in a row: the entry that holds the rest.
    more,
};

[[nodiscard]] ShellGlyph glyphOf(domain::ShellDestination d);
/// The sides use the icons of the tables and courier pages.
[[nodiscard]] ShellGlyph glyphOf(domain::ShellSide side);

/// Draws `glyph` in `box`; `filled` is the selected variant.
void paintShellGlyph(QPainter& painter, ShellGlyph glyph, const QRectF& box, const QColor& colour, bool filled = false);

class ShellGlyphView final : public QWidget {
    Q_OBJECT
public:
    ShellGlyphView(ShellGlyph glyph, int size, const QColor& colour, bool filled = false, QWidget* parent = nullptr);
    [[nodiscard]] ShellGlyph glyph() const { return m_glyph; }
    [[nodiscard]] bool filled() const { return m_filled; }
    [[nodiscard]] QColor colour() const { return m_colour; }
    /// Draws another glyph, colour or fill in place.
    void setLook(ShellGlyph glyph, const QColor& colour, bool filled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShellGlyph m_glyph;
    QColor m_colour;
    bool m_filled;
};

} // namespace widgets
