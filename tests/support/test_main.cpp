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
    return RUN_ALL_TESTS();
}
