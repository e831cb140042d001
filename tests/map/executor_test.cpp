/*
 * Drives the executor that prepares map tiles on a limited number of workers. Most tests use fake
 * workers: the executor asks a starter for them, hands them jobs, and the test fires their ready,
 * result and exited events by hand, which makes every order of events repeatable. Outcomes are
 * gathered by job id, with -1 for a job that ended without a tile. Results are delivered through
 * the event loop, so the helpers turn it before anything is read. The last test runs real threads
 * and compares them with the synchronous path.
 */
#include "base/async.h"
#include "map_tiles/pipeline/executor/tile_prepare_executor.h"
#include "mvt_builder.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>

using namespace map_testing;
using core::CancellationToken;
using maps::PlatformExecutor;
using maps::PrepareInput;
using maps::PrepareWorker;
using maps::PreparedTilePtr;
using testing_support::waitUntil;

namespace {

// Workers that the test drives by hand: it says when each becomes ready, answers its jobs and
// makes it die.
struct FakeWorkers {
    // Shared between the fake and the worker because the executor owns the worker and may destroy
    // it. The record stays, so a test can still see that it was stopped or fire one of its events
    // late.
    struct Record {
        PrepareWorker::Events events;
        std::vector<qint64> received; // job ids (the input's x)
        bool stopped = false;
    };

    class Worker final : public PrepareWorker {
    public:
        Worker(std::shared_ptr<Record> record, std::vector<qint64>* sent)
            : m_record(std::move(record))
            , m_sent(sent)
        {
        }
        // Each job is noted twice: per worker, to know what that worker should answer, and in one
        // common list, which shows the order in which jobs were sent across all workers.
        void send(const PrepareInput& input) override
        {
            m_record->received.push_back(input.x);
            m_sent->push_back(input.x);
        }
        void stop() override { m_record->stopped = true; }

    private:
        std::shared_ptr<Record> m_record;
        std::vector<qint64>* m_sent;
    };

    // The returned function keeps a pointer to this object, so the fake must outlive the executor.
    // The tests ensure it by declaring the fake first. A null result stands for a worker that
    // could not be started.
    maps::PrepareWorkerStarter starter()
    {
        return [this](PrepareWorker::Events events) -> std::unique_ptr<PrepareWorker> {
            ++attempts;
            if (failStarts)
                return nullptr;
            auto record = std::make_shared<Record>();
            record->events = std::move(events);
            workers.push_back(record);
            return std::make_unique<Worker>(record, &sent);
        };
    }

    // Answers the worker's last job with a prepared tile of that id (or none).
    void answer(std::size_t worker, bool ok = true)
    {
        // The worker must have been sent a job, since the answer takes its column from the last id
        // received. Turning the event loop afterwards lets the waiting tasks finish and the
        // executor hand out its next job.
        auto& r = *workers.at(worker);
        std::shared_ptr<maps::PreparedTile> tile;
        if (ok)
            tile = std::make_shared<maps::PreparedTile>(maps::PreparedTile {{1, r.received.back(), 0}, {}, 128});
        r.events.result(tile);
        QCoreApplication::processEvents();
    }

    std::vector<std::shared_ptr<Record>> workers;
    std::vector<qint64> sent;
    int attempts = 0;
    bool failStarts = false;
};

// Collects job outcomes by id: the id of the prepared tile's column, or -1 for none.
struct Outcomes {
    std::map<qint64, qint64> byJob;

    // The outcome is written through a plain pointer when the job ends. Outcomes is declared after
    // the executor and is destroyed first, so a test has to see every job finished before it
    // returns.
    static QCoro::Task<> collect(QCoro::Task<PreparedTilePtr> task, qint64 id, Outcomes* into)
    {
        const PreparedTilePtr tile = co_await std::move(task);
        into->byJob[id] = tile ? tile->key.x() : -1;
    }

    void start(PlatformExecutor& executor, qint64 id, int priority, core::CancellationTokenPtr token = nullptr)
    {
        PrepareInput input {1, id, 0, {}, {}};
        core::fireAndForget(collect(executor.prepare(std::move(input), std::move(token), priority), id, this));
    }

    // An empty result means the job is still open, while -1 means it has ended with no tile. The
    // event loop is turned first so that a finished job is not mistaken for an open one.
    std::optional<qint64> of(qint64 id)
    {
        QCoreApplication::processEvents();
        auto it = byJob.find(id);
        return it == byJob.end() ? std::nullopt : std::optional(it->second);
    }
};

} // namespace

TEST(PreparationWorkers, BusyWorkersTakeWaitingJobsByPriority)
{
    FakeWorkers fake;
    PlatformExecutor executor(2, fake.starter());
    Outcomes out;
    out.start(executor, 100, 0);
    out.start(executor, 101, 0);
    EXPECT_EQ(executor.startedWorkers(), 2);
    fake.workers[0]->events.ready();
    fake.workers[1]->events.ready();
    EXPECT_EQ(fake.sent, (std::vector<qint64> {100, 101}));
    // Queued as 5, 1, 3 while both workers are busy. Lower numbers go first, so the three answers
    // below hand 1 to worker 0, 3 to worker 1 and then 5 to worker 0.
    out.start(executor, 5, 5);
    out.start(executor, 1, 1);
    out.start(executor, 3, 3);
    EXPECT_EQ(executor.startedWorkers(), 2); // never more than the limit
    fake.answer(0);
    fake.answer(1);
    fake.answer(0);
    EXPECT_EQ(fake.sent, (std::vector<qint64> {100, 101, 1, 3, 5}));
    EXPECT_EQ(out.of(100), 100);
    EXPECT_EQ(out.of(1), 1);
    EXPECT_FALSE(out.of(5)); // still with its worker
    fake.answer(1);
    fake.answer(0);
    EXPECT_EQ(out.of(5), 5);
    EXPECT_EQ(out.of(3), 3);

    // An idle worker takes a new job at once, whatever its priority.
    out.start(executor, 77, 1000);
    EXPECT_EQ(fake.sent.back(), 77);
    // Its answer ends the last job while the outcomes it is collected into still live.
    fake.answer(fake.workers[0]->received.back() == 77 ? 0 : 1);
    EXPECT_EQ(out.of(77), 77);
}

TEST(PreparationWorkers, CancelledJobsAreDroppedWaitingOrRunning)
{
    FakeWorkers fake;
    PlatformExecutor executor(1, fake.starter());
    Outcomes out;
    auto running = core::CancellationToken::create();
    auto waiting = core::CancellationToken::create();
    out.start(executor, 1, 0, running);
    out.start(executor, 2, 0, waiting);
    out.start(executor, 3, 0);
    fake.workers[0]->events.ready();
    // Job 2 is still waiting and leaves the queue unsent. Job 1 is already with the worker, which
    // is not stopped: it stays busy until it answers, and only then does job 3 get its turn.
    waiting->cancel();
    running->cancel();
    fake.answer(0); // the work ran; its result is dropped
    EXPECT_EQ(out.of(1), -1);
    EXPECT_EQ(out.of(2), -1);
    EXPECT_EQ(fake.sent, (std::vector<qint64> {1, 3})); // job 2 was never sent
    fake.answer(0, false); // a worker that answers none
    EXPECT_EQ(out.of(3), -1);
}

TEST(PreparationWorkers, DeadWorkerLosesOnlyItsJobAndIsReplaced)
{
    FakeWorkers fake;
    PlatformExecutor executor(1, fake.starter());
    Outcomes out;
    out.start(executor, 1, 0);
    out.start(executor, 2, 0);
    fake.workers[0]->events.ready();
    // The worker dies holding job 1, which ends with none and is not tried again. Job 2 was never
    // sent, so it survives and goes to the replacement.
    fake.workers[0]->events.exited();
    EXPECT_EQ(out.of(1), -1);
    EXPECT_TRUE(fake.workers[0]->stopped);
    ASSERT_EQ(fake.workers.size(), 2u); // a replacement for the job still waiting
    EXPECT_EQ(executor.startedWorkers(), 1);
    fake.workers[1]->events.ready();
    fake.answer(1);
    EXPECT_EQ(out.of(2), 2);
}

TEST(PreparationWorkers, WorkerDyingBeforeReadyGivesItsPlaceBack)
{
    FakeWorkers fake;
    PlatformExecutor executor(1, fake.starter());
    Outcomes out;
    out.start(executor, 3, 0);
    EXPECT_EQ(executor.startedWorkers(), 1);
    // The difference from the test above is that no ready event came first. The job had not been
    // handed over, so it is prepared inline and still yields its tile.
    fake.workers[0]->events.exited(); // died while starting, as a failed start does
    EXPECT_EQ(executor.startedWorkers(), 0);
    EXPECT_TRUE(executor.isInline()); // no other worker is ready: the job is not stranded
    EXPECT_TRUE(waitUntil([&] { return out.of(3).has_value(); }));
    EXPECT_EQ(out.of(3), 3);
}

TEST(PreparationWorkers, NoWorkerAtAllFallsBackToInlinePreparation)
{
    FakeWorkers fake;
    fake.failStarts = true;
    PlatformExecutor executor(2, fake.starter());
    // Sized in advance, because each running task keeps a pointer to its own element.
    std::vector<PreparedTilePtr> results(3);
    auto run = [](QCoro::Task<PreparedTilePtr> task, PreparedTilePtr* into) -> QCoro::Task<> { *into = co_await std::move(task); };
    // Inline mode really prepares the tile, so this test needs bytes that decode, unlike the fake
    // workers, which make up their answers.
    const QByteArray bytes = tile({layer({QStringLiteral("roads"), {pointFeature(1, 2)}, {}, {}, 4096})});
    for (int i = 0; i < 3; ++i)
        core::fireAndForget(run(executor.prepare(PrepareInput {3, i, 0, bytes, {{QStringLiteral("roads"), std::nullopt}}}, nullptr, i), &results[i]));
    EXPECT_TRUE(executor.isInline());
    EXPECT_EQ(executor.startedWorkers(), 0);
    EXPECT_FALSE(results[0]); // nothing prepared before the event loop turns
    QCoreApplication::processEvents();
    // Job 2 was added last and has the highest priority number, so once it is done the result of
    // job 1 is there to be read.
    EXPECT_TRUE(waitUntil([&] { return results[2] != nullptr; }));
    EXPECT_EQ(results[1]->key, maps::TileKey(3, 1, 0));
    EXPECT_EQ(results[1]->layer(QStringLiteral("roads"))->features.size(), 1u);
}

TEST(PreparationWorkers, LateReadyWorkerIsDisposedInInlineMode)
{
    FakeWorkers fake;
    PlatformExecutor executor(2, fake.starter());
    Outcomes out;
    out.start(executor, 1, 0);
    fake.failStarts = true;
    out.start(executor, 2, 0); // the second start fails while no worker is ready: inline for good
    EXPECT_TRUE(executor.isInline());
    // The first worker was still starting when the executor went inline. Its late ready event gets
    // it stopped without being sent a job, and both jobs are completed inline.
    fake.workers[0]->events.ready();
    EXPECT_TRUE(fake.workers[0]->stopped);
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_TRUE(waitUntil([&] { return out.of(1).has_value() && out.of(2).has_value(); }));
}

TEST(PreparationWorkers, DisposeCompletesEveryJobWithNone)
{
    FakeWorkers fake;
    PlatformExecutor executor(1, fake.starter());
    Outcomes out;
    out.start(executor, 1, 0);
    out.start(executor, 2, 0);
    fake.workers[0]->events.ready();
    // One job is with the worker and one is waiting, and both end with none so that no caller is
    // left waiting. A job added afterwards ends the same way, and a second dispose is allowed.
    executor.dispose();
    EXPECT_EQ(out.of(1), -1);
    EXPECT_EQ(out.of(2), -1);
    EXPECT_TRUE(fake.workers[0]->stopped);
    out.start(executor, 3, 0);
    EXPECT_EQ(out.of(3), -1);
    executor.dispose();
}

TEST(PreparationWorkers, RealThreadsPrepareLikeTheSynchronousPath)
{
    PlatformExecutor executor(2);
    std::vector<QByteArray> tiles;
    for (int i = 0; i < 12; ++i)
        tiles.push_back(tile({layer({QStringLiteral("roads"), {squareFeature(i, i, 10 + i), pointFeature(i, 1)}, {}, {}, 4096})}));
    tiles.push_back(QByteArray("\x1f\x8b garbage", 10)); // fails: none
    const maps::UsedLayers used {{QStringLiteral("roads"), std::nullopt}};
    std::vector<PreparedTilePtr> results(tiles.size());
    // A failed tile and an unfinished one both look like a null result, so completion needs flags
    // of its own. The elements of a vector<bool> have no address, which is why the task below gets
    // the whole vector and an index.
    std::vector<bool> done(tiles.size(), false);
    auto run = [](QCoro::Task<PreparedTilePtr> task, PreparedTilePtr* into, std::vector<bool>* flags, std::size_t i) -> QCoro::Task<> {
        *into = co_await std::move(task);
        (*flags)[i] = true;
    };
    for (std::size_t i = 0; i < tiles.size(); ++i)
        core::fireAndForget(run(executor.prepare(PrepareInput {5, qint64(i), 0, tiles[i], used}, nullptr, int(i)), &results[i], &done, i));
    EXPECT_LE(executor.startedWorkers(), 2);
    ASSERT_TRUE(waitUntil([&] { return std::all_of(done.begin(), done.end(), [](bool b) { return b; }); }, 10000));
    // Ensures that the results compared below came from the threads and not from the inline
    // fallback, which would make the comparison pointless.
    EXPECT_FALSE(executor.isInline());
    // Stops one short of the end, since the last tile is the garbage one, which has no result to
    // compare.
    for (std::size_t i = 0; i + 1 < tiles.size(); ++i) {
        ASSERT_TRUE(results[i]) << i;
        const auto expected = maps::prepareTileSync(PrepareInput {5, qint64(i), 0, tiles[i], used});
        EXPECT_EQ(results[i]->memoryCost, expected.memoryCost);
        EXPECT_EQ(results[i]->layers[0].second.features[0].geometry, expected.layers[0].second.features[0].geometry);
    }
    EXPECT_FALSE(results.back());
    executor.dispose();
}
