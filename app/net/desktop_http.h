#pragma once

#include "net/http_client.h"

#include <memory>

namespace net {

/// An HTTP client for the application's HTTPS traffic: the shared trust store (platform plus
/// built-in roots), the resilient resolver with per-address fallback, and the given limit for
/// each connection attempt. A ready client may be handed in instead; only its connection
/// timeout is changed.
[[nodiscard]] std::shared_ptr<HttpClient> createDesktopHttpClient(qint64 connectTimeoutMs = 8000, std::shared_ptr<HttpClient> transport = {});

/// The one shared client for map styles and tiles (10 s connection timeout), made at first use.
[[nodiscard]] std::shared_ptr<HttpClient> mapHttpClient();

} // namespace net
