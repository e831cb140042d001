/*
 * Checks the cloud session from sign-in to sign-out against a fake cloud, then the vault that
 * stores it and the rules behind the sign-in screens. A typical session test scripts an answer for
 * one route, runs one Api call to its end with runTask, and compares what the Api reports, the
 * requests the fake recorded and what the secret store holds. Where time matters, a TestClock is
 * created before the FakeCloud, so that it is in force for the cloud's whole life and the test
 * alone decides when a timeout falls due. The vault tests work on a bare in-memory store, and the
 * rule tests call plain functions with tables of input and expected text.
 */
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/session_rules.h"
#include "cloud/session_vault.h"

#include "support/fake_cloud.h"
#include "support/log_capture.h"
#include "support/api_failure.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace testing_support;
using core::ApiException;

namespace {

// Outlasts any sign-out by far; the test ends it by moving its clock an hour on, so nothing is
// left parked when the test is over.
constexpr qint64 kAnHour = 3'600'000;
// Stays suspended until the clock in force has moved by the full hour, so as a logout hook it
// looks like one that hangs.
QCoro::Task<void> finishesAfterAnHour()
{
    co_await core::delay(kAnHour);
}

QCoro::Task<void> failsAtOnce()
{
    throw std::runtime_error("push unregister failed");
    // Unreachable, but it makes the function a coroutine. Without it the exception would leave the
    // call itself instead of being carried by the returned task.
    co_return;
}

} // namespace

// ----- sign-in

TEST(ApiSignIn, LoginSendsTheTrimmedEmailAndKeepsTheAnswer)
{
    FakeCloud cloud;
    QSignalSpy changed(cloud.api.get(), &cloud::Api::sessionChanged);
    Json answer = FakeCloud::session();
    // A field the client has no use for shows that the answer is stored whole and not rebuilt from
    // known fields.
    answer["extra"] = "kept";
    cloud.onJson("POST", "/auth/login", answer);

    runTask(cloud.api->login("  kasa@lokanta.com.tr ", "gizli parola"));

    const auto sent = cloud.requests("POST", "/auth/login");
    ASSERT_EQ(sent.size(), 1u);
    // Only the email is trimmed; the password goes out exactly as typed. The role is not an
    // argument of login, the Api adds it.
    EXPECT_EQ(sent[0].json(), (Json {{"email", "kasa@lokanta.com.tr"}, {"password", "gizli parola"}, {"role", "RESTAURANT_STAFF"}}));
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    EXPECT_TRUE(cloud.api->signedIn());
    // Signing in moves the generation from 0 to 1, whereas a restored session leaves it at 0.
    EXPECT_EQ(cloud.api->generation(), 1u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(cloud.storedSession(), answer);
}

// Each case spoils exactly one of the three fields, so a refusal can be traced to that field
// alone.
struct AccessCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    std::string role;
    std::string restaurantId;
    std::string centerId;
};

class ApiSignInAccess : public testing::TestWithParam<AccessCase> { };

TEST_P(ApiSignInAccess, AccountsWithoutRestaurantAccessAreRefused)
{
    const AccessCase& c = GetParam();
    FakeCloud cloud;
    SessionFields fields;
    fields.role = c.role;
    fields.restaurantId = c.restaurantId;
    fields.centerId = c.centerId;
    cloud.onJson("POST", "/auth/login", FakeCloud::session(fields));
    // The login route itself answers as it does for a good account. The 403 below comes from the
    // Api's own look at the session it was given, and it must come before anything is kept in
    // memory or in the store.
    const ApiException error = failureOf(cloud.api->login("a@b.co", "x"));
    EXPECT_EQ(error.message(), "Bu hesabın restoran erişimi yok.");
    EXPECT_EQ(error.statusCode(), 403);
    EXPECT_FALSE(cloud.api->signedIn());
    EXPECT_FALSE(cloud.storedSession());
}

INSTANTIATE_TEST_SUITE_P(Cases, ApiSignInAccess,
                         testing::Values(AccessCase {"OtherRole", "COURIER", "r", "c"}, AccessCase {"NoRestaurant", "RESTAURANT_STAFF", "", "c"},
                                         AccessCase {"NoCenter", "RESTAURANT_STAFF", "r", ""}),
                         [](const testing::TestParamInfo<AccessCase>& param) { return std::string(param.param.name); });

TEST(ApiSignIn, SessionThatTheSecretStoreCannotKeepStaysInMemoryOnly)
{
    FakeCloud cloud;
    // A store that refuses writes must not fail the login: the user can work on, but the session
    // will not be there for a later restore.
    cloud.store->failWrites = true;
    cloud.onJson("POST", "/auth/login", FakeCloud::session());
    runTask(cloud.api->login("a@b.co", "parola"));
    EXPECT_TRUE(cloud.api->signedIn());
    EXPECT_FALSE(cloud.storedSession());
    // The fake store does not count a write that failed, so zero here means that nothing got
    // through, not that nothing was tried.
    EXPECT_EQ(cloud.store->writes, 0);
}

TEST(ApiSignIn, InvitationSignsIn)
{
    FakeCloud cloud;
    cloud.onJson("POST", "/auth/staff-invitation/accept", FakeCloud::session());
    // The arguments are code, email and new password. As with login, the email is trimmed, and the
    // answer is taken as a full session, so no separate login follows.
    runTask(cloud.api->acceptStaffInvitation("123456", " yeni@lokanta.com ", "uzun-parola"));
    EXPECT_EQ(cloud.requests("POST", "/auth/staff-invitation/accept")[0].json(),
              (Json {{"email", "yeni@lokanta.com"}, {"code", "123456"}, {"newPassword", "uzun-parola"}}));
    EXPECT_TRUE(cloud.api->signedIn());
}

// ----- restore

struct RestoreCase {
    const char* name;
    // A function rather than a finished string, because it is called inside the test body. The
    // expiry offsets are then applied while the test runs and not when the suite is registered.
    std::function<std::string()> stored;
    // Drives three checks at once: whether the user is signed in, whether the slot still holds a
    // value, and whether sessionChanged was emitted once or not at all.
    bool kept;
};

class ApiRestore : public testing::TestWithParam<RestoreCase> { };

TEST_P(ApiRestore, KeepsOnlyAUsableStoredSession)
{
    TestClock clock;
    FakeCloud cloud;
    // Written straight into the slot, past the Api, so that even text which is no session can be
    // planted there.
    cloud.store->setValue(cloud::kSessionKey, QString::fromStdString(GetParam().stored()));
    QSignalSpy changed(cloud.api.get(), &cloud::Api::sessionChanged);
    runTask(cloud.api->restore());
    EXPECT_EQ(cloud.api->signedIn(), GetParam().kept);
    // A session that cannot be used is also erased from the store, so the next start does not meet
    // it again.
    EXPECT_EQ(cloud.store->value(cloud::kSessionKey).has_value(), GetParam().kept);
    EXPECT_EQ(changed.count(), GetParam().kept ? 1 : 0);
    EXPECT_EQ(cloud.api->generation(), 0u) << "restoring never changes the generation";
}

namespace {
// Applies one change to an otherwise valid session and returns it as the text the store would
// hold.
std::string withSpec(std::function<void(SessionFields&)> change)
{
    SessionFields fields;
    change(fields);
    return FakeCloud::session(fields).dump();
}
} // namespace

// The refresh token decides. An access token that ran out a minute ago is still kept, while a
// refresh token that ran out one second ago, or is empty, ends the session. The last two cases
// differ in kind: one is not JSON at all, the other parses but is an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApiRestore,
    testing::Values(RestoreCase {"Valid", [] { return withSpec([](SessionFields&) {}); }, true},
                    RestoreCase {"ExpiredAccessStillUsable", [] { return withSpec([](SessionFields& s) { s.accessExpiresInMs = -60000; }); }, true},
                    RestoreCase {"RefreshExpiredASecondAgo", [] { return withSpec([](SessionFields& s) { s.refreshExpiresInMs = -1000; }); }, false},
                    RestoreCase {"OtherRole", [] { return withSpec([](SessionFields& s) { s.role = "ADMIN"; }); }, false},
                    RestoreCase {"NoRefreshToken", [] { return withSpec([](SessionFields& s) { s.refreshToken = ""; }); }, false},
                    RestoreCase {"NotJson", [] { return std::string("{broken"); }, false},
                    RestoreCase {"NotAnObject", [] { return std::string("[1,2]"); }, false}),
    [](const testing::TestParamInfo<RestoreCase>& param) { return std::string(param.param.name); });

TEST(ApiRestore, FailingSecretStoreReachesTheCaller)
{
    FakeCloud cloud;
    // A store that cannot be read is not the same as a store with a bad session in it. The bad
    // session is dropped quietly, but here the caller must hear of it, since a good session may
    // still be there.
    cloud.store->failReads = true;
    EXPECT_THROW(runTask(cloud.api->restore()), platform::SecureStoreError);
}

// ----- sign-out

TEST(ApiLogout, HookThatNeverFinishesIsAbandonedAfterThreeSeconds)
{
    TestClock clock;
    FakeCloud cloud;
    cloud.signIn();
    cloud.on("POST", "/auth/logout", [](const RecordedRequest&) { return FakeResponse::empty(); });
    int quickRan = 0;
    // The hanging hook is registered first and the failing one second, so the third proves that
    // neither a hook that waits nor one that throws keeps the later ones from running.
    cloud.api->addLogoutHook([] { return finishesAfterAnHour(); });
    cloud.api->addLogoutHook([] { return failsAtOnce(); });
    // Counts at the moment the hook is called. The outer lambda is an ordinary function, and the
    // coroutine inside it captures nothing, so no suspended frame can refer to a closure that is
    // already gone.
    cloud.api->addLogoutHook([&quickRan]() -> QCoro::Task<void> {
        ++quickRan;
        return []() -> QCoro::Task<void> { co_return; }();
    });
    // Started without waiting for its end, because the logout cannot finish until the test moves
    // the clock below.
    auto logout = core::SharedResult<void>::start(cloud.api->logout());
    passPostedMarker(); // the hooks that end at once have ended
    EXPECT_EQ(quickRan, 1);
    EXPECT_FALSE(logout.isDone());
    // The session has to outlast the hooks, since they may still need it for their own calls.
    EXPECT_TRUE(cloud.api->signedIn());
    // One millisecond short of the limit: 2999 is still waiting, and the next step makes 3000 and
    // releases the logout.
    clock.advance(2999);
    EXPECT_FALSE(logout.isDone());
    clock.advance(1);
    // The hooks are given up on by now, but the rest of the logout still has to run, so the task
    // is driven to its end.
    runTask(logout.task());
    EXPECT_EQ(quickRan, 1);
    EXPECT_FALSE(cloud.api->signedIn());
    EXPECT_FALSE(cloud.storedSession());
    const auto told = cloud.requests("POST", "/auth/logout");
    ASSERT_EQ(told.size(), 1u);
    // The cloud is told with the tokens of the session being ended, so they must be read before
    // the session is cleared.
    EXPECT_EQ(told[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(told[0].json(), (Json {{"refreshToken", "refresh-1"}}));
    clock.advance(kAnHour); // the abandoned hook ends
    // Lets whatever the hook's end has posted run while the clock and the cloud still exist.
    QCoreApplication::processEvents();
}

TEST(ApiLogout, CloudFailureIsIgnored)
{
    FakeCloud cloud;
    cloud.signIn();
    // Signing out locally does not depend on the answer: runTask would rethrow if the 500 reached
    // the caller.
    cloud.onJson("POST", "/auth/logout", {{"message", "Sunucu hatası"}}, 500);
    runTask(cloud.api->logout());
    EXPECT_FALSE(cloud.api->signedIn());
}

TEST(ApiLogout, ClearingForgetsUnfinishedWriteKeys)
{
    TestClock clock;
    FakeCloud cloud;
    cloud.signIn();
    // Keeps the handler from answering until the gate is opened, so the order's outcome stays
    // unknown to the client.
    auto gate = cloud.server.gate();
    cloud.on("POST", "/orders", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json({});
    });
    auto write = core::SharedResult<Json>::start(cloud.api->mutate("/orders", {{"n", 1}}));
    // The server matches the full path including /v1, while the cloud's own helpers take the path
    // without it. The wait makes sure the request has arrived before the clock jumps; otherwise
    // the write could end without having been sent.
    ASSERT_TRUE(cloud.server.waitForRequests("POST", "/v1/orders", 1));
    clock.advance(20000);
    // The jump of 20 seconds ends the write with no answer, though its end may take some turns of
    // the event loop to show.
    ASSERT_TRUE(waitUntil([&] { return write.isDone(); }));
    // The key outlives the unanswered write, as the order may or may not have been taken. Clearing
    // the session must drop it, so that it cannot be carried over into another session.
    EXPECT_EQ(cloud.api->pendingIdempotencyKeys(), 1u);
    runTask(cloud.api->clear());
    EXPECT_EQ(cloud.api->pendingIdempotencyKeys(), 0u);
    // The handler is still blocked in wait() and has to be let go before the server can wind up.
    gate->open();
}

// ----- the stored user

struct RememberCase {
    const char* name;
    Json me;
    // Only the differences from the starting user: a value replaces or adds a key, null means the
    // key must be gone, and an empty object means no change.
    Json expectedUser;
    bool persisted;
};

class ApiRememberUser : public testing::TestWithParam<RememberCase> { };

TEST_P(ApiRememberUser, TakesRoleStationsAndNameFromTheProfile)
{
    FakeCloud cloud;
    Json start = FakeCloud::session();
    // Starting with a role makes both its removal and an unchanged role visible.
    start["user"]["restaurantStaffRole"] = "CASHIER";
    cloud.signIn(start);
    // Taken after signing in, so that writes made by the sign-in are not mistaken for one made by
    // rememberUser.
    const int writesBefore = cloud.store->writes;
    runTask(cloud.api->rememberUser(GetParam().me));
    Json expected = start["user"];
    // Builds the full expected user. For MissingRoleRemovedNameKept the null erases
    // restaurantStaffRole and the name stays as it was in the starting user.
    for (auto& [key, value] : GetParam().expectedUser.items()) {
        if (value.is_null())
            expected.erase(key);
        else
            expected[key] = value;
    }
    EXPECT_EQ(cloud.api->user(), expected);
    // A profile that changes nothing, or belongs to another id, must not cause a write to the
    // secret store.
    EXPECT_EQ(cloud.store->writes > writesBefore, GetParam().persisted);
    if (GetParam().persisted) {
        EXPECT_EQ((*cloud.storedSession())["user"], expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApiRememberUser,
    testing::Values(
        RememberCase {"NewRoleAndStations",
                      {{"id", "user-1"}, {"restaurantStaffRole", "KITCHEN"}, {"kitchenStationIds", {"s1"}}, {"fullName", "Ayşe Y."}},
                      {{"restaurantStaffRole", "KITCHEN"}, {"kitchenStationIds", {"s1"}}, {"fullName", "Ayşe Y."}},
                      true},
        // No role means owner: the stored role goes; a missing name keeps the stored one.
        RememberCase {"MissingRoleRemovedNameKept", {{"id", "user-1"}}, {{"restaurantStaffRole", nullptr}}, true},
        RememberCase {"OtherUserIgnored", {{"id", "user-9"}, {"restaurantStaffRole", "OWNER"}}, Json::object(), false},
        RememberCase {"NothingChanged", {{"id", "user-1"}, {"restaurantStaffRole", "CASHIER"}, {"fullName", "Ayşe Yılmaz"}}, Json::object(), false}),
    [](const testing::TestParamInfo<RememberCase>& param) { return std::string(param.param.name); });

// ----- passwords

TEST(ApiPasswords, WrongCurrentPasswordIsNotASessionEnd)
{
    FakeCloud cloud;
    cloud.signIn();
    // Here a 401 speaks of the typed password and not of the access token, so it must neither
    // start a refresh nor sign the user out.
    cloud.onJson("POST", "/auth/password", {{"message", "Unauthorized"}}, 401);
    const ApiException error = failureOf(cloud.api->changePassword("eski", "yeni-parola"));
    // The bare status text "Unauthorized" is no use to the user and is replaced by a fixed
    // sentence. The second answer below, a real sentence from the server, is passed on unchanged.
    EXPECT_EQ(error.message(), "Mevcut şifrenizi kontrol edip yeniden deneyin.");
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(cloud.count("POST", "/auth/refresh"), 0);
    EXPECT_TRUE(cloud.api->signedIn());

    cloud.onJson("POST", "/auth/password", {{"message", "Mevcut şifre yanlış."}}, 401);
    EXPECT_EQ(failureOf(cloud.api->changePassword("eski", "yeni-parola")).message(), "Mevcut şifre yanlış.");
}

TEST(ApiPasswords, ChangeAndResetReturnTheServersPlainMessage)
{
    FakeCloud cloud;
    cloud.signIn();
    // The message is found inside the "data" envelope, which the caller does not see.
    cloud.onJson("POST", "/auth/password", {{"data", {{"message", "Şifreniz değişti."}}}});
    EXPECT_EQ(runTask(cloud.api->changePassword("eski", "yeni-parola")), QStringLiteral("Şifreniz değişti."));
    EXPECT_EQ(cloud.requests("POST", "/auth/password")[0].json(), (Json {{"currentPassword", "eski"}, {"newPassword", "yeni-parola"}}));

    cloud.onJson("POST", "/auth/password-reset/request", {{"message", "ok"}});
    // A bare "ok" is not a sentence for the user, so the result is empty and the caller has to
    // bring its own text.
    EXPECT_EQ(runTask(cloud.api->requestPasswordReset(" a@b.co ")), std::nullopt);
    EXPECT_EQ(cloud.requests("POST", "/auth/password-reset/request")[0].json(), (Json {{"email", "a@b.co"}, {"role", "RESTAURANT_STAFF"}}));

    cloud.onJson("POST", "/auth/password-reset/confirm", {{"data", {{"done", true}}}});
    // Unlike the two calls above, this one hands back the content of "data" as JSON and not a
    // message.
    EXPECT_EQ(runTask(cloud.api->confirmPasswordReset("123456", "a@b.co", "yeni-parola")), (Json {{"done", true}}));
    EXPECT_EQ(cloud.requests("POST", "/auth/password-reset/confirm")[0].json(),
              (Json {{"email", "a@b.co"}, {"role", "RESTAURANT_STAFF"}, {"code", "123456"}, {"newPassword", "yeni-parola"}}));
}

// ----- the vault

TEST(SessionVault, LegacySlotIsCopiedToTheCurrentOneAndCleared)
{
    auto store = std::make_shared<platform::MemorySecureStore>();
    // The legacy slot differs in its key and also in its store profile, so each later look at it
    // has to name the profile too.
    store->setValue(cloud::kLegacyDesktopSessionKey, "old session", platform::SecureStoreProfile::Defaults);
    auto vault = cloud::createVault(cloud::kSessionKey, store);
    EXPECT_EQ(runTask(vault->read()), QStringLiteral("old session"));
    EXPECT_EQ(store->value(cloud::kSessionKey), QStringLiteral("old session"));
    EXPECT_FALSE(store->value(cloud::kLegacyDesktopSessionKey, platform::SecureStoreProfile::Defaults));
    // Counted after the first read has moved the value. The second read finds the current slot
    // filled and must not go on deleting the legacy one.
    const int removes = store->removes;
    EXPECT_EQ(runTask(vault->read()), QStringLiteral("old session"));
    EXPECT_EQ(store->removes, removes);
}

TEST(SessionVault, LegacyValueIsUsedWhenItCannotBeCopied)
{
    auto store = std::make_shared<platform::MemorySecureStore>();
    store->setValue(cloud::kLegacyDesktopSessionKey, "old session", platform::SecureStoreProfile::Defaults);
    store->failWrites = true;
    auto vault = cloud::createVault(cloud::kSessionKey, store);
    EXPECT_EQ(runTask(vault->read()), QStringLiteral("old session"));
    // The legacy slot may be cleared only once the copy has been written; until then it is the
    // only place the session exists. The next read tries again and finishes the move.
    EXPECT_TRUE(store->value(cloud::kLegacyDesktopSessionKey, platform::SecureStoreProfile::Defaults));
    store->failWrites = false;
    EXPECT_EQ(runTask(vault->read()), QStringLiteral("old session"));
    EXPECT_FALSE(store->value(cloud::kLegacyDesktopSessionKey, platform::SecureStoreProfile::Defaults));
}

TEST(SessionVault, WritingAbsentDeletesAndOtherKeysArePlainSlots)
{
    auto store = std::make_shared<platform::MemorySecureStore>();
    auto pairing = cloud::createVault(QStringLiteral("velmora.divavuda.v2.hub.v1"), store);
    runTask(pairing->write(QStringLiteral("hub")));
    EXPECT_EQ(store->value(QStringLiteral("velmora.divavuda.v2.hub.v1")), QStringLiteral("hub"));
    // An absent value removes the slot, so a later read gives nullopt and not an empty string.
    runTask(pairing->write(std::nullopt));
    EXPECT_FALSE(store->value(QStringLiteral("velmora.divavuda.v2.hub.v1")));
    EXPECT_EQ(runTask(pairing->read()), std::nullopt);
}

// ----- the sign-in screens' rules

TEST(SessionRules, ResetCode)
{
    // Whitespace is dropped wherever it stands, tabs included, and then exactly six digits from 0
    // to 9 must remain.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"123456", "123456"},      {" 1 2 3\t4 5 6 ", "123456"}, {"12345", std::nullopt},
        {"1234567", std::nullopt}, {"12a456", std::nullopt},     {"١٢٣٤٥٦", std::nullopt}, // other digits than 0-9
        {"", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(cloud::resetCode(typed), expected) << typed.toStdString();
}

TEST(SessionRules, NewPasswordProblem)
{
    // Both limits are inclusive: 8 and 128 characters pass, 129 does not.
    const QString eight(8, QLatin1Char('a'));
    const QString max(128, QLatin1Char('b'));
    const QString over(129, QLatin1Char('c'));
    // Length is judged before equality, so "kisa" with "baska" is reported as too short although
    // the two also differ.
    const std::vector<std::tuple<QString, QString, std::optional<QString>>> cases = {
        {"kisa", "kisa", QStringLiteral("Yeni şifre en az 8 karakter olmalı.")},
        {"kisa", "baska", QStringLiteral("Yeni şifre en az 8 karakter olmalı.")},
        {eight, eight, std::nullopt},
        {max, max, std::nullopt},
        {over, over, QStringLiteral("Yeni şifre en fazla 128 karakter olabilir.")},
        {eight, eight + "x", QStringLiteral("Yeni şifreler aynı değil.")},
    };
    for (const auto& [password, repeated, expected] : cases)
        EXPECT_EQ(cloud::newPasswordProblem(password, repeated), expected) << password.size();
}

TEST(SessionRules, LoginErrorMessage)
{
    testing_support::LogCapture log;
    // The generic parameter keeps the exact exception type, so loginErrorMessage can tell an
    // ApiException from any other error when it rethrows the pointer.
    auto of = [](auto error) { return cloud::loginErrorMessage(u"sign-in", std::make_exception_ptr(error)); };
    const QString rejected = QStringLiteral("Divavuda başvurunuz takip merkezi tarafından onaylanmadı. Ayrıntı için merkezinizle görüşün.");
    // An empty message or the mere status text gives way to the sentence for the code; a message
    // of the server's own, as in the third check, wins over it.
    EXPECT_EQ(of(ApiException(core::statusText(403), 403, "MEMBERSHIP_REJECTED")), rejected);
    EXPECT_EQ(of(ApiException(QString(), 403, "MEMBERSHIP_REJECTED")), rejected);
    EXPECT_EQ(of(ApiException("Başvurunuz incelemede.", 403, "MEMBERSHIP_REJECTED")), "Başvurunuz incelemede.");
    EXPECT_EQ(of(ApiException("Bağlantı kurulamadı.", 0, "NETWORK")), "Bağlantı kurulamadı.");
    // Refusals and network trouble are expected outcomes and must leave the failure log empty.
    EXPECT_TRUE(log.messagesOf(QStringLiteral("velmora.failure")).isEmpty());
    // A fault shows the generic text and is logged once.
    EXPECT_EQ(of(std::runtime_error("boom")), "Bir sorun oluştu.");
    EXPECT_EQ(log.messagesOf(QStringLiteral("velmora.failure")), QStringList {QStringLiteral("sign-in failed: boom")});
}
