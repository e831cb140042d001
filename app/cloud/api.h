#pragma once

#include "base/api_exception.h"
#include "base/async.h"
#include "base/json.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace net {
class HttpClient;
} // namespace net

namespace cloud {
class SessionVault;

/// The only client of the cloud REST API and the holder of the signed-in session.
///
/// Every call runs on the UI thread. A call captures the session `generation` when it starts;
/// an answer that arrives under another generation (sign-out, sign-in, clear) is never handed to
/// the caller: it fails with "Oturum değişti.". All failures are `ApiException`s with a message
/// that can be shown unchanged.
class Api final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// The API base; `defaultBaseUrl()` when not given.
        std::optional<QString> baseUrl;
        /// The HTTP client; a desktop client with an 8 s connection timeout when empty.
        std::shared_ptr<net::HttpClient> client;
        /// Where the session is kept; the session vault of the desktop secret store when empty.
        std::shared_ptr<SessionVault> vault;
    };

    explicit Api(Options options = {}, QObject* parent = nullptr);
    ~Api() override;

    /// The build's `VELMORA_API_BASE`, or the environment variable of that name when set (a
    /// local sandbox).
    [[nodiscard]] static QString defaultBaseUrl();

    [[nodiscard]] const QString& baseUrl() const { return m_baseUrl; }
    [[nodiscard]] bool configured() const { return !m_baseUrl.isEmpty(); }
    [[nodiscard]] bool signedIn() const { return m_session.has_value(); }
    /// The session's "user" object; an empty map when signed out.
    [[nodiscard]] Json user() const;
    /// The session's "tokens" object; an empty map when signed out.
    [[nodiscard]] Json tokens() const;
    [[nodiscard]] std::optional<Json> session() const { return m_session; }
    [[nodiscard]] quint64 generation() const { return m_generation; }
    [[nodiscard]] net::HttpClient& client() const { return *m_client; }

    // ----- request pipeline

    /// One exchange without token handling. `body` is a JSON object; `token` an access token;
    /// `key` an idempotency key. Result: the unwrapped "data" (null when absent).
    QCoro::Task<Json> raw(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = std::nullopt,
                          std::optional<QString> token = std::nullopt, std::optional<QString> key = std::nullopt);
    /// The authenticated call: fresh token, one more send of a failed GET, one shared refresh
    /// after a 401.
    QCoro::Task<Json> request(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = std::nullopt,
                              std::optional<QString> key = std::nullopt);
    QCoro::Task<Json> get(QString path);
    /// `get` as a function value, for views that take a lookup function.
    [[nodiscard]] std::function<QCoro::Task<Json>(QString)> getter();
    /// The current access token, refreshed first when it expires within 30 s.
    QCoro::Task<QString> accessToken();
    /// The shared token refresh: concurrent callers all wait on one POST "/auth/refresh".
    QCoro::Task<void> refresh();

    // ----- lists and writes

    /// Every row of an offset-paged collection, once each, in the server's order.
    QCoro::Task<std::vector<Json>> paged(QString path);
    /// A write with an idempotency key that is reused when the same write is repeated after a
    /// failure whose outcome is unknown.
    QCoro::Task<Json> mutate(QString path, Json body, QString method = QStringLiteral("POST"));
    [[nodiscard]] std::size_t pendingIdempotencyKeys() const { return m_idempotencyKeys.size(); }

    // ----- session

    QCoro::Task<void> login(QString email, QString password);
    /// Loads the stored session at start; an unusable stored session is deleted.
    QCoro::Task<void> restore();
    /// Runs the logout hooks (at most 3 s), clears the session and tells the cloud.
    QCoro::Task<void> logout();
    /// Drops the session at once and deletes the stored one.
    QCoro::Task<void> clear();
    /// `clear` for a session that the server no longer accepts: `endedNotice` then tells the
    /// sign-in screen why the user has to sign in again.
    QCoro::Task<void> endSession(QString notice);
    /// Why the last session ended when the server ended it; none after a sign-out by the user, a
    /// sign-in or a restore.
    [[nodiscard]] const std::optional<QString>& endedNotice() const { return m_endedNotice; }
    /// Takes the role, kitchen stations and name of "/auth/me" into the stored user.
    QCoro::Task<void> rememberUser(Json me);
    /// Result: the server's plain message, if any.
    QCoro::Task<std::optional<QString>> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<std::optional<QString>> requestPasswordReset(QString email);
    QCoro::Task<Json> confirmPasswordReset(QString code, QString email, QString newPassword);
    QCoro::Task<void> acceptStaffInvitation(QString code, QString email, QString newPassword);

    using LogoutHook = std::function<QCoro::Task<void>()>;
    /// Adds a step run before sign-out; answers a handle for `removeLogoutHook`.
    quint64 addLogoutHook(LogoutHook hook);
    void removeLogoutHook(quint64 handle);

    static constexpr qint64 kGetDeadlineMs = 10000;
    static constexpr qint64 kWriteDeadlineMs = 20000;
    static constexpr qint64 kRefreshMarginMs = 30000;
    static constexpr qint64 kLogoutHooksMs = 3000;
    static constexpr int kPageSize = 200;
    static constexpr int kMaxPages = 5000;

Q_SIGNALS:
    /// A session was adopted (sign-in, restore) or cleared.
    void sessionChanged();

private:
    QCoro::Task<Json> sendWithRetry(QString path, QString method, std::optional<Json> body, QString token, std::optional<QString> key);
    QCoro::Task<void> refreshLocked(quint64 generation);
    QCoro::Task<void> persist(quint64 generation, std::optional<QString> text);
    QCoro::Task<void> persistStep(core::SharedResult<void> previous, quint64 generation, std::optional<QString> text);
    QCoro::Task<void> signIn(quint64 generation, Json answer);
    QCoro::Task<std::optional<Json>> newerStoredSession(Json current);
    [[nodiscard]] bool accessTokenFresh(const Json& session) const;

    QString m_baseUrl;
    std::optional<QString> m_endedNotice;
    std::shared_ptr<net::HttpClient> m_client;
    std::shared_ptr<SessionVault> m_vault;
    std::optional<Json> m_session;
    quint64 m_generation = 0;
    std::optional<core::SharedResult<void>> m_refreshInFlight;
    core::SharedResult<void> m_persistChain;
    std::map<QString, QString> m_idempotencyKeys;
    std::map<quint64, LogoutHook> m_logoutHooks;
    quint64 m_nextHook = 0;
};
} // namespace cloud
