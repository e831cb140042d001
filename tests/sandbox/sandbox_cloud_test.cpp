/*
 * Runs the sandbox's cloud service as a separate process and drives it over HTTP the way the
 * program would, checking status codes, error codes and the state left behind. The fixture starts
 * one process per test and hands out a client. Tests sign in, put the access token in a bearer
 * header and add an idempotency key where a write needs one. New marketplace orders arrive while a
 * test runs, so tests that need one poll for it, and checks on totals allow for growth. Writes
 * build on each other through the version or updatedAt value that the previous answer returned, so
 * the order of calls inside a test matters. The last test starts its own process, because it needs
 * a short token lifetime.
 */
#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <functional>

#include <chrono>

using namespace sandbox_tests;

namespace {

// Holds the process and one client connected to it. The process pointer is static while the client
// belongs to the test object, so the client is destroyed after TearDown has already ended the
// process; nothing may use it from then on.
class SandboxCloud : public testing::Test {
protected:
    // A fresh sandbox for each test: each reads the seed as it was, whatever order the tests run in.
    void SetUp() override
    {
        // The second argument receives the reason when the start fails, and the assertion on the
        // next line prints it. A failed assertion in SetUp makes GoogleTest skip the test body, so
        // tests can use m_cloud without checking it.
        s_sandbox = startForSuite({"--order-every", "0.3"}, s_startFailure);
        ASSERT_NE(s_sandbox, nullptr) << s_startFailure;
        m_cloud = s_sandbox->cloud();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed. The pointer is null then, and deleting a null
        // pointer does nothing.
        delete s_sandbox;
        s_sandbox = nullptr;
    }

    // Signs in again on each call, so two calls for the same address give two sessions. It relies
    // on the default password of signIn, and the conversion to std::string throws if the token is
    // missing from the answer.
    std::string tokenOf(const std::string& email) { return signIn(*m_cloud, email)["tokens"]["accessToken"]; }

    /// An active order waiting for a marketplace decision (new ones arrive every 0.3 s).
    Json pendingOrder(const std::string& token)
    {
        // Stays a null Json when nothing arrives in time. Callers must therefore assert
        // is_object() before they read a field from the result.
        Json found;
        // qWaitFor runs the lambda repeatedly until it returns true or 5000 ms have passed. At one
        // arrival per 0.3 s that leaves room for about 16 orders. The outcome is not needed here,
        // because a null result already tells the caller.
        [[maybe_unused]] const bool arrived = QTest::qWaitFor(
            [&] {
                const Answer page = get(*m_cloud, "/orders?scope=ACTIVE&limit=200&offset=0", bearer(token));
                for (const Json& order : page.data()["items"]) {
                    // value() with a null default lets orders without this field pass through as
                    // not pending, where a plain lookup on a const object must not be given a
                    // missing key.
                    if (order.value("marketplaceDecision", Json()) == "PENDING") {
                        found = order;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }

    static SandboxProcess* s_sandbox;
    inline static std::string s_startFailure;
    std::unique_ptr<httplib::Client> m_cloud;
};

SandboxProcess* SandboxCloud::s_sandbox = nullptr;

// Adds the idempotency key to the bearer header. Within one test a key stands for one write: using
// it again with the same body replays the first answer, and with another body it is refused. Keys
// may repeat between tests, since each fixture test has its own process.
httplib::Headers withKey(const std::string& token, const std::string& key)
{
    auto headers = bearer(token);
    headers.emplace("Idempotency-Key", key);
    return headers;
}

TEST_F(SandboxCloud, SignInAnswersTheSessionAndRefusesBadInput)
{
    const Json session = signIn(*m_cloud, kOwner);
    EXPECT_EQ(session["user"]["role"], "RESTAURANT_STAFF");
    EXPECT_EQ(session["user"]["restaurantStaffRole"], "OWNER");
    EXPECT_FALSE(session["user"]["restaurantId"].get<std::string>().empty());
    EXPECT_FALSE(session["user"]["centerId"].get<std::string>().empty());
    for (const char* key : {"accessToken", "accessTokenExpiresAt", "refreshToken", "refreshTokenExpiresAt"}) {
        EXPECT_TRUE(session["tokens"][key].is_string()) << key;
    }

    // One bad sign-in: the body as raw text, then the status and error code expected for it.
    struct Case {
        std::string body;
        int status;
        std::string code;
    };
    // The first two rows expect the same code for a wrong password and an unknown address, so the
    // answer does not tell which of the two was wrong. Text that is cut off and valid JSON that is
    // not an object both count as INVALID_BODY, while an object with missing or unfit fields is a
    // VALIDATION_ERROR.
    const std::vector<Case> cases = {
        {R"({"email":"sahip@sandbox.velmora.test","password":"yanlış-şifre","role":"RESTAURANT_STAFF"})", 401, "INVALID_CREDENTIALS"},
        {R"({"email":"yok@sandbox.velmora.test","password":"Sandbox-1234","role":"RESTAURANT_STAFF"})", 401, "INVALID_CREDENTIALS"},
        {R"({"email":"reddedilen@sandbox.velmora.test","password":"Sandbox-1234","role":"RESTAURANT_STAFF"})", 403, "MEMBERSHIP_REJECTED"},
        {R"({"email":"sahip@sandbox.velmora.test","password":"Sandbox-1234","role":"COURIER"})", 400, "VALIDATION_ERROR"},
        {R"({"email":"sahip@sandbox.velmora.test"})", 400, "VALIDATION_ERROR"},
        {R"({"email": "sahip@)", 400, "INVALID_BODY"},
        {R"(["not", "an", "object"])", 400, "INVALID_BODY"},
        // The invited member has no password until the invitation is accepted.
        {R"({"email":"davetli@sandbox.velmora.test","password":"","role":"RESTAURANT_STAFF"})", 400, "VALIDATION_ERROR"},
    };
    for (const Case& c : cases) {
        // The body goes out as written. Building it as a Json value first would make the truncated
        // row impossible to send.
        const Answer answer = postRaw(*m_cloud, "/auth/login", c.body);
        EXPECT_EQ(answer.status, c.status) << c.body;
        EXPECT_EQ(answer.code(), c.code) << c.body;
        EXPECT_TRUE(answer.body["message"].is_string()) << c.body;
    }
}

TEST_F(SandboxCloud, RefreshRotatesTheTokensOnce)
{
    const Json session = signIn(*m_cloud, kOwner);
    // Kept as a string because the test presents it twice: first for the exchange that must
    // succeed, then for the one that must fail.
    const std::string refresh = session["tokens"]["refreshToken"];
    const Answer first = post(*m_cloud, "/auth/refresh", {{"refreshToken", refresh}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const Json tokens = first.data();
    // Both tokens must change. If only the access token were new, the old refresh token would
    // still be the current one and the single-use check below would make no sense.
    EXPECT_NE(tokens["accessToken"], session["tokens"]["accessToken"]);
    EXPECT_NE(tokens["refreshToken"], refresh);
    EXPECT_EQ(get(*m_cloud, "/auth/me", bearer(tokens["accessToken"])).status, 200);
    // The base address the program is given ends in "/v1"; both forms are served.
    EXPECT_EQ(get(*m_cloud, "/v1/auth/me", bearer(tokens["accessToken"])).status, 200);

    // A refresh token works once; an unknown one never.
    const Answer again = post(*m_cloud, "/auth/refresh", {{"refreshToken", refresh}});
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(again.code(), "REFRESH_TOKEN_INVALID");
    EXPECT_EQ(post(*m_cloud, "/auth/refresh", {{"refreshToken", "sbx-rt-nope"}}).status, 401);
}

TEST_F(SandboxCloud, CallsWithoutAValidBearerAreRefused)
{
    // A missing header, an empty bearer value and another scheme all count as not signed in. A
    // well-formed bearer with an unknown token gets its own code, so a client can tell "no
    // credentials" from "credentials not accepted".
    const std::vector<std::pair<httplib::Headers, std::string>> cases = {
        {{}, "UNAUTHENTICATED"},
        {{{"Authorization", "Bearer "}}, "UNAUTHENTICATED"},
        {{{"Authorization", "Basic abc"}}, "UNAUTHENTICATED"},
        {bearer("sbx-at-unknown"), "TOKEN_INVALID"},
    };
    for (const auto& [headers, code] : cases) {
        const Answer answer = get(*m_cloud, "/auth/me", headers);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.code(), code);
    }
    // Sign-out ends the access token.
    const Json session = signIn(*m_cloud, kOwner);
    const std::string token = session["tokens"]["accessToken"];
    // Sign-out sends the refresh token in the body and the access token in the header. The two
    // calls after it show that both are dead, so a signed-out session cannot be revived by a
    // refresh.
    EXPECT_EQ(post(*m_cloud, "/auth/logout", {{"refreshToken", session["tokens"]["refreshToken"]}}, bearer(token)).status, 200);
    EXPECT_EQ(get(*m_cloud, "/auth/me", bearer(token)).status, 401);
    EXPECT_EQ(post(*m_cloud, "/auth/refresh", {{"refreshToken", session["tokens"]["refreshToken"]}}).status, 401);
}

TEST_F(SandboxCloud, WorkspaceLoadsFollowTheMembersPermissions)
{
    const std::string rid = signIn(*m_cloud, kOwner)["user"]["restaurantId"];
    // The position in this list is the only link to the status rows below. A path added or moved
    // here needs the same change in each member's row, or statuses[i] is compared with the wrong
    // path or read past its end.
    const std::vector<std::string> paths = {
        "/restaurants",
        "/centers",
        "/orders?scope=ACTIVE&limit=200&offset=0",
        "/restaurants/" + rid + "/customers?limit=200&offset=0",
        "/couriers",
        "/orders/courier-arrivals",
        "/orders/conversations/unread-summary",
        "/broadcast-notifications/unread-summary",
        "/restaurants/" + rid + "/courier-availability",
        "/integrations/restaurants/" + rid + "/connections",
    };
    // Expected status per path, in the order above.
    const std::vector<std::pair<std::string, std::vector<int>>> members = {
        {"sahip@sandbox.velmora.test", {200, 200, 200, 200, 200, 200, 200, 200, 200, 200}},
        {"paket@sandbox.velmora.test", {200, 200, 200, 200, 200, 200, 200, 200, 200, 200}},
        {"kasiyer@sandbox.velmora.test", {200, 200, 200, 200, 200, 200, 200, 200, 200, 403}},
        {"mutfak@sandbox.velmora.test", {200, 200, 403, 403, 403, 403, 403, 200, 403, 403}},
        {"garson@sandbox.velmora.test", {200, 200, 403, 403, 403, 403, 403, 200, 403, 403}},
    };
    for (const auto& [email, statuses] : members) {
        // One sign-in serves all ten paths of a member. The email and path are printed with a
        // mismatch, because the row index alone would not say which permission differs.
        const std::string token = tokenOf(email);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const Answer answer = get(*m_cloud, paths[i], bearer(token));
            EXPECT_EQ(answer.status, statuses[i]) << email << " " << paths[i];
            if (answer.status == 403) {
                EXPECT_EQ(answer.code(), "FORBIDDEN");
            }
        }
    }
    // Another restaurant's root is not this member's.
    EXPECT_EQ(get(*m_cloud, "/restaurants/c0a80001-0000-4000-8000-000000000011/customers", bearer(tokenOf(kOwner))).status, 403);
}

TEST_F(SandboxCloud, PagesAddUpAndTheHistoryFilters)
{
    const std::string token = tokenOf(kOwner);
    const Json me = get(*m_cloud, "/auth/me", bearer(token)).data();
    const Json active = get(*m_cloud, "/orders?scope=ACTIVE&limit=200&offset=0", bearer(token)).data();
    ASSERT_TRUE(active["items"].is_array());
    EXPECT_EQ(active["offset"], 0);
    EXPECT_EQ(active["limit"], 200);
    // A lower bound rather than an exact count, because orders keep arriving while the test runs
    // and each one raises the active total.
    EXPECT_GE(active["total"].get<int>(), 4);
    for (const Json& order : active["items"]) {
        EXPECT_NE(order["status"], "DELIVERED");
        EXPECT_NE(order["status"], "CANCELLED");
        EXPECT_EQ(order["restaurantId"], me["restaurantId"]);
        EXPECT_TRUE(order["version"].is_number_integer());
    }
    // With five customers, limit=2 and offset=2 give the third and fourth. The answer repeats the
    // offset and reports a total of 5, so total counts the whole list and not the page.
    const Json second = get(*m_cloud, "/restaurants/" + me["restaurantId"].get<std::string>() + "/customers?limit=2&offset=2", bearer(token)).data();
    EXPECT_EQ(second["offset"], 2);
    EXPECT_EQ(second["items"].size(), 2u);
    EXPECT_EQ(second["total"], 5);

    const Json cancelled = get(*m_cloud, "/orders?scope=HISTORY&limit=10&offset=0&status=CANCELLED", bearer(token)).data();
    // Fatal on purpose: the next line reads items[0], which must not be done on an empty list.
    ASSERT_EQ(cancelled["total"], 1);
    EXPECT_EQ(cancelled["items"][0]["status"], "CANCELLED");
    const Json finished = get(*m_cloud, "/orders?scope=HISTORY&limit=10&offset=0", bearer(token)).data();
    // Three deliveries of the last days, one cancellation, and today's five cash deliveries
    // whose cash returns show the kinds a record takes.
    EXPECT_EQ(finished["total"], 9);
    // A range in the future holds nothing; a malformed range is refused.
    EXPECT_EQ(get(*m_cloud, "/orders?scope=ALL&limit=10&offset=0&from=2999-01-01T00%3A00%3A00.000Z", bearer(token)).data()["total"], 0);
    // The value decodes to a word and not a timestamp. Like the non-numeric limit on the next
    // line, it must give 400 and not be dropped silently, which would return an unfiltered list.
    EXPECT_EQ(get(*m_cloud, "/orders?scope=ALL&limit=10&offset=0&from=d%C3%BCn", bearer(token)).status, 400);
    EXPECT_EQ(get(*m_cloud, "/orders?scope=ALL&limit=ten&offset=0", bearer(token)).status, 400);
}

TEST_F(SandboxCloud, DecisionNeedsAnIdempotencyKeyAndIsAppliedOnce)
{
    const std::string token = tokenOf(kOwner);
    // Waits for a fresh marketplace order. Its version is the baseline for the increment checked
    // after the accept.
    const Json order = pendingOrder(token);
    ASSERT_TRUE(order.is_object());
    const std::string path = "/integrations/restaurants/" + order["restaurantId"].get<std::string>() + "/orders/" + order["id"].get<std::string>()
                             + "/decision";
    // Sent unchanged three times: without a key, with a new key, and again with that same key.
    // Only the headers differ, so any difference in the answers comes from the key.
    const Json accept = {{"decision", "ACCEPT"}, {"preparationMinutes", 15}};

    const Answer keyless = post(*m_cloud, path, accept, bearer(token));
    EXPECT_EQ(keyless.status, 400);
    EXPECT_EQ(keyless.code(), "IDEMPOTENCY_KEY_REQUIRED");
    // Reads the order back to show that the refused call had no effect. If it had been applied,
    // the accept further down would come too late.
    EXPECT_EQ(get(*m_cloud, "/orders/" + order["id"].get<std::string>(), bearer(token)).data()["marketplaceDecision"], "PENDING");

    // 241 minutes is refused while 15 is taken below. The attempt has its own key, so the valid
    // accept that follows is a new write and not a reuse of this key with another body.
    const Answer tooLong = post(*m_cloud, path, {{"decision", "ACCEPT"}, {"preparationMinutes", 241}}, withKey(token, "divavuda-v2-a"));
    EXPECT_EQ(tooLong.status, 400);

    const Answer accepted = post(*m_cloud, path, accept, withKey(token, "divavuda-v2-b"));
    ASSERT_EQ(accepted.status, 200) << accepted.body.dump();
    EXPECT_EQ(accepted.data()["marketplaceFeedback"]["status"], "CONFIRMED");
    EXPECT_EQ(accepted.data()["order"]["marketplaceDecision"], "ACCEPTED");
    // One applied decision raises the version by exactly one, for example from 1 to 2. The two
    // refused attempts before it must not have counted.
    EXPECT_EQ(accepted.data()["order"]["version"], order["version"].get<int>() + 1);
    EXPECT_TRUE(accepted.data()["order"]["readyAt"].is_string());

    // The same write again is answered from memory; the key with another body is refused.
    const Answer replay = post(*m_cloud, path, accept, withKey(token, "divavuda-v2-b"));
    EXPECT_EQ(replay.status, 200);
    // Comparing the whole body covers the version too: had the replay applied the decision again,
    // the order would carry a higher number. The header on the next line is how a client can tell
    // a replay from a first answer.
    EXPECT_EQ(replay.body, accepted.body);
    EXPECT_EQ(replay.headers.count("Idempotent-Replayed"), 1u);
    // Only the minutes differ from the stored write, 20 instead of 15, and that is enough to be
    // refused. Replaying the old answer here would let the caller believe that 20 had been saved.
    const Answer reused = post(*m_cloud, path, {{"decision", "ACCEPT"}, {"preparationMinutes", 20}}, withKey(token, "divavuda-v2-b"));
    EXPECT_EQ(reused.status, 409);
    EXPECT_EQ(reused.code(), "IDEMPOTENCY_KEY_REUSED");

    // A second decision with a new key comes too late.
    const Answer late = post(*m_cloud, path, {{"decision", "REJECT"}, {"reason", "Mağaza kapalı"}}, withKey(token, "divavuda-v2-c"));
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.code(), "ORDER_DECISION_CLOSED");
}

TEST_F(SandboxCloud, TheRestaurantsOwnSettingsAndTheAccountDeletionRequest)
{
    const Json session = signIn(*m_cloud, kOwner);
    const std::string token = session["tokens"]["accessToken"];
    const std::string root = "/restaurants/" + session["user"]["restaurantId"].get<std::string>();
    // Supplies the updatedAt value that the next writes must quote. The refused writes leave it
    // valid; the first successful one replaces it.
    const Json restaurant = get(*m_cloud, "/restaurants", bearer(token)).data()[0];

    EXPECT_EQ(patch(*m_cloud, root + "/profile", {{"name", "Köfte Evi"}, {"expectedUpdatedAt", "2000-01-01T00:00:00Z"}}, withKey(token, "profile-a"))
                  .status,
              409);
    // Quotes the current updatedAt, so the one-letter name is what causes the 400. With an old
    // value the call could fail for the wrong reason.
    EXPECT_EQ(patch(*m_cloud, root + "/profile", {{"name", "K"}, {"expectedUpdatedAt", restaurant["updatedAt"]}}, withKey(token, "profile-b")).status,
              400);
    // The spaces around the name are sent deliberately; the answer must hold the trimmed form.
    const Answer named = patch(*m_cloud, root + "/profile",
                               {{"name", " Çınar Köfte "}, {"phone", "+902161234567"}, {"expectedUpdatedAt", restaurant["updatedAt"]}},
                               withKey(token, "profile-c"));
    ASSERT_EQ(named.status, 200) << named.body.dump();
    EXPECT_EQ(named.data()["name"], "Çınar Köfte");
    EXPECT_EQ(named.data()["phone"], "+902161234567");

    // Takes updatedAt from the answer of the profile write. Both settings belong to the same
    // restaurant record, so the value read at the start of the test is out of date by now.
    const Answer returned = patch(*m_cloud, root + "/delivery-settings",
                                  {{"returnUndeliverableToRestaurant", true}, {"expectedUpdatedAt", named.data()["updatedAt"]}},
                                  withKey(token, "delivery-a"));
    ASSERT_EQ(returned.status, 200) << returned.body.dump();
    EXPECT_EQ(get(*m_cloud, "/restaurants", bearer(token)).data()[0]["returnUndeliverableToRestaurant"], true);
    // A string in place of a boolean is refused and not converted. The timestamp is again the
    // newest one, which leaves the type as the only fault.
    EXPECT_EQ(patch(*m_cloud, root + "/delivery-settings",
                    {{"returnUndeliverableToRestaurant", "yes"}, {"expectedUpdatedAt", returned.data()["updatedAt"]}}, withKey(token, "delivery-b"))
                  .status,
              400);
    EXPECT_EQ(
        patch(*m_cloud, "/restaurants/elsewhere/delivery-settings", {{"returnUndeliverableToRestaurant", true}}, withKey(token, "delivery-c")).status,
        403);

    // This write takes no expectedUpdatedAt, unlike the profile and delivery settings. A missing
    // "enabled" still gives 400, as the empty object below shows.
    const Answer accepting = patch(*m_cloud, root + "/marketplace-auto-accept", {{"enabled", true}}, withKey(token, "auto-a"));
    ASSERT_EQ(accepting.status, 200) << accepting.body.dump();
    EXPECT_EQ(get(*m_cloud, "/restaurants", bearer(token)).data()[0]["marketplaceAutoAccept"], true);
    EXPECT_EQ(patch(*m_cloud, root + "/marketplace-auto-accept", Json::object(), withKey(token, "auto-b")).status, 400);

    // Without the explicit confirmation no request is made. The confirmed call then answers
    // PENDING: the deletion is recorded as a request and not reported as done.
    EXPECT_EQ(post(*m_cloud, "/account/deletion-requests", Json::object(), withKey(token, "delete-a")).status, 400);
    const Answer deletion = post(*m_cloud, "/account/deletion-requests", {{"confirmed", true}}, withKey(token, "delete-b"));
    ASSERT_EQ(deletion.status, 200) << deletion.body.dump();
    EXPECT_EQ(deletion.data()["status"], "PENDING");
}

TEST_F(SandboxCloud, ReceiptSettingsAndPrintFailureReports)
{
    const Json session = signIn(*m_cloud, kOwner);
    const std::string token = session["tokens"]["accessToken"];
    const std::string root = "/restaurants/" + session["user"]["restaurantId"].get<std::string>();
    const Json restaurant = get(*m_cloud, "/restaurants", bearer(token)).data()[0];

    // One setting per write, checked against the record's time.
    const Answer stale = patch(*m_cloud, root + "/receipt-settings", {{"copies", 2}, {"expectedUpdatedAt", "2000-01-01T00:00:00Z"}},
                               withKey(token, "receipt-a"));
    EXPECT_EQ(stale.status, 409);
    // Two settings in one write give 400 even though the timestamp is current.
    const Answer two = patch(*m_cloud, root + "/receipt-settings",
                             {{"copies", 2}, {"autoPrint", true}, {"expectedUpdatedAt", restaurant["updatedAt"]}}, withKey(token, "receipt-b"));
    EXPECT_EQ(two.status, 400);
    // Still quotes the timestamp read at the start. That works only because neither refused write
    // touched the record.
    const Answer saved = patch(*m_cloud, root + "/receipt-settings", {{"copies", 2}, {"expectedUpdatedAt", restaurant["updatedAt"]}},
                               withKey(token, "receipt-c"));
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(saved.data()["receiptSettings"]["copies"], 2);
    EXPECT_EQ(get(*m_cloud, "/restaurants", bearer(token)).data()[0]["receiptSettings"]["copies"], 2);

    const Json report = {{"message", "Yazıcı bulunamadı"}, {"job", "Fiş #K-1"}, {"orderId", "K-1"}, {"method", "raw"}, {"platform", "linux"}};
    // Sent with the bearer header alone; unlike the settings writes, a failure report needs no
    // idempotency key.
    const Answer posted = post(*m_cloud, root + "/receipt-print-failures", report, bearer(token));
    EXPECT_EQ(posted.status, 200) << posted.body.dump();
    EXPECT_EQ(post(*m_cloud, root + "/receipt-print-failures", Json::object(), bearer(token)).status, 400);
    EXPECT_EQ(post(*m_cloud, "/restaurants/elsewhere/receipt-print-failures", report, bearer(token)).status, 403);
    const Json kept = get(*m_cloud, "/sandbox/print-failures").body["data"];
    // Three reports were sent but only one was acceptable. A count of 1 shows that the empty
    // report and the one for another restaurant were not stored.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["job"], "Fiş #K-1");
    EXPECT_EQ(kept[0]["platform"], "linux");
}

TEST_F(SandboxCloud, RejectingAReasonListOrderNeedsAKnownReason)
{
    const std::string token = tokenOf("paket@sandbox.velmora.test");
    Json order;
    // Does its own polling because pendingOrder takes the first pending order from any source, and
    // this test needs one of two particular sources. Fewer arrivals qualify, hence the longer
    // limit of 10000 ms.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Json page = get(*m_cloud, "/orders?scope=ACTIVE&limit=200&offset=0", bearer(token)).data();
            for (const Json& candidate : page["items"]) {
                if (candidate["marketplaceDecision"] == "PENDING" && (candidate["source"] == "UBER_EATS" || candidate["source"] == "GETIR_YEMEK")) {
                    order = candidate;
                    return true;
                }
            }
            return false;
        },
        10000));
    const std::string path = "/integrations/restaurants/" + order["restaurantId"].get<std::string>() + "/orders/" + order["id"].get<std::string>()
                             + "/decision";
    // Free text alone is not enough for these sources. The next call shows that an id outside the
    // accepted list fails as well, even with the same text beside it; 622 is then taken where 625
    // was not.
    EXPECT_EQ(post(*m_cloud, path, {{"decision", "REJECT"}, {"reason", "Yoğunluk"}}, withKey(token, "k1")).status, 400);
    EXPECT_EQ(post(*m_cloud, path, {{"decision", "REJECT"}, {"tgoReasonId", 625}, {"reason", "Yoğunluk"}}, withKey(token, "k2")).status, 400);
    const Answer rejected = post(*m_cloud, path, {{"decision", "REJECT"}, {"tgoReasonId", 622}, {"reason", "Mağaza kapalı"}}, withKey(token, "k3"));
    ASSERT_EQ(rejected.status, 200) << rejected.body.dump();
    // Rejecting changes two fields at once: the decision becomes REJECTED and the order itself
    // CANCELLED, which is one of the states the active list leaves out.
    EXPECT_EQ(rejected.data()["order"]["marketplaceDecision"], "REJECTED");
    EXPECT_EQ(rejected.data()["order"]["status"], "CANCELLED");
}

TEST_F(SandboxCloud, OrderActionsCheckTheExpectedVersion)
{
    const std::string token = tokenOf(kOwner);
    const Json order = pendingOrder(token);
    ASSERT_TRUE(order.is_object());
    const std::string id = order["id"];
    const std::string rid = order["restaurantId"];
    // Waiting for a decision, it cannot be packed yet.
    const Answer early = post(*m_cloud, "/orders/" + id + "/prepared", {{"expectedVersion", order["version"]}}, withKey(token, "p0"));
    EXPECT_EQ(early.status, 409);
    EXPECT_EQ(early.code(), "ORDER_NOT_PREPARABLE");

    const Json accepted = post(*m_cloud, "/integrations/restaurants/" + rid + "/orders/" + id + "/decision",
                               {{"decision", "ACCEPT"}, {"preparationMinutes", 10}}, withKey(token, "p1"))
                              .data()["order"];
    // Base for the version arithmetic below. Each accepted action adds one and a refused one adds
    // nothing. If this is 2, the extension sends 2, prepared sends 3, self-delivery 4, pick-up 5
    // and delivery 6.
    const int version = accepted["version"];

    // A missing version is a bad request (400), while an outdated one is a conflict (409). A
    // client can cure the second by reading the order again, but not the first.
    const Answer missing = post(*m_cloud, "/orders/" + id + "/prepared", Json::object(), withKey(token, "p2"));
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.code(), "EXPECTED_VERSION_REQUIRED");
    const Answer stale = post(*m_cloud, "/orders/" + id + "/prepared", {{"expectedVersion", version - 1}}, withKey(token, "p3"));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "ORDER_VERSION_CONFLICT");

    const Answer extended = post(*m_cloud, "/orders/" + id + "/preparation-extension", {{"expectedVersion", version}, {"additionalMinutes", 5}},
                                 withKey(token, "p4"));
    ASSERT_EQ(extended.status, 200) << extended.body.dump();
    const Answer prepared = post(*m_cloud, "/orders/" + id + "/prepared", {{"expectedVersion", version + 1}}, withKey(token, "p5"));
    ASSERT_EQ(prepared.status, 200) << prepared.body.dump();
    EXPECT_TRUE(prepared.data()["order"]["preparedAt"].is_string());
    EXPECT_EQ(prepared.data()["order"]["version"], version + 2);

    // Self delivery, then its two steps; a step out of turn is refused.
    const Answer self = post(*m_cloud, "/orders/" + id + "/self-delivery", {{"expectedVersion", version + 2}}, withKey(token, "p6"));
    ASSERT_EQ(self.status, 200) << self.body.dump();
    EXPECT_EQ(self.data()["order"]["marketplaceFulfillment"], "RESTAURANT_SELF");
    // Carries the right version, version + 3, so the refusal is about skipping the pick-up. The
    // pick-up below sends the same number, which would fail if this call had raised the version.
    const Answer outOfTurn = post(*m_cloud, "/orders/" + id + "/self-delivery/status", {{"status", "DELIVERED"}, {"expectedVersion", version + 3}},
                                  withKey(token, "p7"));
    EXPECT_EQ(outOfTurn.status, 409);
    EXPECT_EQ(
        post(*m_cloud, "/orders/" + id + "/self-delivery/status", {{"status", "PICKED_UP"}, {"expectedVersion", version + 3}}, withKey(token, "p8"))
            .status,
        200);
    const Answer delivered = post(*m_cloud, "/orders/" + id + "/self-delivery/status", {{"status", "DELIVERED"}, {"expectedVersion", version + 4}},
                                  withKey(token, "p9"));
    ASSERT_EQ(delivered.status, 200);
    EXPECT_EQ(delivered.data()["order"]["status"], "DELIVERED");
}

TEST_F(SandboxCloud, CancellationRequestGoesToTheCenter)
{
    const std::string token = tokenOf(kOwner);
    const Json page = get(*m_cloud, "/orders?scope=ACTIVE&limit=200&offset=0", bearer(token)).data();
    Json order;
    // There is no break, so the last manual order of the page is used. If there is none, order
    // stays null and the assertion below stops the test.
    for (const Json& candidate : page["items"]) {
        if (candidate["source"] == "MANUAL")
            order = candidate;
    }
    ASSERT_TRUE(order.is_object());
    const std::string path = "/orders/" + order["id"].get<std::string>() + "/messages";
    const Json body = {{"channel", "RESTAURANT_CENTER"}, {"expectedParticipantId", "someone-else"}, {"body", "İptal talebi: müşteri vazgeçti"}};
    // The sender states whom it believes it is writing to. A participant that does not match gives
    // a conflict, and the message is not delivered to someone else instead.
    EXPECT_EQ(post(*m_cloud, path, body, withKey(token, "m1")).status, 409);
    Json right = body;
    right["expectedParticipantId"] = order["centerId"];
    const Answer sent = post(*m_cloud, path, right, withKey(token, "m2"));
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    const Json thread = get(*m_cloud, path + "?channel=RESTAURANT_CENTER&participantId=" + order["centerId"].get<std::string>(), bearer(token))
                            .data();
    // One entry, although two messages were posted: the one with the wrong participant left no
    // trace in the thread.
    ASSERT_EQ(thread.size(), 1u);
    EXPECT_EQ(thread[0]["body"], "İptal talebi: müşteri vazgeçti");
}

TEST_F(SandboxCloud, PasswordResetAndInvitationUseTheMailedCodes)
{
    // Looks through the sandbox's outbox for a mail of the given kind to the given address. The
    // last match wins when there are several, and an empty string comes back when there is none,
    // which the size checks on the codes catch.
    auto codeFor = [&](const std::string& email, const std::string& kind) {
        std::string code;
        const Answer outbox = get(*m_cloud, "/sandbox/outbox");
        for (const Json& mail : outbox.data()) {
            if (mail["to"] == email && mail["kind"] == kind)
                code = mail["code"];
        }
        return code;
    };
    const std::string email = "izleyici@sandbox.velmora.test";
    ASSERT_EQ(post(*m_cloud, "/auth/password-reset/request", {{"email", email}, {"role", "RESTAURANT_STAFF"}}).status, 200);
    const std::string code = codeFor(email, "PASSWORD_RESET");
    ASSERT_EQ(code.size(), 6u);
    // The wrong code must really be wrong. It is "000000" unless that happens to be the mailed
    // code, in which case "111111" is sent.
    const Json confirm = {
        {"email", email}, {"role", "RESTAURANT_STAFF"}, {"code", code == "000000" ? "111111" : "000000"}, {"newPassword", "Yeni-sifre-1"}};
    EXPECT_EQ(post(*m_cloud, "/auth/password-reset/confirm", confirm).code(), "RESET_CODE_WRONG");
    Json good = confirm;
    good["code"] = code;
    // The right code still works after one wrong attempt, so a single mistake does not use it up.
    ASSERT_EQ(post(*m_cloud, "/auth/password-reset/confirm", good).status, 200);
    EXPECT_EQ(signIn(*m_cloud, email, "Yeni-sifre-1")["user"]["restaurantStaffRole"], "VIEWER");

    const std::string invited = "davetli@sandbox.velmora.test";
    // No call in this test asks for an invitation; the mail is already in the outbox when the
    // sandbox starts.
    const std::string invitation = codeFor(invited, "STAFF_INVITATION");
    ASSERT_EQ(invitation.size(), 6u);
    // Accepting sets the password and answers with a full session, so the new member needs no
    // separate sign-in.
    const Answer accepted = post(*m_cloud, "/auth/staff-invitation/accept",
                                 {{"email", invited}, {"code", invitation}, {"newPassword", "Davet-sifre-1"}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.dump();
    EXPECT_EQ(accepted.data()["user"]["restaurantStaffRole"], "WAITER");
    EXPECT_TRUE(accepted.data()["tokens"]["accessToken"].is_string());
    // The code works once.
    EXPECT_EQ(post(*m_cloud, "/auth/staff-invitation/accept", {{"email", invited}, {"code", invitation}, {"newPassword", "Davet-sifre-2"}}).status,
              400);
}

/// Reads the realtime stream until `done` says so or the deadline passes; answers the events.
std::vector<Json> readStream(int port, const httplib::Headers& headers, const std::function<bool(const std::vector<Json>&)>& done, int seconds = 6)
{
    httplib::Client client("127.0.0.1", port);
    // The deadline below is only checked when bytes arrive, so this timeout is what ends a stream
    // that falls silent. Together they can take longer than "seconds": data after 5.9 s followed
    // by silence ends the call near 11.9 s.
    client.set_read_timeout(seconds, 0);
    std::vector<Json> events;
    std::string buffer;
    std::string type;
    std::string id;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    client.Get("/realtime/events", headers, [&](const char* data, std::size_t length) {
        // A chunk can end in the middle of a line. Complete lines are cut off the front of the
        // buffer, and the rest waits for the next chunk.
        buffer.append(data, length);
        std::size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            // rfind with position 0 tests for a prefix. The offsets 7 and 4 skip the field name,
            // the colon and one space; for data only the colon is skipped, since the JSON parser
            // ignores leading blanks.
            if (line.rfind("event:", 0) == 0) {
                type = line.substr(7);
            } else if (line.rfind("id:", 0) == 0) {
                id = line.substr(4);
            } else if (line.rfind("data:", 0) == 0) {
                // Exceptions are turned off, so text that is not JSON gives a discarded value.
                // That is not an object, and the line is passed over.
                Json event = Json::parse(line.substr(5), nullptr, false);
                if (event.is_object()) {
                    // The event is stored as soon as its data line is read, so the event and id
                    // lines must come before it. Any "type" in the payload object itself is
                    // overwritten by the stream's event name.
                    event["type"] = type;
                    event["cursor"] = id;
                    events.push_back(event);
                }
            } else if (line.empty()) {
                // A blank line ends an event. Clearing both values keeps a following event without
                // an id from inheriting the cursor of this one.
                type.clear();
                id.clear();
            }
        }
        // Returning false makes the client drop the connection, which is how an endless stream is
        // ended. The check runs once per chunk, so more events than "done" asked for can come
        // back; callers compare with "at least".
        return !done(events) && std::chrono::steady_clock::now() < deadline;
    });
    return events;
}

TEST_F(SandboxCloud, RealtimeStreamAnnouncesNewOrdersAndResumesFromItsCursor)
{
    const std::string token = tokenOf(kOwner);
    auto headers = bearer(token);
    headers.emplace("Accept", "text/event-stream");
    auto newOrder = [](const Json& event) { return event["type"] == "order.status.updated" && event["payload"]["notificationKind"] == "NEW"; };
    // Waits for two announcements and not one, so that at least one event is sure to follow the
    // first. The resume check needs that event for comparison.
    const auto first = readStream(s_sandbox->cloudPort(), headers,
                                  [&](const std::vector<Json>& events) { return std::count_if(events.begin(), events.end(), newOrder) >= 2; });
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0]["type"], "connected");
    const auto announced = std::find_if(first.begin(), first.end(), newOrder);
    ASSERT_NE(announced, first.end());
    // The id inside the event equals the id of the stream, so either can serve as the cursor for a
    // reconnect.
    EXPECT_EQ((*announced)["id"], (*announced)["cursor"]);
    // The announced order is on the board.
    const Json order = get(*m_cloud, "/orders/" + (*announced)["payload"]["orderId"].get<std::string>(), bearer(token)).data();
    EXPECT_EQ(order["marketplaceDecision"], "PENDING");

    // Reconnecting from the first announcement replays the events after it, in order.
    auto resume = headers;
    resume.emplace("Last-Event-ID", (*announced)["cursor"].get<std::string>());
    const auto resumed = readStream(s_sandbox->cloudPort(), resume, [](const std::vector<Json>& events) { return events.size() >= 2; });
    ASSERT_GE(resumed.size(), 2u);
    // Entry 1 is the first replayed event and must be the direct successor of the cursor. Sending
    // the cursor's own event again, or skipping one, would both fail here.
    EXPECT_EQ(resumed[1]["cursor"], (*(announced + 1))["cursor"]);

    // A cursor the stream no longer knows asks for a fresh snapshot.
    auto lost = headers;
    lost.emplace("Last-Event-ID", "evt-99999999");
    const auto restarted = readStream(s_sandbox->cloudPort(), lost, [](const std::vector<Json>& events) { return events.size() >= 2; });
    ASSERT_GE(restarted.size(), 2u);
    EXPECT_EQ(restarted[1]["type"], "realtime.snapshot-required");

    // Members who see neither orders nor messages get no stream.
    const httplib::Result refused = s_sandbox->cloud()->Get("/realtime/events", bearer(tokenOf("mutfak@sandbox.velmora.test")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
}

TEST(SandboxTokens, ExpiredAccessTokenIsRefusedAndRefreshRecovers)
{
    // Starts its own process instead of using the fixture, whose options are fixed. A lifetime of
    // 1 lets the access token run out within the 3000 ms wait below.
    SandboxProcess sandbox({"--order-every", "0", "--access-token-ttl", "1"});
    auto cloud = sandbox.cloud();
    const Json session = signIn(*cloud, kOwner);
    const std::string token = session["tokens"]["accessToken"];
    EXPECT_EQ(get(*cloud, "/auth/me", bearer(token)).status, 200);
    // Declared outside the lambda so that the answer which ended the wait can still be inspected
    // afterwards.
    Answer expired;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            expired = get(*cloud, "/auth/me", bearer(token));
            return expired.status == 401;
        },
        3000));
    // Differs from TOKEN_INVALID for unknown tokens, so a client knows that a refresh is worth
    // trying. The refresh below succeeds because that token outlives the access token.
    EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");
    const Answer refreshed = post(*cloud, "/auth/refresh", {{"refreshToken", session["tokens"]["refreshToken"]}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(get(*cloud, "/auth/me", bearer(refreshed.data()["accessToken"])).status, 200);
}

} // namespace
