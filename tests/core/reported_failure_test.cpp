// The one place a shown failure goes through: an outside failure is its own message and leaves
// no trace as a fault; anything else is logged once, naming the work, and shows the generic text.

#include "base/api_exception.h"
#include "base/json.h"
#include "base/reported_failure.h"
#include "base/user_message.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Asks a JSON string for an int, so that the library throws its own type error, and returns that
// live exception as a pointer. The text under test is thus the library's, not a copy written here.
// Null comes back only if nothing was thrown, and the json_type_error case would then fail, as it
// expects a log line.
std::exception_ptr jsonTypeError()
{
    try {
        (void)Json("metin").get<int>();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

struct ReportCase {
    const char* name;
    std::exception_ptr failure;
    QString shown;
    QString logged; // the start of the one log line; empty: nothing logged
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it the
// struct would be dumped as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportFailure : public ::testing::TestWithParam<ReportCase> { };

TEST_P(ReportFailure, ShowsItsTextAndLogsOnlyAFaultOnce)
{
    const ReportCase& c = GetParam();
    testing_support::LogCapture log;
    EXPECT_EQ(core::reportFailure(u"menu read", c.failure), c.shown);
    const QList<testing_support::LogCapture::Entry> entries = log.entries();
    // An empty expectation means complete silence, not an empty line. value(0) gives a default
    // entry when the list has none, where indexing would be out of range.
    if (c.logged.isEmpty()) {
        EXPECT_TRUE(entries.isEmpty()) << entries.value(0).message.toStdString();
        return;
    }
    // Stops the test here on a wrong count, because the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].category, QStringLiteral("velmora.failure"));
    EXPECT_EQ(entries[0].type, QtWarningMsg);
    EXPECT_TRUE(entries[0].message.startsWith(c.logged)) << entries[0].message.toStdString();
}

// The thrown int has no what(), hence its own wording in the log. A null pointer still shows the
// generic text but logs nothing. The lambda turns each case name into a test name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFailure,
    ::testing::Values(
        ReportCase {"refusal", std::make_exception_ptr(core::ApiException(QStringLiteral("Sipariş kapandı."), 409, QStringLiteral("ORDER_CLOSED"))),
                    QStringLiteral("Sipariş kapandı."), QString()},
        ReportCase {"no_network", std::make_exception_ptr(core::ApiException(core::apiText::network, 0, QStringLiteral("NETWORK"))),
                    QStringLiteral("Bağlantı kurulamadı."), QString()},
        ReportCase {"user_facing", std::make_exception_ptr(core::UserFacingError(QStringLiteral("Yazıcı yanıt vermiyor."))),
                    QStringLiteral("Yazıcı yanıt vermiyor."), QString()},
        ReportCase {"logic_error", std::make_exception_ptr(std::logic_error("index 7 out of range")), QStringLiteral("Bir sorun oluştu."),
                    QStringLiteral("menu read failed: index 7 out of range")},
        ReportCase {"json_type_error", jsonTypeError(), QStringLiteral("Bir sorun oluştu."),
                    QStringLiteral("menu read failed: [json.exception.type_error")},
        ReportCase {"not_an_exception", std::make_exception_ptr(42), QStringLiteral("Bir sorun oluştu."),
                    QStringLiteral("menu read failed with an unknown error")},
        ReportCase {"none", std::exception_ptr(), QStringLiteral("Bir sorun oluştu."), QString()}),
    [](const ::testing::TestParamInfo<ReportCase>& test) { return std::string(test.param.name); });

TEST(ReportFailure, TakesTheFailureInFlightInsideAHandler)
{
    testing_support::LogCapture log;
    QString shown;
    try {
        throw std::runtime_error("row without id");
    } catch (...) {
        // The failure argument is left out, so the call has to stand inside the handler; outside
        // it there is no current exception to pick up.
        shown = core::reportFailure(u"order history read");
    }
    EXPECT_EQ(shown, QStringLiteral("Bir sorun oluştu."));
    EXPECT_EQ(log.messagesOf(QStringLiteral("velmora.failure")), QStringList {QStringLiteral("order history read failed: row without id")});
}

} // namespace
