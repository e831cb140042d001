/*
 * Checks a queue of per-tile render jobs and the pump that runs them within a frame's time. The
 * queue tests enqueue raster and symbols jobs under a tile key, then compare the pop order or the
 * names passed to the drop callback. The pump tests swap the clock for a counter that a job's cost
 * moves forward, so budget outcomes are exact and do not depend on the machine. The pump's step
 * callbacks log job names, which the tests compare after one or more runs.
 */
#include "map_tiles/layer/render_job_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Job {
    std::string name;
    int priority = 0;
    qint64 costMicros = 0;
    bool throws = false;
    // The symbols step takes one off per call and reports the job finished at zero, so 2 means two
    // turns.
    int prewarmSteps = 1;
};

using Queue = maps::RenderJobQueue<int, Job>;
using JobPtr = std::shared_ptr<Job>;

JobPtr job(std::string name, int priority = 0, qint64 cost = 0)
{
    auto j = std::make_shared<Job>();
    j->name = std::move(name);
    j->priority = priority;
    j->costMicros = cost;
    return j;
}

std::vector<std::string> drain(Queue& queue)
{
    std::vector<std::string> order;
    while (auto popped = queue.pop())
        order.push_back(popped->job->name + (popped->phase == maps::RenderPhase::raster ? "/r" : "/s"));
    return order;
}

TEST(RenderJobQueue, RasterBeforeSymbolsThenPriorityThenArrival)
{
    std::vector<std::string> dropped;
    Queue queue([&](const JobPtr& j) { dropped.push_back(j->name); });
    queue.enqueueSymbols(1, 0, job("s1"));
    queue.enqueueRaster(2, 0, job("r2"));
    // The queue sorts by this second argument; the job's own priority field is still 0 here.
    queue.enqueueRaster(3, 5, job("r3"));
    queue.enqueueRaster(4, 0, job("r4"));
    queue.enqueueSymbols(5, 0, job("s5"));
    // Lower numbers go first: r2 and r4 tie at 0 and keep arrival order, r3 follows at 5, and s1
    // waits for the raster jobs although it came first.
    EXPECT_EQ(drain(queue), (std::vector<std::string> {"r2/r", "r4/r", "r3/r", "s1/s", "s5/s"}));
    EXPECT_TRUE(dropped.empty());
}

TEST(RenderJobQueue, ATilesRasterJobReplacesBothItsJobsWhileASymbolsJobLeavesItsRaster)
{
    std::vector<std::string> dropped;
    Queue queue([&](const JobPtr& j) { dropped.push_back(j->name); });
    queue.enqueueRaster(1, 0, job("r1"));
    queue.enqueueSymbols(1, 0, job("s1"));
    queue.enqueueSymbols(1, 0, job("s1b"));
    EXPECT_EQ(dropped, (std::vector<std::string> {"s1"}));
    EXPECT_EQ(queue.pendingRaster(1)->name, "r1");
    // A new raster job drops the tile's pending pair, raster first: r1, then s1b.
    queue.enqueueRaster(1, 0, job("r1b"));
    EXPECT_EQ(dropped, (std::vector<std::string> {"s1", "r1", "s1b"}));
    EXPECT_EQ(queue.pendingSymbols(1), nullptr);
    queue.enqueueSymbols(2, 0, job("s2"));
    queue.remove(1);
    queue.clear();
    EXPECT_EQ(dropped, (std::vector<std::string> {"s1", "r1", "s1b", "r1b", "s2"}));
    EXPECT_TRUE(queue.isEmpty());
}

// The lambdas from steps() capture this object, so it has to stay alive and in place while they
// are in use.
struct Pump {
    qint64 now = 0;
    std::vector<std::string> ran;
    std::vector<std::string> failures;
    std::vector<std::string> disposed;
    std::vector<std::string> stale;

    maps::RenderPumpSteps<int, Job> steps()
    {
        maps::RenderPumpSteps<int, Job> s;
        s.isCurrent = [this](const int&, const JobPtr& j) {
            const bool current = std::find(stale.begin(), stale.end(), j->name) == stale.end();
            return current;
        };
        s.raster = [this](const int&, const JobPtr& j) {
            // The clock moves before the throw, so a failing job uses up frame time too.
            now += j->costMicros;
            if (j->throws)
                throw std::runtime_error("bad style value");
            ran.push_back(j->name);
        };
        s.symbols = [this](const int&, const JobPtr& j) {
            now += j->costMicros;
            ran.push_back(j->name);
            return --j->prewarmSteps <= 0;
        };
        s.failed = [this](const int&, const JobPtr& j, maps::RenderPhase, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                failures.push_back(j->name + ": " + e.what());
            }
        };
        s.dispose = [this](const JobPtr& j) { disposed.push_back(j->name); };
        return s;
    }

    int run(Queue& queue)
    {
        // The counter keeps growing across runs; subtracting the start gives this run a fresh
        // budget.
        const qint64 start = now;
        return maps::pumpRenderQueue<int, Job>(
            queue, [this, start] { return now - start; }, steps());
    }
};

TEST(RenderPump, FrameBudgetWithAtLeastOneJob)
{
    Queue queue;
    Pump pump;
    queue.enqueueRaster(1, 0, job("slow", 0, 10000));
    queue.enqueueRaster(2, 1, job("a", 1, 1500));
    queue.enqueueRaster(3, 2, job("b", 2, 1500));
    queue.enqueueRaster(4, 3, job("c", 3, 1500));
    EXPECT_EQ(pump.run(queue), 1); // a 10 ms job runs alone in its frame
    EXPECT_EQ(pump.run(queue), 3); // 1.5 + 1.5 + 1.5 = 4.5 ms: the third one ends the frame
    EXPECT_EQ(pump.ran, (std::vector<std::string> {"slow", "a", "b", "c"}));
    EXPECT_EQ(pump.disposed, pump.ran);
}

TEST(RenderPump, StaleJobsAreDisposedWithoutCounting)
{
    Queue queue;
    Pump pump;
    pump.stale = {"old"};
    // Its 10 ms cost is not charged because the raster step is skipped, which leaves the budget to
    // the second job.
    queue.enqueueRaster(1, 0, job("old", 0, 10000));
    queue.enqueueRaster(2, 1, job("fresh", 1, 10000));
    EXPECT_EQ(pump.run(queue), 1);
    EXPECT_EQ(pump.ran, (std::vector<std::string> {"fresh"}));
    EXPECT_EQ(pump.disposed, (std::vector<std::string> {"old", "fresh"}));
}

TEST(RenderPump, UnfinishedSymbolsJobsGoBehindTheirPeers)
{
    Queue queue;
    Pump pump;
    auto first = job("first", 0, 3000);
    first->prewarmSteps = 2;
    queue.enqueueSymbols(1, 0, first);
    queue.enqueueSymbols(2, 0, job("second", 0, 3000));
    // Both jobs get a turn in this run: after first the clock shows 3 ms, a point at which the
    // budget test above still starts another job.
    pump.run(queue);
    pump.run(queue);
    EXPECT_EQ(pump.ran, (std::vector<std::string> {"first", "second", "first"}));
    EXPECT_EQ(pump.disposed, (std::vector<std::string> {"second", "first"}));
}

TEST(RenderPump, AJobThatRaisesIsDroppedAndTheLaterJobsStillRun)
{
    Queue queue;
    Pump pump;
    auto bad = job("bad", 0, 100);
    bad->throws = true;
    queue.enqueueRaster(1, 0, bad);
    queue.enqueueRaster(2, 1, job("next", 1, 100));
    queue.enqueueSymbols(3, 0, job("labels", 0, 100));
    // The failed job counts as well: bad, next and labels make 3.
    EXPECT_EQ(pump.run(queue), 3);
    EXPECT_EQ(pump.failures, (std::vector<std::string> {"bad: bad style value"}));
    EXPECT_EQ(pump.ran, (std::vector<std::string> {"next", "labels"}));
    EXPECT_EQ(pump.disposed, (std::vector<std::string> {"bad", "next", "labels"}));
    EXPECT_TRUE(queue.isEmpty());
}

} // namespace
