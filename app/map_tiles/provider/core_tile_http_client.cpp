/*
 * Adapts the application's net::HttpClient to the tile layer's client interface. get() hands
 * shared pointers to the fetch() coroutine, so a request in progress keeps the HTTP stack, the
 * in-flight set and the closed flag alive after the client itself is gone. Every exchange
 * registers a cancel token of its own in that set; close() raises the flag, which turns later
 * requests away, and then cancels the registered tokens. Addresses go through redactMapAddress
 * before they enter an error text.
 */
#include "map_tiles/provider/core_tile_http_client.h"

#include "map_tiles/logger.h"
#include "net/desktop_http.h"
#include "net/http_client.h"

namespace maps {

namespace {

QCoro::Task<TileHttpResponse> fetch(std::shared_ptr<net::HttpClient> http, std::shared_ptr<QSet<core::CancellationToken*>> inFlight,
                                    std::shared_ptr<bool> closed, TileHttpRequest request)
{
    if (*closed)
        throw TileHttpError("HTTP client closed");
    const QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw TileHttpError(("malformed address: " + redactMapAddress(request.url)).toStdString());

    net::HttpRequest out;
    out.url = url;
    out.timeoutMs = request.timeoutMs;
    for (const auto& [name, value] : request.headers)
        out.headers.append({name, value});
    // The exchange has its own token so that the caller's cancellation and close() can both abort
    // it, without close() touching the caller's token.
    auto cancel = core::CancellationToken::create();
    out.cancel = cancel;

    // The caller's token (a flight's joined token calls back once all its callers cancelled)
    // aborts the exchange at once.
    if (core::isCancelled(request.cancellation))
        throw TileHttpError(("cancelled: " + redactMapAddress(request.url)).toStdString());
    std::shared_ptr<void> callerHook;
    if (request.cancellation)
        callerHook = request.cancellation->onCancel([cancel] { cancel->cancel(); });
    inFlight->insert(cancel.get());

    net::HttpResponse answer;
    try {
        auto exchange = http->send(std::move(out));
        answer = co_await std::move(exchange);
    } catch (const net::HttpError& error) {
        // The set holds raw pointers, so the entry must go while cancel still keeps the token
        // alive.
        inFlight->remove(cancel.get());
        throw TileHttpError(("no answer from " + redactMapAddress(request.url) + ": " + redactMapAddress(error.detail())).toStdString());
    }
    inFlight->remove(cancel.get());
    // A limit of 0 or less switches the check off; a body exactly at the limit passes.
    if (request.maxBodyBytes > 0 && answer.body.size() > request.maxBodyBytes)
        throw TileHttpError(("answer too large from " + redactMapAddress(request.url)).toStdString());

    TileHttpResponse response;
    response.status = answer.status;
    response.body = std::move(answer.body);
    // HTTP header names are case-insensitive; lower case lets readers compare them directly.
    for (const auto& [name, value] : answer.headers)
        response.headers.append({name.toLower(), value});
    co_return response;
}

} // namespace

CoreTileHttpClient::CoreTileHttpClient(std::shared_ptr<net::HttpClient> http)
    : m_http(std::move(http))
    , m_inFlight(std::make_shared<QSet<core::CancellationToken*>>())
    , m_closed(std::make_shared<bool>(false))
{
}

CoreTileHttpClient::~CoreTileHttpClient()
{
    close();
}

QCoro::Task<TileHttpResponse> CoreTileHttpClient::get(TileHttpRequest request)
{
    return fetch(m_http, m_inFlight, m_closed, std::move(request));
}

void CoreTileHttpClient::close()
{
    *m_closed = true;
    // Loops over a copy, because a cancelled exchange may resume at once and remove its token from
    // the shared set.
    const auto running = *m_inFlight;
    for (core::CancellationToken* cancel : running)
        cancel->cancel();
}

void installCoreTileHttpClient()
{
    setTileHttpClientFactory([] { return std::make_shared<CoreTileHttpClient>(net::mapHttpClient()); });
}

} // namespace maps
