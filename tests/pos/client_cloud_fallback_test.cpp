// The cloud fallback on its own, against the fake cloud: its poll on the test clock, what each
// role reads, and the cloud that stops answering.

#include "pos/client/pos_cloud_fallback.h"
#include "pos/client/pos_store.h"
#include "pos_test_support.h"
#include "support/fake_cloud.h"
#include "support/oversized_answer.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <string>
#include <vector>

using namespace pos::client;
using testing_support::FakeCloud;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const std::string kBase = "/pos/restaurants/rest-1";

// The fallback holds pointers and callbacks into the other members. It is declared last so that it
// is destroyed first, while the store, the cloud and the clock still exist; keep it last when
// adding members.
class CloudFallbackTest : public ::testing::Test {
protected:
    testing_support::TestClock clock;
    FakeCloud cloud;
    PosStore store;
    // Read through a callback each time the fallback asks, so a test may change it after SetUp has
    // built the fallback. The same holds for shown.
    core::RestaurantStaffRole role = core::RestaurantStaffRole::owner;
    bool shown = true;
    int lost = 0;
    std::unique_ptr<PosCloudFallback> fallback;

    void SetUp() override
    {
        cloud.signIn();
        cloud.onJson("GET", kBase + "/checks",
                     Json {{"items", Json::array({Json {{"id", "cloud-c1"}, {"hubEpoch", 1}, {"version", 3}, {"status", "OPEN"}, {"number", 4}}})},
                           {"next", nullptr}});
        // These are defaults: a test that registers the same method and path again gets its own
        // answer instead.
        cloud.onJson("GET", kBase + "/sync-status", Json {{"lastOpReceivedAt", "2025-03-05T08:59:00Z"}});
        cloud.onJson("GET", kBase + "/config", Json::object());
        cloud.onJson("GET", kBase + "/shifts", Json::array());
        cloud.onJson("GET", kBase + "/day-closures", Json::array());
        cloud.onJson("GET", kBase + "/stock", Json::object());

        PosCloudFallback::Context context {.cloud = PosCloudApi(cloud.api.get(), QStringLiteral("rest-1"))};
        context.store = &store;
        context.access = [this] { return core::StaffAccess(role); };
        context.userId = QStringLiteral("user-1");
        // The clock steps in the tests (14999 + 1, 15000, 60000) are written against this period
        // and must change with it.
        context.pollIntervalMs = 15000;
        context.shown = [this] { return shown; };
        context.cloudLost = [this] { ++lost; };
        fallback = std::make_unique<PosCloudFallback>(std::move(context));
    }

    // Counts polls by the sync status because it is read once a poll whatever the role, while the
    // checks are not read for the kitchen.
    int polls() const { return cloud.count("GET", kBase + "/sync-status"); }
};

TEST_F(CloudFallbackTest, PollsAtOnceThenEveryIntervalUntilStopped)
{
    // Each answer of the sync status carries its number, so a poll is known to be over (the clock
    // is advanced only then: it also times the requests).
    auto answered = std::make_shared<std::atomic<int>>(0);
    // The first answer is stamped 08:59:11, the fourth 08:59:14.
    const auto stamp = [](int n) { return "2025-03-05T08:59:" + QString::number(10 + n).toStdString() + "Z"; };
    // The cloud keeps this handler longer than the test body lives, so the counter and the stamp
    // are captured by value. The counter is atomic since handlers do not run on the test's thread.
    cloud.on("GET", kBase + "/sync-status", [answered, stamp](const testing_support::RecordedRequest&) {
        return testing_support::FakeResponse::json(Json {{"lastOpReceivedAt", stamp(++*answered)}});
    });
    // Waits for the stamp in the store, not for the request count, which rises before the answer
    // has been taken in.
    const auto polled = [&](int n) {
        return waitUntil([&] { return store.cloudUpdatedAt() == std::optional<QString>(QString::fromStdString(stamp(n))); });
    };

    fallback->begin();
    ASSERT_TRUE(polled(1));
    EXPECT_EQ(store.dataSource(), PosDataSource::cloud);
    ASSERT_EQ(store.openChecks().size(), 1);
    EXPECT_EQ(store.openChecks()[0].id, QStringLiteral("cloud-c1"));
    EXPECT_TRUE(fallback->polling());

    // A second begin polls once more but keeps the one period.
    fallback->begin();
    ASSERT_TRUE(polled(2));
    // Both begins happened at the same clock time, so one millisecond is still missing from the
    // period.
    clock.advance(14999);
    // A poll sent before the marker would have been recorded by the time the marker is through, so
    // the count below can be trusted.
    cloud.passMarker();
    EXPECT_EQ(polls(), 2);
    clock.advance(1);
    ASSERT_TRUE(polled(3));
    clock.advance(15000);
    ASSERT_TRUE(polled(4));

    fallback->stop();
    EXPECT_FALSE(fallback->polling());
    clock.advance(60000);
    cloud.passMarker();
    // Four intervals have passed since the stop. The total also shows that the second begin left
    // no timer of its own, which would have added polls.
    EXPECT_EQ(polls(), 4);
}

TEST_F(CloudFallbackTest, NothingIsReadWhileTheCopyIsNotShown)
{
    shown = false;
    runTask(fallback->poll());
    EXPECT_EQ(polls(), 0);
    EXPECT_EQ(cloud.count("GET", kBase + "/checks"), 0);
    EXPECT_EQ(store.dataSource(), PosDataSource::none);
}

// What one role is expected to read. The sync status has no column because it is expected for each
// role.
struct RoleReads {
    core::RestaurantStaffRole role;
    bool checks;
    bool shifts;
    bool closures;
    bool stock;
    bool config;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoleReads. Without it a failure would print the raw bytes of the case.
void PrintTo(const RoleReads& c, std::ostream* os)
{
    *os << "role_" << int(c.role);
}

// Each case gets a fresh fixture, so its request counts start at zero.
class CloudFallbackRoles : public CloudFallbackTest, public ::testing::WithParamInterface<RoleReads> { };

TEST_P(CloudFallbackRoles, ReadsOnlyWhatTheRoleMaySee)
{
    role = GetParam().role;
    runTask(fallback->poll());
    EXPECT_EQ(cloud.count("GET", kBase + "/checks") > 0, GetParam().checks);
    EXPECT_EQ(cloud.count("GET", kBase + "/shifts") > 0, GetParam().shifts);
    EXPECT_EQ(cloud.count("GET", kBase + "/day-closures") > 0, GetParam().closures);
    EXPECT_EQ(cloud.count("GET", kBase + "/stock") > 0, GetParam().stock);
    EXPECT_EQ(cloud.count("GET", kBase + "/config") > 0, GetParam().config);
    EXPECT_EQ(polls(), 1); // the sync status is everyone's
}

// The flags go by position: checks, shifts, closures, stock, config. Swapped ones would still
// compile. The waiter's true, false, false, false, true means checks and config only.
INSTANTIATE_TEST_SUITE_P(Roles, CloudFallbackRoles,
                         ::testing::Values(RoleReads {core::RestaurantStaffRole::owner, true, true, true, true, true},
                                           RoleReads {core::RestaurantStaffRole::waiter, true, false, false, false, true},
                                           RoleReads {core::RestaurantStaffRole::kitchen, false, false, false, false, true}));

TEST_F(CloudFallbackTest, CloudThatStopsAnsweringStopsThePollOnce)
{
    fallback->begin();
    // The first poll must have reached the store before the server stops, or it could fail itself
    // and the store would never show the cloud's data.
    ASSERT_TRUE(waitUntil([&] { return store.dataSource() == PosDataSource::cloud; }));
    cloud.server.stop();
    clock.advance(15000);
    ASSERT_TRUE(waitUntil([&] { return lost == 1; }));
    EXPECT_FALSE(fallback->polling());
    clock.advance(60000);
    // The stopped cloud takes no marker: a poll sent now would have failed and been reported
    // once its requests ended.
    testing_support::waitUntilQuiet(*cloud.client);
    EXPECT_EQ(lost, 1);
}

TEST_F(CloudFallbackTest, CloudThatAnswersWithErrorsIsNotLost)
{
    // An error status is still an answer: the poll brings no data, but the loss callback must not
    // run.
    for (const char* path : {"/checks", "/sync-status", "/config", "/shifts", "/day-closures", "/stock"})
        cloud.onJson("GET", kBase + path, Json {{"code", "INTERNAL"}}, 500);
    runTask(fallback->poll());
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(store.dataSource(), PosDataSource::none);
}

TEST_F(CloudFallbackTest, AnswersTooLargeToReadAreTheCloudsNotItsAbsence)
{
    const std::vector<std::string> paths {"/checks", "/sync-status", "/config", "/shifts", "/day-closures", "/stock"};
    for (const std::string& path : paths)
        cloud.on("GET", kBase + path, [](const testing_support::RecordedRequest&) { return testing_support::beyondEveryLimit(); });
    runTask(fallback->poll());
    // The cloud answered every read, if with more than can be read: the copy stays, not offline.
    EXPECT_EQ(lost, 0);
    // Nothing was shown before this poll, so a store left as it was reads none.
    EXPECT_EQ(store.dataSource(), PosDataSource::none);
    for (const std::string& path : paths)
        EXPECT_EQ(cloud.count("GET", kBase + path), 1) << path << ": sent again as if the answer were lost";
}

} // namespace
