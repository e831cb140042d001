/*
 * Serves a fixed table of map files over HTTP from memory. The paths come from build-time macros,
 * with an environment override for the data folder, and are bound to their routes at installation.
 * The handlers share one cache that reads a file at its first request and hands out the kept bytes
 * afterwards. A file that cannot be opened gives a 404 that is not remembered, so a map built
 * while the server runs is picked up.
 */
#include "cloud_map.h"

#include <httplib.h>

#include <QByteArray>
#include <QtGlobal>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#ifndef VELMORA_SANDBOX_STYLE
#define VELMORA_SANDBOX_STYLE ""
#endif
#ifndef VELMORA_SANDBOX_MAP_DIR
#define VELMORA_SANDBOX_MAP_DIR ""
#endif

namespace sandbox {

namespace {

std::optional<std::string> readFile(const std::string& path)
{
    // Binary mode keeps the sprite and archive bytes unchanged on platforms that translate line
    // endings.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// Files read once and kept; a missing file is looked for again at the next request.
class FileCache {
public:
    std::shared_ptr<const std::string> get(const std::string& path)
    {
        // The lock also covers the disk read, so simultaneous first requests for one file read it
        // once.
        std::lock_guard lock(m_mutex);
        if (auto it = m_files.find(path); it != m_files.end())
            return it->second;
        auto bytes = readFile(path);
        if (!bytes)
            return nullptr;
        auto shared = std::make_shared<const std::string>(std::move(*bytes));
        m_files.emplace(path, shared);
        return shared;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const std::string>> m_files;
};

} // namespace

MapFiles defaultMapFiles()
{
    MapFiles files {VELMORA_SANDBOX_STYLE, VELMORA_SANDBOX_MAP_DIR};
    const QByteArray folder = qgetenv("VELMORA_SANDBOX_MAP_DIR");
    // An empty variable counts as unset, and the style path is not affected by it.
    if (!folder.isEmpty())
        files.dataFolder = folder.toStdString();
    return files;
}

void installMapRoutes(httplib::Server& server, MapFiles files)
{
    // The handlers hold the cache through the shared pointer, which keeps it alive after this
    // function returns.
    auto cache = std::make_shared<FileCache>();
    struct Served {
        const char* path;
        const char* contentType;
        bool style;
        const char* file;
    };
    static const Served kServed[] = {
        {"/map/style.json", "application/json", true, ""},           {"/map/sprite.json", "application/json", false, "sprite.json"},
        {"/map/sprite.png", "image/png", false, "sprite.png"},       {"/map/sprite@2x.json", "application/json", false, "sprite@2x.json"},
        {"/map/sprite@2x.png", "image/png", false, "sprite@2x.png"}, {"/map/kadikoy.pmtiles", "application/vnd.pmtiles", false, "kadikoy.pmtiles"},
    };
    for (const Served& served : kServed) {
        const std::string path = served.style ? files.stylePath : files.dataFolder + "/" + served.file;
        const std::string contentType = served.contentType;
        server.Get(served.path, [cache, path, contentType](const httplib::Request&, httplib::Response& response) {
            const auto bytes = cache->get(path);
            if (!bytes) {
                response.status = 404;
                response.set_content(
                    R"({"statusCode":404,"code":"NOT_FOUND","message":"Harita dosyası bulunamadı. scripts/setup haritayı hazırlar."})",
                    "application/json");
                return;
            }
            // A 200 answer with content lets the server cut byte ranges itself (206).
            response.set_header("Cache-Control", "max-age=3600");
            response.set_content(*bytes, contentType);
        });
    }
}

} // namespace sandbox
