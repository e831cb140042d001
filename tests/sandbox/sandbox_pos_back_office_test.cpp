// What the customer accounts and the point-of-sale reports ask of the sandbox: the statement,
// collections recorded once and voided, and the sales report of the hub and of the cloud copy
// over the same seeded history.

#include "paired_device_fixture.h"
#include "sandbox_process.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d202";

class SandboxPosBackOffice : public PairedDeviceTest {
protected:
    SandboxPosBackOffice()
        : PairedDeviceTest(kDeviceId, "KASA-3", "kit-")
    {
    }
};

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
    EXPECT_GT(data["entries"][0]["at"].get<std::string>(), data["entries"][1]["at"].get<std::string>());
    EXPECT_EQ(data["truncated"], false);

    const Json collection = {{"collectionId", "col-test-1"}, {"method", "CASH"}, {"amountKurus", 25000}, {"shiftId", "s-1"}, {"cashMovementId", "m-1"}};
    EXPECT_EQ(post(*m_cloud, base + "/collections", collection, keyed("col-a")).status, 200);
    // The same collection again under another key is still recorded once.
    EXPECT_EQ(post(*m_cloud, base + "/collections", collection, keyed("col-b")).status, 200);
    const Answer after = get(*m_cloud, base + "/statement", bearer(m_access));
    EXPECT_EQ(after.data()["account"]["balanceKurus"], 50000);
    EXPECT_EQ(after.data()["entries"].size(), 5u);
    EXPECT_EQ(after.data()["entries"][0]["collectionId"], "col-test-1");
    EXPECT_EQ(post(*m_cloud, base + "/collections", Json{{"collectionId", "c2"}, {"method", "ON_ACCOUNT"}, {"amountKurus", 100}}, keyed("col-c")).status, 400);

    EXPECT_EQ(post(*m_cloud, base + "/collections/col-test-1/void", Json{{"reason", "x"}}, keyed("void-a")).status, 400);
    EXPECT_EQ(post(*m_cloud, base + "/collections/col-test-1/void", Json{{"reason", "Yanlış hesap"}}, keyed("void-b")).status, 200);
    const Answer voided = get(*m_cloud, base + "/statement", bearer(m_access));
    EXPECT_EQ(voided.data()["account"]["balanceKurus"], 75000);
    EXPECT_EQ(voided.data()["entries"][0]["voided"], true);
    EXPECT_EQ(voided.data()["entries"][0]["voidReason"], "Yanlış hesap");
    EXPECT_EQ(post(*m_cloud, base + "/collections/none/void", Json{{"reason", "Yanlış hesap"}}, keyed("void-c")).status, 404);
}

TEST_F(SandboxPosBackOffice, SalesReportsOfTheHubAndTheCloudAddUp)
{
    const std::string today = m_bootstrap["openBusinessDate"];
    const QString yesterday = QDate::fromString(QString::fromStdString(today), QStringLiteral("yyyy-MM-dd")).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const std::string day = yesterday.toStdString();
    const Answer hub = get(*m_hub, "/hub/v1/reports/sales?businessDate=" + day, device());
    ASSERT_EQ(hub.status, 200) << hub.body.dump();
    const Answer cloud = get(*m_cloud, "/pos/restaurants/" + m_restaurant + "/reports/sales?from=" + day + "&to=" + day, bearer(m_access));
    ASSERT_EQ(cloud.status, 200) << cloud.body.dump();
    // The same seeded day from both sources.
    EXPECT_EQ(hub.body["totals"], cloud.data()["totals"]);
    const Json& report = cloud.data();
    EXPECT_GE(report["totals"]["checks"].get<qint64>(), 10);
    qint64 paid = 0, hourChecks = 0, hourNet = 0, waiterChecks = 0;
    for (const Json& payment : report["payments"]) paid += payment["amountKurus"].get<qint64>();
    for (const Json& hour : report["hours"]) {
        hourChecks += hour["checks"].get<qint64>();
        hourNet += hour["netKurus"].get<qint64>();
    }
    for (const Json& waiter : report["waiters"]) waiterChecks += waiter["checks"].get<qint64>();
    const Json& totals = report["totals"];
    EXPECT_EQ(paid, totals["netKurus"].get<qint64>());
    EXPECT_EQ(hourNet, totals["netKurus"].get<qint64>());
    EXPECT_EQ(hourChecks, totals["checks"].get<qint64>());
    EXPECT_EQ(waiterChecks, totals["checks"].get<qint64>());
    EXPECT_EQ(totals["grossKurus"].get<qint64>() - totals["complimentaryKurus"].get<qint64>() - totals["discountKurus"].get<qint64>(),
              totals["netKurus"].get<qint64>());

    const std::string weekAgo = QDate::fromString(yesterday, QStringLiteral("yyyy-MM-dd")).addDays(-6).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const Answer week = get(*m_cloud, "/pos/restaurants/" + m_restaurant + "/reports/sales?from=" + weekAgo + "&to=" + day, bearer(m_access));
    ASSERT_EQ(week.status, 200);
    EXPECT_GT(week.data()["totals"]["checks"].get<qint64>(), report["totals"]["checks"].get<qint64>());
    EXPECT_EQ(get(*m_cloud, "/pos/restaurants/" + m_restaurant + "/reports/sales?from=x&to=y", bearer(m_access)).status, 400);
    EXPECT_EQ(get(*m_hub, "/hub/v1/reports/sales?businessDate=" + day).status, 401);
}

} // namespace
