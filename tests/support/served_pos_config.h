#pragma once

// The restaurant's point-of-sale configuration as the fake cloud keeps it: its read answers what
// the test holds now (or a refusal the test sets), and writes the test lets through change it.

#include "support/fake_cloud.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ServedPosConfig {
public:
    explicit ServedPosConfig(Json initial)
        : config(std::move(initial))
    {
    }
    ServedPosConfig(const ServedPosConfig&) = delete;
    ServedPosConfig& operator=(const ServedPosConfig&) = delete;

    /// Answers "GET /pos/restaurants/<id>/config" with `config` as it is at each read, or with
    /// `refusal` (its "statusCode", 400 when absent) while one is set. Call it after
    /// `serveQuietRestaurant`, whose empty configuration it replaces.
    void serveOn(FakeCloud& cloud, const std::string& restaurantId = "rest-1");
    /// Keeps every `method path` write: the body's `keys` replace those of `config`, one revision
    /// further, and the answer is the whole configuration.
    void keepWrites(FakeCloud& cloud, const std::string& method, const std::string& path, std::vector<std::string> keys);

    /// Guards `config` and `refusal`: the server's threads read them while the test changes them.
    std::mutex mutex;
    Json config;
    std::optional<Json> refusal;
};

} // namespace testing_support
