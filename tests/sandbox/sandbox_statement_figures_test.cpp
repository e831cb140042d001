// The sandbox's own statement and report figures over a handful of records whose sums are worked
// out by hand below: business days turning at 04:00 Istanbul, cancelled and returned orders kept
// out of the turnover, a check narrowed to its payments of the chosen groups, the balance with the
// center carried from one day into the next, and the point of sale's report of a day.

#include "pos_sales.h"
#include "seed.h"
#include "statement_figures.h"
#include "statement_workbooks.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sandbox_tests {
namespace {

using sandbox::CheckPayment;
using sandbox::SaleCheck;
using sandbox::SaleOrder;
using sandbox::StatementState;

// Istanbul wall-clock time (UTC+3) as milliseconds since the epoch.
qint64 at(const char* istanbul)
{
    return QDateTime::fromString(QString::fromLatin1(istanbul) + QStringLiteral("+03:00"), Qt::ISODate).toMSecsSinceEpoch();
}

// Wednesday afternoon: the business day 2025-03-12 runs since 04:00.
const qint64 kNow = at("2025-03-12T15:00:00");

// Routes to the door of the tariff's three bands: 0–3 km 40 ₺, 3–5 km 55 ₺, beyond 70 ₺.
constexpr qint64 kNear = 760;
constexpr qint64 kMiddle = 3849;
constexpr qint64 kFar = 7511;

SaleOrder order(const char* id, const char* source, const char* created, const char* outcome, const char* fulfillment, Json payment,
                qint64 amountKurus, qint64 discountKurus = 0, qint64 routeMeters = kNear)
{
    SaleOrder sale;
    sale.order = {{"id", id}, {"displayCode", id}, {"status", outcome}};
    sale.source = source;
    sale.createdMs = at(created);
    sale.finishedMs = sale.createdMs + 30 * 60 * 1000;
    sale.outcome = outcome;
    sale.fulfillment = fulfillment;
    sale.payment = std::move(payment);
    sale.group = sandbox::groupOf(sale.payment);
    sale.amountKurus = amountKurus;
    sale.discountKurus = discountKurus;
    sale.collection = sandbox::collectionFor(sale);
    sale.area = "Moda";
    sandbox::priceDelivery(sale, routeMeters);
    return sale;
}

SaleCheck check(const char* closed, qint64 totalKurus, int guests, std::vector<CheckPayment> payments)
{
    SaleCheck c;
    c.closedMs = at(closed);
    c.totalKurus = totalKurus;
    c.guests = guests;
    c.payments = std::move(payments);
    return c;
}

const Json kCashAtDoor = {{"method", "CASH"}, {"where", "DOOR"}};
const Json kCardAtDoor = {{"method", "CARD"}, {"where", "DOOR"}};

/// Yesterday (2025-03-11): o1 delivered 200 ₺ cash by courier to a door in the nearest band, o2
/// a 150 ₺ pick-up paid by meal card with 10 ₺ site discount, o3 cancelled at 02:00 (still
/// yesterday's business day), check c1 of 300 ₺ paid 100 ₺ cash and 200 ₺ card. Today: o4
/// returned from the middle band, o5 delivered 80 ₺ by card at the door in the far band, check
/// c2 of 50 ₺ by meal voucher and c3 voided. Money: 50 ₺ received on Monday, 100 ₺ handed over by
/// the couriers last night.
StatementState records()
{
    StatementState state;
    state.firstDay = QDate(2025, 3, 10);
    state.orders = {
        order("o1", "UBER_EATS", "2025-03-11T12:00:00", "DELIVERED", "COURIER", kCashAtDoor, 20000),
        order("o2", "ORDER_SITE", "2025-03-11T20:00:00", "DELIVERED", "CUSTOMER_PICKUP",
              {{"method", "MEAL_CARD"}, {"where", "DOOR"}, {"mealCardBrand", "Sodexo"}}, 15000, 1000),
        order("o3", "YEMEKSEPETI", "2025-03-12T02:00:00", "CANCELLED", "COURIER", {{"method", "ONLINE"}, {"where", "ONLINE"}}, 9000),
        order("o4", "MANUAL", "2025-03-12T11:00:00", "RETURNED", "COURIER", kCardAtDoor, 12000, 0, kMiddle),
        order("o5", "GETIR_YEMEK", "2025-03-12T12:00:00", "DELIVERED", "COURIER", kCardAtDoor, 8000, 0, kFar),
    };
    SaleCheck c1 = check("2025-03-11T21:00:00", 30000, 4, {{"CASH", "", 10000}, {"CARD", "", 20000}});
    c1.lineDiscountKurus = 500;
    c1.fiscalKurus = 30000;
    SaleCheck c2 = check("2025-03-12T13:00:00", 5000, 1, {{"MEAL_VOUCHER", "Ticket", 5000}});
    SaleCheck c3 = check("2025-03-12T13:30:00", 7000, 2, {});
    c3.voided = true;
    c3.voidKurus = 1500;
    state.checks = {c1, c2, c3};
    state.movements = {{"m1", at("2025-03-10T09:00:00"), "Para Alındı", "Haftalık ödeme (havale)", 5000, "RECEIVED"},
                       {"m2", at("2025-03-11T23:45:00"), "Kuryeden elden nakit", "Gün sonu kurye teslimi", -10000, "CASH_FROM_COURIER"}};
    return state;
}

QStringList list(std::initializer_list<const char*> codes)
{
    QStringList result;
    for (const char* code : codes)
        result << QString::fromLatin1(code);
    return result;
}

std::map<std::string, qint64> byKey(const Json& rows, const char* key)
{
    std::map<std::string, qint64> result;
    for (const Json& row : rows)
        result[row[key].get<std::string>()] = row["amountKurus"].get<qint64>();
    return result;
}

struct SalesCase {
    const char* name;
    const char* period;
    QStringList sources;
    QStringList channels;
    QStringList groups;
    qint64 gross;
    qint64 count;
    qint64 cancelled;
    qint64 returned;
    qint64 tableTotal; ///< -1: no table part
    std::map<std::string, qint64> groupAmounts;
    std::map<std::string, qint64> channelAmounts;
    std::vector<std::string> orderIds; ///< newest first
};

} // namespace

TEST(SandboxStatementFigures, SalesOfASelectionAreTheSumsWorkedOutByHand)
{
    const StatementState state = records();
    const SalesCase cases[] = {
        {"yesterday, everything",
         "YESTERDAY",
         {},
         {},
         {},
         65000,
         3,
         1,
         0,
         30000,
         {{"CASH", 30000}, {"CARD", 20000}, {"MEAL_CARD_DOOR", 15000}},
         {{"TABLE", 30000}, {"ORDER_SITE", 15000}, {"UBER_EATS", 20000}},
         {"o3", "o2", "o1"}},
        {"today: the return counts apart, the voided check not at all",
         "TODAY",
         {},
         {},
         {},
         13000,
         2,
         0,
         1,
         5000,
         {{"CARD", 8000}, {"MEAL_CARD_DOOR", 5000}},
         {{"TABLE", 5000}, {"GETIR_YEMEK", 8000}},
         {"o5", "o4"}},
        {"cash only: the check counts with its cash payment",
         "YESTERDAY",
         {},
         {},
         list({"CASH"}),
         30000,
         2,
         0,
         0,
         10000,
         {{"CASH", 30000}},
         {{"TABLE", 10000}, {"UBER_EATS", 20000}},
         {"o1"}},
        {"the salon alone", "YESTERDAY", list({"TABLE"}), {}, {}, 30000, 1, 0, 0, 30000, {{"CASH", 10000}, {"CARD", 20000}}, {{"TABLE", 30000}}, {}},
        {"delivery alone",
         "YESTERDAY",
         {},
         list({"DELIVERY"}),
         {},
         35000,
         2,
         1,
         0,
         -1,
         {{"CASH", 20000}, {"MEAL_CARD_DOOR", 15000}},
         {{"ORDER_SITE", 15000}, {"UBER_EATS", 20000}},
         {"o3", "o2", "o1"}},
        {"both days",
         "CUSTOM",
         {},
         {},
         {},
         78000,
         5,
         1,
         1,
         35000,
         {{"CASH", 30000}, {"CARD", 28000}, {"MEAL_CARD_DOOR", 20000}},
         {{"TABLE", 35000}, {"ORDER_SITE", 15000}, {"UBER_EATS", 20000}, {"GETIR_YEMEK", 8000}},
         {"o5", "o4", "o3", "o2", "o1"}},
    };
    for (const SalesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto selection = sandbox::selectionOf(c.period, std::string("2025-03-11"), std::string("2025-03-12"), c.sources, c.channels, c.groups,
                                                    kNow, state.firstDay);
        const sandbox::SalesResult result = sandbox::salesOf(state, {}, selection, kNow);
        const Json& totals = result.summary["totals"];
        EXPECT_EQ(totals["grossKurus"], c.gross);
        EXPECT_EQ(totals["orderCount"], c.count);
        EXPECT_EQ(totals["cancelledCount"], c.cancelled);
        EXPECT_EQ(totals["returnedCount"], c.returned);
        if (c.tableTotal < 0) {
            EXPECT_FALSE(result.summary.contains("table"));
        } else {
            EXPECT_EQ(result.summary["table"]["totalKurus"], c.tableTotal);
        }
        EXPECT_EQ(byKey(result.summary["paymentDetail"]["groups"], "group"), c.groupAmounts);
        EXPECT_EQ(byKey(result.summary["paymentDetail"]["byChannel"], "source"), c.channelAmounts);
        std::vector<std::string> ids;
        for (const SaleOrder* sale : result.orders)
            ids.push_back(sale->order["id"]);
        EXPECT_EQ(ids, c.orderIds);
    }
}

TEST(SandboxStatementFigures, YesterdaysDetailsAreThoseOfItsRecords)
{
    const StatementState state = records();
    const auto selection = sandbox::selectionOf("YESTERDAY", std::nullopt, std::nullopt, {}, {}, {}, kNow, state.firstDay);
    const Json summary = sandbox::salesOf(state, {}, selection, kNow).summary;
    EXPECT_EQ(summary["totals"]["cancelledKurus"], 9000);
    EXPECT_EQ(summary["totals"]["discountKurus"], 1000);
    EXPECT_EQ(summary["table"]["checkCount"], 1);
    EXPECT_EQ(summary["table"]["guestCount"], 4);
    EXPECT_EQ(summary["table"]["lineDiscountKurus"], 500);
    EXPECT_EQ(summary["table"]["fiscalIssuedKurus"], 30000);
    // The order cancelled at 02:00 belongs to the day before: one day row.
    ASSERT_EQ(summary["byDay"].size(), 1u);
    EXPECT_EQ(summary["byDay"][0]["day"], "2025-03-11");
    EXPECT_EQ(summary["byDay"][0]["count"], 3);
    const Json& mealCard = summary["paymentDetail"]["groups"][2];
    EXPECT_EQ(mealCard["group"], "MEAL_CARD_DOOR");
    EXPECT_EQ(mealCard["byBrand"], Json::parse(R"([{"brand":"Sodexo","count":1,"amountKurus":15000}])"));
    EXPECT_EQ(summary["range"]["from"], "2025-03-11T01:00:00.000Z");
    EXPECT_EQ(summary["range"]["to"], "2025-03-12T01:00:00.000Z");

    const auto today = sandbox::selectionOf("TODAY", std::nullopt, std::nullopt, {}, {}, {}, kNow, state.firstDay);
    const Json table = sandbox::salesOf(state, {}, today, kNow).summary["table"];
    EXPECT_EQ(table["voidedCheckCount"], 1);
    EXPECT_EQ(table["voidKurus"], 1500);
    EXPECT_EQ(table["byPayment"], Json::parse(R"([{"method":"MEAL_VOUCHER","mealVoucherBrand":"Ticket","count":1,"amountKurus":5000}])"));
}

TEST(SandboxStatementFigures, TheBalanceCarriesFromDayToDay)
{
    const StatementState state = records();
    struct Case {
        const char* day;
        std::map<std::string, qint64> totals;
        std::vector<qint64> settlement;
    };
    // 11 March: opened at the 50 ₺ received on the 10th; o1 brings its 200 ₺ cash less the 40 ₺
    // fee of its band, the couriers hand 100 ₺ over, the cancelled o3 moves nothing.
    // 12 March: o4 returned costs the 55 ₺ of its band and the 25 ₺ return fee, o5 brings 80 ₺
    // by card less the 70 ₺ of the far band.
    const Case cases[] = {
        {"2025-03-11",
         {{"openingBalanceKurus", 5000},
          {"cashCollectedKurus", 20000},
          {"posCollectedKurus", 0},
          {"cashFromCourierKurus", 10000},
          {"serviceFeeKurus", 4000},
          {"returnFeeKurus", 0},
          {"receivedKurus", 0},
          {"closingBalanceKurus", 11000},
          {"deliveredCount", 1},
          {"cancelledCount", 1},
          {"returnedCount", 0}},
         {5000, 20000, -10000, -4000, 0, 0, 11000}},
        {"2025-03-12",
         {{"openingBalanceKurus", 11000},
          {"cashCollectedKurus", 0},
          {"posCollectedKurus", 8000},
          {"cashFromCourierKurus", 0},
          {"serviceFeeKurus", 12500},
          {"returnFeeKurus", 2500},
          {"receivedKurus", 0},
          {"closingBalanceKurus", 4000},
          {"deliveredCount", 1},
          {"cancelledCount", 0},
          {"returnedCount", 1}},
         {11000, 8000, 0, -15000, 0, 0, 4000}},
        {"2025-03-10",
         {{"openingBalanceKurus", 0}, {"receivedKurus", 5000}, {"closingBalanceKurus", 5000}, {"deliveredCount", 0}},
         {0, 0, 0, 0, 0, 5000, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        const auto range = sandbox::rangeOf("CUSTOM", std::string(c.day), std::string(c.day), kNow, state.firstDay);
        const Json statement = sandbox::balanceOf(state, {}, range, kNow);
        for (const auto& [key, value] : c.totals)
            EXPECT_EQ(statement["totals"][key], value) << key;
        std::vector<qint64> lines;
        for (const sandbox::SettlementLine& line : sandbox::settlementLinesOf(statement["totals"]))
            lines.push_back(line.amountKurus);
        EXPECT_EQ(lines, c.settlement);
        // Today's balance, whatever the range: every event so far.
        EXPECT_EQ(statement["account"]["balanceKurus"], 4000);
    }
    const auto yesterday = sandbox::rangeOf("YESTERDAY", std::nullopt, std::nullopt, kNow, state.firstDay);
    const Json statement = sandbox::balanceOf(state, {}, yesterday, kNow);
    // Newest first, each with the balance after it.
    ASSERT_EQ(statement["movements"].size(), 1u);
    EXPECT_EQ(statement["movements"][0]["balanceAfterKurus"], 11000);
    ASSERT_EQ(statement["orders"].size(), 2u);
    EXPECT_EQ(statement["orders"][0]["orderId"], "o3");
    EXPECT_EQ(statement["orders"][1]["balanceDeltaKurus"], 16000);
}

// The fee statement charges the balance's packages, one by one, by the tariff of the order
// itself: o1 40 ₺ (near), o4 55 ₺ and 25 ₺ for coming back (middle), o5 70 ₺ (far); o2 was picked
// up and goes unbilled, o3 was cancelled.
TEST(SandboxStatementFigures, TheServiceFeesAreTheBalancesPackagesByTheOneTariff)
{
    const StatementState state = records();
    const auto both = sandbox::rangeOf("CUSTOM", std::string("2025-03-11"), std::string("2025-03-12"), kNow, state.firstDay);
    const Json fees = sandbox::serviceFeesOf(state, {}, both, kNow);
    EXPECT_EQ(fees["totals"], Json::parse(R"({"deliveryCount":3,"serviceFeeKurus":16500,"returnFeeKurus":2500,"returnCount":1,
        "correctionKurus":0,"totalKurus":19000})"));
    EXPECT_EQ(fees["notBilled"]["count"], 1);
    EXPECT_EQ(fees["byBand"], Json::parse(R"([
        {"key":"B1","label":"0–3 km","count":1,"unitFeeKurus":4000,"serviceFeeKurus":4000},
        {"key":"B2","label":"3–5 km","count":1,"unitFeeKurus":5500,"serviceFeeKurus":5500},
        {"key":"B3","label":"5 km üzeri","count":1,"unitFeeKurus":7000,"serviceFeeKurus":7000}])"));
    EXPECT_EQ(fees["byChannel"], Json::parse(R"([
        {"source":"MANUAL","label":"Telefon/manuel","deliveryCount":1,"totalKurus":8000},
        {"source":"UBER_EATS","label":"Trendyol Go","deliveryCount":1,"totalKurus":4000},
        {"source":"GETIR_YEMEK","label":"Getir","deliveryCount":1,"totalKurus":7000}])"));
    EXPECT_EQ(fees["byDay"], Json::parse(R"([
        {"day":"2025-03-11","deliveryCount":1,"totalKurus":4000,"returnFeeKurus":0},
        {"day":"2025-03-12","deliveryCount":2,"totalKurus":15000,"returnFeeKurus":2500}])"));
    std::vector<std::string> codes;
    for (const Json& row : fees["orders"])
        codes.push_back(row["displayCode"]);
    EXPECT_EQ(codes, (std::vector<std::string> {"o5", "o4", "o1"})); // newest first
    EXPECT_EQ(fees["orders"][1]["routeMeters"], kMiddle);
    EXPECT_EQ(fees["orders"][1]["totalKurus"], 8000);
    EXPECT_EQ(fees["orders"][1]["finishedAt"], "2025-03-12T08:30:00.000Z");

    // The balance of the same days charges the same packages the same fees, and both speak of
    // the one account with the center.
    const Json balance = sandbox::balanceOf(state, {}, both, kNow);
    EXPECT_EQ(balance["totals"]["serviceFeeKurus"], fees["totals"]["serviceFeeKurus"]);
    EXPECT_EQ(balance["totals"]["returnFeeKurus"], fees["totals"]["returnFeeKurus"]);
    EXPECT_EQ(balance["totals"]["deliveredCount"].get<qint64>() + balance["totals"]["returnedCount"].get<qint64>(),
              fees["totals"]["deliveryCount"].get<qint64>());
    EXPECT_EQ(fees["account"], balance["account"]);
    EXPECT_EQ(fees["tariff"]["distanceBands"], sandbox::seedRestaurantTariff()["deliveryFeeDistanceBands"]);
}

// An order of the live board joins the statements once it is delivered: charged at the
// "deliveryFeeKurus" it carries (the order dialog's "Hizmet Bedeli"), unless nobody of the
// center's carried it.
TEST(SandboxStatementFigures, ALiveOrderIsChargedTheFeeItCarries)
{
    const StatementState state = records();
    const auto live = [](const char* id, const char* source, const Json& extra) {
        Json order = {{"id", id},
                      {"displayCode", id},
                      {"restaurantId", sandbox::kRestaurantId},
                      {"source", source},
                      {"status", "DELIVERED"},
                      {"createdAt", "2025-03-12T09:00:00.000Z"},
                      {"deliveredAt", "2025-03-12T09:40:00.000Z"},
                      {"updatedAt", "2025-03-12T09:41:00.000Z"},
                      {"orderAmountKurus", 10000},
                      {"collectionMethod", "CASH"},
                      {"activeCourierId", "courier-1"},
                      {"marketplaceFulfillment", nullptr},
                      {"dropoff", {{"point", {{"lat", 40.9620}, {"lng", 29.0850}}}}},
                      {"deliveryFeeKurus", 7000}};
        order.update(extra);
        return sandbox::liveSale(order);
    };
    const std::vector<SaleOrder> board = {live("L1", "MANUAL", Json::object()),
                                          live("L2", "UBER_EATS", {{"marketplaceFulfillment", "RESTAURANT_SELF"}, {"activeCourierId", nullptr}})};
    const auto today = sandbox::rangeOf("TODAY", std::nullopt, std::nullopt, kNow, state.firstDay);
    const Json fees = sandbox::serviceFeesOf(state, board, today, kNow);
    // o4 55 + 25 ₺, o5 70 ₺, L1 70 ₺; L2 went with the restaurant's own rider.
    EXPECT_EQ(fees["totals"]["deliveryCount"], 3);
    EXPECT_EQ(fees["totals"]["serviceFeeKurus"], 19500);
    EXPECT_EQ(fees["notBilled"]["count"], 1);
    EXPECT_EQ(fees["orders"][0]["displayCode"], "L1");
    EXPECT_EQ(fees["orders"][0]["routeMeters"], kFar);
    EXPECT_EQ(fees["orders"][0]["finishedAt"], "2025-03-12T09:40:00.000Z");
    // In the balance L1 brings its 100 ₺ in cash less its 70 ₺: today's 4000 becomes 7000.
    const Json balance = sandbox::balanceOf(state, board, today, kNow);
    EXPECT_EQ(balance["totals"]["cashCollectedKurus"], 10000);
    EXPECT_EQ(balance["totals"]["serviceFeeKurus"], 19500);
    EXPECT_EQ(balance["account"]["balanceKurus"], 7000);
}

// Every time in the statements' files is written as the point-of-sale report writes its times:
// the business day as DD.MM.YYYY and the Istanbul clock time as HH:mm, in two columns.
TEST(SandboxStatementFigures, TheFilesWriteTimesAsDayAndClock)
{
    EXPECT_EQ(sandbox::workbookDay(Json("2025-03-12T08:30:00.000Z")), QStringLiteral("12.03.2025"));
    EXPECT_EQ(sandbox::workbookClock(Json("2025-03-12T08:30:00.000Z")), QStringLiteral("11:30"));
    // 02:00 in Istanbul still belongs to the business day before.
    EXPECT_EQ(sandbox::workbookDay(Json("2025-03-11T23:00:00.000Z")), QStringLiteral("11.03.2025"));
    EXPECT_EQ(sandbox::workbookClock(Json("2025-03-11T23:00:00.000Z")), QStringLiteral("02:00"));
    EXPECT_EQ(sandbox::workbookDay(Json("yarın")), QStringLiteral("—"));
    EXPECT_EQ(sandbox::workbookClock(Json()), QStringLiteral("—"));
}

TEST(SandboxStatementFigures, ThePointOfSaleReportOfADay)
{
    const Json stamp = {{"at", "2025-03-11T10:00:00.000Z"}, {"byUserId", "mgr"}, {"reason", "Müdavim"}};
    auto line = [](const char* id, const char* product, const char* category, qint64 quantity, qint64 gross, qint64 net) {
        return Json {{"id", id},
                     {"productId", product},
                     {"name", product},
                     {"category", category},
                     {"quantity", quantity},
                     {"grossKurus", gross},
                     {"netKurus", net},
                     {"void", nullptr},
                     {"complimentary", nullptr},
                     {"discount", nullptr}};
    };
    // A: two köfte and an ayran on the house, paid in cash at 13:30.
    Json a = {{"id", "A"},
              {"number", 1},
              {"businessDate", "2025-03-11"},
              {"status", "CLOSED"},
              {"guestCount", 2},
              {"waiterUserId", "w1"},
              {"closedAt", "2025-03-11T10:30:00.000Z"},
              {"lines", {line("a1", "kofte", "Izgara", 2, 40000, 40000), line("a2", "ayran", "İçecek", 1, 3000, 0)}},
              {"totals", {{"grossKurus", 43000}, {"complimentaryKurus", 3000}, {"totalKurus", 40000}}},
              {"payments", {{{"method", "CASH"}, {"amountKurus", 40000}, {"void", nullptr}}}}};
    a["lines"][1]["complimentary"] = stamp;
    // B: one köfte with 20 ₺ off the check and a tea voided; a card payment voided and taken again at 20:10.
    Json b = {{"id", "B"},
              {"number", 2},
              {"businessDate", "2025-03-11"},
              {"status", "CLOSED"},
              {"guestCount", 1},
              {"waiterUserId", "w1"},
              {"closedAt", "2025-03-11T17:10:00.000Z"},
              {"lines", {line("b1", "kofte", "Izgara", 1, 20000, 18000), line("b2", "cay", "İçecek", 1, 1500, 0)}},
              {"discount", {{"appliedAt", "2025-03-11T17:00:00.000Z"}, {"appliedByUserId", "mgr"}, {"reason", "Müdavim"}}},
              {"totals", {{"grossKurus", 20000}, {"checkDiscountKurus", 2000}, {"voidKurus", 1500}, {"totalKurus", 18000}}},
              {"payments",
               {{{"method", "CARD"}, {"amountKurus", 18000}, {"void", stamp}}, {{"method", "CARD"}, {"amountKurus", 18000}, {"void", nullptr}}}}};
    b["lines"][1]["void"] = stamp;
    // C: voided whole; D: the next day's.
    const Json c = {{"id", "C"},
                    {"number", 3},
                    {"businessDate", "2025-03-11"},
                    {"status", "VOIDED"},
                    {"closedAt", "2025-03-11T18:00:00.000Z"},
                    {"lines", {line("c1", "kofte", "Izgara", 1, 20000, 20000)}},
                    {"voidedByUserId", "mgr"},
                    {"voidReason", "Yanlış"}};
    Json d = a;
    d["businessDate"] = "2025-03-12";

    const Json report = sandbox::salesReportJson("2025-03-11", "2025-03-11", {a, b, c, d}, 1, 7000,
                                                 [](const std::string& id) { return id == "w1" ? std::string("Gökhan") : std::string(); });
    EXPECT_EQ(report["totals"], Json::parse(R"({"checks":2,"guests":3,"grossKurus":63000,"discountKurus":2000,"complimentaryKurus":3000,
        "voidKurus":1500,"netKurus":58000,"voidedChecks":1,"voidedChecksKurus":20000})"));
    EXPECT_EQ(report["openChecks"], Json::parse(R"({"count":1,"totalKurus":7000})"));
    EXPECT_EQ(report["products"], Json::parse(R"([
        {"productId":"kofte","name":"kofte","category":"Izgara","quantity":3,"grossKurus":60000,"netKurus":58000},
        {"productId":"ayran","name":"ayran","category":"İçecek","quantity":1,"grossKurus":3000,"netKurus":0}])"));
    EXPECT_EQ(report["categories"], Json::parse(R"([{"category":"Izgara","quantity":3,"netKurus":58000},
        {"category":"İçecek","quantity":1,"netKurus":0}])"));
    EXPECT_EQ(report["hours"], Json::parse(R"([{"hour":13,"checks":1,"netKurus":40000},{"hour":20,"checks":1,"netKurus":18000}])"));
    EXPECT_EQ(report["waiters"], Json::parse(R"([{"userId":"w1","name":"Gökhan","checks":2,"netKurus":58000}])"));
    EXPECT_EQ(report["payments"],
              Json::parse(R"([{"method":"CASH","count":1,"amountKurus":40000},{"method":"CARD","count":1,"amountKurus":18000}])"));
    std::vector<std::string> kinds;
    for (const Json& adjustment : report["adjustments"])
        kinds.push_back(adjustment["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string> {"COMPLIMENTARY", "VOID", "DISCOUNT", "PAYMENT_VOID", "CHECK_VOID"}));
    EXPECT_EQ(report["adjustments"][4]["amountKurus"], 20000);
}

} // namespace sandbox_tests
