// Start-up work held back for the first frame: it runs on a later turn once something has been
// painted, and never for a context that went first.

#include "ui/first_frame.h"

#include "support/app_window.h"
#include "support/run_task.h"

#include <QLabel>

#include <gtest/gtest.h>

using testing_support::flushEvents;
using testing_support::waitUntil;

TEST(FirstFrame, WorkRunsAfterAPaintOnALaterTurnAndNotForAContextThatWent)
{
    int ran = 0;
    int dropped = 0;
    QObject context;
    auto* gone = new QObject;
    ui::afterFirstFrame(&context, [&] { ++ran; });
    ui::afterFirstFrame(gone, [&] { ++dropped; });
    EXPECT_EQ(ran, 0);
    delete gone;

    QLabel window(QStringLiteral("Velmora"));
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return ran == 1; }));

    // With a frame already out, work still waits for the loop: never inside the call.
    ui::afterFirstFrame(&context, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }));
    flushEvents();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(dropped, 0);
}
