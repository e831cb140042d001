// Sheets of the phone layout, reached in the real shell at phone width: one that may be
// dismissed is pulled down to close it, one that may not stays put; a form's sheet stands on the
// on-screen keyboard.

#include "shell/desktop_shell.h"

#include "base/preferences.h"
#include "domain/shell_destinations.h"
#include "ui/keyboard_scroll.h"
#include "ui/navigator.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/utf8.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class PhoneSheetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        events = cloud.server.stream("/v1/realtime/events");
        shell = uitest::openShell(*cloud.api, prefs, window, uitest::quietShellOptions());
        EXPECT_TRUE(shell->compact());
    }

    void TearDown() override
    {
        ui::KeyboardMetrics::instance().setInset(-1);
        delete shell;
        window.settle();
    }

    /// The sheet's surface, when a sheet is open.
    QWidget* sheet() const { return window.shown(q("modal-sheet")); }

    /// A finger (or the mouse) pressed on the sheet's surface near its top and dragged down by
    /// `distance` before it lets go.
    void pull(QWidget* card, int distance)
    {
        const QPoint from(card->width() / 2, 4);
        const auto send = [card](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, card->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(card, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + QPoint(0, distance * step / 4), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(0, distance), Qt::LeftButton, Qt::NoButton);
        window.settle();
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(420, 860)};
    QPointer<shell::DesktopShell> shell;
};

} // namespace

TEST_F(PhoneSheetsTest, TheMoreSheetIsPulledDownToCloseItAndSpringsBackFromAShortPull)
{
    uitest::click(window.find<QAbstractButton>(q("nav-more")));
    window.settle();
    QWidget* card = sheet();
    ASSERT_NE(card, nullptr);
    const QRect placed = card->geometry();

    pull(card, 20);
    ASSERT_EQ(sheet(), card) << "a short pull leaves it open";
    EXPECT_EQ(card->geometry(), placed) << "and it springs back";

    pull(card, placed.height() / 2);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(window.navigator->top()->kind(), ui::RouteKind::page);
}

TEST_F(PhoneSheetsTest, AFormsSheetStandsOnTheKeyboardAndStaysWhenPulled)
{
    runTask(shell->go(D::settings));
    window.settle();
    uitest::click(window.find<QWidget>(q("settings-profile-edit")));
    window.settle();
    QWidget* card = sheet();
    ASSERT_NE(card, nullptr);
    QWidget* overlay = card->parentWidget();
    EXPECT_EQ(card->geometry().bottom(), overlay->height() - 1) << "on the window's bottom edge while no keyboard is up";

    ui::KeyboardMetrics::instance().setInset(300);
    window.settle();
    EXPECT_EQ(card->geometry().bottom(), overlay->height() - 1 - 300) << "lifted by the keyboard's height";

    // The form may not be dismissed: it neither follows a pull nor closes.
    const QRect placed = card->geometry();
    pull(card, placed.height() / 2 + 40);
    ASSERT_EQ(sheet(), card);
    EXPECT_EQ(card->geometry(), placed);

    ui::KeyboardMetrics::instance().setInset(0);
    window.settle();
    EXPECT_EQ(card->geometry().bottom(), overlay->height() - 1);
    window.navigator->top()->close();
    window.settle();
}
