/*
 * Checks the coroutine tools on which other code waits: delays and timers, tasks started without a
 * waiter, one result shared by many waiters, and calls joined under a key. Most tests put a
 * TestClock in force first, start work that parks on a delay, and then advance the clock by exact
 * amounts to see what has happened on each side of a due time. Work is started before the clock is
 * moved, since a delay counts from the moment it is awaited. The tests without a TestClock run on
 * the real event loop and use delays of a few milliseconds.
 */
#include "base/async.h"
#include "base/timer.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>

using testing_support::runTask;
using testing_support::TestClock;

namespace {

QCoro::Task<int> answerAfter(qint64 ms, int value)
{
    co_await core::delay(ms);
    co_return value;
}

// The co_await before the throw means that the failure arrives later, out of a resumed coroutine,
// and not while the caller is still starting the task.
QCoro::Task<int> failAfter(qint64 ms)
{
    co_await core::delay(ms);
    throw std::runtime_error("boom");
}

QCoro::Task<> pause(qint64 ms)
{
    co_await core::delay(ms);
}

// Finishes without suspending, for the cases where work is done before anyone can wait for it.
QCoro::Task<int> immediately(int value)
{
    co_return value;
}

} // namespace

TEST(TestClock, DelaysResumeOnlyWhenAdvancedPastTheirDueTime)
{
    TestClock clock;
    int result = 0;
    // The result goes in as a parameter and not as a capture. The closure is a temporary that dies
    // at the end of this statement, while the coroutine frame lives on and keeps its own reference
    // to the variable.
    core::fireAndForget([](int& out) -> QCoro::Task<> { out = co_await answerAfter(800, 7); }(result));
    // 799 is one short of the 800 ms delay; the further millisecond makes it due.
    clock.advance(799);
    EXPECT_EQ(result, 0);
    clock.advance(1);
    EXPECT_EQ(result, 7);
}

TEST(TestClock, NowFollowsAdvanceAndCallsRunInDueOrder)
{
    const auto start = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);
    TestClock clock(start);
    std::vector<int> order;
    std::vector<QDateTime> seen;
    // Registered before the earlier call, so the order seen below can only come from the due
    // times. The handle must be kept, as letting go of it cancels the call.
    auto late = clock.callAfter(300, [&] {
        order.push_back(300);
        seen.push_back(clock.now());
    });
    auto early = clock.callAfter(100, [&] {
        order.push_back(100);
        seen.push_back(clock.now());
    });
    auto cancelled = clock.callAfter(200, [&] { order.push_back(200); });
    // Dropping the handle is the way to cancel, and therefore 200 is missing from the order.
    cancelled.reset();
    clock.advance(1000);
    EXPECT_EQ(order, (std::vector<int> {100, 300}));
    ASSERT_EQ(seen.size(), 2u);
    // One advance of 1000 ms stops at each due time on its way: the first call sees start plus 100
    // ms, not the final time.
    EXPECT_EQ(seen[0], start.addMSecs(100));
    EXPECT_EQ(clock.now(), start.addMSecs(1000));
    EXPECT_EQ(&core::Clock::current(), &clock);
}

TEST(Timer, PeriodicFiresEveryIntervalUntilStoppedOrDestroyed)
{
    TestClock clock;
    auto* owner = new QObject;
    auto* timer = new core::Timer(owner);
    QSignalSpy spy(timer, &core::Timer::timeout);
    timer->startPeriodic(20000);
    // Due at 20000, 40000 and 60000 ms, which makes three, with 5000 ms of the fourth interval
    // gone when the timer is stopped.
    clock.advance(65000);
    EXPECT_EQ(spy.count(), 3);
    timer->stop();
    clock.advance(40000);
    EXPECT_EQ(spy.count(), 3);
    timer->startOnce(4000);
    delete owner; // the timer dies with its owner, and so does its pending call
    clock.advance(10000);
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(Timer, OneShotFiresOnceAndCanRestart)
{
    TestClock clock;
    core::Timer timer;
    QSignalSpy spy(&timer, &core::Timer::timeout);
    timer.startOnce(5000);
    EXPECT_TRUE(timer.isActive());
    // Four times the interval, so a timer that wrongly repeated would show more than one signal.
    clock.advance(20000);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(timer.isActive());
    timer.startOnce(5000);
    timer.startOnce(5000); // restarting replaces the pending call
    clock.advance(5000);
    // One signal from the first run and one from the restart. If the replaced call had survived,
    // the count would be 3.
    EXPECT_EQ(spy.count(), 2);
}

TEST(Timer, WorksOnTheRealEventLoop)
{
    core::Timer timer;
    QSignalSpy spy(&timer, &core::Timer::timeout);
    // No TestClock is in force here, so the timer has to be served by Qt's own loop, which wait()
    // runs until the signal comes or two seconds have passed.
    timer.startOnce(10);
    EXPECT_TRUE(spy.wait(2000));
}

TEST(RunTask, ReturnsValuesAndRethrowsFailures)
{
    EXPECT_EQ(runTask(immediately(3)), 3);
    // The delay is a real one, so the exception is thrown while runTask is already waiting and has
    // to be carried back to it.
    EXPECT_THROW(runTask([]() -> QCoro::Task<int> {
                     co_await core::delay(5);
                     throw std::runtime_error("x");
                 }()),
                 std::runtime_error);
    TestClock clock;
    // With the test clock standing still the 60000 ms delay cannot fall due, so runTask's limit of
    // 50 ms has to be measured in real time.
    EXPECT_THROW(runTask(answerAfter(60000, 1), 50), testing_support::TaskTimeout);
    clock.advance(60000); // the task given up on ends, so nothing is left parked
}

TEST(FireAndForget, CatchesAndLogsFailures)
{
    TestClock clock;
    testing_support::LogCapture log;
    core::fireAndForget(failAfter(10), QStringLiteral("test work"));
    EXPECT_TRUE(log.messagesOf(QStringLiteral("velmora.async")).isEmpty()) << "nothing has failed yet";
    clock.advance(10); // must not terminate the process
    const QList<testing_support::LogCapture::Entry> entries = log.entries();
    // The text is built from the name given to fireAndForget and the exception's what(). With no
    // waiter to receive the failure, this entry is its only trace.
    ASSERT_EQ(log.messagesOf(QStringLiteral("velmora.async")), QStringList {QStringLiteral("test work failed: boom")});
    for (const auto& entry : entries) {
        if (entry.category == QLatin1String("velmora.async")) {
            EXPECT_EQ(entry.type, QtWarningMsg);
        }
    }
}

TEST(SharedResult, ManyAwaitersShareOneOutcome)
{
    TestClock clock;
    int started = 0;
    auto work = [](int& count) -> QCoro::Task<int> {
        ++count;
        co_await core::delay(100);
        co_return 42;
    };
    // start() sets the work going at once, before anyone waits; the three awaiters below join the
    // same run.
    auto shared = core::SharedResult<int>::start(work(started));
    std::vector<int> got;
    for (int i = 0; i < 3; ++i)
        core::fireAndForget([](core::SharedResult<int> s, std::vector<int>& out) -> QCoro::Task<> { out.push_back(co_await s); }(shared, got));
    EXPECT_TRUE(got.empty());
    clock.advance(100);
    EXPECT_EQ(got, (std::vector<int> {42, 42, 42}));
    EXPECT_EQ(started, 1);
    // A finished result answers at once.
    EXPECT_EQ(runTask(shared.task()), 42);
}

TEST(SharedResult, EveryAwaiterSeesTheFailure)
{
    TestClock clock;
    // The failure is stored with the result, so it is thrown anew in each awaiter and not just in
    // the first one.
    auto shared = core::SharedResult<int>::start(failAfter(10));
    int failures = 0;
    for (int i = 0; i < 2; ++i)
        core::fireAndForget([](core::SharedResult<int> s, int& f) -> QCoro::Task<> {
            try {
                co_await s;
            } catch (const std::runtime_error&) {
                ++f;
            }
        }(shared, failures));
    clock.advance(10);
    EXPECT_EQ(failures, 2);
}

TEST(SingleFlight, JoinsRunningWorkAndStartsAfreshAfterwards)
{
    TestClock clock;
    core::SingleFlight<QString, int> flight;
    int calls = 0;
    // The returned value is the number of the call that made it, so the results show which flight
    // each caller was served by.
    auto factory = [&calls]() { return answerAfter(50, ++calls); };
    std::vector<int> got;
    auto collect = [](core::SingleFlight<QString, int>& f, std::function<QCoro::Task<int>()> make, std::vector<int>& out) -> QCoro::Task<> {
        out.push_back(co_await f.run(QStringLiteral("token"), std::move(make)));
    };
    core::fireAndForget(collect(flight, factory, got));
    core::fireAndForget(collect(flight, factory, got));
    EXPECT_TRUE(flight.isRunning(QStringLiteral("token")));
    clock.advance(50);
    // Both callers got 1, so the second joined the first flight and its factory was not called.
    EXPECT_EQ(got, (std::vector<int> {1, 1}));
    EXPECT_FALSE(flight.isRunning(QStringLiteral("token")));
    // The key was freed when the first flight ended, so the same key now calls the factory again
    // and yields 2.
    core::fireAndForget(collect(flight, factory, got));
    clock.advance(50);
    EXPECT_EQ(got.back(), 2);
    EXPECT_EQ(calls, 2);
}

TEST(SingleFlight, FailureReachesAllJoinersAndClearsTheKey)
{
    TestClock clock;
    core::SingleFlight<int, int> flight;
    int failures = 0;
    auto attempt = [](core::SingleFlight<int, int>& f, int& count) -> QCoro::Task<> {
        try {
            auto failing = [] { return failAfter(10); };
            co_await f.run(1, failing);
        } catch (const std::runtime_error&) {
            ++count;
        }
    };
    core::fireAndForget(attempt(flight, failures));
    core::fireAndForget(attempt(flight, failures));
    clock.advance(10);
    EXPECT_EQ(failures, 2);
    // A failed flight must free its key as well; otherwise later callers would be handed the old
    // failure.
    EXPECT_EQ(flight.size(), 0u);
}

TEST(SingleFlight, FlightTokenIsCancelledOnlyWhenEveryJoinerCancelled)
{
    TestClock clock;
    struct Case {
        const char* name;
        bool thirdWithoutToken; ///< a third caller joins without a token
        bool cancelFirst;
        bool cancelSecond;
        bool expectCancelled;
    };
    const Case cases[] = {
        {"nobody cancels", false, false, false, false},
        {"one of two cancels", false, true, false, false},
        {"both cancel", false, true, true, true},
        {"both cancel, a caller without token stays", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SingleFlight<QString, int> flight;
        std::shared_ptr<core::JoinedCancellationToken> seen;
        int starts = 0;
        // Called once per flight, with a token that stands for all joined callers together and not
        // for the one who happened to come first.
        core::SingleFlight<QString, int>::Operation operation = [&](std::shared_ptr<core::JoinedCancellationToken> token) {
            ++starts;
            seen = token;
            return answerAfter(20, 5);
        };
        auto first = core::CancellationToken::create();
        auto second = core::CancellationToken::create();
        std::vector<int> got;
        auto collect = [](QCoro::Task<int> task, std::vector<int>& out) -> QCoro::Task<> { out.push_back(co_await std::move(task)); };
        core::fireAndForget(collect(flight.run(QStringLiteral("k"), operation, first), got));
        core::fireAndForget(collect(flight.run(QStringLiteral("k"), operation, second), got));
        if (c.thirdWithoutToken)
            core::fireAndForget(collect(flight.run(QStringLiteral("k"), operation), got));
        // The work began inside the first run(), so its token is already there before anyone
        // cancels.
        ASSERT_NE(seen, nullptr);
        if (c.cancelFirst)
            first->cancel();
        if (c.cancelSecond)
            second->cancel();
        // The shared token is cancelled only if nobody is left who wants the result. In the last
        // case two callers cancel, but the third has no token and so cannot, which keeps the
        // flight wanted.
        EXPECT_EQ(seen->isCancelled(), c.expectCancelled);
        clock.advance(20);
        EXPECT_EQ(starts, 1);
        // This operation does not look at its token, so it runs to its end and even the callers
        // who cancelled receive the value.
        EXPECT_EQ(got.size(), c.thirdWithoutToken ? 3u : 2u);
        EXPECT_EQ(flight.size(), 0u);
    }
}

TEST(SingleFlight, ClearStartsAfreshWhileEarlierCallersStillGetTheirOutcome)
{
    TestClock clock;
    core::SingleFlight<int, int> flight;
    int calls = 0;
    auto factory = [&calls]() { return answerAfter(30, ++calls); };
    std::vector<int> got;
    auto collect = [](QCoro::Task<int> task, std::vector<int>& out) -> QCoro::Task<> { out.push_back(co_await std::move(task)); };
    core::fireAndForget(collect(flight.run(7, factory), got));
    // Forgets the entry without stopping the work, so the first caller keeps waiting for its own
    // outcome.
    flight.clear();
    EXPECT_FALSE(flight.isRunning(7));
    clock.advance(10);
    // Started at 10 ms, this flight is due at 40, while the first is due at 30. That leaves a
    // stretch in which the old flight has ended and the new one still runs under the same key.
    core::fireAndForget(collect(flight.run(7, factory), got));
    EXPECT_TRUE(flight.isRunning(7));
    // The first flight ends; it must not take the second one's entry with it.
    clock.advance(20);
    EXPECT_EQ(got, (std::vector<int> {1}));
    EXPECT_TRUE(flight.isRunning(7));
    clock.advance(10);
    EXPECT_EQ(got, (std::vector<int> {1, 2}));
    EXPECT_EQ(flight.size(), 0u);
}

TEST(SingleFlight, WorkDoneWithoutWaitingAndVoidWorkLeaveNoEntry)
{
    TestClock clock;
    core::SingleFlight<int, int> values;
    auto ready = [] { return immediately(4); };
    // The work is finished before run() can suspend, so the entry must not be put in, or left in,
    // after the flight has already ended.
    EXPECT_EQ(runTask(values.run(1, ready)), 4);
    EXPECT_EQ(values.size(), 0u);

    core::SingleFlight<QString, void> chores;
    int runs = 0;
    auto chore = [&runs] {
        ++runs;
        return pause(10);
    };
    int done = 0;
    // Void work gives nothing to collect, so the callers are counted as they get past their wait.
    auto await = [](QCoro::Task<> task, int& count) -> QCoro::Task<> {
        co_await std::move(task);
        ++count;
    };
    core::fireAndForget(await(chores.run(QStringLiteral("sweep"), chore), done));
    core::fireAndForget(await(chores.run(QStringLiteral("sweep"), chore), done));
    clock.advance(10);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(chores.size(), 0u);
}

TEST(SingleFlight, FlightOutlivingItsTableStillAnswersItsCallers)
{
    TestClock clock;
    auto flight = std::make_unique<core::SingleFlight<int, int>>();
    std::vector<int> got;
    auto collect = [](QCoro::Task<int> task, std::vector<int>& out) -> QCoro::Task<> { out.push_back(co_await std::move(task)); };
    auto factory = [] { return answerAfter(10, 9); };
    core::fireAndForget(collect(flight->run(3, factory), got));
    // The table goes while the flight is parked. When the work ends it must reach its caller
    // without touching the destroyed table.
    flight.reset();
    clock.advance(10);
    EXPECT_EQ(got, (std::vector<int> {9}));
}
