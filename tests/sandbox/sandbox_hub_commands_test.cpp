// The hub's commands beyond opening, ordering and paying: line edits, discounts, moves and
// merges, kitchen progress, shifts, day closing and stock, against the real sandbox program.

#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <QDate>

#include <map>

using namespace sandbox_tests;

namespace {

// SetUp pairs this device id and device() sends it by default. A test that signs in another member
// has to use a different id, and must send it together with the token that pairing returned.
constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d101";
constexpr const char* kKofte = "c0a80001-0000-4000-8000-000000000201"; // 320,00 TL, VAT 10 %
constexpr const char* kAyran = "c0a80001-0000-4000-8000-000000000207"; // 35,00 TL, VAT 20 %
constexpr const char* kTavuk = "c0a80001-0000-4000-8000-000000000202"; // 285,00 TL
constexpr const char* kAdana = "c0a80001-0000-4000-8000-000000000203"; // 240,00 TL: kıyma and a lavaş
// Prices are whole kuruş, 100 to the lira, so 320,00 TL is 32000. The expected totals are built
// from these integers and compared exactly. The prices of kTavuk and kAdana appear as 28500 and
// 24000 in the tests that need them.
constexpr qint64 kKoftePrice = 32000;
constexpr qint64 kAyranPrice = 3500;

// Starts a separate sandbox for each test, pairs one device as the owner and gives the tests short
// helpers for sending hub commands. Commands go through run(), which returns whatever the hub
// answers, or through ok(), which also expects status 200; openCheck(), addLine() and pay() are
// built on ok() and return the changed check. State is carried by the paired token, the bootstrap
// taken at the start and the command counter. Because nothing is shared between tests, ids such as
// "k1" and "p1" can be used again in each.
class SandboxHubCommands : public testing::Test {
protected:
    // The order matters: the clients come from the running process, pairAs() needs both clients,
    // and the bootstrap request needs the token that pairing returns.
    void SetUp() override
    {
        m_sandbox = std::make_unique<SandboxProcess>(QStringList {"--order-every", "0"});
        m_cloud = m_sandbox->cloud();
        m_hub = m_sandbox->hub();
        m_token = pairAs(kOwner, kDeviceId);
        // pairAs() gives an empty string when the pairing reply holds no token. A fatal failure in
        // SetUp makes GoogleTest skip the test body, so no command is sent with a useless token.
        ASSERT_FALSE(m_token.empty());
        // This is a snapshot from before the first command. It serves for configuration and the
        // starting business date; tests that need the present state ask the hub again.
        m_bootstrap = get(*m_hub, "/hub/v1/bootstrap", device()).body;
        m_tables = m_bootstrap["config"]["tables"];
    }

    /// Pairs a device for the member with that e-mail and answers its device token.
    std::string pairAs(const std::string& email, const std::string& deviceId)
    {
        // Pairing goes through both servers. The cloud session gives the restaurant and the access
        // token, the hub list gives the hub id, the cloud issues a ticket for this device on that
        // hub, and the hub exchanges the ticket for a device token.
        const Json session = signIn(*m_cloud, email);
        const std::string restaurant = session["user"]["restaurantId"];
        const std::string access = session["tokens"]["accessToken"];
        std::string hubId;
        const Answer hubs = get(*m_cloud, "/pos/restaurants/" + restaurant + "/hubs", bearer(access));
        // The loop does not stop at a match, so with several active hubs the last one listed is
        // used. With none, hubId stays empty.
        for (const Json& hub : hubs.data()) {
            if (hub["status"] == "ACTIVE")
                hubId = hub["id"];
        }
        const Json device = {{"deviceId", deviceId}, {"deviceName", "KASA-2"}, {"platform", "windows"}};
        const Answer ticket = post(*m_cloud, "/pos/restaurants/" + restaurant + "/hubs/" + hubId + "/pair-tickets", device, bearer(access));
        // The hub gets the same device fields that the cloud saw when it issued the ticket, plus
        // the ticket itself.
        Json pairing = device;
        pairing["pairTicket"] = ticket.data().value("ticket", std::string());
        return post(*m_hub, "/hub/v1/pair", pairing).body.value("deviceToken", std::string());
    }

    // An empty token stands for the owner's m_token. The id does not follow from the token, so a
    // caller passing another member's token must also pass the id that was paired with it.
    [[nodiscard]] httplib::Headers device(const std::string& token = {}, const std::string& deviceId = kDeviceId) const
    {
        return {{"Authorization", "Bearer " + (token.empty() ? m_token : token)}, {"X-Velmora-Device", deviceId}};
    }

    // Wraps the payload in a command envelope and sends it as the owner's device, without judging
    // the status, which is what refusal checks need. The counter gives every call a new commandId,
    // even when type and payload repeat.
    Answer run(const std::string& type, const Json& payload, const Json& expectedVersion = nullptr)
    {
        Json body = {{"commandId", "cmd-" + std::to_string(++m_commands)}, {"type", type}};
        // With a null version the key is left out of the body, not sent as null. Calls that omit
        // the argument therefore make no claim about the check's version.
        if (!expectedVersion.is_null())
            body["expectedVersion"] = expectedVersion;
        body["payload"] = payload;
        return post(*m_hub, "/hub/v1/commands", body, device());
    }

    /// Runs a command that must succeed and answers its reply.
    Json ok(const std::string& type, const Json& payload, const Json& expectedVersion = nullptr)
    {
        // This has to be EXPECT, since GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one. After a refusal the test runs on with the
        // error body, so the first failure printed is the one to read.
        const Answer answer = run(type, payload, expectedVersion);
        EXPECT_EQ(answer.status, 200) << type << ": " << answer.body.dump();
        return answer.body;
    }

    // The table argument is an index into the bootstrap's table list, not a table number: 0 is the
    // first table listed. Tests that hold several dine-in checks open give each a different index.
    Json openCheck(const std::string& checkId, int table = 0)
    {
        return ok("CHECK_OPENED",
                  {{"checkId", checkId}, {"orderType", "DINE_IN"}, {"tableId", m_tables[table]["id"]}, {"guestCount", 2}})["checks"][0];
    }

    // Adds one line without options, in course 1 and not held. The caller picks the line id, so
    // later commands can name the line without reading it from the reply. The returned check
    // carries the version after the addition.
    Json addLine(const std::string& checkId, const std::string& lineId, const std::string& productId, int quantity)
    {
        const Json line = {{"lineId", lineId}, {"productId", productId}, {"quantity", quantity}, {"optionIds", Json::array()},
                           {"course", 1},      {"hold", false}};
        return ok("CHECK_LINES_ADDED", {{"checkId", checkId}, {"lines", Json::array({line})}})["checks"][0];
    }

    // For payments that must succeed, since it goes through ok(). The amount is sent for every
    // kind, so callers using "FULL" still pass the whole price themselves. No shift is named; the
    // hub fills that in.
    Json pay(const std::string& checkId, const std::string& paymentId, const char* method, qint64 amount, const char* kind = "AMOUNT")
    {
        return ok("CHECK_PAYMENT_ADDED", {{"checkId", checkId},
                                          {"paymentId", paymentId},
                                          {"method", method},
                                          {"amountKurus", amount},
                                          {"fiscalReceiptIssued", false},
                                          {"allocation", {{"kind", kind}}}})["checks"][0];
    }

    // Reads the check from a fresh bootstrap instead of from a command's reply, so it shows what
    // the hub really kept. Null means the id is not among the open checks, which is how a test
    // proves that a refused command created none.
    Json openCheckOf(const std::string& checkId)
    {
        const Answer bootstrap = get(*m_hub, "/hub/v1/bootstrap", device());
        for (const Json& check : bootstrap.body["openChecks"]) {
            if (check["id"] == checkId)
                return check;
        }
        return nullptr;
    }

    // Returns a pointer into the check passed in, valid as long as that Json lives and is not
    // assigned again. It is null for an unknown id, so dereference it directly just where the line
    // must exist.
    static const Json* lineOf(const Json& check, const std::string& id)
    {
        for (const Json& line : check["lines"]) {
            if (line["id"] == id)
                return &line;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so declaring the process first keeps it alive until
    // both clients are gone.
    std::unique_ptr<SandboxProcess> m_sandbox;
    std::unique_ptr<httplib::Client> m_cloud;
    std::unique_ptr<httplib::Client> m_hub;
    std::string m_token;
    Json m_bootstrap;
    Json m_tables;
    // Incremented before use, so the first command of a test is "cmd-1". Commands built by hand
    // use other ids to stay clear of this series.
    int m_commands = 0;
};

// Follows one check through three stages: lines still open to edits, lines sent with
// CHECK_LINES_FIRED, and kitchen progress. The order of the steps is part of the test, because the
// same edit that works before sending is refused after it.
TEST_F(SandboxHubCommands, LinesChangeUntilTheKitchenHasThemThenMoveThroughTheKitchen)
{
    openCheck("k1");
    addLine("k1", "l1", kKofte, 2);
    Json check = addLine("k1", "l2", kAyran, 1);
    // Taken after the last addition, so it is the check's present version. One less serves as the
    // stale version below, and the value itself as the right one.
    const qint64 version = check["version"];

    // A stale version is refused with the hub's check; the right one changes quantity and note.
    const Answer stale = run("CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"quantity", 3}}, version - 1);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "CHECK_VERSION_CONFLICT");
    // The refusal brings the current check along, so a client can catch up without a second
    // request.
    EXPECT_EQ(stale.body["check"]["version"], version);
    // The same version still fits because the refused command did not raise it. The note is sent
    // with blanks around it and must come back trimmed.
    check = ok("CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"quantity", 3}, {"note", "  az pişmiş "}}, version)["checks"][0];
    EXPECT_EQ((*lineOf(check, "l1"))["quantity"], 3);
    EXPECT_EQ((*lineOf(check, "l1"))["note"], "az pişmiş");
    // A present null clears the note; leaving the key out keeps it.
    check = ok("CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"course", 2}})["checks"][0];
    EXPECT_EQ((*lineOf(check, "l1"))["note"], "az pişmiş");
    check = ok("CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"note", nullptr}})["checks"][0];
    EXPECT_TRUE((*lineOf(check, "l1"))["note"].is_null());
    // The course was set by the command before last, so clearing the note must not have reset it.
    EXPECT_EQ((*lineOf(check, "l1"))["course"], 2);

    // Removing the ayran leaves three köfte: 3 × 32000 = 96000.
    check = ok("CHECK_LINES_REMOVED", {{"checkId", "k1"}, {"lineIds", {"l2"}}})["checks"][0];
    EXPECT_EQ(check["lines"].size(), 1u);
    EXPECT_EQ(check["totals"]["totalKurus"], 3 * kKoftePrice);

    // Without line ids the command sends what is still unsent on the check, here just l1, so
    // exactly one kitchen check comes back.
    const Json fired = ok("CHECK_LINES_FIRED", {{"checkId", "k1"}});
    ASSERT_EQ(fired["kitchenChecks"].size(), 1u);
    EXPECT_EQ(fired["kitchenChecks"][0]["lines"][0]["kitchenStatus"], "QUEUED");

    struct Refusal {
        const char* type;
        Json payload;
        int status;
        const char* code;
    };
    // These cases depend on the state reached above. l1 has been sent, and l2 was removed, so l2
    // is not found although it once existed. Quantity 0 on the sent l1 gives VALIDATION_ERROR and
    // not LINE_ALREADY_FIRED, which shows that the payload is checked before the state of the
    // line.
    const std::vector<Refusal> refusals = {
        {"CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"quantity", 1}}, 409, "LINE_ALREADY_FIRED"},
        {"CHECK_LINES_REMOVED", {{"checkId", "k1"}, {"lineIds", {"l1"}}}, 409, "LINE_ALREADY_FIRED"},
        {"CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l2"}, {"quantity", 1}}, 404, "LINE_NOT_FOUND"},
        {"CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"quantity", 0}}, 400, "VALIDATION_ERROR"},
        {"CHECK_LINES_REMOVED", {{"checkId", "k1"}, {"lineIds", Json::array()}}, 400, "VALIDATION_ERROR"},
        {"CHECK_LINES_REMOVED", {{"checkId", "nope"}, {"lineIds", {"l1"}}}, 404, "CHECK_NOT_FOUND"},
        {"KITCHEN_STATUS_SET", {{"checkId", "k1"}, {"lineIds", {"l1"}}, {"status", "COOKED"}}, 400, "VALIDATION_ERROR"},
    };
    for (const Refusal& refusal : refusals) {
        const Answer answer = run(refusal.type, refusal.payload);
        // The type and payload are printed on failure, as the loop would otherwise not tell which
        // case went wrong.
        EXPECT_EQ(answer.status, refusal.status) << refusal.type << " " << refusal.payload.dump();
        EXPECT_EQ(answer.code(), refusal.code) << refusal.type << " " << refusal.payload.dump();
    }

    // Added after the send, so l3 is still unsent. One such line is enough to refuse a status
    // command that also names the sent l1.
    addLine("k1", "l3", kAyran, 1);
    EXPECT_EQ(run("KITCHEN_STATUS_SET", {{"checkId", "k1"}, {"lineIds", {"l1", "l3"}}, {"status", "READY"}}).code(), "LINE_NOT_FIRED");
    const Json ready = ok("KITCHEN_STATUS_SET", {{"checkId", "k1"}, {"lineIds", {"l1"}}, {"status", "READY"}});
    EXPECT_EQ((*lineOf(ready["checks"][0], "l1"))["kitchenStatus"], "READY");
    EXPECT_TRUE((*lineOf(ready["checks"][0], "l1"))["readyAt"].is_string());
    // The reply describes the change twice: in the check, as the till sees it, and in the kitchen
    // check. Both must show the new status.
    const Json& kitchenLine = ready["kitchenChecks"][0]["lines"][0];
    EXPECT_EQ(kitchenLine["id"], "l1");
    EXPECT_EQ(kitchenLine["kitchenStatus"], "READY");
    EXPECT_EQ(kitchenLine["voided"], false);

    // The kitchen sees the check again after a new bootstrap.
    const Json bootstrap = get(*m_hub, "/hub/v1/bootstrap", device()).body;
    // A fatal check, since the next line reads element 0 of a const array, which must exist.
    ASSERT_EQ(bootstrap["kitchenChecks"].size(), 1u);
    EXPECT_EQ(bootstrap["kitchenChecks"][0]["id"], "k1");
}

// The hub's message for a point-of-sale code is the text the program shows for that code (the
// message wins over the program's own table, so the two must say the same).
TEST_F(SandboxHubCommands, RefusalsCarryTheTextsOfTheirCodes)
{
    openCheck("k1");
    addLine("k1", "l1", kKofte, 1);
    ok("CHECK_LINES_FIRED", {{"checkId", "k1"}});
    // Everything but the product id is well formed, so the refusal can come from the product
    // lookup and not from validation.
    const Json unknownLine = {{"lineId", "l9"}, {"productId", "nope"}, {"quantity", 1}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    struct Refusal {
        const char* type;
        Json payload;
        const char* code;
        const char* message;
    };
    // The texts are compared in full. Changing a hub message for one of these codes means changing
    // it here as well.
    const std::vector<Refusal> refusals = {
        {"CHECK_LINE_VOIDED",
         {{"checkId", "k1"}, {"lineId", "l9"}, {"quantity", 1}, {"reason", "Yanlış giriş"}, {"voidLineId", "v1"}},
         "LINE_NOT_FOUND",
         "Ürün adisyonda bulunamadı."},
        {"CHECK_LINES_ADDED", {{"checkId", "k1"}, {"lines", Json::array({unknownLine})}}, "PRODUCT_NOT_FOUND", "Ürün bulunamadı."},
        {"PRODUCT_SOLD_OUT_SET", {{"productId", "nope"}, {"soldOut", true}}, "PRODUCT_NOT_FOUND", "Ürün bulunamadı."},
    };
    // Both the code and the text are checked, and a missing message reads as an empty string,
    // which fails the comparison instead of throwing.
    for (const Refusal& refusal : refusals) {
        const Answer answer = run(refusal.type, refusal.payload);
        EXPECT_EQ(answer.code(), refusal.code) << refusal.type << ": " << answer.body.dump();
        EXPECT_EQ(answer.body.value("message", std::string()), refusal.message) << refusal.type << ": " << answer.body.dump();
    }
}

// Builds up a treat, a line discount and a check discount on one check, then takes two of them
// back. Each expected total rests on the steps before it, so the commands cannot be reordered
// freely.
TEST_F(SandboxHubCommands, DiscountsAndComplimentaryLinesPriceTheCheck)
{
    openCheck("k1");
    addLine("k1", "l1", kKofte, 2);
    addLine("k1", "l2", kAyran, 2);

    Json check = ok("CHECK_LINE_COMPLIMENTARY_SET",
                    {{"checkId", "k1"}, {"lineId", "l2"}, {"complimentary", true}, {"reason", "Müdavim"}})["checks"][0];
    // The two ayran, 7000 kuruş, move into the complimentary total and leave the two köfte, 64000,
    // to be paid.
    EXPECT_EQ(check["totals"]["complimentaryKurus"], 2 * kAyranPrice);
    EXPECT_EQ(check["totals"]["totalKurus"], 2 * kKoftePrice);
    EXPECT_EQ((*lineOf(check, "l2"))["complimentary"]["reason"], "Müdavim");

    // 10 % off the köfte line, then 500 kuruş off the whole check.
    check = ok("CHECK_LINE_DISCOUNT_SET",
               {{"checkId", "k1"}, {"lineId", "l1"}, {"discount", {{"kind", "PERCENT"}, {"value", 1000}, {"reason", "Kampanya"}}}})["checks"][0];
    // Percentages are given in hundredths of a percent: 1000 is 10 %, so 64000 gives a discount of
    // 6400.
    EXPECT_EQ(check["totals"]["lineDiscountKurus"], 2 * kKoftePrice / 10);
    check = ok("CHECK_DISCOUNT_SET", {{"checkId", "k1"}, {"discount", {{"kind", "AMOUNT"}, {"value", 500}, {"reason", "Personel"}}}})["checks"][0];
    const Json& totals = check["totals"];
    EXPECT_EQ(totals["checkDiscountKurus"], 500);
    // The gross amount still counts the treated ayran: 64000 + 7000 = 71000. The total leaves them
    // out: 64000 - 6400 - 500 = 57100.
    EXPECT_EQ(totals["grossKurus"], 2 * kKoftePrice + 2 * kAyranPrice);
    EXPECT_EQ(totals["totalKurus"], 2 * kKoftePrice - 2 * kKoftePrice / 10 - 500);
    // Just the presence of a user id is checked, because the test does not know the owner's id.
    EXPECT_EQ(check["discount"]["appliedByUserId"].get<std::string>().empty(), false);
    // The lines' net amounts and the VAT groups add up to the total.
    qint64 net = 0;
    // Both sums must come to 57100. The 500 kuruş off the whole check therefore has to be spread
    // over the lines and the VAT groups, not merely taken off the final total.
    for (const Json& line : check["lines"])
        net += line["netKurus"].get<qint64>();
    qint64 vatBase = 0;
    for (const Json& group : totals["vat"])
        vatBase += group["amountKurus"].get<qint64>();
    EXPECT_EQ(net, totals["totalKurus"].get<qint64>());
    EXPECT_EQ(vatBase, totals["totalKurus"].get<qint64>());

    struct Refusal {
        const char* type;
        Json payload;
        const char* code;
    };
    // 10001 is the first value above 100 %. A payload without the "discount" key is invalid,
    // whereas an explicit null is valid and removes the discount, as shown further down. Line l2
    // is still treated at this point, which is why it can take no discount.
    const std::vector<Refusal> refusals = {
        {"CHECK_DISCOUNT_SET",
         {{"checkId", "k1"}, {"discount", {{"kind", "AMOUNT"}, {"value", 10000000}, {"reason", "x"}}}},
         "DISCOUNT_EXCEEDS_TOTAL"},
        {"CHECK_DISCOUNT_SET", {{"checkId", "k1"}, {"discount", {{"kind", "PERCENT"}, {"value", 10001}, {"reason", "x"}}}}, "VALIDATION_ERROR"},
        {"CHECK_DISCOUNT_SET", {{"checkId", "k1"}, {"discount", {{"kind", "HALF"}, {"value", 1}}}}, "VALIDATION_ERROR"},
        {"CHECK_DISCOUNT_SET", {{"checkId", "k1"}}, "VALIDATION_ERROR"},
        {"CHECK_LINE_DISCOUNT_SET", {{"checkId", "k1"}, {"lineId", "l2"}, {"discount", {{"kind", "PERCENT"}, {"value", 100}}}}, "LINE_COMPLIMENTARY"},
        {"CHECK_LINE_COMPLIMENTARY_SET", {{"checkId", "k1"}, {"lineId", "l1"}, {"complimentary", "yes"}}, "VALIDATION_ERROR"},
    };
    // The totals checked after this loop also rely on none of these commands having changed the
    // check.
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(run(refusal.type, refusal.payload).code(), refusal.code) << refusal.payload.dump();
    }

    // Null takes a discount away; taking back the treat charges the line again.
    check = ok("CHECK_DISCOUNT_SET", {{"checkId", "k1"}, {"discount", nullptr}})["checks"][0];
    EXPECT_TRUE(check["discount"].is_null());
    check = ok("CHECK_LINE_COMPLIMENTARY_SET", {{"checkId", "k1"}, {"lineId", "l2"}, {"complimentary", false}})["checks"][0];
    // The line discount outlives both removals: 64000 - 6400 + 7000 = 64600.
    EXPECT_EQ(check["totals"]["totalKurus"], 2 * kKoftePrice - 2 * kKoftePrice / 10 + 2 * kAyranPrice);

    // A cashier may not give discounts (the restaurant does not allow it by default).
    const std::string cashier = pairAs("kasiyer@sandbox.velmora.test", "0190f1a2-0000-7000-8000-00000000d102");
    // The owner has just sent the same payload successfully, so a 403 can come from the member's
    // role alone. It is built by hand because run() sends as the owner's device.
    const Json body = {{"commandId", "cashier-1"}, {"type", "CHECK_DISCOUNT_SET"}, {"payload", {{"checkId", "k1"}, {"discount", nullptr}}}};
    EXPECT_EQ(post(*m_hub, "/hub/v1/commands", body, device(cashier, "0190f1a2-0000-7000-8000-00000000d102")).status, 403);
}

// Splits a check in two, moves the new one to another table and merges it back, with the money
// adding up to the same sum throughout. The last part shows how a payment blocks merging and
// voiding.
TEST_F(SandboxHubCommands, LinesMoveToAnotherCheckAndChecksMerge)
{
    openCheck("k1", 0);
    addLine("k1", "l1", kKofte, 3);
    // Kept for its version: the move below states it, which also proves that the refused moves in
    // between did not raise it.
    const Json before = addLine("k1", "l2", kAyran, 1);

    // A move that asks for more than the line holds changes nothing.
    const Answer tooMany = run("CHECK_LINES_MOVED", {{"checkId", "k1"},
                                                     {"targetCheckId", "k2"},
                                                     {"createTarget", {{"orderType", "DINE_IN"}, {"tableId", m_tables[1]["id"]}, {"guestCount", 1}}},
                                                     {"lines", {{{"lineId", "l1"}, {"quantity", 4}, {"newLineId", "n1"}}}}});
    EXPECT_EQ(tooMany.code(), "VALIDATION_ERROR");
    // A target that does not exist is created when "createTarget" is given. Without it, an unknown
    // target id is an error.
    EXPECT_EQ(
        run("CHECK_LINES_MOVED", {{"checkId", "k1"}, {"targetCheckId", "k9"}, {"lines", {{{"lineId", "l1"}, {"quantity", 1}, {"newLineId", "n1"}}}}})
            .code(),
        "CHECK_NOT_FOUND");

    // One köfte and the ayran move to a new check on the second table.
    const Json moved = ok(
        "CHECK_LINES_MOVED",
        {{"checkId", "k1"},
         {"targetCheckId", "k2"},
         {"createTarget", {{"orderType", "DINE_IN"}, {"tableId", m_tables[1]["id"]}, {"guestCount", 1}}},
         {"lines", {{{"lineId", "l1"}, {"quantity", 1}, {"newLineId", "n1"}}, {{"lineId", "l2"}, {"quantity", 1}, {"newLineId", "n2"}}}}},
        before["version"]);
    // The source comes first and the target second. Both tables are listed under occupancy, since
    // one check changed and another came into being.
    ASSERT_EQ(moved["checks"].size(), 2u);
    ASSERT_EQ(moved["occupancy"].size(), 2u);
    const Json& source = moved["checks"][0];
    const Json& target = moved["checks"][1];
    // The whole command counts as one change of the source, although it moves two lines.
    EXPECT_EQ(source["version"], before["version"].get<qint64>() + 1);
    // l2 moved completely and is gone, while l1 was split: 3 - 1 = 2 stay behind.
    ASSERT_EQ(source["lines"].size(), 1u);
    EXPECT_EQ(source["lines"][0]["quantity"], 2);
    EXPECT_EQ(target["id"], "k2");
    EXPECT_EQ(target["tableId"], m_tables[1]["id"]);
    // Moved units appear under the new line ids that the command supplied, so the part left behind
    // and the part moved can be told apart.
    EXPECT_EQ((*lineOf(target, "n1"))["quantity"], 1);
    EXPECT_NE(lineOf(target, "n2"), nullptr);
    // 64000 stays on k1 and 35500 goes to k2, together 99500 as before the move.
    EXPECT_EQ(source["totals"]["totalKurus"].get<qint64>() + target["totals"]["totalKurus"].get<qint64>(), 3 * kKoftePrice + kAyranPrice);

    const Json changed = ok("CHECK_TABLE_CHANGED", {{"checkId", "k2"}, {"tableId", m_tables[2]["id"]}})["checks"][0];
    EXPECT_EQ(changed["tableName"], m_tables[2]["name"]);
    EXPECT_EQ(run("CHECK_TABLE_CHANGED", {{"checkId", "k2"}, {"tableId", "masa-yok"}}).code(), "TABLE_NOT_FOUND");

    // Merging k2 back: its lines join k1 and k2 is marked merged.
    const Json merged = ok("CHECK_MERGED", {{"checkId", "k2"}, {"targetCheckId", "k1"}});
    // Here the check that was merged away comes first and the one that took its lines second.
    EXPECT_EQ(merged["checks"][0]["status"], "MERGED");
    EXPECT_EQ(merged["checks"][0]["mergedIntoCheckId"], "k1");
    // Lines are kept apart even for the same product: l1 with two köfte, n1 with one, and the
    // ayran n2.
    EXPECT_EQ(merged["checks"][1]["lines"].size(), 3u);
    EXPECT_EQ(merged["checks"][1]["totals"]["totalKurus"], 3 * kKoftePrice + kAyranPrice);
    EXPECT_EQ(run("CHECK_MERGED", {{"checkId", "k2"}, {"targetCheckId", "k1"}}).code(), "CHECK_NOT_OPEN");
    EXPECT_EQ(run("CHECK_MERGED", {{"checkId", "k1"}, {"targetCheckId", "k1"}}).code(), "VALIDATION_ERROR");

    // A check with a payment is neither merged nor voided.
    openCheck("k3", 3);
    addLine("k3", "l9", kAyran, 1);
    // 1000 of 3500 kuruş is a part payment, so a single payment of any size is enough for the two
    // refusals that follow.
    ok("CHECK_PAYMENT_ADDED", {{"checkId", "k3"},
                               {"paymentId", "p1"},
                               {"method", "CARD"},
                               {"amountKurus", 1000},
                               {"fiscalReceiptIssued", false},
                               {"allocation", {{"kind", "AMOUNT"}}}});
    EXPECT_EQ(run("CHECK_MERGED", {{"checkId", "k3"}, {"targetCheckId", "k1"}}).code(), "CHECK_HAS_PAYMENTS");
    EXPECT_EQ(run("CHECK_VOIDED", {{"checkId", "k3"}, {"reason", "Yanlış giriş"}}).code(), "CHECK_HAS_PAYMENTS");
}

// Follows what a payment covers, first units of a line and then equal shares, and what happens to
// that count when a payment is voided.
TEST_F(SandboxHubCommands, PaymentsByItemsAndEqualSharesAreCountedAndGivenBackOnVoid)
{
    openCheck("k1");
    addLine("k1", "l1", kKofte, 3);
    addLine("k1", "l2", kAyran, 1);
    // Hides the fixture's pay() on purpose of a different result: this one goes through run() and
    // returns the whole answer, as several of these payments must be refused. It also takes a
    // complete allocation instead of just its kind.
    auto pay = [&](const std::string& id, qint64 amount, const Json& allocation) {
        return run("CHECK_PAYMENT_ADDED", {{"checkId", "k1"},
                                           {"paymentId", id},
                                           {"method", "CARD"},
                                           {"amountKurus", amount},
                                           {"fiscalReceiptIssued", false},
                                           {"allocation", allocation}});
    };
    // Covers two of the three köfte, and the amount paid is their price, 64000. The same
    // allocation is used again below, when one unpaid köfte can no longer satisfy it.
    const Json twoKofte = {{"kind", "ITEMS"}, {"items", {{{"lineId", "l1"}, {"quantity", 2}}}}};
    Answer paid = pay("p1", 2 * kKoftePrice, twoKofte);
    ASSERT_EQ(paid.status, 200) << paid.body.dump();
    EXPECT_EQ((*lineOf(paid.body["checks"][0], "l1"))["paidQuantity"], 2);
    EXPECT_EQ(paid.body["checks"][0]["payments"][0]["allocation"], twoKofte);

    // Only one köfte is left unpaid; an unknown line or an unknown kind is refused.
    EXPECT_EQ(pay("p2", kKoftePrice, twoKofte).code(), "LINE_ALREADY_PAID");
    EXPECT_EQ(pay("p2", 100, {{"kind", "ITEMS"}, {"items", {{{"lineId", "l9"}, {"quantity", 1}}}}}).code(), "LINE_NOT_FOUND");
    EXPECT_EQ(pay("p2", 100, {{"kind", "HALF"}}).code(), "VALIDATION_ERROR");
    // The amount does not match a full payment either, but the id already in use is what gets
    // reported.
    EXPECT_EQ(pay("p1", 100, {{"kind", "FULL"}}).code(), "PAYMENT_EXISTS");
    // A paid unit cannot be taken off the line.
    EXPECT_EQ(run("CHECK_LINE_UPDATED", {{"checkId", "k1"}, {"lineId", "l1"}, {"quantity", 1}}).code(), "LINE_PAID");

    // Voiding the payment gives the units back.
    const Json voided = ok("CHECK_PAYMENT_VOIDED", {{"checkId", "k1"}, {"paymentId", "p1"}, {"reason", "Yanlış kart"}});
    // Back to 0, so all three köfte can be paid for again.
    EXPECT_EQ((*lineOf(voided["checks"][0], "l1"))["paidQuantity"], 0);

    // Equal shares: the hub names the split and counts the shares paid.
    paid = pay("p3", 100, {{"kind", "EQUAL"}, {"parts", 2}});
    // A share is counted per payment, not by its amount: 100 kuruş makes one of two parts paid,
    // although the check is worth 99500.
    ASSERT_EQ(paid.status, 200) << paid.body.dump();
    const Json split = paid.body["checks"][0]["equalSplit"];
    EXPECT_EQ(split["parts"], 2);
    EXPECT_EQ(split["paidParts"], 1);
    // Index 1, because the voided p1 stays in the payment list at index 0. The payment and the
    // check must name the same split.
    EXPECT_EQ(paid.body["checks"][0]["payments"][1]["allocation"]["splitId"], split["id"]);
    // With the same number of parts the payment joins the running split instead of starting a new
    // one, so the count goes from 1 to 2 and the next share is refused.
    paid = pay("p4", 100, {{"kind", "EQUAL"}, {"parts", 2}});
    EXPECT_EQ(paid.body["checks"][0]["equalSplit"]["paidParts"], 2);
    EXPECT_EQ(pay("p5", 100, {{"kind", "EQUAL"}, {"parts", 2}}).code(), "EQUAL_SPLIT_PAID");
    // A split needs at least two parts. This is reported as invalid even though the running split
    // is already paid.
    EXPECT_EQ(pay("p5", 100, {{"kind", "EQUAL"}, {"parts", 1}}).code(), "VALIDATION_ERROR");
}

// Takes a business day from opening the drawer to closing the day, trying the day close at each
// stage where something still stands in its way.
TEST_F(SandboxHubCommands, ShiftCountsTheDrawerAndTheDayClosesOnce)
{
    const std::string today = m_bootstrap["openBusinessDate"];
    ok("SHIFT_OPENED", {{"shiftId", "s1"}, {"openingCashKurus", 10000}});
    EXPECT_EQ(run("SHIFT_OPENED", {{"shiftId", "s2"}, {"openingCashKurus", 0}}).code(), "SHIFT_ALREADY_OPEN");
    ok("SHIFT_CASH_MOVEMENT_ADDED", {{"shiftId", "s1"}, {"movementId", "m1"}, {"kind", "PAY_IN"}, {"amountKurus", 2000}, {"reason", "Bozuk para"}});
    const Json out = ok("SHIFT_CASH_MOVEMENT_ADDED",
                        {{"shiftId", "s1"}, {"movementId", "m2"}, {"kind", "PAY_OUT"}, {"amountKurus", 500}, {"reason", "Ekmek"}});
    EXPECT_EQ(out["shifts"][0]["movements"].size(), 2u);
    // The reason is a single blank, which counts as no reason at all.
    EXPECT_EQ(run("SHIFT_CASH_MOVEMENT_ADDED", {{"shiftId", "s1"}, {"movementId", "m3"}, {"kind", "PAY_OUT"}, {"amountKurus", 500}, {"reason", " "}})
                  .code(),
              "VALIDATION_ERROR");
    EXPECT_EQ(
        run("SHIFT_CASH_MOVEMENT_ADDED", {{"shiftId", "s9"}, {"movementId", "m3"}, {"kind", "PAY_IN"}, {"amountKurus", 5}, {"reason", "x"}}).code(),
        "SHIFT_NOT_FOUND");
    EXPECT_EQ(get(*m_hub, "/hub/v1/bootstrap", device()).body["openShift"]["id"], "s1");

    // A takeaway sale paid in cash with change: the drawer keeps the price, not the note given.
    ok("CHECK_OPENED", {{"checkId", "k1"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}, {"guestCount", 1}});
    addLine("k1", "l1", kKofte, 1);
    // 50000 is handed over for a price of 32000. The drawer calculation below must add 32000, not
    // 50000.
    const Json paid = ok("CHECK_PAYMENT_ADDED", {{"checkId", "k1"},
                                                 {"paymentId", "p1"},
                                                 {"method", "CASH"},
                                                 {"amountKurus", kKoftePrice},
                                                 {"tenderedKurus", 50000},
                                                 {"fiscalReceiptIssued", true},
                                                 {"allocation", {{"kind", "FULL"}}}});
    // The command named no shift; the hub put the payment on the open one by itself.
    EXPECT_EQ(paid["checks"][0]["payments"][0]["shiftId"], "s1");

    // The day does not close while a check or the shift is open, nor for another date.
    EXPECT_EQ(run("DAY_CLOSED", {{"dayClosureId", "d1"}, {"businessDate", today}}).code(), "OPEN_CHECKS_EXIST");
    ok("CHECK_CLOSED", {{"checkId", "k1"}, {"printReceipt", false}});
    // The check is closed now, so the open shift is the next obstacle. The same closure id can be
    // tried again after a refusal.
    EXPECT_EQ(run("DAY_CLOSED", {{"dayClosureId", "d1"}, {"businessDate", today}}).code(), "SHIFT_OPEN");

    const Json closed = ok("SHIFT_CLOSED", {{"shiftId", "s1"}, {"countedCashKurus", 44000}, {"note", "Eksik var"}})["shifts"][0];
    // Float, cash sale, money in and money out: 10000 + 32000 + 2000 - 500 = 43500.
    const qint64 expected = 10000 + kKoftePrice + 2000 - 500;
    EXPECT_EQ(closed["status"], "CLOSED");
    EXPECT_EQ(closed["expectedCashKurus"], expected);
    // Counted minus expected, so a surplus is positive: 44000 - 43500 = 500.
    EXPECT_EQ(closed["differenceKurus"], 44000 - expected);
    EXPECT_EQ(run("SHIFT_CLOSED", {{"shiftId", "s1"}, {"countedCashKurus", 0}}).code(), "SHIFT_NOT_OPEN");

    // Calculated with QDate so that month and year ends come out right, then turned back into the
    // text form the hub uses.
    const std::string tomorrow = QDate::fromString(QString::fromStdString(today), QStringLiteral("yyyy-MM-dd"))
                                     .addDays(1)
                                     .toString(QStringLiteral("yyyy-MM-dd"))
                                     .toStdString();
    // The two wrong dates differ in kind: tomorrow is a real date but not the open business day,
    // while 30 February is no date at all and fails validation.
    EXPECT_EQ(run("DAY_CLOSED", {{"dayClosureId", "d1"}, {"businessDate", tomorrow}}).code(), "BUSINESS_DAY_MISMATCH");
    EXPECT_EQ(run("DAY_CLOSED", {{"dayClosureId", "d1"}, {"businessDate", "2025-02-30"}}).code(), "VALIDATION_ERROR");
    const Json day = ok("DAY_CLOSED", {{"dayClosureId", "d1"}, {"businessDate", today}, {"fiscalZTotalKurus", kKoftePrice}})["dayClosures"][0];
    EXPECT_EQ(day["businessDate"], today);
    EXPECT_EQ(day["fiscalZTotalKurus"], kKoftePrice);
    const Json& summary = day["summary"];
    EXPECT_EQ(summary["checkCount"], 1);
    EXPECT_EQ(summary["totalKurus"], kKoftePrice);
    // Equal to the full sale because its one payment was sent with fiscalReceiptIssued set to
    // true.
    EXPECT_EQ(summary["fiscalIssuedKurus"], kKoftePrice);
    EXPECT_EQ(summary["byPayment"][0]["method"], "CASH");
    EXPECT_EQ(summary["cash"]["expectedKurus"], expected);
    EXPECT_EQ(summary["cash"]["differenceKurus"], 44000 - expected);

    // A new closure id is used, so the refusal concerns the date being closed already and not a
    // repeated id.
    EXPECT_EQ(run("DAY_CLOSED", {{"dayClosureId", "d2"}, {"businessDate", today}}).code(), "BUSINESS_DAY_CLOSED");
    // Work goes on in the next business day.
    EXPECT_EQ(get(*m_hub, "/hub/v1/bootstrap", device()).body["openBusinessDate"], tomorrow);
    EXPECT_EQ(ok("CHECK_OPENED", {{"checkId", "k2"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}})["checks"][0]["businessDate"], tomorrow);
}

// Applies a chain of movements to one stock item, each step starting from the level the previous
// one left, then checks the stored result and the refusals.
TEST_F(SandboxHubCommands, StockMovementsMoveTheLevel)
{
    ASSERT_TRUE(m_bootstrap["config"]["stockItems"].is_array());
    const std::string item = m_bootstrap["config"]["stockItems"][0]["id"];
    // One movement with its expected outcome: the signed change, and the level after it. The
    // quantity sent is positive; the sign of the change follows from the kind.
    struct Step {
        const char* kind;
        qint64 quantity;
        Json unitCost;
        qint64 delta;
        qint64 level;
    };
    // Stock in keeps its unit cost; no other kind does. A count sets the level.
    const std::vector<Step> steps = {
        {"IN", 5000, 12000, 5000, 5000},      {"OUT", 1500, 999, -1500, 3500},     {"WASTE", 500, nullptr, -500, 3000},
        {"COUNT", 2800, nullptr, -200, 2800}, {"OUT", 3000, nullptr, -3000, -200},
    };
    int n = 0;
    for (const Step& step : steps) {
        // The ids run from mv1 to mv5; mv1 is used again below to provoke MOVEMENT_EXISTS.
        Json payload = {{"movementId", "mv" + std::to_string(++n)}, {"stockItemId", item}, {"kind", step.kind}, {"quantityMilli", step.quantity}};
        if (!step.unitCost.is_null())
            payload["unitCostKurus"] = step.unitCost;
        const Json answer = ok("STOCK_MOVEMENT_RECORDED", payload);
        const Json& movement = answer["stockMovements"][0];
        EXPECT_EQ(movement["deltaMilli"], step.delta) << step.kind;
        EXPECT_EQ(movement["levelAfterMilli"], step.level) << step.kind;
        EXPECT_EQ(movement["unitCostKurus"], std::string(step.kind) == "IN" ? step.unitCost : Json(nullptr)) << step.kind;
        EXPECT_EQ(answer["stockLevels"][0]["levelMilli"], step.level) << step.kind;
    }
    const Json bootstrap = get(*m_hub, "/hub/v1/bootstrap", device()).body;
    // Just the item that was moved has a level; stock items without movements are not listed.
    ASSERT_EQ(bootstrap["stockLevels"].size(), 1u);
    EXPECT_EQ(bootstrap["stockLevels"][0]["levelMilli"], -200);
    // Five movements, five versions: each one raises the level's version by one.
    EXPECT_EQ(bootstrap["stockLevels"][0]["version"], 5);
    // Set by the "COUNT" step, and still there after the later "OUT".
    EXPECT_TRUE(bootstrap["stockLevels"][0]["lastCountAt"].is_string());

    struct Refusal {
        Json payload;
        const char* code;
    };
    // "CONSUMPTION" is the kind the hub records itself when a sale draws stock, and it is refused
    // as a command. 18446744073709551615 is the largest unsigned 64-bit number and does not fit a
    // signed one, so it must be refused rather than wrap to -1. A fraction such as 1.5 is refused,
    // not rounded.
    const std::vector<Refusal> refusals = {
        {{{"movementId", "x1"}, {"stockItemId", "stock-yok"}, {"kind", "IN"}, {"quantityMilli", 1}}, "STOCK_ITEM_NOT_FOUND"},
        {{{"movementId", "x2"}, {"stockItemId", item}, {"kind", "CONSUMPTION"}, {"quantityMilli", 1}}, "VALIDATION_ERROR"},
        {{{"movementId", "x3"}, {"stockItemId", item}, {"kind", "OUT"}, {"quantityMilli", 0}}, "VALIDATION_ERROR"},
        {{{"movementId", "x4"}, {"stockItemId", item}, {"kind", "IN"}, {"quantityMilli", 18446744073709551615ULL}}, "VALIDATION_ERROR"},
        {{{"movementId", "x5"}, {"stockItemId", item}, {"kind", "IN"}, {"quantityMilli", 1.5}}, "VALIDATION_ERROR"},
        {{{"movementId", "mv1"}, {"stockItemId", item}, {"kind", "IN"}, {"quantityMilli", 1}}, "MOVEMENT_EXISTS"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(run("STOCK_MOVEMENT_RECORDED", refusal.payload).code(), refusal.code) << refusal.payload.dump();
    }
    // Recording stock needs the stock right: a waiter has none.
    const std::string waiter = pairAs("garson@sandbox.velmora.test", "0190f1a2-0000-7000-8000-00000000d103");
    // The payload is valid and its movement id unused, which leaves the missing right as the
    // reason for the 403.
    const Json body = {{"commandId", "waiter-1"},
                       {"type", "STOCK_MOVEMENT_RECORDED"},
                       {"payload", {{"movementId", "w1"}, {"stockItemId", item}, {"kind", "IN"}, {"quantityMilli", 1}}}};
    EXPECT_EQ(post(*m_hub, "/hub/v1/commands", body, device(waiter, "0190f1a2-0000-7000-8000-00000000d103")).status, 403);
}

// Tries each way of making a check cheaper than what has been paid on it, expects every one to be
// refused without a trace, then shows a change that still fits and the way out through voiding the
// payment.
TEST_F(SandboxHubCommands, NoChangeLeavesAChecksPaymentsAboveWhatItIsWorth)
{
    // Masa 4: Tavuk Şiş and Ayran, 300,00 TL taken by card as an amount, both sent.
    openCheck("k1", 3);
    addLine("k1", "tavuk", kTavuk, 1);
    addLine("k1", "ayran", kAyran, 1);
    ok("CHECK_LINES_FIRED", {{"checkId", "k1"}});
    // 30000 of 32000 is paid, so the check can lose 2000 kuruş in value before the rule applies.
    const Json paid = pay("k1", "p1", "CARD", 30000);
    ASSERT_EQ(paid["totals"]["totalKurus"], 28500 + kAyranPrice);
    // A second check on the next table, paid in full by card while its lines are still unsent.
    openCheck("k2", 4);
    // These lines stay unsent on purpose. Once sent, removing or reducing them would be refused
    // with LINE_ALREADY_FIRED and the payment rule would not be reached.
    addLine("k2", "kofte", kKofte, 2);
    pay("k2", "p2", "CARD", 2 * kKoftePrice, "FULL");

    struct Refused {
        const char* what;
        const char* type;
        Json payload;
    };
    // On k1, losing the Tavuk Şiş leaves 3500, half off it leaves 14250 + 3500 = 17750, and half
    // off the check leaves 16000, all below the 30000 paid. On k2, one köfte fewer leaves 32000
    // against 64000 paid.
    const std::vector<Refused> refused = {
        {"the Tavuk Şiş voided",
         "CHECK_LINE_VOIDED",
         {{"checkId", "k1"}, {"lineId", "tavuk"}, {"quantity", 1}, {"reason", "Yanlış giriş"}, {"voidLineId", "v1"}}},
        {"the Tavuk Şiş treated",
         "CHECK_LINE_COMPLIMENTARY_SET",
         {{"checkId", "k1"}, {"lineId", "tavuk"}, {"complimentary", true}, {"reason", "Müdavim"}}},
        {"half off the Tavuk Şiş",
         "CHECK_LINE_DISCOUNT_SET",
         {{"checkId", "k1"}, {"lineId", "tavuk"}, {"discount", {{"kind", "PERCENT"}, {"value", 5000}, {"reason", "x"}}}}},
        {"half off the check", "CHECK_DISCOUNT_SET", {{"checkId", "k1"}, {"discount", {{"kind", "PERCENT"}, {"value", 5000}, {"reason", "x"}}}}},
        {"the Tavuk Şiş moved to a new check",
         "CHECK_LINES_MOVED",
         {{"checkId", "k1"},
          {"targetCheckId", "k9"},
          {"createTarget", {{"orderType", "DINE_IN"}, {"tableId", m_tables[5]["id"]}, {"guestCount", 1}}},
          {"lines", {{{"lineId", "tavuk"}, {"quantity", 1}, {"newLineId", "n1"}}}}}},
        {"the paid köfte removed", "CHECK_LINES_REMOVED", {{"checkId", "k2"}, {"lineIds", {"kofte"}}}},
        {"one köfte fewer", "CHECK_LINE_UPDATED", {{"checkId", "k2"}, {"lineId", "kofte"}, {"quantity", 1}}},
    };
    for (const Refused& r : refused) {
        const std::string checkId = r.payload["checkId"];
        // Read anew for each case and compared as a whole, so any field that a refused command
        // changed would show up, not just the totals.
        const Json before = openCheckOf(checkId);
        const Answer answer = run(r.type, r.payload);
        EXPECT_EQ(answer.status, 409) << r.what;
        EXPECT_EQ(answer.code(), "PAYMENTS_EXCEED_TOTAL") << r.what;
        // The answer says what to do, and the check is as it was, version and all.
        EXPECT_EQ(answer.body.value("message", std::string()), "Ödenen tutar adisyon toplamını aşacak. Önce ödemeyi iptal edin.") << r.what;
        EXPECT_EQ(answer.body["check"], before) << r.what;
        EXPECT_EQ(openCheckOf(checkId), before) << r.what;
    }
    // The refused move made no check: the next one takes the next number.
    EXPECT_TRUE(openCheckOf("k9").is_null());
    const Json next = ok("CHECK_OPENED", {{"checkId", "k3"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}})["checks"][0];
    // k2 is fully paid but not closed, so it can still be found among the open checks. Had the
    // refused move used up a number, k3 would be two above it.
    EXPECT_EQ(next["number"], openCheckOf("k2")["number"].get<qint64>() + 1);

    // A change the payments still fit in goes through: 10,00 TL off leaves 310,00 TL for 300,00 TL.
    const Json discounted = ok("CHECK_DISCOUNT_SET",
                               {{"checkId", "k1"}, {"discount", {{"kind", "AMOUNT"}, {"value", 1000}, {"reason", "Müdavim"}}}})["checks"][0];
    EXPECT_EQ(discounted["totals"]["totalKurus"], 31000);
    // The way the message names: the payment voided first, then the line.
    ok("CHECK_PAYMENT_VOIDED", {{"checkId", "k1"}, {"paymentId", "p1"}, {"reason", "Yanlış tutar"}});
    const Json voided = ok("CHECK_LINE_VOIDED",
                           {{"checkId", "k1"}, {"lineId", "tavuk"}, {"quantity", 1}, {"reason", "Yanlış giriş"}, {"voidLineId", "v3"}})["checks"][0];
    // The check discount of 1000 stays on after the line is voided: 3500 - 1000 = 2500.
    EXPECT_EQ(voided["totals"]["totalKurus"], kAyranPrice - 1000);
    EXPECT_EQ(voided["totals"]["paidKurus"], 0);
}

// Closes two paid checks, one with its line unsent and one with everything sent, and compares what
// each close adds to its reply.
TEST_F(SandboxHubCommands, AQuickSaleClosedWithoutSendingGoesToTheBarAndDrawsItsStock)
{
    // The ayran's card is counted first, so its level is started.
    ok("STOCK_MOVEMENT_RECORDED", {{"movementId", "in-1"}, {"stockItemId", "stock-ayran"}, {"kind", "COUNT"}, {"quantityMilli", 24000}});
    ok("CHECK_OPENED", {{"checkId", "q1"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}, {"guestCount", 0}});
    addLine("q1", "a1", kAyran, 1);
    // The line is paid while still unsent, which does not stop the payment and sets up the case of
    // a close that has to do the sending.
    pay("q1", "p1", "CARD", kAyranPrice, "FULL");
    // Nobody pressed "Gönder": the close sends the line and draws the bottle.
    const Json closed = ok("CHECK_CLOSED", {{"checkId", "q1"}, {"printReceipt", false}});
    // A reference into the closing reply. The check is no longer open, so openCheckOf() would not
    // find it.
    const Json& check = closed["checks"][0];
    EXPECT_EQ(check["status"], "CLOSED");
    EXPECT_EQ((*lineOf(check, "a1"))["sendState"], "FIRED");
    EXPECT_EQ((*lineOf(check, "a1"))["kitchenStatus"], "QUEUED");
    ASSERT_EQ(closed["kitchenChecks"].size(), 1u);
    EXPECT_EQ(closed["kitchenChecks"][0]["lines"][0]["id"], "a1");
    ASSERT_EQ(closed["stockMovements"].size(), 1u);
    EXPECT_EQ(closed["stockMovements"][0]["kind"], "CONSUMPTION");
    EXPECT_EQ(closed["stockMovements"][0]["checkId"], "q1");
    // One ayran draws 1000 thousandths, one whole piece: 24000 - 1000 = 23000.
    EXPECT_EQ(closed["stockLevels"][0]["levelMilli"], 23000);
    // The bar has the ticket to hand the ayran over.
    const Json bar = get(*m_hub, "/hub/v1/kitchen?stationId=station-bar", device()).body;
    // The kitchen list is asked for one station, and the closed sale is on it: closing a check
    // does not take its ticket away.
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0]["checkId"], "q1");

    // A check whose lines were all sent closes as before, without a second send.
    openCheck("k1");
    addLine("k1", "a2", kAyran, 1);
    ok("CHECK_LINES_FIRED", {{"checkId", "k1"}});
    pay("k1", "p2", "CARD", kAyranPrice, "FULL");
    const Json sent = ok("CHECK_CLOSED", {{"checkId", "k1"}, {"printReceipt", false}});
    // The keys are absent, not empty lists. The stock for this ayran was drawn when the line was
    // sent, so a movement here would count it twice.
    EXPECT_FALSE(sent.contains("kitchenChecks"));
    EXPECT_FALSE(sent.contains("stockMovements"));
}

// Runs a stock card down to zero and up again, and follows the sold-out marks of the products
// whose recipes use it, including one that a person has taken over.
TEST_F(SandboxHubCommands, ACardThatRunsOutMarksTheProductsOfItsRecipesSoldOut)
{
    // Moves the one card this test is about and returns the full reply, so its marks can be read
    // with the helper below.
    auto move = [&](const std::string& id, const char* kind, qint64 quantity) {
        return ok("STOCK_MOVEMENT_RECORDED", {{"movementId", id}, {"stockItemId", "stock-kiyma"}, {"kind", kind}, {"quantityMilli", quantity}});
    };
    // Turns the marks in a reply into a map from product to flag. A mark that is lifted is
    // reported too, with false, so an empty map means that nothing changed.
    auto marks = [](const Json& after) {
        std::map<std::string, bool> found;
        for (const Json& mark : after.value("soldOut", Json::array()))
            found[mark["productId"]] = mark["soldOut"];
        return found;
    };
    // Kıyma "Bitince ürünleri Stokta yok yapar": 1,5 kg in, 1,5 kg wasted.
    EXPECT_TRUE(marks(move("m1", "IN", 1500)).empty());
    const Json runOut = move("m2", "WASTE", 1500);
    // 1500 - 1500 = 0, so reaching zero is enough; the level need not fall below it. Comparing the
    // whole map also proves that no other product was marked.
    EXPECT_EQ(marks(runOut), (std::map<std::string, bool> {{kKofte, true}, {kAdana, true}})) << runOut.dump();
    // The hub signs its own marks with "hub". That is what tells them from a person's mark when
    // stock comes back in.
    EXPECT_EQ(runOut["soldOut"][0]["byUserId"], "hub");
    // Every device learns it from its next bootstrap too, and a new köfte is refused.
    std::map<std::string, bool> shown;
    // The answer needs a name here. Looping directly over a member of the temporary would read
    // destroyed memory before C++23.
    const Answer bootstrap = get(*m_hub, "/hub/v1/bootstrap", device());
    for (const Json& mark : bootstrap.body["soldOut"])
        shown[mark["productId"]] = mark["soldOut"];
    EXPECT_EQ(shown, (std::map<std::string, bool> {{kKofte, true}, {kAdana, true}}));
    openCheck("k1");
    // Built by hand because addLine() expects success, and this line must be refused.
    const Json line = {{"lineId", "l1"}, {"productId", kKofte}, {"quantity", 1}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    EXPECT_EQ(run("CHECK_LINES_ADDED", {{"checkId", "k1"}, {"lines", Json::array({line})}}).code(), "PRODUCT_SOLD_OUT");

    // A person takes the köfte's mark over; stocked again, the hub takes back only its own mark.
    ok("PRODUCT_SOLD_OUT_SET", {{"productId", kKofte}, {"soldOut", true}});
    // Just the Adana is reported as available again; the köfte is missing from the reply because
    // its mark now belongs to the owner.
    EXPECT_EQ(marks(move("m3", "IN", 5000)), (std::map<std::string, bool> {{kAdana, false}}));

    // A card that no entry or count started says nothing about the shelf: sales alone mark nothing.
    addLine("k1", "a1", kAyran, 2);
    const Json fired = ok("CHECK_LINES_FIRED", {{"checkId", "k1"}});
    // This card starts from nothing, and two ayran draw 2 × 1000, which gives -2000 without any
    // mark.
    EXPECT_EQ(fired["stockLevels"][0]["levelMilli"], -2000);
    EXPECT_FALSE(fired.contains("soldOut"));
}

// Sells once in cash during a shift and once after it, then checks that the day's drawer figures
// cover the first sale alone while the takings cover both.
TEST_F(SandboxHubCommands, CashTakenWhileNoShiftIsOpenStandsApartFromTheDrawersCount)
{
    const std::string today = m_bootstrap["openBusinessDate"];
    // A shift with 100,00 TL of float takes one köfte in cash and counts its drawer right.
    ok("SHIFT_OPENED", {{"shiftId", "s1"}, {"openingCashKurus", 10000}});
    openCheck("k1", 0);
    addLine("k1", "l1", kKofte, 1);
    pay("k1", "p1", "CASH", kKoftePrice, "FULL");
    ok("CHECK_CLOSED", {{"checkId", "k1"}, {"printReceipt", false}});
    openCheck("k2", 1);
    // The check is opened during the shift and paid after it. The time of payment decides which
    // drawer the cash belongs to, not the time of opening.
    addLine("k2", "l2", kAdana, 1);
    // The drawer should hold 10000 + 32000 = 42000 and 38950 is counted, so the difference is
    // -3050.
    const Json shift = ok("SHIFT_CLOSED", {{"shiftId", "s1"}, {"countedCashKurus", 10000 + kKoftePrice - 3050}})["shifts"][0];
    EXPECT_EQ(shift["differenceKurus"], -3050);
    // Then the open check is paid in cash with no shift open, as the payment view allows.
    const Json outside = pay("k2", "p2", "CASH", 24000, "FULL");
    EXPECT_TRUE(outside["payments"][0]["shiftId"].is_null());
    ok("CHECK_CLOSED", {{"checkId", "k2"}, {"printReceipt", false}});

    // The summary can be read while the day is still open; no DAY_CLOSED command is needed.
    const Json summary = get(*m_hub, "/hub/v1/day-summary?businessDate=" + today, device()).body;
    const Json& cash = summary["cash"];
    // The drawers' count is the shift's own: its 30,50 TL short, not the cash no one counted.
    EXPECT_EQ(cash["cashSalesKurus"], kKoftePrice);
    EXPECT_EQ(cash["expectedKurus"], 10000 + kKoftePrice);
    EXPECT_EQ(cash["countedKurus"], 10000 + kKoftePrice - 3050);
    EXPECT_EQ(cash["differenceKurus"], -3050);
    // The 24000 of the second sale stands in a field of its own. Added to the expected cash it
    // would turn the shortage into 27050.
    EXPECT_EQ(cash["outsideShiftKurus"], 24000);
    // The day's takings still hold every payment.
    ASSERT_EQ(summary["byPayment"].size(), 1u);
    EXPECT_EQ(summary["byPayment"][0]["amountKurus"], kKoftePrice + 24000);
    EXPECT_EQ(summary["totalKurus"], kKoftePrice + 24000);
}

} // namespace
