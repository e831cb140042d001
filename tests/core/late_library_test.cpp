/*
 * Fills a table of function pointers from a shared library opened at run time, and checks that a
 * failed step leaves no table but a reason that names the cause.
 */
#include "base/late_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// decltype takes the pointer types from the declarations in cmath, so calls through the table keep
// the right signatures.
struct MathCalls {
    decltype(&::cos) cos = nullptr;
    decltype(&::hypot) hypot = nullptr;
};

} // namespace

TEST(LateLibrary, BindsTheFunctionsOfAnOpenedLibrary)
{
    core::LateCalls<MathCalls> late(
        "libm.so.6", [](core::LateLibrary& library, MathCalls& c) { return library.bind(c.cos, "cos") && library.bind(c.hypot, "hypot"); });
    ASSERT_NE(late.get(), nullptr) << late.error().toStdString();
    EXPECT_TRUE(late.error().isEmpty());
    EXPECT_DOUBLE_EQ(late.get()->hypot(3.0, 4.0), 5.0);
    EXPECT_DOUBLE_EQ(late.get()->cos(0.0), 1.0);
}

TEST(LateLibrary, AMissingLibraryOrFunctionLeavesNoTableAndSaysWhy)
{
    struct Case {
        const char* soname;
        const char* function;
        bool setUp;
        const char* named; // what the reason must mention
    };
    // The rows fail at different steps: opening the library, finding the function, and a setup
    // callback that returns false after a successful bind. The last has no missing name to report,
    // so the library itself is named.
    const Case cases[] = {
        {"libvelmora-no-such-library.so.9", "cos", true, "libvelmora-no-such-library.so.9"},
        {"libm.so.6", "velmora_no_such_function", true, "velmora_no_such_function"},
        {"libm.so.6", "cos", false, "libm.so.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.soname) + " " + c.function);
        core::LateCalls<MathCalls> late(c.soname,
                                        [&](core::LateLibrary& library, MathCalls& calls) { return library.bind(calls.cos, c.function) && c.setUp; });
        EXPECT_EQ(late.get(), nullptr);
        EXPECT_TRUE(late.error().contains(QLatin1String(c.named))) << late.error().toStdString();
    }
}
