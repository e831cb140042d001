/*
 * Tests the PMTiles reader from its parts upwards: tile ids, directory decoding, lookup and header
 * checks, then the provider that turns a tile load into range requests. Archives come from
 * buildArchive or are put together by hand, serve plays the host, and the open helper reads header
 * and root before a test goes on. Some tests swap client->answer after opening, so that only later
 * reads meet the new behaviour. Others note client->count() after opening and compare it later,
 * which separates the requests of a load from those of the open.
 */
#include "base/async.h"
#include "map_test_support.h"
#include "map_tiles/provider/core_tile_http_client.h"
#include "map_tiles/provider/pmtiles/pmtiles_provider.h"
#include "net/http_client.h"
#include "pmtiles_builder.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

using namespace map_testing;
using maps::PmTilesDirectory;
using maps::PmTilesException;
using maps::PmTilesVectorTileProvider;
using maps::TileKey;
using maps::TileResponse;
using maps::zxyToTileId;
using testing_support::runTask;

namespace {

enum class RangeMode { honour, ignore, refuseRanges, truncateWhole };

// Both ends are inclusive, so bytes=0-16383 asks for 16384 bytes. Header names are compared
// without regard to case, and a header in another form, such as one with a negative start, counts
// as no range.
std::optional<std::pair<qint64, qint64>> rangeOf(const maps::HttpHeaders& headers)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-(\\d+)$"));
    for (const auto& [name, value] : headers) {
        if (name.toLower() != "range")
            continue;
        const auto m = pattern.match(QString::fromLatin1(value));
        if (m.hasMatch())
            return std::pair(m.captured(1).toLongLong(), m.captured(2).toLongLong());
    }
    return std::nullopt;
}

// Serves an archive the way hosts do: with 206 slices, ignoring ranges (the whole file with 200),
// refusing ranges with 416, or cutting the whole file short.
FakeHttpClient::Answer serve(QByteArray archive, RangeMode mode = RangeMode::honour)
{
    // The archive is captured by value, so the answer can outlive the caller's copy.
    return [archive, mode](const maps::TileHttpRequest& request) {
        const auto range = rangeOf(request.headers);
        // Comes before the range is looked at, so each request gets the same front half.
        if (mode == RangeMode::truncateWhole)
            return reply(200, archive.left(archive.size() / 2));
        if (!range || mode == RangeMode::ignore)
            return reply(200, archive);
        if (mode == RangeMode::refuseRanges)
            return reply(416);
        // Only a start past the end is refused. A range that starts inside and ends beyond gets
        // the bytes that are left, which lets the fixed first read work on archives smaller than
        // it.
        if (range->first >= archive.size())
            return reply(416);
        return reply(206, archive.mid(range->first, range->second - range->first + 1));
    };
}

// Fills ids 0 to count - 1 without gaps. The letter repeats after 26 tiles but the number at the
// end differs, so tiles 1 and 27 are both made of "b" and still unequal, and a mixed-up read
// shows.
std::map<quint64, QByteArray> sampleTiles(int count, qsizetype size = 40)
{
    std::map<quint64, QByteArray> tiles;
    for (int i = 0; i < count; ++i)
        tiles[quint64(i)] = QByteArray(size, char('a' + i % 26)) + QByteArray::number(i);
    return tiles;
}

std::shared_ptr<PmTilesVectorTileProvider> open(std::shared_ptr<FakeHttpClient> client, maps::LoggerPtr logger = nullptr,
                                                std::optional<int> maxzoom = std::nullopt, std::optional<int> minzoom = std::nullopt)
{
    return runTask(PmTilesVectorTileProvider::open(QStringLiteral("https://cdn.test/area.pmtiles"), client, maxzoom, minzoom, {}, logger));
}

// Inverts zxyToTileId by trying the keys of zooms 0 to 6, which cover the ids 0 to 5460. A larger
// id gives a key at zoom 99.
TileKey keyOfId(quint64 id)
{
    for (int z = 0; z <= 6; ++z)
        for (qint64 x = 0; x < (1 << z); ++x)
            for (qint64 y = 0; y < (1 << z); ++y)
                if (zxyToTileId(z, quint64(x), quint64(y)) == id)
                    return TileKey(z, x, y);
    return TileKey(99, 0, 0);
}

// Returns the message as text, and "opened" when nothing was thrown, so a comparison fails with a
// readable result if an archive is wrongly accepted.
std::string openError(const QByteArray& archive, RangeMode mode = RangeMode::honour)
{
    try {
        (void)open(std::make_shared<FakeHttpClient>(serve(archive, mode)));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "opened";
}

} // namespace

TEST(PmTilesFormat, TileIdsFollowTheHilbertCurve)
{
    struct Case {
        int z;
        quint64 x, y, id;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 1, 3}, {1, 1, 0, 4}, {2, 0, 0, 5}};
    // The ids of a zoom follow those of all lower zooms, so zoom 1 starts at 1 and zoom 2 at 1 + 4
    // = 5. Inside zoom 1 the curve visits (0,0), (0,1), (1,1), (1,0).
    for (const auto& c : cases)
        EXPECT_EQ(zxyToTileId(c.z, c.x, c.y), c.id) << c.z << "/" << c.x << "/" << c.y;
    std::set<quint64> ids;
    for (quint64 x = 0; x < 8; ++x)
        for (quint64 y = 0; y < 8; ++y)
            ids.insert(zxyToTileId(3, x, y));
    // 64 different ids between 21 = 1 + 4 + 16 and 84 = 21 + 63 mean that the zoom fills its range
    // without a gap or a duplicate.
    EXPECT_EQ(ids.size(), 64u);
    EXPECT_EQ(*ids.begin(), 21u);
    EXPECT_EQ(*ids.rbegin(), 84u);
    // The number of tiles in zooms 0 to 25, (4^26 - 1) / 3. Zoom 26 is the last one accepted.
    EXPECT_EQ(zxyToTileId(26, 0, 0), ((quint64(1) << 52) - 1) / 3);
    EXPECT_THROW((void)zxyToTileId(27, 0, 0), PmTilesException);
    EXPECT_THROW((void)zxyToTileId(-1, 0, 0), PmTilesException);
}

TEST(PmTilesFormat, DirectoriesDecodeAndRejectHostileCounts)
{
    // The second entry starts at 14 = 10 + 4 and is written as 0; the third, at 3, does not follow
    // on and is written in full.
    const QByteArray dir = encodeDirectory({{5, 10, 4, 1}, {6, 14, 6, 1}, {100, 3, 2, 10}});
    const auto decoded = PmTilesDirectory::decode(dir);
    ASSERT_EQ(decoded.entries.size(), 3u);
    EXPECT_EQ(decoded.entries[1], (maps::PmTilesEntry {6, 14, 6, 1})); // a 0 continues after the previous entry
    EXPECT_EQ(decoded.entries[2], (maps::PmTilesEntry {100, 3, 2, 10}));

    // A first entry written with the offset value 0 has nothing to continue from: it gets -1, and
    // a 0 after it continues right behind it.
    const auto firstZero = PmTilesDirectory::decode(
        Pb().varint(2).varint(1).varint(1).varint(1).varint(1).varint(4).varint(6).varint(0).varint(0).bytes());
    // The bytes give two entries with id steps 1 and 1, runs 1 and 1, lengths 4 and 6, offsets 0
    // and 0. The first offset becomes 0 - 1 = -1 and the second -1 + 4 = 3.
    ASSERT_EQ(firstZero.entries.size(), 2u);
    EXPECT_EQ(firstZero.entries[0], (maps::PmTilesEntry {1, -1, 4, 1}));
    EXPECT_EQ(firstZero.entries[1], (maps::PmTilesEntry {2, 3, 6, 1}));

    QByteArray longVarint(9, char(0x80));
    // The last offset does not follow the entry before it, so it is written in full and takes
    // several bytes. Cutting off one byte therefore ends the directory in the middle of a number.
    const QByteArray wide = encodeDirectory({{100000, 200000, 300000, 1}, {200000, 900000, 300000, 1}});
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"count beyond the bytes", Pb().varint(1ull << 40).varint(1).bytes(), "malformed directory (entry count exceeds its bytes)"},
        {"cut short", wide.left(wide.size() - 1), "truncated directory (varint overrun)"},
        {"varint of nine continued bytes", Pb().raw(longVarint).bytes(), "malformed directory (varint too long)"},
        {"absurd length", Pb().varint(1).varint(0).varint(1).varint(1ull << 40).varint(1).bytes(), "malformed directory (absurd length)"},
        {"absurd offset", Pb().varint(1).varint(0).varint(1).varint(4).varint(1ull << 60).bytes(), "malformed directory (absurd offset)"},
        {"empty", QByteArray(), "truncated directory (varint overrun)"},
    };
    for (const auto& c : cases) {
        try {
            (void)PmTilesDirectory::decode(c.bytes);
            // Reached only if decode did not throw.
            ADD_FAILURE() << c.name << " decoded";
        } catch (const PmTilesException& e) {
            // message() is the bare text, while what() puts the type name in front.
            EXPECT_EQ(e.message(), c.message) << c.name;
            EXPECT_EQ(std::string(e.what()), ("PmTilesException: " + c.message).toStdString());
        }
    }
}

TEST(PmTilesFormat, FindHandlesRunsAndLeafPointers)
{
    PmTilesDirectory dir;
    // The first entry is a leaf pointer, the second covers the ids 100 to 109, the third only 120.
    // The lookup takes the last entry that starts at or before the id and then checks its run, so
    // 110 falls into the gap and finds nothing. A pointer has no run to check and answers for the
    // ids up to the next entry.
    dir.entries = {{10, 0, 5, 0}, {100, 5, 5, 10}, {120, 10, 5, 1}};
    EXPECT_EQ(dir.find(105)->tileId, 100u);
    EXPECT_FALSE(dir.find(110));
    EXPECT_EQ(dir.find(120)->tileId, 120u);
    EXPECT_EQ(dir.find(50)->tileId, 10u); // under a leaf pointer
    EXPECT_FALSE(dir.find(9));
    EXPECT_FALSE(PmTilesDirectory {}.find(0));
}

TEST(PmTilesFormat, HeaderChecks)
{
    // Each bad archive differs from this one in a single header byte, at the position where
    // assemble writes it, so each message has one possible cause.
    const QByteArray good = buildArchive(sampleTiles(2));
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    QByteArray v2 = good;
    v2[7] = 2;
    QByteArray tileCompression3 = good;
    tileCompression3[98] = 3;
    QByteArray internalCompression4 = good;
    internalCompression4[97] = 4;
    EXPECT_EQ(openError(good.left(100)), "PmTilesException: archive shorter than the 127-byte header");
    EXPECT_EQ(openError(badMagic), "PmTilesException: not a PMTiles archive (bad magic)");
    EXPECT_EQ(openError(v2), "PmTilesException: unsupported PMTiles version 2");
    // An unknown tile compression is refused when the archive is opened, not at the first tile.
    EXPECT_EQ(openError(tileCompression3), "PmTilesException: unsupported compression 3 (only none and gzip)");
    EXPECT_EQ(openError(internalCompression4), "PmTilesException: unsupported compression 4 (only none and gzip)");
}

TEST(PmTilesProvider, OpensSmallArchivesHoweverTheHostAnswers)
{
    const auto tiles = sampleTiles(6);
    const QByteArray archive = buildArchive(tiles);
    // Must fit into the first read, or the request counts below would not hold.
    ASSERT_LT(archive.size(), 16384);
    for (RangeMode mode : {RangeMode::honour, RangeMode::ignore, RangeMode::refuseRanges}) {
        auto client = std::make_shared<FakeHttpClient>(serve(archive, mode));
        auto provider = open(client);
        // The refusing host answers the range read with 416 and sends the file only to a request
        // without a range, which makes the second request.
        EXPECT_EQ(client->count(), mode == RangeMode::refuseRanges ? 2 : 1); // header and root in one read
        EXPECT_EQ(provider->cacheKey(), QStringLiteral("pmtiles:https://cdn.test/area.pmtiles"));
        EXPECT_EQ(rangeOf(client->requests[0].request.headers), (std::pair<qint64, qint64>(0, 16383)));
        if (mode == RangeMode::refuseRanges)
            continue; // tile reads need ranges
        const auto response = runTask(provider->load(keyOfId(4), nullptr));
        EXPECT_EQ(response.kind, TileResponse::Kind::data);
        EXPECT_EQ(response.bytes, tiles.at(4));
        // Id 40 lies at zoom 3, inside the archive's zooms but after its last entry, so the answer
        // is not found rather than an error.
        EXPECT_EQ(runTask(provider->load(keyOfId(40), nullptr)).kind, TileResponse::Kind::notFound);
    }
}

TEST(PmTilesProvider, LargeArchivesFromHostsThatIgnoreRangesOrCutThemShort)
{
    // Forty tiles of just over 1000 bytes make about 40 KB, and the last one lies far beyond the
    // first 16384 bytes.
    const auto tiles = sampleTiles(40, 1000); // tile data beyond the first read
    const QByteArray archive = buildArchive(tiles, 8);
    ASSERT_GT(archive.size(), 16384);
    auto ignoring = std::make_shared<FakeHttpClient>(serve(archive, RangeMode::ignore));
    auto provider = open(ignoring);
    const auto far = runTask(provider->load(keyOfId(39), nullptr));
    EXPECT_EQ(far.bytes, tiles.at(39)); // cut out of the whole body

    // A root directory beyond the first read, from a host that answers a cut whole file.
    std::map<quint64, QByteArray> many;
    // One-byte tiles keep the data small while the root grows: each entry takes four bytes in the
    // directory, about 24 KB in all, more than the first read holds.
    for (quint64 id = 0; id < 6000; ++id)
        many[id] = "t";
    const QByteArray bigRoot = buildArchive(many);
    ASSERT_GT(bigRoot.size() / 2, 127); // the cut body holds the header but not the root
    EXPECT_EQ(openError(bigRoot, RangeMode::truncateWhole), "RangeNotSupported: host returned 200 with a short body for a range request");

    // Opened fine, then the host starts answering short whole files: one request, no retries.
    const auto logger = std::make_shared<RecordingLogger>();
    auto client = std::make_shared<FakeHttpClient>(serve(archive));
    auto provider2 = open(client, logger);
    // Changed only after the open, so header and root were read correctly and the failure belongs
    // to the tile load.
    client->answer = serve(archive, RangeMode::truncateWhole);
    const int before = client->count();
    // The leaves lie right behind the root, inside the half that is still served. Tile 39 is at
    // the very end of the archive and falls outside it.
    const auto failed = runTask(provider2->load(keyOfId(39), nullptr));
    EXPECT_EQ(failed.kind, TileResponse::Kind::error);
    EXPECT_EQ(client->count(), before + 2); // the leaf (cut out of the short body) and the tile, no retries
    // Two things are logged here: the rejected range request, and after it the tile that failed
    // because of it.
    EXPECT_TRUE(logger->warnings.contains(QStringLiteral("pmtiles range request rejected: host returned 200 with a short body for a range request")));
    EXPECT_TRUE(logger->warnings.last().startsWith(QStringLiteral("pmtiles tile ")));
}

TEST(PmTilesProvider, LeafDirectoriesAreReadOnceAndShared)
{
    const auto tiles = sampleTiles(30);
    // Runs with plain and with gzipped directories, which must cost the same number of requests.
    for (bool gzip : {false, true}) {
        const QByteArray archive = buildArchive(tiles, 10, gzip);
        testing_support::TestClock clock;
        // The delay of 10 milliseconds keeps the leaf read open long enough for a second load to
        // arrive during it.
        auto client = std::make_shared<FakeHttpClient>(serve(archive), 10);
        auto provider = std::shared_ptr<PmTilesVectorTileProvider>();
        // The client and the result pointer are passed as parameters because a coroutine keeps
        // copies of those. Captures would live in the temporary lambda, which is gone before the
        // coroutine resumes.
        core::fireAndForget([](std::shared_ptr<FakeHttpClient> c, std::shared_ptr<PmTilesVectorTileProvider>* out) -> QCoro::Task<> {
            *out = co_await PmTilesVectorTileProvider::open(QStringLiteral("https://cdn.test/a.pmtiles"), c);
        }(client, &provider));
        clock.advance(10);
        ASSERT_TRUE(provider);
        std::vector<TileResponse> got;
        auto collect = [](QCoro::Task<TileResponse> t, std::vector<TileResponse>* into) -> QCoro::Task<> { into->push_back(co_await std::move(t)); };
        // With ten entries to a leaf, tiles 21 and 22 both lie under the third one. Both loads
        // start before the clock moves, so the second finds the leaf read already running.
        core::fireAndForget(collect(provider->load(keyOfId(21), nullptr), &got));
        core::fireAndForget(collect(provider->load(keyOfId(22), nullptr), &got));
        // Enough for the two steps of a load, the leaf and then the tile, at 10 milliseconds each.
        clock.advance(100);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].bytes, tiles.at(21));
        EXPECT_EQ(got[1].bytes, tiles.at(22));
        EXPECT_EQ(client->count(), 1 + 1 + 2); // open, one leaf read, two tile reads
        // The leaf is cached now: another tile under it costs one read.
        core::fireAndForget(collect(provider->load(keyOfId(25), nullptr), &got));
        clock.advance(100);
        EXPECT_EQ(client->count(), 5);
        EXPECT_EQ(got.back().bytes, tiles.at(25));
    }
}

// An entry of no bytes is an empty tile: found as nothing, without asking the host for a range
// of zero bytes, which hosts refuse (416).
TEST(PmTilesProvider, AnEmptyTileIsNotFoundWithoutARead)
{
    auto tiles = sampleTiles(4);
    // The entry stays in the directory with length 0, so the id is found; only its bytes are
    // missing.
    tiles[2] = QByteArray();
    const QByteArray archive = buildArchive(tiles);
    const auto strict = serve(archive);
    auto client = std::make_shared<FakeHttpClient>([strict](const maps::TileHttpRequest& request) {
        const auto range = rangeOf(request.headers);
        // A range of no bytes ends one before it starts. serve alone would answer it with an empty
        // 206, so this wrapper adds the refusal.
        return range && range->second < range->first ? reply(416) : strict(request);
    });
    auto provider = open(client);
    const int before = client->count();
    EXPECT_EQ(runTask(provider->load(keyOfId(2), nullptr)).kind, TileResponse::Kind::notFound);
    EXPECT_EQ(client->count(), before);
    // The empty entry takes no space, so the tile after it must still start at the right byte.
    const auto neighbour = runTask(provider->load(keyOfId(3), nullptr));
    EXPECT_EQ(neighbour.bytes, tiles.at(3));
}

// An archive whose first entry carries the offset value 0 still opens; that entry reads from one
// byte before the tile data, and an entry pointing before the archive's first byte is an error
// for its tile alone, asked of no host.
TEST(PmTilesProvider, AFirstOffsetOfZeroReadsOneByteBeforeItsSection)
{
    PmArchiveParts parts;
    parts.data = "abcdefgh";
    // Two entries with ids 0 and 1, run 1, length 4 and the stored offset 0. They decode to the
    // offsets -1 and 3, so tile 1 reads "defg" out of "abcdefgh".
    parts.root = Pb().varint(2).varint(0).varint(1).varint(1).varint(1).varint(4).varint(4).varint(0).varint(0).bytes();
    const QByteArray archive = assemble(parts);
    auto client = std::make_shared<FakeHttpClient>(serve(archive));
    auto provider = open(client);
    // The tile data is the last section that assemble writes, so its start follows from the sizes.
    const qint64 dataOffset = archive.size() - parts.data.size();
    const int before = client->count();
    const auto first = runTask(provider->load(keyOfId(0), nullptr));
    // The four bytes are the last byte of the root directory and "abc".
    EXPECT_EQ(first.bytes, archive.mid(dataOffset - 1, 4));
    EXPECT_EQ(rangeOf(client->requests[before].request.headers), (std::pair<qint64, qint64>(dataOffset - 1, dataOffset + 2)));
    EXPECT_EQ(runTask(provider->load(keyOfId(1), nullptr)).bytes, QByteArray("defg"));

    // The same entry under a header whose tile data starts at byte 0.
    QByteArray atZero = archive;
    // Position 56 of the header holds the start of the tile data. With 0 there, offset -1 points
    // before the file.
    putU64(atZero, 56, 0);
    const auto logger = std::make_shared<RecordingLogger>();
    auto strict = std::make_shared<FakeHttpClient>(serve(atZero));
    auto cut = open(strict, logger);
    const int asked = strict->count();
    EXPECT_EQ(runTask(cut->load(keyOfId(0), nullptr)).kind, TileResponse::Kind::error);
    // The range is checked before anything is sent, so the count stays as it was after the open.
    EXPECT_EQ(strict->count(), asked);
    ASSERT_EQ(logger->warnings.size(), 1);
    EXPECT_EQ(logger->warnings[0], QStringLiteral("pmtiles tile 0 failed: PmTilesException: range -1+4 outside the archive"));
}

TEST(PmTilesProvider, ZoomsOutsideTheRangeAskNothing)
{
    auto client = std::make_shared<FakeHttpClient>(serve(buildArchive(sampleTiles(3), 0, false, 2, 10)));
    auto provider = open(client, nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(provider->minzoom(), 2);
    EXPECT_EQ(provider->maxzoom(), 10);
    const int before = client->count();
    // One zoom above what tile ids allow, one below the header's minimum of 2 and one above its
    // maximum of 10.
    for (const TileKey& key : {TileKey(27, 0, 0), TileKey(1, 0, 0), TileKey(11, 0, 0)})
        EXPECT_EQ(runTask(provider->load(key, nullptr)).kind, TileResponse::Kind::notFound);
    EXPECT_EQ(client->count(), before);
    auto styled = open(client, nullptr, 30, 0); // the style's range wins, but zoom 27 stays out
    EXPECT_EQ(runTask(styled->load(TileKey(27, 0, 0), nullptr)).kind, TileResponse::Kind::notFound);
}

TEST(PmTilesProvider, ChainsDeeperThanTwoLeafLevelsFindNothing)
{
    // root -> leaf A -> leaf B -> leaf C -> tile: one level too many.
    PmArchiveParts parts;
    parts.data = "tile";
    // The leaves are built from the innermost outwards, because each pointer needs the offset and
    // length of the leaf it leads to.
    const QByteArray leafC = encodeDirectory({{7, 0, 4, 1}});
    QByteArray leaves;
    const quint64 cAt = 0;
    leaves += leafC;
    // The pointers start at id 0 and stand alone in their directory, so the lookup of id 7 follows
    // them down.
    const QByteArray leafB = encodeDirectory({{0, cAt, quint64(leafC.size()), 0}});
    const quint64 bAt = quint64(leaves.size());
    leaves += leafB;
    const QByteArray leafA = encodeDirectory({{0, bAt, quint64(leafB.size()), 0}});
    const quint64 aAt = quint64(leaves.size());
    leaves += leafA;
    parts.leaves = leaves;
    parts.root = encodeDirectory({{0, aAt, quint64(leafA.size()), 0}});
    auto client = std::make_shared<FakeHttpClient>(serve(assemble(parts)));
    auto provider = open(client);
    EXPECT_EQ(runTask(provider->load(keyOfId(7), nullptr)).kind, TileResponse::Kind::notFound);

    // One level less finds the tile.
    parts.root = encodeDirectory({{0, bAt, quint64(leafB.size()), 0}});
    auto shallower = open(std::make_shared<FakeHttpClient>(serve(assemble(parts))));
    EXPECT_EQ(runTask(shallower->load(keyOfId(7), nullptr)).bytes, QByteArray("tile"));
}

TEST(PmTilesProvider, HostileRootDirectoryRefusesTheArchive)
{
    PmArchiveParts parts;
    // Claims 2^50 entries with a single byte behind the count.
    parts.root = Pb().varint(1ull << 50).varint(3).bytes();
    EXPECT_EQ(openError(assemble(parts)), "PmTilesException: malformed directory (entry count exceeds its bytes)");
    // Has to change together with the root below, as the header code tells the reader to unpack
    // it.
    parts.internalCompression = 2;
    // A single repeated byte packs very small, so the archive is modest in size and only the
    // unpacked directory is huge.
    parts.root = gzipOf(QByteArray(80 * 1024 * 1024, '\x01')); // unpacks beyond the cap
    // Finding the text at position 0 means that the message starts with it; what follows is left
    // open.
    EXPECT_EQ(openError(assemble(parts)).rfind("PmTilesException: directory does not unpack", 0), 0u);
}

TEST(PmTilesProvider, FailedTileReadsRetryThenReportAndDisposalCancels)
{
    const auto tiles = sampleTiles(3);
    const QByteArray archive = buildArchive(tiles);
    testing_support::TestClock clock;
    const auto logger = std::make_shared<RecordingLogger>();
    auto client = std::make_shared<FakeHttpClient>(serve(archive));
    auto provider = open(client, logger);
    // Set after the open, so only tile reads see the 503.
    client->answer = [](const maps::TileHttpRequest&) { return reply(503); };
    std::vector<TileResponse> got;
    auto collect = [](QCoro::Task<TileResponse> t, std::vector<TileResponse>* into) -> QCoro::Task<> { into->push_back(co_await std::move(t)); };
    core::fireAndForget(collect(provider->load(keyOfId(1), nullptr), &got));
    // Longer than both retry waits together, 250 + 500 milliseconds.
    clock.advance(1000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, TileResponse::Kind::error);
    // One request for the open and three tries for the tile. The archive has no leaves, so no
    // directory read comes in between.
    EXPECT_EQ(client->count(), 1 + 3);
    // Request 0 is the open, so 1 and 3 are the first and the last try, and the gap is the sum of
    // both waits.
    EXPECT_EQ(client->requests[3].atMs - client->requests[1].atMs, 750);
    ASSERT_EQ(logger->warnings.size(), 1);
    EXPECT_TRUE(logger->warnings[0].startsWith(QStringLiteral("pmtiles tile 1 failed: HTTP 503 for range request")));

    // The load sends its request at once and is waiting for its first retry when the provider is
    // disposed of; that request is the fifth.
    core::fireAndForget(collect(provider->load(keyOfId(2), nullptr), &got));
    provider->dispose();
    clock.advance(1000);
    EXPECT_EQ(got.back().kind, TileResponse::Kind::cancelled);
    EXPECT_EQ(client->count(), 5); // no retry after disposal
    EXPECT_FALSE(client->closed); // the client is not the provider's
}

TEST(PmTilesProvider, ReadsAnArchiveFromARealServer)
{
    // Fifty tiles of about 500 bytes make some 25 KB, so the archive does not fit into the first
    // read and the tiles need reads of their own.
    const auto tiles = sampleTiles(50, 500);
    const QByteArray archive = buildArchive(tiles, 16, true);
    // The server answers range requests itself (206 with the asked slice), as web servers do.
    testing_support::FakeHttpServer server;
    server.on("GET", "/*", [archive](const testing_support::RecordedRequest&) { return testing_support::FakeResponse::file(archive.toStdString()); });
    auto client = std::make_shared<maps::CoreTileHttpClient>(std::make_shared<net::HttpClient>());
    auto provider = runTask(PmTilesVectorTileProvider::open(server.baseUrl() + QStringLiteral("/a.pmtiles"), client));
    // The ids are chosen from different leaves, 0 to 15, 16 to 31 and 48 to 49, so each load reads
    // a leaf of its own.
    for (quint64 id : {0ull, 17ull, 49ull}) {
        const auto response = runTask(provider->load(keyOfId(id), nullptr));
        EXPECT_EQ(response.bytes, tiles.at(id)) << id;
    }
    EXPECT_EQ(server.requests().size(), 1u + 3 + 3); // open, the three leaves (16 entries each), three tiles
    // Holds for the first read of the open as well as for leaves and tiles.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("range").rfind("bytes=", 0), 0u) << request.header("range");
}
