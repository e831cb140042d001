/*
 * Runs an httplib server on its own thread, bound to a loopback port the system picks, and answers
 * from routes that tests can change while it runs. Each request except the marker is recorded
 * first, then goes to an event stream or to a route's handler, whose answer is written whole or
 * piece by piece. Test threads and server threads share the routes, recordings, gates and channels
 * under one mutex. Gates hold a handler until a test opens them, and channels push events to open
 * connections; stopping releases both before it joins the thread.
 */
#include "support/fake_http_server.h"

#include "net/http_client.h"
#include "support/run_task.h"
#include "listen_queue.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {

// ---------------------------------------------------------------------------------------------
// Requests and answers

namespace {
/// The path of `passMarker`'s request: answered before any route and never recorded.
constexpr const char* kMarkerPath = "/__test-marker";

// The four-iterator std::equal returns false when the lengths differ. The casts matter because
// std::tolower is undefined for negative char values.
bool sameName(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}
} // namespace

// The first matching header wins, in recorded order. A missing header and an empty one both give
// an empty string; hasHeader() tells them apart.
std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

// An absent parameter and one with an empty value both read as an empty string.
std::string RecordedRequest::queryValue(const std::string& name) const
{
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

Json RecordedRequest::json() const
{
    return core::parseJson(body);
}

FakeResponse FakeResponse::json(const Json& value, int status)
{
    FakeResponse r;
    r.status = status;
    r.body = value.dump();
    return r;
}

FakeResponse FakeResponse::text(std::string body, int status, std::string contentType)
{
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

// The content type is cleared because handle() sets content when either the body or the type is
// non-empty; with both empty, the answer carries only its status and headers.
FakeResponse FakeResponse::empty(int status)
{
    FakeResponse r;
    r.status = status;
    r.contentType.clear();
    return r;
}

// The status keeps its default, since handle() leaves the range work to httplib only for a status
// of 200.
FakeResponse FakeResponse::file(std::string body, std::string contentType)
{
    FakeResponse r;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    r.servesRanges = true;
    return r;
}

// Adds the largest TCP send and receive buffers the kernel allows and 1 MiB of slack, an estimate
// of what a sender can write while the receiver reads nothing. If neither file can be read the
// result is 32 + 32 + 1 = 65 MiB.
std::int64_t loopbackBufferedBytes()
{
    // The third figure of "min default max" in each file; 32 MiB when a file cannot be read.
    const auto largest = [](const char* path) -> std::int64_t {
        std::ifstream file(path);
        std::int64_t min = 0, initial = 0, max = 0;
        return file >> min >> initial >> max ? max : std::int64_t(32) << 20;
    };
    return largest("/proc/sys/net/ipv4/tcp_wmem") + largest("/proc/sys/net/ipv4/tcp_rmem") + (std::int64_t(1) << 20);
}

// The counter is shared, so copies of this response and the provider that handle() installs all
// add to the same total. The callback gets the offset reached so far and ends the body by
// returning an empty string.
FakeResponse FakeResponse::chunked(std::function<std::string(std::size_t offset)> pieces, std::string contentType)
{
    FakeResponse r;
    r.pieces = std::move(pieces);
    r.taken = std::make_shared<std::atomic<std::int64_t>>(0);
    r.contentType = std::move(contentType);
    return r;
}

// Setting the length makes handle() announce it and use the fixed-length provider, where an empty
// piece before the end counts as a failure, not as a normal end.
FakeResponse FakeResponse::sized(std::size_t length, std::function<std::string(std::size_t offset)> pieces, std::string contentType)
{
    FakeResponse r = chunked(std::move(pieces), std::move(contentType));
    r.length = length;
    return r;
}

// Returns this same object for chaining, so a chain begun on a temporary must be copied or
// returned before the statement ends.
FakeResponse& FakeResponse::withHeader(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Gate

void Gate::open()
{
    {
        // The flag changes under the lock so that a waiter cannot check it, find it closed and
        // then miss the notification. All waiters are woken, as several handlers may share one
        // gate.
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

bool Gate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool Gate::wait(std::chrono::milliseconds limit) const
{
    // The count goes up under the lock and wait_for() then releases it, so waiting() can report a
    // handler that is blocked here. An open gate returns true at once; a timeout returns false.
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    const bool opened = m_changed.wait_for(lock, limit, [this] { return m_open; });
    --m_waiting;
    return opened;
}

int Gate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

// ---------------------------------------------------------------------------------------------
// Server-sent events

void SseChannel::send(const std::string& data, const std::string& event, const std::string& id)
{
    // Data "a\nb" with event "x" becomes "event: x", "data: a", "data: b" and a blank line. Each
    // line of the data needs its own field, because a bare newline would end the field.
    std::string text;
    if (!id.empty())
        text += "id: " + id + "\n";
    if (!event.empty())
        text += "event: " + event + "\n";
    // Runs at least once, so empty data still yields one "data: " line, and a trailing newline
    // yields an extra empty one.
    std::size_t from = 0;
    while (true) {
        const std::size_t newline = data.find('\n', from);
        text += "data: " + data.substr(from, newline == std::string::npos ? std::string::npos : newline - from) + "\n";
        if (newline == std::string::npos)
            break;
        from = newline + 1;
    }
    // The blank line is what makes a client dispatch the event.
    text += "\n";
    sendRaw(text);
}

// Each current subscriber gets its own copy in its own queue. Nothing is kept for later ones, so a
// test should wait for the connection before it sends.
void SseChannel::sendRaw(const std::string& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& s : m_subscribers)
            s->pending.push_back(bytes);
    }
    m_changed.notify_all();
}

void SseChannel::close()
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& s : m_subscribers)
            s->closed = true;
    }
    m_changed.notify_all();
}

// Closed counts only once the queue is drained, so pieces sent before close() still reach the
// client.
bool SseChannel::isClosed(const std::shared_ptr<Subscriber>& subscriber) const
{
    std::lock_guard lock(m_mutex);
    return subscriber->closed && subscriber->pending.empty();
}

// A client that went away is counted until the writer in openStream() notices and its subscription
// is removed.
int SseChannel::connections() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_subscribers.begin(), m_subscribers.end(), [](const auto& s) { return !s->closed; }));
}

bool SseChannel::waitForConnections(int count, int timeoutMs) const
{
    return waitUntil([&] { return connections() >= count; }, timeoutMs);
}

std::shared_ptr<SseChannel::Subscriber> SseChannel::subscribe()
{
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(m_mutex);
    s->closed = m_closed;
    m_subscribers.push_back(s);
    return s;
}

void SseChannel::unsubscribe(const std::shared_ptr<Subscriber>& subscriber)
{
    std::lock_guard lock(m_mutex);
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), subscriber), m_subscribers.end());
}

// Pending pieces come before the closed flag. False means either a timeout or a closed channel
// with nothing left, so the caller must ask isClosed() to tell which.
bool SseChannel::next(const std::shared_ptr<Subscriber>& subscriber, std::string& out, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [&] { return !subscriber->pending.empty() || subscriber->closed; });
    if (!subscriber->pending.empty()) {
        out = std::move(subscriber->pending.front());
        subscriber->pending.pop_front();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Certificates

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The data pointer refers to memory owned by the BIO, so the bytes are copied into the array
// before the BIO is freed.
QByteArray pemOfCert(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

// No cipher or passphrase is given, so the key is written unencrypted and the server's constructor
// can read it back without a password callback.
QByteArray pemOfKey(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

// The context lets OpenSSL derive values from the two certificates: the subject key identifier
// from the subject's key, the authority one from the issuer. Adding at -1 appends a copy, so the
// extension is still freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("test certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: its own name, extensions context and key stand
// in for the issuer's.
CertPtr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca)
{
    CertPtr cert(X509_new(), &X509_free);
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates small clock differences, until seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Has to follow the common name entry: a self-signed certificate copies its own subject, which
    // would still be empty earlier.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert.get();
    if (ca) {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The public key must already be set, as this hashes it. Server certificates later need
        // this identifier on their issuer, because "keyid:always" fails without one.
        addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
        // Clients check the host of the URL against this list, so any other name passed to
        // baseUrlFor() fails verification over HTTPS.
        addExtension(cert.get(), issuerCert, NID_subject_alt_name, "DNS:localhost,DNS:hub.velmora.test,IP:127.0.0.1");
        addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("test certificate signing failed");
    return cert;
}

} // namespace

TestCertificates TestCertificates::generate(const QString& commonName)
{
    KeyPtr caKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    KeyPtr serverKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    // Serials keep rising across calls, so no two certificates of one process share one: the first
    // set gets 1001 for the authority and 1002 for the server.
    static std::atomic<long> serial {1000};
    const QByteArray caName = commonName.toUtf8();
    CertPtr ca = makeCert(caKey.get(), caName.constData(), nullptr, nullptr, ++serial, true);
    CertPtr server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), ++serial, false);
    TestCertificates set;
    set.caPem = pemOfCert(ca.get());
    set.serverCertPem = pemOfCert(server.get());
    set.serverKeyPem = pemOfKey(serverKey.get());
    return set;
}

// Generated on first use and then reused by every HTTPS server in the process, so a client that
// trusts this authority can reach each of them.
const TestCertificates& TestCertificates::shared()
{
    static const TestCertificates set = generate();
    return set;
}

// ---------------------------------------------------------------------------------------------
// The server

struct FakeHttpServer::Impl {
    Mode mode = Mode::Http;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    // Atomic because content providers poll it from server threads without taking the mutex.
    std::atomic<bool> stopping {false};

    // Guards the containers below. It must not be held while a handler runs or a gate waits, or
    // other requests and the test's own calls would block.
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, FakeHandler> routes;
    std::vector<RecordedRequest> recorded;
    std::vector<std::shared_ptr<Gate>> gates;
    // Keeps every channel created, while the map below keeps only the latest for each path; a
    // replaced channel can therefore still be closed by stop().
    std::vector<std::shared_ptr<SseChannel>> channels;
    std::map<std::string, std::shared_ptr<SseChannel>> streams;

    std::shared_ptr<SseChannel> streamAt(const std::string& path)
    {
        std::lock_guard lock(mutex);
        auto it = streams.find(path);
        return it == streams.end() ? nullptr : it->second;
    }

    // Subscribes before the answer starts, so events sent from then on are queued for this client.
    // The last callback unsubscribes when httplib releases the response.
    void openStream(const std::shared_ptr<SseChannel>& channel, httplib::Response& res)
    {
        // The answer is written chunk by chunk while the connection stays open.
        auto subscriber = channel->subscribe();
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, channel, subscriber](size_t, httplib::DataSink& sink) {
                // The 50 ms wait bounds how long an idle stream takes to notice that the server is
                // stopping, the channel has closed or the client has gone.
                while (!stopping) {
                    std::string chunk;
                    if (channel->next(subscriber, chunk, std::chrono::milliseconds(50))) {
                        if (!sink.write(chunk.data(), chunk.size()))
                            return false;
                        continue;
                    }
                    if (channel->isClosed(subscriber)) {
                        sink.done();
                        return true;
                    }
                    if (!sink.is_writable())
                        return false;
                }
                return false;
            },
            [channel, subscriber](bool) { channel->unsubscribe(subscriber); });
    }

    // Recording happens before a handler runs, so a request held at a gate can already be counted.
    // The caller gets its own copy, unaffected by clearRequests().
    RecordedRequest record(const httplib::Request& req)
    {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        for (const auto& [k, v] : req.params)
            r.query.emplace(k, v);
        for (const auto& [k, v] : req.headers)
            r.headers.emplace_back(k, v);
        r.body = req.body;
        r.remoteAddress = req.remote_addr;
        std::lock_guard lock(mutex);
        recorded.push_back(r);
        return r;
    }

    // Returns a copy of the handler, so it runs after the lock is released and may itself add
    // routes or read the recordings.
    FakeHandler find(const std::string& method, const std::string& path)
    {
        std::lock_guard lock(mutex);
        auto exact = routes.find({method, path});
        if (exact != routes.end())
            return exact->second;
        // Longest matching prefix route ("/orders/*").
        FakeHandler best;
        std::size_t bestLength = 0;
        for (const auto& [key, handler] : routes) {
            const std::string& pattern = key.second;
            if (key.first != method || pattern.empty() || pattern.back() != '*')
                continue;
            const std::string prefix = pattern.substr(0, pattern.size() - 1);
            if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= bestLength) {
                best = handler;
                bestLength = prefix.size();
            }
        }
        return best;
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        // Checked before record() so that a marker never shows up in the counts a test asserts on.
        if (req.path == kMarkerPath) {
            res.status = 204;
            return;
        }
        const RecordedRequest r = record(req);
        // For GET, a stream at this exact path takes precedence over a route.
        if (req.method == "GET") {
            if (auto channel = streamAt(req.path)) {
                openStream(channel, res);
                return;
            }
        }
        FakeHandler handler = find(req.method, req.path);
        // httplib passes HEAD requests to its GET handlers, so they arrive here too. An explicit
        // HEAD route wins; otherwise the GET route answers.
        if (!handler && req.method == "HEAD")
            handler = find("GET", req.path);
        if (!handler) {
            res.status = 404;
            return;
        }
        // Runs on a pool thread without the mutex. A handler waiting at a gate holds up its own
        // thread, not requests served by others.
        FakeResponse answer = handler(r);
        // A 200 left unset lets the server apply a Range header itself (206 with the slice).
        if (!(answer.servesRanges && answer.status == 200))
            res.status = answer.status;
        for (const auto& [k, v] : answer.headers)
            res.set_header(k, v);
        if (answer.pieces) {
            auto taken = answer.taken ? answer.taken : std::make_shared<std::atomic<std::int64_t>>(0);
            const std::string type = answer.contentType.empty() ? "application/octet-stream" : answer.contentType;
            // Counts a piece only after the connection accepted it. Some of those bytes may still
            // sit in socket buffers, so the total can run ahead of what the client has read.
            auto writeOut = [this, taken](const std::string& piece, httplib::DataSink& sink) {
                if (stopping || !sink.write(piece.data(), piece.size()))
                    return false;
                *taken += static_cast<std::int64_t>(piece.size());
                return true;
            };
            if (answer.length) {
                res.set_content_provider(*answer.length, type,
                                         [pieces = answer.pieces, writeOut](size_t offset, size_t room, httplib::DataSink& sink) {
                                             std::string piece = pieces(offset);
                                             // Cuts a piece that would pass the announced length:
                                             // 10,000 bytes with room for 4,000 become 4,000.
                                             piece.resize(std::min(piece.size(), room));
                                             // Pieces that end before the announced length drop the
                                             // connection rather than leave the client waiting.
                                             return !piece.empty() && writeOut(piece, sink);
                                         });
            } else {
                res.set_chunked_content_provider(type, [pieces = answer.pieces, writeOut](size_t offset, httplib::DataSink& sink) {
                    const std::string piece = pieces(offset);
                    // Without an announced length, an empty piece is the normal end of the body.
                    if (piece.empty()) {
                        sink.done();
                        return true;
                    }
                    return writeOut(piece, sink);
                });
            }
            return;
        }
        if (!answer.body.empty() || !answer.contentType.empty())
            res.set_content(answer.body, answer.contentType.empty() ? "application/octet-stream" : answer.contentType);
    }
};

FakeHttpServer::FakeHttpServer(Mode mode, int threads)
    : d(std::make_unique<Impl>())
{
    d->mode = mode;
    if (mode == Mode::Https) {
        const TestCertificates& certs = TestCertificates::shared();
        // The memory BIOs read the shared certificates' bytes in place, without a copy; that
        // static set outlives them.
        BIO* certBio = BIO_new_mem_buf(certs.serverCertPem.constData(), static_cast<int>(certs.serverCertPem.size()));
        BIO* keyBio = BIO_new_mem_buf(certs.serverKeyPem.constData(), static_cast<int>(certs.serverKeyPem.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        d->server = std::make_unique<httplib::SSLServer>(cert, key);
        // The server's TLS context holds its own references to the certificate and key, so the
        // local ones are released here.
        X509_free(cert);
        EVP_PKEY_free(key);
        BIO_free(certBio);
        BIO_free(keyBio);
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& s = *d->server;
    // Open event streams and handlers waiting at a gate each occupy a pool thread, so a test needs
    // more threads than it holds requests open.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // An idle kept-alive connection also occupies a thread; one second limits how long.
    s.set_keep_alive_timeout(1);
    s.set_tcp_nodelay(true);
    Impl* impl = d.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    // Every method and path goes to the same function, so routes added after the start take effect
    // at once.
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Patch(".*", handler);
    s.Delete(".*", handler);
    s.Options(".*", handler);
    // Port 0 lets the system choose a free port. Binding here rather than on the thread means
    // port() is valid once the constructor returns and a failure is thrown to the caller.
    d->port = sandbox::bindWithLongQueue(s, "127.0.0.1", 0);
    if (d->port <= 0)
        throw std::runtime_error("fake server could not bind 127.0.0.1");
    d->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // Waits up to about a second (500 × 2 ms) for the accept loop to start, and carries on without
    // an error if it has not.
    for (int i = 0; i < 500 && !s.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeHttpServer::~FakeHttpServer()
{
    stop();
}

void FakeHttpServer::stop()
{
    // The exchange makes a second call return at once, as when the destructor follows an explicit
    // stop().
    if (d->stopping.exchange(true))
        return;
    std::vector<std::shared_ptr<Gate>> gates;
    std::vector<std::shared_ptr<SseChannel>> channels;
    {
        std::lock_guard lock(d->mutex);
        gates = d->gates;
        channels = d->channels;
    }
    // Gates and channels are released before the join, because a handler still blocked on one
    // would keep the server thread from finishing. The lists were copied so this happens without
    // the mutex.
    for (auto& g : gates)
        g->open();
    for (auto& c : channels)
        c->close();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
}

int FakeHttpServer::port() const
{
    return d->port;
}

bool FakeHttpServer::isHttps() const
{
    return d->mode == Mode::Https;
}

QString FakeHttpServer::baseUrl() const
{
    return baseUrlFor(QStringLiteral("127.0.0.1"));
}

QString FakeHttpServer::baseUrlFor(const QString& host) const
{
    return QStringLiteral("%1://%2:%3").arg(isHttps() ? QStringLiteral("https") : QStringLiteral("http"), host).arg(d->port);
}

// Replaces any route with the same method and path; a request already being handled keeps the
// handler it copied.
void FakeHttpServer::on(const std::string& method, const std::string& path, FakeHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->routes[{method, path}] = std::move(handler);
}

void FakeHttpServer::onJson(const std::string& method, const std::string& path, const Json& body, int status)
{
    on(method, path, [body, status](const RecordedRequest&) { return FakeResponse::json(body, status); });
}

// A second call for the same path sends new connections to the new channel, while clients already
// connected stay on the old one.
std::shared_ptr<SseChannel> FakeHttpServer::stream(const std::string& path)
{
    auto channel = std::make_shared<SseChannel>();
    std::lock_guard lock(d->mutex);
    d->channels.push_back(channel);
    d->streams[path] = channel;
    return channel;
}

std::shared_ptr<Gate> FakeHttpServer::gate()
{
    auto g = std::make_shared<Gate>();
    std::lock_guard lock(d->mutex);
    d->gates.push_back(g);
    // stop() sets the flag before it copies the list under the same mutex, so a new gate is either
    // in that copy or opened here; no handler is left waiting on it.
    if (d->stopping)
        g->open();
    return g;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

// Matches the path exactly and without the query string, which httplib splits off:
// "/orders?page=2" is found under "/orders".
std::vector<RecordedRequest> FakeHttpServer::requests(const std::string& method, const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    std::lock_guard lock(d->mutex);
    for (const auto& r : d->recorded)
        if (r.method == method && r.path == path)
            matching.push_back(r);
    return matching;
}

int FakeHttpServer::count(const std::string& method, const std::string& path) const
{
    return static_cast<int>(requests(method, path).size());
}

// Succeeds with at least this many requests since the last clearRequests(). They count on arrival,
// so their answers may still be pending.
bool FakeHttpServer::waitForRequests(const std::string& method, const std::string& path, int count, int timeoutMs) const
{
    return waitUntil([&] { return this->count(method, path) >= count; }, timeoutMs);
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->recorded.clear();
}

// The marker is addressed to the server itself or to the base URL given in its place. That base
// must not end in a slash, since the doubled slash would no longer match the marker path.
void FakeHttpServer::passMarker(net::HttpClient& client, const QString& through)
{
    net::HttpRequest marker;
    marker.url = QUrl((through.isEmpty() ? baseUrl() : through) + QString::fromLatin1(kMarkerPath));
    marker.timeoutMs = 10000;
    int status = 0;
    try {
        status = runTask(client.send(std::move(marker))).status;
    } catch (const std::exception& e) {
        // Returns after reporting, so one failed request does not also fail the status check
        // below.
        ADD_FAILURE() << "the marker request failed: " << e.what();
        return;
    }
    EXPECT_EQ(status, 204) << "the marker request was not answered by this server";
}

// One zero count is not enough: when a transfer ends, the code waiting for it may start another.
// Each round therefore waits for zero, lets the queued hand-over run and counts again, with one
// ten-second deadline for all rounds.
void waitUntilQuiet(net::HttpClient& client)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // The remaining time can reach zero after the loop's check, so it is kept to at least 1
        // ms.
        if (!waitUntil([&] { return client.activeTransfers() == 0; }, static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        // The end of the last transfer posted its hand-over; a marker posted now is delivered
        // after it, and whatever that hand-over sent at once is in flight again by then.
        auto delivered = std::make_shared<bool>(false);
        // The flag is shared with the queued call, which may still run after this function has
        // given up and returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
        if (!waitUntil([&] { return *delivered; }, static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (client.activeTransfers() == 0)
            return;
    }
    ADD_FAILURE() << "the client did not fall quiet: " << client.activeTransfers() << " request(s) still in flight";
}

} // namespace testing_support
