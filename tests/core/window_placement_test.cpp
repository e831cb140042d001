/*
 * Checks where the main window opens, when its frame is stored and when it asks for attention.
 * planWindowPlacement is a pure calculation from a saved frame and a work area, so a table covers
 * it. The storing tests use a real QWidget with in-memory preferences, and a test clock stands in
 * for the delay before a save. Frames pass between the two halves through the window.* preference
 * keys.
 */
#include "base/preferences.h"
#include "platform/window_attention.h"
#include "platform/window_placement.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace core;
using namespace platform;

TEST(WindowPlacement, PlanTable)
{
    struct Case {
        const char* name;
        QSizeF minimum;
        std::optional<SavedFrame> saved;
        bool savedMaximized;
        std::optional<QRectF> work;
        QRectF bounds;
        QSizeF min;
        bool maximize;
    };
    const QRectF fullHd(0, 0, 1920, 1040);
    // The default size is 1360 by 860, centred: (1920 - 1360) / 2 = 280 and (1040 - 860) / 2 = 90.
    // On 1280 by 720 a margin of 24 on each side leaves 1232 by 672, the minimum height drops from
    // 680 to 672 and the window is maximised. A saved width of 2000 exceeds the work area, so the
    // default is used. A work area 150 wide is treated like none: the default size at the origin.
    const Case cases[] = {
        {"default centred", {1000, 680}, std::nullopt, false, fullHd, {280, 90, 1360, 860}, {1000, 680}, false},
        {"small screen", {1000, 680}, std::nullopt, false, QRectF(0, 0, 1280, 720), {24, 24, 1232, 672}, {1000, 672}, true},
        {"too wide saved frame", {1000, 680}, SavedFrame {{2000, 900}, QPointF(0, 0)}, false, fullHd, {280, 90, 1360, 860}, {1000, 680}, false},
        {"10 px left counts as on screen, then clamped",
         {1000, 680},
         SavedFrame {{1200, 800}, QPointF(-10, 100)},
         false,
         fullHd,
         {0, 100, 1200, 800},
         {1000, 680},
         false},
        {"20 px left is off screen: centred at saved size",
         {1000, 680},
         SavedFrame {{1200, 800}, QPointF(-20, 100)},
         false,
         fullHd,
         {360, 120, 1200, 800},
         {1000, 680},
         false},
        {"size without position is centred",
         {1000, 680},
         SavedFrame {{1200, 800}, std::nullopt},
         true,
         fullHd,
         {360, 120, 1200, 800},
         {1000, 680},
         true},
        {"no work area", {1500, 680}, std::nullopt, true, std::nullopt, {0, 0, 1500, 860}, {1500, 680}, true},
        {"tiny work area", {1000, 680}, std::nullopt, false, QRectF(0, 0, 150, 900), {0, 0, 1360, 860}, {1000, 680}, false},
        {"work area with offset",
         {800, 600},
         SavedFrame {{900, 700}, QPointF(1950, 50)},
         false,
         QRectF(1920, 0, 1920, 1040),
         {1950, 50, 900, 700},
         {800, 600},
         false},
    };
    for (const auto& c : cases) {
        const auto placement = planWindowPlacement(c.minimum, c.saved, c.savedMaximized, c.work);
        EXPECT_EQ(placement.bounds, c.bounds) << c.name;
        EXPECT_EQ(placement.min, c.min) << c.name;
        EXPECT_EQ(placement.maximize, c.maximize) << c.name;
    }
}

TEST(WindowPlacement, SavedFrameNeedsBothSizesAndBothCoordinates)
{
    MemoryPreferences prefs;
    EXPECT_FALSE(WindowPrefs::saved(prefs));
    // A width without a height is no saved frame.
    prefs.setValue(QStringLiteral("window.width"), 1200.0);
    EXPECT_FALSE(WindowPrefs::saved(prefs));
    prefs.setValue(QStringLiteral("window.height"), 800.0);
    prefs.setValue(QStringLiteral("window.x"), 5.0);
    ASSERT_TRUE(WindowPrefs::saved(prefs));
    // With x but no y the size is still usable, and the position is left empty so that planning
    // centres the window.
    EXPECT_FALSE(WindowPrefs::saved(prefs)->position);
    prefs.setValue(QStringLiteral("window.y"), 6.0);
    EXPECT_EQ(WindowPrefs::saved(prefs)->position, QPointF(5, 6));
}

TEST(WindowPlacement, FrameIsSavedOnce700MsAfterTheLastMove)
{
    testing_support::TestClock clock;
    MemoryPreferences prefs;
    QWidget window;
    window.setGeometry(100, 100, 1200, 800);
    window.show();
    new WindowFrameKeeper(&window, prefs);
    // Clears what may have been stored so far, so that the key's return below proves a save made
    // after the moves.
    prefs.remove(QStringLiteral("window.x"));
    // Each move starts the wait again. The last one is followed by 200 ms here and 500 ms below,
    // which makes exactly 700.
    for (int x : {110, 120, 130}) {
        window.move(x, 100);
        clock.advance(200);
        EXPECT_FALSE(prefs.contains(QStringLiteral("window.x")));
    }
    clock.advance(500);
    // The expected x is read from the window, so the check does not depend on where the platform
    // really put it.
    EXPECT_EQ(prefs.value(QStringLiteral("window.x")).toDouble(), window.geometry().x());
    EXPECT_EQ(prefs.value(QStringLiteral("window.width")).toDouble(), 1200.0);
    EXPECT_EQ(prefs.value(QStringLiteral("window.maximized")).toBool(), false);
}

TEST(WindowPlacement, MaximisedWindowKeepsTheEarlierFrame)
{
    MemoryPreferences prefs;
    prefs.setValue(QStringLiteral("window.width"), 1000.0);
    QWidget window;
    window.showMaximized();
    // A maximised window stores its flag but not its size, so the width from before stays for the
    // next normal opening.
    rememberWindowFrame(window, prefs);
    EXPECT_TRUE(prefs.value(QStringLiteral("window.maximized")).toBool());
    EXPECT_EQ(prefs.value(QStringLiteral("window.width")).toDouble(), 1000.0);
}

TEST(WindowAttention, OnlyWindowsInTheBackgroundOrMinimisedAreAlerted)
{
    using platform::DesktopWindowAttention;
    // An alert is withheld just when the first argument is true and the second false.
    EXPECT_FALSE(DesktopWindowAttention::wantsAttention(true, false));
    EXPECT_TRUE(DesktopWindowAttention::wantsAttention(true, true));
    EXPECT_TRUE(DesktopWindowAttention::wantsAttention(false, false));
    // Without the program's main window there is nothing to alert, and nothing fails.
    EXPECT_EQ(DesktopWindowAttention::findMainWindow(), nullptr);
    DesktopWindowAttention().requestAttention();
}
