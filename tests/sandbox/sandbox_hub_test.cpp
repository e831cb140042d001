/*
 * Drives a sandbox's cloud and hub over HTTP and WebSocket and checks that the two agree. A test
 * signs in to the cloud, gets a pair ticket there, trades it at the hub for a device token and
 * sends that token with its commands and event subscriptions. Accepted commands are numbered from
 * 1, and the same number appears in the command's answer, in the event stream's cursor and in the
 * position a subscriber resumes from. Cloud answers are read through data(), hub answers straight
 * from body. The fixture starts a new sandbox for each test, so fixed ids and exact sequence
 * numbers can be reused between tests.
 */
#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

using namespace sandbox_tests;

namespace {

// The hub compares this id in three places: the ticket request, the pairing body and the
// X-Velmora-Device header. The helpers below use this one value so that a refusal in a test comes
// from what the test changed.
constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d001";

class SandboxHub : public testing::Test {
protected:
    void SetUp() override
    {
        // The process must exist before the two clients, which are obtained from it, and the
        // sign-in in turn needs the cloud client.
        m_sandbox = std::make_unique<SandboxProcess>(QStringList {"--order-every", "0"});
        m_cloud = m_sandbox->cloud();
        m_hubClient = m_sandbox->hub();
        const Json session = signIn(*m_cloud, "kasiyer@sandbox.velmora.test");
        // Assigning a JSON value to a std::string throws when it is not a string, and an exception
        // in SetUp keeps googletest from running the test body.
        m_userId = session["user"]["id"];
        m_restaurantId = session["user"]["restaurantId"];
        m_accessToken = session["tokens"]["accessToken"];
    }

    /// The cloud's active hub for this restaurant.
    Json activeHub()
    {
        // Asked again on each call, so the answer reflects the cloud's list at that moment. The
        // first hub with status ACTIVE wins.
        const Answer hubs = get(*m_cloud, "/pos/restaurants/" + m_restaurantId + "/hubs", bearer(m_accessToken));
        for (const Json& hub : hubs.data()) {
            if (hub["status"] == "ACTIVE")
                return hub;
        }
        // With no active hub the result is JSON null, not an empty object. Callers that index it
        // should check is_object() first; pairTicket() does not get that far, because
        // get<std::string>() throws on the null id.
        return {};
    }

    // The ticket is issued for one device and for the member whose access token asks, here the
    // cashier from SetUp. Each call requests a new one, and an answer object without a ticket
    // yields an empty string.
    std::string pairTicket(const std::string& deviceId = kDeviceId)
    {
        const Answer ticket = post(*m_cloud, "/pos/restaurants/" + m_restaurantId + "/hubs/" + activeHub()["id"].get<std::string>() + "/pair-tickets",
                                   {{"deviceId", deviceId}, {"deviceName", "KASA-PC"}, {"platform", "windows"}}, bearer(m_accessToken));
        return ticket.data().value("ticket", std::string());
    }

    /// Pairs the test device and answers the device token.
    std::string pair()
    {
        // Fetches its own new ticket, because a ticket pairs once. Pairing the same device again
        // replaces its earlier token, so a test must go on with the latest result. A refusal gives
        // an empty string instead of failing here.
        const Answer paired = post(*m_hubClient, "/hub/v1/pair",
                                   {{"pairTicket", pairTicket()}, {"deviceId", kDeviceId}, {"deviceName", "KASA-PC"}, {"platform", "windows"}});
        return paired.body.value("deviceToken", std::string());
    }

    // The hub wants the token together with the device it was issued to. The device is fixed to
    // kDeviceId, so a token paired under another id needs its own headers.
    httplib::Headers device(const std::string& token) const { return {{"Authorization", "Bearer " + token}, {"X-Velmora-Device", kDeviceId}}; }

    // Posts one command and hands back the answer unchecked, so the same helper serves accepted
    // and refused commands. The command id is the repeat key: the same id with the same payload
    // gets the first answer again.
    Answer command(const std::string& token, const std::string& commandId, const std::string& type, const Json& payload,
                   const Json& expectedVersion = nullptr)
    {
        Json body = {{"commandId", commandId}, {"type", type}};
        // A null version means the key is left out of the body entirely, and the hub then applies
        // the command without a version comparison.
        if (!expectedVersion.is_null())
            body["expectedVersion"] = expectedVersion;
        body["payload"] = payload;
        return post(*m_hubClient, "/hub/v1/commands", body, device(token));
    }

    // Declared before the clients so that it is destroyed after them: members are torn down in
    // reverse order, and the clients go while the sandbox object still exists.
    std::unique_ptr<SandboxProcess> m_sandbox;
    std::unique_ptr<httplib::Client> m_cloud;
    std::unique_ptr<httplib::Client> m_hubClient;
    std::string m_userId;
    std::string m_restaurantId;
    std::string m_accessToken;
};

/// A WebSocket subscriber that collects the hub's event messages.
struct EventSocket {
    // QWebSocket can be neither copied nor moved, which pins the whole struct in place. The
    // handlers below capture this and rely on that.
    QWebSocket socket;
    // Messages in order of arrival. Index 0 is the hub's hello, so on a stream opened at seq 0 the
    // operation with seq n sits at index n. Text that is not valid JSON is stored as a discarded
    // value, since parsing is told not to throw.
    std::vector<Json> events;
    // Set by a socket error, which is how a refused connection shows itself to a test.
    bool failed = false;

    EventSocket()
    {
        // Messages are delivered only while the Qt event loop runs. The tests run it through
        // QTest::qWaitFor, so events does not grow between waits.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { events.push_back(Json::parse(text.toStdString(), nullptr, false)); });
        // The name error is both a getter and a signal in QWebSocket; qOverload picks the signal
        // by its argument type.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
                         [this](QAbstractSocket::SocketError) { failed = true; });
    }
    void open(int port, const std::string& after, const std::string& token, const std::string& deviceId)
    {
        // The position is written as epoch, dot, sequence: "1.2" means epoch 1 with everything up
        // to seq 2 already seen. The credentials travel in the query here, while the HTTP calls
        // send them as headers.
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/hub/v1/events").arg(port));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("after"), QString::fromStdString(after));
        query.addQueryItem(QStringLiteral("token"), QString::fromStdString(token));
        query.addQueryItem(QStringLiteral("device"), QString::fromStdString(deviceId));
        url.setQuery(query);
        // Returns before the connection is made; success or failure is seen only after waiting on
        // events or failed.
        socket.open(url);
    }
};

TEST_F(SandboxHub, InfoNamesTheHubTheCloudListsAsActive)
{
    const Json hub = activeHub();
    // Stops the test when activeHub() found nothing, before the null value is indexed.
    ASSERT_TRUE(hub.is_object());
    ASSERT_EQ(hub["lanAddresses"].size(), 1u);
    EXPECT_EQ(hub["lanAddresses"][0]["ip"], "127.0.0.1");
    // The port is compared with the one the sandbox reports, not with a constant, so the test does
    // not depend on a particular port being free.
    EXPECT_EQ(hub["lanAddresses"][0]["port"], m_sandbox->hubPort());

    const Answer info = get(*m_hubClient, "/hub/v1/info");
    ASSERT_EQ(info.status, 200);
    EXPECT_EQ(info.body["state"], "READY");
    EXPECT_EQ(info.body["port"], m_sandbox->hubPort());
    // The key the application derives from the hub id.
    const QByteArray expectedKey =
        QCryptographicHash::hash("velmora-hub-key" + QByteArray::fromStdString(hub["id"]), QCryptographicHash::Sha256).toHex().left(16);
    // The digest has 32 bytes, or 64 hex digits, and the key is the first 16 digits, which is 8
    // bytes. The prefix and the id are joined without a separator, so a change to either side of
    // the derivation shows up here.
    EXPECT_EQ(info.body["hubKey"], expectedKey.toStdString());
}

// Refusals come first and the successful pairing last, each with its own ticket, so one attempt
// cannot influence the outcome of the next.
TEST_F(SandboxHub, PairingTakesASingleUseTicketForTheSameDevice)
{
    const std::string ticket = pairTicket();
    ASSERT_FALSE(ticket.empty());
    // The ticket itself is good; only the device differs from the one it was issued for. That
    // makes it a 403 with a ticket code, not a complaint about the body's shape.
    const Answer otherDevice = post(*m_hubClient, "/hub/v1/pair",
                                    {{"pairTicket", ticket}, {"deviceId", "another-device"}, {"deviceName", "X"}, {"platform", "windows"}});
    EXPECT_EQ(otherDevice.status, 403);
    EXPECT_EQ(otherDevice.code(), "PAIR_TICKET_INVALID");

    // A body that is not JSON is a 400, kept apart from the 403 of a well-formed request with a
    // ticket that does not fit.
    const Answer malformed = postRaw(*m_hubClient, "/hub/v1/pair", "{ticket");
    EXPECT_EQ(malformed.status, 400);
    // Platform names are case-sensitive: "Windows" is refused where "windows" passes. The new
    // ticket rules out a used one as the cause.
    const Answer badPlatform = post(*m_hubClient, "/hub/v1/pair",
                                    {{"pairTicket", pairTicket()}, {"deviceId", kDeviceId}, {"deviceName", "KASA-PC"}, {"platform", "Windows"}});
    EXPECT_EQ(badPlatform.status, 400);

    const std::string fresh = pairTicket();
    const Answer paired = post(*m_hubClient, "/hub/v1/pair",
                               {{"pairTicket", fresh}, {"deviceId", kDeviceId}, {"deviceName", "KASA-PC"}, {"platform", "windows"}});
    ASSERT_EQ(paired.status, 200) << paired.body.dump();
    EXPECT_FALSE(paired.body["deviceToken"].get<std::string>().empty());
    EXPECT_EQ(paired.body["me"]["userId"], m_userId);
    EXPECT_EQ(paired.body["me"]["restaurantStaffRole"], "CASHIER");
    EXPECT_EQ(paired.body["me"]["deviceId"], kDeviceId);
    const Json permissions = paired.body["me"]["permissions"];
    EXPECT_NE(std::find(permissions.begin(), permissions.end(), "POS_PAYMENT"), permissions.end());

    // Same body as the accepted request, so the earlier use of the ticket is the only thing left
    // to explain the refusal.
    const Answer reused = post(*m_hubClient, "/hub/v1/pair",
                               {{"pairTicket", fresh}, {"deviceId", kDeviceId}, {"deviceName", "KASA-PC"}, {"platform", "windows"}});
    EXPECT_EQ(reused.status, 403);
}

TEST_F(SandboxHub, AComputerPairingAgainKeepsOneRecordPerMember)
{
    // The owner's own computer reads the device list.
    const Json owner = signIn(*m_cloud, kOwner);
    const std::string ownerAccess = owner["tokens"]["accessToken"];
    const std::string managerDevice = "0190f1a2-0000-7000-8000-00000000d0ff";
    // The owner pairs under a second device id. That keeps this token valid while kDeviceId is
    // paired, revoked and handed to another member, and records() filters this computer out.
    const std::string ownerToken = pairDevice(*m_cloud, *m_hubClient, m_restaurantId, ownerAccess,
                                              {{"deviceId", managerDevice}, {"deviceName", "MUDUR"}, {"platform", "windows"}});
    const httplib::Headers manager = {{"Authorization", "Bearer " + ownerToken}, {"X-Velmora-Device", managerDevice}};
    // Reads the hub's list anew on each call, because the test compares it before and after each
    // pairing.
    auto records = [&] {
        std::vector<Json> mine;
        // The loop binds to a member of the returned Answer, which keeps the whole temporary alive
        // until the loop ends.
        for (const Json& device : get(*m_hubClient, "/hub/v1/devices", manager).body) {
            if (device["deviceId"] == kDeviceId)
                mine.push_back(device);
        }
        return mine;
    };

    // Each start of a program that could not keep its pairing pairs the same computer again.
    std::vector<std::string> tokens;
    // Three pairings give tokens[0] to tokens[2]. The checks below expect the first to be dead,
    // the last to work and the device list to hold a single record.
    for (int start = 0; start < 3; ++start)
        tokens.push_back(pair());
    ASSERT_FALSE(tokens.back().empty());
    std::vector<Json> kept = records();
    ASSERT_EQ(kept.size(), 1u) << "one computer, one member: one record";
    EXPECT_TRUE(kept[0]["revokedAt"].is_null());
    // Kept as a copy because kept is overwritten later, and the id must be the same after the
    // computer is revoked and paired again.
    const std::string recordId = kept[0]["id"];
    // Only the newest token is good.
    EXPECT_EQ(get(*m_hubClient, "/hub/v1/bootstrap", device(tokens[0])).status, 401);
    EXPECT_EQ(get(*m_hubClient, "/hub/v1/bootstrap", device(tokens.back())).status, 200);

    // Disconnected by the owner, the computer pairs again into the same record.
    ASSERT_EQ(post(*m_hubClient, "/hub/v1/devices/" + recordId + "/revoke", Json::object(), manager).status, 200);
    // Revoking works on the token already handed out: the one that got a 200 just before now gets
    // a 401.
    EXPECT_EQ(get(*m_hubClient, "/hub/v1/bootstrap", device(tokens.back())).status, 401);
    // The new token is not needed; the record shows the result, with the same id and revokedAt
    // back to null.
    pair();
    kept = records();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["id"], recordId);
    EXPECT_TRUE(kept[0]["revokedAt"].is_null());

    // Another member on the same computer gets a record of their own, and the computer's one
    // pairing moves to them: the cashier's record shows disconnected.
    const Answer ticket = post(*m_cloud, "/pos/restaurants/" + m_restaurantId + "/hubs/" + activeHub()["id"].get<std::string>() + "/pair-tickets",
                               {{"deviceId", kDeviceId}, {"deviceName", "KASA-PC"}, {"platform", "windows"}}, bearer(ownerAccess));
    // The device is the same as before, but the ticket was requested with the owner's access
    // token, and that is what makes this a pairing for the owner.
    const Answer ownerHere = post(
        *m_hubClient, "/hub/v1/pair",
        {{"pairTicket", ticket.data().value("ticket", std::string())}, {"deviceId", kDeviceId}, {"deviceName", "KASA-PC"}, {"platform", "windows"}});
    ASSERT_EQ(ownerHere.status, 200) << ownerHere.body.dump();
    kept = records();
    ASSERT_EQ(kept.size(), 2u);
    // Two records, one of them live: a computer has one working pairing at a time, though the hub
    // keeps a record for each member who used it.
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const Json& d) { return d["revokedAt"].is_null(); }), 1);
}

TEST_F(SandboxHub, BootstrapNeedsTheDeviceTokenAndItsDevice)
{
    const std::string token = pair();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(get(*m_hubClient, "/hub/v1/bootstrap").code(), "HUB_TOKEN_INVALID");
    // The token is valid and only the device header is wrong, which shows that a token cannot be
    // used from another device id.
    EXPECT_EQ(get(*m_hubClient, "/hub/v1/bootstrap", {{"Authorization", "Bearer " + token}, {"X-Velmora-Device", "other"}}).status, 401);

    const Answer bootstrap = get(*m_hubClient, "/hub/v1/bootstrap", device(token));
    ASSERT_EQ(bootstrap.status, 200);
    const Json& body = bootstrap.body;
    // The comparison covers order as well as names, so it relies on Json keeping keys as received.
    // Adding, dropping or moving a key in the bootstrap means changing this list.
    const std::vector<std::string> keys = {"cursor",    "serverTime", "hub",     "openBusinessDate", "me",         "masterVersion", "config",
                                           "products",  "staff",      "soldOut", "stockLevels",      "openChecks", "kitchenChecks", "occupancy",
                                           "openShift", "sync"};
    std::vector<std::string> actual;
    for (const auto& [key, value] : body.items())
        actual.push_back(key);
    EXPECT_EQ(actual, keys);
    // Pairing has already happened, yet seq is 0: only commands that change something advance it.
    EXPECT_EQ(body["cursor"], Json({{"hubEpoch", 1}, {"seq", 0}}));
    EXPECT_EQ(body["hub"]["restaurantId"], m_restaurantId);
    // Lower bounds instead of exact counts, so the seed data can grow. Other tests index into
    // these lists and need them filled.
    EXPECT_GE(body["config"]["tables"].size(), 4u);
    EXPECT_GE(body["products"].size(), 5u);
    EXPECT_EQ(body["me"]["userId"], m_userId);
}

TEST_F(SandboxHub, CommandIsAnsweredOnceAndAnnouncedOnTheEventStream)
{
    const std::string token = pair();
    const Json bootstrap = get(*m_hubClient, "/hub/v1/bootstrap", device(token)).body;
    const std::string tableId = bootstrap["config"]["tables"][0]["id"];
    const std::string productId = bootstrap["products"][0]["id"];

    EventSocket stream;
    // Subscribed before the first command, from the very start of epoch 1, so that the stream can
    // be compared with everything the test does.
    stream.open(m_sandbox->hubPort(), "1.0", token, kDeviceId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stream.events.empty(); }, 5000));
    EXPECT_EQ(stream.events[0]["type"], "hello");
    EXPECT_EQ(stream.events[0]["cursor"], Json({{"hubEpoch", 1}, {"seq", 0}}));

    // The client chooses the ids of checks, lines and payments, so the test can refer to them
    // without reading them back from an answer.
    const std::string checkId = "0190f1a2-0000-7000-8000-0000000c0001";
    const Json openPayload = {{"checkId", checkId}, {"orderType", "DINE_IN"}, {"tableId", tableId}, {"guestCount", 2}};
    const Answer opened = command(token, "0190f1a2-0000-7000-8000-0000000a0001", "CHECK_OPENED", openPayload);
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    EXPECT_EQ(opened.body["seq"], 1);
    ASSERT_EQ(opened.body["checks"].size(), 1u);
    EXPECT_EQ(opened.body["checks"][0]["status"], "OPEN");
    EXPECT_EQ(opened.body["occupancy"][0]["tableId"], tableId);

    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.events.size() >= 2; }, 5000));
    // A reference into the vector, good only until the next wait: a new message may reallocate
    // events.
    const Json& event = stream.events[1];
    EXPECT_EQ(event["type"], "op");
    EXPECT_EQ(event["cursor"], Json({{"hubEpoch", 1}, {"seq", 1}}));
    EXPECT_EQ(event["opType"], "CHECK_OPENED");
    EXPECT_EQ(event["after"]["checks"][0]["id"], checkId);

    // The same command id again: the first answer, no new operation.
    const Answer repeated = command(token, "0190f1a2-0000-7000-8000-0000000a0001", "CHECK_OPENED", openPayload);
    EXPECT_EQ(repeated.status, 200);
    // Still 1, and the next accepted command gets 2, which the event count at the end confirms.
    EXPECT_EQ(repeated.body["seq"], 1);

    // The final argument is the expected version: opening left the check at version 1, and adding
    // lines takes it to 2.
    const Answer added = command(token, "0190f1a2-0000-7000-8000-0000000a0002", "CHECK_LINES_ADDED",
                                 {{"checkId", checkId},
                                  {"lines", Json::array({{{"lineId", "0190f1a2-0000-7000-8000-0000000b0001"},
                                                          {"productId", productId},
                                                          {"quantity", 2},
                                                          {"optionIds", Json::array()},
                                                          {"course", 1},
                                                          {"hold", false}}})}},
                                 1);
    ASSERT_EQ(added.status, 200) << added.body.dump();
    const Json check = added.body["checks"][0];
    EXPECT_EQ(check["version"], 2);
    // Two of one product without options, so a price of 1500 would give a total of 3000. Nothing
    // is paid yet, which makes the balance equal to the total.
    EXPECT_EQ(check["totals"]["totalKurus"], bootstrap["products"][0]["priceKurus"].get<int>() * 2);
    EXPECT_EQ(check["totals"]["balanceKurus"], check["totals"]["totalKurus"]);

    // A stale version is refused with the hub's current check.
    const Answer stale = command(token, "0190f1a2-0000-7000-8000-0000000a0003", "CHECK_BILL_REQUESTED", {{"checkId", checkId}, {"print", false}}, 1);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "CHECK_VERSION_CONFLICT");
    // The refusal carries the check at version 2, so a client that sent version 1 can catch up
    // without another request.
    EXPECT_EQ(stale.body["check"]["version"], 2);

    // Closing with a balance due is refused; paying it in cash gives change, then it closes.
    EXPECT_EQ(command(token, "0190f1a2-0000-7000-8000-0000000a0004", "CHECK_CLOSED", {{"checkId", checkId}, {"printReceipt", false}}).code(),
              "CHECK_BALANCE_DUE");
    const qint64 total = check["totals"]["totalKurus"];
    // The amount settles the balance and the tendered cash is 500 more, so the balance drops to 0
    // and the change is 500. No expected version is sent, and the payment is accepted without one.
    const Answer paid = command(token, "0190f1a2-0000-7000-8000-0000000a0005", "CHECK_PAYMENT_ADDED",
                                {{"checkId", checkId},
                                 {"paymentId", "0190f1a2-0000-7000-8000-0000000e0001"},
                                 {"method", "CASH"},
                                 {"amountKurus", total},
                                 {"tenderedKurus", total + 500},
                                 {"fiscalReceiptIssued", false},
                                 {"allocation", {{"kind", "FULL"}}}});
    ASSERT_EQ(paid.status, 200) << paid.body.dump();
    EXPECT_EQ(paid.body["checks"][0]["totals"]["balanceKurus"], 0);
    EXPECT_EQ(paid.body["checks"][0]["payments"][0]["changeKurus"], 500);
    const Answer closed = command(token, "0190f1a2-0000-7000-8000-0000000a0006", "CHECK_CLOSED", {{"checkId", checkId}, {"printReceipt", false}});
    ASSERT_EQ(closed.status, 200);
    EXPECT_EQ(closed.body["checks"][0]["status"], "CLOSED");

    // The stream carried every operation in order, once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.events.size() >= 5; }, 5000));
    // Index and seq match because hello fills index 0: 1 is the opening, 2 the lines, 3 the
    // payment and 4 the closing. The repeated command and the two refused ones used up no number.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(stream.events[static_cast<std::size_t>(i)]["cursor"]["seq"], i);
    }

    // A later subscriber resuming after seq 2 gets the two that followed.
    EventSocket late;
    // Asks to resume after seq 2, so hello is followed by 3 (payment) and 4 (closing) at indexes 1
    // and 2.
    late.open(m_sandbox->hubPort(), "1.2", token, kDeviceId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.events.size() >= 3; }, 5000));
    EXPECT_EQ(late.events[1]["cursor"]["seq"], 3);
    EXPECT_EQ(late.events[2]["cursor"]["seq"], 4);
}

TEST_F(SandboxHub, EventStreamRefusesBadCredentialsAndUnknownCursors)
{
    const std::string token = pair();
    EventSocket refused;
    // Cursor and device are valid and only the token is wrong. The connection must fail without
    // delivering even a hello.
    refused.open(m_sandbox->hubPort(), "1.0", "sbx-dt-wrong", kDeviceId);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.failed; }, 5000));
    EXPECT_TRUE(refused.events.empty());

    EventSocket ahead;
    // No command has run, so the hub stands at seq 0 and 50 lies in its future. The connection
    // itself is accepted: hello comes first, then the demand for a new snapshot.
    ahead.open(m_sandbox->hubPort(), "1.50", token, kDeviceId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.events.size() >= 2; }, 5000));
    EXPECT_EQ(ahead.events[1]["type"], "snapshot-required");
    EXPECT_EQ(ahead.events[1]["reason"], "CURSOR_AHEAD");

    EventSocket otherEpoch;
    // Seq 0 would be fine in epoch 1; the epoch alone makes this cursor unusable, and the reason
    // says so.
    otherEpoch.open(m_sandbox->hubPort(), "2.0", token, kDeviceId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherEpoch.events.size() >= 2; }, 5000));
    EXPECT_EQ(otherEpoch.events[1]["reason"], "EPOCH_CHANGED");
}

TEST_F(SandboxHub, CommandsAreCheckedForShapeAndRights)
{
    const std::string token = pair();
    // One body with the answer it must get. The bodies are complete requests, because command()
    // could not leave out commandId.
    struct Case {
        Json body;
        int status;
        std::string code;
    };
    // Malformed requests get 400: a missing command id, a payload that is not an object, a version
    // sent as text. Well-formed ones the hub cannot carry out get 422: an unknown table, an
    // unsupported type.
    const std::vector<Case> cases = {
        {{{"type", "CHECK_OPENED"}, {"payload", Json::object()}}, 400, "VALIDATION_ERROR"},
        {{{"commandId", "c1"}, {"type", "CHECK_OPENED"}, {"payload", "x"}}, 400, "VALIDATION_ERROR"},
        {{{"commandId", "c2"}, {"type", "CHECK_OPENED"}, {"payload", {{"checkId", "k"}, {"orderType", "DINE_IN"}, {"tableId", "nope"}}}},
         422,
         "TABLE_NOT_FOUND"},
        {{{"commandId", "c3"}, {"type", "CHECK_OPENED"}, {"expectedVersion", "1"}, {"payload", Json::object()}}, 400, "VALIDATION_ERROR"},
        {{{"commandId", "c4"}, {"type", "CHECK_REOPENED"}, {"payload", Json::object()}}, 422, "UNSUPPORTED_OPERATION"},
    };
    for (const Case& c : cases) {
        const Answer answer = post(*m_hubClient, "/hub/v1/commands", c.body, device(token));
        // The body is printed on failure, since the loop would otherwise not show which case
        // broke.
        EXPECT_EQ(answer.status, c.status) << c.body.dump();
        EXPECT_EQ(answer.code(), c.code) << c.body.dump();
    }
    EXPECT_EQ(postRaw(*m_hubClient, "/hub/v1/commands", "{oops", device(token)).status, 400);
    // A cashier may not void.
    ASSERT_EQ(command(token, "c5", "CHECK_OPENED", {{"checkId", "k5"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}}).status, 200);
    // The check was opened just before, so the refusal is about the cashier's rights and not about
    // a missing check.
    const Answer voided = command(token, "c6", "CHECK_VOIDED", {{"checkId", "k5"}, {"reason", "Yanlış giriş"}});
    EXPECT_EQ(voided.status, 403);
    // The same command id with another payload is not the same command.
    EXPECT_EQ(command(token, "c5", "CHECK_OPENED", {{"checkId", "k6"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}}).code(), "COMMAND_ID_REUSED");
}

TEST_F(SandboxHub, CheckScreenRulesHeldLinesTargetVersionsAndCounterChecks)
{
    const std::string token = pair();
    const Json bootstrap = get(*m_hubClient, "/hub/v1/bootstrap", device(token)).body;
    const std::string tableId = bootstrap["config"]["tables"][0]["id"];
    const std::string productId = bootstrap["products"][0]["id"];
    const std::string a = "0190f1a2-0000-7000-8000-0000000d0001";
    const std::string b = "0190f1a2-0000-7000-8000-0000000d0002";
    ASSERT_EQ(command(token, "r1", "CHECK_OPENED", {{"checkId", a}, {"orderType", "DINE_IN"}, {"tableId", tableId}}).status, 200);
    // A second open check on the same table is accepted; the merge below needs two.
    ASSERT_EQ(command(token, "r2", "CHECK_OPENED", {{"checkId", b}, {"orderType", "DINE_IN"}, {"tableId", tableId}}).status, 200);
    const Answer added = command(
        token, "r3", "CHECK_LINES_ADDED",
        {{"checkId", a},
         {"lines",
          Json::array({Json {
              {"lineId", "0190f1a2-0000-7000-8000-0000000e0001"}, {"productId", productId}, {"quantity", 1}, {"course", 2}, {"hold", true}}})}});
    ASSERT_EQ(added.status, 200) << added.body.dump();
    // A merge whose target changed since it was chosen is refused with the target.
    Json merge = {{"commandId", "r4"},
                  {"type", "CHECK_MERGED"},
                  {"expectedVersion", 2},
                  {"targetExpectedVersion", 7},
                  {"payload", {{"checkId", a}, {"targetCheckId", b}}}};
    // The body is built by hand because command() has no field for the target's version. Check a
    // really is at version 2 (opened, then one line added), while b is at 1 and not 7, so only the
    // target is stale.
    const Answer stale = post(*m_hubClient, "/hub/v1/commands", merge, device(token));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "CHECK_VERSION_CONFLICT");
    // The returned check is b, which tells the client which side of the merge it has to reload.
    EXPECT_EQ(stale.body["check"]["id"], b);
    // Leaving the table makes a counter check.
    const Answer counter = command(token, "r5", "CHECK_TABLE_CHANGED", {{"checkId", b}, {"tableId", nullptr}});
    ASSERT_EQ(counter.status, 200) << counter.body.dump();
    EXPECT_EQ(counter.body["checks"][0]["orderType"], "TAKEAWAY");
    EXPECT_TRUE(counter.body["checks"][0]["tableId"].is_null());
    // Paid in full but a line is held: closing is refused until it is sent or removed.
    const qint64 total = added.body["checks"][0]["totals"]["totalKurus"];
    ASSERT_EQ(command(token, "r6", "CHECK_PAYMENT_ADDED",
                      {{"checkId", a},
                       {"paymentId", "0190f1a2-0000-7000-8000-0000000f0001"},
                       {"method", "CARD"},
                       {"amountKurus", total},
                       {"allocation", {{"kind", "FULL"}}}})
                  .status,
              200);
    // The payment has removed the balance as a reason to refuse, so the code must name the held
    // line.
    const Answer held = command(token, "r7", "CHECK_CLOSED", {{"checkId", a}, {"printReceipt", false}});
    EXPECT_EQ(held.status, 409);
    EXPECT_EQ(held.code(), "CHECK_HAS_HELD_LINES");
}

} // namespace

// Stands outside the unnamed namespace, but the fixture and helpers in it stay visible throughout
// the same source file.
TEST_F(SandboxHub, TheCloudCopyOfTheChecksFollowsTheHubPageByPage)
{
    const std::string token = pair();
    const Json bootstrap = get(*m_hubClient, "/hub/v1/bootstrap", device(token)).body;
    const Json& tables = bootstrap["config"]["tables"];
    // The loop below seats check i at table i, for i from 0 to 2.
    ASSERT_GE(tables.size(), 3u);
    const std::vector<std::string> ids = {"0190f1a2-0000-7000-8000-0000000c0101", "0190f1a2-0000-7000-8000-0000000c0102",
                                          "0190f1a2-0000-7000-8000-0000000c0103"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Answer opened = command(token, "cloud-copy-open-" + std::to_string(i), "CHECK_OPENED",
                                      {{"checkId", ids[i]}, {"orderType", "DINE_IN"}, {"tableId", tables[i]["id"]}, {"guestCount", 2}});
        ASSERT_EQ(opened.status, 200) << opened.body.dump();
    }
    // An empty check owes nothing and closes: the cloud's open checks leave it out.
    ASSERT_EQ(command(token, "cloud-copy-close", "CHECK_CLOSED", {{"checkId", ids[1]}, {"printReceipt", false}}, 1).status, 200);

    const std::string base = "/pos/restaurants/" + m_restaurantId + "/checks";
    // This call writes the /v1 prefix and the later ones leave it out; both forms must reach the
    // same list.
    const Answer all = get(*m_cloud, "/v1" + base + "?status=OPEN&limit=200", bearer(m_accessToken));
    ASSERT_EQ(all.status, 200) << all.body.dump();
    std::vector<std::string> open;
    for (const Json& check : all.data()["items"]) {
        open.push_back(check["id"]);
        EXPECT_EQ(check["status"], "OPEN");
        EXPECT_TRUE(check.contains("tableId") && check.contains("version") && check.contains("totals")) << check.dump();
    }
    // Compares order too: the open checks come back in the order they were opened, with the closed
    // middle one missing.
    EXPECT_EQ(open, (std::vector<std::string> {ids[0], ids[2]}));
    EXPECT_TRUE(all.data()["next"].is_null());

    // One a page: the cursor of the first page leads to the second, which is the last.
    const Answer first = get(*m_cloud, base + "?status=OPEN&limit=1", bearer(m_accessToken));
    ASSERT_EQ(first.data()["items"].size(), 1u);
    EXPECT_EQ(first.data()["items"][0]["id"], ids[0]);
    // Must be an assertion, because the next request reads the cursor with get<std::string>(),
    // which throws on null.
    ASSERT_TRUE(first.data()["next"].is_string());
    const Answer second = get(*m_cloud, base + "?status=OPEN&limit=1&after=" + first.data()["next"].get<std::string>(), bearer(m_accessToken));
    ASSERT_EQ(second.data()["items"].size(), 1u);
    EXPECT_EQ(second.data()["items"][0]["id"], ids[2]);
    // The second page is as full as its limit allows, yet next is null: the end is announced with
    // the last item and costs no extra empty request.
    EXPECT_TRUE(second.data()["next"].is_null());

    // Refusals: no session, another restaurant, a member without the point of sale, a bad page.
    EXPECT_EQ(get(*m_cloud, base).status, 401);
    // With a valid session the answer is 403, while the call without one gets 401.
    EXPECT_EQ(get(*m_cloud, "/pos/restaurants/baska/checks", bearer(m_accessToken)).status, 403);
    const Json kitchen = signIn(*m_cloud, "mutfak@sandbox.velmora.test");
    EXPECT_EQ(get(*m_cloud, base, bearer(kitchen["tokens"]["accessToken"])).status, 403);
    EXPECT_EQ(get(*m_cloud, base + "?limit=0", bearer(m_accessToken)).code(), "VALIDATION_ERROR");
    EXPECT_EQ(get(*m_cloud, base + "?after=yok", bearer(m_accessToken)).code(), "VALIDATION_ERROR");
}

TEST_F(SandboxHub, ASavedLayoutIsAnnouncedAsNewMasterDataAndTheSyncStatusNamesTheHubsRealPort)
{
    const std::string token = pair();
    EventSocket stream;
    // The stream has to be up, with its hello received, before the layout is saved, or the
    // announcement could go out with nobody listening.
    stream.open(m_sandbox->hubPort(), "1.0", token, kDeviceId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stream.events.empty(); }, 5000));

    const Json owner = signIn(*m_cloud, kOwner);
    httplib::Headers headers = bearer(owner["tokens"]["accessToken"]);
    const std::string base = "/pos/restaurants/" + m_restaurantId;
    const Json config = get(*m_cloud, base + "/config", headers).data();
    // A changed copy of the tables: the layout is saved as a whole, so areas and floor items go
    // back as they were read, along with the revision they were read at.
    Json tables = config["tables"];
    tables[0]["x"] = 520;
    // Added after the config was read, so only the save carries the key. The status request
    // further down builds its own headers.
    headers.emplace("Idempotency-Key", "hub-master-layout");
    const Answer saved = put(
        *m_cloud, base + "/config/layout",
        {{"expectedRevision", config["revision"]}, {"areas", config["areas"]}, {"tables", tables}, {"floorItems", config["floorItems"]}}, headers);
    ASSERT_EQ(saved.status, 200) << saved.body.dump();

    // The devices hear of it and the bootstrap they then fetch holds the saved floor.
    const auto announced = [&] {
        // Searches the whole list, since the test does not fix at which index the announcement
        // arrives.
        return std::any_of(stream.events.begin(), stream.events.end(), [](const Json& event) { return event.value("type", "") == "master-updated"; });
    };
    // The bootstrap may be fetched only after this wait; the announcement is the sign that the hub
    // holds the saved layout.
    ASSERT_TRUE(QTest::qWaitFor(announced, 5000));
    const Json bootstrap = get(*m_hubClient, "/hub/v1/bootstrap", device(token)).body;
    EXPECT_EQ(bootstrap["config"]["revision"], saved.data()["revision"]);
    EXPECT_EQ(bootstrap["config"]["tables"][0]["x"], 520);

    // The hub administration's cloud view lists the port the hub really listens on.
    const Json status = get(*m_cloud, base + "/sync-status", bearer(owner["tokens"]["accessToken"])).data();
    ASSERT_EQ(status["activeHub"]["lanAddresses"].size(), 1u);
    EXPECT_EQ(status["activeHub"]["lanAddresses"][0]["port"], m_sandbox->hubPort());
    // The seeded warning is a day and some minutes old: beside the hub's last-seen time its clock
    // must not differ by whole hours, as a time of another zone would.
    ASSERT_EQ(status["anomalies"].size(), 1u);
    const QDateTime warned = QDateTime::fromString(QString::fromStdString(status["anomalies"][0]["createdAt"]), Qt::ISODateWithMs);
    const QDateTime seen = QDateTime::fromString(QString::fromStdString(status["activeHub"]["lastSeenAt"]), Qt::ISODateWithMs);
    ASSERT_TRUE(warned.isValid() && seen.isValid());
    // Positive because the warning is older than the last-seen time. Whole minutes, rounded down:
    // 86,820 seconds, a day and seven minutes, give 1447, just above the 1440 of a full day.
    const qint64 minutes = warned.secsTo(seen) / 60;
    EXPECT_GT(minutes, 24 * 60);
    EXPECT_NE(minutes % 60, 0);
}
