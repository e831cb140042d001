#include "ui/checkable_button_accessible.h"
#include "ui/combo_box_accessible.h"
#include "ui/wheel_focus.h"

#include "support/app_window.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

namespace {

// What a test leaves posted when it ends (awaiting code that a closed page or route resumes on
// the next turn, deferred deletions) is delivered before the next test starts and before the
// program exits, so nothing that could still finish stays parked at exit.
class DeliverPostedWork final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { testing_support::flushEvents(10); }
};

} // namespace

// gtest_discover_tests runs the binaries at build time without ctest's environment, so the
// offscreen platform and the UTC zone are set here before the application object exists.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // As the program's entry does, once the application exists and before any widget is made.
    ui::installCheckableButtonAccessible();
    ui::installComboBoxAccessible();
    ui::installWheelNeedsFocus(application);
    testing::UnitTest::GetInstance()->listeners().Append(new DeliverPostedWork);
    return RUN_ALL_TESTS();
}
