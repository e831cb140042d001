/*
 * Turns a destination, a side or a glyph value into a line drawing. glyphOf picks the glyph, from
 * the registry when the page is registered; pathOf builds its outline on a 24 by 24 grid with y
 * growing downward; paintShellGlyph scales that outline to the target box and strokes it.
 * ShellGlyphView wraps the last step in a fixed-size widget that remembers its look. Nothing is
 * cached, so each paint builds the path again.
 */
#include "widgets/shell_icons.h"

#include "widgets/shell_destination.h"

#include <QPainter>
#include <QPainterPath>

namespace widgets {

using D = domain::ShellDestination;

ShellGlyph glyphOf(domain::ShellDestination d)
{
    // A registered page brings its own glyph; before the shell registered its pages, the
    // sixteen use the glyphs of their own names.
    if (const ShellDestinationEntry* entry = DestinationRegistry::instance().find(d))
        return entry->icon;
    // ShellGlyph goes on after settings with glyphs that stand for no page, so an id one past it
    // would otherwise come out as bell.
    if (d > domain::ShellDestination::settings)
        return ShellGlyph::settings;
    // The cast works by position: tables is 0 and settings 15 in ShellGlyph, so the built-in
    // destinations must stand in the same order. A glyph inserted before settings would shift the
    // icons of unregistered pages.
    return static_cast<ShellGlyph>(static_cast<int>(d));
}

ShellGlyph glyphOf(domain::ShellSide side)
{
    return side == domain::ShellSide::salon ? ShellGlyph::tables : ShellGlyph::courier;
}

namespace {

// Each case appends subpaths to one path, and moveTo starts a new one without drawing. The path
// keeps Qt's default odd-even fill, so in the filled look a shape inside another becomes a hole,
// and an open subpath is filled as if closed. A glyph without a case would give an empty path and
// draw nothing.
QPainterPath pathOf(ShellGlyph glyph)
{
    QPainterPath p;
    switch (glyph) {
    case ShellGlyph::tables:
        p.addRoundedRect(QRectF(4, 7, 16, 5), 1.5, 1.5);
        p.moveTo(7, 12);
        p.lineTo(7, 19);
        p.moveTo(17, 12);
        p.lineTo(17, 19);
        break;
    case ShellGlyph::ready:
        p.addEllipse(QPointF(12, 12), 8, 8);
        // The tick is stroked as two lines, but in the filled look its triangle is cut out of the
        // disc.
        p.moveTo(8, 12);
        p.lineTo(11, 15);
        p.lineTo(16, 9);
        break;
    case ShellGlyph::kitchen:
        p.moveTo(5, 11);
        p.lineTo(19, 11);
        p.lineTo(18, 19);
        p.lineTo(6, 19);
        p.closeSubpath();
        p.moveTo(8, 8);
        p.lineTo(8, 5);
        p.moveTo(12, 8);
        p.lineTo(12, 4);
        p.moveTo(16, 8);
        p.lineTo(16, 5);
        break;
    case ShellGlyph::cash:
        p.addRoundedRect(QRectF(3, 7, 18, 11), 2, 2);
        p.addEllipse(QPointF(12, 12.5), 2.5, 2.5);
        break;
    case ShellGlyph::reports:
        p.moveTo(5, 19);
        p.lineTo(5, 12);
        p.moveTo(10, 19);
        p.lineTo(10, 7);
        p.moveTo(15, 19);
        p.lineTo(15, 10);
        p.moveTo(20, 19);
        p.lineTo(20, 5);
        break;
    case ShellGlyph::stock:
        p.moveTo(12, 3);
        p.lineTo(20, 7);
        p.lineTo(20, 17);
        p.lineTo(12, 21);
        p.lineTo(4, 17);
        p.lineTo(4, 7);
        p.closeSubpath();
        p.moveTo(4, 7);
        p.lineTo(12, 11);
        p.lineTo(20, 7);
        p.moveTo(12, 11);
        p.lineTo(12, 21);
        break;
    case ShellGlyph::accounts:
    case ShellGlyph::statement:
        p.addRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        p.moveTo(8, 8);
        p.lineTo(16, 8);
        p.moveTo(8, 12);
        p.lineTo(16, 12);
        p.moveTo(8, 16);
        p.lineTo(13, 16);
        break;
    case ShellGlyph::orders:
    case ShellGlyph::receipt:
        p.moveTo(6, 3);
        p.lineTo(18, 3);
        p.lineTo(18, 21);
        p.lineTo(15, 19);
        p.lineTo(12, 21);
        p.lineTo(9, 19);
        p.lineTo(6, 21);
        p.closeSubpath();
        p.moveTo(9, 8);
        p.lineTo(15, 8);
        p.moveTo(9, 12);
        p.lineTo(15, 12);
        break;
    case ShellGlyph::courier:
        p.addEllipse(QPointF(6, 17), 3, 3);
        p.addEllipse(QPointF(18, 17), 3, 3);
        p.moveTo(6, 17);
        p.lineTo(10, 10);
        p.lineTo(15, 10);
        p.lineTo(18, 17);
        p.moveTo(13, 10);
        p.lineTo(12, 6);
        p.lineTo(15, 6);
        break;
    case ShellGlyph::menu:
        p.moveTo(4, 5);
        p.lineTo(11, 6);
        p.lineTo(11, 20);
        p.lineTo(4, 19);
        p.closeSubpath();
        p.moveTo(20, 5);
        p.lineTo(13, 6);
        p.lineTo(13, 20);
        p.lineTo(20, 19);
        p.closeSubpath();
        break;
    case ShellGlyph::customers:
    case ShellGlyph::person:
        p.addEllipse(QPointF(12, 8), 4, 4);
        p.moveTo(4, 20);
        // Both control points sit at y 14, yet the curve only rises to (20 + 3*14 + 3*14 + 20) / 8
        // = 15.5, which keeps the shoulders clear of the head ending at y 12.
        p.cubicTo(4, 14, 20, 14, 20, 20);
        break;
    case ShellGlyph::messages:
        p.moveTo(4, 5);
        p.lineTo(20, 5);
        p.lineTo(20, 16);
        p.lineTo(10, 16);
        p.lineTo(5, 20);
        p.lineTo(6, 16);
        p.lineTo(4, 16);
        p.closeSubpath();
        break;
    case ShellGlyph::integrations:
        p.moveTo(4, 9);
        p.lineTo(6, 4);
        p.lineTo(18, 4);
        p.lineTo(20, 9);
        p.closeSubpath();
        p.moveTo(5, 9);
        p.lineTo(5, 20);
        p.lineTo(19, 20);
        p.lineTo(19, 9);
        p.moveTo(10, 20);
        p.lineTo(10, 14);
        p.lineTo(14, 14);
        p.lineTo(14, 20);
        break;
    case ShellGlyph::staff:
        p.addEllipse(QPointF(9, 8), 3, 3);
        p.addEllipse(QPointF(16, 9), 2.5, 2.5);
        p.moveTo(3, 19);
        p.cubicTo(3, 13, 15, 13, 15, 19);
        p.moveTo(15, 14);
        p.cubicTo(19, 14, 21, 16, 21, 19);
        break;
    case ShellGlyph::settings:
        p.addEllipse(QPointF(12, 12), 3, 3);
        // Eight teeth, 45 degrees apart. The transform rotates a point about the origin first and
        // then moves it to the centre: for i = 0 the tooth runs from (12, 6) to (12, 3), for i = 2
        // from (18, 12) to (21, 12).
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(12, 12);
            t.rotate(i * 45);
            p.moveTo(t.map(QPointF(0, -6)));
            p.lineTo(t.map(QPointF(0, -9)));
        }
        // The rim the teeth stand on; filled, the ring between radius 3 and 6 is tinted and the
        // hub stays clear.
        p.addEllipse(QPointF(12, 12), 6, 6);
        break;
    case ShellGlyph::bell:
        p.moveTo(6, 17);
        p.lineTo(6, 11);
        p.cubicTo(6, 4, 18, 4, 18, 11);
        p.lineTo(18, 17);
        p.closeSubpath();
        p.moveTo(4, 17);
        p.lineTo(20, 17);
        p.moveTo(10, 20);
        p.lineTo(14, 20);
        break;
    case ShellGlyph::refresh:
        // Angles count counter-clockwise from three o'clock, so the arc runs from 60 to 340
        // degrees and leaves an 80 degree gap at the right. Without arcMoveTo, arcTo would first
        // draw a line from the path's origin to the arc.
        p.arcMoveTo(QRectF(5, 5, 14, 14), 60);
        p.arcTo(QRectF(5, 5, 14, 14), 60, 280);
        p.moveTo(15, 4);
        p.lineTo(16, 7.5);
        p.lineTo(12.5, 8.5);
        break;
    case ShellGlyph::keyboard:
        p.addRoundedRect(QRectF(3, 7, 18, 11), 2, 2);
        // Each key is a stroke half a unit long; the round caps of the 1.8 pen widen it to a dot
        // about 2.3 units across.
        p.moveTo(7, 11);
        p.lineTo(7.5, 11);
        p.moveTo(11, 11);
        p.lineTo(11.5, 11);
        p.moveTo(15, 11);
        p.lineTo(15.5, 11);
        p.moveTo(8, 15);
        p.lineTo(16, 15);
        break;
    case ShellGlyph::logout:
        p.moveTo(10, 4);
        p.lineTo(5, 4);
        p.lineTo(5, 20);
        p.lineTo(10, 20);
        p.moveTo(10, 12);
        p.lineTo(20, 12);
        p.moveTo(16, 8);
        p.lineTo(20, 12);
        p.lineTo(16, 16);
        break;
    case ShellGlyph::doubleLeft:
        p.moveTo(12, 6);
        p.lineTo(6, 12);
        p.lineTo(12, 18);
        p.moveTo(18, 6);
        p.lineTo(12, 12);
        p.lineTo(18, 18);
        break;
    case ShellGlyph::doubleRight:
        p.moveTo(6, 6);
        p.lineTo(12, 12);
        p.lineTo(6, 18);
        p.moveTo(12, 6);
        p.lineTo(18, 12);
        p.lineTo(12, 18);
        break;
    case ShellGlyph::plus:
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
        break;
    case ShellGlyph::search:
        p.addEllipse(QPointF(10.5, 10.5), 6, 6);
        p.moveTo(15, 15);
        p.lineTo(20, 20);
        break;
    case ShellGlyph::megaphone:
        p.moveTo(4, 10);
        p.lineTo(8, 10);
        p.lineTo(18, 5);
        p.lineTo(18, 19);
        p.lineTo(8, 14);
        p.lineTo(4, 14);
        p.closeSubpath();
        p.moveTo(8, 14);
        p.lineTo(10, 20);
        break;
    case ShellGlyph::network:
        p.addRoundedRect(QRectF(9, 3, 6, 5), 1, 1);
        p.addRoundedRect(QRectF(3, 16, 6, 5), 1, 1);
        p.addRoundedRect(QRectF(15, 16, 6, 5), 1, 1);
        p.moveTo(12, 8);
        p.lineTo(12, 12);
        p.moveTo(6, 16);
        p.lineTo(6, 12);
        p.lineTo(18, 12);
        p.lineTo(18, 16);
        break;
    case ShellGlyph::blocked:
        p.addEllipse(QPointF(12, 12), 8, 8);
        // The ends lie 5.5 * sqrt(2), about 7.8 units, from the centre, so the bar stops just
        // inside the circle of radius 8.
        p.moveTo(6.5, 17.5);
        p.lineTo(17.5, 6.5);
        break;
    case ShellGlyph::link:
        p.addRoundedRect(QRectF(3, 9, 10, 6), 3, 3);
        // Overlaps the first ring from x 11 to 13; odd-even filling leaves that overlap clear.
        p.addRoundedRect(QRectF(11, 9, 10, 6), 3, 3);
        break;
    case ShellGlyph::eye:
        p.moveTo(3, 12);
        p.cubicTo(7, 5, 17, 5, 21, 12);
        p.cubicTo(17, 19, 7, 19, 3, 12);
        p.addEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    case ShellGlyph::cloudOff:
        p.moveTo(7, 18);
        p.cubicTo(2, 18, 2, 11, 7, 11);
        p.cubicTo(8, 5, 16, 5, 17, 10);
        p.cubicTo(22, 10, 22, 18, 17, 18);
        p.closeSubpath();
        p.moveTo(4, 4);
        p.lineTo(20, 20);
        break;
    case ShellGlyph::construction:
        p.moveTo(12, 4);
        p.lineTo(21, 19);
        p.lineTo(3, 19);
        p.closeSubpath();
        p.moveTo(12, 9);
        p.lineTo(12, 14);
        // A short stroke that the round caps turn into the dot of the exclamation mark.
        p.moveTo(12, 16.5);
        p.lineTo(12, 17);
        break;
    case ShellGlyph::more:
        // The pen adds 0.9 to the radius of 1.1, so each dot comes out about 4 units wide.
        for (const double x : {6.0, 12.0, 18.0})
            p.addEllipse(QPointF(x, 12), 1.1, 1.1);
        break;
    }
    return p;
}

} // namespace

void paintShellGlyph(QPainter& painter, ShellGlyph glyph, const QRectF& box, const QColor& colour, bool filled)
{
    // Saved and restored because the transform, pen, brush and render hint set here would
    // otherwise leak into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Applied after the translation, so grid point (12, 12) lands on the centre of the box. A box
    // that isn't square stretches the glyph.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    // The width is in grid units and scales with the glyph: in a 48 pixel box the line is 3.6
    // pixels thick.
    QPen pen(colour, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The fill is the line colour at alpha 70 of 255, so the strokes stay readable on top of it;
    // the colour's own alpha affects only the lines.
    painter.setBrush(filled ? QBrush(QColor(colour.red(), colour.green(), colour.blue(), 70)) : QBrush(Qt::NoBrush));
    painter.drawPath(pathOf(glyph));
    painter.restore();
}

ShellGlyphView::ShellGlyphView(ShellGlyph glyph, int size, const QColor& colour, bool filled, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_colour(colour)
    , m_filled(filled)
{
    setFixedSize(size, size);
    // Clicks and hovers pass through to the widget the glyph sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShellGlyphView::setLook(ShellGlyph glyph, const QColor& colour, bool filled)
{
    // An unchanged look schedules no repaint, so callers may call this on every refresh.
    if (glyph == m_glyph && colour == m_colour && filled == m_filled)
        return;
    m_glyph = glyph;
    m_colour = colour;
    m_filled = filled;
    update();
}

void ShellGlyphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintShellGlyph(painter, m_glyph, QRectF(rect()), m_colour, m_filled);
}

} // namespace widgets
