/*
 * Draws line icons with QPainter calls instead of image files. The shapes are written on a 24 by
 * 24 grid with y pointing down; paintIcon maps that grid onto the caller's box, sets a round
 * two-unit pen with no fill, and runs the branch for the requested icon between one save and one
 * restore. makeIcon renders the same drawing into a transparent pixmap for a QIcon, and IconView
 * paints it in a widget that keeps an icon and a colour. Coordinates and pen widths in the
 * branches are therefore grid units, not pixels.
 */
#include "ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <tuple>
#include <utility>

namespace ui {

namespace {

// Round caps and joins matter to the shapes: a line reaches half the pen width past its end
// points, strokes that share a point blend without a notch, and drawPoint leaves a round dot as
// wide as the pen. The width is scaled by the painter's transform.
QPen strokePen(const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Circle of radius 9 around the centre with a mark drawn inside by `inner`.
template <typename Inner>
void circled(QPainter& p, const QColor& colour, Inner inner)
{
    // Sets pen and brush itself, so the ring does not depend on what was set before. Its outer
    // edge is 9 + 1 = 10 from the centre.
    p.setPen(strokePen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // Runs with the outline pen still set. A mark may switch to a filled brush for a dot; nothing
    // is put back here, paintIcon's final restore does that.
    inner();
}

} // namespace

// The box may have any position and size; one that is not square stretches the drawing, since the
// two axes are scaled separately. The caller's painter state comes back unchanged.
void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& colour)
{
    // Returns before save(), so nothing is left on the painter's stack. isEmpty() is also true for
    // a negative width or height, which would otherwise mirror the drawing.
    if (icon == Icon::none || box.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Order matters: the shift is made in the caller's units, then the axes are scaled. For a box
    // at (10, 10) of 48 by 48 the factor is 2, so grid point (12, 12) lands at 10 + 24 = 34 on
    // both axes and the pen becomes 4 units wide.
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    const QPen pen = strokePen(colour, 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // There is no default branch, so a compiler that checks switches over enums can report an
    // enumerator without a case. Branches may change pen, brush and transform freely because the
    // state is restored after the switch.
    switch (icon) {
    case Icon::none:
        break;
    case Icon::search:
        // The rim at 45 degrees lies at 10.5 + 6 * 0.707 = 14.7, so a handle starting at 15
        // touches it. Moving or resizing the lens means moving the handle too.
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case Icon::close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case Icon::chevronLeft:
        p.drawPolyline(QPolygonF({QPointF(14.5, 6.5), QPointF(9, 12), QPointF(14.5, 17.5)}));
        break;
    case Icon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(15, 12), QPointF(9.5, 17.5)}));
        break;
    case Icon::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(6.5, 9.5), QPointF(12, 15), QPointF(17.5, 9.5)}));
        break;
    case Icon::arrowBack:
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case Icon::more:
        // Dots are filled without an outline, so 1.9 is their real radius. With the two-unit pen
        // still on they would grow to 2.9 and nearly touch, their centres being 6 apart.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (double x : {6.0, 12.0, 18.0})
            p.drawEllipse(QPointF(x, 12), 1.9, 1.9);
        break;
    case Icon::error:
        circled(p, colour, [&] {
            // The stem's round cap ends at 13 + 1 = 14 and the dot starts at 16.3 - 1.2 = 15.1,
            // which keeps them 1.1 units apart. A longer stem or a higher dot closes that gap.
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 16.3), 1.2, 1.2);
        });
        break;
    case Icon::warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21, 19.5);
        triangle.lineTo(3, 19.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 16.5), 1.1, 1.1);
        break;
    }
    case Icon::checkCircle:
        circled(p, colour, [&] { p.drawPolyline(QPolygonF({QPointF(8, 12.3), QPointF(11, 15.2), QPointF(16.2, 9.3)})); });
        break;
    case Icon::info:
        circled(p, colour, [&] {
            p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
        });
        break;
    case Icon::chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3.5, 4.5, 17, 12), 3, 3);
        bubble.moveTo(8, 16.5);
        bubble.lineTo(7, 20.5);
        bubble.lineTo(12, 16.5);
        // The tail starts and ends on the body's lower edge, 4.5 + 12 = 16.5. simplified() merges
        // the two into one outline; stroking the raw path would draw that edge across the mouth of
        // the tail.
        p.drawPath(bubble.simplified());
        break;
    }
    case Icon::trash:
        p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
        p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(14.5, 7)}));
        p.drawPolyline(QPolygonF({QPointF(6.5, 7), QPointF(7.5, 20), QPointF(16.5, 20), QPointF(17.5, 7)}));
        break;
    case Icon::add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icon::check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7.5)}));
        break;
    case Icon::edit:
        // The last point repeats the first because drawPolyline does not close a shape by itself.
        p.drawPolyline(QPolygonF({QPointF(4.5, 19.5), QPointF(5, 15.5), QPointF(15.5, 5), QPointF(19, 8.5), QPointF(8.5, 19), QPointF(4.5, 19.5)}));
        break;
    case Icon::noEntry:
        circled(p, colour, [&] { p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12)); });
        break;
    case Icon::construction: {
        // A road barrier: a striped board on two legs.
        p.drawRect(QRectF(3.5, 7, 17, 6));
        p.drawLine(QPointF(8, 7), QPointF(5, 13));
        p.drawLine(QPointF(13.5, 7), QPointF(10.5, 13));
        p.drawLine(QPointF(19, 7), QPointF(16, 13));
        p.drawLine(QPointF(6.5, 13), QPointF(6.5, 20));
        p.drawLine(QPointF(17.5, 13), QPointF(17.5, 20));
        p.drawLine(QPointF(6.5, 4), QPointF(6.5, 7));
        p.drawLine(QPointF(17.5, 4), QPointF(17.5, 7));
        break;
    }
    case Icon::link:
        // Two rounded chain links at 45 degrees, overlapping in the middle.
        p.translate(12, 12);
        // Turns the x axis up to the right, so both links can be written as level boxes around the
        // origin. No save is needed: the restore after the switch undoes it.
        p.rotate(-45);
        // A radius of 3.5 is half the height of 7, so the ends are full half circles. The boxes
        // span -9.5 to 1.5 and -1.5 to 9.5, an overlap of 3 units.
        p.drawRoundedRect(QRectF(-9.5, -3.5, 11, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-1.5, -3.5, 11, 7), 3.5, 3.5);
        break;
    case Icon::localNetwork:
        // One box above, joined to three boxes below.
        p.drawRect(QRectF(9, 3.5, 6, 5));
        // The trunk crosses the bar at y = 12 and runs on to the middle box. The bar's ends at 5
        // and 19 are the centres of the outer boxes.
        p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
        p.drawPolyline(QPolygonF({QPointF(5, 15.5), QPointF(5, 12), QPointF(19, 12), QPointF(19, 15.5)}));
        p.drawRect(QRectF(2.5, 15.5, 5, 5));
        p.drawRect(QRectF(9.5, 15.5, 5, 5));
        p.drawRect(QRectF(16.5, 15.5, 5, 5));
        break;
    case Icon::eye:
    case Icon::visibilityOff: {
        QPainterPath lid;
        lid.moveTo(2.5, 12);
        // A quadratic curve goes only halfway to its control point: the lid's top is at (12 + 2 *
        // 2.5 + 12) / 4 = 7.25, not at 2.5. The lower lid mirrors it at 16.75.
        lid.quadTo(12, 2.5, 21.5, 12);
        lid.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(lid);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == Icon::visibilityOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Icon::openInNew:
        // A page with an arrow leaving it from the top right corner.
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5), QPointF(19.5, 13)}));
        // The page outline is left open between (11, 4.5) and (19.5, 13), and the arrow leaves
        // through that gap.
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case Icon::undo:
    case Icon::redo: {
        // A hooked arrow turning back to the left (undo) or on to the right (redo).
        p.save();
        // Redo is the undo drawing mirrored, x becoming 24 - x, so the arrow tip at 4.5 lands at
        // 19.5. The shift must come before the flip; the other way round the shape would end up
        // left of the box.
        if (icon == Icon::redo) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPainterPath hook;
        hook.moveTo(5, 10);
        hook.lineTo(14.5, 10);
        hook.cubicTo(QPointF(21, 10), QPointF(21, 19), QPointF(14.5, 19));
        hook.lineTo(9, 19);
        p.drawPath(hook);
        p.drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(4.5, 10), QPointF(9, 14.5)}));
        p.restore();
        break;
    }
    case Icon::cloud:
    case Icon::cloudDone:
    case Icon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        // QPainterPath takes degrees, counter-clockwise from three o'clock, and a negative sweep
        // goes clockwise. This arc climbs the left side from its bottom at 18.5 to its top at 11.
        cloud.arcTo(QRectF(2.5, 11, 8, 7.5), 270, -180);
        // arcTo joins the current point to the arc's start with a line, so the three bumps form
        // one outline. This one passes over the top, from 160 degrees to 0.
        cloud.arcTo(QRectF(6.5, 5, 11, 11), 160, -160);
        cloud.arcTo(QRectF(14, 10.5, 8, 8), 90, -180);
        // The first and last bumps both touch y = 18.5 (11 + 7.5 and 10.5 + 8), so the closing
        // line is the cloud's flat base.
        cloud.closeSubpath();
        p.drawPath(cloud);
        // Crossed out when there is no connection; ticked when it is up.
        if (icon == Icon::cloudOff)
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        else if (icon == Icon::cloudDone)
            p.drawPolyline(QPolygonF({QPointF(9, 13.5), QPointF(11.2, 15.7), QPointF(15.5, 11.2)}));
        break;
    }
    case Icon::timer:
        // A stopwatch: the dial, its hand and the crown above.
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9.5));
        p.drawLine(QPointF(9.5, 3), QPointF(14.5, 3));
        p.drawLine(QPointF(18, 6.5), QPointF(19.5, 5));
        break;
    case Icon::syncProblem:
        // The refresh circle around an exclamation mark: an update that did not go through.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 60 * 16, 280 * 16);
        // drawArc counts in sixteenths of a degree, unlike QPainterPath, hence the factor 16. The
        // circle starts at 60 degrees and sweeps 280, leaving 80 open on the right; this head sits
        // where it starts, near (16.3, 4.6).
        p.drawPolyline(QPolygonF({QPointF(15.5, 1.8), QPointF(16.6, 5.3), QPointF(13.2, 6.4)}));
        p.drawLine(QPointF(12, 8), QPointF(12, 12.5));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 15.8), 1.2, 1.2);
        break;
    case Icon::image:
        // A framed picture: a sun and a hill.
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        p.drawPolyline(QPolygonF({QPointF(3.5, 17), QPointF(9.5, 12.5), QPointF(13.5, 15.5), QPointF(16, 13.5), QPointF(20.5, 17)}));
        break;
    case Icon::qrCode:
        // Three finder squares and a few modules.
        p.drawRect(QRectF(3.5, 3.5, 6, 6));
        p.drawRect(QRectF(14.5, 3.5, 6, 6));
        p.drawRect(QRectF(3.5, 14.5, 6, 6));
        // drawPoint relies on the round pen: each module is a dot two units across. Without a pen
        // it would draw nothing.
        p.drawPoint(QPointF(15, 15));
        p.drawPoint(QPointF(19.5, 15));
        p.drawPoint(QPointF(17, 17.5));
        p.drawPoint(QPointF(15, 20));
        p.drawPoint(QPointF(19.5, 20));
        break;
    case Icon::refresh: {
        // An open circle with an arrow head at its end.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
        p.drawPolyline(QPolygonF({QPointF(15, 3.5), QPointF(15.8, 6.6), QPointF(12.8, 7.6)}));
        break;
    }
    case Icon::copy:
        p.drawRoundedRect(QRectF(8.5, 8.5, 11, 12), 1.5, 1.5);
        // Shapes are not filled, so a sheet in front hides nothing. The rear sheet is therefore
        // drawn only where it shows, from its left edge over the top to the right.
        p.drawPolyline(QPolygonF({QPointF(5, 15.5), QPointF(4.5, 15.5), QPointF(4.5, 3.5), QPointF(14.5, 3.5), QPointF(14.5, 5)}));
        break;
    case Icon::inbox:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 13), QPointF(8.5, 13), QPointF(10, 15.5), QPointF(14, 15.5), QPointF(15.5, 13), QPointF(20.5, 13)}));
        break;
    case Icon::arrowUp:
        // Shaft and head share the point (12, 5.5). arrowDown is this drawing flipped, y becoming
        // 24 - y, so a change here belongs there too.
        p.drawLine(QPointF(12, 19), QPointF(12, 5.5));
        p.drawPolyline(QPolygonF({QPointF(6.5, 11), QPointF(12, 5.5), QPointF(17.5, 11)}));
        break;
    case Icon::arrowDown:
        p.drawLine(QPointF(12, 5), QPointF(12, 18.5));
        p.drawPolyline(QPolygonF({QPointF(6.5, 13), QPointF(12, 18.5), QPointF(17.5, 13)}));
        break;
    case Icon::table:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(9.5, 9.5), QPointF(9.5, 19.5));
        break;
    case Icon::pauseCircle:
        circled(p, colour, [&] {
            p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
            p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        });
        break;
    case Icon::personAdd:
    case Icon::personRemove:
    case Icon::personCheck: {
        // A head and shoulders on the left, the sign on the right.
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        QPainterPath shoulders;
        shoulders.moveTo(2.5, 20);
        // The curve's top is at (20 + 6 * 13.5 + 20) / 8 = 15.1; it bends towards the control
        // points without reaching them. The shoulders stay open at the bottom.
        shoulders.cubicTo(2.5, 13.5, 15.5, 13.5, 15.5, 20);
        p.drawPath(shoulders);
        // The plus and the minus share the bar from 16 to 22. The last branch takes whatever is
        // left, so an icon added to these case labels gets the tick unless it has its own test.
        if (icon == Icon::personAdd) {
            p.drawLine(QPointF(19, 7), QPointF(19, 13));
            p.drawLine(QPointF(16, 10), QPointF(22, 10));
        } else if (icon == Icon::personRemove) {
            p.drawLine(QPointF(16, 10), QPointF(22, 10));
        } else {
            p.drawPolyline(QPolygonF({QPointF(16, 10), QPointF(18, 12), QPointF(22, 7.5)}));
        }
        break;
    }
    case Icon::mail:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13), QPointF(20.5, 7)}));
        break;
    case Icon::send: {
        QPainterPath plane;
        plane.moveTo(3.5, 4.5);
        plane.lineTo(20.5, 12);
        plane.lineTo(3.5, 19.5);
        plane.lineTo(6, 12);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(6, 12), QPointF(12, 12));
        break;
    }
    case Icon::place:
    case Icon::locationOff:
    case Icon::editLocation: {
        QPainterPath pin;
        pin.moveTo(12, 21);
        pin.cubicTo(6, 15, 5, 12.5, 5, 9.5);
        // The square is centred on (12, 9.5) with radius 7, so the arc starts exactly where the
        // left curve ended, at (5, 9.5), and ends at (19, 9.5) where the right one begins.
        // Changing the pin's width means changing all three.
        pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        pin.cubicTo(19, 12.5, 18, 15, 12, 21);
        p.drawPath(pin);
        if (icon == Icon::editLocation) {
            p.drawLine(QPointF(9.5, 11.5), QPointF(14, 7));
        } else {
            p.drawEllipse(QPointF(12, 9.5), 2.3, 2.3);
        }
        if (icon == Icon::locationOff)
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    }
    case Icon::linkOff:
        // Unlike in link, the turned axes must be undone here, because the strike is written in
        // plain grid coordinates.
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        // The links stop at -1.5 and 1.5, a gap of 3 units, and the strike passes through its
        // middle at a right angle to the chain.
        p.drawRoundedRect(QRectF(-10, -3.5, 8.5, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(1.5, -3.5, 8.5, 7), 3.5, 3.5);
        p.restore();
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case Icon::devices:
        // A screen with a phone in front of it.
        p.drawRoundedRect(QRectF(2.5, 4.5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(6.5, 18.5), QPointF(12.5, 18.5));
        p.drawLine(QPointF(9.5, 14.5), QPointF(9.5, 18.5));
        p.drawRoundedRect(QRectF(15.5, 9.5, 6, 11), 1.5, 1.5);
        break;
    case Icon::phone:
        p.drawRoundedRect(QRectF(7, 3, 10, 18), 2, 2);
        p.drawLine(QPointF(10.5, 17.5), QPointF(13.5, 17.5));
        break;
    case Icon::lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // Zero to 180 degrees is the upper half of the ellipse, which ends at mid height, 4 + 5.5
        // = 9.5. The two short lines carry the shackle down to the body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 11), 0, 180 * 16);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        break;
    case Icon::remove:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icon::backspace:
        // A key pointing left with a cross inside.
        p.drawPolygon(QPolygonF({QPointF(8.5, 5.5), QPointF(20.5, 5.5), QPointF(20.5, 18.5), QPointF(8.5, 18.5), QPointF(2.5, 12)}));
        p.drawLine(QPointF(11.5, 9), QPointF(17.5, 15));
        p.drawLine(QPointF(17.5, 9), QPointF(11.5, 15));
        break;
    case Icon::clock:
        circled(p, colour, [&] { p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)})); });
        break;
    case Icon::flame: {
        QPainterPath flame;
        flame.moveTo(12, 2.5);
        flame.cubicTo(16, 7, 19, 10.5, 19, 14.5);
        flame.cubicTo(19, 18.5, 16, 21.5, 12, 21.5);
        flame.cubicTo(8, 21.5, 5, 18.5, 5, 14.5);
        flame.cubicTo(5, 11.5, 7, 9.5, 8.5, 8);
        // This curve and the next cut the inner notch and return to the starting tip at (12, 2.5),
        // so no closing line is needed.
        flame.cubicTo(9, 10, 10, 11, 11, 11.5);
        flame.cubicTo(11, 8, 11.5, 5, 12, 2.5);
        p.drawPath(flame);
        break;
    }
    case Icon::serviceBell: {
        QPainterPath dome;
        dome.moveTo(4, 17);
        // The rectangle reaches y = 27, outside the grid, but only its upper half is used: from
        // (4, 17) over the top at 7 to (20, 17).
        dome.arcTo(QRectF(4, 7, 16, 20), 180, -180);
        p.drawPath(dome);
        p.drawLine(QPointF(2.5, 17.5), QPointF(21.5, 17.5));
        p.drawLine(QPointF(12, 4.5), QPointF(12, 7));
        p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
        break;
    }
    case Icon::help:
        circled(p, colour, [&] {
            QPainterPath hook;
            hook.moveTo(9.5, 9.5);
            // Three quarters of a circle, clockwise from the left over the top to the bottom at
            // (12, 11.5). The path starts half a unit lower than the arc, which gives the hook a
            // short straight lead-in.
            hook.arcTo(QRectF(9.5, 6.5, 5, 5), 180, -270);
            hook.lineTo(12, 13.5);
            p.drawPath(hook);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 16.8), 1.2, 1.2);
        });
        break;
    case Icon::payments:
        // Banknotes: a note with a coin mark, another behind it.
        p.drawRoundedRect(QRectF(2.5, 6.5, 16, 10), 1.5, 1.5);
        p.drawEllipse(QPointF(10.5, 11.5), 2.5, 2.5);
        p.drawPolyline(QPolygonF({QPointF(5.5, 19.5), QPointF(21.5, 19.5), QPointF(21.5, 9.5)}));
        break;
    case Icon::creditCard:
        p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 2, 2);
        p.drawLine(QPointF(2.5, 10), QPointF(21.5, 10));
        p.drawLine(QPointF(6, 15), QPointF(10, 15));
        break;
    case Icon::restaurant:
        // Fork (three tines) and knife.
        p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
        p.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 8.5));
        p.drawLine(QPointF(11, 3.5), QPointF(11, 8.5));
        p.drawPolyline(QPolygonF({QPointF(6, 8.5), QPointF(8.5, 11), QPointF(11, 8.5)}));
        p.drawLine(QPointF(8.5, 11), QPointF(8.5, 20.5));
        p.drawPolyline(QPolygonF({QPointF(17, 20.5), QPointF(17, 3.5), QPointF(14.5, 6.5), QPointF(14.5, 13), QPointF(17, 13)}));
        break;
    case Icon::bank:
        p.drawPolygon(QPolygonF({QPointF(2.5, 8.5), QPointF(12, 3.5), QPointF(21.5, 8.5)}));
        for (double x : {5.5, 10.0, 14.0, 18.5})
            p.drawLine(QPointF(x, 11), QPointF(x, 17));
        p.drawLine(QPointF(2.5, 20), QPointF(21.5, 20));
        break;
    // Drawn in one stroke: left page, right page, back to the top of the spine and down it. The
    // point (12, 6.5) appears twice for that reason.
    case Icon::menuBook:
        // An open book.
        p.drawPolyline(
            QPolygonF({QPointF(12, 6.5), QPointF(7, 4.5), QPointF(2.5, 4.5), QPointF(2.5, 18.5), QPointF(7, 18.5), QPointF(12, 20.5),
                       QPointF(17, 18.5), QPointF(21.5, 18.5), QPointF(21.5, 4.5), QPointF(17, 4.5), QPointF(12, 6.5), QPointF(12, 20.5)}));
        break;
    case Icon::moreVertical:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (double y : {6.0, 12.0, 18.0})
            p.drawEllipse(QPointF(12, y), 1.9, 1.9);
        break;
    case Icon::print:
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 2, 2);
        p.drawRect(QRectF(7, 13.5, 10, 7));
        break;
    case Icon::tune:
        // Three sliders with their knobs at different places.
        for (const auto& [y, x] : {std::pair {6.0, 15.0}, std::pair {12.0, 8.0}, std::pair {18.0, 13.0}}) {
            // The knob is an outline, so the track is broken around it by its radius. For y = 6, x
            // = 15 the pieces run 3.5 to 12.5 and 17.5 to 20.5; x has to stay between 6 and 18 or
            // a piece runs backwards.
            p.drawLine(QPointF(3.5, y), QPointF(x - 2.5, y));
            p.drawLine(QPointF(x + 2.5, y), QPointF(20.5, y));
            p.drawEllipse(QPointF(x, y), 2.5, 2.5);
        }
        break;
    case Icon::storefront:
        // A shop front: an awning over a door and a window.
        p.drawPolyline(QPolygonF({QPointF(3.5, 9), QPointF(5, 4.5), QPointF(19, 4.5), QPointF(20.5, 9)}));
        p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
        p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 20), QPointF(19, 20), QPointF(19, 9)}));
        p.drawRect(QRectF(8, 13, 4, 7));
        p.drawRect(QRectF(14, 13, 3, 3));
        break;
    case Icon::receipt:
        // A till slip with a zigzag foot and two lines of text.
        p.drawPolyline(QPolygonF({QPointF(5.5, 20.5), QPointF(5.5, 3.5), QPointF(18.5, 3.5), QPointF(18.5, 20.5), QPointF(16.3, 18.8),
                                  QPointF(14.2, 20.5), QPointF(12, 18.8), QPointF(9.8, 20.5), QPointF(7.7, 18.8), QPointF(5.5, 20.5)}));
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 8.5));
        p.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
        break;
    case Icon::giftCard:
        // A card with a ribbon across and a bow.
        p.drawRoundedRect(QRectF(2.5, 6.5, 19, 13), 2, 2);
        p.drawLine(QPointF(2.5, 12.5), QPointF(21.5, 12.5));
        p.drawLine(QPointF(9, 6.5), QPointF(9, 19.5));
        p.drawEllipse(QRectF(5.5, 3.5, 3.5, 3));
        p.drawEllipse(QRectF(9, 3.5, 3.5, 3));
        break;
    case Icon::percent:
        p.drawLine(QPointF(18.5, 5.5), QPointF(5.5, 18.5));
        p.drawEllipse(QPointF(7.5, 7.5), 2.5, 2.5);
        p.drawEllipse(QPointF(16.5, 16.5), 2.5, 2.5);
        break;
    case Icon::moneyOff:
        // A banknote struck through.
        p.drawRoundedRect(QRectF(2.5, 6.5, 19, 11), 1.5, 1.5);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Icon::cancel:
        // A cross in a circle.
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case Icon::barChart:
        p.drawLine(QPointF(3.5, 20.5), QPointF(20.5, 20.5));
        // Bars are given by their top edge, so top plus height must stay 20.5 for them to stand on
        // the axis: 12.5 + 8, 6.5 + 14, 10.5 + 10.
        p.drawRect(QRectF(5.5, 12.5, 3, 8));
        p.drawRect(QRectF(10.5, 6.5, 3, 14));
        p.drawRect(QRectF(15.5, 10.5, 3, 10));
        break;
    case Icon::seat:
        // A chair seen from the side: back, seat and legs.
        p.drawLine(QPointF(7, 3.5), QPointF(7, 13));
        p.drawLine(QPointF(7, 13), QPointF(17, 13));
        p.drawLine(QPointF(7, 13), QPointF(7, 20.5));
        p.drawLine(QPointF(17, 13), QPointF(17, 20.5));
        break;
    case Icon::people:
        p.drawEllipse(QPointF(9, 8), 3, 3);
        p.drawArc(QRectF(3, 13.5, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 8.5), 2.5, 2.5);
        p.drawArc(QRectF(13.5, 14, 8, 8), 0, 180 * 16);
        break;
    case Icon::gridView:
        for (const QPointF& at : {QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13)})
            p.drawRoundedRect(QRectF(at, QSizeF(7, 7)), 1, 1);
        break;
    case Icon::listView:
        for (double y : {6.0, 12.0, 18.0}) {
            p.drawPoint(QPointF(4.5, y));
            p.drawLine(QPointF(8.5, y), QPointF(20, y));
        }
        break;
    case Icon::shoppingCart:
    case Icon::removeShoppingCart:
        p.drawPolyline(QPolygonF({QPointF(2.5, 4), QPointF(5.5, 4), QPointF(8, 15), QPointF(18, 15), QPointF(20.5, 7), QPointF(6.5, 7)}));
        p.drawEllipse(QPointF(9, 19), 1.4, 1.4);
        p.drawEllipse(QPointF(17, 19), 1.4, 1.4);
        if (icon == Icon::removeShoppingCart)
            p.drawLine(QPointF(3, 21), QPointF(21, 3));
        break;
    case Icon::shoppingBag:
        p.drawRoundedRect(QRectF(4.5, 8, 15, 12.5), 1.5, 1.5);
        p.drawArc(QRectF(8.5, 3.5, 7, 8), 0, 180 * 16);
        break;
    case Icon::zoomIn:
    case Icon::zoomOut:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        p.drawLine(QPointF(15.2, 15.2), QPointF(20.5, 20.5));
        p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
        if (icon == Icon::zoomIn)
            p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 13.5));
        break;
    case Icon::fitScreen:
        for (const auto& [corner, dx, dy] : {std::tuple {QPointF(4, 4), 1, 1}, std::tuple {QPointF(20, 4), -1, 1}, std::tuple {QPointF(4, 20), 1, -1},
                                             std::tuple {QPointF(20, 20), -1, -1}}) {
            // dx and dy point from the corner towards the middle. The corner (20, 4) has -1 and 1,
            // so its arms end at (15, 4) and (20, 9).
            p.drawLine(corner, corner + QPointF(5 * dx, 0));
            p.drawLine(corner, corner + QPointF(0, 5 * dy));
        }
        p.drawRect(QRectF(8.5, 8.5, 7, 7));
        break;
    case Icon::localBar:
        // A cocktail glass.
        p.drawPolygon(QPolygonF({QPointF(4, 4.5), QPointF(20, 4.5), QPointF(12, 13)}));
        p.drawLine(QPointF(12, 13), QPointF(12, 20));
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        break;
    case Icon::pointOfSale:
        // A till: display on a stand over the drawer.
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 11.5));
        p.drawRoundedRect(QRectF(3.5, 11.5, 17, 9), 1.5, 1.5);
        p.drawLine(QPointF(9, 16), QPointF(15, 16));
        break;
    case Icon::cookingPot:
        p.drawRoundedRect(QRectF(4.5, 9, 15, 11), 2, 2);
        p.drawLine(QPointF(2.5, 11), QPointF(4.5, 11));
        p.drawLine(QPointF(19.5, 11), QPointF(21.5, 11));
        // Laid over the top edge at full width, so the rim stays straight where the body's corners
        // are rounded.
        p.drawLine(QPointF(4.5, 9), QPointF(19.5, 9));
        p.drawLine(QPointF(10, 5.5), QPointF(14, 5.5));
        break;
    case Icon::wc:
        // A figure on each side of a divider.
        p.drawEllipse(QPointF(7, 5.5), 1.8, 1.8);
        p.drawLine(QPointF(7, 9), QPointF(7, 20));
        p.drawLine(QPointF(4.5, 12), QPointF(9.5, 12));
        p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
        p.drawEllipse(QPointF(17, 5.5), 1.8, 1.8);
        p.drawPolygon(QPolygonF({QPointF(17, 9), QPointF(20, 16), QPointF(14, 16)}));
        p.drawLine(QPointF(17, 16), QPointF(17, 20));
        break;
    case Icon::leaf: {
        QPainterPath leafPath;
        leafPath.moveTo(5, 19);
        leafPath.cubicTo(4, 9, 10, 4, 20, 4);
        leafPath.cubicTo(20, 14, 15, 20, 5, 19);
        p.drawPath(leafPath);
        p.drawLine(QPointF(5, 19), QPointF(14, 10));
        break;
    }
    case Icon::trendingUp:
        // A line rising left to right with a dip on the way, the arrow head at its end.
        p.drawPolyline(QPolygonF({QPointF(3, 17.5), QPointF(9, 11.5), QPointF(13, 15.5), QPointF(20.5, 8)}));
        p.drawPolyline(QPolygonF({QPointF(15, 7.5), QPointF(20.5, 7.5), QPointF(20.5, 13)}));
        break;
    case Icon::trendingDown:
        // The rising line flipped, y becoming 24 - y: 17.5 gives 6.5, and the head's 7.5 gives
        // 16.5.
        p.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(9, 12.5), QPointF(13, 8.5), QPointF(20.5, 16)}));
        p.drawPolyline(QPolygonF({QPointF(15, 16.5), QPointF(20.5, 16.5), QPointF(20.5, 11)}));
        break;
    case Icon::calendar:
        // A month sheet: two rings over the top bar and a day marked.
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.drawRect(QRectF(7, 12.5, 3, 3));
        break;
    case Icon::openInFull:
        // Two corners pulled apart along the diagonal.
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
        p.drawLine(QPointF(20, 4), QPointF(13.5, 10.5));
        // The second corner is the first turned about the centre, (x, y) becoming (24 - x, 24 -
        // y).
        p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(4, 20), QPointF(4, 14)}));
        p.drawLine(QPointF(4, 20), QPointF(10.5, 13.5));
        break;
    case Icon::box:
        // A parcel: a lid band over the body and a label slot.
        p.drawRect(QRectF(3.5, 4, 17, 4.5));
        p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(5, 20), QPointF(19, 20), QPointF(19, 8.5)}));
        p.drawLine(QPointF(10, 12), QPointF(14, 12));
        break;
    case Icon::building:
        // An office block: a tall front with window rows and a door.
        p.drawRect(QRectF(5.5, 3.5, 13, 17));
        for (const double y : {7.0, 10.5, 14.0}) {
            p.drawLine(QPointF(8.5, y), QPointF(10, y));
            p.drawLine(QPointF(14, y), QPointF(15.5, y));
        }
        p.drawRect(QRectF(10.5, 16.5, 3, 4));
        break;
    case Icon::rider:
        // A courier's scooter: two wheels, the deck and the steering column with a box behind.
        p.drawEllipse(QPointF(6, 17.5), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 17.5), 2.5, 2.5);
        p.drawPolyline(QPolygonF({QPointF(8.5, 17.5), QPointF(14, 17.5), QPointF(16, 8), QPointF(18.5, 8)}));
        p.drawLine(QPointF(16, 8), QPointF(18, 15));
        p.drawRect(QRectF(4, 8.5, 6, 5));
        break;
    case Icon::loudspeaker: {
        // A megaphone with a handle and two sound lines.
        QPainterPath horn;
        horn.moveTo(4, 9.5);
        horn.lineTo(8, 9.5);
        horn.lineTo(15, 5);
        horn.lineTo(15, 19);
        horn.lineTo(8, 14.5);
        horn.lineTo(4, 14.5);
        horn.closeSubpath();
        p.drawPath(horn);
        p.drawLine(QPointF(8, 14.5), QPointF(9.5, 19.5));
        p.drawLine(QPointF(18, 9.5), QPointF(20.5, 8));
        p.drawLine(QPointF(18, 14.5), QPointF(20.5, 16));
        break;
    }
    case Icon::wallet:
        // A wallet with its clasp on the right.
        p.drawRoundedRect(QRectF(3, 6, 18, 13.5), 2, 2);
        p.drawLine(QPointF(5, 6), QPointF(16, 3.5));
        p.drawRoundedRect(QRectF(14.5, 10.5, 6.5, 4.5), 1, 1);
        break;
    case Icon::bell:
    case Icon::bellOff: {
        // A bell with its clapper; struck through when notifications are off.
        QPainterPath body;
        body.moveTo(5, 17);
        body.lineTo(6.5, 15);
        body.lineTo(6.5, 10.5);
        body.cubicTo(6.5, 7, 9, 5, 12, 5);
        body.cubicTo(15, 5, 17.5, 7, 17.5, 10.5);
        body.lineTo(17.5, 15);
        body.lineTo(19, 17);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(QPointF(12, 3), QPointF(12, 5));
        // Starting at 180 degrees with a positive sweep of 180 draws the lower half, a cup hanging
        // under the bell.
        p.drawArc(QRectF(10, 18, 4, 3.5), 180 * 16, 180 * 16);
        if (icon == Icon::bellOff)
            p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    }
    case Icon::sell:
        // A price tag with its hole, pointing to the lower left.
        p.drawPolygon(QPolygonF({QPointF(3.5, 12.5), QPointF(12, 4), QPointF(20, 4), QPointF(20, 12), QPointF(11.5, 20.5)}));
        p.drawEllipse(QPointF(16, 8), 1.5, 1.5);
        break;
    case Icon::gift:
        // A box with a lid, a ribbon down the middle and a bow on top.
        p.drawRect(QRectF(3.5, 8, 17, 4.5));
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(5, 20.5), QPointF(19, 20.5), QPointF(19, 12.5)}));
        p.drawLine(QPointF(12, 8), QPointF(12, 20.5));
        // Each loop is three quarters of a circle. The left one starts at (12, 6) and goes over
        // the top to its bottom; the right one starts at its bottom and ends at (12, 6), so they
        // meet above the ribbon.
        p.drawArc(QRectF(7, 3.5, 5, 5), 0, 270 * 16);
        p.drawArc(QRectF(12, 3.5, 5, 5), -90 * 16, 270 * 16);
        break;
    case Icon::nightlight: {
        // A crescent moon.
        QPainterPath moon;
        moon.moveTo(15, 3.5);
        // Counter-clockwise from 60 to 310 degrees, the outer edge down the left side; the curve
        // after it returns to the start and hollows out the crescent.
        moon.arcTo(QRectF(3.5, 3.5, 17, 17), 60, 250);
        moon.cubicTo(QPointF(14, 19), QPointF(8, 11), QPointF(15, 3.5));
        p.drawPath(moon);
        break;
    }
    case Icon::addBox:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Icon::outbox:
        // A tray with an arrow leaving it upwards.
        p.drawPolyline(QPolygonF({QPointF(3.5, 13), QPointF(3.5, 20.5), QPointF(20.5, 20.5), QPointF(20.5, 13)}));
        p.drawPolyline(
            QPolygonF({QPointF(3.5, 15.5), QPointF(8.5, 15.5), QPointF(9.5, 17.5), QPointF(14.5, 17.5), QPointF(15.5, 15.5), QPointF(20.5, 15.5)}));
        p.drawLine(QPointF(12, 13), QPointF(12, 3.5));
        p.drawPolyline(QPolygonF({QPointF(8.5, 7), QPointF(12, 3.5), QPointF(15.5, 7)}));
        break;
    case Icon::factCheck:
        // A sheet with a tick beside two lines.
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(5.5, 11), QPointF(7, 12.5), QPointF(10, 9.5)}));
        p.drawLine(QPointF(12.5, 10), QPointF(18.5, 10));
        p.drawLine(QPointF(5.5, 15.5), QPointF(18.5, 15.5));
        break;
    case Icon::swapVertical:
        p.drawLine(QPointF(8, 19.5), QPointF(8, 4.5));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(8, 4.5), QPointF(11.5, 8)}));
        p.drawLine(QPointF(16, 4.5), QPointF(16, 19.5));
        p.drawPolyline(QPolygonF({QPointF(12.5, 16), QPointF(16, 19.5), QPointF(19.5, 16)}));
        break;
    case Icon::squareOutline:
        p.drawRoundedRect(QRectF(5.5, 5.5, 13, 13), 1.5, 1.5);
        break;
    case Icon::circleOutline:
        p.drawEllipse(QPointF(12, 12), 7, 7);
        break;
    case Icon::rectangleOutline:
        p.drawRoundedRect(QRectF(2.5, 7.5, 19, 9), 1.5, 1.5);
        break;
    case Icon::horizontalRule:
        p.setPen(strokePen(colour, 3));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        break;
    case Icon::door:
        // A door leaf in its frame, with a handle.
        p.drawLine(QPointF(3.5, 20.5), QPointF(20.5, 20.5));
        p.drawPolyline(QPolygonF({QPointF(6.5, 20.5), QPointF(6.5, 3.5), QPointF(17.5, 3.5), QPointF(17.5, 20.5)}));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(14.5, 12.5), 1.2, 1.2);
        break;
    case Icon::window:
        p.drawRect(QRectF(4.5, 4.5, 15, 15));
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        break;
    case Icon::smallSquare:
        // The outline pen stays on, so the filled square measures 7 + 2 = 9 units across, with
        // rounded corners.
        p.setBrush(colour);
        p.drawRect(QRectF(8.5, 8.5, 7, 7));
        break;
    case Icon::title:
        // A capital T.
        p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 5.5));
        p.drawLine(QPointF(12, 5.5), QPointF(12, 19.5));
        break;
    case Icon::block:
        // A circle struck through from corner to corner: not allowed, called off.
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The ends lie on the ring: 9 * 0.707 = 6.4 from the centre on each axis gives 5.6 and
        // 18.4.
        p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
        break;
    case Icon::hourglass:
        // Two glass bulbs meeting at the waist between a top and a bottom bar.
        p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
        p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
        p.drawPolyline(QPolygonF({QPointF(7.5, 3.5), QPointF(7.5, 7), QPointF(12, 12), QPointF(7.5, 17), QPointF(7.5, 20.5)}));
        p.drawPolyline(QPolygonF({QPointF(16.5, 3.5), QPointF(16.5, 7), QPointF(12, 12), QPointF(16.5, 17), QPointF(16.5, 20.5)}));
        break;
    case Icon::priorityHigh:
        // A bold exclamation mark.
        p.setPen(strokePen(colour, 3));
        p.drawLine(QPointF(12, 4), QPointF(12, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 19), 1.8, 1.8);
        break;
    case Icon::doneAll:
        // Two ticks, the second one trailing the first.
        p.drawPolyline(QPolygonF({QPointF(2.5, 12.5), QPointF(7, 17), QPointF(16, 7.5)}));
        // Parallel to the first tick and 5.5 units to its right. The short arm is cut to one unit
        // so that it does not cross the first tick's long arm.
        p.drawPolyline(QPolygonF({QPointF(11.5, 16), QPointF(12.5, 17), QPointF(21.5, 7.5)}));
        break;
    case Icon::arrowForward:
        p.drawLine(QPointF(5, 12), QPointF(18.5, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    case Icon::filter:
        // A funnel.
        p.drawPolygon(QPolygonF({QPointF(3.5, 5), QPointF(20.5, 5), QPointF(14, 12.5), QPointF(14, 19), QPointF(10, 20.5), QPointF(10, 12.5)}));
        break;
    case Icon::note:
        // A written sheet with its lower corner folded.
        p.drawPolygon(QPolygonF({QPointF(4, 4), QPointF(20, 4), QPointF(20, 14.5), QPointF(14.5, 20), QPointF(4, 20)}));
        p.drawPolyline(QPolygonF({QPointF(20, 14.5), QPointF(14.5, 14.5), QPointF(14.5, 20)}));
        p.drawLine(QPointF(8, 8.5), QPointF(16, 8.5));
        p.drawLine(QPointF(8, 12), QPointF(12.5, 12));
        break;
    case Icon::flag:
        // A pennant on its pole.
        p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 21));
        p.drawPolygon(QPolygonF({QPointF(5.5, 4.5), QPointF(18.5, 4.5), QPointF(15.5, 9), QPointF(18.5, 13.5), QPointF(5.5, 13.5)}));
        break;
    case Icon::searchOff:
        // The search glass struck through against its handle: searching is closed.
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        p.drawLine(QPointF(19.5, 3.5), QPointF(3.5, 19.5));
        break;
    case Icon::dateRange:
        // The month sheet with a span of days marked across one week and into the next.
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        // Same sheet and rings as calendar, written out a second time, so a change to one leaves
        // the other behind.
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.drawLine(QPointF(10.5, 13), QPointF(17, 13));
        p.drawLine(QPointF(7, 17), QPointF(12.5, 17));
        break;
    case Icon::bike:
        // A bicycle: two wheels, the diamond frame, the saddle and the handlebar.
        p.drawEllipse(QPointF(6, 16), 3.5, 3.5);
        p.drawEllipse(QPointF(18, 16), 3.5, 3.5);
        // The wheel hubs (6, 16) and (18, 16) are also the frame's end points, so moving a wheel
        // means moving them here and in the next line.
        p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(9.5, 9.5), QPointF(15.5, 9.5), QPointF(18, 16)}));
        p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(12, 16), QPointF(9.5, 9.5)}));
        p.drawLine(QPointF(12, 16), QPointF(15.5, 9.5));
        p.drawLine(QPointF(9.5, 9.5), QPointF(9, 7));
        p.drawLine(QPointF(7.5, 7), QPointF(10.5, 7));
        p.drawPolyline(QPolygonF({QPointF(15.5, 9.5), QPointF(14.5, 5.5), QPointF(17, 5.5)}));
        break;
    // The sheet is left open at its lower right, because the unfilled clock would not hide lines
    // behind it. The clock spans 11 to 21 on both axes, so the outline stops before that area.
    case Icon::schedule:
        // A week sheet with a clock over its corner: hours kept day by day.
        p.drawPolyline(QPolygonF({QPointF(10, 18.5), QPointF(3.5, 18.5), QPointF(3.5, 5), QPointF(17.5, 5), QPointF(17.5, 9.5)}));
        p.drawLine(QPointF(3.5, 9), QPointF(10.5, 9));
        p.drawLine(QPointF(7, 3), QPointF(7, 6.5));
        p.drawLine(QPointF(14, 3), QPointF(14, 6.5));
        p.drawEllipse(QPointF(16, 16), 5, 5);
        p.drawPolyline(QPolygonF({QPointF(16, 13.5), QPointF(16, 16), QPointF(18, 17.2)}));
        break;
    case Icon::tips: {
        // A light bulb over its screw base: an idea worth following.
        QPainterPath bulb;
        const QRectF glass(6, 3, 12, 12);
        // arcMoveTo goes to the arc's start without drawing; a plain arcTo on the empty path would
        // add a line from the origin. 225 degrees is the glass's lower left.
        bulb.arcMoveTo(glass, 225);
        // Clockwise over the top by 270 degrees, ending at the lower right; the two lines and the
        // closing edge then narrow it into the neck.
        bulb.arcTo(glass, 225, -270);
        bulb.lineTo(14.5, 16.5);
        bulb.lineTo(9.5, 16.5);
        bulb.closeSubpath();
        p.drawPath(bulb);
        p.drawLine(QPointF(9.5, 19), QPointF(14.5, 19));
        p.drawLine(QPointF(10.5, 21.5), QPointF(13.5, 21.5));
        p.drawPolyline(QPolygonF({QPointF(10.5, 10.5), QPointF(12, 12.5), QPointF(13.5, 10.5)}));
        break;
    }
    case Icon::server:
        // Two rack units, each with its status light and a drive slot.
        p.drawRoundedRect(QRectF(3.5, 4, 17, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 13, 17, 7), 1.5, 1.5);
        p.drawLine(QPointF(11.5, 7.5), QPointF(17, 7.5));
        p.drawLine(QPointF(11.5, 16.5), QPointF(17, 16.5));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(7, 7.5), 1.2, 1.2);
        p.drawEllipse(QPointF(7, 16.5), 1.2, 1.2);
        break;
    case Icon::computer:
        // A desktop screen on its stand.
        p.drawRoundedRect(QRectF(2.5, 4, 19, 12.5), 1.5, 1.5);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
        p.drawLine(QPointF(7.5, 20), QPointF(16.5, 20));
        break;
    case Icon::person: {
        // One head and shoulders, in the middle.
        p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
        QPainterPath shoulders;
        shoulders.moveTo(4.5, 20.5);
        shoulders.cubicTo(4.5, 13.5, 19.5, 13.5, 19.5, 20.5);
        p.drawPath(shoulders);
        break;
    }
    }
    // Pairs with the save at the top. The branches leave by break and never by return, which would
    // skip this and hand the caller a scaled painter.
    p.restore();
}

// Renders at twice the nominal size so the icon stays sharp on a screen with a scale of 2. The
// colour is baked into the pixels, so another colour needs another icon.
QIcon makeIcon(Icon icon, const QColor& colour, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    // For size 24 the pixmap has 48 by 48 pixels; with this ratio the painter still works in 24
    // logical units, which is why the box is given as size and not as twice that.
    pixmap.setDevicePixelRatio(2.0);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&pixmap);
        paintIcon(painter, icon, QRectF(0, 0, size, size), colour);
    }
    return QIcon(pixmap);
}

// A fixed square that lets mouse events through to what lies beneath, so an icon placed on a
// button does not take its clicks.
IconView::IconView(Icon icon, int size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_colour(colour)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Does nothing for the same icon, so it can be called repeatedly without causing a repaint.
// update() only schedules the paint; several changes before control returns to the event loop are
// painted together.
void IconView::setIcon(Icon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

// Same rule as setIcon: an equal colour is ignored and schedules nothing.
void IconView::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Keeps the icon square and centred should the widget be given another shape: at 30 by 20 the
    // side is 20 and the box starts at (5, 0).
    const int side = std::min(width(), height());
    paintIcon(painter, m_icon, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), m_colour);
}

} // namespace ui
