#pragma once

// The one HTTP stack of the application (cloud, hub, DNS over HTTPS, map tiles, updates). libcurl
// stays inside the .cpp; callers see plain requests, answers and failures.

#include "base/cancellation.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace net {

class ResilientDns;
class TlsTrust;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    /// Whole-exchange deadline: resolving, connecting, sending and reading the whole answer.
    /// 0 means none (long-lived streams).
    qint64 timeoutMs = 0;
    /// Cancelling it aborts the exchange (or the stream) at once.
    core::CancellationTokenPtr cancel;
    /// The most this answer may hold: a larger one fails with `TooLarge` as soon as that shows
    /// (from its announced length, or once that many bytes came in), and the rest is not read.
    /// 0 takes the client's limit. For a stream it bounds what `readAll` gathers.
    qint64 maxAnswerBytes = 0;

    /// Methods that may be sent again after a broken connection without doing anything twice.
    [[nodiscard]] bool idempotent() const;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    /// The first header of that name, compared without regard to case; empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
};

enum class HttpFailure {
    Timeout, ///< the whole-exchange deadline passed (also while resolving the name)
    Network, ///< name resolution, refused, reset or closed connections
    Tls, ///< handshake or certificate failures
    Cancelled, ///< aborted by the caller or the client went away
    TooLarge, ///< the answer exceeded its size limit (the request's, else the client's)
};

class HttpError : public std::runtime_error {
public:
    HttpError(HttpFailure kind, const QString& detail);
    [[nodiscard]] HttpFailure kind() const { return m_kind; }
    [[nodiscard]] QString detail() const { return m_detail; }

private:
    HttpFailure m_kind;
    QString m_detail;
};

struct HttpClientOptions {
    /// Limit for each TCP (and TLS) connection attempt.
    qint64 connectTimeoutMs = 8000;
    /// Trusted roots; the application's shared store when empty.
    std::shared_ptr<TlsTrust> trust;
    /// Name resolution with per-address fallback; curl's own resolver when null.
    ResilientDns* dns = nullptr;
    /// `dns` serves "https" targets only; a plain "http" target (a computer of the local network,
    /// named as that network knows it) goes to the system's resolver as it is, never to the
    /// resolver's cache or its public DNS-over-HTTPS servers.
    bool dnsForHttpsOnly = false;
    /// Proxies from the environment are honoured unless this is false.
    bool useEnvironmentProxy = true;
    /// Answers beyond this size fail with `TooLarge`, unless a request names its own limit.
    qint64 maxBodyBytes = 64ll << 20;
    /// New transfers started per event-loop turn, so a burst of requests never stalls the loop.
    int admitPerTurn = 6;
};

class HttpStream;

/// HTTP/1.1 and HTTPS over libcurl's multi interface, driven by the Qt event loop of the thread
/// that made it. Redirects are never followed: a 3xx answer is handed back as it is.
class HttpClient final : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options = {}, QObject* parent = nullptr);
    ~HttpClient() override;

    /// Sends the request and reads the whole answer. Fails with `HttpError`.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    /// Sends the request and returns once the answer's headers are in; the body is then read
    /// chunk by chunk from the stream (server-sent events, downloads).
    QCoro::Task<std::unique_ptr<HttpStream>> open(HttpRequest request);

    [[nodiscard]] const HttpClientOptions& options() const;
    void setConnectTimeoutMs(qint64 ms);
    /// Transfers running or waiting to start (for tests and diagnostics).
    [[nodiscard]] int activeTransfers() const;

    class Impl;

private:
    std::shared_ptr<Impl> d;
};

/// The body of an answer as it arrives. Destroying the stream aborts the transfer.
class HttpStream final {
public:
    struct State;
    explicit HttpStream(std::unique_ptr<State> state);
    ~HttpStream();

    [[nodiscard]] int status() const;
    [[nodiscard]] const HttpHeaders& headers() const;
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    /// The next chunk of the body, or nothing at its end. Fails with `HttpError`.
    QCoro::Task<std::optional<QByteArray>> next();
    /// Reads the rest of the body.
    QCoro::Task<QByteArray> readAll();

private:
    std::unique_ptr<State> m_state;
};

/// The proxy that the environment names for this address ("" when none applies).
[[nodiscard]] QString environmentProxyFor(const QUrl& url);

} // namespace net
