/*
 * Serves tiles from one PMTiles archive on a web host through HTTP range requests. open() reads
 * and checks the header, decodes the root directory and only then builds the provider. load()
 * turns a key into a tile id and joins equal requests; loadTile() follows directory entries from
 * the root through leaf directories to the tile's bytes. Leaf directories are cached and joined in
 * the shared State, which also lets running loads outlast the provider. Network errors are retried
 * in fetchRetrying(), while open() asks only once.
 */
#include "map_tiles/provider/pmtiles/pmtiles_provider.h"

#include "base/timer.h"
#include "map_tiles/core/gzip.h"
#include "map_tiles/provider/network_tile_provider.h"

namespace maps {

namespace {

// The error of an HTTP status that a range read cannot use; retried like a transport failure.
TileHttpError statusError(int status, const QString& address)
{
    return TileHttpError(QStringLiteral("HTTP %1 for range request: %2").arg(status).arg(redactMapAddress(address)).toStdString());
}

} // namespace

PmTilesVectorTileProvider::PmTilesVectorTileProvider(std::shared_ptr<State> state, int minzoom, int maxzoom)
    : m_state(std::move(state))
    , m_minzoom(minzoom)
    , m_maxzoom(maxzoom)
{
}

PmTilesVectorTileProvider::~PmTilesVectorTileProvider()
{
    dispose();
}

// Reads length bytes at offset and copes with hosts that treat ranges differently: 206 gives the
// part, 200 the whole file to cut from, and 416 may lead to a second request without a range.
// tolerateShort is for the first read of an archive, whose size is not known yet, and accepts
// fewer bytes than asked for. Other statuses throw the retryable TileHttpError.
QCoro::Task<QByteArray> PmTilesVectorTileProvider::fetch(TileHttpClientPtr client, QString address, HttpHeaders headers, qint64 offset, qint64 length,
                                                         bool tolerateShort)
{
    if (!client)
        throw TileHttpError("no HTTP client for map tiles");
    // A directory entry may point one byte before its section (a first offset written as 0); in
    // front of the archive's first byte there is nothing to ask for.
    if (offset < 0 || length < 0)
        throw PmTilesException(QStringLiteral("range %1+%2 outside the archive").arg(offset).arg(length));
    TileHttpRequest request;
    request.url = address;
    request.headers = headers;
    // The end of an HTTP range is inclusive, hence the - 1: offset 100 with length 50 asks for
    // bytes=100-149.
    request.headers.append({"range", QStringLiteral("bytes=%1-%2").arg(offset).arg(offset + length - 1).toUtf8()});
    request.timeoutMs = kRequestTimeoutMs;
    const TileHttpResponse response = co_await client->get(request);
    if (response.status == 206)
        co_return response.body;
    if (response.status == 200) {
        const qint64 size = response.body.size();
        if (offset == 0 && tolerateShort && length >= size)
            co_return response.body; // a small archive answered whole
        // Cutting from a body that ends too early would yield a truncated tile or directory. The
        // separate exception type lets fetchRetrying() give up at once, as the same host would
        // answer the same way again.
        if (size < offset + length)
            throw RangeNotSupportedException(QStringLiteral("host returned 200 with a short body for a range request"));
        co_return response.body.mid(offset, length); // the host ignored the range and sent the whole file
    }
    int status = response.status;
    // Some hosts refuse a range that reaches past the end of a small file, so the first read asks
    // once more for the whole file. If that fails too, the error still reports the 416.
    if (status == 416 && tolerateShort) {
        TileHttpRequest whole;
        whole.url = address;
        whole.headers = headers;
        whole.timeoutMs = kRequestTimeoutMs;
        const TileHttpResponse again = co_await client->get(whole);
        if (again.status == 200)
            co_return again.body;
        status = 416;
    }
    throw statusError(status, address);
}

// Needs state.header to be filled in. open() has already refused compression codes other than none
// and gzip, so whatever is not gzip is decoded as it stands.
PmTilesVectorTileProvider::DirectoryPtr PmTilesVectorTileProvider::decodeDirectory(const State& state, const QByteArray& bytes)
{
    if (state.header.internalCompression == PmTilesHeader::kCompressionGzip) {
        QByteArray unpacked;
        try {
            unpacked = gunzip(bytes);
        } catch (const GzipError& e) {
            // Turned into the archive's own exception type, so callers see a damaged directory the
            // same way whether unpacking or decoding failed.
            throw PmTilesException(QStringLiteral("directory does not unpack: %1").arg(QString::fromUtf8(e.what())));
        }
        return std::make_shared<const PmTilesDirectory>(PmTilesDirectory::decode(unpacked));
    }
    return std::make_shared<const PmTilesDirectory>(PmTilesDirectory::decode(bytes));
}

// Any failure here throws and no provider is made. Zoom limits given by the caller take precedence
// over those in the header.
QCoro::Task<std::shared_ptr<PmTilesVectorTileProvider>> PmTilesVectorTileProvider::open(QString address, TileHttpClientPtr client,
                                                                                        std::optional<int> maxzoom, std::optional<int> minzoom,
                                                                                        QHash<QString, QString> headers, LoggerPtr logger)
{
    auto state = std::make_shared<State>();
    state->address = address;
    state->headers = toHttpHeaders(headers);
    state->logger = loggerOrConsole(std::move(logger));
    state->client = client;

    // One read from the start is meant to bring the header and, when it is near the front, the
    // root directory as well.
    const QByteArray first = co_await fetch(client, address, state->headers, 0, kFirstReadBytes, true);
    state->header = PmTilesHeader::parse(first);
    // The tile compression is checked here too, so an archive whose tiles could not be unpacked
    // fails on opening and not tile by tile.
    for (int code : {state->header.internalCompression, state->header.tileCompression}) {
        if (code != PmTilesHeader::kCompressionNone && code != PmTilesHeader::kCompressionGzip)
            throw PmTilesException(QStringLiteral("unsupported compression %1 (only none and gzip)").arg(code));
    }
    const PmTilesHeader& h = state->header;
    // Offsets beyond any real archive would overflow the range arithmetic further on.
    constexpr quint64 kMaxOffset = quint64(1) << 52;
    if (h.rootDirectoryLength > quint64(kMaxTileResponseBytes) || h.rootDirectoryOffset > kMaxOffset || h.leafDirectoryOffset > kMaxOffset
        || h.tileDataOffset > kMaxOffset)
        throw PmTilesException(QStringLiteral("malformed header (offset out of range)"));
    QByteArray root;
    // Saves a second request when the first read already covers the root: one at offset 127 with
    // length 400 needs at least 527 bytes. The limits above keep this sum from overflowing.
    if (quint64(first.size()) >= h.rootDirectoryOffset + h.rootDirectoryLength)
        root = first.mid(qsizetype(h.rootDirectoryOffset), qsizetype(h.rootDirectoryLength));
    else
        root = co_await fetch(client, address, state->headers, qint64(h.rootDirectoryOffset), qint64(h.rootDirectoryLength));
    state->root = decodeDirectory(*state, root);
    const int min = minzoom.value_or(h.minZoom);
    const int max = maxzoom.value_or(h.maxZoom);
    co_return std::shared_ptr<PmTilesVectorTileProvider>(new PmTilesVectorTileProvider(state, min, max));
}

// Returns an empty optional when the State is disposed or the token cancelled, and throws when the
// read fails for good. The token is looked at before each attempt; it is not passed on to the
// request.
QCoro::Task<std::optional<QByteArray>> PmTilesVectorTileProvider::fetchRetrying(std::shared_ptr<State> state, qint64 offset, qint64 length,
                                                                                core::CancellationTokenPtr token)
{
    for (int attempt = 0;; ++attempt) {
        if (state->disposed || core::isCancelled(token))
            co_return std::nullopt;
        try {
            co_return co_await fetch(state->client, state->address, state->headers, offset, length);
        } catch (const RangeNotSupportedException& e) {
            state->logger->warn(QStringLiteral("pmtiles range request rejected: %1").arg(e.message()));
            // Repeating would not help against a host that does not honour ranges. This handler
            // comes first so that the general one below cannot take the error for a retryable one.
            throw;
        } catch (const TileHttpError&) {
            // Only transport and status errors are retried. A PmTilesException, such as for a
            // negative offset, is not caught here and leaves at once.
            if (attempt >= kRetries)
                throw;
        }
        // The wait doubles with each attempt, from 250 ms to 500 ms and so on.
        co_await core::delay(250 * (qint64(1) << attempt));
    }
}

QCoro::Task<TileResponse> PmTilesVectorTileProvider::load(TileKey key, core::CancellationTokenPtr token)
{
    // Must come before zxyToTileId(), which throws for zooms it cannot address; a key outside the
    // archive's range is simply a tile that does not exist.
    if (key.z() < m_minzoom || key.z() > m_maxzoom || key.z() > kPmTilesMaxZoom || key.z() < 0)
        co_return TileResponse::notFound();
    const quint64 tileId = zxyToTileId(int(key.z()), quint64(key.x()), quint64(key.y()));
    // Named locals, not temporaries inside the co_await: g++ 12 destroys such temporaries twice.
    core::SingleFlight<quint64, TileResponse>::Operation operation =
        [state = m_state, tileId](std::shared_ptr<core::JoinedCancellationToken> joined) { return loadTile(state, tileId, std::move(joined)); };
    auto flight = m_tileFlights.run(tileId, std::move(operation), std::move(token));
    co_return co_await std::move(flight);
}

// Searches one directory per round: an entry with a run length leads to tile bytes, one without
// leads to the next leaf directory. Exceptions end here as a failure response, so joined callers
// get a result to inspect and not a throw.
QCoro::Task<TileResponse> PmTilesVectorTileProvider::loadTile(std::shared_ptr<State> state, quint64 tileId,
                                                              std::shared_ptr<core::JoinedCancellationToken> token)
{
    try {
        DirectoryPtr directory = state->root;
        // The root and at most two levels of leaf directories.
        for (int level = 0; level < 3; ++level) {
            if (state->disposed || token->isCancelled())
                co_return TileResponse::cancelled();
            const auto entry = directory->find(tileId);
            if (!entry)
                co_return TileResponse::notFound();
            if (entry->runLength > 0) {
                // An empty tile is no tile; asking for zero bytes would be a range no host can
                // answer ("bytes=N-(N-1)") and end in an error instead.
                if (entry->length <= 0)
                    co_return TileResponse::notFound();
                // All ids of a run share the entry's offset and length, so repeated tiles, such as
                // open sea, read the same bytes.
                const auto bytes = co_await fetchRetrying(state, qint64(state->header.tileDataOffset) + entry->offset, entry->length, token);
                if (!bytes)
                    co_return TileResponse::cancelled();
                // The bytes are passed on as stored, possibly still gzipped; prepareTileSync()
                // unpacks them.
                co_return bytes->isEmpty() ? TileResponse::notFound() : TileResponse::data(*bytes);
            }
            directory = co_await leafDirectory(state, *entry);
            // The leaf read does not follow this tile's token, so a cancellation during the wait
            // is noticed only here.
            if (state->disposed || token->isCancelled())
                co_return TileResponse::cancelled();
        }
        // Reached when the third directory still points to a leaf. The fixed depth also keeps
        // directories that point at each other from looping forever.
        co_return TileResponse::notFound();
    } catch (const std::exception& e) {
        // An error that arrives after cancellation or disposal is reported as cancelled and not
        // logged, since nobody waits for the tile any more.
        if (state->disposed || token->isCancelled())
            co_return TileResponse::cancelled();
        const QString error = QString::fromUtf8(e.what());
        state->logger->warn(QStringLiteral("pmtiles tile %1 failed: %2").arg(tileId).arg(error));
        co_return TileResponse::failure(error);
    }
}

// Looks in the cache first and otherwise joins a read already under way, so neighbouring tiles
// that need one leaf cause a single request. The offset within the leaf section is the key for
// both.
QCoro::Task<PmTilesVectorTileProvider::DirectoryPtr> PmTilesVectorTileProvider::leafDirectory(std::shared_ptr<State> state, PmTilesEntry entry)
{
    if (auto cached = state->leaves.get(entry.offset))
        co_return *cached;
    core::SingleFlight<qint64, DirectoryPtr>::Operation operation = [state, entry](std::shared_ptr<core::JoinedCancellationToken>) {
        return readLeaf(state, entry);
    };
    auto flight = state->leafFlights.run(entry.offset, std::move(operation), core::CancellationToken::none());
    co_return co_await std::move(flight);
}

QCoro::Task<PmTilesVectorTileProvider::DirectoryPtr> PmTilesVectorTileProvider::readLeaf(std::shared_ptr<State> state, PmTilesEntry entry)
{
    // Never cancelled by one caller: others may wait for the same directory.
    const auto bytes = co_await fetchRetrying(state, qint64(state->header.leafDirectoryOffset) + entry.offset, entry.length,
                                              core::CancellationToken::none());
    // The token passed above stands for no cancellation, so an empty result means that the
    // provider was disposed. loadTile() then turns this exception into a cancelled response.
    if (!bytes)
        throw PmTilesException(QStringLiteral("leaf directory fetch cancelled"));
    DirectoryPtr directory = decodeDirectory(*state, *bytes);
    // Stored only after successful decoding, so a failed leaf is not remembered and the next tile
    // that needs it tries again.
    state->leaves.put(entry.offset, directory);
    co_return directory;
}

void PmTilesVectorTileProvider::dispose()
{
    if (m_state->disposed)
        return;
    // Set before the flights are cleared, so a load resumed by the clearing stops at its next
    // check. The leaf flights live in the State, which running loads may still hold, and so are
    // cleared explicitly.
    m_state->disposed = true;
    m_tileFlights.clear();
    m_state->leafFlights.clear();
}

} // namespace maps
