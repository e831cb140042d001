#include "ui/checkable_button_accessible.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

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
    return RUN_ALL_TESTS();
}
