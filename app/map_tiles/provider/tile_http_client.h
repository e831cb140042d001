#pragma once

#include "base/cancellation.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace maps {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// The most bytes one tile answer may carry (a host that ignores range requests may answer a
/// whole archive).
inline constexpr qint64 kMaxTileResponseBytes = 64 * 1024 * 1024;

struct TileHttpRequest {
    QString url;
    HttpHeaders headers;
    /// The whole exchange must end within this many milliseconds; 0 leaves it to the client.
    qint64 timeoutMs = 0;
    /// A larger body fails the request.
    qint64 maxBodyBytes = kMaxTileResponseBytes;
    /// The client may abort the exchange once this is cancelled; callers check it themselves too.
    core::CancellationTokenPtr cancellation;
};

struct TileHttpResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;
};

/// A request that got no HTTP answer (transport failure, deadline, malformed address, body too
/// large) or an answer that its caller counts as a failure. Texts carry redacted addresses only.
class TileHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the map layer needs of the application's HTTP client: a GET with headers and a deadline,
/// answering any status with its body and headers. Redirects are not followed.
class TileHttpClient {
public:
    virtual ~TileHttpClient() = default;
    /// Answers every HTTP status; throws `TileHttpError` when there is no answer.
    virtual QCoro::Task<TileHttpResponse> get(TileHttpRequest request) = 0;
    /// Ends the client; later and running requests fail.
    virtual void close() = 0;
};

using TileHttpClientPtr = std::shared_ptr<TileHttpClient>;
using TileHttpClientFactory = std::function<TileHttpClientPtr()>;

/// Installs how network tile providers make their own client (the application wires its HTTP
/// client here at start). Answers the previous factory.
TileHttpClientFactory setTileHttpClientFactory(TileHttpClientFactory factory);
/// A new client of the installed kind, or null when none is installed.
[[nodiscard]] TileHttpClientPtr makeTileHttpClient();

} // namespace maps
