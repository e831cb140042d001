/*
 * Connects a test-held configuration to the fake cloud's routes. Reads and writes take the same
 * mutex, so an answer never shows a half-applied write. The handlers keep `this`, so the object
 * must outlive their use.
 */
#include "support/served_pos_config.h"

namespace testing_support {

void ServedPosConfig::serveOn(FakeCloud& cloud, const std::string& restaurantId)
{
    cloud.on("GET", "/pos/restaurants/" + restaurantId + "/config", [this](const RecordedRequest&) {
        std::lock_guard lock(mutex);
        if (refusal)
            return FakeResponse::json(*refusal, refusal->value("statusCode", 400));
        return FakeResponse::json(wrap(config));
    });
}

void ServedPosConfig::keepWrites(FakeCloud& cloud, const std::string& method, const std::string& path, std::vector<std::string> keys)
{
    cloud.on(method, path, [this, keys = std::move(keys)](const RecordedRequest& request) {
        Json body = request.json(); // a key the write left out becomes null, as the cloud would store it
        std::lock_guard lock(mutex);
        for (const std::string& key : keys)
            config[key] = body[key];
        // `config` needs a numeric "revision" before the first write; 7 becomes 8.
        config["revision"] = config["revision"].get<qint64>() + 1;
        return FakeResponse::json(wrap(config));
    });
}

} // namespace testing_support
