/*
 * Loads vector tiles over HTTP by filling a tile's numbers into an address template. load() joins
 * concurrent requests for one address into a single flight, which runs loadAddress() with its
 * retries and turns HTTP statuses into tile responses. What a running load needs sits in a shared
 * State, so it may finish after the provider is destroyed; the disposed flag in it tells such a
 * load to end as cancelled.
 */
#include "map_tiles/provider/network_tile_provider.h"

#include "base/timer.h"

#include <algorithm>

namespace maps {

HttpHeaders toHttpHeaders(const QHash<QString, QString>& headers)
{
    QStringList names = headers.keys();
    // A QHash has no fixed iteration order, so sorting is what makes the header order the same
    // each time.
    names.sort();
    HttpHeaders out;
    for (const QString& name : names)
        out.append({name.toUtf8(), headers.value(name).toUtf8()});
    return out;
}

NetworkVectorTileProvider::NetworkVectorTileProvider(QString urlTemplate, int maxzoom, int minzoom, QHash<QString, QString> headers,
                                                     TileHttpClientPtr client, LoggerPtr logger)
    : m_state(std::make_shared<State>())
    , m_maxzoom(maxzoom)
    , m_minzoom(minzoom)
{
    m_state->urlTemplate = std::move(urlTemplate);
    m_state->headers = toHttpHeaders(headers);
    m_state->logger = loggerOrConsole(std::move(logger));
    m_state->client = client ? std::move(client) : makeTileHttpClient();
}

NetworkVectorTileProvider::~NetworkVectorTileProvider()
{
    dispose();
}

QString NetworkVectorTileProvider::urlFor(const TileKey& key) const
{
    QString url = m_state->urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(key.z()));
    url.replace(QLatin1String("{x}"), QString::number(key.x()));
    url.replace(QLatin1String("{y}"), QString::number(key.y()));
    return url;
}

QCoro::Task<TileResponse> NetworkVectorTileProvider::load(TileKey key, core::CancellationTokenPtr token)
{
    auto state = m_state;
    // The finished address is the join key as well as the request target. The lambda captures the
    // State and not this, since the flight may outlive the provider.
    return m_flights.run(
        urlFor(key),
        [state, address = urlFor(key)](std::shared_ptr<core::JoinedCancellationToken> joined) {
            return loadAddress(state, address, std::move(joined));
        },
        std::move(token));
}

QCoro::Task<TileResponse> NetworkVectorTileProvider::loadAddress(std::shared_ptr<State> state, QString address,
                                                                 std::shared_ptr<core::JoinedCancellationToken> token)
{
    const QString shown = redactMapAddress(address);
    // Attempts count from 0, so with kRetries at 2 the third failed attempt is the last.
    for (int attempt = 0;; ++attempt) {
        if (state->disposed || token->isCancelled())
            co_return TileResponse::cancelled();
        QString error;
        try {
            if (!state->client)
                throw TileHttpError("no HTTP client for map tiles");
            TileHttpRequest request;
            request.url = address;
            request.headers = state->headers;
            request.timeoutMs = kRequestTimeoutMs;
            request.cancellation = token;
            const TileHttpResponse response = co_await state->client->get(std::move(request));
            // The provider or the callers may have gone while the request was suspended, so both
            // are checked again after each wait.
            if (state->disposed || token->isCancelled())
                co_return TileResponse::cancelled();
            switch (response.status) {
            case 200:
                // An empty body counts as a place without data, not as an error or an undecodable
                // tile.
                co_return response.body.isEmpty() ? TileResponse::notFound() : TileResponse::data(response.body);
            case 204:
            case 404:
            case 410:
                co_return TileResponse::notFound();
            case 401:
            case 403:
                // Missing authorization would not change within the retry delays, so it fails at
                // once and is not repeated.
                state->logger->warn(QStringLiteral("tile request unauthorized (%1): %2").arg(response.status).arg(shown));
                co_return TileResponse::failure(QStringLiteral("HTTP %1").arg(response.status));
            default:
                // Other statuses, such as 500 or 429, only set the error and fall through to the
                // retry logic shared with transport failures.
                error = QStringLiteral("HTTP %1").arg(response.status);
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // A request aborted because everyone went away is no failure worth a retry.
        if (state->disposed || token->isCancelled())
            co_return TileResponse::cancelled();
        if (attempt >= kRetries) {
            state->logger->warn(QStringLiteral("tile request failed: %1 (%2)").arg(shown, error));
            co_return TileResponse::failure(error);
        }
        // Waits 250 ms after attempt 0 and 500 ms after attempt 1. It stands outside the handler
        // because C++ allows no co_await in a catch block.
        co_await core::delay(250 * (qint64(1) << attempt));
    }
}

void NetworkVectorTileProvider::dispose()
{
    if (m_state->disposed)
        return;
    // The flag goes up before flights are cleared and the client is closed, so a load that resumes
    // because of either sees it and neither retries nor logs a failure. A repeated call, such as
    // the destructor's, returns early.
    m_state->disposed = true;
    m_flights.clear();
    if (m_state->client)
        m_state->client->close();
}

} // namespace maps
