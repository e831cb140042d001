#include "cloud/api.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/not_reached.h"
#include "cloud/answer_limits.h"
#include "cloud/answer_reading.h"
#include "cloud/session_vault.h"
#include "net/desktop_http.h"
#include "net/http_client.h"
#include "net/network_trace.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

#ifndef VELMORA_API_BASE
#define VELMORA_API_BASE ""
#endif

namespace cloud {

namespace {

QCoro::Task<void> completed()
{
    co_return;
}

/// The parsed address of `text`. Most requests ask for the few paths a screen polls, and parsing
/// costs more than a tenth of a request; the ones that name a record pass by once, so the table
/// starts over when full instead of tracking what was used last.
QUrl addressOf(const QString& text)
{
    constexpr qsizetype kKept = 64;
    thread_local QHash<QString, QUrl> known;
    if (auto it = known.constFind(text); it != known.constEnd())
        return *it;
    if (known.size() >= kKept)
        known.clear();
    return *known.insert(text, QUrl(text));
}

/// Throws when the API object went away while a call waited.
void ensureAlive(const QPointer<Api>& self)
{
    if (!self)
        throw core::ApiException(core::apiText::sessionChanged, 401);
}

} // namespace

Api::Api(Options options, QObject* parent)
    : QObject(parent)
    , m_baseUrl(options.baseUrl ? *options.baseUrl : defaultBaseUrl())
    , m_client(options.client ? options.client : net::createDesktopHttpClient(8000))
    , m_vault(options.vault ? options.vault : std::shared_ptr<SessionVault>(createVault()))
    , m_persistChain(core::SharedResult<void>::start(completed()))
{
}

Api::~Api() = default;

QString Api::defaultBaseUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_API_BASE").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(VELMORA_API_BASE);
}

Json Api::user() const
{
    return m_session ? core::objAt(*m_session, "user") : Json::object();
}

Json Api::tokens() const
{
    return m_session ? core::objAt(*m_session, "tokens") : Json::object();
}

// ---------------------------------------------------------------------------------------------
// One exchange

// Each answer is bounded by the limit of what its read carries (`answerLimitFor`); a larger one
// fails with "Sunucunun yanıtı çok büyük." and the code "TOO_LARGE". Large answers are parsed on
// a worker thread (`readAnswerJson`); nothing here touches the object after that wait.
QCoro::Task<Json> Api::raw(QString path, QString method, std::optional<Json> body, std::optional<QString> token, std::optional<QString> key)
{
    if (!configured())
        throw core::ApiException(core::apiText::baseMissing, 0, QStringLiteral("API_BASE_MISSING"));
    net::NetworkTrace trace(method, path);

    net::HttpRequest request;
    request.method = method.toUtf8();
    request.url = addressOf(m_baseUrl + path);
    // Literals, not texts copied per request: every call sends these.
    request.headers.reserve(5);
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("x-velmora-app"), QByteArrayLiteral("restaurant-v2")}};
    if (token)
        request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
    if (key)
        request.headers.append({QByteArrayLiteral("Idempotency-Key"), key->toUtf8()});
    if (body)
        request.body = QByteArray::fromStdString(body->dump());
    request.timeoutMs = method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0 ? kGetDeadlineMs : kWriteDeadlineMs;
    request.maxAnswerBytes = answerLimitFor(path);

    std::shared_ptr<net::HttpClient> client = m_client;
    net::HttpResponse response;
    std::optional<net::HttpFailure> failure;
    QString transportReason; // the transport's own words (host and port, no path), for the trace only
    try {
        response = co_await client->send(std::move(request));
    } catch (const net::HttpError& error) {
        failure = error.kind();
        transportReason = error.detail();
    }
    if (failure) {
        switch (*failure) {
        case net::HttpFailure::Timeout:
            trace.mark(QStringLiteral("timeout"));
            throw core::ApiException(core::apiText::timeout, 0, QStringLiteral("TIMEOUT"));
        case net::HttpFailure::Tls:
            trace.mark(QStringLiteral("tls-error"));
            throw core::ApiException(core::apiText::tls, 0, QStringLiteral("TLS"));
        case net::HttpFailure::TooLarge:
            // Not a lost answer: sending the read again would only fetch the same bytes.
            trace.mark(QStringLiteral("too-large"));
            throw core::ApiException(apiText::tooLarge, 0, core::kTooLargeCode);
        default:
            trace.mark(QStringLiteral("network-error"), std::nullopt, transportReason);
            throw core::ApiException(core::apiText::network, 0, QStringLiteral("NETWORK"));
        }
    }
    trace.mark(QStringLiteral("headers"), response.status);
    trace.mark(QStringLiteral("body"), response.status);

    const int status = response.status;
    const QByteArray contentType = response.header(QByteArrayLiteral("Content-Type"));
    Json decoded;
    if (response.body.size() <= kInlineAnswerBytes) {
        decoded = readAnswerJsonNow(response.body, contentType);
    } else {
        auto reading = readAnswerJson(std::move(response.body), contentType);
        decoded = co_await std::move(reading);
    }
    if (status >= 200 && status <= 299) {
        if (decoded.is_object() && decoded.contains("data"))
            co_return std::move(decoded["data"]);
        co_return decoded;
    }
    const Json answer = core::obj(decoded);
    QStringList messages;
    const Json& message = core::field(answer, "message");
    if (message.is_array()) {
        for (const Json& part : message)
            if (auto plain = core::plainServerText(part))
                messages.append(*plain);
    } else if (auto plain = core::plainServerText(message)) {
        messages.append(*plain);
    }
    const QString shown = messages.isEmpty() ? core::statusText(status) : messages.join(QLatin1Char('\n'));
    throw core::ApiException(shown, status, core::textAt(answer, "code"), answer);
}

// ---------------------------------------------------------------------------------------------
// The authenticated call

QCoro::Task<Json> Api::sendWithRetry(QString path, QString method, std::optional<Json> body, QString token, std::optional<QString> key)
{
    QPointer<Api> self(this);
    bool again = false;
    try {
        co_return co_await raw(path, method, body, token, key);
    } catch (const core::ApiException& error) {
        // Reads are sent once more after a lost answer; writes never (their key covers repeats).
        again = method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0
                && (error.code() == QLatin1String("TIMEOUT") || error.code() == QLatin1String("NETWORK"));
        if (!again)
            throw;
    }
    ensureAlive(self);
    co_return co_await raw(path, method, body, token, key);
}

QCoro::Task<Json> Api::request(QString path, QString method, std::optional<Json> body, std::optional<QString> key)
{
    QPointer<Api> self(this);
    const quint64 generation = m_generation;
    // Nearly every call finds a fresh token: taken as it is, without a call that could wait.
    QString token;
    if (m_session && accessTokenFresh(*m_session)) {
        token = core::textAt(core::field(*m_session, "tokens"), "accessToken");
    } else {
        token = co_await accessToken();
        ensureAlive(self);
    }

    std::optional<Json> result;
    try {
        result = co_await sendWithRetry(path, method, body, token, key);
    } catch (const core::ApiException& error) {
        if (!self || error.statusCode() != 401 || !m_session || m_generation != generation)
            throw;
    }
    ensureAlive(self);
    if (result) {
        if (m_generation != generation)
            throw core::ApiException(core::apiText::sessionChanged, 401);
        co_return std::move(*result);
    }

    // 401: one shared refresh, then one more send with the new token. When a refresh ended while
    // this request was out, the token it was refused for is already replaced: it is sent again with
    // the new one instead of rotating the tokens a second time.
    if ((m_refreshInFlight && !m_refreshInFlight->isDone()) || core::textAt(tokens(), "accessToken") == token)
        co_await refresh();
    ensureAlive(self);
    const QString renewed = core::textAt(tokens(), "accessToken");
    std::optional<core::ApiException> refused;
    try {
        result = co_await sendWithRetry(path, method, body, renewed, key);
    } catch (const core::ApiException& error) {
        if (!self || error.statusCode() != 401 || m_generation != generation)
            throw;
        refused = error;
    }
    ensureAlive(self);
    if (refused) {
        // A 401 that survives a refresh: the session is gone.
        co_await endSession(core::apiText::sessionClosed);
        throw *refused;
    }
    if (m_generation != generation)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    co_return std::move(*result);
}

QCoro::Task<Json> Api::get(QString path)
{
    return request(std::move(path));
}

std::function<QCoro::Task<Json>(QString)> Api::getter()
{
    QPointer<Api> self(this);
    return [self](QString path) -> QCoro::Task<Json> {
        if (!self)
            throw core::ApiException(core::apiText::sessionChanged, 401);
        return self->get(std::move(path));
    };
}

namespace {

/// The instant an expiry text names (ms since the epoch), nothing when it names none. Every request
/// asks about the same text until the token changes: the last text read and its instant are kept
/// (per thread, as clients live on the thread that made them).
std::optional<qint64> expiryMsOf(const QString& text)
{
    thread_local QString lastText;
    thread_local std::optional<qint64> lastMs;
    if (text != lastText) {
        const QDateTime expires = QDateTime::fromString(text, Qt::ISODateWithMs);
        lastText = text;
        lastMs = expires.isValid() ? std::optional<qint64>(expires.toMSecsSinceEpoch()) : std::nullopt;
    }
    return lastMs;
}

} // namespace

bool Api::accessTokenFresh(const Json& session) const
{
    const std::optional<qint64> expiresMs = expiryMsOf(core::textAt(core::field(session, "tokens"), "accessTokenExpiresAt"));
    return expiresMs && *expiresMs > core::Clock::current().nowMs() + kRefreshMarginMs;
}

QCoro::Task<QString> Api::accessToken()
{
    QPointer<Api> self(this);
    if (!m_session)
        throw core::ApiException(core::apiText::sessionClosed, 401);
    if (!accessTokenFresh(*m_session)) {
        co_await refresh();
        ensureAlive(self);
        if (!m_session)
            throw core::ApiException(core::apiText::sessionClosed, 401);
    }
    co_return core::textAt(core::field(*m_session, "tokens"), "accessToken");
}

// ---------------------------------------------------------------------------------------------
// The shared refresh

QCoro::Task<void> Api::refresh()
{
    QPointer<Api> self(this);
    if (!m_refreshInFlight || m_refreshInFlight->isDone()) {
        if (!m_session)
            throw core::ApiException(core::apiText::signInNeeded, 401);
        // Desktop hosts have no lock shared between instances: the refresh simply runs.
        m_refreshInFlight = core::SharedResult<void>::start(refreshLocked(m_generation));
    }
    const core::SharedResult<void> flight = *m_refreshInFlight;
    std::exception_ptr failure;
    try {
        co_await flight;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && m_refreshInFlight && m_refreshInFlight->sameAs(flight))
        m_refreshInFlight.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Api::refreshLocked(quint64 generation)
{
    QPointer<Api> self(this);
    if (!m_session || m_generation != generation)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    Json base = *m_session;

    // Another instance sharing the secret store may have refreshed first.
    std::optional<Json> newer = co_await newerStoredSession(base);
    ensureAlive(self);
    if (!m_session || m_generation != generation)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    if (newer) {
        m_session = *newer;
        if (accessTokenFresh(*newer))
            co_return;
        base = *newer;
    }

    Json answer;
    std::optional<core::ApiException> refused;
    try {
        Json body = Json::object();
        body["refreshToken"] = core::toStd(core::textAt(core::objAt(base, "tokens"), "refreshToken"));
        answer = co_await raw(QStringLiteral("/auth/refresh"), QStringLiteral("POST"), body);
    } catch (const core::ApiException& error) {
        if (!self || (error.statusCode() != 401 && error.statusCode() != 403) || m_generation != generation)
            throw;
        refused = error;
    }
    ensureAlive(self);
    if (refused) {
        std::optional<Json> stored = co_await newerStoredSession(m_session ? *m_session : base);
        ensureAlive(self);
        if (stored && m_generation == generation) {
            m_session = *stored;
            co_return;
        }
        // The server no longer knows the refresh token (a new server, a revoked sign-in).
        co_await endSession(core::apiText::sessionClosed);
        throw *refused;
    }
    if (!m_session || m_generation != generation)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    Json renewed = base;
    renewed["tokens"] = answer;
    m_session = renewed;
    co_await persist(generation, QString::fromStdString(renewed.dump()));
}

// ---------------------------------------------------------------------------------------------
// Keeping the session

QCoro::Task<void> Api::persist(quint64 generation, std::optional<QString> text)
{
    core::SharedResult<void> previous = m_persistChain;
    m_persistChain = core::SharedResult<void>::start(persistStep(previous, generation, std::move(text)));
    const core::SharedResult<void> step = m_persistChain;
    co_await step;
}

QCoro::Task<void> Api::persistStep(core::SharedResult<void> previous, quint64 generation, std::optional<QString> text)
{
    QPointer<Api> self(this);
    try {
        co_await previous;
    } catch (...) {
        // An earlier write's failure does not stop later ones; its caller had it too.
        core::logDroppedFailure(u"earlier session write");
    }
    if (!self || m_generation != generation)
        co_return; // a write of an older session is skipped
    std::shared_ptr<SessionVault> vault = m_vault;
    try {
        co_await vault->write(text);
    } catch (const std::exception&) {
        // The secret store could not keep it: the session lives on in memory for this run and
        // is never written anywhere else.
        qWarning("The secure store could not keep the session; it stays in memory until the application closes.");
    }
}

QCoro::Task<std::optional<Json>> Api::newerStoredSession(Json current)
{
    std::shared_ptr<SessionVault> vault = m_vault;
    std::optional<QString> text;
    try {
        text = co_await vault->read();
    } catch (...) {
        // The session in memory stays the one in use.
        core::logDroppedFailure(u"reading the stored session");
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    const Json stored = core::obj(core::parseJson(text->toStdString()));
    const QString storedRefresh = core::textAt(core::objAt(stored, "tokens"), "refreshToken");
    const QString storedUser = core::textAt(core::objAt(stored, "user"), "id");
    if (!storedUser.isEmpty() && storedUser == core::textAt(core::objAt(current, "user"), "id") && !storedRefresh.isEmpty()
        && storedRefresh != core::textAt(core::objAt(current, "tokens"), "refreshToken"))
        co_return stored;
    co_return std::nullopt;
}

QCoro::Task<void> Api::endSession(QString notice)
{
    m_endedNotice = std::move(notice);
    return clear();
}

QCoro::Task<void> Api::clear()
{
    ++m_generation;
    m_session.reset();
    m_idempotencyKeys.clear();
    Q_EMIT sessionChanged();
    co_await persist(m_generation, std::nullopt);
}

quint64 Api::addLogoutHook(LogoutHook hook)
{
    const quint64 handle = ++m_nextHook;
    m_logoutHooks.emplace(handle, std::move(hook));
    return handle;
}

void Api::removeLogoutHook(quint64 handle)
{
    m_logoutHooks.erase(handle);
}

} // namespace cloud
