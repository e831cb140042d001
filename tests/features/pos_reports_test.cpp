// The point-of-sale reports page: business today and the period ranges, which source answers a
// load and what it says when none does, the figures of each view, and the reloads.

#include "features/pos_reports/products_report.h"
#include "features/pos_reports/report_texts.h"
#include "features/pos_reports/report_views.h"
#include "features/pos_reports/reports_model.h"
#include "features/pos_reports/reports_screen.h"
#include "pos_widgets/kit_support.h"
#include "support/answer_fault.h"
#include "support/fake_cloud.h"
#include "support/log_capture.h"
#include "support/oversized_answer.h"
#include "support/run_task.h"
#include "support/text_fits.h"
#include "support/test_clock.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/status.h"
#include "ui/text.h"
#include "widgets/pos_scopes.h"

#include "cloud/api.h"
#include "pos/widgets/figure_tiles.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using kit_test::q;
using testing_support::FakeCloud;
using testing_support::FakeResponse;
using testing_support::Gate;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace features::pos_reports;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

// The path carries the id "rest-1", which api() and ReportsScreen's cloud source must also be
// built with; otherwise the handlers and request counts keyed on this path would miss the calls.
const std::string kCloudReport = "/pos/restaurants/rest-1/reports/sales";

// Builds one adjustment from defaults that the tests override field by field. The default moment,
// 09:30 UTC, is what the wording tests read back as 12:30 in Istanbul.
Json adjustment(const char* kind, Json fields)
{
    Json a = {{"kind", kind},       {"at", "2025-03-05T09:30:00.000Z"}, {"checkId", "c-17"}, {"businessDate", "2025-03-05"}, {"checkNumber", 17},
              {"amountKurus", 1000}};
    // The given fields are written last and win over the defaults: amountKurus 4000 replaces 1000,
    // and a key without a default, such as lineName, is added.
    for (auto& [key, value] : fields.items())
        a[key] = value;
    return a;
}

// Four closed checks and one voided, two still open.
Json dayReport(const std::string& from = "2025-03-05", const std::string& to = "2025-03-05")
{
    // The figures agree with each other, so a test can change one knowingly. Gross 151500 less
    // discount 5000 and complimentary 2500 gives net 144000, which is also the sum of the hours,
    // of the waiters and of the payments. The product and category nets add up to 149000, because
    // the 5000 check discount is not spread over them.
    return Json {
        {"from", from},
        {"to", to},
        {"totals",
         {{"checks", 4},
          {"guests", 9},
          {"grossKurus", 151500},
          {"discountKurus", 5000},
          {"complimentaryKurus", 2500},
          {"voidKurus", 4000},
          {"netKurus", 144000},
          {"voidedChecks", 1},
          {"voidedChecksKurus", 3000}}},
        {"openChecks", {{"count", 2}, {"totalKurus", 41000}}},
        {"products",
         Json::array({
             {{"productId", "p-kofte"},
              {"name", "Izgara Köfte"},
              {"category", "Ana yemek"},
              {"quantity", 4},
              {"grossKurus", 96000},
              {"netKurus", 96000}},
             {{"productId", "p-ayran"}, {"name", "Ayran"}, {"category", "İçecekler"}, {"quantity", 6}, {"grossKurus", 15000}, {"netKurus", 12500}},
             {{"productId", "p-baklava"}, {"name", "Baklava"}, {"category", "Tatlı"}, {"quantity", 2}, {"grossKurus", 30000}, {"netKurus", 30000}},
             {{"productId", "p-cay"}, {"name", "Çay"}, {"category", "İçecekler"}, {"quantity", 7}, {"grossKurus", 10500}, {"netKurus", 10500}},
         })},
        {"categories", Json::array({{{"category", "Ana yemek"}, {"quantity", 4}, {"netKurus", 96000}},
                                    {{"category", "İçecekler"}, {"quantity", 13}, {"netKurus", 23000}},
                                    {{"category", "Tatlı"}, {"quantity", 2}, {"netKurus", 30000}}})},
        {"hours", Json::array({{{"hour", 12}, {"checks", 1}, {"netKurus", 30000}},
                               {{"hour", 13}, {"checks", 1}, {"netKurus", 44000}},
                               {{"hour", 20}, {"checks", 2}, {"netKurus", 70000}}})},
        {"waiters", Json::array({{{"userId", "u-1"}, {"name", "Gökhan Garson"}, {"checks", 3}, {"netKurus", 114000}},
                                 {{"userId", nullptr}, {"name", "Paket"}, {"checks", 1}, {"netKurus", 30000}}})},
        {"adjustments",
         Json::array({
             adjustment("VOID", {{"tableName", "5"},
                                 {"lineName", "Ayran"},
                                 {"quantity", 3},
                                 {"byUserId", "u-1"},
                                 {"byName", "Gökhan Garson"},
                                 {"reason", "Müşteri vazgeçti"},
                                 {"amountKurus", 4000}}),
             adjustment("COMPLIMENTARY", {{"tableName", "5"}, {"lineName", "Ayran"}, {"quantity", 1}, {"amountKurus", 2500}}),
             adjustment("DISCOUNT", {{"tableName", "5"}, {"byName", "Mert Müdür"}, {"amountKurus", 5000}}),
             adjustment("PAYMENT_VOID", {{"label", "Paket 4"}, {"checkNumber", 18}, {"amountKurus", 30000}}),
             adjustment("CHECK_VOID",
                        {{"label", "Paket 4"}, {"checkNumber", 18}, {"byUserId", "u-9"}, {"at", "2025-03-05T12:00:00.000Z"}, {"amountKurus", 3000}}),
         })},
        {"adjustmentsTruncated", false},
        {"payments",
         Json::array({{{"method", "CASH"}, {"count", 2}, {"amountKurus", 60000}}, {{"method", "CARD"}, {"count", 2}, {"amountKurus", 84000}}})},
    };
}

// A day without sales: the totals are present but hold no fields and the lists are left out, so
// parsing has to supply zeros. The source tests rely on that when they read totals.checks as 0.
Json emptyReport(const std::string& day)
{
    return Json {{"from", day}, {"to", day}, {"totals", Json::object()}, {"openChecks", Json::object()}};
}

// ----- pure pieces

TEST(ReportRanges, BusinessTodayTurnsAtTheStartHourInIstanbul)
{
    // The trailing Z makes the parsed moment UTC, so the expected dates below include the three
    // hours to Istanbul.
    const auto at = [](const char* text) { return QDateTime::fromString(q(text), Qt::ISODate); };
    EXPECT_EQ(reportToday(at("2025-03-08T00:30:00Z"), 4), q("2025-03-07")); // 03:30 Istanbul
    EXPECT_EQ(reportToday(at("2025-03-08T00:59:59Z"), 4), q("2025-03-07"));
    EXPECT_EQ(reportToday(at("2025-03-08T01:00:00Z"), 4), q("2025-03-08")); // 04:00 Istanbul
    // With a start hour of 0 the business day is the calendar day in Istanbul: 21:30 UTC on the
    // 7th is 00:30 on the 8th there, while UTC is still on the 7th.
    EXPECT_EQ(reportToday(at("2025-03-07T21:30:00Z"), 0), q("2025-03-08"));
}

// Today is set to 3 March so that the seven-day range has to cross into February. Both ends count:
// 25 to 28 February are four days and 1 to 3 March are three.
TEST(ReportRanges, PeriodsCountBackFromToday)
{
    const QString today = q("2025-03-03");
    EXPECT_EQ(reportRangeOf(ReportPeriod::today, today, std::nullopt), (ReportRange {today, today}));
    EXPECT_EQ(reportRangeOf(ReportPeriod::yesterday, today, std::nullopt), (ReportRange {q("2025-03-02"), q("2025-03-02")}));
    EXPECT_EQ(reportRangeOf(ReportPeriod::last7, today, std::nullopt), (ReportRange {q("2025-02-25"), today}));
    EXPECT_EQ(reportRangeOf(ReportPeriod::month, today, std::nullopt), (ReportRange {q("2025-03-01"), today}));
    // A custom period with no range picked yet falls back to today alone, so the page has a valid
    // range before the user chooses one.
    EXPECT_EQ(reportRangeOf(ReportPeriod::custom, today, std::nullopt), (ReportRange {today, today}));
    const ReportRange picked {q("2025-01-01"), q("2025-01-31")};
    EXPECT_EQ(reportRangeOf(ReportPeriod::custom, today, picked), picked);
    // Both end dates are counted, so 1 to 31 January is 31 days. The next line gives 32, the first
    // length that acceptCustom turns down in the model test.
    EXPECT_EQ(reportRangeDays(picked), 31);
    EXPECT_EQ(reportRangeDays({q("2025-01-01"), q("2025-02-01")}), 32);
    // One day back from 1 March in a leap year lands on 29 February, so the shift has to use real
    // calendar dates.
    EXPECT_EQ(shiftBusinessDate(q("2024-03-01"), -1), q("2024-02-29"));
    // A range with equal ends is written as one date; the pair form with the dash is for different
    // ends.
    EXPECT_EQ(reportRangeText(q("2025-03-07"), q("2025-03-07")), q("07.03.2025"));
    EXPECT_EQ(reportRangeText(q("2025-03-01"), q("2025-03-07")), q("01.03.2025 – 07.03.2025"));
    // The end of the last hour wraps to 00:00 and is not written as 24:00.
    EXPECT_EQ(reportHourText(23), q("23:00–00:00"));
    EXPECT_EQ(reportHourText(9), q("09:00–10:00"));
}

// The average is net divided by checks in whole kuruş. 100001 over 2 is 50000.5 and goes up to
// 50001; 100000 over 3 is 33333.33 and goes down to 33333.
TEST(ReportRanges, AverageCheckRoundsHalfUp)
{
    PosSalesTotals totals;
    totals.netKurus = 100001;
    totals.checks = 2;
    EXPECT_EQ(reportAverageCheckKurus(totals), 50001);
    totals.netKurus = 100000;
    totals.checks = 3;
    EXPECT_EQ(reportAverageCheckKurus(totals), 33333);
    // With no checks the answer is 0, so a day with nothing closed never divides by zero.
    totals.checks = 0;
    EXPECT_EQ(reportAverageCheckKurus(totals), 0);
}

TEST(ReportRanges, AdjustmentWording)
{
    const PosSalesReport report = PosSalesReport::fromJson(dayReport());
    // The second argument chooses the form of the time: false gives the hour alone, as for a
    // one-day report, and true puts the date in front, which the last texts of this test check.
    const auto texts = [&](int i) { return adjustmentTexts(report.adjustments[i], false); };
    EXPECT_EQ(texts(0).line1, q("Ürün iptali · Ayran ×3"));
    EXPECT_EQ(texts(0).line2, q("Masa 5 · Adisyon 17 · 12:30 · Gökhan Garson"));
    // The screen reader text adds what the two lines leave out, the amount and the reason, and
    // ends as one sentence with full stops.
    EXPECT_EQ(texts(0).accessible, q("Ürün iptali: Ayran ×3, 40,00 TL. Masa 5 · Adisyon 17 · 12:30 · Gökhan Garson. Gerekçe: Müşteri vazgeçti."));
    // A quantity of 1 is left unwritten; compare the ×3 of the first adjustment.
    EXPECT_EQ(texts(1).line1, q("İkram · Ayran"));
    // Two different gaps in who did it: with neither an id nor a name nothing was recorded, while
    // the check void further down has the id u-9 but no name and is called unknown staff.
    EXPECT_EQ(texts(1).who, q("Kaydedilmedi"));
    // This adjustment has no lineName, so the kind supplies its own words for what was affected;
    // the payment void and the check void do the same.
    EXPECT_EQ(texts(2).line1, q("İndirim · Adisyon indirimi"));
    EXPECT_EQ(texts(3).line1, q("Ödeme iptali · Ödeme"));
    // A check with a label shows the label where a table check shows "Masa 5".
    EXPECT_EQ(texts(3).line2, q("Paket 4 · Adisyon 18 · 12:30 · Kaydedilmedi"));
    EXPECT_EQ(texts(4).line1, q("Adisyon iptali · Adisyonun tamamı"));
    EXPECT_EQ(texts(4).line2, q("Paket 4 · Adisyon 18 · 15:00 · Bilinmeyen personel"));
    EXPECT_EQ(adjustmentTexts(report.adjustments[4], true).when, q("05.03.2025 15:00"));
    // A copy is changed so the parsed report stays as it was. With the label gone and no table
    // name, the check number is all that is left to name the check.
    PosSalesAdjustment plain = report.adjustments[4];
    plain.label.reset();
    EXPECT_EQ(reportCheckText(plain), q("Adisyon 18"));
}

TEST(ReportRanges, ProductsSortByTheKeyWithTiesByIdAndNamesByCharacterCodes)
{
    const PosSalesReport report = PosSalesReport::fromJson(dayReport());
    // Reduces the sorted rows to their ids, so a failed comparison prints the order and not whole
    // products.
    const auto ids = [](const QList<PosSalesProduct>& rows) {
        QStringList list;
        for (const PosSalesProduct& p : rows)
            list << p.productId;
        return list;
    };
    // By net, largest first: 96000, 30000, 12500, 10500. An empty category lets every product
    // through.
    EXPECT_EQ(ids(sortedProducts(report.products, {}, ProductSort::net, false)),
              (QStringList {q("p-kofte"), q("p-baklava"), q("p-ayran"), q("p-cay")}));
    // By quantity the order is 7, 6, 4, 2, nearly the reverse of the net order, so a sort on the
    // wrong key can't pass both checks.
    EXPECT_EQ(ids(sortedProducts(report.products, {}, ProductSort::quantity, false)),
              (QStringList {q("p-cay"), q("p-ayran"), q("p-kofte"), q("p-baklava")}));
    // "Çay" after "Izgara Köfte": no Turkish collation.
    EXPECT_EQ(ids(sortedProducts(report.products, {}, ProductSort::name, true)),
              (QStringList {q("p-ayran"), q("p-baklava"), q("p-kofte"), q("p-cay")}));
    // The category filter and the sort work together: two drinks remain, 10500 before 12500.
    EXPECT_EQ(ids(sortedProducts(report.products, q("İçecekler"), ProductSort::net, true)), (QStringList {q("p-cay"), q("p-ayran")}));
    // Two products get the same net, and the one standing first in the list gets the later id. A
    // sort that merely kept the input order for ties would give z before a and fail.
    QList<PosSalesProduct> tied = report.products;
    tied[0].netKurus = tied[2].netKurus = 500;
    tied[0].productId = q("z");
    tied[2].productId = q("a");
    EXPECT_EQ(ids(sortedProducts(tied, {}, ProductSort::net, true)).mid(0, 2), (QStringList {q("a"), q("z")}));
    // Descending order does not turn the ties round: after 12500 and 10500 come a and then z, in
    // the same id order as ascending.
    EXPECT_EQ(ids(sortedProducts(tied, {}, ProductSort::net, false)).mid(2, 2), (QStringList {q("a"), q("z")}));
}

TEST(ReportModel, WithoutAStoreTodayComesFromTheClock)
{
    // The clock stands at 03:30 in Istanbul, half an hour before the day turns at 04:00, so the
    // model still gives the 7th.
    testing_support::TestClock clock(QDateTime::fromString(q("2025-03-08T00:30:00Z"), Qt::ISODate));
    ReportsModel model(ReportsModel::CloudSource {});
    EXPECT_EQ(model.businessToday(), q("2025-03-07"));
    // Thirty minutes in milliseconds brings the clock to exactly 04:00 in Istanbul. The model
    // gives the new day without being told, so today is worked out when asked and not kept from
    // construction.
    clock.advance(30 * 60 * 1000);
    EXPECT_EQ(model.businessToday(), q("2025-03-08"));
    EXPECT_EQ(model.currentRange(), (ReportRange {q("2025-03-08"), q("2025-03-08")}));
    // A custom range longer than 31 days changes nothing.
    EXPECT_FALSE(model.acceptCustom({q("2025-01-01"), q("2025-02-01")}));
    // The refused range leaves the period as it was, so a caller can go by the false result alone
    // and has nothing to undo.
    EXPECT_EQ(model.period(), ReportPeriod::today);
}

// ----- sources

class ReportSources : public ::testing::Test {
protected:
    // Both sources are made ready here, and each test then decides through the two flags of
    // fetch() which of them the code under test gets to see.
    void SetUp() override
    {
        cloud.signIn();
        hub.connect(kit_test::bootstrapJson(kit_test::menu()));
    }
    PosCloudApi api() { return PosCloudApi(cloud.api.get(), q("rest-1")); }
    // Runs the fetch to its end with business today fixed at 2025-03-05, so in these tests the 5th
    // is today and the 4th is yesterday. A source left out is passed as a null hub pointer or an
    // empty optional, which stands for no connection, unlike a source that answers with an error.
    FetchedReport fetch(const QString& from, const QString& to, bool withHub = true, bool withCloud = true)
    {
        return runTask(fetchSalesReport({from, to}, q("2025-03-05"), withHub ? hub.store->hubApi() : nullptr,
                                        withCloud ? std::optional<PosCloudApi>(api()) : std::nullopt));
    }
    // Gives the message of a failed fetch. Only ReportUnavailable is caught, so an exception of
    // another type still fails the test.
    QString unavailable(const QString& from, const QString& to, bool withHub = true, bool withCloud = true)
    {
        try {
            fetch(from, to, withHub, withCloud);
        } catch (const ReportUnavailable& error) {
            return error.message;
        }
        // Reached when the fetch did not throw. The text matches no expected message, so an
        // unexpected answer shows up as a failed comparison.
        return q("(answered)");
    }
    FakeCloud cloud;
    kit_test::HubStore hub;
};

TEST_F(ReportSources, TodayFromTheHubEvenWhenEmptyAndOtherDaysFallBack)
{
    // The hub echoes the day it was asked for and has nothing in it, so a report with 4 checks can
    // only have come from the cloud.
    hub.hub.on("GET", "/hub/v1/reports/sales",
               [](const RecordedRequest& r) { return FakeResponse::json(emptyReport(r.queryValue("businessDate"))); });
    cloud.onJson("GET", kCloudReport, dayReport("2025-03-04", "2025-03-04"));
    // Today: the empty hub report is the answer; the cloud is not asked.
    EXPECT_EQ(fetch(q("2025-03-05"), q("2025-03-05")).source, ReportSource::hub);
    // The cloud has a report ready at this point, so the empty list shows that an empty today is
    // accepted from the hub, and not that the cloud had nothing to offer.
    EXPECT_TRUE(cloud.requests("GET", kCloudReport).empty());
    // Yesterday: empty on the hub, so the cloud answers.
    const FetchedReport yesterday = fetch(q("2025-03-04"), q("2025-03-04"));
    EXPECT_EQ(yesterday.source, ReportSource::cloud);
    EXPECT_EQ(yesterday.report.totals.checks, 4);
    // … and without the cloud the empty hub report is shown.
    const FetchedReport fallback = fetch(q("2025-03-04"), q("2025-03-04"), true, false);
    EXPECT_EQ(fallback.source, ReportSource::hub);
    EXPECT_EQ(fallback.report.totals.checks, 0);
    // A range never asks the hub.
    const auto hubAsked = hub.hub.requests().size();
    EXPECT_EQ(fetch(q("2025-02-27"), q("2025-03-05")).source, ReportSource::cloud);
    EXPECT_EQ(hub.hub.requests().size(), hubAsked);
}

TEST_F(ReportSources, MessagesWhenNoSourceAnswers)
{
    // Hub and cloud fail with different texts, so each expectation below can tell whose message
    // came through.
    hub.hub.on("GET", "/hub/v1/reports/sales", [](const RecordedRequest&) {
        return FakeResponse::json(Json {{"message", "Rapor hazırlanamadı."}}, 500);
    });
    cloud.onJson("GET", kCloudReport, Json {{"message", "Bulut raporu okunamadı."}}, 404);
    // The hub's error text does not appear here, because a range of several days is not asked of
    // it. The message points to the two days the hub can give.
    EXPECT_EQ(unavailable(q("2025-03-02"), q("2025-03-08"), true, false),
              q("Bu aralık internetten gelir; şu an bağlantı yok. Bugün ve dün ana bilgisayardan görülebilir."));
    // With neither source given there is no answer to quote, so the text names both missing
    // connections.
    EXPECT_EQ(unavailable(q("2025-03-05"), q("2025-03-05"), false, false), q("Rapor alınamadı. Ana bilgisayara ve internete bağlantı yok."));
    EXPECT_EQ(unavailable(q("2025-03-05"), q("2025-03-05"), true, false), q("Rapor hazırlanamadı."));
    // A cloud that answers with an error: the hub's own message first, else the cloud's.
    EXPECT_EQ(unavailable(q("2025-03-05"), q("2025-03-05")), q("Rapor hazırlanamadı."));
    // With no hub to speak first, the cloud's own text is shown, again in place of the
    // no-connection wording.
    EXPECT_EQ(unavailable(q("2025-03-05"), q("2025-03-05"), false, true), q("Bulut raporu okunamadı."));
}

TEST_F(ReportSources, AnAnswerTooLargeIsTheHubsMessageNotItsAbsence)
{
    // More than the hub client reads (64 MB): the hub is there, and says so.
    hub.hub.on("GET", "/hub/v1/reports/sales", [](const RecordedRequest&) { return testing_support::beyondEveryLimit(); });
    // An oversized answer has to come out as an answer. If it were treated as silence, the user
    // would be told there is no connection to a hub that is in fact running.
    EXPECT_EQ(unavailable(q("2025-03-05"), q("2025-03-05"), true, false), q("Sunucunun yanıtı çok büyük."));
}

TEST_F(ReportSources, ACloudAnswerTooLargeIsTheCloudsMessageNotAMissingConnection)
{
    cloud.on("GET", kCloudReport, [](const RecordedRequest&) { return testing_support::beyondEveryLimit(); });
    // A range only the cloud has, and a day with no hub to ask: the cloud answered either way.
    EXPECT_EQ(unavailable(q("2025-02-27"), q("2025-03-05"), false, true), q("Sunucunun yanıtı çok büyük."));
    EXPECT_EQ(unavailable(q("2025-03-04"), q("2025-03-04"), false, true), q("Sunucunun yanıtı çok büyük."));
    // Two fetches and two requests: an oversized answer is not asked for again, which would only
    // download the same bulk once more.
    EXPECT_EQ(cloud.count("GET", kCloudReport), 2) << "each read went out once";
}

// A JSON error inside the handling of an answer must pass through the fetch unchanged. Turned into
// ReportUnavailable, it would read as a connection problem and hide the real failure.
TEST_F(ReportSources, AFaultInTheCloudsAnswerIsNotAMissingConnection)
{
    cloud.onJson("GET", kCloudReport, dayReport("2025-02-27", "2025-03-05"));
    testing_support::AnswerFault fault;
    fault.arm();
    EXPECT_THROW(fetch(q("2025-02-27"), q("2025-03-05"), false, true), Json::type_error);
    // Makes sure the armed fault is what threw, and not some other type error along the way.
    EXPECT_TRUE(fault.struck());

    // The page shows the generic message, not "no connection", and the fault is in the log.
    testing_support::LogCapture log;
    // This model has a cloud source and no store, so what it shows can only be the cloud's answer.
    ReportsModel model([this]() -> std::optional<PosCloudApi> { return api(); });
    // Accepting the range also starts the load; no call to load() is needed before the wait. The
    // range is seven days long, within the limit.
    ASSERT_TRUE(model.acceptCustom({q("2025-02-27"), q("2025-03-05")}));
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    EXPECT_TRUE(model.report()) << "the same load without a fault";
    // The first fault has been used up, as the good load in between shows, so it is armed again
    // for the reload.
    fault.arm();
    model.load();
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    // A failed reload clears the report that was there, so old figures do not stand beside the
    // error.
    EXPECT_FALSE(model.report());
    EXPECT_EQ(model.error(), std::optional<QString>(q("Bir sorun oluştu.")));
    const QStringList logged = log.messagesOf(q("velmora.failure"));
    // One failure is logged once. The earlier direct fetch is not counted, because the capture
    // began after it.
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged[0].startsWith(q("sales report failed: "))) << logged[0].toStdString();
}

// ----- the page

class ReportsPageTest : public ::testing::Test {
protected:
    // The handlers are in place before the hub connects and before a screen exists, so the first
    // load already finds its answers.
    void SetUp() override
    {
        cloud.signIn();
        // The report is read at each request, not when the handler is set. A test can therefore
        // assign hubReport and call load() to play a changed day.
        hub.hub.on("GET", "/hub/v1/reports/sales", [this](const RecordedRequest&) { return FakeResponse::json(hubReport); });
        cloud.on("GET", kCloudReport, [this](const RecordedRequest& request) {
            // Only the range that starts at gatedFrom is held back, so a test can let a later
            // request overtake it.
            if (request.queryValue("from") == gatedFrom)
                gate.wait();
            // The requested dates are written into the answer, which lets a test tell from
            // report()->from which request is being shown.
            return FakeResponse::json(dayReport(request.queryValue("from"), request.queryValue("to")));
        });
        hub.connect(kit_test::bootstrapJson(kit_test::menu()));
        new widgets::PosStoreScope(window.page, hub.store.get());
    }

    // Puts a screen on the page and returns once its first load has ended. Either outcome ends the
    // wait, a report or an error, so the failure tests can use it too.
    ReportsScreen* open()
    {
        auto* screen = new ReportsScreen(nullptr, [this]() -> std::optional<PosCloudApi> { return PosCloudApi(cloud.api.get(), q("rest-1")); });
        // Adding the screen to the page's layout gives it its parent, and with that a place under
        // the page that carries the store scope.
        window.page->layout()->addWidget(screen);
        screen->show();
        // EXPECT is used because the ASSERT macros return without a value and can't stand in a
        // function that returns a pointer.
        EXPECT_TRUE(waitUntil([&] { return screen->model()->report() || screen->model()->error(); }));
        window.settle();
        return screen;
    }

    // The key must belong to a tile now on the window, since the result of the search is used
    // without a check.
    QString figure(const char* key) const { return window.find<PosFigure>(q(key))->value(); }

    // The answers come before the servers: a request still arriving at teardown reads them.
    Json hubReport = dayReport();
    Gate gate;
    // No request begins on this value, so the gate holds nothing back until a test sets a date.
    std::string gatedFrom = "none";
    FakeCloud cloud;
    kit_test::HubStore hub;
    // Declared last and so destroyed first: the page and its screen go while the hub store and the
    // cloud they use still exist.
    kit_test::Window window;
};

TEST_F(ReportsPageTest, TodayShowsTheHubsFiguresAndTheProductsView)
{
    ReportsScreen* screen = open();
    EXPECT_EQ(screen->model()->source(), ReportSource::hub);
    EXPECT_EQ(screen->captionText(), q("05.03.2025 · Ana bilgisayar (canlı)"));
    // 41000 kuruş in two open checks. The banner tells the reader why this sum is missing from the
    // net figure.
    EXPECT_EQ(window.find<ui::InlineBanner>(q("reports-open-checks"))->text(), q("Açık adisyonlar dahil değil: 2 açık, 410,00 TL."));
    EXPECT_EQ(figure("reports-metric-net"), q("1.440,00 TL"));
    EXPECT_EQ(figure("reports-metric-checks"), q("4"));
    // 144000 net over 4 checks is 36000 kuruş.
    EXPECT_EQ(figure("reports-metric-average"), q("360,00 TL"));
    EXPECT_EQ(figure("reports-metric-discount"), q("50,00 TL"));
    EXPECT_EQ(figure("reports-metric-complimentary"), q("25,00 TL"));
    // The void tile adds two figures: 4000 of voided lines and 3000 of voided checks.
    EXPECT_EQ(figure("reports-metric-void"), q("70,00 TL"));
    ASSERT_NE(window.find(q("reports-export")), nullptr);

    ProductsReport* products = screen->productsView();
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->table()->rowIds(), (QStringList {q("p-kofte"), q("p-baklava"), q("p-ayran"), q("p-cay")}));
    EXPECT_EQ(products->table()->rowTexts(0), (QStringList {q("Izgara Köfte"), q("Ana yemek"), q("4"), q("960,00 TL")}));
    auto* top = window.find<ui::SectionCard>(q("reports-top-chart"));
    ASSERT_NE(top, nullptr);
    const auto bars = top->findChildren<ReportBarRow*>();
    ASSERT_EQ(bars.size(), 4);
    EXPECT_EQ(bars[0]->accessibleName(), q("Izgara Köfte: 960,00 TL"));
    // Bars are drawn against the largest row, so the first is full.
    EXPECT_DOUBLE_EQ(bars[0]->bar()->ratio(), 1.0);

    // The first click on another key sorts it from the largest down, and a second click on the
    // same key turns the order round.
    kit_test::click(window.find(q("reports-sort-quantity")));
    window.settle();
    EXPECT_EQ(products->sort(), ProductSort::quantity);
    EXPECT_FALSE(products->ascending());
    EXPECT_EQ(products->table()->rowIds().first(), q("p-cay"));
    auto* topByQuantity = window.find<ui::SectionCard>(q("reports-top-chart"));
    // The top rows follow the chosen key: sorted by quantity they show pieces, not money, and the
    // tea with 7 comes first.
    EXPECT_EQ(topByQuantity->findChildren<ReportBarRow*>().first()->valueText(), q("7 adet"));
    kit_test::click(window.find(q("reports-sort-quantity")));
    EXPECT_TRUE(products->ascending());
    kit_test::click(window.find(q("reports-sort-name")));
    EXPECT_TRUE(products->ascending());
    // Ascending by name still puts this one last, because Ç has a higher character code than the
    // plain capitals of the other names.
    EXPECT_EQ(products->table()->rowIds().last(), q("p-cay"));

    auto* category = window.find<QComboBox>(q("reports-category"));
    ASSERT_NE(category, nullptr);
    category->setCurrentIndex(category->findText(q("İçecekler")));
    window.settle();
    EXPECT_EQ(products->category(), q("İçecekler"));
    EXPECT_EQ(products->table()->rowIds(), (QStringList {q("p-ayran"), q("p-cay")}));

    // A reload in which the category vanished shows every product again, sort kept.
    Json reloaded = dayReport();
    // The drinks stay in the product list and only their entry in the categories is removed, so it
    // is the category list that decides whether the filter still holds.
    reloaded["categories"] = Json::array({{{"category", "Ana yemek"}, {"quantity", 4}, {"netKurus", 96000}}});
    hubReport = reloaded;
    screen->model()->load();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }));
    window.settle();
    EXPECT_EQ(screen->productsView(), products);
    // An empty category means no filter. Had the old one stayed, the user would be filtering by
    // something the selector no longer offers.
    EXPECT_EQ(products->category(), QString());
    EXPECT_EQ(products->sort(), ProductSort::name);
    EXPECT_EQ(products->table()->rowIds().size(), 4);
}

TEST_F(ReportsPageTest, AReloadedReportKeepsTheBodyAndTheTopRowsByProduct)
{
    ReportsScreen* screen = open();
    // A QPointer turns null when its widget is destroyed, so a rebuilt view can't pass for the old
    // one by landing on the same address.
    const QPointer<ProductsReport> products = screen->productsView();
    ASSERT_TRUE(products);
    // These widgets range from the whole body down to single tiles and controls, so a rebuild at
    // any of these levels is noticed.
    const std::vector<const char*> keys {"reports-body",         "reports-open-checks", "reports-metric-net", "reports-metric-checks",
                                         "reports-tab-products", "reports-top-chart",   "reports-category",   "reports-product-table"};
    std::map<std::string, QPointer<QWidget>> kept;
    for (const char* key : keys) {
        kept[key] = window.find(q(key));
        ASSERT_TRUE(kept[key]) << key;
    }
    auto* top = window.find<ui::SectionCard>(q("reports-top-chart"));
    // The rows are remembered by product name, because their places change when a product goes or
    // comes.
    std::map<QString, QPointer<ReportBarRow>> bars;
    for (ReportBarRow* bar : top->findChildren<ReportBarRow*>())
        bars[bar->label()] = bar;
    ASSERT_EQ(bars.size(), 4u);
    const QPointer<QWidget> category = kept["reports-category"];
    // Focus is the sign a user would notice: a selector that was deleted and made again would lose
    // it, even if it looked the same.
    category->setFocus();
    ASSERT_TRUE(waitUntil([&] { return category->hasFocus(); }));

    // The same structure with other figures: Baklava is gone from the day and Lahmacun came.
    Json reloaded = dayReport();
    reloaded["totals"]["netKurus"] = 150000;
    reloaded["openChecks"]["count"] = 1;
    reloaded["products"][0]["netKurus"] = 100000;
    reloaded["products"][2] = {{"productId", "p-lahmacun"}, {"name", "Lahmacun"}, {"category", "Tatlı"}, {"quantity", 3},
                               {"grossKurus", 45000},       {"netKurus", 45000}};
    hubReport = reloaded;
    screen->model()->load();
    // The new net figure is part of the condition, so the wait can't end on the report that was
    // already there.
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading() && screen->model()->report()->totals.netKurus == 150000; }));
    window.settle();

    for (const char* key : keys)
        EXPECT_EQ(window.find(q(key)), kept[key].data()) << key;
    EXPECT_EQ(screen->productsView(), products.data());
    ASSERT_TRUE(category);
    EXPECT_TRUE(category->hasFocus());
    EXPECT_EQ(figure("reports-metric-net"), q("1.500,00 TL"));
    EXPECT_EQ(window.find<ui::InlineBanner>(q("reports-open-checks"))->text(), q("Açık adisyonlar dahil değil: 1 açık, 410,00 TL."));

    ASSERT_TRUE(bars[q("Izgara Köfte")] && bars[q("Ayran")] && bars[q("Çay")]);
    EXPECT_EQ(bars[q("Izgara Köfte")]->valueText(), q("1.000,00 TL"));
    EXPECT_EQ(bars[q("Izgara Köfte")]->accessibleName(), q("Izgara Köfte: 1.000,00 TL"));
    // The row may be deleted or just hidden, and either is accepted. The checks below therefore
    // leave hidden rows out.
    EXPECT_TRUE(!bars[q("Baklava")] || bars[q("Baklava")]->isHidden()) << "the row of a product gone from the top goes";
    QList<ReportBarRow*> shownBars;
    for (ReportBarRow* bar : top->findChildren<ReportBarRow*>()) {
        if (!bar->isHidden())
            shownBars.append(bar);
    }
    // findChildren lists the rows by parentage, where a new row may stand last, so they are put in
    // layout order, which is what the user sees.
    std::sort(shownBars.begin(), shownBars.end(),
              [](ReportBarRow* a, ReportBarRow* b) { return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b); });
    QStringList order;
    for (ReportBarRow* bar : shownBars)
        order.append(bar->label());
    // By net: 100000, 45000, 12500, 10500. The newcomer lands second, between rows that were
    // already there.
    EXPECT_EQ(order, (QStringList {q("Izgara Köfte"), q("Lahmacun"), q("Ayran"), q("Çay")})) << "the new row stands where its figure puts it";
    EXPECT_EQ(shownBars[2], bars[q("Ayran")].data());
}

// A reload that brings another set of categories changes the options of the one selector: it
// keeps its focus and the category chosen while that category is still in the report.
TEST_F(ReportsPageTest, AReloadWithOtherCategoriesKeepsTheSelectorItsFocusAndTheChoice)
{
    // The choice and the focus are both set before the reload, and the reload has to carry both
    // through a change of options.
    ReportsScreen* screen = open();
    const QPointer<ProductsReport> products = screen->productsView();
    ASSERT_TRUE(products);
    const QPointer<QComboBox> category = window.find<QComboBox>(q("reports-category"));
    ASSERT_TRUE(category);
    category->setCurrentIndex(category->findText(q("İçecekler")));
    window.settle();
    ASSERT_EQ(products->category(), q("İçecekler"));
    category->setFocus();
    ASSERT_TRUE(waitUntil([&] { return category->hasFocus(); }));

    // Tatlı leaves the day and Çorba comes; İçecekler stays.
    Json reloaded = dayReport();
    reloaded["categories"] = Json::array({{{"category", "Ana yemek"}, {"quantity", 4}, {"netKurus", 96000}},
                                          {{"category", "Çorba"}, {"quantity", 1}, {"netKurus", 5000}},
                                          {{"category", "İçecekler"}, {"quantity", 13}, {"netKurus", 23000}}});
    hubReport = reloaded;
    screen->model()->load();
    // Both reports have three categories, so the number alone would not show that the new one has
    // arrived; the name of the second does.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->model()->loading() && screen->model()->report()->categories.size() == 3
               && screen->model()->report()->categories[1].category == q("Çorba");
    }));
    window.settle();

    EXPECT_EQ(screen->productsView(), products.data());
    EXPECT_EQ(window.find<QComboBox>(q("reports-category")), category.data()) << "the selector was made again";
    ASSERT_TRUE(category);
    EXPECT_TRUE(category->hasFocus());
    QStringList items;
    for (int i = 0; i < category->count(); ++i)
        items.append(category->itemText(i));
    // The entry for all categories comes first and the rest follow the order of the report.
    EXPECT_EQ(items, (QStringList {q("Tüm kategoriler"), q("Ana yemek"), q("Çorba"), q("İçecekler")}));
    // The drinks move from third to fourth in the selector, so the choice has to be restored by
    // name; keeping the index would have selected Çorba.
    EXPECT_EQ(category->currentText(), q("İçecekler"));
    EXPECT_EQ(products->category(), q("İçecekler"));
    EXPECT_EQ(products->table()->rowIds(), (QStringList {q("p-ayran"), q("p-cay")}));
}

// The shown widgets under `within` whose key starts with `prefix`, top to bottom.
QStringList shownKeys(QWidget* within, const QString& prefix)
{
    std::vector<QWidget*> rows;
    for (QWidget* widget : within->findChildren<QWidget*>()) {
        // Visibility is asked relative to the given widget, so the result does not depend on
        // whether its own ancestors are on screen.
        if (widget->isVisibleTo(within) && widget->objectName().startsWith(prefix))
            rows.push_back(widget);
    }
    // Rows can have different parents, so their heights are compared in the coordinates of the
    // common widget.
    std::sort(rows.begin(), rows.end(), [within](QWidget* a, QWidget* b) { return a->mapTo(within, QPoint()).y() < b->mapTo(within, QPoint()).y(); });
    QStringList keys;
    for (QWidget* row : rows)
        keys.append(row->objectName());
    return keys;
}

TEST_F(ReportsPageTest, AReloadedReportKeepsTheBarRowsOfTheOpenView)
{
    // Each view: a row kept with new figures, a row whose key went, a row whose key came.
    struct Case {
        // One case per view. The kept, gone and added fields are widget keys, keptText is the
        // whole screen reader text after the reload, and order is every row of the view from top
        // to bottom.
        ReportTab tab;
        const char* card;
        const char* kept;
        QString keptText;
        const char* gone;
        const char* added;
        QStringList order;
    };
    const std::vector<Case> cases {
        {ReportTab::hours,
         "reports-hours",
         "reports-hour-12",
         q("12:00–13:00 · 2 adisyon: 350,00 TL"),
         "reports-hour-13",
         "reports-hour-15",
         {q("reports-hour-12"), q("reports-hour-15"), q("reports-hour-20")}},
        {ReportTab::waiters,
         "reports-waiters",
         "reports-waiter-u-1",
         q("Gökhan Garson · 4 adisyon: 1.200,00 TL"),
         "reports-waiter-none",
         "reports-waiter-u-2",
         {q("reports-waiter-u-2"), q("reports-waiter-u-1")}},
        {ReportTab::payments,
         "reports-payments",
         "reports-payment-CASH",
         q("Nakit · 3: 650,00 TL"),
         "reports-payment-CARD",
         "reports-payment-MEAL_VOUCHER",
         {q("reports-payment-MEAL_VOUCHER"), q("reports-payment-CASH")}},
    };
    Json reloaded = dayReport();
    // Hour 12 grows, 13 goes, 15 comes and 20 stays as it was, so the busiest hour named by the
    // chart does not change.
    reloaded["hours"] = Json::array({{{"hour", 12}, {"checks", 2}, {"netKurus", 35000}},
                                     {{"hour", 15}, {"checks", 1}, {"netKurus", 9000}},
                                     {{"hour", 20}, {"checks", 2}, {"netKurus", 70000}}});
    // The newcomer comes first with 24000 against 120000, so the expected order shows that the
    // rows follow the report and are not sorted by amount.
    reloaded["waiters"] = Json::array({{{"userId", "u-2"}, {"name", "Selin Garson"}, {"checks", 1}, {"netKurus", 24000}},
                                       {{"userId", "u-1"}, {"name", "Gökhan Garson"}, {"checks", 4}, {"netKurus", 120000}}});
    reloaded["payments"] = Json::array(
        {{{"method", "MEAL_VOUCHER"}, {"count", 1}, {"amountKurus", 80000}}, {{"method", "CASH"}, {"count", 3}, {"amountKurus", 65000}}});
    // All cases share one screen. The first round opens it and each later round goes back to the
    // base report, or its rows would already be those of the reload.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        hubReport = dayReport();
        ReportsScreen* screen = window.find<ReportsScreen>(q("reports-page"));
        if (!screen) {
            screen = open();
        } else {
            screen->model()->load();
            // The whole report is compared, because the round before left the changed one in the
            // model and a finished load alone would not tell them apart.
            ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading() && *screen->model()->report() == PosSalesReport::fromJson(hubReport); }));
        }
        screen->selectTab(c.tab);
        window.settle();
        const QPointer<QWidget> card = window.shown(q(c.card));
        const QPointer<ReportBarRow> kept = window.shown<ReportBarRow>(q(c.kept));
        const QPointer<ReportBarRow> gone = window.shown<ReportBarRow>(q(c.gone));
        ASSERT_TRUE(card && kept && gone);
        // Looked at before the reload so it can be compared after it; only the hours case uses the
        // result.
        const QPointer<HourChart> chart = window.find<HourChart>(q("reports-hours-chart"));

        hubReport = reloaded;
        screen->model()->load();
        ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading() && *screen->model()->report() == PosSalesReport::fromJson(reloaded); }));
        window.settle();

        EXPECT_EQ(window.shown(q(c.card)), card.data()) << "the view is kept";
        EXPECT_EQ(window.shown<ReportBarRow>(q(c.kept)), kept.data()) << "the row is kept";
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->accessibleName(), c.keptText);
        EXPECT_TRUE(!gone || !gone->isVisibleTo(card)) << "the row of a key that went goes";
        EXPECT_NE(window.shown(q(c.added)), nullptr);
        // The prefix is cut from the key of the kept row: "reports-hour-12" gives "reports-hour-".
        // The closing dash keeps "reports-hours-chart" out of the list.
        EXPECT_EQ(shownKeys(card, q(c.kept).section(u'-', 0, 1) + u'-'), c.order) << "the new row stands in its place";
        if (c.tab == ReportTab::hours) {
            EXPECT_EQ(window.find<HourChart>(q("reports-hours-chart")), chart.data());
            EXPECT_EQ(chart->accessibleName(), q("Saatlik satış grafiği. En yoğun saat 20:00–21:00, 700,00 TL."));
        }
        if (c.tab == ReportTab::payments) {
            QStringList subtitles;
            for (auto* label : card->findChildren<ui::WrappedText*>())
                subtitles.append(label->text());
            // 80000 and 65000 make the new total, so a total line left over from the first report,
            // 1.440,00, would be caught.
            EXPECT_TRUE(subtitles.contains(q("Toplam 1.450,00 TL"))) << subtitles.join(u'|').toStdString();
        }
    }
}

TEST_F(ReportsPageTest, AReloadedReportKeepsTheAdjustmentRowsAndTheirTabs)
{
    ReportsScreen* screen = open();
    screen->selectTab(ReportTab::adjustments);
    window.settle();
    auto* view = window.shown(q("reports-adjustments"));
    ASSERT_NE(view, nullptr);
    // The keys number the rows by position, so after the reload the same key can belong to another
    // row. The pointers are what follow each row.
    const QPointer<QWidget> lineVoid = window.shown(q("reports-adjustment-0"));
    const QPointer<QWidget> discount = window.shown(q("reports-adjustment-2"));
    const QPointer<QWidget> paymentVoid = window.shown(q("reports-adjustment-3"));
    const QPointer<ui::ChoiceChip> voids = window.find<ui::ChoiceChip>(q("reports-kind-VOID"));
    const QPointer<ui::ChoiceChip> all = window.find<ui::ChoiceChip>(q("reports-kind-all"));
    ASSERT_TRUE(lineVoid && discount && paymentVoid && voids && all);

    // The same kinds: a void comes first, the first void's amount changes, the payment void is
    // another one (another moment).
    Json reloaded = dayReport();
    // A reference into the report, so the edits below change what the hub will send.
    Json& adjustments = reloaded["adjustments"];
    adjustments[0]["amountKurus"] = 4500;
    // The moment is part of what makes an adjustment the same one. The first void above changes
    // only its amount and counts as the same, which is why its row is kept.
    adjustments[3]["at"] = "2025-03-05T10:45:00.000Z";
    // Inserted last, after the edits by index, because it moves every later entry down one place.
    adjustments.insert(adjustments.begin(), adjustment("VOID", {{"tableName", "2"}, {"lineName", "Çay"}, {"at", "2025-03-05T08:00:00.000Z"}}));
    hubReport = reloaded;
    screen->model()->load();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading() && *screen->model()->report() == PosSalesReport::fromJson(reloaded); }));
    window.settle();

    EXPECT_EQ(window.shown(q("reports-adjustments")), view);
    EXPECT_EQ(window.shown(q("reports-adjustment-1")), lineVoid.data()) << "the void's row is kept, one place down";
    ASSERT_TRUE(lineVoid);
    EXPECT_EQ(lineVoid->accessibleName(),
              q("Ürün iptali: Ayran ×3, 45,00 TL. Masa 5 · Adisyon 17 · 12:30 · Gökhan Garson. Gerekçe: Müşteri vazgeçti."));
    // The discount moves from 2 to 3 without any change of its own, and its widget moves along
    // with its new key.
    EXPECT_EQ(window.shown(q("reports-adjustment-3")), discount.data());
    EXPECT_TRUE(!paymentVoid || !paymentVoid->isVisibleTo(view)) << "the payment void that went takes its row";
    EXPECT_TRUE(window.shown(q("reports-adjustment-0"))->accessibleName().startsWith(q("Ürün iptali: Çay")));
    // One came in and none was taken out: the payment void with another moment is a new row in
    // place of the old one.
    EXPECT_EQ(shownKeys(view, q("reports-adjustment-")).size(), 6);
    EXPECT_EQ(window.find<ui::ChoiceChip>(q("reports-kind-VOID")), voids.data()) << "the same kinds keep their tabs";
    EXPECT_EQ(voids->countText(), q("2"));
    EXPECT_EQ(all->countText(), q("6"));

    // A filter keeps the rows it lets through.
    kit_test::click(voids);
    window.settle();
    EXPECT_EQ(window.shown(q("reports-adjustment-1")), lineVoid.data());
    // Under the filter the two voids are numbered from 0 again. They happened to be first in the
    // full list too, so the kept row has the same key in both.
    EXPECT_EQ(shownKeys(view, q("reports-adjustment-")), (QStringList {q("reports-adjustment-0"), q("reports-adjustment-1")}));
}

TEST_F(ReportsPageTest, AKindThatGoesOrComesTakesOnlyItsOwnTabAndTheFocusedTabStays)
{
    ReportsScreen* screen = open();
    screen->selectTab(ReportTab::adjustments);
    window.settle();
    auto* view = window.shown(q("reports-adjustments"));
    ASSERT_NE(view, nullptr);
    // Reads the visible kind tabs from left to right. The 13 characters cut off are the prefix
    // "reports-kind-".
    const auto tabIds = [&] {
        QStringList ids;
        for (auto* chip : view->findChildren<ui::ChoiceChip*>())
            if (chip->objectName().startsWith(q("reports-kind-")) && chip->isVisibleTo(view))
                ids.append(chip->objectName().mid(13));
        // Sorted by position on screen, since a tab made later can stand last among the children
        // and still be shown in the middle.
        std::sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
            return window.find<ui::ChoiceChip>(q("reports-kind-") + a)->x() < window.find<ui::ChoiceChip>(q("reports-kind-") + b)->x();
        });
        return ids;
    };
    ASSERT_EQ(tabIds(), (QStringList {q("all"), q("VOID"), q("COMPLIMENTARY"), q("DISCOUNT"), q("PAYMENT_VOID"), q("CHECK_VOID")}));
    const QPointer<ui::ChoiceChip> all = window.find<ui::ChoiceChip>(q("reports-kind-all"));
    const QPointer<ui::ChoiceChip> discount = window.find<ui::ChoiceChip>(q("reports-kind-DISCOUNT"));
    const QPointer<ui::ChoiceChip> complimentary = window.find<ui::ChoiceChip>(q("reports-kind-COMPLIMENTARY"));
    ASSERT_TRUE(all && discount && complimentary);
    // A tab to the right of the one that will go gets the focus, so it has to move over without
    // being rebuilt.
    discount->setFocus();
    window.settle();
    ASSERT_TRUE(discount->hasFocus());

    // The complimentary line goes: only its tab goes, the others stay where the user was.
    Json reloaded = dayReport();
    Json& adjustments = reloaded["adjustments"];
    // Position 1 is the only complimentary entry, so removing it empties that kind.
    adjustments.erase(adjustments.begin() + 1);
    hubReport = reloaded;
    screen->model()->load();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading() && *screen->model()->report() == PosSalesReport::fromJson(reloaded); }));
    window.settle();
    EXPECT_TRUE(!complimentary || !complimentary->isVisibleTo(view));
    EXPECT_EQ(tabIds(), (QStringList {q("all"), q("VOID"), q("DISCOUNT"), q("PAYMENT_VOID"), q("CHECK_VOID")}));
    EXPECT_EQ(window.find<ui::ChoiceChip>(q("reports-kind-DISCOUNT")), discount.data());
    EXPECT_EQ(window.find<ui::ChoiceChip>(q("reports-kind-all")), all.data());
    EXPECT_TRUE(discount->hasFocus()) << "the focused tab is the same widget";
    EXPECT_EQ(all->countText(), q("4"));

    // It comes back: a new tab in its place in the kind order, the others still the same.
    hubReport = dayReport();
    screen->model()->load();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading() && *screen->model()->report() == PosSalesReport::fromJson(dayReport()); }));
    window.settle();
    // The returned tab stands between the void and the discount tabs and is not added at the end.
    EXPECT_EQ(tabIds(), (QStringList {q("all"), q("VOID"), q("COMPLIMENTARY"), q("DISCOUNT"), q("PAYMENT_VOID"), q("CHECK_VOID")}));
    EXPECT_EQ(window.find<ui::ChoiceChip>(q("reports-kind-DISCOUNT")), discount.data());
    EXPECT_TRUE(discount->hasFocus());
    EXPECT_EQ(window.find<ui::ChoiceChip>(q("reports-kind-COMPLIMENTARY"))->countText(), q("1"));
}

// The window is narrowed before the screen opens, so the tabs are laid out at 420 from the start.
TEST_F(ReportsPageTest, OnANarrowWindowTheTabsKeepTheirWholeLabels)
{
    window.root->resize(420, 800);
    window.settle();
    open();
    window.settle();
    for (const char* tab : {"reports-tab-products", "reports-tab-hours", "reports-tab-waiters", "reports-tab-adjustments", "reports-tab-payments"}) {
        auto* chip = window.find<ui::ChoiceChip>(q(tab));
        ASSERT_NE(chip, nullptr) << tab;
        // On failure the message gives the actual width beside the wanted one, which shows how
        // much of the label was cut.
        EXPECT_TRUE(testing_support::textFits(chip)) << tab << " is " << chip->width() << " of " << chip->sizeHint().width();
    }
}

TEST_F(ReportsPageTest, ABarRowIsOneTextForScreenReadersWithoutItsBar)
{
    ReportsScreen* screen = open();
    screen->selectTab(ReportTab::payments);
    window.settle();
    auto* row = window.find<ReportBarRow>(q("reports-payment-CASH"));
    ASSERT_NE(row, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), q("Nakit · 2: 600,00 TL"));
    // The text already holds the label and the value, so a child node would make a screen reader
    // say the same thing again or stop at a bar without words.
    EXPECT_EQ(node->childCount(), 0);
    // Walking down from the row's parent never reaches the bar.
    QAccessibleInterface* parent = node->parent();
    ASSERT_NE(parent, nullptr);
    QList<QAccessibleInterface*> open {parent};
    // Walks the tree level by level from the parent, with the list as a queue. Checking the row
    // alone would miss a bar that shows up elsewhere under the parent.
    while (!open.isEmpty()) {
        QAccessibleInterface* at = open.takeFirst();
        EXPECT_NE(at->object(), static_cast<QObject*>(row->bar()));
        for (int i = 0; i < at->childCount(); ++i) {
            // A child may come back null, and the loop would fail on it at the next step.
            if (QAccessibleInterface* child = at->child(i))
                open.append(child);
        }
    }
}

TEST_F(ReportsPageTest, HoursWaitersPaymentsAndAdjustmentsShowTheirFigures)
{
    ReportsScreen* screen = open();
    screen->selectTab(ReportTab::hours);
    window.settle();
    auto* chart = window.find<HourChart>(q("reports-hours-chart"));
    ASSERT_NE(chart, nullptr);
    // The busiest hour is the one with the largest net, 70000 at 20, ahead of 44000 and 30000.
    EXPECT_EQ(chart->accessibleName(), q("Saatlik satış grafiği. En yoğun saat 20:00–21:00, 700,00 TL."));
    EXPECT_EQ(window.find<ReportBarRow>(q("reports-hour-13"))->accessibleName(), q("13:00–14:00 · 1 adisyon: 440,00 TL"));
    EXPECT_EQ(window.find<ReportBarRow>(q("reports-hour-20"))->label(), q("20:00–21:00 · 2 adisyon"));
    // An hour without sales has no entry in the report and gets no row.
    EXPECT_EQ(window.find(q("reports-hour-14")), nullptr);

    screen->selectTab(ReportTab::waiters);
    window.settle();
    EXPECT_EQ(window.find<ReportBarRow>(q("reports-waiter-u-1"))->accessibleName(), q("Gökhan Garson · 3 adisyon: 1.140,00 TL"));
    // A null user id decides the label: the row reads as no waiter assigned, although the report
    // gives the name "Paket".
    EXPECT_EQ(window.find<ReportBarRow>(q("reports-waiter-none"))->label(), q("Garson atanmamış · 1 adisyon"));

    screen->selectTab(ReportTab::payments);
    window.settle();
    EXPECT_TRUE(window.find<ui::SectionCard>(q("reports-payments"))->findChildren<QWidget*>().size() > 0);
    EXPECT_EQ(window.find<ReportBarRow>(q("reports-payment-CASH"))->accessibleName(), q("Nakit · 2: 600,00 TL"));
    EXPECT_EQ(window.find<ReportBarRow>(q("reports-payment-CARD"))->accessibleName(), q("Kart · 2: 840,00 TL"));
    // The total has no key of its own, so it is looked for among all texts of the card: 60000 and
    // 84000 make 144000.
    bool totalShown = false;
    for (auto* label : window.find(q("reports-payments"))->findChildren<ui::WrappedText*>())
        totalShown = totalShown || label->text() == q("Toplam 1.440,00 TL");
    EXPECT_TRUE(totalShown);

    screen->selectTab(ReportTab::adjustments);
    window.settle();
    EXPECT_EQ(window.find(q("reports-adjustment-0"))->accessibleName(),
              q("Ürün iptali: Ayran ×3, 40,00 TL. Masa 5 · Adisyon 17 · 12:30 · Gökhan Garson. Gerekçe: Müşteri vazgeçti."));
    EXPECT_NE(window.find(q("reports-adjustment-4")), nullptr);
    auto* voids = window.find<ui::ChoiceChip>(q("reports-kind-VOID"));
    ASSERT_NE(voids, nullptr);
    EXPECT_EQ(voids->countText(), q("1"));
    EXPECT_EQ(window.find<ui::ChoiceChip>(q("reports-kind-all"))->countText(), q("5"));
}

TEST_F(ReportsPageTest, AdjustmentsShowTwoHundredAtATime)
{
    Json report = dayReport();
    Json many = Json::array();
    // Odd numbers are voids and even ones discounts, 225 of each, which is more than one page of
    // 200 for either kind.
    for (int i = 0; i < 450; ++i)
        many.push_back(adjustment(i % 2 ? "VOID" : "DISCOUNT", {{"lineName", "Ayran"}}));
    report["adjustments"] = many;
    // The view is built straight from a report, without a screen or a load, so only its paging is
    // under test.
    AdjustmentsReport view(PosSalesReport::fromJson(report));
    // Only keys that end in a number are counted; the button "reports-adjustments-more" does not
    // match.
    const auto rows = [&] { return view.findChildren<QWidget*>(QRegularExpression(q("^reports-adjustment-\\d+$"))).size(); };
    EXPECT_EQ(rows(), 200);
    auto* more = view.findChild<ui::AppButton*>(q("reports-adjustments-more"));
    ASSERT_NE(more, nullptr);
    // The button tells how many are still hidden: 450 less the 200 shown.
    EXPECT_EQ(more->label(), q("Daha fazla göster (250 kayıt daha)"));
    view.showMore();
    // Widgets released with deleteLater stay in the tree until this event is handled, and without
    // it the count could include rows that are already on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rows(), 400);
    EXPECT_EQ(view.findChild<ui::AppButton*>(q("reports-adjustments-more"))->label(), q("Daha fazla göster (50 kayıt daha)"));
    view.select(q("VOID"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The filter works on the whole list, not on the 400 rows shown so far, so all 225 voids are
    // found.
    EXPECT_EQ(view.filtered().size(), 225);
    view.select(q("all"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Choosing a kind starts again at the first page; the 400 reached before are not kept.
    EXPECT_EQ(view.shown(), 200);
    EXPECT_EQ(rows(), 200);
}

TEST_F(ReportsPageTest, APeriodChangeLoadsOnceFromTheCloud)
{
    ReportsScreen* screen = open();
    // The first load asked the hub once, and this number must not grow, because a range is the
    // cloud's to answer.
    const auto hubAsked = hub.hub.requests().size();
    EXPECT_EQ(hubAsked, 1u);
    kit_test::click(screen->findChild<QWidget*>(q("reports-period-last7")));
    ASSERT_TRUE(waitUntil([&] { return screen->model()->period() == ReportPeriod::last7 && !screen->model()->loading(); }));
    window.settle();
    const auto asked = cloud.requests("GET", kCloudReport);
    ASSERT_EQ(asked.size(), 1u);
    // Seven days with today included: 27 and 28 February and 1 to 5 March.
    EXPECT_EQ(asked[0].queryValue("from"), "2025-02-27");
    EXPECT_EQ(asked[0].queryValue("to"), "2025-03-05");
    EXPECT_EQ(hub.hub.requests().size(), hubAsked);
    EXPECT_EQ(screen->captionText(), q("27.02.2025 – 05.03.2025 · Bulut kopyası"));
    // A store change on the same business day loads nothing.
    hub.store->notify();
    // That nothing happens can't be waited for with a condition, so a marker is passed through
    // each server before the counts are compared.
    cloud.passMarker();
    hub.passMarker();
    EXPECT_EQ(cloud.requests("GET", kCloudReport).size(), 1u);
    EXPECT_EQ(hub.hub.requests().size(), hubAsked);
}

// Two loads cross: the first is held in the cloud while the second finishes, and then the first
// comes in. It must not replace the report of the period the user chose last.
TEST_F(ReportsPageTest, AnOlderAnswerArrivingLateIsDropped)
{
    ReportsScreen* screen = open();
    gatedFrom = "2025-02-27";
    screen->choosePeriod(ReportPeriod::last7);
    // The second period is chosen only once the first request is held at the gate. Otherwise the
    // first might not have been sent, and there would be no late answer to drop.
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    screen->choosePeriod(ReportPeriod::month);
    // Loading ends with the newest request, although the older one is still on its way.
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }));
    EXPECT_EQ(screen->model()->report()->from, q("2025-03-01"));
    gate.open();
    // The model counts what it drops, so the test can wait for the late answer to be handled
    // before it checks that nothing changed.
    ASSERT_TRUE(waitUntil([&] { return screen->model()->droppedAnswers() == 1; }));
    window.settle();
    EXPECT_EQ(screen->model()->report()->from, q("2025-03-01"));
    EXPECT_EQ(screen->model()->shownRange(), (ReportRange {q("2025-03-01"), q("2025-03-05")}));
    EXPECT_EQ(screen->model()->period(), ReportPeriod::month);
}

TEST_F(ReportsPageTest, FailuresShowTheErrorAndAReachableHubReloads)
{
    // Setting the same route again replaces the answer of SetUp, so the very first load fails.
    hub.hub.on("GET", "/hub/v1/reports/sales", [](const RecordedRequest&) {
        return FakeResponse::json(Json {{"message", "Rapor hazırlanamadı."}}, 500);
    });
    cloud.on("GET", kCloudReport, [](const RecordedRequest&) { return FakeResponse::json(Json {{"message", "Bulut raporu okunamadı."}}, 404); });
    ReportsScreen* screen = open();
    ASSERT_NE(window.find(q("reports-offline")), nullptr);
    // Both sources answered with an error; for today the hub's text comes first.
    EXPECT_EQ(screen->model()->error(), q("Rapor hazırlanamadı."));
    // The button may exist while it is hidden, so each one found is checked for visibility and
    // finding one is not a failure.
    for (QWidget* exportButton : window.root->findChildren<QWidget*>(q("reports-export")))
        EXPECT_FALSE(exportButton->isVisible());
    hub.hub.on("GET", "/hub/v1/reports/sales", [this](const RecordedRequest&) { return FakeResponse::json(hubReport); });
    hub.store->notify(); // the hub reports in again
    // No load() is called here. A store change starts a load when there is an error to recover
    // from, while with a report already shown for the same day it does not.
    ASSERT_TRUE(waitUntil([&] { return screen->model()->report().has_value(); }));
    window.settle();
    EXPECT_EQ(window.find(q("reports-offline")), nullptr);
    EXPECT_EQ(figure("reports-metric-net"), q("1.440,00 TL"));
}

TEST_F(ReportsPageTest, AnEmptyDayAndVoidedChecksOnly)
{
    hubReport = emptyReport("2025-03-05");
    open();
    ASSERT_NE(window.find(q("reports-empty")), nullptr);
    EXPECT_EQ(window.find(q("reports-products")), nullptr);
    hubReport = emptyReport("2025-03-05");
    // No check was closed, but one was voided. That is enough for the page to show its views,
    // since the voided sum would otherwise be nowhere to see.
    hubReport["totals"] = {{"voidedChecks", 1}, {"voidedChecksKurus", 3000}};
    auto* screen = window.find<ReportsScreen>(q("reports-page"));
    screen->model()->load();
    // Waits for the view itself, because the report from before the reload is empty but present
    // and would satisfy a simpler check.
    ASSERT_TRUE(waitUntil([&] { return window.find(q("reports-products")) != nullptr; }));
    window.settle();
    EXPECT_EQ(window.find(q("reports-empty")), nullptr);
}

} // namespace

TEST_F(ReportsPageTest, TwoExportsThroughTheSaveDialogThenThePageCloses)
{
    QTemporaryDir folder;
    ReportsScreen* screen = open();
    auto* excel = window.find<QPushButton>(q("export-excel"));
    ASSERT_NE(excel, nullptr);
    // The second round shows that an export leaves the page able to start another one.
    for (int round = 0; round < 2; ++round) {
        excel->click();
        QFileDialog* dialog = nullptr;
        // The dialog of the first round may still be among the children, so only a visible one is
        // taken.
        ASSERT_TRUE(waitUntil([&] {
            for (QFileDialog* open : screen->findChildren<QFileDialog*>()) {
                if (open->isVisible())
                    dialog = open;
            }
            return dialog != nullptr;
        }));
        const QString path = folder.filePath(QStringLiteral("rapor-%1.xlsx").arg(round));
        dialog->selectFile(path);
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so it still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        // Each round has its own file name, so the second wait can't be met by the file of the
        // first.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); })) << "export " << round;
    }
    // The screen is deleted while the window, the store and the servers live on, and the events
    // still waiting are then run, so a callback left over from the exports would show itself here.
    delete screen;
    window.settle();
}
