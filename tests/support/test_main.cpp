#include "ui/checkable_button_accessible.h"
#include "ui/combo_box_accessible.h"
#include "ui/wheel_focus.h"

#include "support/app_window.h"
#include "support/qt_faults.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#include <iostream>

namespace {

// What a test leaves posted when it ends (awaiting code that a closed page or route resumes on
// the next turn, deferred deletions) is delivered before the next test starts and before the
// program exits, so nothing that could still finish stays parked at exit. Then a test in which Qt
// warned of a fault (a broken connection, a wrong thread, a layout set twice) fails. It runs
// before the result printer, so the test's line already says FAILED.
class EndOfTest final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { m_before = testing_support::takeQtFaults(); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        testing_support::flushEvents(10);
        for (const QString& fault : std::exchange(m_before, {}))
            ADD_FAILURE() << "Qt warned of a fault before this test began:\n" << fault.toStdString();
        for (const QString& fault : testing_support::takeQtFaults())
            ADD_FAILURE() << "Qt warned of a fault:\n" << fault.toStdString();
    }

    QStringList m_before;
};

// A desktop session gives every program a private runtime folder; a test run started from a
// console or CI has none, and Qt would warn on every program's first look for it.
void provideRuntimeFolder()
{
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const std::string folder = std::string(std::filesystem::temp_directory_path()) + "/velmora-tests-runtime-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat seen {};
    if (stat(folder.c_str(), &seen) == 0 && seen.st_uid == getuid() && (seen.st_mode & 0777) == 0700)
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

} // namespace

// gtest_discover_tests runs the binaries at build time without ctest's environment, so the
// offscreen platform and the UTC zone are set here before the application object exists.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    provideRuntimeFolder();
    testing_support::installQtFaultCheck();
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // As the program's entry does, once the application exists and before any widget is made.
    ui::installCheckableButtonAccessible();
    ui::installComboBoxAccessible();
    ui::installWheelNeedsFocus(application);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new EndOfTest);
    if (printer)
        listeners.Append(printer);
    const int result = RUN_ALL_TESTS();
    // What Qt said after the last test ended fails the run too.
    const QStringList late = testing_support::takeQtFaults();
    for (const QString& fault : late)
        std::cerr << "Qt warned of a fault after the last test:\n" << fault.toStdString() << '\n';
    return late.isEmpty() ? result : 1;
}
