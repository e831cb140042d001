/*
 * Fetches one address per `get` call as a coroutine on a `QNetworkAccessManager`. A call checks
 * the closed flag and the address, sends the request, waits for the reply and copies it into a
 * response. Whatever status the server sends is returned, while failures without a status are
 * thrown as `TileHttpError`.
 */
#include "qt_tile_http_client.h"

#include "map_tiles/logger.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

namespace map_testing {

QtTileHttpClient::QtTileHttpClient()
    : m_network(std::make_unique<QNetworkAccessManager>())
{
}

QtTileHttpClient::~QtTileHttpClient() = default;

// The request is taken by value because its address and body limit are still read after the
// `co_await`.
QCoro::Task<maps::TileHttpResponse> QtTileHttpClient::get(maps::TileHttpRequest request)
{
    if (m_closed)
        throw maps::TileHttpError("HTTP client closed");
    const QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw maps::TileHttpError(("malformed address: " + maps::redactMapAddress(request.url)).toStdString());
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (request.timeoutMs > 0)
        networkRequest.setTransferTimeout(int(request.timeoutMs));
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // The reply can be deleted during the wait; the `QPointer` then turns null, which is tested
    // before any use.
    QPointer<QNetworkReply> reply = m_network->get(networkRequest);
    co_await reply.data();
    if (!reply)
        throw maps::TileHttpError("request dropped");
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw maps::TileHttpError(("no answer from " + maps::redactMapAddress(request.url) + ": " + reply->errorString()).toStdString());
    maps::TileHttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    // A body of exactly the limit passes, and a limit of zero or less turns the check off.
    if (request.maxBodyBytes > 0 && response.body.size() > request.maxBodyBytes)
        throw maps::TileHttpError("answer too large");
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first.toLower(), pair.second});
    co_return response;
}

// Later `get` calls throw; requests already waiting are not aborted.
void QtTileHttpClient::close()
{
    m_closed = true;
}

} // namespace map_testing
