/*
 * Checks how a restaurant settles the cash couriers collected for delivered orders, by calling the
 * sandbox cloud over HTTP. The tests pick an item from the cash-return list by its state rather
 * than by a fixed order id, build the path of its record and then read that record or post a
 * decision to it. Decisions carry an idempotency key, and a test that changes a record first
 * checks the refusals, so that the amount it compares against is still the starting one. Amounts
 * are whole kuruş throughout.
 */
#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

class SandboxCashReturns : public SignedInSandboxTest {
protected:
    // A fatal assertion in the base SetUp ends just that function. The wrapper carries the failure
    // here and returns, so m_root is not built from a restaurant id that was never filled in.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_root = "/restaurants/" + m_restaurantId;
    }

    // Fetches the list anew on every call, so a search made after a decision sees the changed
    // state.
    Json list() const { return get(*m_cloud, m_root + "/cash-returns", bearer(m_token)).data(); }

    /// The list item whose record is in the given state.
    Json itemWhere(const std::function<bool(const Json&)>& wanted) const
    {
        const Json answer = list();
        for (const Json& item : answer["items"]) {
            if (wanted(item))
                return item;
        }
        // Null stands for no match. Callers assert is_object() before they index the item, and one
        // test uses is_null() to show that an order has left the list.
        return Json();
    }

    // One path serves both directions: GET reads the record and POST sends a decision about it.
    std::string recordPath(const Json& item) const { return m_root + "/orders/" + item["orderId"].get<std::string>() + "/cash-return"; }

    std::string m_root;
};

// Looks through every return and not just the last one; an item without returns has no question.
bool hasQuestion(const Json& item)
{
    for (const Json& r : item["returns"]) {
        if (r["status"] == "PENDING_CONFIRMATION")
            return true;
    }
    return false;
}

TEST_F(SandboxCashReturns, ListAndRecordShowTheOpenCashOfDeliveredCashOrders)
{
    const Json answer = list();
    ASSERT_TRUE(answer["items"].is_array());
    ASSERT_EQ(answer["items"].size(), 5u);
    qint64 sum = 0;
    for (const Json& item : answer["items"]) {
        for (const char* key : {"orderId", "displayCode"})
            EXPECT_TRUE(item[key].is_string()) << key;
        EXPECT_TRUE(item["pendingKurus"].is_number_integer());
        EXPECT_TRUE(item["restaurantCanConfirm"].is_boolean());
        EXPECT_TRUE(item["overdue"].is_boolean());
        EXPECT_TRUE(item["returns"].is_array());
        sum += item["pendingKurus"].get<qint64>();
        // The order itself says that a courier collected cash for it.
        const Json order = get(*m_cloud, "/orders/" + item["orderId"].get<std::string>(), bearer(m_token)).data();
        EXPECT_EQ(order["status"], "DELIVERED");
        EXPECT_EQ(order["collectionMethod"], "CASH");
        EXPECT_FALSE(order["activeCourierId"].is_null());
    }
    // The total in the answer must equal the sum of its items' pending amounts: items of 300 and
    // 200 kuruş would need a total of 500.
    EXPECT_EQ(answer["pendingKurus"].get<qint64>(), sum);
    // One of each: a report to confirm, a question to answer, cash a day overdue, cash still with
    // the courier, cash the courier says went to the center.
    EXPECT_TRUE(itemWhere([](const Json& i) { return i["restaurantCanConfirm"] == true; }).is_object());
    EXPECT_TRUE(itemWhere(hasQuestion).is_object());
    EXPECT_TRUE(itemWhere([](const Json& i) { return i["overdue"] == false && i["returns"].empty(); }).is_object());
    EXPECT_TRUE(itemWhere([](const Json& i) { return !i["returns"].empty() && i["returns"].back()["status"] == "DECLARED"; }).is_object());
    // Questions are excluded because an overdue item may also carry one, and the flags checked
    // below hold for cash nobody has reported yet.
    const Json overdue = itemWhere([](const Json& i) { return i["overdue"] == true && !hasQuestion(i); });
    ASSERT_TRUE(overdue.is_object());

    const Json record = get(*m_cloud, recordPath(overdue), bearer(m_token)).data();
    EXPECT_EQ(record["restaurantCanReceive"], true);
    EXPECT_EQ(record["restaurantCanConfirm"], false);
    EXPECT_EQ(record["restaurantCanDispute"], false);
    EXPECT_EQ(record["pendingKurus"], overdue["pendingKurus"]);
    // Nothing has been handed over for this order, so the collected amount and the pending amount
    // are the same.
    EXPECT_EQ(record["collectedKurus"], overdue["pendingKurus"]);
    EXPECT_TRUE(record["courierName"].is_string());
    EXPECT_EQ(record.size(), 10u); // exactly the fields of the record

    // Unknown orders, other restaurants and members without the delivery right are refused.
    EXPECT_EQ(get(*m_cloud, m_root + "/orders/nope/cash-return", bearer(m_token)).status, 404);
    EXPECT_EQ(get(*m_cloud, "/restaurants/c0a80001-0000-4000-8000-000000000011/cash-returns", bearer(m_token)).status, 403);
    // The waiter signs in with a valid account, so the refusal is a 403 for a missing right and
    // not a 401 for a missing session.
    const std::string waiter = signIn(*m_cloud, "garson@sandbox.velmora.test")["tokens"]["accessToken"];
    const Answer forbidden = get(*m_cloud, m_root + "/cash-returns", bearer(waiter));
    EXPECT_EQ(forbidden.status, 403);
    EXPECT_EQ(forbidden.code(), "FORBIDDEN");
}

TEST_F(SandboxCashReturns, EveryRecordOffersTheDecisionsItAccepts)
{
    // The courier's report left short: the restaurant answers it with the amount that arrived or
    // with "not received", and the record says both (the suite's other tests answer it; the
    // records here are only read, or refused).
    const Json question = itemWhere(hasQuestion);
    ASSERT_TRUE(question.is_object());
    const Json asked = get(*m_cloud, recordPath(question), bearer(m_token)).data();
    EXPECT_EQ(asked["restaurantCanReceive"], true);
    EXPECT_EQ(asked["restaurantCanDispute"], true);
    EXPECT_EQ(asked["restaurantCanConfirm"], false);

    // Cash declared to the center: nothing for the restaurant to decide, and nothing accepted.
    const Json declared = itemWhere([](const Json& i) { return !i["returns"].empty() && i["returns"].back()["status"] == "DECLARED"; });
    ASSERT_TRUE(declared.is_object());
    const Json toCenter = get(*m_cloud, recordPath(declared), bearer(m_token)).data();
    EXPECT_EQ(toCenter["restaurantCanReceive"], false);
    EXPECT_EQ(toCenter["restaurantCanConfirm"], false);
    EXPECT_EQ(toCenter["restaurantCanDispute"], false);
    // Both decisions are tried with separate keys, so the second is judged on its own and not as a
    // reuse of the first key.
    EXPECT_EQ(post(*m_cloud, recordPath(declared), {{"decision", "RECEIVED"}, {"amountKurus", 100}}, withKey("declared-yes")).code(),
              "CASH_RETURN_CLOSED");
    EXPECT_EQ(post(*m_cloud, recordPath(declared), {{"decision", "NOT_RECEIVED"}}, withKey("declared-no")).code(), "CASH_RETURN_CLOSED");

    // The settled kinds are kept on their orders: taken at the restaurant with the order's total
    // lowered, received by the center, and refused once before being confirmed.
    const Answer orders = get(*m_cloud, "/v1/orders?status=DELIVERED&limit=200", bearer(m_token));
    ASSERT_EQ(orders.status, 200);
    bool lowered = false, atCenter = false, refusedThenConfirmed = false;
    for (const Json& order : orders.data()["items"]) {
        const Json record = get(*m_cloud, m_root + "/orders/" + order["id"].get<std::string>() + "/cash-return", bearer(m_token)).data();
        // Passes over orders without a cash record, with cash still open or with no returns. The
        // object check has to come first, as the later ones index the record, and the check for
        // empty returns makes the back() calls below valid.
        if (!record.is_object() || record["pendingKurus"] != 0 || record["returns"].empty())
            continue;
        const Json& returns = record["returns"];
        EXPECT_EQ(record["restaurantCanReceive"], false);
        EXPECT_EQ(record["restaurantCanConfirm"], false);
        EXPECT_EQ(record["restaurantCanDispute"], false);
        // Each flag keeps its value once set, so one matching order among the delivered ones is
        // enough for each settled kind.
        lowered = lowered || (record["differenceKurus"].get<qint64>() > 0 && returns.back()["recordedBy"] == "RESTAURANT");
        atCenter = atCenter || (record["returnedToRestaurantKurus"] == 0 && returns.back()["destination"] == "CENTER");
        // The size is tested before the elements are read, and the order matters: the refused
        // return comes first, the applied one second.
        refusedThenConfirmed = refusedThenConfirmed
                               || (returns.size() == 2 && returns[0]["status"] == "REJECTED" && returns[1]["status"] == "APPLIED");
    }
    EXPECT_TRUE(lowered);
    EXPECT_TRUE(atCenter);
    EXPECT_TRUE(refusedThenConfirmed);
}

TEST_F(SandboxCashReturns, DecisionsAreValidatedAndAppliedOncePerKey)
{
    // Picks cash with neither a question nor a report to confirm. That is why NOT_RECEIVED is
    // answered with CASH_RETURN_CLOSED in the table below.
    const Json overdue = itemWhere([](const Json& i) { return i["overdue"] == true && !hasQuestion(i) && i["restaurantCanConfirm"] == false; });
    ASSERT_TRUE(overdue.is_object());
    const std::string path = recordPath(overdue);
    const qint64 pending = overdue["pendingKurus"];

    struct Case {
        Json body;
        // An empty key means the request is sent without an idempotency key.
        std::string key;
        int status;
        std::string code;
    };
    // Every case with a key has its own, so no answer can be a replay of an earlier case or a
    // complaint about a reused key. The amount pending + 1 is the smallest one above what is owed,
    // so it tests the limit exactly.
    const std::vector<Case> refused = {
        {{{"decision", "RECEIVED"}, {"amountKurus", 100}}, "", 400, "IDEMPOTENCY_KEY_REQUIRED"},
        {{{"decision", "RECEIVED"}}, "cr-1", 400, "VALIDATION_ERROR"},
        {{{"decision", "RECEIVED"}, {"amountKurus", 0}}, "cr-2", 400, "VALIDATION_ERROR"},
        {{{"decision", "RECEIVED"}, {"amountKurus", 12.5}}, "cr-3", 400, "VALIDATION_ERROR"},
        {{{"decision", "RECEIVED"}, {"amountKurus", "100"}}, "cr-4", 400, "VALIDATION_ERROR"},
        {{{"decision", "RECEIVED"}, {"amountKurus", pending + 1}}, "cr-5", 400, "CASH_RETURN_AMOUNT_TOO_HIGH"},
        {{{"decision", "MAYBE"}}, "cr-6", 400, "VALIDATION_ERROR"},
        {{{"decision", "NOT_RECEIVED"}, {"amountKurus", 100}}, "cr-7", 400, "VALIDATION_ERROR"},
        // Nothing was reported for this cash, so there is nothing to dispute.
        {{{"decision", "NOT_RECEIVED"}}, "cr-8", 409, "CASH_RETURN_CLOSED"},
    };
    for (const Case& c : refused) {
        const Answer answer = post(*m_cloud, path, c.body, c.key.empty() ? bearer(m_token) : withKey(c.key));
        EXPECT_EQ(answer.status, c.status) << c.body.dump();
        EXPECT_EQ(answer.code(), c.code) << c.body.dump();
        EXPECT_TRUE(answer.body["message"].is_string()) << c.body.dump();
    }
    // None of the refused decisions may have moved money, so the amount read at the start still
    // stands and the subtraction below can rely on it.
    EXPECT_EQ(get(*m_cloud, path, bearer(m_token)).data()["pendingKurus"], pending);

    // Part of the cash received: recorded by the restaurant, the rest stays with the courier.
    const Json part = {{"decision", "RECEIVED"}, {"amountKurus", 100}};
    const Answer received = post(*m_cloud, path, part, withKey("cr-ok"));
    ASSERT_EQ(received.status, 200) << received.body.dump();
    // With 25000 kuruş pending, receiving 100 leaves 24900.
    EXPECT_EQ(received.data()["pendingKurus"], pending - 100);
    EXPECT_EQ(received.data()["returnedToRestaurantKurus"], 100);
    const Json last = received.data()["returns"].back();
    EXPECT_EQ(last["status"], "APPLIED");
    EXPECT_EQ(last["recordedBy"], "RESTAURANT");
    EXPECT_EQ(last["appliedKurus"], 100);

    // The same key and body is answered from memory; the key with another body is refused.
    const Answer replay = post(*m_cloud, path, part, withKey("cr-ok"));
    EXPECT_EQ(replay.status, 200);
    // The header tells a replay from a decision applied a second time; status and body alone look
    // the same.
    EXPECT_EQ(replay.headers.count("Idempotent-Replayed"), 1u);
    EXPECT_EQ(replay.body, received.body);
    const Answer reused = post(*m_cloud, path, {{"decision", "RECEIVED"}, {"amountKurus", 200}}, withKey("cr-ok"));
    EXPECT_EQ(reused.status, 409);
    EXPECT_EQ(reused.code(), "IDEMPOTENCY_KEY_REUSED");
    // The replay and the refused reuse took nothing more: 100 kuruş is gone in total, not 200 or
    // 300.
    EXPECT_EQ(get(*m_cloud, path, bearer(m_token)).data()["pendingKurus"], pending - 100);
}

TEST_F(SandboxCashReturns, ConfirmingAReportAndRefusingAQuestion)
{
    const Json report = itemWhere([](const Json& i) { return i["restaurantCanConfirm"] == true; });
    ASSERT_TRUE(report.is_object());
    const std::string reportPath = recordPath(report);
    // The amount the courier's report applied. A confirmation has to name exactly this figure.
    const qint64 applied = report["returns"].back()["appliedKurus"];
    const Json record = get(*m_cloud, reportPath, bearer(m_token)).data();
    EXPECT_EQ(record["restaurantCanDispute"], true);
    EXPECT_EQ(record["restaurantCanReceive"], false);

    // One kuruş less is refused here, although a part can be received when there is no report. The
    // refusal leaves the report open, so the right amount can follow under a new key.
    const Answer wrong = post(*m_cloud, reportPath, {{"decision", "RECEIVED"}, {"amountKurus", applied - 1}}, withKey("confirm-wrong"));
    EXPECT_EQ(wrong.status, 409);
    EXPECT_EQ(wrong.code(), "CASH_RETURN_AMOUNT_MISMATCH");
    const Answer confirmed = post(*m_cloud, reportPath, {{"decision", "RECEIVED"}, {"amountKurus", applied}}, withKey("confirm-ok"));
    ASSERT_EQ(confirmed.status, 200) << confirmed.body.dump();
    EXPECT_EQ(confirmed.data()["pendingKurus"], 0);
    EXPECT_EQ(confirmed.data()["restaurantCanConfirm"], false);
    EXPECT_TRUE(confirmed.data()["returns"].back()["decidedAt"].is_string());
    // Settled cash leaves the list.
    EXPECT_TRUE(itemWhere([&](const Json& i) { return i["orderId"] == report["orderId"]; }).is_null());

    // A question is a different order's state from the report confirmed above, so it is looked up
    // afresh and answered with the opposite decision.
    const Json question = itemWhere(hasQuestion);
    ASSERT_TRUE(question.is_object());
    const Answer refused = post(*m_cloud, recordPath(question), {{"decision", "NOT_RECEIVED"}}, withKey("question-no"));
    ASSERT_EQ(refused.status, 200) << refused.body.dump();
    EXPECT_EQ(refused.data()["returns"].back()["status"], "REJECTED");
    EXPECT_EQ(refused.data()["pendingKurus"], question["pendingKurus"]); // the cash is with the courier again
    EXPECT_EQ(refused.data()["restaurantCanReceive"], true);
    // The new key rules out a replay: the question has been answered, so a second refusal finds
    // nothing left to dispute and gets 409.
    const Answer again = post(*m_cloud, recordPath(question), {{"decision", "NOT_RECEIVED"}}, withKey("question-no-2"));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.code(), "CASH_RETURN_CLOSED");
}

} // namespace
