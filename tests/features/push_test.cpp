// Push notifications on phone hosts: payload validation, tokens, the permission, registration
// with the cloud, retries on the test clock, sign-out, and the inert desktop host.

#include "base/preferences.h"
#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "domain/push/push_records.h"
#include "domain/push/restaurant_push.h"
#include "platform/native_push.h"
#include "platform/secure_store.h"

#include "support/fake_cloud.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace testing_support;
using domain::parseRestaurantPushData;

namespace {

// The accepted baseline that the cases below alter. It is built anew on each call, so an edit made
// for one case cannot reach the next. Its centerId and restaurantId have to equal kCenter and
// kRestaurant; if one side changes alone, the cases expected to parse fail.
Json orderPayload()
{
    return {{"type", "restaurant-order"}, {"orderId", "o-1"},      {"restaurantId", "rest-1"},
            {"centerId", "center-1"},     {"status", "DELIVERED"}, {"event", "NEW"}};
}

const QString kCenter = QStringLiteral("center-1");
const QString kRestaurant = QStringLiteral("rest-1");

} // namespace

TEST(PushPayloads, OnlyExactPayloadsOfThisRestaurantRoute)
{
    // The untouched payload has to parse first. Without this, the refusals in the table could come
    // from a broken baseline rather than from the one change a case makes.
    EXPECT_TRUE(parseRestaurantPushData(orderPayload(), kCenter, kRestaurant));
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        bool valid;
    };
    // A seventh key is not refused for its number: returnStatus may be added, extra may not. For
    // returnStatus, null counts as left out while an empty string is a wrong value. Status and
    // event are matched exactly, so "delivered" fails where "DELIVERED" passes.
    const std::vector<Case> cases = {
        {"one key too many", [](Json& p) { p["extra"] = 1; }, false},
        {"optional key null", [](Json& p) { p["returnStatus"] = nullptr; }, true},
        {"empty return status", [](Json& p) { p["returnStatus"] = ""; }, false},
        {"another event", [](Json& p) { p["event"] = "DELETED"; }, false},
        {"another restaurant", [](Json& p) { p["restaurantId"] = "rest-2"; }, false},
        {"another center", [](Json& p) { p["centerId"] = "center-2"; }, false},
        {"id of 201 characters", [](Json& p) { p["orderId"] = std::string(201, 'a'); }, false},
        {"id with blanks", [](Json& p) { p["orderId"] = "  o-1 "; }, true},
        {"missing status", [](Json& p) { p.erase("status"); }, false},
        {"lower-case status", [](Json& p) { p["status"] = "delivered"; }, false},
    };
    for (const Case& c : cases) {
        Json payload = orderPayload();
        c.change(payload);
        EXPECT_EQ(parseRestaurantPushData(payload, kCenter, kRestaurant).has_value(), c.valid) << c.what;
    }
    // The table shows just that blanks around an id are accepted. This shows what becomes of them:
    // "  o-1 " reaches the destination as "o-1".
    Json blanks = orderPayload();
    blanks["orderId"] = "  o-1 ";
    EXPECT_EQ(parseRestaurantPushData(blanks, kCenter, kRestaurant)->destination(),
              (domain::PushDestination {domain::PushDestinationKind::order, QStringLiteral("o-1")}));
    // An empty center id of the user is not compared.
    Json otherCenter = orderPayload();
    otherCenter["centerId"] = "center-9";
    EXPECT_TRUE(parseRestaurantPushData(otherCenter, QString(), kRestaurant));

    const Json message = {{"type", "order-message"},         {"orderId", "o-1"},        {"restaurantId", "rest-1"}, {"centerId", "center-1"},
                          {"channel", "RESTAURANT_COURIER"}, {"participantId", nullptr}};
    EXPECT_EQ(parseRestaurantPushData(message, kCenter, kRestaurant)->destination().kind, domain::PushDestinationKind::messages);
    // The copy differs from the accepted message in its channel alone, so the refusal can have no
    // other cause.
    Json wrongChannel = message;
    wrongChannel["channel"] = "RESTAURANT_CUSTOMER";
    EXPECT_FALSE(parseRestaurantPushData(wrongChannel, kCenter, kRestaurant));

    // One object takes three codes in turn: a string with a leading hyphen, a number, and a
    // well-formed code. The last one parses, which proves that the two refusals before it were
    // about the code and not about the other keys.
    Json integration = {{"type", "restaurant-integration"}, {"restaurantId", "rest-1"}, {"centerId", "center-1"}, {"code", "-BAD"}};
    EXPECT_FALSE(parseRestaurantPushData(integration, kCenter, kRestaurant));
    integration["code"] = 42;
    EXPECT_FALSE(parseRestaurantPushData(integration, kCenter, kRestaurant));
    integration["code"] = "STORE_CLOSED";
    EXPECT_EQ(parseRestaurantPushData(integration, kCenter, kRestaurant)->destination().kind, domain::PushDestinationKind::integrations);
    EXPECT_EQ((domain::PushDestination {domain::PushDestinationKind::statement, std::nullopt}).toString(),
              QStringLiteral("PushDestination(statement, null)"));
}

TEST(PushRecords, TokensAndPermissions)
{
    // For ios with apns, 64 characters pass and 65 fail, and a "g" in the 64th place fails
    // although the length is right. For android with fcm, 31 characters fail and 32 pass.
    EXPECT_TRUE((domain::PushToken {QString(64, QLatin1Char('a')), QStringLiteral("ios"), QStringLiteral("apns")}).valid());
    EXPECT_FALSE((domain::PushToken {QString(65, QLatin1Char('a')), QStringLiteral("ios"), QStringLiteral("apns")}).valid());
    EXPECT_FALSE((domain::PushToken {QString(63, QLatin1Char('a')) + QLatin1Char('g'), QStringLiteral("ios"), QStringLiteral("apns")}).valid());
    EXPECT_FALSE((domain::PushToken {QString(31, QLatin1Char('a')), QStringLiteral("android"), QStringLiteral("fcm")}).valid());
    EXPECT_TRUE((domain::PushToken {QString(32, QLatin1Char('a')), QStringLiteral("android"), QStringLiteral("fcm")}).valid());
    // A trailing line break is a character outside the token's set, not the end of the token.
    EXPECT_FALSE((domain::PushToken {QString(65, QLatin1Char('a')) + QLatin1Char('\n'), QStringLiteral("ios"), QStringLiteral("apns")}).valid());
    // With the line break the text has 33 characters, which is above the lower limit of 32, so the
    // refusal comes from the character and not from the length.
    EXPECT_FALSE((domain::PushToken {QString(32, QLatin1Char('a')) + QLatin1Char('\n'), QStringLiteral("android"), QStringLiteral("fcm")}).valid());
    EXPECT_FALSE(domain::PushToken::fromJson({{"token", 5}, {"platform", "ios"}, {"provider", "apns"}}));
    // The status is compared with its case, so "Granted" is an unknown word and becomes
    // unavailable rather than granted.
    EXPECT_EQ(domain::PushPermission::fromAnswer({{"status", "Granted"}, {"canAskAgain", true}}).status, domain::PushPermissionStatus::unavailable);
    // The text "true" is not a boolean and counts as false, while the valid status beside it is
    // kept. One malformed key does not spoil the whole answer.
    EXPECT_EQ(domain::PushPermission::fromAnswer({{"status", "denied"}, {"canAskAgain", "true"}}),
              (domain::PushPermission {domain::PushPermissionStatus::denied, false}));
    EXPECT_EQ(domain::PushPermission::fromAnswer(Json("x")).status, domain::PushPermissionStatus::unavailable);
}

// Joins a signed-in fake cloud, a recording native side and an in-memory store. Tests set the
// answers and the stored token first, then call make() and start(), and read the outcome from the
// recorded requests, the native calls and the token slot. The push object is a local of each test,
// so it is gone before the members it refers to.
class PushRegistration : public testing::Test {
protected:
    void SetUp() override
    {
        cloud.signIn(FakeCloud::session());
        cloud.onJson("PUT", "/broadcast-notifications/push-token", wrap({{"registered", true}}));
        cloud.onJson("POST", "/broadcast-notifications/push-token/unregister", wrap({{"unregistered", true}}));
        native.answer(QStringLiteral("getPermissionState"), {{"status", "granted"}, {"canAskAgain", true}});
        native.answer(QStringLiteral("getDeviceToken"), token(QLatin1Char('b')));
    }

    // Fills 64 places with one letter, which makes a valid ios token. The letter tells tokens
    // apart in the recorded requests: "a" is the one stored earlier, "b" the one the device
    // reports.
    static Json token(QChar fill) { return {{"token", core::toStd(QString(64, fill))}, {"platform", "ios"}, {"provider", "apns"}}; }

    // The vault lies over the fixture's own store, so a test can place a token in the slot before
    // this call and read the slot afterwards. Passing false stands for a desktop host.
    std::unique_ptr<domain::RestaurantPush> make(bool mobile = true)
    {
        domain::RestaurantPush::Options options;
        options.native = &native;
        options.mobileHost = mobile;
        options.vault = std::make_shared<cloud::SecureVault>(store, domain::kPushTokenVaultKey);
        return std::make_unique<domain::RestaurantPush>(*cloud.api, prefs, options);
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<platform::MemorySecureStore> store = std::make_shared<platform::MemorySecureStore>();
    testing_support::RecordingNativePush native;
    core::MemoryPreferences prefs;
};

TEST_F(PushRegistration, ADesktopHostStaysInert)
{
    auto push = make(false);
    push->start();
    EXPECT_EQ(domain::RestaurantPush::current().value(), nullptr);
    // Even a call that may ask for the permission gives the default answer here. SetUp has a
    // granted permission and a token ready, so the empty call list shows that the native side was
    // not consulted, not that it had nothing to say.
    EXPECT_EQ(runTask(push->registerDevice(true)), domain::PushPermission {});
    EXPECT_TRUE(native.calls().empty());
}

TEST_F(PushRegistration, SignInRegistersReplacesTheOldTokenAndRetriesOnTheClock)
{
    // The slot has to be filled before start(). It holds "a" while the device reports "b", and
    // this difference is what leads to both requests: "b" is registered and "a" is unregistered.
    store->setValue(domain::kPushTokenVaultKey, core::fromStd(token(QLatin1Char('a')).dump()));
    auto push = make();
    push->start();
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", "/broadcast-notifications/push-token") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/broadcast-notifications/push-token/unregister") == 1; }));
    EXPECT_EQ(cloud.requests("PUT", "/broadcast-notifications/push-token")[0].json(), token(QLatin1Char('b')));
    EXPECT_EQ(cloud.requests("POST", "/broadcast-notifications/push-token/unregister")[0].json(), token(QLatin1Char('a')));
    ASSERT_TRUE(waitUntil([&] { return store->value(domain::kPushTokenVaultKey) == core::fromStd(token(QLatin1Char('b')).dump()); }));
    EXPECT_FALSE(prefs.contains(domain::kPushPromptedKey)) << "a granted permission never prompts";

    // A failing cloud: retries after 2.5 s, then 5 s.
    cloud.onJson("PUT", "/broadcast-notifications/push-token", {{"message", "Sunucu hatası."}}, 500);
    // Coming back to the foreground registers again, which raises the count from 1 to 2. The
    // failing answer has to be in place before this, or the second request would succeed and leave
    // no retry.
    push->setForeground(false);
    push->setForeground(true);
    // The request is counted when it arrives, but the retry is set up once its failure has come
    // back. Waiting for both matters: a clock moved too early would pass before the timer exists.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", "/broadcast-notifications/push-token") == 2 && push->retryPending(); }));
    // 2499 ms leaves the first retry one millisecond short, and the next single millisecond
    // completes 2500 and sends request 3.
    clock.advance(2499);
    EXPECT_EQ(cloud.count("PUT", "/broadcast-notifications/push-token"), 2);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", "/broadcast-notifications/push-token") == 3 && push->retryPending(); }));
    EXPECT_EQ(push->retryAttempt(), 2);
    // Going to the background cancels the pending retry.
    push->setForeground(false);
    EXPECT_FALSE(push->retryPending());
    // The retry that was pending was due after 5 s. Moving 10 s goes well past that, so a timer
    // that survived the cancel would show up as a fourth request.
    clock.advance(10000);
    EXPECT_EQ(cloud.count("PUT", "/broadcast-notifications/push-token"), 3);

    // Sign-out unregisters the stored token and clears the slot.
    runTask(push->unregister());
    // The last request is read because the first one unregistered "a" at sign-in. By now the slot
    // holds "b", so that is the token given up.
    EXPECT_EQ(cloud.requests("POST", "/broadcast-notifications/push-token/unregister").back().json(), token(QLatin1Char('b')));
    EXPECT_FALSE(store->value(domain::kPushTokenVaultKey).has_value());
    push->dispose();
    EXPECT_EQ(domain::RestaurantPush::current().value(), nullptr);
}

TEST_F(PushRegistration, TheOneTimePromptOnlyWhenTheSystemMayStillAsk)
{
    native.answer(QStringLiteral("getPermissionState"), {{"status", "undetermined"}, {"canAskAgain", true}});
    auto push = make();
    int prompts = 0;
    push->setPromptAction([&prompts]() -> QCoro::Task<void> {
        ++prompts;
        co_return;
    });
    push->start();
    ASSERT_TRUE(waitUntil([&] { return prompts == 1; }));
    EXPECT_TRUE(prefs.value(domain::kPushPromptedKey).toBool());
    EXPECT_EQ(native.count(QStringLiteral("requestPermission")), 0) << "the background registration does not ask";
    // The state query still answers undetermined, so the granted result below can come from
    // nowhere but this request. Its canAskAgain is false, which does not stop a granted permission
    // from being registered.
    native.answer(QStringLiteral("requestPermission"), {{"status", "granted"}, {"canAskAgain", false}});
    const auto permission = runTask(push->registerDevice(true));
    EXPECT_EQ(permission.status, domain::PushPermissionStatus::granted);
    EXPECT_EQ(native.count(QStringLiteral("requestPermission")), 1);
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", "/broadcast-notifications/push-token") == 1; }));
}
