// The map pin dialog: where it opens, its zoom limits, the pin and its confirmation, and a style
// that fails to load with its retry. The style loader is replaced: no network.

#include "map_tiles/style/style.h"
#include "map_tiles/view/map_view.h"
#include "ui/buttons.h"
#include "ui/status.h"
#include "widgets/pin_picker_dialog.h"

#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui/ui_fixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace testing_support;

namespace {

// Tests begin a pick with open(), which leaves the coroutine suspended while the test drives the
// dialog. The outcome arrives later in `result`, so tests wait for it with waitUntil rather than
// reading it straight after a click.
class PinPicker : public testing::Test {
protected:
    void SetUp() override
    {
        // The setter hands back the loader it replaces, which TearDown puts back. The new one
        // captures this fixture, so it must not stay installed after the test.
        previous = widgets::PinPickerDialog::setStyleLoader([this]() -> QCoro::Task<std::shared_ptr<maps::Style>> { return load(this); });
        window = std::make_unique<uitest::Window>(QSize(1100, 900));
    }
    void TearDown() override
    {
        window.reset(); // closes a dialog left open: the pick ends with nothing
        // It ends from a posted event and writes `result`: let it, while this fixture still lives.
        if (task) {
            // The task is already ready where the test has confirmed or cancelled; the wait
            // matters for tests that leave their dialog open.
            EXPECT_TRUE(waitUntil([&] { return task->isReady(); }));
        }
        widgets::PinPickerDialog::setStyleLoader(previous);
    }

    // A static coroutine taking the fixture as a parameter: the pointer is copied into the
    // coroutine frame, so it does not depend on the lambda that made the call.
    static QCoro::Task<std::shared_ptr<maps::Style>> load(PinPicker* self)
    {
        // Counted before the failure check, so a failed read counts too: one failure and one retry
        // give 2.
        ++self->reads;
        // Thrown inside a coroutine, so the exception is kept in the task and comes out where the
        // task is awaited, not at the call of the loader.
        if (self->failing)
            throw std::runtime_error("style contains no usable sources");
        // A null style still counts as loaded: the dialog reaches "done" with it.
        co_return std::shared_ptr<maps::Style>();
    }

    void open(widgets::PinRequest request)
    {
        // The lambda captures nothing and takes all it needs as parameters. The closure is a
        // temporary that is gone after this statement, while parameters live in the coroutine
        // frame until the pick ends.
        task.emplace([](QWidget* context, widgets::PinRequest r, std::optional<std::optional<Json>>* out) -> QCoro::Task<void> {
            auto pick = widgets::pickDeliveryPin(context, std::move(r));
            *out = co_await std::move(pick);
        }(window->page, std::move(request), &result));
        window->settle();
        dialog = window->root->findChild<widgets::PinPickerDialog*>();
        ASSERT_NE(dialog, nullptr);
    }

    QString state() const { return window->find<QLabel>(QStringLiteral("pin-state"))->text(); }
    ui::AppButton* confirmButton() const { return window->find<ui::AppButton>(QStringLiteral("pin-confirm")); }

    widgets::PinPickerDialog::StyleLoader previous;
    std::unique_ptr<uitest::Window> window;
    // Empty until open() runs, which is how TearDown knows whether there is a pick to wait for.
    std::optional<QCoro::Task<void>> task;
    // Two levels: the outer one is empty while the pick runs; once it is set, an empty inner one
    // means cancelled or closed, and a value is the confirmed point.
    std::optional<std::optional<Json>> result;
    // Borrowed from the window's widget tree and set again by each open().
    widgets::PinPickerDialog* dialog = nullptr;
    int reads = 0;
    // Looked at on each read, so set it before open() or before the click on retry.
    bool failing = false;
};

} // namespace

TEST_F(PinPicker, WithoutAPointItOpensOverTurkeyAndWaitsForATap)
{
    // Only the address is given, with neither a pin nor a start point, so the camera falls back to
    // 39, 35 at zoom 6.
    open({QStringLiteral("Caferağa, Moda Caddesi, Kadıköy/İstanbul")});
    const maps::MapCamera& camera = dialog->mapView()->camera();
    EXPECT_DOUBLE_EQ(camera.center.latitude, 39.0);
    EXPECT_DOUBLE_EQ(camera.center.longitude, 35.0);
    EXPECT_DOUBLE_EQ(camera.zoom, 6);
    EXPECT_EQ(state(), QString::fromUtf8("Nokta seçilmedi."));
    EXPECT_FALSE(confirmButton()->isEnabled());
    EXPECT_EQ(dialog->styleState(), QStringLiteral("done"));

    dialog->setPin(40.99, 29.03);
    window->settle();
    EXPECT_EQ(state(), QString::fromUtf8("Nokta seçildi."));
    ASSERT_TRUE(confirmButton()->isEnabled());
    uitest::click(confirmButton());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, Json({{"latitude", 40.99}, {"longitude", 29.03}}));
}

TEST_F(PinPicker, WithAPinItOpensOnItAndTheZoomButtonsStopAtTheLimits)
{
    widgets::PinRequest request {QStringLiteral("Bahariye")};
    // The latitude is a string and the longitude a number; both are accepted. The pin also wins
    // over the start point below: the camera centres on 40.9897, not 41.0.
    request.initialPin = Json {{"latitude", "40.9897"}, {"longitude", 29.03}};
    request.startPoint = Json {{"latitude", 41.0}, {"longitude", 29.0}};
    open(request);
    const maps::MapCamera& camera = dialog->mapView()->camera();
    EXPECT_DOUBLE_EQ(camera.center.latitude, 40.9897);
    EXPECT_DOUBLE_EQ(camera.zoom, 17);
    EXPECT_TRUE(confirmButton()->isEnabled()) << "an initial pin can be confirmed at once";

    auto* in = window->find<QWidget>(QStringLiteral("pin-zoom-in"));
    auto* out = window->find<QWidget>(QStringLiteral("pin-zoom-out"));
    for (int i = 0; i < 6; ++i)
        uitest::click(in);
    EXPECT_DOUBLE_EQ(dialog->mapView()->camera().zoom, 20);
    // From 20 down to 4 is 16 levels, and twenty clicks still end at 4.
    for (int i = 0; i < 20; ++i)
        uitest::click(out);
    EXPECT_DOUBLE_EQ(dialog->mapView()->camera().zoom, 4);

    uitest::click(confirmButton());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(**result, Json({{"latitude", 40.9897}, {"longitude", 29.03}})) << "floating-point numbers";
}

TEST_F(PinPicker, AStartPointOpensAtTheFallbackZoomAndCancelGivesNothing)
{
    widgets::PinRequest request {QStringLiteral("Kadıköy")};
    request.startPoint = Json {{"latitude", 40.99}, {"longitude", 29.03}};
    // Latitude 95 lies beyond 90, so the pin is dropped and the start point is used, with
    // fallbackZoom 13 instead of the 17 a valid pin gets.
    request.initialPin = Json {{"latitude", 95}, {"longitude", 29.03}};
    request.fallbackZoom = 13;
    open(request);
    EXPECT_DOUBLE_EQ(dialog->mapView()->camera().zoom, 13) << "an invalid pin counts as none";
    EXPECT_FALSE(confirmButton()->isEnabled());
    uitest::click(window->find<QWidget>(QStringLiteral("pin-cancel")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}

TEST_F(PinPicker, AFailedStyleShowsItsMessageAndTheRetryReadsAgain)
{
    failing = true;
    widgets::PinRequest request {QStringLiteral("Moda")};
    request.initialPin = Json {{"latitude", 40.98}, {"longitude", 29.02}};
    open(request);
    ASSERT_TRUE(waitUntil([&] { return dialog->styleState() == QStringLiteral("failed"); }));
    auto* failed = window->find<ui::ErrorLine>(QStringLiteral("pin-map-failed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisibleTo(window->root.get()));
    EXPECT_EQ(failed->message(), QString::fromUtf8("Harita açılamadı."));
    EXPECT_TRUE(confirmButton()->isEnabled()) << "the initial pin can still be confirmed";
    // One read only: a failure is not retried until the button is clicked.
    EXPECT_EQ(reads, 1);

    failing = false;
    uitest::click(failed->retryButton());
    ASSERT_TRUE(waitUntil([&] { return dialog->styleState() == QStringLiteral("done"); }));
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(dialog->mapView()->isVisibleTo(window->root.get()));
}

TEST_F(PinPicker, TheContentIsSizedAsAWholeAndTheMapAreaHasRoundedCorners)
{
    struct Case {
        int screen;
        int content;
    };
    // The cases fit the screen height less 260, held between 300 and 520: 700 gives 440, 400 would
    // give 140 and is raised to 300, 1400 is cut to 520. 560 and 780 land exactly on the limits.
    for (const Case& c : {Case {400, 300}, Case {560, 300}, Case {700, 440}, Case {780, 520}, Case {1400, 520}})
        EXPECT_EQ(widgets::PinPickerDialog::contentHeightFor(c.screen), c.content) << c.screen;

    open({QStringLiteral("Caferağa, Moda Caddesi, Kadıköy/İstanbul")});
    // The window is 900 high: 640 is held at 520, for the address, the map and the pin state
    // together; the map takes what the two lines leave.
    EXPECT_EQ(dialog->height(), 520);
    EXPECT_LE(dialog->width(), 760);
    EXPECT_GE(dialog->width(), 700);
    QWidget* area = dialog->mapArea();
    const QWidget* address = window->find<QWidget>(QStringLiteral("pin-address"));
    const QWidget* pinState = window->find<QWidget>(QStringLiteral("pin-state"));
    EXPECT_GT(area->height(), 300);
    EXPECT_LE(address->height() + area->height() + pinState->height(), 520);
    EXPECT_EQ(dialog->mapView()->size(), area->size());

    // The corners are cut off the map and what lies on it (the attribution in the bottom right).
    const QRegion mask = area->mask();
    const int w = area->width();
    const int h = area->height();
    // The last pixels are w - 1 and h - 1. The point (1, 1) must be cut too, so losing a single
    // corner pixel is not enough.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(1, 1)})
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    // These bound the rounding from the other side: the straight edges stay whole, and 12 pixels
    // in from a corner is already map. An area with no mask would fail here, as an empty region
    // contains nothing.
    for (const QPoint inside : {QPoint(w / 2, h / 2), QPoint(1, h / 2), QPoint(w / 2, 1), QPoint(12, 12), QPoint(w - 13, h - 13)})
        EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
}

TEST_F(PinPicker, AClickPlacesThePinAndADoubleClickOnlyZooms)
{
    testing_support::TestClock clock;
    widgets::PinRequest request {QStringLiteral("Bahariye")};
    request.initialPin = Json {{"latitude", 40.9897}, {"longitude", 29.03}};
    open(request);
    maps::MapView* map = dialog->mapView();
    // Taken from the platform, since the interval differs between systems and settings.
    const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();

    QTest::mouseDClick(map, Qt::LeftButton, {}, QPoint(60, 60));
    // Twice the interval, so a single click wrongly left pending would have moved the pin by now.
    clock.advance(2 * doubleClickMs);
    window->settle();
    EXPECT_DOUBLE_EQ(map->camera().zoom, 18);
    ASSERT_TRUE(dialog->pin().has_value());
    EXPECT_EQ(*dialog->pin(), Json({{"latitude", 40.9897}, {"longitude", 29.03}})) << "the pin stays where it was";

    // Worked out after the zoom to 18 and before the click, because the same pixel stands for
    // another point under another camera.
    const maps::GeoPoint clicked = map->camera().pointAt(QPointF(90, 70));
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(90, 70));
    EXPECT_EQ(*dialog->pin(), Json({{"latitude", 40.9897}, {"longitude", 29.03}})) << "not until no second click can follow";
    clock.advance(doubleClickMs);
    window->settle();
    ASSERT_TRUE(dialog->pin().has_value());
    EXPECT_NEAR((*dialog->pin())["latitude"].get<double>(), clicked.latitude, 1e-9);
    EXPECT_NEAR((*dialog->pin())["longitude"].get<double>(), clicked.longitude, 1e-9);
    EXPECT_EQ(state(), QString::fromUtf8("Nokta seçildi."));
    // The marker's bottom centre stands on the point.
    const QWidget* marker = window->find<QWidget>(QStringLiteral("pin-marker"));
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisibleTo(map));
    // The centre of a whole-pixel rectangle is rounded, hence the tolerance.
    EXPECT_NEAR(marker->geometry().center().x(), 90, 1.5);
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge that must
    // touch the clicked y of 70.
    EXPECT_EQ(marker->geometry().bottom() + 1, 70);
}

// The map's attribution is read whole inside the map and the window at the common sizes.
TEST_F(PinPicker, TheAttributionLiesWholeInsideTheMap)
{
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768), QSize(400, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px");
        window->root->resize(size);
        window->settle();
        open({QStringLiteral("Caferağa, Moda Caddesi, Kadıköy/İstanbul")});
        window->settle(6);
        auto* attribution = window->find<QLabel>(QStringLiteral("pin-attribution"));
        auto* map = dialog->mapView();
        ASSERT_TRUE(attribution && map);
        ASSERT_TRUE(attribution->isVisible());
        EXPECT_EQ(attribution->text(), QStringLiteral("© OpenStreetMap katkıda bulunanlar · ODbL"));
        const QRect onMap(QPoint(0, 0), map->size());
        EXPECT_TRUE(onMap.contains(attribution->geometry())) << "inside the map";
        // The visible region leaves out what parent widgets clip; its bounding rectangle ignores
        // the rounded corners, so this checks the straight edges.
        const QRect shown = map->visibleRegion().boundingRect();
        EXPECT_TRUE(shown.contains(attribution->geometry())) << "not under the map's clipped edge";
        const int needed = attribution->wordWrap() ? attribution->heightForWidth(attribution->width()) : attribution->sizeHint().height();
        EXPECT_GE(attribution->height(), needed);
        // A wrapped label may be narrower than its size hint, so the width is checked only for a
        // single line; the height check above covers both.
        if (!attribution->wordWrap()) {
            EXPECT_GE(attribution->width(), attribution->sizeHint().width()) << "the whole line";
        }
        uitest::click(window->shown(QStringLiteral("pin-cancel")));
        // The coroutine writes through a pointer to `result`, so it has to finish before both are
        // cleared for the next size.
        ASSERT_TRUE(waitUntil([&] { return task->isReady(); }));
        task.reset();
        result.reset();
        window->settle();
    }
}
