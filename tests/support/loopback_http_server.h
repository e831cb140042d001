#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support {

/// One request as the server saw it; header names are lower-case.
struct HttpExchange {
    QString method;
    QString path; // with the query
    QMap<QByteArray, QByteArray> headers;
};

struct HttpReply {
    /// 200 lets the server apply a request's Range header itself (answering 206 with the slice).
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray contentType = "application/octet-stream";
    /// Real milliseconds to wait before answering (for deadline tests; keep it short).
    int delayMs = 0;
};

/// A real HTTP server on 127.0.0.1 (port 0) answering every GET through `handler`, which runs on
/// the server's own threads. Requests are recorded in arrival order.
class LoopbackHttpServer final {
public:
    using Handler = std::function<HttpReply(const HttpExchange&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] int port() const;
    /// "http://127.0.0.1:<port>"
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] std::vector<HttpExchange> requests() const;
    [[nodiscard]] int requestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace testing_support
