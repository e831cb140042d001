// The floor layout canvas under fingers and pens, driven by real touch sequences: two fingers
// zoom around their centre within the zoom limits and drag the plan; one finger drags a table
// (snapped) or, on empty floor, pans where a mouse draws a marquee; a resting touch or pen toggles
// the element under it and takes the rest of the touch, a resting mouse does nothing; touch hits
// tables and handles from further away than a mouse. Every painted element is an accessible
// child of the canvas with its name.

#include "features/floor_layout/layout_canvas.h"
#include "platform/haptics.h"
#include "pos/models/layout_model.h"
#include "ui/theme.h"

#include "support/fake_platform.h"
#include "support/test_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;

namespace {

// Builds a table record for the fixture from its top-left corner and size in plan units. Area,
// seat count and the active flag are the same for all of them; the accessibility test depends on
// that when it expects "4 kişi" in the names.
pos::PosTable tableAt(const QString& id, const QString& name, pos::PosTableShape shape, qint64 x, qint64 y, qint64 w, qint64 h)
{
    pos::PosTable table;
    table.id = id;
    table.areaId = QStringLiteral("area-salon");
    table.name = name;
    table.seats = 4;
    table.shape = shape;
    table.x = x;
    table.y = y;
    table.w = w;
    table.h = h;
    table.active = true;
    return table;
}

QPointingDevice* touchScreen()
{
    // Made on the first call and shared by the later tests of the process, so a sequence's press,
    // move and release come from one and the same device.
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

QPointingDevice* stylus()
{
    // A pen with one contact point and three buttons. Its events go out as QMouseEvent with this
    // device attached, so the canvas can tell a pen from a mouse only by the event's device, not
    // by the event's type.
    static QPointingDevice* device = new QPointingDevice(QStringLiteral("test pen"), 9001, QInputDevice::DeviceType::Stylus,
                                                         QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 3);
    return device;
}

// The order gives the numbers that SCOPED_TRACE(int(...)) prints in a failure: 0 mouse, 1 touch, 2
// stylus.
enum class Pointer { mouse, touch, stylus };

/// A canvas on the default 1000 × 625 area in a view where one unit is one pixel (the floor's
/// top-left corner at pixel (35, 35)), with a small editor behind its callbacks.
class TouchCanvas : public testing::Test {
protected:
    void SetUp() override
    {
        // The plain theme, not the touch one: handle sizes depend on the theme, and the handle and
        // hit distances below are measured with this one.
        ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(false));
        platform::Haptics::setCurrent(&haptics);
        area.id = QStringLiteral("area-salon");
        area.name = QStringLiteral("Salon");
        area.active = true;
        tables = {tableAt(QStringLiteral("t-1"), QStringLiteral("1"), pos::PosTableShape::rect, 100, 100, 140, 80),
                  tableAt(QStringLiteral("t-2"), QStringLiteral("2"), pos::PosTableShape::round, 500, 300, 100, 100)};
        // The wall covers units (0, 600) to (300, 610), so a touch at (150, 604) lands on it.
        items = {pos::PosFloorItem::make(QStringLiteral("f-1"), area.id, pos::PosFloorItemKind::wall, std::nullopt, 0, 600, 300, 10)};
        features::floor_layout::LayoutCanvas::Callbacks callbacks;
        // The fixture plays the editor: it stores the chosen set, counts the call and hands the
        // set back through push(). The tests therefore compare `selection` as the owner of the
        // canvas would hold it.
        callbacks.onSelect = [this](QSet<QString> chosen) {
            selection = chosen;
            ++selects;
            push();
        };
        // Counts undo steps. A whole drag should raise this once, however many onReplace calls
        // follow it.
        callbacks.onBeginChange = [this] { ++begins; };
        // Copies changed tables over the stored ones by id. Floor items in the list are passed
        // over, and an id that no stored table has changes nothing.
        callbacks.onReplace = [this](QList<pos::LayoutElement> changed) {
            for (const pos::LayoutElement& element : changed) {
                if (const auto* table = std::get_if<pos::PosTable>(&element)) {
                    for (pos::PosTable& t : tables) {
                        if (t.id == table->id)
                            t = *table;
                    }
                }
            }
            push();
        };
        canvas = std::make_unique<features::floor_layout::LayoutCanvas>(&view, callbacks);
        // 1000 + 2 × 35 by 625 + 2 × 35: the area fits at scale 1 with 35 pixels around it. px()
        // and the expected numbers rest on this, so the asserts below stop a test at once when the
        // fit comes out differently.
        canvas->resize(1070, 695);
        push();
        canvas->show();
        // Screen positions are needed by sendMouse() and the accessibility test, so the window
        // must really be up. A failed assert here skips the test body, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        ASSERT_DOUBLE_EQ(canvas->scale(), 1.0);
        ASSERT_EQ(canvas->origin(), QPointF(35, 35));
    }

    void TearDown() override
    {
        // The canvas goes first, while the haptics are still installed. The global pointer is then
        // cleared because `haptics` is a member and dies with the fixture.
        canvas.reset();
        platform::Haptics::setCurrent(nullptr);
    }

    // Hands the fixture's records and selection to the canvas. Tests that change the members
    // directly call it afterwards; the callbacks call it themselves.
    void push() { canvas->setContent(area, tables, items, selection, true); }

    // Turns plan units into canvas pixels, for example (170, 140) into (205, 175). This holds only
    // at zoom 1 without a pan, so tests that zoomed or panned call view.fit() first or use
    // canvas->toPixel().
    [[nodiscard]] static QPoint px(double x, double y) { return QPoint(int(x) + 35, int(y) + 35); }

    // Finds the current record by id. An unknown id gives an empty record, so a comparison fails
    // with a readable value instead of reading past the list.
    [[nodiscard]] const pos::PosTable& table(const QString& id) const
    {
        for (const pos::PosTable& t : tables) {
            if (t.id == id)
                return t;
        }
        static const pos::PosTable none;
        return none;
    }

    /// Presses at `from`, moves in a few steps to `to` and lets go there.
    void drag(Pointer pointer, QPoint from, QPoint to, qint64 restMs = 0)
    {
        // The rest lies between the press and the first move. A long press is thus already due
        // when the finger starts to travel.
        press(pointer, from);
        clock.advance(restMs);
        // Quarter steps whose last one lands exactly on `to`. The steps between are rounded to
        // whole pixels: for a travel of (63, 41) the x offsets are 16, 32, 47 and 63.
        for (int step = 1; step <= 4; ++step)
            move(pointer, from + (to - from) * step / 4);
        release(pointer, to);
    }

    void tap(Pointer pointer, QPoint at, qint64 restMs = 0)
    {
        press(pointer, at);
        // The rest passes on the test clock, so a case can sit exactly on the threshold, 499
        // against 500 ms, without waiting for it.
        clock.advance(restMs);
        release(pointer, at);
    }

    void press(Pointer pointer, QPoint at)
    {
        // The temporary touch sequence sends its event when it is destroyed at the end of the
        // statement. Point id 0 is the same in press(), move() and release(), which makes the
        // three events one finger's touch.
        if (pointer == Pointer::touch)
            QTest::touchEvent(canvas.get(), touchScreen()).press(0, at, canvas.get());
        else
            sendMouse(QEvent::MouseButtonPress, pointer, at, Qt::LeftButton);
    }

    void move(Pointer pointer, QPoint at)
    {
        if (pointer == Pointer::touch)
            QTest::touchEvent(canvas.get(), touchScreen()).move(0, at, canvas.get());
        else
            sendMouse(QEvent::MouseMove, pointer, at, Qt::LeftButton);
    }

    void release(Pointer pointer, QPoint at)
    {
        if (pointer == Pointer::touch)
            QTest::touchEvent(canvas.get(), touchScreen()).release(0, at, canvas.get());
        else
            sendMouse(QEvent::MouseButtonRelease, pointer, at, Qt::NoButton);
    }

    // Sends a mouse or pen event straight to the canvas. sendEvent delivers it before returning,
    // so the callbacks have already run and a test can check the fixture's state on the next line.
    void sendMouse(QEvent::Type type, Pointer pointer, QPoint at, Qt::MouseButtons buttons)
    {
        const QPointF global = canvas->mapToGlobal(QPointF(at));
        const QPointingDevice* device = pointer == Pointer::stylus ? stylus() : QPointingDevice::primaryPointingDevice();
        // In Qt a move has no button of its own; the held button is told by `buttons`. On a
        // release `buttons` is already empty while `button` names the one that went up.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), global, global, button, buttons, Qt::NoModifier, device);
        QApplication::sendEvent(canvas.get(), &event);
    }

    TestClock clock;
    testing_support::RecordingHaptics haptics;
    features::floor_layout::LayoutViewController view;
    pos::PosArea area;
    QList<pos::PosTable> tables;
    QList<pos::PosFloorItem> items;
    QSet<QString> selection;
    int selects = 0;
    int begins = 0;
    // The last member, so it is destroyed before the view controller and the records declared
    // above it. The canvas holds a pointer to `view`, and its callbacks capture the fixture.
    std::unique_ptr<features::floor_layout::LayoutCanvas> canvas;
};

} // namespace

TEST_F(TouchCanvas, TwoFingersZoomAroundTheirCentreWithinTheLimitsAndDragThePlanAtOnce)
{
    // Distances are given as half the gap between the fingers, so the expected zoom is endHalf /
    // startHalf, kept between 0.5 and 4.
    struct Case {
        const char* name;
        int startHalf; // each finger's distance from the centre at the start, in pixels
        int endHalf;
        QPoint travel; // how far the fingers' centre moves
        double zoom;
    };
    // 50 to 100 gives 2.0. 200 to 20 would give 0.1 and stops at 0.5; 20 to 200 would give 10 and
    // stops at 4.0. The last two cases move the centre as well, once with a zoom and once without.
    const Case cases[] = {
        {"spread to twice the distance", 50, 100, {0, 0}, 2.0},          {"pinched to half the distance", 100, 50, {0, 0}, 0.5},
        {"pinched far below the smallest zoom", 200, 20, {0, 0}, 0.5},   {"spread far beyond the largest zoom", 20, 200, {0, 0}, 4.0},
        {"spread by half while the hand moves", 60, 90, {40, -30}, 1.5}, {"held apart while the hand moves", 80, 80, {-50, 25}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to zoom 1 and no pan, since the view controller keeps what the last case left in
        // it.
        view.fit();
        selection = {QStringLiteral("t-2")};
        push();
        const QList<pos::PosTable> before = tables;
        begins = 0;
        selects = 0;
        // The first finger lands on table 1, so the pinch must not start a move of it.
        const QPoint centre = px(170 + c.startHalf, 140);
        // The plan point under the fingers' centre before anything moves. After the pinch it must
        // be found under the centre's new place.
        const QPointF unitUnder = canvas->toUnit(QPointF(centre));
        auto fingers = QTest::touchEvent(canvas.get(), touchScreen());
        // Both presses go out in one event. The first finger is at unit (170, 140), the middle of
        // table 1, whatever the case's distance.
        fingers.press(0, centre - QPoint(c.startHalf, 0), canvas.get()).press(1, centre + QPoint(c.startHalf, 0), canvas.get()).commit();
        for (int step = 1; step <= 5; ++step) {
            // The gap grows evenly: 50 to 100 passes 60, 70, 80, 90 and 100. In the cases beyond a
            // limit the zoom has to stay at the limit while the later steps still arrive.
            const int half = c.startHalf + (c.endHalf - c.startHalf) * step / 5;
            const QPoint now = centre + c.travel * step / 5;
            fingers.move(0, now - QPoint(half, 0), canvas.get()).move(1, now + QPoint(half, 0), canvas.get()).commit();
        }
        // Read while both fingers are down, because lifting them sets the mode back to none.
        EXPECT_EQ(canvas->mode(), features::floor_layout::LayoutCanvas::Mode::pinch);
        const QPoint end = centre + c.travel;
        fingers.release(0, end - QPoint(c.endHalf, 0), canvas.get()).release(1, end + QPoint(c.endHalf, 0), canvas.get()).commit();

        EXPECT_NEAR(view.zoom(), c.zoom, 1e-9);
        // This holds only when zoom and pan change together. It is checked at the limits too,
        // where a pan worked out from the unlimited zoom would let the point slip away.
        const QPointF unitNow = canvas->toUnit(QPointF(end));
        EXPECT_NEAR(unitNow.x(), unitUnder.x(), 1e-6) << "the plan point under the fingers stays under them";
        EXPECT_NEAR(unitNow.y(), unitUnder.y(), 1e-6);
        EXPECT_EQ(tables, before) << "no table moves";
        EXPECT_EQ(begins, 0) << "no undo step";
        EXPECT_EQ(selects, 0) << "neither a tap nor a long press";
        EXPECT_EQ(selection, QSet<QString>({QStringLiteral("t-2")}));
        EXPECT_EQ(canvas->mode(), features::floor_layout::LayoutCanvas::Mode::none);
    }
}

TEST_F(TouchCanvas, AFingerLeftAfterAPinchDragsThePlanOnAndASecondFingerEndsADragWhereItIs)
{
    // Pinch to zoom 2, lift one finger, drag the other: the plan follows it at zoom 2.
    auto fingers = QTest::touchEvent(canvas.get(), touchScreen());
    // All four finger positions of this pinch lie on empty floor: table 1 ends at unit 240 and
    // table 2 begins at (500, 300).
    const QPoint centre = px(400, 250);
    fingers.press(0, centre - QPoint(50, 0), canvas.get()).press(1, centre + QPoint(50, 0), canvas.get()).commit();
    fingers.move(0, centre - QPoint(100, 0), canvas.get()).move(1, centre + QPoint(100, 0), canvas.get()).commit();
    ASSERT_NEAR(view.zoom(), 2.0, 1e-9);
    // The finger that stays down is named as stationary, so the event tells the canvas that one
    // point remains and one has left.
    fingers.stationary(0).release(1, centre + QPoint(100, 0), canvas.get()).commit();
    // Taken after the lift, so the checks below measure only the single finger's travel. They
    // expect the pan to grow by the same 30 and 40 pixels although the zoom is 2: the pan is
    // counted in pixels, not in units.
    const QPointF panAfterPinch = view.pan();
    fingers.move(0, centre - QPoint(100, 0) + QPoint(30, 40), canvas.get()).commit();
    EXPECT_NEAR(view.zoom(), 2.0, 1e-9);
    EXPECT_NEAR(view.pan().x(), panAfterPinch.x() + 30, 1e-6);
    EXPECT_NEAR(view.pan().y(), panAfterPinch.y() + 40, 1e-6);
    fingers.release(0, centre - QPoint(100, 0) + QPoint(30, 40), canvas.get()).commit();
    EXPECT_EQ(canvas->mode(), features::floor_layout::LayoutCanvas::Mode::none);

    // One finger drags table 1; a second finger ends the move where it got to and pinches.
    view.fit();
    // Asked from the canvas after fit(); this is the middle of table 1, where the drag has to
    // start.
    const QPoint start = canvas->toPixel(QPointF(170, 140)).toPoint();
    fingers.press(0, start, canvas.get()).commit();
    fingers.move(0, start + QPoint(40, 0), canvas.get()).commit();
    fingers.move(0, start + QPoint(80, 0), canvas.get()).commit();
    // 100 + 80 = 180. The table must have moved before the second finger arrives, or the check
    // after the pinch would prove nothing.
    ASSERT_EQ(table(QStringLiteral("t-1")).x, 180);
    fingers.stationary(0).press(1, start + QPoint(280, 0), canvas.get()).commit();
    // The first finger goes back to where it started. Were it still dragging, the table would
    // return to x 100. The gap meanwhile grows from 200 to about 316 pixels, so the zoom must
    // leave 1.
    fingers.move(0, start + QPoint(0, 0), canvas.get()).move(1, start + QPoint(300, 100), canvas.get()).commit();
    fingers.release(0, start, canvas.get()).release(1, start + QPoint(300, 100), canvas.get()).commit();
    EXPECT_EQ(table(QStringLiteral("t-1")).x, 180) << "the move ended when the second finger came";
    EXPECT_EQ(table(QStringLiteral("t-1")).y, 100);
    EXPECT_EQ(begins, 1);
    EXPECT_NE(view.zoom(), 1.0) << "the two fingers zoomed";
}

TEST_F(TouchCanvas, OneFingerDragsATableOntoTheGridAndAnotherTableAloneWhenItWasNotSelected)
{
    // Only table 2 is selected when the drag starts on table 1. The dragged table has to become
    // the whole selection, and the earlier one must not travel along.
    selection = {QStringLiteral("t-2")};
    push();
    // From the table's centre by (63, 41) pixels = units: (163, 141) snaps to (160, 140).
    drag(Pointer::touch, px(170, 140), px(170 + 63, 140 + 41));
    EXPECT_EQ(table(QStringLiteral("t-1")).x, 160);
    EXPECT_EQ(table(QStringLiteral("t-1")).y, 140);
    EXPECT_EQ(table(QStringLiteral("t-2")).x, 500) << "the other selected table stays";
    EXPECT_EQ(selection, QSet<QString>({QStringLiteral("t-1")}));
    EXPECT_EQ(begins, 1) << "one undo step for the whole drag";
    EXPECT_EQ(view.pan(), QPointF()) << "moving a table does not pan";

    // A finger that moves less than its slop is a tap, not a drag.
    tap(Pointer::touch, px(550, 350));
    // A travel of (6, 3), about 6.7 pixels, stays within the finger's slop. Table 2 keeps its x,
    // and the touch counts as a tap that leaves it selected.
    drag(Pointer::touch, px(550, 350), px(556, 353));
    EXPECT_EQ(table(QStringLiteral("t-2")).x, 500);
    EXPECT_EQ(selection, QSet<QString>({QStringLiteral("t-2")}));
}

TEST_F(TouchCanvas, ADragOnEmptyFloorPansUnderAFingerOrPenAndDrawsAMarqueeUnderAMouse)
{
    struct Case {
        Pointer pointer;
        // The expected pan is the whole travel, 300 - 60 and 250 - 60. The slop that the finger
        // crosses before the drag counts is not taken off.
        QPointF pan;
        QSet<QString> selection;
    };
    // From empty floor at (60, 60) to (300, 250): the band covers table 1 only.
    const Case cases[] = {
        {Pointer::mouse, {}, {QStringLiteral("t-1")}},
        {Pointer::touch, {240, 190}, {QStringLiteral("t-2")}},
        {Pointer::stylus, {240, 190}, {QStringLiteral("t-2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pointer));
        view.fit();
        // Table 2 lies outside the band, so the mouse's marquee must replace it by table 1, while
        // a pan must leave it selected.
        selection = {QStringLiteral("t-2")};
        push();
        const QList<pos::PosTable> before = tables;
        begins = 0;
        drag(c.pointer, px(60, 60), px(300, 250));
        EXPECT_EQ(view.pan(), c.pan);
        EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
        EXPECT_EQ(selection, c.selection);
        EXPECT_EQ(tables, before);
        EXPECT_EQ(begins, 0);
        // The band exists only during the drag; after the release none may be left on the canvas.
        EXPECT_FALSE(canvas->marquee().has_value());
    }
}

TEST_F(TouchCanvas, ALongPressTogglesTheElementUnderATouchOrPenAndAMouseOnlyTaps)
{
    // `clicks` counts the haptic selection clicks: one for a toggle by long press, none for a tap
    // or for a rest on empty floor.
    struct Case {
        const char* name;
        Pointer pointer;
        QPoint at;
        qint64 restMs;
        QSet<QString> before;
        QSet<QString> after;
        int clicks;
    };
    const QString t1 = QStringLiteral("t-1");
    const QString t2 = QStringLiteral("t-2");
    const QString f1 = QStringLiteral("f-1");
    // 500 ms is already a long press and 499 ms is still a tap, which selects the table alone
    // instead of adding it. A long rest on empty floor keeps the selection, whereas a short tap
    // there clears it.
    const Case cases[] = {
        {"touch adds a table to the selection", Pointer::touch, px(170, 140), 500, {t2}, {t1, t2}, 1},
        {"touch takes a selected table out", Pointer::touch, px(170, 140), 700, {t1, t2}, {t2}, 1},
        {"touch adds a floor item", Pointer::touch, px(150, 604), 500, {t1}, {t1, f1}, 1},
        {"a pen adds a table", Pointer::stylus, px(550, 350), 500, {t1}, {t1, t2}, 1},
        {"touch resting a little too briefly taps", Pointer::touch, px(170, 140), 499, {t2}, {t1}, 0},
        {"touch on empty floor changes nothing", Pointer::touch, px(800, 100), 800, {t1, t2}, {t1, t2}, 0},
        {"a mouse resting long only taps", Pointer::mouse, px(170, 140), 800, {t2}, {t1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection = c.before;
        push();
        haptics.selectionClicks = 0;
        tap(c.pointer, c.at, c.restMs);
        EXPECT_EQ(selection, c.after);
        EXPECT_EQ(haptics.selectionClicks, c.clicks);
    }

    // After a long press on a table the finger moves nothing; after one on empty floor it pans.
    selection = {};
    push();
    // The rest makes this a long press before the first move. The following travel of (130, 160)
    // must then neither move the table nor pan, and opens no undo step.
    drag(Pointer::touch, px(170, 140), px(300, 300), 500);
    EXPECT_EQ(table(t1).x, 100);
    EXPECT_EQ(table(t1).y, 100);
    EXPECT_EQ(selection, QSet<QString>({t1}));
    EXPECT_EQ(view.pan(), QPointF());
    EXPECT_EQ(begins, 0);
    drag(Pointer::touch, px(800, 100), px(850, 130), 600);
    EXPECT_EQ(view.pan(), QPointF(50, 30));
    EXPECT_EQ(selection, QSet<QString>({t1}));
}

TEST_F(TouchCanvas, TouchPicksTablesAndHandlesFromFurtherOutsideTheirEdgesThanAMouse)
{
    // Table 1's right edge is at unit 240, the floor item's bottom at 610.
    struct Case {
        const char* name;
        Pointer pointer;
        QPoint at;
        bool hit;
    };
    // A finger reaches 7 pixels beyond the edge but not 10. The pen misses at 3 pixels like the
    // mouse, so it gets no wider reach although it pans like a finger.
    const Case cases[] = {
        {"mouse 1 px right of the edge", Pointer::mouse, px(241, 140), true},
        {"mouse 3 px right of the edge", Pointer::mouse, px(243, 140), false},
        {"finger 3 px right of the edge", Pointer::touch, px(243, 140), true},
        {"finger 7 px right of the edge", Pointer::touch, px(247, 140), true},
        {"finger 10 px right of the edge", Pointer::touch, px(250, 140), false},
        {"pen 3 px right of the edge", Pointer::stylus, px(243, 140), false},
        {"finger 7 px above the top edge", Pointer::touch, px(170, 93), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Table 2 is selected first so that both outcomes show: a hit changes the selection to
        // table 1, and a miss clears it.
        selection = {QStringLiteral("t-2")};
        push();
        tap(c.pointer, c.at);
        EXPECT_EQ(selection, c.hit ? QSet<QString>({QStringLiteral("t-1")}) : QSet<QString>());
    }

    // With table 1 alone selected, a press 15 px beyond its bottom-right corner (21 px from the
    // handle) grabs the handle with a finger and resizes; with a mouse it is empty floor.
    struct Grab {
        Pointer pointer;
        qint64 width;
        qint64 height;
    };
    for (const Grab& g : {Grab {Pointer::touch, 180, 100}, Grab {Pointer::mouse, 140, 80}}) {
        SCOPED_TRACE(int(g.pointer));
        // The finger's round has resized the table, so the mouse's round needs the original record
        // back.
        tables[0] = tableAt(QStringLiteral("t-1"), QStringLiteral("1"), pos::PosTableShape::rect, 100, 100, 140, 80);
        selection = {QStringLiteral("t-1")};
        push();
        begins = 0;
        // The corner is at (240, 180) and the press at (255, 195). The size grows by the travel,
        // 140 + 40 and 80 + 20, not up to the finger's position, so the offset of the first touch
        // does not count.
        drag(g.pointer, px(255, 195), px(295, 215));
        EXPECT_EQ(table(QStringLiteral("t-1")).w, g.width);
        EXPECT_EQ(table(QStringLiteral("t-1")).h, g.height);
        EXPECT_EQ(begins, g.pointer == Pointer::touch ? 1 : 0);
    }
}

TEST_F(TouchCanvas, TheTouchThemeDrawsLargerHandlesFurtherOut)
{
    struct Case {
        bool touch;
        double size;
        double lever;
    };
    // Side handles need 4 × 10 = 40 pixels of height in the plain theme and 4 × 16 = 64 in the
    // touch theme. The table's 50 lies between the two, so it has them in one theme only.
    for (const Case& c : {Case {false, 10, 26}, Case {true, 16, 40}}) {
        SCOPED_TRACE(c.touch);
        ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(c.touch));
        EXPECT_EQ(features::floor_layout::LayoutCanvas::handleSize(), c.size);
        // A 140 × 50 table at (100, 100): its top edge midpoint is at unit (170, 100); the side
        // handles show only while its 50 px of height reach 4 × the handle size.
        const pos::PosTable low = tableAt(QStringLiteral("t-3"), QStringLiteral("3"), pos::PosTableShape::rect, 100, 100, 140, 50);
        const auto handles = canvas->handlesOf(low);
        // The lever is a distance in pixels straight up from the top edge: from (205, 135) to y
        // 109 with 26, and to y 95 with 40.
        EXPECT_EQ(handles.rotate, canvas->toPixel(QPointF(170, 100)) - QPointF(0, c.lever));
        const bool sides = !c.touch;
        int sideHandles = 0;
        for (const auto& [handle, point] : handles.resize)
            sideHandles += handle == pos::LayoutHandle::left || handle == pos::LayoutHandle::right;
        EXPECT_EQ(sideHandles, sides ? 2 : 0);
    }
    // The theme belongs to the application and not to the canvas, so it is put back for the tests
    // that run later in the same process.
    ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(false));
}

TEST_F(TouchCanvas, EveryPaintedElementIsAnAccessibleChildWithItsNamePlaceAndSelection)
{
    QAccessibleInterface* plan = QAccessible::queryAccessibleInterface(canvas.get());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->text(QAccessible::Name), QStringLiteral("Masa planı: Salon, 2 masa"));
    ASSERT_EQ(plan->childCount(), 3);
    // Asks for the child again at each call, so it can still be used after push() has changed the
    // children.
    const auto nameOf = [&](int index) { return plan->child(index)->text(QAccessible::Name); };
    // The floor items come first and the tables after them. The indexes in the rest of the test
    // depend on this order.
    EXPECT_EQ(nameOf(0), QStringLiteral("Duvar"));
    EXPECT_EQ(nameOf(1), QStringLiteral("Masa 1, 4 kişi"));
    EXPECT_EQ(nameOf(2), QStringLiteral("Masa 2, 4 kişi"));
    // Accessible rectangles are in screen coordinates: unit (100, 100) is canvas pixel (135, 135),
    // which is then mapped to the screen.
    EXPECT_EQ(plan->child(1)->rect(), QRect(canvas->mapToGlobal(QPoint(135, 135)), QSize(140, 80)));
    EXPECT_EQ(plan->child(2)->parent(), plan);
    EXPECT_EQ(plan->indexOfChild(plan->child(2)), 2);
    // childAt also takes screen coordinates. Pixel (585, 385) is the middle of table 2, while
    // (900, 100) is empty floor and must give no child rather than the plan.
    EXPECT_EQ(plan->childAt(canvas->mapToGlobal(QPoint(585, 385)).x(), canvas->mapToGlobal(QPoint(585, 385)).y()), plan->child(2));
    EXPECT_EQ(plan->childAt(canvas->mapToGlobal(QPoint(900, 100)).x(), canvas->mapToGlobal(QPoint(900, 100)).y()), nullptr);

    // Pressing a child selects it alone; toggling adds the next one; the state follows.
    plan->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selection, QSet<QString>({QStringLiteral("t-1")}));
    plan->child(2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(selection, QSet<QString>({QStringLiteral("t-1"), QStringLiteral("t-2")}));
    EXPECT_TRUE(plan->child(2)->state().selected);
    EXPECT_FALSE(plan->child(0)->state().selected);

    // Names follow the records; a removed table leaves the children.
    tables[1].active = false;
    items[0].label = QStringLiteral("Mutfak tarafı");
    tables.removeFirst();
    push();
    ASSERT_EQ(plan->childCount(), 2);
    EXPECT_EQ(nameOf(0), QStringLiteral("Duvar: Mutfak tarafı"));
    EXPECT_EQ(nameOf(1), QStringLiteral("Masa 2, Pasif"));
    EXPECT_EQ(plan->text(QAccessible::Name), QStringLiteral("Masa planı: Salon, 1 masa"));
}
