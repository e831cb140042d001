/*
 * Turns a host name into addresses by trying sources in turn: a fresh cache entry, the system
 * resolver under a deadline, an older cache entry, and last the DNS-over-HTTPS servers. resolve()
 * answers literal addresses itself and passes names through m_inFlight to resolveOnce, which makes
 * these steps. Answers and the times of system failures live in a DnsState, which the running
 * coroutines share, so it stays alive until the last of them ends.
 */
#include "net/resilient_dns.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/json.h"
#include "net/http_client.h"
#include "net/within.h"

#include <QHostInfo>
#include <QPointer>
#include <QUrlQuery>

#include <coroutine>

#ifndef VELMORA_DOH_PRIMARY
// Both defaults name their server by address, so asking them needs no name lookup of its own. A
// build may define others; they must take "name" and "type" in the query and answer in JSON.
#define VELMORA_DOH_PRIMARY "https://1.1.1.1/dns-query"
#endif
#ifndef VELMORA_DOH_SECONDARY
#define VELMORA_DOH_SECONDARY "https://8.8.8.8/resolve"
#endif

namespace net {

struct DnsState {
    struct Entry {
        QList<QHostAddress> addresses;
        qint64 storedAtMs = 0;
    };
    ResilientDns::Settings settings;
    // Keyed by the host text exactly as given to resolve(); case is not folded here.
    QHash<QString, Entry> cache;
    // When the system resolver last failed, ran out of time or gave no address for a host. A later
    // success removes the entry.
    QHash<QString, qint64> systemFailures;
};

namespace {

/// The system resolver through `QHostInfo`, as an awaitable.
class HostLookup {
public:
    explicit HostLookup(QString host)
        : m_host(std::move(host))
        , m_state(std::make_shared<State>())
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        // The callback holds its own reference: resuming may end the coroutine and destroy this
        // HostLookup while the callback is still running.
        auto state = m_state;
        m_state->context = std::make_unique<QObject>();
        QHostInfo::lookupHost(m_host, m_state->context.get(), [state](const QHostInfo& info) {
            state->info = info;
            // The handle is taken out before the resume, so it can be used only once.
            if (auto h = std::exchange(state->handle, {}))
                h.resume();
        });
    }
    QHostInfo await_resume() { return m_state->info; }

private:
    struct State {
        std::coroutine_handle<> handle;
        QHostInfo info;
        std::unique_ptr<QObject> context;
    };
    QString m_host;
    std::shared_ptr<State> m_state;
};

QCoro::Task<QList<QHostAddress>> systemLookup(QString host)
{
    HostLookup lookup(host);
    const QHostInfo info = co_await lookup;
    if (info.error() != QHostInfo::NoError)
        throw HttpError(HttpFailure::Network, info.errorString());
    co_return info.addresses();
}

bool isFresh(const DnsState::Entry& entry, qint64 maxAgeMs, qint64 nowMs)
{
    // The limit itself is already too old: with a maximum age of 1000 ms, an entry stored at 5000
    // is fresh at 5999 and not at 6000.
    return nowMs - entry.storedAtMs < maxAgeMs;
}

void store(DnsState& state, const QString& host, const QList<QHostAddress>& addresses)
{
    state.cache.insert(host, {ipv4First(addresses), core::Clock::current().nowMs()});
}

// Asks the servers one after another and returns the first answer that holds an address. A failed
// request, a status other than 200, an unreadable answer and an empty one all lead to the next
// server; when none is left, it throws with the last failure's text. The requests set no deadline
// of their own, since resolveOnce bounds the whole round with kDohDeadlineMs.
QCoro::Task<QList<QHostAddress>> askDohServers(std::shared_ptr<DnsState> state, QString host)
{
    QString lastFailure = QStringLiteral("yanıt yok");
    for (const QString& endpoint : state->settings.dohEndpoints) {
        HttpClientOptions options;
        options.connectTimeoutMs = ResilientDns::kDohConnectTimeoutMs;
        options.trust = state->settings.trust;
        options.maxBodyBytes = 1 << 20;
        // `dns` stays null in the options, so this client uses curl's own resolver and cannot come
        // back into ResilientDns.
        HttpClient client(options);
        HttpRequest request;
        QUrl url(endpoint);
        // Started from the endpoint's own query, so parameters already in its address are kept.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("name"), host);
        query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
        url.setQuery(query);
        request.url = url;
        request.headers = {{"accept", "application/dns-json"}};
        try {
            const HttpResponse response = co_await client.send(request);
            if (response.status != 200)
                throw HttpError(HttpFailure::Network, QStringLiteral("DoH %1").arg(response.status));
            const QList<QHostAddress> addresses = parseDohAnswer(response.body);
            if (!addresses.isEmpty())
                co_return addresses;
        } catch (const std::exception& error) {
            lastFailure = QString::fromUtf8(error.what());
        }
    }
    throw HttpError(HttpFailure::Network, QStringLiteral("DNS-over-HTTPS başarısız: ") + lastFailure);
}

QCoro::Task<QList<QHostAddress>> resolveOnce(std::shared_ptr<DnsState> state, QString host)
{
    core::Clock& clock = core::Clock::current();
    if (auto it = state->cache.constFind(host); it != state->cache.constEnd() && isFresh(*it, ResilientDns::kFreshMs, clock.nowMs()))
        co_return it->addresses;

    const auto failed = state->systemFailures.constFind(host);
    // After a failure the system resolver is left out for kSystemSkipMs, so that further lookups
    // of this host need not wait for its deadline again.
    const bool skipSystem = failed != state->systemFailures.constEnd() && clock.nowMs() - *failed < ResilientDns::kSystemSkipMs;
    if (!skipSystem) {
        auto lookup = state->settings.systemLookup ? state->settings.systemLookup : ResilientDns::SystemLookup(&systemLookup);
        auto asked = core::SharedResult<QList<QHostAddress>>::start(lookup(host));
        QList<QHostAddress> answer;
        const bool inTime = co_await finishesWithin(asked, ResilientDns::kSystemDeadlineMs);
        if (inTime) {
            try {
                answer = co_await asked;
            } catch (...) {
                core::logDroppedFailure(u"system name lookup");
                answer.clear();
            }
        }
        if (!answer.isEmpty()) {
            state->systemFailures.remove(host);
            store(*state, host, answer);
            co_return state->cache.value(host).addresses;
        }
        // Reached after a timeout, an exception or an empty answer alike; all three start the skip
        // period.
        state->systemFailures.insert(host, clock.nowMs());
    }

    // Searched again rather than reusing the first result, because the cache may have changed
    // during the waits above. Returning an old entry does not renew its time, so the system
    // resolver gets another try once the skip period is over.
    if (auto it = state->cache.constFind(host); it != state->cache.constEnd() && isFresh(*it, ResilientDns::kUsableMs, clock.nowMs()))
        co_return it->addresses;

    auto viaDoh = core::SharedResult<QList<QHostAddress>>::start(askDohServers(state, host));
    const bool dohInTime = co_await finishesWithin(viaDoh, ResilientDns::kDohDeadlineMs);
    if (!dohInTime)
        throw HttpError(HttpFailure::Timeout, QStringLiteral("DNS-over-HTTPS zaman aşımı: ") + host);
    const QList<QHostAddress> addresses = co_await viaDoh;
    if (addresses.isEmpty())
        throw HttpError(HttpFailure::Network, QStringLiteral("Adres çözülemedi: ") + host);
    store(*state, host, addresses);
    // Read back from the cache because store() put the IPv4 addresses first; `addresses` still has
    // the server's order.
    co_return state->cache.value(host).addresses;
}

QCoro::Task<QList<QHostAddress>> literal(QHostAddress address)
{
    co_return QList<QHostAddress> {address};
}

} // namespace

// Throws on text that is nested too deeply or is not JSON, but returns an empty list when the JSON
// holds no usable record; askDohServers goes on to the next server in either case.
QList<QHostAddress> parseDohAnswer(const QByteArray& text)
{
    const std::string_view view(text.constData(), std::size_t(text.size()));
    if (core::nestedDeeperThan(view, core::kMaxJsonDepth))
        throw std::runtime_error("DNS answer nested too deeply");
    const Json decoded = Json::parse(view); // throws when not JSON
    QList<QHostAddress> addresses;
    if (!decoded.is_object())
        return addresses;
    const Json& answer = core::field(decoded, "Answer");
    if (!answer.is_array())
        return addresses;
    for (const Json& record : answer) {
        if (!record.is_object())
            continue;
        const Json& type = core::field(record, "type");
        const Json& data = core::field(record, "data");
        // Type 1 is an IPv4 address record. An answer may also list the aliases that led to it
        // (type 5), whose data is a name, and these are passed over.
        if (!type.is_number() || type.get<double>() != 1 || !data.is_string())
            continue;
        QHostAddress address;
        if (address.setAddress(QString::fromStdString(data.get<std::string>())))
            addresses.append(address);
    }
    return addresses;
}

// Keeps the order within each family: v6a, v4a, v6b, v4b becomes v4a, v4b, v6a, v6b.
QList<QHostAddress> ipv4First(const QList<QHostAddress>& addresses)
{
    QList<QHostAddress> ordered;
    for (const QHostAddress& a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            ordered.append(a);
    for (const QHostAddress& a : addresses)
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            ordered.append(a);
    return ordered;
}

ResilientDns::ResilientDns(Settings settings)
    : m_state(std::make_shared<DnsState>())
{
    m_state->settings = std::move(settings);
}

ResilientDns::~ResilientDns() = default;

QStringList ResilientDns::defaultDohEndpoints()
{
    return {QStringLiteral(VELMORA_DOH_PRIMARY), QStringLiteral(VELMORA_DOH_SECONDARY)};
}

ResilientDns& ResilientDns::instance()
{
    static ResilientDns shared(Settings {{}, defaultDohEndpoints(), {}});
    return shared;
}

QCoro::Task<QList<QHostAddress>> ResilientDns::resolve(QString host)
{
    const QHostAddress address(host);
    if (!address.isNull())
        return literal(address);
    auto state = m_state;
    // The lambda captures the state and not `this`, so a lookup under way does not reach back into
    // this object.
    return m_inFlight.run(host, [state, host] { return resolveOnce(state, host); });
}

// A lookup already under way still stores its answer, or its failure, after this call.
void ResilientDns::forget()
{
    m_state->cache.clear();
    m_state->systemFailures.clear();
}

} // namespace net
