// What the customer accounts and the point-of-sale reports ask of the sandbox: the statement,
// collections recorded once and voided, charges of on-account payments taken at the hub, and the
// sales report of the hub and of the cloud copy over the same seeded history.

#include "paired_device_fixture.h"
#include "sandbox_process.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// Checks customer accounts and sales reports from a paired till, where the hub takes commands and
// the cloud shows their effect. The tests send check and payment commands to the hub with the
// device's headers, then read accounts and statements from the cloud with the access token.
// Collections and their voids go to the cloud directly. Expected amounts come from the seeded
// accounts or from the totals the hub answered, so a check is opened and given its lines before a
// payment is worked out.
constexpr const char* kBackOfficeDeviceId = "0190f1a2-0000-7000-8000-00000000d202";

class SandboxPosBackOffice : public PairedDeviceTest {
protected:
    SandboxPosBackOffice()
        : PairedDeviceTest(kBackOfficeDeviceId, "KASA-3", "kit-")
    {
    }
};

// Follows one seeded account through a collection and its void, reading the statement after each
// step. The balance goes from 75000 to 50000 and back to 75000.
TEST_F(SandboxPosBackOffice, StatementCollectionsAndVoids)
{
    const std::string base = "/pos/restaurants/" + m_restaurant + "/accounts/acc-0001-ahmet";
    const Answer statement = get(*m_cloud, base + "/statement", bearer(m_access));
    ASSERT_EQ(statement.status, 200) << statement.body.dump();
    const Json& data = statement.data();
    EXPECT_EQ(data["account"]["balanceKurus"], 75000);
    ASSERT_EQ(data["entries"].size(), 4u);
    EXPECT_EQ(data["entries"][0]["kind"], "CHARGE"); // newest first
    EXPECT_EQ(data["entries"][1]["kind"], "COLLECTION");
    // The times are compared as text, which follows their order in time as long as both are
    // written in the same ISO form.
    EXPECT_GT(data["entries"][0]["at"].get<std::string>(), data["entries"][1]["at"].get<std::string>());
    EXPECT_EQ(data["truncated"], false);

    // The body is kept in a variable because it is sent twice unchanged; the collectionId is what
    // marks both requests as the same collection.
    const Json collection = {
        {"collectionId", "col-test-1"}, {"method", "CASH"}, {"amountKurus", 25000}, {"shiftId", "s-1"}, {"cashMovementId", "m-1"}};
    EXPECT_EQ(post(*m_cloud, base + "/collections", collection, keyed("col-a")).status, 200);
    // The same collection again under another key is still recorded once.
    EXPECT_EQ(post(*m_cloud, base + "/collections", collection, keyed("col-b")).status, 200);
    const Answer after = get(*m_cloud, base + "/statement", bearer(m_access));
    // 75000 - 25000 = 50000. A collection counted twice would leave 25000 and six entries instead
    // of five.
    EXPECT_EQ(after.data()["account"]["balanceKurus"], 50000);
    EXPECT_EQ(after.data()["entries"].size(), 5u);
    EXPECT_EQ(after.data()["entries"][0]["collectionId"], "col-test-1");
    // A collection pays off what is owed, so putting it on an account again is not a method it
    // accepts.
    EXPECT_EQ(
        post(*m_cloud, base + "/collections", Json {{"collectionId", "c2"}, {"method", "ON_ACCOUNT"}, {"amountKurus", 100}}, keyed("col-c")).status,
        400);

    // A reason of one letter is refused and leaves the collection standing, so the next request
    // can still void it.
    EXPECT_EQ(post(*m_cloud, base + "/collections/col-test-1/void", Json {{"reason", "x"}}, keyed("void-a")).status, 400);
    EXPECT_EQ(post(*m_cloud, base + "/collections/col-test-1/void", Json {{"reason", "Yanlış hesap"}}, keyed("void-b")).status, 200);
    const Answer voided = get(*m_cloud, base + "/statement", bearer(m_access));
    // The void gives the 25000 back to the balance, while the entry stays in the statement, marked
    // and with its reason.
    EXPECT_EQ(voided.data()["account"]["balanceKurus"], 75000);
    EXPECT_EQ(voided.data()["entries"][0]["voided"], true);
    EXPECT_EQ(voided.data()["entries"][0]["voidReason"], "Yanlış hesap");
    // The reason is a valid one here, so the 404 comes from the unknown collection id.
    EXPECT_EQ(post(*m_cloud, base + "/collections/none/void", Json {{"reason", "Yanlış hesap"}}, keyed("void-c")).status, 404);
}

// Pays one check in two parts and follows the on-account part from the hub's day summary to the
// cloud's account list and statement. The same amount, rest, must turn up in all three.
TEST_F(SandboxPosBackOffice, RestPutOnAnAccountChargesItsBalanceAndStatementOnce)
{
    // A table's köfte and ayran: the ayran is paid by card by item, the rest put on the office's
    // account, as a cashier does on the payment screen.
    const char* kofte = "c0a80001-0000-4000-8000-000000000201";
    const char* ayran = "c0a80001-0000-4000-8000-000000000207";
    const std::string table = m_bootstrap["config"]["tables"][0]["id"];
    command("CHECK_OPENED", {{"checkId", "acc-check"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 2}});
    const auto line = [](const char* id, const char* product) {
        return Json {{"lineId", id}, {"productId", product}, {"quantity", 1}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    };
    const Json added = command("CHECK_LINES_ADDED", {{"checkId", "acc-check"}, {"lines", Json::array({line("l1", kofte), line("l2", ayran)})}});
    const qint64 total = added["checks"][0]["totals"]["totalKurus"];
    qint64 ayranAmount = 0;
    // The amount is looked up by line id, so it does not depend on the order of the lines, and it
    // is the net amount of the line that the item payment has to cover.
    for (const Json& l : added["checks"][0]["lines"]) {
        if (l["id"] == "l2")
            ayranAmount = l["netKurus"];
    }
    // A zero here would mean that the line was not found, or has no price, and the split below
    // would then test nothing.
    ASSERT_GT(ayranAmount, 0);
    // The allocation ties the card payment to one unit of line l2, so its amount must be the net
    // amount of that line.
    command("CHECK_PAYMENT_ADDED", {{"checkId", "acc-check"},
                                    {"paymentId", "pay-card"},
                                    {"method", "CARD"},
                                    {"amountKurus", ayranAmount},
                                    {"allocation", {{"kind", "ITEMS"}, {"items", {{{"lineId", "l2"}, {"quantity", 1}}}}}}});
    // The two payments together make up the total exactly, so nothing is left open when the check
    // is closed below.
    const qint64 rest = total - ayranAmount;
    const Json onAccount = {{"checkId", "acc-check"},
                            {"paymentId", "pay-acc"},
                            {"method", "ON_ACCOUNT"},
                            {"accountId", "acc-0002-ofis"},
                            {"accountName", "Kadıköy Emlak Ofisi"},
                            {"amountKurus", rest},
                            {"allocation", {{"kind", "FULL"}}}};
    // The body is built once with a fixed commandId, so that the second request is the very same
    // command and the hub can recognise it.
    const Json commandBody = {{"commandId", "acc-pay-1"}, {"type", "CHECK_PAYMENT_ADDED"}, {"payload", onAccount}};
    ASSERT_EQ(post(*m_hub, "/hub/v1/commands", commandBody, device()).status, 200);
    // The same command again (a retry after a lost answer) charges nothing more.
    ASSERT_EQ(post(*m_hub, "/hub/v1/commands", commandBody, device()).status, 200);
    command("CHECK_CLOSED", {{"checkId", "acc-check"}, {"printReceipt", false}});

    // The hub keeps the payment on the account and counts it in the day.
    const std::string today = m_bootstrap["openBusinessDate"];
    const Answer summary = get(*m_hub, "/hub/v1/day-summary?businessDate=" + today, device());
    ASSERT_EQ(summary.status, 200);
    // Rows are added up instead of taking the first match, so the check holds even if the method
    // appears in more than one row.
    qint64 hubOnAccount = 0;
    for (const Json& row : summary.body["byPayment"]) {
        if (row["method"] == "ON_ACCOUNT")
            hubOnAccount += row["amountKurus"].get<qint64>();
    }
    EXPECT_EQ(hubOnAccount, rest);

    // The cloud's account and statement carry the charge, once, with the check it came from.
    const std::string base = "/pos/restaurants/" + m_restaurant + "/accounts";
    const Answer accounts = get(*m_cloud, base, bearer(m_access));
    ASSERT_EQ(accounts.status, 200);
    Json office;
    for (const Json& account : accounts.data()["accounts"]) {
        if (account["id"] == "acc-0002-ofis")
            office = account;
    }
    ASSERT_TRUE(office.is_object());
    // A retry charged twice would show here as twice the rest.
    EXPECT_EQ(office["balanceKurus"], rest) << "the office owed nothing before";
    // chargedKurus adds up charges and is not lowered by collections: 342050 had been charged
    // before although nothing was owed. With a rest of 30000 it becomes 372050, while the balance
    // is 30000.
    EXPECT_EQ(office["chargedKurus"], 342050 + rest);
    const Answer statement = get(*m_cloud, base + "/acc-0002-ofis/statement", bearer(m_access));
    ASSERT_EQ(statement.status, 200);
    const Json& newest = statement.data()["entries"][0];
    EXPECT_EQ(newest["kind"], "CHARGE");
    EXPECT_EQ(newest["paymentId"], "pay-acc");
    EXPECT_EQ(newest["amountKurus"], rest);
    // Number and table name are compared with the hub's answer from when the lines were added, so
    // the cloud must have received them with the payment.
    EXPECT_EQ(newest["checkNumber"], added["checks"][0]["number"]);
    EXPECT_EQ(newest["businessDate"], today);
    EXPECT_EQ(newest["tableName"], added["checks"][0]["tableName"]);
    EXPECT_EQ(statement.data()["account"]["balanceKurus"], rest);
    EXPECT_EQ(statement.data()["entries"].size(), 7u) << "six seeded entries and the one charge";
}

// Puts a whole check on an account the cloud does not know, then voids the payment. Both steps are
// commands to the hub, and their effect is read from the cloud.
TEST_F(SandboxPosBackOffice, VoidedOnAccountPaymentLeavesTheBalanceAndAnUnknownAccountIsKept)
{
    const std::string table = m_bootstrap["config"]["tables"][1]["id"];
    command("CHECK_OPENED", {{"checkId", "acc-check"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 1}});
    const Json line = {{"lineId", "l1"}, {"productId", "c0a80001-0000-4000-8000-000000000201"},
                       {"quantity", 1},  {"optionIds", Json::array()},
                       {"course", 1},    {"hold", false}};
    const Json added = command("CHECK_LINES_ADDED", {{"checkId", "acc-check"}, {"lines", Json::array({line})}});
    const qint64 total = added["checks"][0]["totals"]["totalKurus"];
    // An account made on the spot at the till while the cloud was away: the cloud keeps it.
    command("CHECK_PAYMENT_ADDED", {{"checkId", "acc-check"},
                                    {"paymentId", "pay-new"},
                                    {"method", "ON_ACCOUNT"},
                                    {"accountId", "acc-new-1"},
                                    {"accountName", "Moda Kırtasiye"},
                                    {"amountKurus", total},
                                    {"allocation", {{"kind", "FULL"}}}});
    const std::string base = "/pos/restaurants/" + m_restaurant + "/accounts";
    Json created;
    const Answer listed = get(*m_cloud, base, bearer(m_access));
    // The list is searched by the id the till gave the account; created stays null when it is
    // missing, and the assertion after the loop catches that.
    for (const Json& account : listed.data()["accounts"]) {
        if (account["id"] == "acc-new-1")
            created = account;
    }
    ASSERT_TRUE(created.is_object());
    EXPECT_EQ(created["name"], "Moda Kırtasiye");
    // The account is listed, but marked as not registered, since it only came in with a payment.
    EXPECT_EQ(created["registered"], false);
    EXPECT_EQ(created["balanceKurus"], total);

    command("CHECK_PAYMENT_VOIDED", {{"checkId", "acc-check"}, {"paymentId", "pay-new"}, {"reason", "Yanlış hesap"}});
    const Answer statement = get(*m_cloud, base + "/acc-new-1/statement", bearer(m_access));
    ASSERT_EQ(statement.status, 200);
    EXPECT_EQ(statement.data()["account"]["balanceKurus"], 0);
    // The void changes the existing entry and adds no opposite one, so there is still one entry
    // while the balance returns to zero.
    ASSERT_EQ(statement.data()["entries"].size(), 1u);
    EXPECT_EQ(statement.data()["entries"][0]["voided"], true);
    EXPECT_EQ(statement.data()["entries"][0]["voidReason"], "Yanlış hesap");
}

// Compares the hub's and the cloud's report for one finished day, then checks that the breakdowns
// of that day add up to its totals.
TEST_F(SandboxPosBackOffice, SalesReportsOfTheHubAndTheCloudAddUp)
{
    const std::string today = m_bootstrap["openBusinessDate"];
    // Yesterday is counted from the open business date and not from the computer's clock. QDate
    // takes care of month ends: the day before 2025-03-01 is 2025-02-28.
    const QString yesterday =
        QDate::fromString(QString::fromStdString(today), QStringLiteral("yyyy-MM-dd")).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const std::string day = yesterday.toStdString();
    const Answer hub = get(*m_hub, "/hub/v1/reports/sales?businessDate=" + day, device());
    ASSERT_EQ(hub.status, 200) << hub.body.dump();
    // The same day as both ends asks for exactly one day, so the range includes its last day.
    const Answer cloud = get(*m_cloud, "/pos/restaurants/" + m_restaurant + "/reports/sales?from=" + day + "&to=" + day, bearer(m_access));
    ASSERT_EQ(cloud.status, 200) << cloud.body.dump();
    // The same seeded day from both sources.
    EXPECT_EQ(hub.body["totals"], cloud.data()["totals"]);
    const Json& report = cloud.data();
    EXPECT_GE(report["totals"]["checks"].get<qint64>(), 10);
    qint64 paid = 0, hourChecks = 0, hourNet = 0, waiterChecks = 0;
    for (const Json& payment : report["payments"])
        paid += payment["amountKurus"].get<qint64>();
    for (const Json& hour : report["hours"]) {
        hourChecks += hour["checks"].get<qint64>();
        hourNet += hour["netKurus"].get<qint64>();
    }
    for (const Json& waiter : report["waiters"])
        waiterChecks += waiter["checks"].get<qint64>();
    const Json& totals = report["totals"];
    // Payments, hours and waiters are three views of the same checks, so each must come to the
    // same totals; a check missing from one of them shows as a difference here.
    EXPECT_EQ(paid, totals["netKurus"].get<qint64>());
    EXPECT_EQ(hourNet, totals["netKurus"].get<qint64>());
    EXPECT_EQ(hourChecks, totals["checks"].get<qint64>());
    EXPECT_EQ(waiterChecks, totals["checks"].get<qint64>());
    // Net is gross less complimentary items and discounts: 100000 - 5000 - 3000 = 92000, for
    // example.
    EXPECT_EQ(totals["grossKurus"].get<qint64>() - totals["complimentaryKurus"].get<qint64>() - totals["discountKurus"].get<qint64>(),
              totals["netKurus"].get<qint64>());

    // Six days back, with both ends counted, makes seven days: from the 4th to the 10th.
    const std::string weekAgo =
        QDate::fromString(yesterday, QStringLiteral("yyyy-MM-dd")).addDays(-6).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const Answer week = get(*m_cloud, "/pos/restaurants/" + m_restaurant + "/reports/sales?from=" + weekAgo + "&to=" + day, bearer(m_access));
    ASSERT_EQ(week.status, 200);
    // The week contains the day just checked, so a strictly larger number shows that the other
    // days are counted too.
    EXPECT_GT(week.data()["totals"]["checks"].get<qint64>(), report["totals"]["checks"].get<qint64>());
    EXPECT_EQ(get(*m_cloud, "/pos/restaurants/" + m_restaurant + "/reports/sales?from=x&to=y", bearer(m_access)).status, 400);
    // Without the device's headers the hub refuses the report, even for a valid date.
    EXPECT_EQ(get(*m_hub, "/hub/v1/reports/sales?businessDate=" + day).status, 401);
}

} // namespace
