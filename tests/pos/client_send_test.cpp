// Command sending against a fake hub: retries with one command id, the uncertain-command window
// and the id remap, and what each kind of refusal does to the store.

#include "net/http_client.h"
#include "pos/client/pos_store.h"
#include "pos/models/ids.h"
#include "pos_test_support.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>

using namespace pos;
using namespace pos::client;
using testing_support::FakeHttpServer;
using testing_support::FakeResponse;
using testing_support::runTask;
using testing_support::TestClock;
using testing_support::waitUntil;

namespace {

// A store, a fake hub and a test clock for each test. Members are destroyed in reverse order, so
// the store goes before the client, hub and clock it works with.
class SendTest : public ::testing::Test {
protected:
    TestClock clock;
    FakeHttpServer hub;
    std::shared_ptr<net::HttpClient> client = std::make_shared<net::HttpClient>();
    // The store calls this when the hub answers that the device is not authorized; the tests check
    // how often.
    PosStore store {[this] { ++unauthorized; }};
    int unauthorized = 0;

    // Not part of the set-up, because some tests need a store without a hub or with another
    // client. The empty bootstrap gives the store a state to apply results to.
    void connectStore()
    {
        store.setHubApi(std::make_shared<const HubApi>(hub.baseUrl(), client, QStringLiteral("dev-1"), QStringLiteral("tok")));
        store.applyBootstrap(PosBootstrap {});
    }

    /// Runs a send, moving the test clock through its retry waits once each attempt has reached
    /// the hub and been answered.
    template <typename T>
    T drive(QCoro::Task<T> task)
    {
        // Empty while the send runs, then its result or its exception. It is shared because the
        // wrapper may still be running when drive() gives up and throws.
        auto outcome = std::make_shared<std::optional<std::variant<T, std::exception_ptr>>>();
        // The lambda captures nothing and gets everything as parameters: those are copied into the
        // coroutine's frame, while captures would die with the lambda object when drive() returns.
        auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<std::variant<T, std::exception_ptr>>> out) -> QCoro::Task<void> {
            try {
                *out = co_await std::move(inner);
            } catch (...) {
                *out = std::current_exception();
            }
        };
        // Requests of an earlier send may still be on record, so attempts are counted from this
        // number.
        const int before = hub.count("POST", "/hub/v1/commands");
        (void)wrapper(std::move(task), outcome);
        // The store's waits between its four attempts. They have to match the store's, or the
        // clock stops short of the next attempt.
        const qint64 delays[] = {500, 1000, 2000};
        for (int i = 0; i < 3 && !outcome->has_value(); ++i) {
            // Attempt i + 1 has to reach the hub before the clock moves; a finished send ends the
            // wait early.
            waitUntil([&] { return outcome->has_value() || hub.count("POST", "/hub/v1/commands") >= before + i + 1; });
            // The request has arrived, but its answer may still be on the way. This short wait
            // lets the send finish or start its retry wait; a clock moved before that timer is set
            // would not bring the retry nearer.
            waitUntil([&] { return outcome->has_value(); }, 150);
            if (!outcome->has_value())
                clock.advance(delays[i]);
        }
        // After the third pause the fourth attempt is under way, with no retry wait after it to
        // move the clock through.
        waitUntil([&] { return outcome->has_value(); });
        if (!outcome->has_value())
            throw std::runtime_error("send did not finish");
        // Thrown again here, so a test sees the failure as if it had awaited the send itself.
        if (auto* error = std::get_if<std::exception_ptr>(&**outcome))
            std::rethrow_exception(*error);
        return std::get<T>(**outcome);
    }

    // A minimal open check. The tests tell by the version which copy the store holds.
    static Json checkJson(const char* id, qint64 version)
    {
        return Json {{"id", id}, {"hubEpoch", 1}, {"version", version}, {"status", "OPEN"}, {"number", 1}};
    }
};

TEST_F(SendTest, NotConnectedFailsAtOnceAndKeepsIdsFresh)
{
    const QString id = newPosId();
    try {
        // No drive() here: without a hub the send fails before any request, so there are no retry
        // waits to pass.
        runTask(store.send(PosOpType::checkOpened, Json {{"checkId", id.toStdString()}}));
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("POS_NOT_CONNECTED"));
        // Status 0 stands for no HTTP answer at all.
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_EQ(error.message(), QStringLiteral("Ana bilgisayara bağlı değilsiniz; değişiklik yapılamaz."));
    }
    // The id was never sent, so it still counts as fresh.
    EXPECT_TRUE(isUnsentPosId(id));
}

TEST_F(SendTest, FourFailuresThenRepeatWithinWindowResendsFirstCommand)
{
    connectStore();
    // A 503 doesn't say whether the command was applied, so the store tries again.
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::text("down", 503); });
    const QString firstId = newPosId();
    try {
        drive(store.send(PosOpType::checkOpened, Json {{"checkId", firstId.toStdString()}, {"guestCount", 2}}, 4));
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("COMMAND_NOT_SENT"));
        // The status of the hub's answer is kept, though the code and message are the store's own.
        EXPECT_EQ(error.statusCode(), 503);
        EXPECT_EQ(error.message(), QStringLiteral("İşlem gönderilemedi. Tekrar deneyin."));
        EXPECT_EQ(core::textAt(error.details(), "cause"), QString());
    }
    auto attempts = hub.requests("POST", "/hub/v1/commands");
    // The first attempt and three retries.
    ASSERT_EQ(attempts.size(), 4u);
    const std::string commandId = attempts[0].json()["commandId"];
    // The bodies are the same to the byte, command id included, so the hub can tell a retry from a
    // second command.
    for (const auto& attempt : attempts)
        EXPECT_EQ(attempt.body, attempts[0].body);
    // The hub may have applied one of the four, so the command is remembered for a repeat.
    EXPECT_EQ(store.uncertainCommandCount(), 1);

    // The user tries again 30 s later: new fresh id, another expected version.
    clock.advance(30000);
    // Clears the four failed attempts, so that index 0 below is the repeat.
    hub.clearRequests();
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::json(Json {{"seq", 7}, {"checks", Json::array()}}); });
    const QString secondId = newPosId();
    drive(store.send(PosOpType::checkOpened, Json {{"checkId", secondId.toStdString()}, {"guestCount", 2}}, 9));
    attempts = hub.requests("POST", "/hub/v1/commands");
    ASSERT_EQ(attempts.size(), 1u);
    // The store sees the same action with another fresh id and sends the remembered command
    // instead: the first command id, the first check id, and expected version 4, not the 9 passed
    // now. If the hub had applied the first one, a new command would open a second check.
    EXPECT_EQ(attempts[0].json()["commandId"], commandId);
    EXPECT_EQ(attempts[0].json()["payload"]["checkId"], firstId.toStdString());
    EXPECT_EQ(attempts[0].json()["expectedVersion"], 4);
    // The caller still holds the second id, which the hub never saw; resolveId leads it to the
    // check that was opened.
    EXPECT_EQ(store.resolveId(secondId), firstId);
    // A clear answer settles the command, so nothing is left to repeat.
    EXPECT_EQ(store.uncertainCommandCount(), 0);
}

TEST_F(SendTest, HubThatHoldsItsAnswerEndsNotSentAtTheCommandDeadline)
{
    // A hub that stopped answering keeps the request open: each attempt ends at the store's
    // command deadline, and after the fourth the user is told the command was not sent.
    PosStoreTimings timings;
    // The timings are given at construction, so this test needs a store of its own beside the
    // fixture's.
    timings.commandTimeoutMs = 150;
    PosStore held({}, timings);
    held.setHubApi(std::make_shared<const HubApi>(hub.baseUrl(), client, QStringLiteral("dev-1"), QStringLiteral("tok")));
    held.applyBootstrap(PosBootstrap {});
    // The handler blocks on the gate, so requests arrive but are not answered until it opens.
    auto gate = hub.gate();
    hub.on("POST", "/hub/v1/commands", [gate](const auto&) {
        gate->wait();
        return FakeResponse::json(Json {{"seq", 1}});
    });
    // Three states: empty while the send runs, a null pointer inside once it has succeeded, and an
    // exception inside once it has failed.
    auto outcome = std::make_shared<std::optional<std::exception_ptr>>();
    auto run = [](QCoro::Task<PosCommandResult> task, std::shared_ptr<std::optional<std::exception_ptr>> out) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
            *out = std::exception_ptr();
        } catch (...) {
            *out = std::current_exception();
        }
    };
    (void)run(held.send(PosOpType::checkOpened, Json {{"checkId", newPosId().toStdString()}}), outcome);
    // The retry pauses and the request deadlines run on the test clock.
    ASSERT_TRUE(waitUntil(
        [&] {
            // A step of 250 is longer than the 150 ms deadline, and repeated steps also pass the
            // retry waits. The loop needs no knowledge of which of the two the send is in.
            clock.advance(250);
            return outcome->has_value();
        },
        8000));
    // A null exception pointer is false, so this stops the test before a rethrow of nothing.
    ASSERT_TRUE(**outcome) << "the send succeeded";
    try {
        std::rethrow_exception(**outcome);
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("COMMAND_NOT_SENT"));
        // No answer came, so there is no HTTP status; the cause in the details names the timeout.
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_EQ(error.message(), QStringLiteral("İşlem gönderilemedi. Tekrar deneyin."));
        EXPECT_EQ(core::textAt(error.details(), "cause"), QStringLiteral("TIMEOUT"));
    }
    // A timeout doesn't show whether the hub applied the command, so it stays open for a repeat.
    EXPECT_EQ(held.uncertainCommandCount(), 1);
    // Releases the handlers still blocked in wait() before the hub is destroyed.
    gate->open();
}

TEST_F(SendTest, AnswerTooLargeIsNotRetriedAndARepeatKeepsTheCommandId)
{
    // A client that reads at most 1 KB, so a modest answer passes its limit.
    net::HttpClientOptions options;
    options.maxBodyBytes = 1024;
    store.setHubApi(
        std::make_shared<const HubApi>(hub.baseUrl(), std::make_shared<net::HttpClient>(options), QStringLiteral("dev-1"), QStringLiteral("tok")));
    store.applyBootstrap(PosBootstrap {});
    // 4096 spaces against a limit of 1024: the size is what stops the client, before the content
    // matters.
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::text(std::string(4096, ' '), 200, "application/json"); });
    const QString firstId = newPosId();
    try {
        drive(store.send(PosOpType::checkOpened, Json {{"checkId", firstId.toStdString()}}));
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        // The caller gets this error itself and not COMMAND_NOT_SENT, which follows when the
        // retries are used up.
        EXPECT_EQ(error.code(), QStringLiteral("TOO_LARGE"));
        EXPECT_EQ(error.message(), QStringLiteral("Sunucunun yanıtı çok büyük."));
    }
    // Past every retry wait: the hub answered once, and was not asked again.
    clock.advance(5000);
    hub.passMarker(*store.hubApi()->client());
    ASSERT_EQ(hub.count("POST", "/hub/v1/commands"), 1);
    // Whether the hub applied it is unknown: the same command again goes with the same id.
    EXPECT_EQ(store.uncertainCommandCount(), 1);
    // Read before the repeat. The record is not cleared this time, so the repeat is found at index
    // 1.
    const std::string commandId = hub.requests("POST", "/hub/v1/commands")[0].json()["commandId"];
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::json(Json {{"seq", 2}, {"checks", Json::array()}}); });
    drive(store.send(PosOpType::checkOpened, Json {{"checkId", newPosId().toStdString()}}));
    EXPECT_EQ(hub.requests("POST", "/hub/v1/commands")[1].json()["commandId"], commandId);
    EXPECT_EQ(store.uncertainCommandCount(), 0);
}

TEST_F(SendTest, RepeatAfterWindowGetsNewCommandId)
{
    connectStore();
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::text("down", 500); });
    EXPECT_THROW(drive(store.send(PosOpType::checkOpened, Json {{"checkId", newPosId().toStdString()}})), core::ApiException);
    const std::string first = hub.requests("POST", "/hub/v1/commands")[0].json()["commandId"];
    // A repeat after 30 s still reuses the command; one after 61 s is past the window and counts
    // as a new action.
    clock.advance(61000);
    hub.clearRequests();
    // The hub is still failing, so this send throws as well; only the command id it used matters
    // here.
    EXPECT_THROW(drive(store.send(PosOpType::checkOpened, Json {{"checkId", newPosId().toStdString()}})), core::ApiException);
    EXPECT_NE(hub.requests("POST", "/hub/v1/commands")[0].json()["commandId"], first);
}

TEST_F(SendTest, TransientFailureThenSuccessAppliesOnce)
{
    connectStore();
    auto calls = std::make_shared<std::atomic<int>>(0);
    hub.on("POST", "/hub/v1/commands", [calls](const auto&) {
        // fetch_add returns the count before the call: 0 for the first request, which gets the
        // 503, and 1 for the retry, which gets the result.
        if (calls->fetch_add(1) == 0)
            return FakeResponse::text("busy", 503);
        return FakeResponse::json(Json {{"seq", 3}, {"checks", Json::array({checkJson("c1", 2)})}});
    });
    const PosCommandResult result = drive(store.send(PosOpType::checkDetailsUpdated, Json {{"checkId", "c1"}}));
    EXPECT_EQ(result.seq, 3);
    EXPECT_EQ(calls->load(), 2);
    // The store did not hold c1 before; the check in the command's result was put in.
    EXPECT_EQ(store.check(QStringLiteral("c1"))->version, 2);
    EXPECT_EQ(store.uncertainCommandCount(), 0);
}

// A refusal by the hub, and what it should leave behind: whether the unauthorized callback ran and
// which version of check c1 the store holds.
struct RefusalCase {
    int status;
    std::string body;
    bool unauthorizedCalled;
    qint64 checkVersionAfter; // 1: untouched
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.status << "_" << c.body.size() << "bytes";
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from SendTest.
class Refusals : public SendTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(Refusals, PassTheHubErrorAndForgetTheUncertainRecord)
{
    const RefusalCase& c = GetParam();
    connectStore();
    store.applyCheck(PosCheck::fromJson(checkJson("c1", 1)));
    // An earlier uncertain attempt of the same action.
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::text("down", 500); });
    // Four answers of 500 leave the command uncertain, which gives the refusal below a record to
    // clear.
    EXPECT_THROW(drive(store.send(PosOpType::checkDetailsUpdated, Json {{"checkId", "c1"}})), core::ApiException);
    EXPECT_EQ(store.uncertainCommandCount(), 1);

    hub.on("POST", "/hub/v1/commands", [c](const auto&) { return FakeResponse::text(c.body, c.status, "application/json"); });
    try {
        drive(store.send(PosOpType::checkDetailsUpdated, Json {{"checkId", "c1"}}));
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.statusCode(), c.status);
    }
    // A refusal is a clear answer: the command was not applied, so there is nothing left to repeat
    // under the old id.
    EXPECT_EQ(store.uncertainCommandCount(), 0);
    EXPECT_EQ(unauthorized, c.unauthorizedCalled ? 1 : 0);
    EXPECT_EQ(store.check(QStringLiteral("c1"))->version, c.checkVersionAfter);
}

// Only 401 runs the unauthorized callback. The first 409 carries the hub's check at version 5,
// which replaces version 1 in the store; the second has no check, so version 1 stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(RefusalCase {422, "{}", false, 1}, RefusalCase {401, "{}", true, 1},
                      RefusalCase {409, R"({"code":"CHECK_VERSION_CONFLICT","check":{"id":"c1","hubEpoch":1,"version":5,"status":"OPEN"}})", false,
                                   5},
                      RefusalCase {409, R"({"code":"CHECK_VERSION_CONFLICT","details":{}})", false, 1}));

// The same conflict as among the refusals, but on a first send, with no uncertain command before
// it.
TEST_F(SendTest, VersionConflictAppliesTheHubsCheckFromDetails)
{
    connectStore();
    store.applyCheck(PosCheck::fromJson(checkJson("c1", 1)));
    hub.on("POST", "/hub/v1/commands", [](const auto&) {
        return FakeResponse::json(Json {{"code", "CHECK_VERSION_CONFLICT"}, {"check", checkJson("c1", 5)}}, 409);
    });
    EXPECT_THROW(drive(store.send(PosOpType::checkDetailsUpdated, Json {{"checkId", "c1"}})), core::ApiException);
    // The details are the error body: its "check" map is applied before the caller sees the error.
    EXPECT_EQ(store.check(QStringLiteral("c1"))->version, 5);
}

TEST_F(SendTest, DisposingDuringRetryWaitEndsNotSent)
{
    connectStore();
    hub.on("POST", "/hub/v1/commands", [](const auto&) { return FakeResponse::text("down", 502); });
    // The send is started and held, not awaited, so the test can act while it is in its retry
    // wait.
    auto task = store.send(PosOpType::checkDetailsUpdated, Json {{"checkId", "c1"}});
    ASSERT_TRUE(hub.waitForRequests("POST", "/hub/v1/commands", 1));
    testing_support::waitUntilQuiet(*client); // the answer has arrived and the retry wait has started
    // Disposed before the clock moves: the 500 ms that follow would otherwise start the second
    // attempt.
    store.dispose();
    clock.advance(500);
    try {
        runTask(std::move(task));
        FAIL() << "no failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("COMMAND_NOT_SENT"));
    }
    // The wait ran out but no second request went out.
    EXPECT_EQ(hub.count("POST", "/hub/v1/commands"), 1);
    // The one attempt got a 502, which leaves open whether the command was applied, so its record
    // outlives the dispose.
    EXPECT_EQ(store.uncertainCommandCount(), 1);
}

TEST_F(SendTest, ResultTouchingChecksRefreshesWatchedKitchenOnce)
{
    connectStore();
    hub.onJson("GET", "/hub/v1/kitchen", Json::array());
    hub.on("POST", "/hub/v1/commands", [](const auto&) {
        return FakeResponse::json(Json {{"seq", 3}, {"checks", Json::array({checkJson("c1", 2)})}});
    });
    // Watching fetches the kitchen once before the task ends, which is the first of the two
    // requests counted here.
    runTask(store.watchKitchen(std::nullopt));
    EXPECT_EQ(hub.count("GET", "/hub/v1/kitchen"), 1);
    // The first attempt succeeds, so there is no retry wait and runTask is enough.
    runTask(store.send(PosOpType::checkDetailsUpdated, Json {{"checkId", "c1"}}));
    // The refresh comes 300 ms after the result, not with it: still one request at 299 ms, the
    // second once the clock reaches 300.
    clock.advance(299);
    EXPECT_EQ(hub.count("GET", "/hub/v1/kitchen"), 1);
    clock.advance(1);
    EXPECT_TRUE(hub.waitForRequests("GET", "/hub/v1/kitchen", 2));
    store.unwatchKitchen();
}

} // namespace
