#pragma once

// The map server of the sandbox: the vector map style, its sprite sheet and the PMTiles archive
// that scripts/setup builds (tools/map_data/make_sandbox_map.py), under /map/ on the cloud port.

#include <string>

namespace httplib {
class Server;
}

namespace sandbox {

struct MapFiles {
    /// The style document (tools/sandbox/map/style.json).
    std::string stylePath;
    /// The folder holding kadikoy.pmtiles and the sprite sheets.
    std::string dataFolder;
};

/// Where the build found the map files; VELMORA_SANDBOX_MAP_DIR replaces the data folder.
[[nodiscard]] MapFiles defaultMapFiles();

/// Registers GET /map/style.json, /map/sprite[@2x].json and .png and /map/kadikoy.pmtiles (with
/// byte ranges). The files are read once, at the first request for each.
void installMapRoutes(httplib::Server& server, MapFiles files);

} // namespace sandbox
