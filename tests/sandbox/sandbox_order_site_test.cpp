// The sandbox's order site, own menu and service-fee statement, over loopback as the program
// reaches them.

#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace sandbox_tests;

namespace {

// Exercises the order site, the restaurant's own menu and the service-fee statement through HTTP
// calls made with the signed-in fixture's client, token and restaurant id. SetUp lets the base
// fixture finish first and then derives m_root, the prefix of the restaurant paths; site() reads
// the current order-site record. Order-site settings, pictures and products are written with the
// updatedAt last read, so within a test the steps depend on their order: a successful write gives
// the version that the next one must send. Writes also carry a key of their own through withKey.
// The two statement tests read last month's deliveries and recompute the totals and fees from the
// single orders.
class SandboxOrderSite : public SignedInSandboxTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function; the macro makes
        // this one return too, so m_root is not built after a failed set-up.
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_root = "/v1/restaurants/" + m_restaurantId;
    }

    // Returns the record by value, so one taken before a write stays as it was and can be compared
    // with the answer. The status is not checked here; a failed read shows in the caller's
    // expectations.
    Json site() const { return get(*m_cloud, m_root + "/order-site", bearer(m_token)).data(); }

    std::string m_root;
};

} // namespace

TEST_F(SandboxOrderSite, TheSiteRecordCarriesEverySectionAndItsAddresses)
{
    const Json record = site();
    EXPECT_EQ(record["exists"], true);
    // The key is added to the message because a failure in the loop reports the same line
    // whichever key it was.
    for (const char* key : {"updatedAt", "url", "qrPngUrl", "tableCardUrl", "slug", "displayName", "accentColor"})
        EXPECT_TRUE(record[key].is_string()) << key;
    EXPECT_EQ(record["hours"].size(), 7u);
    EXPECT_GE(record["products"].size(), 10u);
    EXPECT_GE(record["categories"].size(), 2u);
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(record["blockedPhones"].size(), 1u);
    EXPECT_EQ(record["blockedPhones"][0]["maskedPhone"], "+90 555 *** ** 33");
    // The addresses are served: the QR picture decodes, the public page answers.
    const std::string qr = record["qrPngUrl"].get<std::string>();
    // The client already knows its host, so only the part from "/v1/" on is requested. If the
    // address lacks that part, find gives npos and substr throws, which fails the test.
    const auto picture = m_cloud->Get(qr.substr(qr.find("/v1/")));
    ASSERT_TRUE(picture);
    // QImage::fromData gives a null image when the bytes do not decode as PNG, so this checks the
    // picture's content and not only that something was answered.
    EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(picture->body), "PNG").isNull());
    const std::string url = record["url"].get<std::string>();
    const auto publicPage = m_cloud->Get(url.substr(url.find("/siparis/")));
    ASSERT_TRUE(publicPage);
    EXPECT_EQ(publicPage->status, 200);
}

TEST_F(SandboxOrderSite, WritesNeedTheRecordsVersionAndAnswerTheNewRecord)
{
    const Json before = site();
    // A version from 1999 cannot be the current one, so the write must be refused. The pause below
    // still succeeds with before's version, which shows that the refused write did not move it.
    const Answer stale = patch(*m_cloud, m_root + "/order-site", {{"enabled", false}, {"expectedUpdatedAt", "1999-01-01T00:00:00.000Z"}},
                               withKey("os-stale"));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "ORDER_SITE_VERSION_CONFLICT");

    const Answer paused = patch(*m_cloud, m_root + "/order-site", {{"pause", "UNTIL_DAY_END"}, {"expectedUpdatedAt", before["updatedAt"]}},
                                withKey("os-pause"));
    ASSERT_EQ(paused.status, 200);
    EXPECT_TRUE(paused.data()["pausedUntil"].is_string());
    EXPECT_EQ(paused.data()["openState"]["open"], false);
    // The version has to change with a successful write, or a second writer holding the old one
    // would not be noticed.
    EXPECT_NE(paused.data()["updatedAt"], before["updatedAt"]);

    // The version sent is the current one, so the refusal must come from the slug. Both refusals
    // answer 409, and only the code tells them apart.
    const Answer taken = patch(*m_cloud, m_root + "/order-site", {{"slug", "kofte-evi"}, {"expectedUpdatedAt", paused.data()["updatedAt"]}},
                               withKey("os-slug"));
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.code(), "ORDER_SITE_SLUG_TAKEN");

    // A JSON null lifts the pause. The version is still the one from the pause, since the refused
    // slug change in between must leave the record as it was.
    const Answer resumed = patch(*m_cloud, m_root + "/order-site", {{"pause", nullptr}, {"expectedUpdatedAt", paused.data()["updatedAt"]}},
                                 withKey("os-resume"));
    ASSERT_EQ(resumed.status, 200);
    EXPECT_TRUE(resumed.data()["pausedUntil"].is_null());
    EXPECT_EQ(resumed.data()["openState"]["open"], true);
}

TEST_F(SandboxOrderSite, PicturesAreStoredServedAndRemoved)
{
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // QImage::save needs a device open for writing; the buffer then puts the encoded bytes
    // straight into jpeg.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 82);
    const Json before = site();
    const Answer uploaded = put(
        *m_cloud, m_root + "/order-site/images",
        {{"kind", "LOGO"}, {"contentType", "image/jpeg"}, {"base64", jpeg.toBase64().toStdString()}, {"expectedUpdatedAt", before["updatedAt"]}},
        withKey("os-logo"));
    ASSERT_EQ(uploaded.status, 200);
    // The conversion to a string throws when logoPath is null, so an upload that stored nothing
    // fails here.
    const std::string path = uploaded.data()["logoPath"];
    // The record gives the path without the API prefix, so "/v1" is put in front of it.
    const auto served = m_cloud->Get("/v1" + path);
    ASSERT_TRUE(served);
    // Comparing bytes shows that the picture is stored as sent. JPEG is lossy, so a picture
    // decoded and encoded again would hardly match.
    EXPECT_EQ(served->body, jpeg.toStdString());

    // The version is current and the content type is the accepted one again, which leaves the
    // picture data itself as the reason for the 400.
    const Answer notJpeg = put(
        *m_cloud, m_root + "/order-site/images",
        {{"kind", "COVER"}, {"contentType", "image/jpeg"}, {"base64", "bm90IGEgcGljdHVyZQ=="}, {"expectedUpdatedAt", uploaded.data()["updatedAt"]}},
        withKey("os-bad"));
    EXPECT_EQ(notJpeg.status, 400);

    // Removal goes through the same address with "remove" in place of the picture data. The
    // version from the logo upload is still valid because the refused cover did not change the
    // record.
    const Answer removed = put(*m_cloud, m_root + "/order-site/images",
                               {{"kind", "LOGO"}, {"remove", true}, {"expectedUpdatedAt", uploaded.data()["updatedAt"]}}, withKey("os-rm"));
    ASSERT_EQ(removed.status, 200);
    EXPECT_TRUE(removed.data()["logoPath"].is_null());
}

TEST_F(SandboxOrderSite, UnblockingRemovesTheNumber)
{
    const Json record = site();
    const std::string id = record["blockedPhones"][0]["id"];
    // Unlike the other order-site writes, this one sends an empty body with no expectedUpdatedAt;
    // the id in the path says which number to unblock.
    const Answer answer = httpDelete(*m_cloud, m_root + "/order-site/blocked-phones/" + id, Json::object(), withKey("os-unblock"));
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.data()["blockedPhones"].empty());
}

TEST_F(SandboxOrderSite, TheOwnMenuIsPagedChangedWithItsVersionAndCopied)
{
    const Answer first = get(*m_cloud, m_root + "/products?source=MANUAL&limit=5&offset=0", bearer(m_token));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.data()["items"].size(), 5u);
    const qint64 total = first.data()["total"];
    // The total counts the whole filtered list and not the page: five items come back while at
    // least fifteen exist.
    EXPECT_GE(total, 15);
    for (const Json& product : first.data()["items"])
        EXPECT_EQ(product["source"], "MANUAL");

    const Json product = first.data()["items"][0];
    const std::string path = m_root + "/products/" + product["id"].get<std::string>();
    // The version belongs to the single product here, not to the order-site record. "old" matches
    // no version, and the product's own updatedAt is accepted right after.
    const Answer stale = patch(*m_cloud, path, {{"active", false}, {"expectedUpdatedAt", "old"}}, withKey("menu-stale"));
    EXPECT_EQ(stale.status, 409);
    const Answer changed = patch(*m_cloud, path, {{"active", false}, {"expectedUpdatedAt", product["updatedAt"]}}, withKey("menu-off"));
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.data()["active"], false);

    const Answer settings = get(*m_cloud, "/v1/integrations/restaurants/" + m_restaurantId + "/marketplace-settings", bearer(m_token));
    ASSERT_EQ(settings.status, 200);
    std::string connectionId;
    for (const Json& connection : settings.data()["connections"]) {
        // value() with a default lets a connection without a "products" capability count as false.
        // With several matches the last one is kept.
        if (connection["capabilities"].value("products", false))
            connectionId = connection["connectionId"];
    }
    // An empty id would leave an empty segment in the copy path, so the test stops here if no
    // connection can take products.
    ASSERT_FALSE(connectionId.empty());
    const std::string copyPath = "/v1/integrations/restaurants/" + m_restaurantId + "/marketplace-settings/" + connectionId + "/menu/copy";
    const Answer copied = post(*m_cloud, copyPath, Json::object(), withKey("menu-copy-1"));
    ASSERT_EQ(copied.status, 200);
    EXPECT_EQ(copied.data()["createdCount"], 3);
    EXPECT_EQ(copied.data()["skippedCount"], 2);
    // A new key makes this a second copy and not a repeat of the first request. The three products
    // created before are already there, so nothing is created.
    const Answer again = post(*m_cloud, copyPath, Json::object(), withKey("menu-copy-2"));
    EXPECT_EQ(again.data()["createdCount"], 0);
}

TEST_F(SandboxOrderSite, TheServiceFeeStatementAndItsExcelFile)
{
    const Answer statement = get(*m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "/service-fees?period=LAST_MONTH&payment=ALL",
                                 bearer(m_token));
    ASSERT_EQ(statement.status, 200);
    const Json& data = statement.data();
    EXPECT_GT(data["orders"].size(), 200u) << "more than a page of deliveries";
    // The total must equal the sum over the listed orders. The amounts are whole kuruş, so the
    // comparison is exact.
    qint64 fees = 0;
    for (const Json& order : data["orders"])
        fees += order["serviceFeeKurus"].get<qint64>();
    EXPECT_EQ(data["totals"]["serviceFeeKurus"], fees);
    // The shortest month has 28 days, so the bound holds in whichever month the test runs.
    EXPECT_GE(data["byDay"].size(), 28u);

    // The range runs backwards, from 9 March to 5 March, and must be refused instead of giving an
    // empty statement.
    const Answer custom = get(
        *m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "/service-fees?period=CUSTOM&payment=ALL&from=2025-03-09&to=2025-03-05",
        bearer(m_token));
    EXPECT_EQ(custom.status, 400);

    const Answer exported = post(*m_cloud, "/v1/statements/exports", {{"kind", "RESTAURANT_FEES"}, {"id", m_restaurantId}, {"period", "THIS_MONTH"}},
                                 withKey("fees-export"));
    ASSERT_EQ(exported.status, 200);
    // The export answers with a path and not with the file, so the workbook is fetched in a second
    // request, again below "/v1".
    const auto file = m_cloud->Get("/v1" + exported.data()["path"].get<std::string>());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body.substr(0, 2), "PK") << "an xlsx is a zip package";
}

TEST_F(SandboxOrderSite, TheRestaurantsTariffIsTheOneItsServiceFeeStatementChargesBy)
{
    const Answer restaurants = get(*m_cloud, "/v1/restaurants", bearer(m_token));
    ASSERT_EQ(restaurants.status, 200);
    Json restaurant;
    for (const Json& r : restaurants.data()) {
        if (r["id"] == m_restaurantId)
            restaurant = r;
    }
    // A default Json is null, so this fails when the list holds no restaurant with the signed-in
    // id.
    ASSERT_TRUE(restaurant.is_object());
    const Answer statement = get(*m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "/service-fees?period=LAST_MONTH&payment=ALL",
                                 bearer(m_token));
    ASSERT_EQ(statement.status, 200);
    const Json& data = statement.data();

    // The same bands and flat fee in both.
    EXPECT_EQ(restaurant["deliveryFeeDistanceBands"], data["tariff"]["distanceBands"]);
    EXPECT_EQ(restaurant["deliveryFeeKurus"], data["tariff"]["deliveryFeeKurus"]);
    // Every delivery is charged the fee of its band by the restaurant's own bands.
    const Json& bands = restaurant["deliveryFeeDistanceBands"];
    // At least two bands are needed for the choice between them to mean anything, and back() below
    // needs a list that is not empty.
    ASSERT_GE(bands.size(), 2u);
    for (const Json& order : data["orders"]) {
        // Starts from the last band, which also covers routes beyond its limit. The first band
        // that reaches the distance wins, so the bands must be in rising order. With limits of
        // 2000 and 5000 metres, a route of 2000 takes the first fee, 2001 the second, and 6000 the
        // second as well.
        qint64 expected = bands.back()["feeKurus"];
        for (const Json& band : bands) {
            if (order["routeMeters"].get<qint64>() <= band["upToMeters"].get<qint64>()) {
                expected = band["feeKurus"];
                break;
            }
        }
        // Stops at the first wrong order and prints it, instead of reporting a failure for each of
        // several hundred deliveries.
        ASSERT_EQ(order["serviceFeeKurus"], expected) << order.dump();
    }
    // A returned package costs its service fee and the restaurant's extra on top, as its return
    // pricing says; the statement charges that extra per return.
    const Json& pricing = restaurant["returnPricing"];
    // ORDER_FEE with a multiplier of 1 means the return is priced at the order's own fee, once,
    // before the extra is added.
    for (const char* rule : {"withReturn", "withoutReturn"}) {
        EXPECT_EQ(pricing[rule]["mode"], "ORDER_FEE") << rule;
        EXPECT_EQ(pricing[rule]["multiplier"], 1) << rule;
    }
    const qint64 extra = pricing["withReturn"]["extraKurus"];
    EXPECT_GT(extra, 0);
    // Without a return in the month, the next check would compare zero with zero and prove
    // nothing.
    ASSERT_GT(data["totals"]["returnCount"].get<qint64>(), 0);
    // With an extra of 1000 and four returns, for example, the total must be 4000.
    EXPECT_EQ(data["totals"]["returnFeeKurus"].get<qint64>(), extra * data["totals"]["returnCount"].get<qint64>());
    // Orders with no return fee are passed over; one that has a fee must carry the full extra, not
    // a part of it.
    for (const Json& order : data["orders"]) {
        if (order["returnFeeKurus"].get<qint64>() > 0) {
            EXPECT_EQ(order["returnFeeKurus"], extra);
        }
    }
}
