#pragma once

#include "map_tiles/pipeline/prepared_tile.h"

#include <functional>
#include <memory>

namespace maps {

/// The executor's handle on one preparation worker. A worker shares nothing with the executor:
/// it takes copies of job inputs and hands back the prepared tile (or none when preparation failed
/// in any way). Its events arrive on the thread that started it, never after `stop`.
class PrepareWorker {
public:
    struct Events {
        /// The worker is running and takes jobs.
        std::function<void()> ready;
        /// The result of the job last sent; null when it failed.
        std::function<void(std::shared_ptr<PreparedTile>)> result;
        /// The worker ended without being stopped.
        std::function<void()> exited;
    };

    virtual ~PrepareWorker() = default;
    /// Hands the worker one job. A worker holds one job at a time.
    virtual void send(const PrepareInput& input) = 0;
    /// Ends the worker at once, without waiting for its job; it delivers nothing afterwards.
    virtual void stop() = 0;
};

/// Starts one worker; answers null (or throws) when no worker can be started.
using PrepareWorkerStarter = std::function<std::unique_ptr<PrepareWorker>(PrepareWorker::Events)>;

/// Starts workers as threads named "vector-tile-prepare", each with its own event loop and its
/// own decoding scratch space.
[[nodiscard]] std::unique_ptr<PrepareWorker> startThreadPrepareWorker(PrepareWorker::Events events);

} // namespace maps
