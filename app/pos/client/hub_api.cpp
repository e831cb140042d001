/*
 * Sends the point-of-sale hub's requests over HTTP and turns each answer into typed models or an
 * `ApiException`. A public method picks a path, query, body and deadline and hands them to `send`,
 * which copies the object's settings into an `Exchange` for the `runExchange` coroutine. The
 * resulting task goes into one of the answer adapters, which converts the decoded JSON to a
 * record, list, job id or nothing. Failures are thrown in `runExchange` and pass through the
 * adapters unchanged. Address normalisation and the network options for hub clients live here too.
 */
#include "pos/client/hub_api.h"
#include "base/json.h"
#include "base/not_reached.h"

#include "cloud/answer_limits.h"
#include "net/http_client.h"
#include "net/resilient_dns.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace pos::client {

namespace {

// Limits the connection alone. The whole request has its own deadline, which may be longer, such
// as the 30 s of a set-up claim.
constexpr qint64 kHubConnectTimeoutMs = 8000;
constexpr int kDefaultHubPort = 7480;

// A status of 0 marks a failure without a usable HTTP answer, and `code` then tells the cases
// apart: TIMEOUT, NETWORK or the too-large code.
core::ApiException hubFailure(const QString& message, int status, const QString& code, Json details = Json::object())
{
    return core::ApiException(message, status, code, std::move(details));
}

// Gives nothing for an empty body, for one nested too deeply and for one that is not JSON, so
// callers cannot tell these three apart.
std::optional<Json> decodeBody(const QByteArray& body)
{
    if (body.isEmpty())
        return std::nullopt;
    // Strict UTF-8 is checked by the JSON parser itself (it refuses invalid sequences).
    const std::string_view view(body.constData(), std::size_t(body.size()));
    // The depth is measured on the raw text, before the parser builds a tree that deep.
    if (core::nestedDeeperThan(view, core::kMaxJsonDepth))
        return std::nullopt;
    // With exceptions switched off, the parser reports bad input as a discarded value, which must
    // be tested before the value is used.
    Json parsed = Json::parse(view, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

QString jobIdOf(const std::optional<Json>& answer)
{
    return answer ? readText(*answer, "jobId") : QString();
}

Json objectOf(const std::optional<Json>& answer)
{
    return answer ? wireObject(*answer) : Json::object();
}

// An answer without JSON becomes an empty list, the same as a hub that has no entries.
template <typename T>
QList<T> listOf(const std::optional<Json>& answer)
{
    if (!answer)
        return {};
    return wireList<T>([](const Json& element) { return T::fromJson(element); }, *answer);
}

// Everything a request needs from its `HubApi`, held by value. The coroutine owns this copy, so it
// never reaches back into the object that started it. The field order matters to the brace
// initialisation in `send`.
struct Exchange {
    QString base;
    std::shared_ptr<net::HttpClient> client;
    QString deviceId;
    std::optional<QString> token;
    qint64 timeoutMs = 0;
};

// Parameters are taken by value because they must live in the coroutine frame across the wait for
// the network. A reference could dangle once the caller has returned.
QCoro::Task<std::optional<Json>> runExchange(Exchange exchange, QByteArray method, QString path, HubApi::SendOptions options)
{
    QUrl url(exchange.base + path);
    if (!options.query.isEmpty()) {
        QUrlQuery query;
        // Keys and values are percent-encoded before they enter the query, so a separator inside a
        // value stays part of it: "a&b" travels as "a%26b" and does not begin a second parameter.
        for (const auto& [key, value] : options.query)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }

    net::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    // A body that is present is sent whatever the method is; without one there is no Content-Type
    // header either.
    if (options.body) {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = QByteArray::fromStdString(options.body->dump());
    }
    // A missing or empty token fails here with 401, before anything is sent. The exception reaches
    // the caller when it awaits the task. The device header is added together with the token, so
    // unauthenticated requests carry neither.
    if (options.authenticated) {
        if (!exchange.token || exchange.token->isEmpty())
            throw hubFailure(hubText::notPaired, 401, QStringLiteral("HUB_TOKEN_INVALID"));
        request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + exchange.token->toUtf8())));
        request.headers.append(qMakePair(QByteArray("X-Velmora-Device"), QByteArray(exchange.deviceId.toUtf8())));
    }
    // The deadline of the single request wins over the one given to the `HubApi` constructor.
    request.timeoutMs = options.timeoutMs.value_or(exchange.timeoutMs);
    request.cancel = core::CancellationToken::create();

    net::HttpResponse response;
    // Only the client's transport failures say the hub may be away. Anything else thrown on the
    // way is a fault of this program: it goes on as it is, so that no caller retries it or falls
    // back to the cloud as if the hub were unreachable.
    try {
        auto task = exchange.client->send(std::move(request));
        response = co_await std::move(task);
    } catch (const net::HttpError& error) {
        if (error.kind() == net::HttpFailure::Timeout)
            throw hubFailure(hubText::timeout, 0, QStringLiteral("TIMEOUT"));
        // The hub answered: it is not away, and asking again would only fetch the same bytes.
        if (error.kind() == net::HttpFailure::TooLarge)
            throw hubFailure(cloud::apiText::tooLarge, 0, core::kTooLargeCode);
        throw hubFailure(hubText::unreachable, 0, QStringLiteral("NETWORK"));
    }

    // Decoded once for both outcomes: a 2xx returns it as it is, even when it is nothing, and any
    // other status looks in it for a code and a message.
    std::optional<Json> decoded = decodeBody(response.body);
    if (response.status >= 200 && response.status <= 299)
        co_return decoded;

    Json details = decoded ? wireObject(*decoded) : Json::object();
    // Both texts are read out before `details` is moved into the exception below.
    const QString code = readText(details, "code");
    const std::optional<QString> plain = core::plainServerText(at(details, "message"));
    // The hub's own message is used when `plainServerText` yields one, otherwise the fixed text
    // for the status. For example, a 404 with an empty body gives the text of `hubStatusText(404)`
    // and empty details.
    throw hubFailure(plain.value_or(hubStatusText(response.status)), response.status, code, std::move(details));
}

const QRegularExpression& explicitPortPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*://(\[[^\]/]*\]|[^/:?#@\[\]]+):([0-9]+)(?:$|[/?#]))"));
    return pattern;
}

// ASCII letters, digits, dot and hyphen, plus the colon and brackets of IPv6 addresses. An
// underscore is refused, so "kasa_pc" is not an acceptable host.
bool isHostCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' || u == ':' || u == '[' || u == ']';
}

} // namespace

QString hubStatusText(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("Ana bilgisayar bağlantısı yenilenmeli.");
    case 403:
        return QStringLiteral("Bu işlem için yetkiniz yok.");
    case 404:
        return QStringLiteral("Kayıt bulunamadı.");
    case 409:
        return QStringLiteral("İşlem ana bilgisayarda kabul edilmedi.");
    case 413:
        return QStringLiteral("Gönderilen bilgi çok büyük.");
    default:
        break;
    }
    // Reached by every status without a case above: 500 and higher blame the hub, the rest, such
    // as 400 or 422, get the general text.
    if (status >= 500)
        return QStringLiteral("Ana bilgisayar şu an yanıt veremiyor.");
    return QStringLiteral("İşlem tamamlanamadı.");
}

std::optional<QString> normalizeHubAddress(const QString& input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool schemeless = false;
    if (!text.contains(QStringLiteral("://"))) {
        text.prepend(QStringLiteral("http://"));
        schemeless = true;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() || text.contains(QLatin1Char('@')))
        return std::nullopt;
    for (QChar c : host) {
        if (!isHostCharacter(c))
            return std::nullopt;
    }
    // The URI parser turns a host with other letters into its ASCII-compatible form: look at the
    // host as written too.
    const qsizetype authorityStart = text.indexOf(QStringLiteral("://")) + 3;
    // Scans the authority as typed, up to the first "/", "?" or "#", and refuses anything outside
    // ASCII.
    for (qsizetype i = authorityStart; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }

    QString path = url.path(QUrl::FullyEncoded);
    // One trailing slash is dropped, so "/" counts as no path. With two, as in "/prefix//", one is
    // left over and the segment pattern refuses it.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty()) {
        if (scheme != QLatin1String("https"))
            return std::nullopt;
        static const QRegularExpression segments(QStringLiteral(R"(^(/[A-Za-z0-9._~\-]+)+$)"));
        if (!segments.match(path).hasMatch())
            return std::nullopt;
        const QStringList parts = path.mid(1).split(QLatin1Char('/'));
        // The pattern allows dots in a segment, so "." and ".." would pass it. They are refused
        // here because they would step through the path instead of naming a part of it.
        for (const QString& part : parts) {
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return std::nullopt;
        }
    }

    // The port comes from the first source that has one: the digits as written, the parsed URL,
    // the hub's default for an address without scheme, the scheme's default.
    qint64 port = -1;
    const QRegularExpressionMatch spelled = explicitPortPattern().match(text);
    if (spelled.hasMatch()) {
        const QString digits = spelled.captured(2);
        // Limiting the length first keeps the conversion within range. Leading zeros vanish in it,
        // so "007480" gives 7480.
        if (digits.size() > 6)
            return std::nullopt;
        port = digits.toLongLong();
    } else if (url.port() != -1) {
        port = url.port();
    } else if (schemeless) {
        port = kDefaultHubPort;
    } else {
        port = scheme == QLatin1String("https") ? 443 : 80;
    }
    // Refuses 0 as well as values such as 65536 that do not fit a TCP port.
    if (port < 1 || port > 65535)
        return std::nullopt;

    // `QUrl::host` returns an IPv6 address without its brackets. They are put back, since
    // "fe80::1:7480" would not show where the address ends and the port begins.
    const QString lowerHost = host.toLower();
    const QString shownHost = lowerHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + lowerHost + QLatin1Char(']') : lowerHost;
    return scheme + QStringLiteral("://") + shownHost + QLatin1Char(':') + QString::number(port) + path;
}

// Looks only at the beginning of the text, ignoring leading spaces and letter case, and does not
// check that the rest is a usable address.
bool isPublicHubAddress(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start).toLower().startsWith(QLatin1String("https://"));
}

HubPairResult HubPairResult::fromJson(const Json& json, bool withInfo)
{
    HubPairResult result;
    result.deviceToken = readText(json, "deviceToken");
    result.me = readRecord<PosHubMe>(json, "me");
    // `info` stays empty unless the caller asks for it: `setupClaim` does, `pair` does not.
    if (withInfo)
        result.info = readRecordOrNull<PosHubInfo>(json, "info");
    return result;
}

QString HubPairResult::toString() const
{
    return QStringLiteral("HubPairResult(userId: ") + me.userId + QLatin1Char(')');
}

HubApi::HubApi(QString address, std::shared_ptr<net::HttpClient> client, QString deviceId, std::optional<QString> deviceToken, qint64 timeoutMs)
    : m_base(std::move(address))
    , m_client(std::move(client))
    , m_deviceId(std::move(deviceId))
    , m_deviceToken(std::move(deviceToken))
    , m_timeoutMs(timeoutMs)
{
    // Request paths begin with "/", so a base that kept its slash would produce "//hub/v1/info".
    if (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

// A slash inside an identifier is encoded too: "a/b" becomes "a%2Fb" and cannot turn into two path
// segments.
QString HubApi::pathSegment(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Not a coroutine itself: it copies the members and returns the task of `runExchange`, which
// therefore does not depend on this object's lifetime.
QCoro::Task<std::optional<Json>> HubApi::send(QByteArray method, QString path, SendOptions options) const
{
    Exchange exchange {m_base, m_client, m_deviceId, m_deviceToken, m_timeoutMs};
    return runExchange(std::move(exchange), std::move(method), std::move(path), std::move(options));
}

// The default options mean an authenticated request without body or query, under the deadline
// given to the constructor.
QCoro::Task<std::optional<Json>> HubApi::send(QByteArray method, QString path) const
{
    return send(std::move(method), std::move(path), SendOptions {});
}

// The wrappers copy what they need before the first suspension: a HubApi may be dropped while
// its requests are still in flight.
namespace {

// Like the other adapters, takes the request's task by value, so the adapter's frame owns the
// request while it waits. An answer without JSON becomes an empty object.
QCoro::Task<Json> objectAnswer(QCoro::Task<std::optional<Json>> task)
{
    const std::optional<Json> answer = co_await std::move(task);
    co_return objectOf(answer);
}

template <typename T>
QCoro::Task<QList<T>> listAnswer(QCoro::Task<std::optional<Json>> task)
{
    const std::optional<Json> answer = co_await std::move(task);
    co_return listOf<T>(answer);
}

// The job id is empty when the hub answered 2xx without JSON, so a caller that needs the id has to
// check for that.
QCoro::Task<QString> jobAnswer(QCoro::Task<std::optional<Json>> task)
{
    const std::optional<Json> answer = co_await std::move(task);
    co_return jobIdOf(answer);
}

// The answer is dropped but still awaited, so a failed request throws to the caller.
QCoro::Task<void> ignoredAnswer(QCoro::Task<std::optional<Json>> task)
{
    co_await std::move(task);
}

// `T::fromJson` receives an empty object when the answer had no JSON; what that yields is up to
// the model.
template <typename T>
QCoro::Task<T> recordAnswer(QCoro::Task<std::optional<Json>> task)
{
    const std::optional<Json> answer = co_await std::move(task);
    co_return T::fromJson(objectOf(answer));
}

QCoro::Task<HubPairResult> pairAnswer(QCoro::Task<std::optional<Json>> task, bool withInfo)
{
    const std::optional<Json> answer = co_await std::move(task);
    co_return HubPairResult::fromJson(objectOf(answer), withInfo);
}

QCoro::Task<HubSetupInfo> setupAnswer(QCoro::Task<std::optional<Json>> task)
{
    const std::optional<Json> answer = co_await std::move(task);
    const Json object = objectOf(answer);
    co_return HubSetupInfo {readText(object, "installId"), readText(object, "version")};
}

// For the requests that work before the device has a token: `info`, `setupInfo`, `setupClaim` and
// `pair`. A `HubApi` built without a token can use just these.
HubApi::SendOptions unauthenticated(std::optional<Json> body = std::nullopt, std::optional<qint64> timeoutMs = std::nullopt)
{
    HubApi::SendOptions options;
    options.authenticated = false;
    options.body = std::move(body);
    options.timeoutMs = timeoutMs;
    return options;
}

// An empty query is allowed and leaves the URL without a query part.
HubApi::SendOptions withQuery(HubQuery query)
{
    HubApi::SendOptions options;
    options.query = std::move(query);
    return options;
}

// Without a deadline of its own the request falls back to the one of the `HubApi`.
HubApi::SendOptions withBody(Json body, std::optional<qint64> timeoutMs = std::nullopt)
{
    HubApi::SendOptions options;
    options.body = std::move(body);
    options.timeoutMs = timeoutMs;
    return options;
}

} // namespace

// Sets no deadline of its own, so the constructor's value applies. Discovery relies on this to
// give local and public probes different time limits.
QCoro::Task<PosHubInfo> HubApi::info() const
{
    return recordAnswer<PosHubInfo>(send("GET", QStringLiteral("/hub/v1/info"), unauthenticated()));
}

QCoro::Task<HubSetupInfo> HubApi::setupInfo() const
{
    return setupAnswer(send("GET", QStringLiteral("/hub/v1/setup/info"), unauthenticated()));
}

// The device id goes into the body because an unauthenticated request carries no device header.
QCoro::Task<HubPairResult> HubApi::setupClaim(QString deviceName, QString hubName, PosDevicePlatform platform, QString registrationTicket) const
{
    Json body = newObject(5);
    put(body, "registrationTicket", registrationTicket);
    put(body, "hubName", hubName);
    put(body, "deviceId", m_deviceId);
    put(body, "deviceName", deviceName);
    put(body, "platform", platform);
    return pairAnswer(send("POST", QStringLiteral("/hub/v1/setup/claim"), unauthenticated(std::move(body), kSetupClaimTimeoutMs)), true);
}

QCoro::Task<HubPairResult> HubApi::pair(QString deviceName, QString pairTicket, PosDevicePlatform platform) const
{
    Json body = newObject(4);
    put(body, "pairTicket", pairTicket);
    put(body, "deviceId", m_deviceId);
    put(body, "deviceName", deviceName);
    put(body, "platform", platform);
    return pairAnswer(send("POST", QStringLiteral("/hub/v1/pair"), unauthenticated(std::move(body), kPairTimeoutMs)), false);
}

QCoro::Task<PosBootstrap> HubApi::bootstrap() const
{
    SendOptions options;
    options.timeoutMs = kBootstrapTimeoutMs;
    return recordAnswer<PosBootstrap>(send("GET", QStringLiteral("/hub/v1/bootstrap"), std::move(options)));
}

// An expected version that is not given is left out of the body altogether, not sent as null.
QCoro::Task<PosCommandResult> HubApi::command(QString commandId, std::optional<qint64> expectedVersion, Json payload,
                                              std::optional<qint64> targetExpectedVersion, PosOpType type, std::optional<qint64> timeoutMs) const
{
    Json body = newObject(5);
    put(body, "commandId", commandId);
    put(body, "type", type);
    if (expectedVersion)
        put(body, "expectedVersion", *expectedVersion);
    if (targetExpectedVersion)
        put(body, "targetExpectedVersion", *targetExpectedVersion);
    putJson(body, "payload", std::move(payload));
    return recordAnswer<PosCommandResult>(
        send("POST", QStringLiteral("/hub/v1/commands"), withBody(std::move(body), timeoutMs.value_or(kCommandTimeoutMs))));
}

QCoro::Task<PosHubSyncStatus> HubApi::syncStatus() const
{
    return recordAnswer<PosHubSyncStatus>(send("GET", QStringLiteral("/hub/v1/sync-status")));
}

QCoro::Task<QList<PosKitchenTicket>> HubApi::kitchen(std::optional<QString> stationId) const
{
    HubQuery query;
    if (stationId)
        query.append({QStringLiteral("stationId"), *stationId});
    return listAnswer<PosKitchenTicket>(send("GET", QStringLiteral("/hub/v1/kitchen"), withQuery(std::move(query))));
}

QCoro::Task<QList<PosShift>> HubApi::shifts(std::optional<QString> businessDate) const
{
    HubQuery query;
    if (businessDate)
        query.append({QStringLiteral("businessDate"), *businessDate});
    return listAnswer<PosShift>(send("GET", QStringLiteral("/hub/v1/shifts"), withQuery(std::move(query))));
}

QCoro::Task<PosDaySummary> HubApi::daySummary(QString businessDate) const
{
    return recordAnswer<PosDaySummary>(
        send("GET", QStringLiteral("/hub/v1/day-summary"), withQuery({{QStringLiteral("businessDate"), businessDate}})));
}

QCoro::Task<QList<PosDayClosure>> HubApi::dayClosures() const
{
    return listAnswer<PosDayClosure>(send("GET", QStringLiteral("/hub/v1/day-closures")));
}

QCoro::Task<PosSalesReport> HubApi::salesReport(QString businessDate) const
{
    return recordAnswer<PosSalesReport>(
        send("GET", QStringLiteral("/hub/v1/reports/sales"), withQuery({{QStringLiteral("businessDate"), businessDate}})));
}

// The date is optional but the limit of 8 is always sent, after the date when there is one.
QCoro::Task<PosTopProducts> HubApi::topProducts(std::optional<QString> businessDate) const
{
    HubQuery query;
    if (businessDate)
        query.append({QStringLiteral("businessDate"), *businessDate});
    query.append({QStringLiteral("limit"), QStringLiteral("8")});
    return recordAnswer<PosTopProducts>(send("GET", QStringLiteral("/hub/v1/reports/top-products"), withQuery(std::move(query))));
}

// Asks for at most 50 movements, without any parameter for a further page.
QCoro::Task<PosStockMovementPage> HubApi::stockMovements(QString stockItemId) const
{
    return recordAnswer<PosStockMovementPage>(
        send("GET", QStringLiteral("/hub/v1/stock/movements"),
             withQuery({{QStringLiteral("stockItemId"), stockItemId}, {QStringLiteral("limit"), QStringLiteral("50")}})));
}

QCoro::Task<QList<PosHubDevice>> HubApi::devices() const
{
    return listAnswer<PosHubDevice>(send("GET", QStringLiteral("/hub/v1/devices")));
}

QCoro::Task<void> HubApi::revokeDevice(QString deviceRecordId) const
{
    return ignoredAnswer(send("POST", QStringLiteral("/hub/v1/devices/") + pathSegment(deviceRecordId) + QStringLiteral("/revoke")));
}

// Tells the hub only. The token held by this object stays as it was, so forgetting it is left to
// the caller.
QCoro::Task<void> HubApi::unpair() const
{
    return ignoredAnswer(send("POST", QStringLiteral("/hub/v1/unpair")));
}

// A coroutine in its own right, unlike its neighbours. `send` has copied the members before the
// first suspension, and afterwards only the local `object` is used, so the `HubApi` may be gone by
// then.
QCoro::Task<QList<PosLocalPrinter>> HubApi::localPrinters() const
{
    auto task = objectAnswer(send("GET", QStringLiteral("/hub/v1/printers/local")));
    const Json object = co_await std::move(task);
    co_return readList<PosLocalPrinter>(object, "printers");
}

QCoro::Task<QString> HubApi::testPrinter(QString printerId) const
{
    return jobAnswer(send("POST", QStringLiteral("/hub/v1/printers/") + pathSegment(printerId) + QStringLiteral("/test")));
}

QCoro::Task<QString> HubApi::openDrawer() const
{
    return jobAnswer(send("POST", QStringLiteral("/hub/v1/print/drawer")));
}

QCoro::Task<QString> HubApi::printShift(QString shiftId) const
{
    Json body = newObject(1);
    put(body, "shiftId", shiftId);
    return jobAnswer(send("POST", QStringLiteral("/hub/v1/print/shift"), withBody(std::move(body))));
}

QCoro::Task<QString> HubApi::printDay(QString businessDate) const
{
    Json body = newObject(1);
    put(body, "businessDate", businessDate);
    return jobAnswer(send("POST", QStringLiteral("/hub/v1/print/day"), withBody(std::move(body))));
}

QCoro::Task<QString> HubApi::retryPrintJob(QString jobId) const
{
    return jobAnswer(send("POST", QStringLiteral("/hub/v1/print-jobs/") + pathSegment(jobId) + QStringLiteral("/retry")));
}

QCoro::Task<void> HubApi::confirmClock(QDateTime shownTime) const
{
    Json body = newObject(1);
    put(body, "shownTime", formatInstant(shownTime));
    return ignoredAnswer(send("POST", QStringLiteral("/hub/v1/clock/confirm"), withBody(std::move(body))));
}

// No ownership of `dns` is taken: a resolver passed in must outlive the clients made with these
// options. Null selects the application's instance.
net::HttpClientOptions hubIoOptions(net::ResilientDns* dns, std::shared_ptr<net::TlsTrust> trust)
{
    // The application's trust store and, for "https" hubs, the resilient resolver. A hub of the
    // local network is reached directly: its computer's name ("kasa-pc", "kasa-pc.local") means
    // nothing to public resolvers, and one failed lookup while that computer restarts must not
    // keep the system's resolver from being asked again at the next discovery.
    net::HttpClientOptions options;
    options.connectTimeoutMs = kHubConnectTimeoutMs;
    options.trust = std::move(trust);
    options.dns = dns ? dns : &net::ResilientDns::instance();
    options.dnsForHttpsOnly = true;
    return options;
}

std::shared_ptr<net::HttpClient> createHubIoClient(net::ResilientDns* dns, std::shared_ptr<net::TlsTrust> trust)
{
    return std::make_shared<net::HttpClient>(hubIoOptions(dns, std::move(trust)));
}

std::shared_ptr<net::HttpClient> createHubHttpClient()
{
    return createHubIoClient();
}

} // namespace pos::client
