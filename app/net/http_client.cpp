#include "net/http_client.h"

#include "base/clock.h"
#include "net/curl_calls.h"
#include "net/openssl_calls.h"
#include "net/resilient_dns.h"
#include "net/tls_trust.h"
#include "net/within.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <set>
#include <vector>

namespace net {

// ---------------------------------------------------------------------------------------------
// Small public types

bool HttpRequest::idempotent() const
{
    static const QList<QByteArray> safe = {"GET", "HEAD", "OPTIONS", "PUT", "DELETE", "TRACE"};
    return safe.contains(method.toUpper());
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpError::HttpError(HttpFailure kind, const QString& detail)
    : std::runtime_error(detail.toStdString())
    , m_kind(kind)
    , m_detail(detail)
{
}

QString environmentProxyFor(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    auto env = [](const char* name) { return qEnvironmentVariable(name).trimmed(); };
    QString proxy;
    if (scheme == QLatin1String("https"))
        proxy = !env("https_proxy").isEmpty() ? env("https_proxy") : env("HTTPS_PROXY");
    else if (scheme == QLatin1String("http"))
        proxy = env("http_proxy"); // curl reads only the lower-case form for plain http
    if (proxy.isEmpty())
        proxy = !env("all_proxy").isEmpty() ? env("all_proxy") : env("ALL_PROXY");
    if (proxy.isEmpty())
        return {};
    const QString noProxy = !env("no_proxy").isEmpty() ? env("no_proxy") : env("NO_PROXY");
    const QString host = url.host().toLower();
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return {};
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (host == entry || host.endsWith(QLatin1Char('.') + entry))
            return {};
    }
    return proxy;
}

// ---------------------------------------------------------------------------------------------
// Transfers

namespace {

/// Only reached once `curlCalls()` has opened libcurl: every exchange checks that first.
const CurlCalls& libcurl()
{
    return *curlCalls();
}

bool isTlsCode(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

CURLcode installTrust(CURL*, void* sslCtx, void* userData)
{
    // libcurl runs on OpenSSL: with a TLS connection being set up, both libraries are open.
    auto* store = static_cast<X509_STORE*>(userData);
    const CryptoCalls* crypto = cryptoCalls();
    const SslCalls* ssl = sslCalls();
    if (store && crypto && ssl && crypto->X509_STORE_up_ref(store) == 1)
        ssl->SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslCtx), store);
    return CURLE_OK;
}

} // namespace

struct Transfer : std::enable_shared_from_this<Transfer> {
    HttpClient::Impl* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    QByteArray body;
    QByteArray connectTo;
    curl_slist* connectToList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    // What curl hands over (written from callbacks, read by the awaiting coroutine).
    int status = 0;
    HttpHeaders headers;
    bool headersDone = false;
    QByteArray buffered;
    bool paused = false;
    bool streaming = false;
    qint64 maxBody = 0;
    bool tooLarge = false;

    // Outcome.
    bool added = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    std::optional<HttpFailure> abortedAs;
    long requestSize = 0;

    // Whom to wake (the one coroutine that awaits this transfer).
    std::coroutine_handle<> waiter;
    bool dispatchQueued = false;

    ~Transfer()
    {
        if (easy)
            libcurl().curl_easy_cleanup(easy);
        libcurl().curl_slist_free_all(headerList);
        libcurl().curl_slist_free_all(connectToList);
    }
};

// ---------------------------------------------------------------------------------------------
// The engine: one curl multi handle driven by socket notifiers and one precise timer.

class HttpClient::Impl final : public QObject {
public:
    explicit Impl(HttpClientOptions options)
        : m_options(std::move(options))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { action(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Impl() override { closeConnections(); }

    /// Ends every transfer and closes every connection now (the object itself may go later).
    void closeConnections()
    {
        m_closed = true;
        if (!m_multi)
            return;
        shutdown();
        m_timer.stop();
        libcurl().curl_multi_cleanup(m_multi); // may still report sockets as removed
        m_multi = nullptr;
        for (CURL* easy : m_idleHandles)
            libcurl().curl_easy_cleanup(easy);
        m_idleHandles.clear();
        for (auto& [fd, watch] : m_sockets)
            delete watch;
        m_sockets.clear();
    }

    struct SocketWatch {
        QPointer<QSocketNotifier> read;
        QPointer<QSocketNotifier> write;
        ~SocketWatch()
        {
            // curl may drop a socket while its notifier is emitting: disable now, delete later.
            for (QSocketNotifier* n : {read.data(), write.data()}) {
                if (n) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
            }
        }
    };

    const HttpClientOptions& options() const { return m_options; }
    HttpClientOptions& options() { return m_options; }
    int activeCount() const { return static_cast<int>(m_active.size() + m_waiting.size()); }

    std::shared_ptr<Transfer> makeTransfer(const HttpRequest& request, const QHostAddress& pin, qint64 remainingMs, bool streaming)
    {
        startEngine();
        auto t = std::make_shared<Transfer>();
        t->owner = this;
        if (!m_idleHandles.empty()) {
            t->easy = m_idleHandles.back();
            m_idleHandles.pop_back();
        } else {
            t->easy = libcurl().curl_easy_init();
        }
        t->streaming = streaming;
        t->maxBody = request.maxAnswerBytes > 0 ? request.maxAnswerBytes : m_options.maxBodyBytes;
        CURL* e = t->easy;
        libcurl().curl_easy_setopt(e, CURLOPT_URL, encoded(request.url).constData());
        libcurl().curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        libcurl().curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        libcurl().curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        libcurl().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        libcurl().curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
        libcurl().curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        libcurl().curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<qint64>(1, m_options.connectTimeoutMs)));
        if (remainingMs > 0)
            libcurl().curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<qint64>(remainingMs, std::numeric_limits<long>::max())));
        if (!m_options.useEnvironmentProxy)
            libcurl().curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        // Our own store, installed per new connection; no bundle file is parsed per connection.
        // The application's store is made at the first encrypted request, not with the client:
        // reading the platform's roots costs more than a hundred plain requests, and the hub on
        // the restaurant's network is spoken to in plain HTTP.
        if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            if (!m_options.trust)
                m_options.trust = appTlsContext();
            libcurl().curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
            libcurl().curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
            libcurl().curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &installTrust);
            libcurl().curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, m_options.trust->nativeStore());
        }
        libcurl().curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
        libcurl().curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        libcurl().curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
        libcurl().curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        // An answer that announces a length beyond its limit is refused before its body is read;
        // one without a length is cut off by the write callback once it passes the limit.
        if (!streaming)
            libcurl().curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBody));

        const QByteArray method = request.method.toUpper();
        // Other methods than GET and HEAD always carry a length (an empty body is "0"), or the
        // server would wait for a body that never comes.
        const bool sendsBody = request.body || (method != "GET" && method != "HEAD");
        if (sendsBody) {
            t->body = request.body.value_or(QByteArray());
            libcurl().curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            libcurl().curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.constData());
            if (method != "POST")
                libcurl().curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
        } else if (method == "HEAD") {
            libcurl().curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        }
        // A given body goes out at once, without waiting for a "100 Continue". (Without one curl
        // asks for nothing, and every header line more is formatted and scanned per request.)
        if (sendsBody)
            t->headerList = libcurl().curl_slist_append(t->headerList, "Expect:");
        for (const auto& [name, value] : request.headers) {
            const QByteArray line = value.isEmpty() ? name + ";" : name + ": " + value;
            t->headerList = libcurl().curl_slist_append(t->headerList, line.constData());
        }
        libcurl().curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

        if (!pin.isNull()) {
            // Pin this attempt to one address; SNI and certificate checks keep the host name,
            // and the pin takes part in connection matching (unlike CURLOPT_RESOLVE).
            const int port = request.url.port(request.url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
            const QString address = pin.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + pin.toString() + QLatin1Char(']')
                                                                                    : pin.toString();
            t->connectTo = QStringLiteral("%1:%2:%3:%2").arg(request.url.host(), QString::number(port), address).toUtf8();
            t->connectToList = libcurl().curl_slist_append(nullptr, t->connectTo.constData());
            libcurl().curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connectToList);
        }
        return t;
    }

    /// How finished transfers reach their coroutines. Calls made by the event loop itself (a
    /// socket, curl's timer, the queued admission) resume them at once; a call made for a caller
    /// (a stream being read) queues them, so a caller never has another request's code run
    /// inside its own call.
    enum class Handover { Direct, Queued };

    void start(const std::shared_ptr<Transfer>& t)
    {
        m_waiting.push_back(t);
        // Transfers go to curl on the next turn, a few per turn, so a burst never stalls the loop
        // and the requests a screen makes together leave together, in the order they were made.
        scheduleAdmit();
    }

    /// Ends a transfer that has not finished: it is taken out of curl and reported as `reason`.
    void abort(const std::shared_ptr<Transfer>& t, HttpFailure reason)
    {
        if (t->finished)
            return;
        auto waiting = std::find(m_waiting.begin(), m_waiting.end(), t);
        if (waiting != m_waiting.end())
            m_waiting.erase(waiting);
        if (t->added) {
            libcurl().curl_multi_remove_handle(m_multi, t->easy);
            t->added = false;
            m_active.erase(t);
        }
        t->finished = true;
        t->abortedAs = reason;
        libcurl().curl_easy_getinfo(t->easy, CURLINFO_REQUEST_SIZE, &t->requestSize);
        wake(t.get());
    }

    static constexpr qsizetype kStreamBuffer = 1 << 20;

    void resume(const std::shared_ptr<Transfer>& t)
    {
        if (t->paused && t->added && t->buffered.size() < kStreamBuffer) {
            t->paused = false;
            libcurl().curl_easy_pause(t->easy, CURLPAUSE_CONT);
            // Unpausing may have delivered data or changed sockets; look for finished work.
            collectFinished(Handover::Queued);
        }
    }

    void shutdown()
    {
        auto waiting = m_waiting;
        for (auto& t : waiting)
            abort(t, HttpFailure::Cancelled);
        auto active = m_active;
        for (auto& t : active)
            abort(t, HttpFailure::Cancelled);
    }

    /// Keeps the handle of a transfer that has ended well for the next one: making and freeing a
    /// handle per request costs more than sending the request on a kept connection. Every option
    /// is set again per transfer (`curl_easy_reset` clears them all), so nothing of one request
    /// reaches the next.
    void recycle(Transfer& t)
    {
        if (!t.easy || t.added || m_closed || m_idleHandles.size() >= kIdleHandles)
            return;
        libcurl().curl_easy_reset(t.easy);
        m_idleHandles.push_back(std::exchange(t.easy, nullptr));
    }

    /// Queued hand-over to the awaiting coroutine: never run user code inside curl.
    void wake(Transfer* t)
    {
        if (t->dispatchQueued)
            return;
        t->dispatchQueued = true;
        std::weak_ptr<Transfer> weak = t->weak_from_this();
        QMetaObject::invokeMethod(
            this,
            [weak] {
                auto locked = weak.lock();
                if (!locked)
                    return;
                locked->dispatchQueued = false;
                if (auto handle = std::exchange(locked->waiter, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }

private:
    // libcurl (and with it OpenSSL) is set up at the first request, not with the client: clients
    // are made while the first window is built, and most of the start has no request in it.
    void startEngine()
    {
        if (m_multi || m_closed)
            return;
        m_multi = libcurl().curl_multi_init();
        libcurl().curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Impl::socketCallback);
        libcurl().curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        libcurl().curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Impl::timerCallback);
        libcurl().curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }

    void scheduleAdmit()
    {
        if (m_admitQueued)
            return;
        m_admitQueued = true;
        // Requests made by code a finished transfer just resumed (the event loop's own turn) go
        // to curl at the end of that turn, after every resumed coroutine has made its own: a
        // queued turn more would cost a wake-up of the loop per request.
        if (m_handingOver)
            return;
        QMetaObject::invokeMethod(
            this, [this] { admit(); }, Qt::QueuedConnection);
    }

    void admit()
    {
        m_admitQueued = false;
        int admitted = 0;
        while (!m_waiting.empty() && admitted < std::max(1, m_options.admitPerTurn)) {
            auto t = m_waiting.front();
            m_waiting.pop_front();
            if (t->finished)
                continue;
            if (libcurl().curl_multi_add_handle(m_multi, t->easy) != CURLM_OK) {
                t->finished = true;
                t->result = CURLE_FAILED_INIT;
                wake(t.get());
                continue;
            }
            t->added = true;
            m_active.insert(t);
            ++admitted;
        }
        if (!m_waiting.empty())
            scheduleAdmit();
        // Let curl start the admitted transfers now (a reused connection sends its request at
        // once) instead of a turn later on its zero timeout.
        if (admitted > 0)
            action(CURL_SOCKET_TIMEOUT, 0);
    }

    /// Called by the event loop only (a socket, curl's timer, the queued admission).
    void action(curl_socket_t fd, int events)
    {
        if (!m_multi)
            return;
        int running = 0;
        libcurl().curl_multi_socket_action(m_multi, fd, events, &running);
        collectFinished(Handover::Direct);
    }

    void collectFinished(Handover handover)
    {
        std::vector<std::shared_ptr<Transfer>> done;
        int left = 0;
        while (CURLMsg* msg = libcurl().curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            // The message dies with remove_handle: copy what we need first.
            CURL* easy = msg->easy_handle;
            const CURLcode result = msg->data.result;
            Transfer* raw = nullptr;
            libcurl().curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            libcurl().curl_multi_remove_handle(m_multi, easy);
            if (!raw)
                continue;
            std::shared_ptr<Transfer> t = raw->shared_from_this();
            m_active.erase(t);
            t->added = false;
            t->finished = true;
            t->result = result;
            libcurl().curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &t->requestSize);
            if (handover == Handover::Direct && !t->streaming)
                done.push_back(std::move(t));
            else
                wake(t.get());
        }
        // Outside curl now, and called by the event loop itself: the awaiting coroutines go on at
        // once instead of a turn later. (A queued hand-over already on its way does it instead.)
        if (done.empty())
            return;
        // Only the outermost hand-over admits in its turn: one that a direct admission led to
        // queues, so a chain of answers never nests deeper than one level.
        const bool outermost = !m_handingOver;
        const QPointer<Impl> alive(this); // a resumed caller may drop the last hold of the client
        m_handingOver = true;
        for (const auto& t : done) {
            if (t->dispatchQueued)
                continue;
            if (auto handle = std::exchange(t->waiter, {}))
                handle.resume();
        }
        if (!outermost || !alive)
            return;
        // Still handing over while admitting: what the admitted transfers' answers lead to is
        // queued, not admitted here in turn.
        if (m_admitQueued && !m_closed)
            admit();
        m_handingOver = false;
        if (m_admitQueued) {
            m_admitQueued = false;
            scheduleAdmit();
        }
    }

    static int socketCallback(CURL*, curl_socket_t fd, int what, void* userData, void* socketData)
    {
        auto* self = static_cast<Impl*>(userData);
        auto* watch = static_cast<SocketWatch*>(socketData);
        if (what == CURL_POLL_REMOVE) {
            // The socket goes back to the pool (or closes): its notifiers only stop watching.
            // They are kept for the descriptor, so the next request on a kept connection does
            // not make new ones and leave the old ones to a deferred deletion.
            auto it = self->m_sockets.find(fd);
            if (it != self->m_sockets.end()) {
                for (QSocketNotifier* n : {it->second->read.data(), it->second->write.data()}) {
                    if (n)
                        n->setEnabled(false);
                }
            }
            if (watch && self->m_multi)
                libcurl().curl_multi_assign(self->m_multi, fd, nullptr);
            return 0;
        }
        if (!watch) {
            auto it = self->m_sockets.find(fd);
            if (it != self->m_sockets.end()) {
                watch = it->second;
            } else {
                watch = new SocketWatch;
                self->m_sockets[fd] = watch;
            }
            libcurl().curl_multi_assign(self->m_multi, fd, watch);
        }
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        auto ensure = [self, fd](QPointer<QSocketNotifier>& slot, QSocketNotifier::Type type, int event) {
            if (!slot) {
                slot = new QSocketNotifier(static_cast<qintptr>(fd), type, self);
                QObject::connect(slot.data(), &QSocketNotifier::activated, self, [self, fd, event] { self->action(fd, event); });
            }
        };
        if (wantRead)
            ensure(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN);
        if (wantWrite)
            ensure(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT);
        if (watch->read)
            watch->read->setEnabled(wantRead);
        if (watch->write)
            watch->write->setEnabled(wantWrite);
        return 0;
    }

    static int timerCallback(CURLM*, long timeoutMs, void* userData)
    {
        auto* self = static_cast<Impl*>(userData);
        if (timeoutMs < 0)
            self->m_timer.stop();
        else
            self->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
        return 0;
    }

    static size_t headerCallback(char* data, size_t size, size_t count, void* userData)
    {
        auto* t = static_cast<Transfer*>(userData);
        const size_t n = size * count;
        // Read in place: only the name and value that are kept are copied.
        const QByteArrayView line = QByteArrayView(data, static_cast<qsizetype>(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new answer (after "100 Continue" or the like): start over.
            t->headers.clear();
            t->status = statusOf(line);
        } else if (line.isEmpty()) {
            if (t->status >= 200 || t->status == 0 || t->status == 101) {
                t->headersDone = true;
                if (t->streaming)
                    wakeFromCallback(t);
            }
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                t->headers.append({line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
        }
        return n;
    }

    /// The code of a status line ("HTTP/1.1 200 OK"): the second word as a number, 0 when none.
    static int statusOf(QByteArrayView line)
    {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            return 0;
        QByteArrayView code = line.sliced(space + 1);
        const qsizetype end = code.indexOf(' ');
        if (end >= 0)
            code = code.first(end);
        bool ok = false;
        const int status = code.toInt(&ok);
        return ok ? status : 0;
    }

    static size_t writeCallback(char* data, size_t size, size_t count, void* userData)
    {
        auto* t = static_cast<Transfer*>(userData);
        const size_t n = size * count;
        if (t->streaming) {
            // A reader that is behind holds the connection until it catches up; curl keeps the
            // chunk and hands it over again after the pause.
            if (t->buffered.size() >= kStreamBuffer) {
                t->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            t->buffered.append(data, static_cast<qsizetype>(n));
            wakeFromCallback(t);
            return n;
        }
        if (t->buffered.size() + static_cast<qint64>(n) > t->maxBody) {
            t->tooLarge = true;
            return 0; // aborts with CURLE_WRITE_ERROR
        }
        t->buffered.append(data, static_cast<qsizetype>(n));
        return n;
    }

    static void wakeFromCallback(Transfer* t) { t->owner->wake(t); }

    /// The address as curl takes it. Encoding costs about as much as a tenth of a whole request,
    /// and a client asks the same few addresses again and again: the last few are kept.
    const QByteArray& encoded(const QUrl& url)
    {
        for (const auto& [known, bytes] : m_encodedUrls)
            if (!bytes.isEmpty() && known == url)
                return bytes;
        auto& slot = m_encodedUrls[m_nextEncodedUrl];
        m_nextEncodedUrl = (m_nextEncodedUrl + 1) % m_encodedUrls.size();
        slot = {url, url.toEncoded()};
        return slot.second;
    }

private:
    HttpClientOptions m_options;
    CURLM* m_multi = nullptr;
    QTimer m_timer;
    std::map<curl_socket_t, SocketWatch*> m_sockets;
    static constexpr std::size_t kIdleHandles = 8;
    std::vector<CURL*> m_idleHandles;
    std::array<std::pair<QUrl, QByteArray>, 8> m_encodedUrls;
    std::size_t m_nextEncodedUrl = 0;
    std::deque<std::shared_ptr<Transfer>> m_waiting;
    std::set<std::shared_ptr<Transfer>> m_active;
    bool m_admitQueued = false;
    bool m_handingOver = false;
    bool m_closed = false;
};

// ---------------------------------------------------------------------------------------------
// The awaiting side

namespace {

class TransferWake {
public:
    explicit TransferWake(std::shared_ptr<Transfer> t)
        : m_t(std::move(t))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { m_t->waiter = handle; }
    void await_resume() const noexcept { }

private:
    std::shared_ptr<Transfer> m_t;
};

bool succeeded(const Transfer& t)
{
    return t.finished && !t.abortedAs && !t.tooLarge && t.result == CURLE_OK;
}

HttpError failureOf(const Transfer& t, const QUrl& url)
{
    const QString where = url.host();
    if (t.abortedAs) {
        switch (*t.abortedAs) {
        case HttpFailure::Timeout:
            return HttpError(HttpFailure::Timeout, QStringLiteral("deadline passed (%1)").arg(where));
        case HttpFailure::Cancelled:
            return HttpError(HttpFailure::Cancelled, QStringLiteral("cancelled (%1)").arg(where));
        default:
            return HttpError(*t.abortedAs, where);
        }
    }
    if (t.tooLarge || t.result == CURLE_FILESIZE_EXCEEDED)
        return HttpError(HttpFailure::TooLarge, QStringLiteral("answer too large (%1)").arg(where));
    QString text = QString::fromUtf8(libcurl().curl_easy_strerror(t.result));
    if (t.errorText[0])
        text += QStringLiteral(": ") + QString::fromUtf8(t.errorText);
    if (t.result == CURLE_OPERATION_TIMEDOUT)
        return HttpError(HttpFailure::Timeout, text);
    if (isTlsCode(t.result))
        return HttpError(HttpFailure::Tls, text);
    return HttpError(HttpFailure::Network, text);
}

/// Whether a failed attempt on one address may be repeated on the next one.
bool mayTryNext(const Transfer& t, bool idempotent)
{
    if (t.abortedAs || t.tooLarge)
        return false;
    switch (t.result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return t.requestSize == 0;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return t.requestSize == 0 || idempotent;
    default:
        return isTlsCode(t.result) && t.requestSize == 0;
    }
}

struct Exchange {
    std::shared_ptr<Transfer> transfer;
    std::shared_ptr<core::ScheduledCall> deadline;
    std::shared_ptr<void> cancelHook;
};

QCoro::Task<Exchange> exchange(std::shared_ptr<HttpClient::Impl> impl, HttpRequest request, bool streaming)
{
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw HttpError(HttpFailure::Network, QStringLiteral("unsupported address"));
    if (request.cancel && request.cancel->isCancelled())
        throw HttpError(HttpFailure::Cancelled, QStringLiteral("cancelled"));
    if (!curlCalls())
        throw HttpError(HttpFailure::Network, QStringLiteral("libcurl: ") + curlLoadError());

    core::Clock& clock = core::Clock::current();
    const qint64 deadlineAt = request.timeoutMs > 0 ? clock.monotonicMs() + request.timeoutMs : 0;
    auto remaining = [&] { return deadlineAt ? deadlineAt - clock.monotonicMs() : 0; };

    const QString host = request.url.host();
    QList<QHostAddress> addresses;
    ResilientDns* dns = impl->options().dns;
    const bool viaProxy = impl->options().useEnvironmentProxy && !environmentProxyFor(request.url).isEmpty();
    if (dns && impl->options().dnsForHttpsOnly && scheme != QLatin1String("https"))
        dns = nullptr;
    if (dns && QHostAddress(host).isNull() && !viaProxy) {
        auto resolving = core::SharedResult<QList<QHostAddress>>::start(dns->resolve(host));
        if (deadlineAt) {
            const bool inTime = co_await finishesWithin(resolving, std::max<qint64>(0, remaining()));
            if (!inTime)
                throw HttpError(HttpFailure::Timeout, QStringLiteral("name resolution of %1 took too long").arg(host));
        }
        addresses = co_await resolving;
        if (addresses.isEmpty())
            throw HttpError(HttpFailure::Network, QStringLiteral("Adres çözülemedi: ") + host);
    } else {
        addresses.append(QHostAddress()); // one attempt; curl (or the proxy) resolves
    }

    std::optional<HttpError> last;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (request.cancel && request.cancel->isCancelled())
            throw HttpError(HttpFailure::Cancelled, QStringLiteral("cancelled"));
        if (deadlineAt && remaining() <= 0)
            throw HttpError(HttpFailure::Timeout, QStringLiteral("deadline passed (%1)").arg(host));
        auto t = impl->makeTransfer(request, addresses.at(i), remaining(), streaming);
        Exchange ex;
        ex.transfer = t;
        std::weak_ptr<HttpClient::Impl> weakImpl = impl;
        std::weak_ptr<Transfer> weakTransfer = t;
        auto abortAs = [weakImpl, weakTransfer](HttpFailure reason) {
            auto engine = weakImpl.lock();
            auto transfer = weakTransfer.lock();
            if (engine && transfer)
                engine->abort(transfer, reason);
        };
        // On the real clock curl keeps the deadline itself (CURLOPT_TIMEOUT_MS, on the engine's
        // one timer) and reports it as a time-out; a clock of our own (the tests') needs its call.
        if (deadlineAt && &clock != &core::Clock::system())
            ex.deadline = clock.callAfter(remaining(), [abortAs] { abortAs(HttpFailure::Timeout); });
        if (request.cancel)
            ex.cancelHook = request.cancel->onCancel([abortAs] { abortAs(HttpFailure::Cancelled); });
        impl->start(t);
        while (!t->finished && !(streaming && t->headersDone))
            co_await TransferWake(t);
        if (succeeded(*t) || (streaming && t->headersDone && !t->finished))
            co_return ex;
        HttpError error = failureOf(*t, request.url);
        if (i + 1 < addresses.size() && mayTryNext(*t, request.idempotent())) {
            last = error;
            continue;
        }
        throw error;
    }
    throw last.value_or(HttpError(HttpFailure::Network, QStringLiteral("Bağlantı kurulamadı: ") + host));
}

QCoro::Task<HttpResponse> sendWith(std::shared_ptr<HttpClient::Impl> impl, HttpRequest request)
{
    Exchange ex = co_await exchange(impl, std::move(request), false);
    HttpResponse response;
    response.status = ex.transfer->status;
    response.headers = std::move(ex.transfer->headers); // the transfer has ended: nobody reads them there again
    response.body = std::move(ex.transfer->buffered);
    impl->recycle(*ex.transfer);
    co_return response;
}

} // namespace

struct HttpStream::State {
    std::shared_ptr<HttpClient::Impl> impl;
    Exchange exchange;
    QUrl url;
    qint64 limit = 0;
};

namespace {

QCoro::Task<std::unique_ptr<HttpStream>> openWith(std::shared_ptr<HttpClient::Impl> impl, HttpRequest request)
{
    const QUrl url = request.url;
    const qint64 limit = request.maxAnswerBytes > 0 ? request.maxAnswerBytes : impl->options().maxBodyBytes;
    Exchange ex = co_await exchange(impl, std::move(request), true);
    auto state = std::make_unique<HttpStream::State>();
    state->impl = impl;
    state->exchange = std::move(ex);
    state->url = url;
    state->limit = limit;
    co_return std::make_unique<HttpStream>(std::move(state));
}

QCoro::Task<std::optional<QByteArray>> nextOf(std::shared_ptr<HttpClient::Impl> impl, std::shared_ptr<Transfer> t, QUrl url)
{
    while (true) {
        if (!t->buffered.isEmpty()) {
            QByteArray chunk = std::exchange(t->buffered, {});
            impl->resume(t);
            co_return chunk;
        }
        if (t->finished) {
            if (succeeded(*t))
                co_return std::nullopt;
            throw failureOf(*t, url);
        }
        co_await TransferWake(t);
    }
}

QCoro::Task<QByteArray> readAllOf(std::shared_ptr<HttpClient::Impl> impl, std::shared_ptr<Transfer> t, QUrl url, qint64 limit)
{
    QByteArray all;
    while (auto chunk = co_await nextOf(impl, t, url)) {
        all += *chunk;
        if (all.size() > limit)
            throw HttpError(HttpFailure::TooLarge, QStringLiteral("answer too large (%1)").arg(url.host()));
    }
    co_return all;
}

} // namespace

HttpStream::HttpStream(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

HttpStream::~HttpStream()
{
    if (m_state && m_state->exchange.transfer)
        m_state->impl->abort(m_state->exchange.transfer, HttpFailure::Cancelled);
}

int HttpStream::status() const
{
    return m_state->exchange.transfer->status;
}

const HttpHeaders& HttpStream::headers() const
{
    return m_state->exchange.transfer->headers;
}

QByteArray HttpStream::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QCoro::Task<std::optional<QByteArray>> HttpStream::next()
{
    return nextOf(m_state->impl, m_state->exchange.transfer, m_state->url);
}

QCoro::Task<QByteArray> HttpStream::readAll()
{
    return readAllOf(m_state->impl, m_state->exchange.transfer, m_state->url, m_state->limit);
}

// ---------------------------------------------------------------------------------------------

HttpClient::HttpClient(HttpClientOptions options, QObject* parent)
    : QObject(parent)
    , d(new Impl(std::move(options)), [](Impl* engine) {
        // The last holder may be a coroutine resumed from the engine's own queued call.
        if (QCoreApplication::instance())
            engine->deleteLater();
        else
            delete engine;
    })
{
}

HttpClient::~HttpClient()
{
    // Transfers still running fail as cancelled; their coroutines keep the engine alive until
    // they have seen it. With nobody waiting, the connections close at once.
    if (d.use_count() == 1)
        d->closeConnections();
    else
        d->shutdown();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    return sendWith(d, std::move(request));
}

QCoro::Task<std::unique_ptr<HttpStream>> HttpClient::open(HttpRequest request)
{
    return openWith(d, std::move(request));
}

const HttpClientOptions& HttpClient::options() const
{
    return d->options();
}

void HttpClient::setConnectTimeoutMs(qint64 ms)
{
    d->options().connectTimeoutMs = ms;
}

int HttpClient::activeTransfers() const
{
    return d->activeCount();
}

} // namespace net
