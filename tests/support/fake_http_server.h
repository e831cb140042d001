#pragma once

// A programmable HTTP/HTTPS server on 127.0.0.1 for tests: routes by method and path, every
// request recorded, answers held back until the test opens a gate, and server-sent event streams
// the test writes into while the connection stays open. cpp-httplib stays in the .cpp.

#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {
class HttpClient;
}

namespace testing_support {

struct RecordedRequest {
    std::string method;
    std::string path;
    /// The request target as it was sent: path and query, not decoded.
    std::string target;
    std::multimap<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;

    /// First header of that name, compared without regard to case; "" when absent.
    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] bool hasHeader(const std::string& name) const;
    /// First query value of that name; "" when absent.
    [[nodiscard]] std::string queryValue(const std::string& name) const;
    /// The body as JSON (null when it is not JSON).
    [[nodiscard]] Json json() const;
};

struct FakeResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    /// With status 200, lets the server answer a request's Range header itself, as web servers
    /// do: 206 with the asked slice of `body`.
    bool servesRanges = false;
    /// When set, the body is written piece by piece without announcing its length (chunked), as
    /// this returns the piece that starts at the given offset, until it returns "" (the end);
    /// `body` is not used.
    std::function<std::string(std::size_t offset)> pieces;
    /// With `pieces`: the length announced up front (Content-Length) instead of writing them
    /// chunked; the pieces are cut to it.
    std::optional<std::size_t> length;
    /// Bytes of `pieces` the connection has taken so far (kept up to date while it writes).
    std::shared_ptr<std::atomic<std::int64_t>> taken;

    static FakeResponse json(const Json& value, int status = 200);
    /// A body written in pieces of unannounced length (see `pieces`); `taken` counts what the
    /// client's connection accepted.
    static FakeResponse chunked(std::function<std::string(std::size_t offset)> pieces, std::string contentType = "application/json");
    /// A body written in pieces whose whole length is announced first, as a server that knows
    /// its answer's size does.
    static FakeResponse sized(std::size_t length, std::function<std::string(std::size_t offset)> pieces,
                              std::string contentType = "application/json");
    static FakeResponse text(std::string body, int status = 200, std::string contentType = "text/plain; charset=utf-8");
    static FakeResponse empty(int status = 204);
    /// A whole file of that type; range requests get their slice (206).
    static FakeResponse file(std::string body, std::string contentType = "application/octet-stream");
    FakeResponse& withHeader(std::string name, std::string value);
};

/// The most a loopback connection can hold between the server's writes and the client's reads:
/// the kernel's largest send and (autotuned) receive buffers, as this machine sets them, and a
/// megabyte for the client's own read buffer. A client that drops a connection at its limit has
/// made the server write at most its limit and this much.
[[nodiscard]] std::int64_t loopbackBufferedBytes();

using FakeHandler = std::function<FakeResponse(const RecordedRequest&)>;

/// Holds answers back until the test opens it (or the server stops). Handlers call `wait()`.
class Gate {
public:
    void open();
    [[nodiscard]] bool isOpen() const;
    /// Blocks the server thread until the gate opens; answers whether it did (false on timeout).
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    /// How many handlers are waiting right now.
    [[nodiscard]] int waiting() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = false;
    mutable int m_waiting = 0;
};

/// A server-sent event stream that the test writes into while clients stay connected.
class SseChannel {
public:
    /// One event: optional "id:" and "event:" lines, then the data lines, then a blank line.
    void send(const std::string& data, const std::string& event = {}, const std::string& id = {});
    /// Raw bytes as they are (comments, partial lines, keep-alives).
    void sendRaw(const std::string& bytes);
    /// Ends every open stream (the client sees the body end).
    void close();
    /// Clients currently connected.
    [[nodiscard]] int connections() const;
    /// Waits (processing Qt events) until `count` clients are connected.
    bool waitForConnections(int count, int timeoutMs = 5000) const;

private:
    friend class FakeHttpServer;
    struct Subscriber {
        std::deque<std::string> pending;
        bool closed = false;
    };
    std::shared_ptr<Subscriber> subscribe();
    void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
    bool next(const std::shared_ptr<Subscriber>& subscriber, std::string& out, std::chrono::milliseconds limit);
    bool isClosed(const std::shared_ptr<Subscriber>& subscriber) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
    bool m_closed = false;
};

/// The certificate authority and server certificate of the HTTPS mode, made with OpenSSL when
/// first asked for (valid for "localhost", 127.0.0.1 and "hub.velmora.test", a name no real
/// resolver knows: tests that reach it script their resolver).
struct TestCertificates {
    QByteArray caPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;

    /// The process-wide set used by every HTTPS fake server.
    static const TestCertificates& shared();
    /// A fresh, unrelated set (for "untrusted" cases).
    static TestCertificates generate(const QString& commonName = QStringLiteral("Velmora Test CA"));
};

class FakeHttpServer {
public:
    enum class Mode { Http, Https };

    explicit FakeHttpServer(Mode mode = Mode::Http, int threads = 16);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    [[nodiscard]] int port() const;
    [[nodiscard]] bool isHttps() const;
    /// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    [[nodiscard]] QString baseUrl() const;
    /// The same server under another host name (for HTTPS, "localhost" is in the certificate).
    [[nodiscard]] QString baseUrlFor(const QString& host) const;

    /// Answers `method path` (exact path, or a prefix when `path` ends in "*") with the handler.
    /// Later routes for the same key replace earlier ones. Unrouted requests get 404.
    void on(const std::string& method, const std::string& path, FakeHandler handler);
    void onJson(const std::string& method, const std::string& path, const Json& body, int status = 200);
    /// A server-sent event stream at `GET path`.
    std::shared_ptr<SseChannel> stream(const std::string& path);
    /// A gate that the server opens by itself when it stops.
    std::shared_ptr<Gate> gate();

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;
    [[nodiscard]] int count(const std::string& method, const std::string& path) const;
    /// Waits (processing Qt events) until at least `count` requests of `method path` arrived.
    bool waitForRequests(const std::string& method, const std::string& path, int count, int timeoutMs = 5000) const;
    void clearRequests();

    /// For a test that asserts a request did not go out: sends a marker request with `client`
    /// (the client the code under test sends with) and waits for its answer. A request that
    /// client was asked for before the marker went out ahead of it, so it has been recorded by
    /// then, unless it is still on its way on another connection: wait for a request that is
    /// already in flight to arrive before passing a marker behind it. A request still to come (a
    /// timer not yet due, work not yet posted) has not been recorded either, so advance the test
    /// clock past every timer that could send first. The marker itself is not
    /// recorded. Fails the test when the marker gets no answer. `through` is the base address
    /// the marker is sent to when the client reaches this server another way (a TCP front, a
    /// host name of its own); this server's own address by default.
    void passMarker(net::HttpClient& client, const QString& through = {});

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

/// For a test that asserts what answers already on their way did (or did not do), or that a
/// chain of requests has ended: waits until `client` has no request in flight and the hand-over
/// of the answers it received (posted when each transfer ends, running its awaiting code up to
/// its next request) has run without sending anything more. A stream kept open counts as in
/// flight. Fails the test when the client does not fall quiet.
void waitUntilQuiet(net::HttpClient& client);

} // namespace testing_support
