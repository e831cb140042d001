/*
 * Starts, restores and ends the session, and carries the password calls around it. `login` and
 * `acceptStaffInvitation` note the generation, send their request through `raw` and hand the
 * answer to `signIn`, which stores it and then adopts it. `logout` goes the other way: hooks, then
 * `clear`, then the cloud. Since the `Api` can be destroyed or change sessions during a
 * `co_await`, code that touches members afterwards first checks that it is still alive.
 */
#include "cloud/api.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "cloud/session_vault.h"
#include "net/within.h"

#include <QDateTime>
#include <QPointer>

namespace cloud {

namespace {

const QString kStaffRole = QStringLiteral("RESTAURANT_STAFF");

// Reports a destroyed `Api` as a changed session, so callers have one failure to handle. Belongs
// after a `co_await`, before the next use of a member.
void ensureAlive(const QPointer<Api>& self)
{
    if (!self)
        throw core::ApiException(core::apiText::sessionChanged, 401);
}

bool hasRestaurantAccess(const Json& session)
{
    const Json user = core::objAt(session, "user");
    return core::textAt(user, "role") == kStaffRole && !core::textAt(user, "restaurantId").isEmpty() && !core::textAt(user, "centerId").isEmpty();
}

// The hook is taken by value: the coroutine frame then owns the callable, captures included, until
// the hook has finished.
QCoro::Task<void> runHook(Api::LogoutHook hook)
{
    try {
        co_await hook();
    } catch (...) {
        // A hook's own failure never stops sign-out.
        core::logDroppedFailure(u"sign-out hook");
    }
}

QCoro::Task<void> allOf(std::vector<core::SharedResult<void>> running)
{
    for (auto& r : running)
        co_await r;
}

} // namespace

// Started at generation 4, a sign-in moves to 5, stores the session under 5 and adopts it only if
// 5 is still current. A sign-out or another sign-in during the write thus wins over this one.
QCoro::Task<void> Api::signIn(quint64 generation, Json answer)
{
    QPointer<Api> self(this);
    answer = core::obj(answer);
    // Comes before the generation changes, so a refused account leaves the present session as it
    // is.
    if (!hasRestaurantAccess(answer))
        throw core::ApiException(QStringLiteral("Bu hesabın restoran erişimi yok."), 403);
    if (m_generation != generation)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    const quint64 mine = ++m_generation;
    co_await persist(mine, QString::fromStdString(answer.dump()));
    ensureAlive(self);
    if (m_generation != mine)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    // Set after the write, so an exception from `persist` adopts nothing, and before the signal,
    // so that slots see the new session.
    m_session = answer;
    m_endedNotice.reset();
    Q_EMIT sessionChanged();
}

QCoro::Task<void> Api::login(QString email, QString password)
{
    QPointer<Api> self(this);
    const quint64 generation = m_generation;
    Json body = Json::object();
    body["email"] = core::toStd(email.trimmed());
    body["password"] = core::toStd(password);
    body["role"] = core::toStd(kStaffRole);
    Json answer = co_await raw(QStringLiteral("/auth/login"), QStringLiteral("POST"), body);
    ensureAlive(self);
    co_await signIn(generation, std::move(answer));
}

QCoro::Task<void> Api::acceptStaffInvitation(QString code, QString email, QString newPassword)
{
    QPointer<Api> self(this);
    const quint64 generation = m_generation;
    Json body = Json::object();
    body["email"] = core::toStd(email.trimmed());
    body["code"] = core::toStd(code);
    body["newPassword"] = core::toStd(newPassword);
    Json answer = co_await raw(QStringLiteral("/auth/staff-invitation/accept"), QStringLiteral("POST"), body);
    ensureAlive(self);
    co_await signIn(generation, std::move(answer));
}

QCoro::Task<void> Api::restore()
{
    QPointer<Api> self(this);
    // Own reference: the vault stays alive during the read even if the `Api` does not.
    std::shared_ptr<SessionVault> vault = m_vault;
    const std::optional<QString> text = co_await vault->read(); // a failing store reaches the caller
    ensureAlive(self);
    if (!text)
        co_return;
    const Json stored = core::obj(core::parseJson(text->toStdString()));
    const Json tokenSet = core::objAt(stored, "tokens");
    const QDateTime refreshExpires = QDateTime::fromString(core::textAt(tokenSet, "refreshTokenExpiresAt"), Qt::ISODateWithMs);
    // The access token's expiry is not asked, since a valid refresh token can replace it. A
    // missing or unreadable date is invalid and makes the session unusable.
    const bool usable = hasRestaurantAccess(stored) && refreshExpires.isValid() && refreshExpires > core::Clock::current().now()
                        && !core::textAt(tokenSet, "refreshToken").isEmpty();
    if (usable) {
        m_session = stored;
        m_endedNotice.reset();
        Q_EMIT sessionChanged();
        co_return;
    }
    co_await persist(m_generation, std::nullopt);
}

QCoro::Task<void> Api::logout()
{
    QPointer<Api> self(this);
    if (m_session && !m_logoutHooks.empty()) {
        std::vector<core::SharedResult<void>> running;
        // Iterates a copy, because a hook may add or remove hooks while it is being started.
        const auto hooks = m_logoutHooks;
        for (const auto& [handle, hook] : hooks)
            running.push_back(core::SharedResult<void>::start(runHook(hook)));
        // A slow hook is abandoned after 3 s.
        (void)co_await net::finishesWithin(core::SharedResult<void>::start(allOf(std::move(running))), kLogoutHooksMs);
        ensureAlive(self);
    }
    // Copied after the hooks, whose calls may have refreshed the tokens, and before `clear` drops
    // them. The cloud call then uses `raw`, as `request` would need a session.
    const std::optional<Json> remembered = m_session;
    m_endedNotice.reset(); // the user's own sign-out needs no word
    co_await clear();
    if (!remembered || !self)
        co_return;
    const Json tokenSet = core::objAt(*remembered, "tokens");
    Json body = Json::object();
    body["refreshToken"] = core::toStd(core::textAt(tokenSet, "refreshToken"));
    try {
        co_await raw(QStringLiteral("/auth/logout"), QStringLiteral("POST"), body, core::textAt(tokenSet, "accessToken"));
    } catch (...) {
        // The local session is already gone; the cloud's copy expires on its own.
        core::logDroppedFailure(u"cloud sign-out");
    }
}

QCoro::Task<void> Api::rememberUser(Json me)
{
    if (!m_session)
        co_return;
    const QString id = core::textAt(me, "id");
    const Json current = core::objAt(*m_session, "user");
    if (id.isEmpty() || id != core::textAt(current, "id"))
        co_return;
    Json copy = current;
    // A role or station list missing from `me` is erased, so a withdrawn one does not linger; a
    // missing name keeps the old one.
    for (const char* key : {"restaurantStaffRole", "kitchenStationIds", "fullName"}) {
        if (me.is_object() && me.contains(key))
            copy[key] = me[key];
        else if (std::string_view(key) != "fullName")
            copy.erase(key);
    }
    if (copy.dump() == current.dump())
        co_return;
    (*m_session)["user"] = copy;
    co_await persist(m_generation, QString::fromStdString(m_session->dump()));
}

QCoro::Task<std::optional<QString>> Api::changePassword(QString currentPassword, QString newPassword)
{
    QPointer<Api> self(this);
    const quint64 generation = m_generation;
    const QString token = co_await accessToken();
    ensureAlive(self);
    // Waiting for the token leaves time for a session change, after which the passwords could
    // belong to another account.
    if (m_generation != generation)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    Json body = Json::object();
    body["currentPassword"] = core::toStd(currentPassword);
    body["newPassword"] = core::toStd(newPassword);
    Json answer;
    try {
        // No refresh on 401 here: a 401 means the current password was wrong.
        answer = co_await raw(QStringLiteral("/auth/password"), QStringLiteral("POST"), body, token);
    } catch (const core::ApiException& error) {
        if (error.statusCode() != 401)
            throw;
        // The bare status text says nothing about the password, so a plainer message replaces it;
        // a specific one from the server is kept.
        const QString message = error.message() == core::statusText(401) ? QStringLiteral("Mevcut şifrenizi kontrol edip yeniden deneyin.")
                                                                         : error.message();
        throw core::ApiException(message, 401, error.code());
    }
    co_return core::plainServerText(core::field(answer, "message"));
}

QCoro::Task<std::optional<QString>> Api::requestPasswordReset(QString email)
{
    Json body = Json::object();
    body["email"] = core::toStd(email.trimmed());
    body["role"] = core::toStd(kStaffRole);
    const Json answer = co_await raw(QStringLiteral("/auth/password-reset/request"), QStringLiteral("POST"), body);
    co_return core::plainServerText(core::field(answer, "message"));
}

// Adopts no session, unlike `acceptStaffInvitation`; the answer goes to the caller.
QCoro::Task<Json> Api::confirmPasswordReset(QString code, QString email, QString newPassword)
{
    Json body = Json::object();
    body["email"] = core::toStd(email.trimmed());
    body["role"] = core::toStd(kStaffRole);
    body["code"] = core::toStd(code);
    body["newPassword"] = core::toStd(newPassword);
    co_return co_await raw(QStringLiteral("/auth/password-reset/confirm"), QStringLiteral("POST"), body);
}

} // namespace cloud
