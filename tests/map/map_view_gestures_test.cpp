// The map view under fingers and the mouse: pinch, fling, double tap, double tap and drag, and
// taps that wait until no second tap can follow, so a double tap or click never moves a pin.
// Touches come from a test touch screen through Qt's own event delivery; time from a test clock.

#include "map_tiles/view/map_view.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using maps::GeoPoint;
using maps::MapView;
using testing_support::TestClock;

namespace {

QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

struct Gestures : ::testing::Test {
    TestClock clock;
    MapView view;
    const GeoPoint start {40.99, 29.03};

    void SetUp() override
    {
        view.resize(400, 300);
        view.setZoomLimits(4, 20);
        view.moveTo(start, 12);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    [[nodiscard]] double zoom() const { return view.camera().zoom; }
    [[nodiscard]] QPointF at(const GeoPoint& point) const { return view.camera().positionOf(point); }
    [[nodiscard]] GeoPoint under(QPointF position) const { return view.camera().pointAt(position); }
    [[nodiscard]] static int doubleTapMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

    void press(QPoint p, int id = 0) { QTest::touchEvent(&view, touchScreen()).press(id, p, &view); }
    void move(QPoint p, int id = 0) { QTest::touchEvent(&view, touchScreen()).move(id, p, &view); }
    void release(QPoint p, int id = 0) { QTest::touchEvent(&view, touchScreen()).release(id, p, &view); }
    void tap(QPoint p)
    {
        press(p);
        release(p);
    }
    /// A finger from `from` to `to` in `steps` moves, `msPerStep` apart, then lifted at once.
    void swipe(QPoint from, QPoint to, int steps, int msPerStep)
    {
        press(from);
        for (int i = 1; i <= steps; ++i) {
            clock.advance(msPerStep);
            move(from + (to - from) * i / steps);
        }
        release(to);
    }
};

void expectSamePlace(const QPointF& a, const QPointF& b, const char* what)
{
    EXPECT_NEAR(a.x(), b.x(), 0.5) << what;
    EXPECT_NEAR(a.y(), b.y(), 0.5) << what;
}

} // namespace

TEST_F(Gestures, PinchZoomsByTheFingersSpreadAroundTheirMiddle)
{
    struct Case {
        const char* what;
        QPoint a0, b0, a1, b1;
        double zoomBefore;
        double zoomAfter;
    };
    // Spread to twice the distance: one level in; closed to half: one out; the middle moves with
    // the fingers; the limits hold.
    const Case cases[] = {
        {"spread", {150, 150}, {250, 150}, {100, 150}, {300, 150}, 12, 13},
        {"close", {100, 150}, {300, 150}, {150, 150}, {250, 150}, 12, 11},
        {"spread while moving", {150, 100}, {190, 100}, {200, 180}, {360, 180}, 12, 14},
        {"a wide spread", {195, 150}, {205, 150}, {5, 150}, {395, 150}, 12, 12 + std::log2(39.0)},
        {"beyond the upper limit", {150, 150}, {250, 150}, {0, 150}, {400, 150}, 18.5, 20},
        {"beyond the lower limit", {100, 150}, {300, 150}, {190, 150}, {210, 150}, 6, 4},
    };
    for (const Case& c : cases) {
        view.moveTo(start, c.zoomBefore);
        const QPointF middle0 = (QPointF(c.a0) + QPointF(c.b0)) / 2;
        const GeoPoint held = under(middle0);
        auto fingers = QTest::touchEvent(&view, touchScreen());
        fingers.press(0, c.a0, &view).press(1, c.b0, &view).commit();
        fingers.move(0, (c.a0 + c.a1) / 2, &view).move(1, (c.b0 + c.b1) / 2, &view).commit();
        fingers.move(0, c.a1, &view).move(1, c.b1, &view).commit();
        EXPECT_NEAR(zoom(), c.zoomAfter, 1e-9) << c.what;
        expectSamePlace(at(held), (QPointF(c.a1) + QPointF(c.b1)) / 2, c.what);
        fingers.release(0, c.a1, &view).release(1, c.b1, &view).commit();
        EXPECT_FALSE(view.flinging()) << c.what;
    }
}

TEST_F(Gestures, ALiftedPinchFingerLeavesTheOtherDraggingWithoutAJump)
{
    auto fingers = QTest::touchEvent(&view, touchScreen());
    fingers.press(0, {150, 150}, &view).press(1, {250, 150}, &view).commit();
    fingers.move(0, {100, 150}, &view).move(1, {300, 150}, &view).commit();
    const double zoomed = zoom();
    EXPECT_NEAR(zoomed, 13, 1e-9);
    fingers.stationary(0).release(1, {300, 150}, &view).commit();
    const GeoPoint under100 = under({100, 150});
    fingers.move(0, {140, 190}, &view).commit();
    EXPECT_DOUBLE_EQ(zoom(), zoomed);
    expectSamePlace(at(under100), QPointF(140, 190), "the map follows the finger that stayed");
    fingers.release(0, {140, 190}, &view).commit();
}

TEST_F(Gestures, AFastSwipeFlingsOnAndSlowsToAStop)
{
    const GeoPoint grabbed = under({300, 150});
    swipe({300, 150}, {100, 150}, 5, 16); // 200 px in 80 ms: 2500 px/s
    expectSamePlace(at(grabbed), QPointF(100, 150), "the drag itself");
    ASSERT_TRUE(view.flinging());
    clock.advance(200);
    const double after200 = 100 - at(grabbed).x();
    EXPECT_GT(after200, 200) << "carried on in the swipe's direction";
    EXPECT_NEAR(at(grabbed).y(), 150, 0.5);
    clock.advance(5000);
    EXPECT_FALSE(view.flinging());
    const double total = 100 - at(grabbed).x();
    EXPECT_GT(total, after200);
    EXPECT_LT(total, 2500 * 0.35 + 1) << "the fling travels at most the speed times its time constant";
    EXPECT_GT(total, 2500 * 0.35 * 0.9);

    // A finger that rests before it lifts, or moves slowly, stops the map where it is.
    press({300, 150});
    clock.advance(16);
    move({200, 150});
    clock.advance(300);
    release({200, 150});
    EXPECT_FALSE(view.flinging());
    swipe({300, 150}, {280, 150}, 10, 50); // 20 px in 500 ms
    EXPECT_FALSE(view.flinging());

    // A new touch catches a running fling.
    swipe({300, 150}, {100, 150}, 5, 16);
    ASSERT_TRUE(view.flinging());
    press({200, 150});
    EXPECT_FALSE(view.flinging());
    release({200, 150});
}

TEST_F(Gestures, ATapIsReportedOnceNoSecondTapCanFollow)
{
    QSignalSpy taps(&view, &MapView::tapped);
    const GeoPoint expected = under({120, 80});
    tap({120, 80});
    EXPECT_EQ(taps.count(), 0) << "a second tap may still come";
    clock.advance(doubleTapMs());
    ASSERT_EQ(taps.count(), 1);
    const auto point = taps.at(0).at(0).value<GeoPoint>();
    EXPECT_DOUBLE_EQ(point.latitude, expected.latitude);
    EXPECT_DOUBLE_EQ(point.longitude, expected.longitude);
    EXPECT_DOUBLE_EQ(zoom(), 12);

    // A tap far from the first one is a tap of its own: the first is reported at once.
    tap({50, 50});
    clock.advance(50);
    tap({350, 250});
    EXPECT_EQ(taps.count(), 2);
    clock.advance(doubleTapMs());
    EXPECT_EQ(taps.count(), 3);
    EXPECT_DOUBLE_EQ(zoom(), 12);

    // The same with the mouse: a click is a tap.
    QTest::mouseClick(&view, Qt::LeftButton, {}, {200, 150});
    clock.advance(doubleTapMs());
    EXPECT_EQ(taps.count(), 4);
}

TEST_F(Gestures, ADoubleTapOrClickZoomsInAroundItAndSetsNoPin)
{
    QSignalSpy taps(&view, &MapView::tapped);
    const GeoPoint held = under({124, 83});
    tap({120, 80});
    clock.advance(100);
    tap({124, 83}); // a finger lands a little off the first tap
    EXPECT_DOUBLE_EQ(zoom(), 13);
    expectSamePlace(at(held), QPointF(124, 83), "the point of the second tap stays under the finger");
    clock.advance(2 * doubleTapMs());
    EXPECT_EQ(taps.count(), 0);

    const GeoPoint clicked = under({300, 200});
    QTest::mouseDClick(&view, Qt::LeftButton, {}, {300, 200});
    EXPECT_DOUBLE_EQ(zoom(), 14);
    expectSamePlace(at(clicked), QPointF(300, 200), "the clicked point stays under the pointer");
    clock.advance(2 * doubleTapMs());
    EXPECT_EQ(taps.count(), 0) << "a double click keeps the pin where it was";

    // Too late for a double tap: two taps.
    tap({120, 80});
    clock.advance(doubleTapMs() + 1);
    tap({120, 80});
    clock.advance(doubleTapMs());
    EXPECT_EQ(taps.count(), 2);
    EXPECT_DOUBLE_EQ(zoom(), 14);
}

TEST_F(Gestures, ADoubleTapHeldAndDraggedZoomsAroundTheTappedPoint)
{
    QSignalSpy taps(&view, &MapView::tapped);
    const QPoint point {200, 100};
    const GeoPoint held = under(point);
    tap(point);
    clock.advance(80);
    press(point);
    move(point + QPoint(0, 50));
    EXPECT_NEAR(zoom(), 12.5, 1e-9) << "down zooms in";
    move(point + QPoint(0, 100));
    EXPECT_NEAR(zoom(), 13, 1e-9);
    expectSamePlace(at(held), QPointF(point), "the tapped point stays");
    move(point + QPoint(0, -150));
    EXPECT_NEAR(zoom(), 10.5, 1e-9) << "up zooms out";
    release(point + QPoint(0, -150));
    EXPECT_NEAR(zoom(), 10.5, 1e-9) << "lifting ends it without a further double-tap step";
    EXPECT_FALSE(view.flinging());
    clock.advance(2 * doubleTapMs());
    EXPECT_EQ(taps.count(), 0);
    expectSamePlace(at(held), QPointF(point), "the tapped point stays");
}
