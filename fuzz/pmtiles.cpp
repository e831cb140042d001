// PMTiles archives read over HTTP ranges: the header and the directories.

#include "fuzz.h"
#include "map_seeds.h"

#include "map_tiles/provider/pmtiles/pmtiles_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        (void)maps::PmTilesHeader::parse(bytes);
    } catch (const maps::PmTilesException&) {
    }
    // A separate try block, so bytes refused as a header are still decoded as a directory.
    try {
        const maps::PmTilesDirectory directory = maps::PmTilesDirectory::decode(bytes);
        // Looks up the lowest ids, a very large one and the largest 64-bit value, to reach both
        // ends of the search in whatever directory was decoded.
        for (const quint64 id : {quint64(0), quint64(1), quint64(5), quint64(1) << 40, ~quint64(0)})
            (void)directory.find(id);
    } catch (const maps::PmTilesException&) {
    }
    return 0;
}

QByteArray map_testing::gzipOf(const QByteArray& bytes)
{
    return gzipBytes(bytes);
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    const QByteArray tile = map_testing::roadsAndWater();
    std::map<quint64, QByteArray> tiles;
    // Steps of three leave gaps between the ids, 0, 3, 6 up to 117, so the archives hold no two
    // neighbouring tiles.
    for (quint64 id = 0; id < 40; ++id)
        tiles[id * 3] = tile;
    return {map_testing::buildArchive(tiles), map_testing::buildArchive(tiles, 8), map_testing::buildArchive(tiles, 0, true),
            map_testing::encodeDirectory({{0, 0, 10, 1}, {1, 10, 10, 3}, {9, 40, 5, 0}})};
}
