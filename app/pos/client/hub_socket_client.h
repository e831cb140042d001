#pragma once

// How every WebSocket to the hub (the event stream, the print agent) goes out: with the hub
// requests' transport, so a socket trusts exactly the roots the requests trust and reaches an
// "https" hub at the address the requests' resolver gives, while the hub's host name stays in the
// opening request, in SNI and in the certificate check.

#include "net/http_client.h"

#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <optional>

class QWebSocket;

namespace pos::client {

class HubSocketClient final {
public:
    /// A client with these transport options (`hubIoOptions` of the hub requests).
    explicit HubSocketClient(net::HttpClientOptions io);

    /// The one client of the process, made from the hub requests' options on first use.
    [[nodiscard]] static std::shared_ptr<HubSocketClient> shared();
    /// Puts `client` in place of the process's one (tests); returns the one before, which may
    /// be null when none was made yet. Null makes a fresh one at the next use.
    static std::shared_ptr<HubSocketClient> replaceShared(std::shared_ptr<HubSocketClient> client);

    /// Opens `socket` (a fresh one, not yet opened) to `uri` ("ws" or "wss").
    void open(QWebSocket* socket, const QUrl& uri);

private:
    const QSslConfiguration& tlsConfiguration();

    net::HttpClientOptions m_io;
    std::optional<QSslConfiguration> m_tls;
};

} // namespace pos::client
