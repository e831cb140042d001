// The rules below the marketplace menu panel, the common products and the closures: menu rows
// under a folded search, price texts and checks, the common products' filter and patch, closure
// defaults, checks, bodies and period texts in Istanbul time, and a week of opening hours read
// and checked as a table of cases.

#include "domain/marketplace/working_week.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_closures.h"
#include "domain/marketplaces/marketplace_common.h"
#include "domain/marketplaces/marketplace_menu.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

// The trailing Z in the text makes the result UTC; without an offset Qt would take the text as
// local time.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Loads the contracts before each test built on it. The menu row, price and working week tests are
// plain TESTs and do without them.
class MarketplaceRulesTest : public testing::Test {
protected:
    void SetUp() override { MarketplaceContracts::load(); }
};

// Parsed once and shared by reference, so patching tests must get a changed copy back and leave
// this document alone. It holds awkward shapes on purpose: p1 stands in two sections, a string
// sits among the products, s3 has no products key and o2 has no group.
const Json& menu()
{
    static const Json document = parseJson(R"({
        "sections":[
            {"id":"s1","name":"Izgaralar","products":[
                {"id":"p1","name":"Izgara Köfte","active":true,"priceKurus":28000},
                {"id":"p2","name":"Tavuk Şiş","active":false,"priceKurus":24000}]},
            {"id":"s2","name":"İçecekler","active":false,"products":[
                {"id":"p3","name":"Çay","active":true,"priceKurus":1500},
                "not a product",
                {"id":"p1","name":"Izgara Köfte","active":true,"priceKurus":28000}]},
            {"id":"s3","name":"Çorbalar"}],
        "options":[
            {"id":"o1","name":"Acılı","group":"Acı"},
            {"id":"o2","name":"Soğansız"},
            {"id":"o3","name":"Acısız","group":"Acı"},
            {"id":"o4","name":"Lavaş","group":"Ekmek"}]})");
    return document;
}

// Flattens rows into comparable ids: a product or option gives its own id, a heading gives "#" and
// its section's id. The expected lists below therefore check headings, items and their order at
// once.
std::vector<QString> ids(const std::vector<MarketplaceMenuRow>& rows)
{
    std::vector<QString> out;
    for (const MarketplaceMenuRow& row : rows)
        out.push_back(row.item ? textAt(*row.item, "id") : QStringLiteral("#") + textAt(row.section, "id"));
    return out;
}

} // namespace

TEST(MarketplaceMenuRows, SearchFoldsTurkishLettersAndSectionsMatchByName)
{
    const std::set<QString> none;
    struct Case {
        const char* search;
        std::vector<QString> rows;
    };
    // The string among the products yields no row, and s3 keeps its heading although it has no
    // products. Search text is trimmed and folded, so "  SIS " finds Şiş. A heading appears when
    // its name or one of its products matches: "corba" gives the heading of s3 alone, "pizza"
    // gives nothing, and "köfte" lists p1 under both of its sections.
    const std::vector<Case> cases = {
        {"", {q("#s1"), q("p1"), q("p2"), q("#s2"), q("p3"), q("p1"), q("#s3")}},
        {"cay", {q("#s2"), q("p3")}},
        {"  SIS ", {q("#s1"), q("p2")}},
        {"icecek", {q("#s2"), q("p3"), q("p1")}}, // the section's name matched: all its products
        {"köfte", {q("#s1"), q("p1"), q("#s2"), q("p1")}},
        {"corba", {q("#s3")}},
        {"pizza", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(marketplaceMenuProductRows(menu(), q(c.search), none)), c.rows) << c.search;

    // Collapsing s1 hides p1 and p2 under it but keeps its heading; p1 still shows under s2, which
    // is open.
    const std::set<QString> collapsed = {q("s1")};
    EXPECT_EQ(ids(marketplaceMenuProductRows(menu(), QString(), collapsed)), (std::vector<QString> {q("#s1"), q("#s2"), q("p3"), q("p1"), q("#s3")}));
    EXPECT_EQ(ids(marketplaceMenuProductRows(menu(), q("tavuk"), collapsed)), (std::vector<QString> {q("#s1"), q("p2")}))
        << "a typed search shows a collapsed section's matching products";
}

TEST(MarketplaceMenuRows, OptionsGroupInTheOrderOfTheirFirstOption)
{
    // o3 joins the Acı group that o1 opened, although o2 stands between them. o2 has no group and
    // goes under Diğer, which takes second place because o2 comes before the first Ekmek option.
    // The group name serves as the heading's id.
    const auto rows = marketplaceMenuOptionRows(menu(), QString());
    EXPECT_EQ(ids(rows), (std::vector<QString> {q("#Acı"), q("o1"), q("o3"), q("#Diğer"), q("o2"), q("#Ekmek"), q("o4")}));
    EXPECT_EQ(ids(marketplaceMenuOptionRows(menu(), q("aci"))), (std::vector<QString> {q("#Acı"), q("o1"), q("o3")}));
}

TEST(MarketplaceMenuRows, PatchChangesTheProductInEverySection)
{
    const Json patched = patchMarketplaceMenuProduct(menu(), q("p1"), Json {{"priceKurus", 30000}});
    EXPECT_EQ(patched["sections"][0]["products"][0]["priceKurus"], 30000);
    // Index 2, because the string at index 1 stays in the array: a patch must not drop entries
    // that the row list skips.
    EXPECT_EQ(patched["sections"][1]["products"][2]["priceKurus"], 30000);
    EXPECT_EQ(patched["sections"][1]["products"][0]["priceKurus"], 1500);
    EXPECT_EQ(menu()["sections"][0]["products"][0]["priceKurus"], 28000) << "the loaded document stays as it was";
    // s2 starts inactive, so a true here can only come from the patch. The second argument names
    // the array to search.
    const Json section = patchMarketplaceMenuActive(menu(), "sections", q("s2"), true);
    EXPECT_EQ(section["sections"][1]["active"], true);
}

TEST(MarketplacePrices, InputAndProblems)
{
    // The text for an input field has no currency sign, and amounts under one lira still get their
    // leading zero.
    EXPECT_EQ(priceInput(123456), q("1.234,56"));
    EXPECT_EQ(priceInput(5), q("0,05"));
    // The accepted range runs from 0,01 up to and including 100.000,00; one kuruş more is too
    // high. Zero has its own message, apart from text that is no amount at all. An empty optional
    // means the text is fine.
    const std::vector<std::pair<const char*, std::optional<const char*>>> cases = {
        {"0", "Fiyat 0'dan büyük olmalı."},
        {"0,00", "Fiyat 0'dan büyük olmalı."},
        {"100.000,01", "Fiyat çok yüksek."},
        {"100.000,00", std::nullopt},
        {"0,01", std::nullopt},
        {"12,5", std::nullopt},
        {"on iki", "Geçerli bir TL tutarı girin."},
        {"", "Geçerli bir TL tutarı girin."},
    };
    for (const auto& [text, message] : cases) {
        // Whole optionals are compared, so a missing message fails the row just as an unexpected
        // one does.
        const std::optional<QString> expected = message ? std::optional<QString>(q(*message)) : std::nullopt;
        EXPECT_EQ(priceProblem(q(text)), expected) << text;
    }
}

TEST_F(MarketplaceRulesTest, CommonProductsFilterByFoldedNamesAndPatchOnlyTheDoneConnections)
{
    // Connection a may change prices and b may not. One kofte entry has a label but no provider,
    // the other a provider but no label. Of the products, cay alone carries matched false; the
    // others have no such field and count as matched.
    const Json answer = parseJson(R"({
        "connections":[{"connectionId":"a","provider":"UBER_EATS","capabilities":{"prices":true}},
                       {"connectionId":"b","provider":"MIGROS_YEMEK","capabilities":{"prices":false}}],
        "products":[
            {"key":"kofte","name":"Izgara Köfte","entries":[
                {"connectionId":"a","label":"Kadıköy","active":true,"priceKurus":28000},
                {"connectionId":"b","provider":"MIGROS_YEMEK","active":false,"holdUntil":"UNTIL_DAY_END","priceKurus":28500}]},
            {"key":"cay","name":"ÇAY","matched":false,"entries":[{"connectionId":"a","active":true}]},
            {"key":"sis","name":"Tavuk Şiş","entries":[]},
            {"key":"ispanak","name":"Ispanaklı Börek","entries":[{"connectionId":"b","active":false}]}]})");
    struct Case {
        const char* search;
        std::vector<QString> matched;
        std::vector<QString> unmatched;
    };
    // The search applies to both lists while each product stays in its own: "cay" finds ÇAY among
    // the unmatched, and "yok" empties both. Results keep the order of the answer.
    const std::vector<Case> cases = {
        {"", {q("kofte"), q("sis"), q("ispanak")}, {q("cay")}},
        {"kofte", {q("kofte")}, {}},
        {"ÇAY", {}, {q("cay")}},
        {"cay", {}, {q("cay")}},
        {"şiş", {q("sis")}, {}},
        {"ispanak", {q("ispanak")}, {}}, // i finds I (dotless)
        {"IZGARA", {q("kofte")}, {}},
        {"yok", {}, {}},
    };
    for (const Case& c : cases) {
        const CommonProductLists lists = commonProductLists(answer, q(c.search));
        std::vector<QString> matched;
        std::vector<QString> unmatched;
        for (const Json& p : lists.matched)
            matched.push_back(textAt(p, "key"));
        for (const Json& p : lists.unmatched)
            unmatched.push_back(textAt(p, "key"));
        EXPECT_EQ(matched, c.matched) << c.search;
        EXPECT_EQ(unmatched, c.unmatched) << c.search;
    }

    const Json& kofte = answer["products"][0];
    // One entry is active and the other is not, so there is no single answer and the optional is
    // empty.
    EXPECT_EQ(commonProductActive(kofte), std::nullopt) << "mixed";
    EXPECT_EQ(commonProductActive(answer["products"][1]), true);
    EXPECT_EQ(commonProductActive(answer["products"][2]), false) << "no entries";
    EXPECT_TRUE(commonProductCanPrice(answer, kofte["entries"][0]));
    EXPECT_FALSE(commonProductCanPrice(answer, kofte["entries"][1]));
    // An entry whose connection is not in the answer has no known capabilities, so its price
    // cannot be changed.
    EXPECT_FALSE(commonProductCanPrice(answer, Json {{"connectionId", "gone"}}));
    // The entry's label comes first; without one, the provider's display name stands in, as the
    // next check shows.
    EXPECT_EQ(commonProductPriceText(kofte["entries"][0]), q("Kadıköy ₺280,00"));
    EXPECT_EQ(commonProductPriceText(kofte["entries"][1]), q("Migros Yemek ₺285,00"));
    // The "until" field goes out only when a product is taken off sale and the second argument is
    // true. Putting a product on sale drops it, even with that argument true.
    EXPECT_EQ(marketplaceProductStatusBody(false, true).dump(), R"({"active":false,"until":"UNTIL_DAY_END"})");
    EXPECT_EQ(marketplaceProductStatusBody(false, false).dump(), R"({"active":false})");
    EXPECT_EQ(marketplaceProductStatusBody(true, true).dump(), R"({"active":true})");

    // Only connection b is listed as done, so only its entry takes the patch. The counts are
    // worked out again from the entries: a was already active and b now is, which makes 2 of 2.
    const Json patched = patchCommonProduct(answer, q("kofte"), {q("b")}, Json {{"active", true}, {"holdUntil", nullptr}});
    const Json& entry = patched["products"][0]["entries"][1];
    EXPECT_EQ(entry["active"], true);
    EXPECT_FALSE(entry.contains("holdUntil")) << "a null field is removed";
    EXPECT_EQ(patched["products"][0]["onSaleCount"], 2);
    EXPECT_EQ(patched["products"][0]["totalCount"], 2);
    // Compared with an object that holds nothing but the two counts, which shows that the text
    // depends on them and not on the entries.
    EXPECT_EQ(marketplaceOnSaleText(patched["products"][0]), marketplaceOnSaleText(Json {{"onSaleCount", 2}, {"totalCount", 2}}));
}

TEST_F(MarketplaceRulesTest, ClosureAcrossADayBoundaryInIstanbulTime)
{
    // 20:30 UTC is 23:30 in Istanbul: same UTC day, but the next Istanbul day.
    EXPECT_EQ(marketplaceDayTimeText(q("2025-05-18T20:30:00Z")), q("18 May Paz 23:30"));
    // One hour after the line above, 21:30 UTC is 00:30 in Istanbul, so both the date and the
    // weekday move on.
    EXPECT_EQ(marketplaceDayTimeText(q("2025-05-18T21:30:00Z")), q("19 May Pzt 00:30"));
    EXPECT_EQ(marketplaceDayTimeText(q("dün")), q("—"));
    // 06:00 and 20:59 UTC are 09:00 and 23:59 on the same Istanbul day, so the day is written
    // once.
    const Json sameDay = {{"startsAt", "2025-05-18T06:00:00.000Z"}, {"endsAt", "2025-05-18T20:59:00.000Z"}};
    EXPECT_EQ(marketplaceClosureRangeText(sameDay), q("18 May Paz 09:00 – 23:59"));
    const Json pastMidnight = {{"startsAt", "2025-05-18T20:00:00.000Z"}, {"endsAt", "2025-05-18T22:00:00.000Z"}};
    EXPECT_EQ(marketplaceClosureRangeText(pastMidnight), q("18 May Paz 23:00 – 19 May Pzt 01:00")) << "one UTC day, two Istanbul days";
    const Json longer = {{"startsAt", "2025-05-18T06:00:00Z"}, {"endsAt", "2025-05-20T09:00:00Z"}};
    EXPECT_EQ(marketplaceClosureRangeText(longer), q("18 May Paz 09:00 – 20 May Sal 12:00"));
    // One unreadable end turns the whole range into a dash, although the other end is valid.
    EXPECT_EQ(marketplaceClosureRangeText(Json {{"startsAt", "x"}, {"endsAt", "2025-05-20T09:00:00Z"}}), q("—"));

    // Defaults: the next quarter hour strictly after now, for 24 hours, in Istanbul days.
    const MarketplaceClosureDefaults late = marketplaceClosureDefaults(utc("2025-05-18T20:50:00Z")); // 23:50
    // From 23:50 the next quarter hour is midnight, so the start falls on the 19th and the end, 24
    // hours later, on the 20th.
    EXPECT_EQ(late.startDay, QDate(2025, 5, 19));
    EXPECT_EQ(late.startClock, q("00:00"));
    EXPECT_EQ(late.endDay, QDate(2025, 5, 20));
    EXPECT_EQ(late.endClock, q("00:00"));
    // 14:00 is itself a quarter hour and still moves on to 14:15, the same start that 14:07 gives
    // below.
    const MarketplaceClosureDefaults onTheHour = marketplaceClosureDefaults(utc("2025-05-18T11:00:00Z")); // 14:00
    EXPECT_EQ(onTheHour.startClock, q("14:15"));
    EXPECT_EQ(onTheHour.startDay, QDate(2025, 5, 18));
    EXPECT_EQ(marketplaceClosureDefaults(utc("2025-05-18T11:07:00Z")).startClock, q("14:15"));
    // 21:10 UTC is ten past midnight in Istanbul, so today is already the 19th.
    EXPECT_EQ(istanbulToday(utc("2025-05-18T21:10:00Z")), QDate(2025, 5, 19));

    const QStringList times = marketplaceClosureTimeOptions();
    // 24 hours of four quarters make 96 entries, and 23:59 after 23:45 is the 97th.
    EXPECT_EQ(times.size(), 97);
    EXPECT_EQ(times.last(), q("23:59"));
    EXPECT_EQ(times[times.size() - 2], q("23:45"));
    // The way back from Istanbul time: 23:59 less three hours is 20:59 UTC, written with
    // milliseconds and a Z.
    EXPECT_EQ(istanbulIso(QDate(2025, 5, 18), q("23:59")), q("2025-05-18T20:59:00.000Z"));
}

TEST_F(MarketplaceRulesTest, ClosureChecksInOrder)
{
    // 14:00 in Istanbul. The start used in the cases is that day's midnight, so it already lies in
    // the past.
    const QDateTime now = utc("2025-05-18T11:00:00Z");
    const QString today = istanbulIso(QDate(2025, 5, 18), q("00:00"));
    struct Case {
        QString end;
        int chosen;
        QString start;
        std::optional<QString> problem;
    };
    // The first problem found is the one reported: an end on 17 May is both before the start and
    // past, and gets the start message. An end equal to the start is refused too. 13:00 lies after
    // the start but an hour before now. From 18 May to 2 July is 13 + 30 + 2 = 45 days, which is
    // allowed; a quarter hour more is not.
    const std::vector<Case> cases = {
        {istanbulIso(QDate(2025, 5, 19), q("10:00")), 0, today, mpText(q("closureNoMarketplace"))},
        {today, 1, today, mpText(q("closureEndBeforeStart"))},
        {istanbulIso(QDate(2025, 5, 17), q("10:00")), 1, today, mpText(q("closureEndBeforeStart"))},
        {istanbulIso(QDate(2025, 5, 18), q("13:00")), 1, today, mpText(q("closureEndPassed"))},
        {istanbulIso(QDate(2025, 7, 2), q("00:00")), 1, today, std::nullopt}, // exactly 45 days
        {istanbulIso(QDate(2025, 7, 2), q("00:15")), 1, today, q("Bir kapanış en çok 45 gün sürebilir.")},
        {istanbulIso(QDate(2025, 5, 18), q("23:59")), 2, today, std::nullopt}, // a start in the past is fine
    };
    for (const Case& c : cases)
        EXPECT_EQ(marketplaceClosureProblem(c.end, c.chosen, c.start, now), c.problem) << c.end.toStdString();

    const std::vector<QString> listed = {q("a"), q("b")};
    // Choosing all the listed connections leaves connectionIds out, and a note of blanks is left
    // out as well. The second call picks one of two, so the id is sent, and its note is trimmed.
    EXPECT_EQ(marketplaceClosureBody(q("S"), q("E"), listed, {q("a"), q("b")}, q("   ")).dump(), R"({"startsAt":"S","endsAt":"E"})");
    EXPECT_EQ(marketplaceClosureBody(q("S"), q("E"), listed, {q("b")}, q(" Bakım ")).dump(),
              R"({"startsAt":"S","endsAt":"E","connectionIds":["b"],"note":"Bakım"})");
}

// A week of opening hours, each case one row: the cloud's rows, the limit, and what the week
// reads as and what its check says.
TEST(WorkingWeekTable, ReadSummaryAndCheck)
{
    struct Case {
        const char* name;
        const char* wire;
        int slotsPerDay;
        const char* summary;
        std::optional<const char*> problem;
    };
    // Completes the array that each case's wire text opens with Monday: it starts with a comma and
    // ends with the closing bracket. Tuesday has an empty slot list and the other days have none,
    // and both forms must read as closed.
    const char* closedRest = R"(,{"day":"TUESDAY","open":false,"slots":[]},{"day":"WEDNESDAY","open":false},{"day":"THURSDAY","open":false},
        {"day":"FRIDAY","open":false},{"day":"SATURDAY","open":false},{"day":"SUNDAY","open":false}])";
    const std::string rest = closedRest;
    const std::string tail = " · Sal Kapalı · Çar Kapalı · Per Kapalı · Cum Kapalı · Cmt Kapalı · Paz Kapalı";
    // A closing time earlier than the opening runs into the next day: 18:00–01:00 lasts until hour
    // 25 and so covers 20:00, while 22:00–02:00 does not touch a span of 10:00–14:00. Spans that
    // merely touch are fine. The summary keeps the slots in the order given, even when the check
    // refuses them, and a day marked open without slots reads as closed but is still a problem.
    const std::vector<Case> cases = {
        {"overnight span past midnight", R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"18:00","closesAt":"02:00"}]})", 1, "Pzt 18:00–02:00",
         std::nullopt},
        {"closed day keeps its slots", R"([{"day":"MONDAY","open":false,"slots":[{"opensAt":"10:00","closesAt":"22:00"}]})", 1, "Pzt Kapalı",
         std::nullopt},
        {"two spans on one day",
         R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"14:00"},{"opensAt":"17:00","closesAt":"23:30"}]})", 2,
         "Pzt 10:00–14:00, 17:00–23:30", std::nullopt},
        {"spans that touch",
         R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"14:00"},{"opensAt":"14:00","closesAt":"22:00"}]})", 2,
         "Pzt 10:00–14:00, 14:00–22:00", std::nullopt},
        {"overlapping spans",
         R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"15:00"},{"opensAt":"14:00","closesAt":"22:00"}]})", 2,
         "Pzt 10:00–15:00, 14:00–22:00", "Pazartesi: aralıklar çakışıyor."},
        {"overnight then a later span",
         R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"18:00","closesAt":"01:00"},{"opensAt":"20:00","closesAt":"23:00"}]})", 2,
         "Pzt 18:00–01:00, 20:00–23:00", "Pazartesi: aralıklar çakışıyor."},
        {"overnight span after a morning one",
         R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"22:00","closesAt":"02:00"},{"opensAt":"10:00","closesAt":"14:00"}]})", 2,
         "Pzt 22:00–02:00, 10:00–14:00", std::nullopt},
        {"two spans over the limit",
         R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"14:00"},{"opensAt":"17:00","closesAt":"22:00"}]})", 1,
         "Pzt 10:00–14:00, 17:00–22:00", "Pazartesi: günde en çok 1 aralık olabilir."},
        {"open without a span", R"([{"day":"MONDAY","open":true,"slots":[]})", 1, "Pzt Kapalı", "Pazartesi: açık güne saat girilmeli."},
        {"whole day", R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"00:00","closesAt":"23:59"}]})", 1, "Pzt Tüm gün", std::nullopt},
        {"same opening and closing", R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"09:00","closesAt":"09:00"}]})", 1, "Pzt 09:00–09:00",
         "Pazartesi: açılış ve kapanış aynı olamaz."},
        {"24:00 is no clock", R"([{"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"24:00"}]})", 1, "Pzt 10:00–24:00",
         "Pazartesi: saat SS:DD biçiminde olmalı."},
    };
    for (const Case& c : cases) {
        const WorkingWeek week = workingWeekFrom(parseJson(std::string(c.wire) + rest));
        // Closed days stay in the week as entries of their own, so seven days come back in each
        // case.
        ASSERT_EQ(week.size(), 7u) << c.name;
        EXPECT_EQ(workingWeekSummary(week), q(c.summary) + QString::fromStdString(tail)) << c.name;
        // The table holds plain text or nothing; converting it lets one comparison cover both the
        // message and its absence.
        const std::optional<QString> expected = c.problem ? std::optional<QString>(q(*c.problem)) : std::nullopt;
        EXPECT_EQ(workingHoursProblem(week, c.slotsPerDay), expected) << c.name;
    }
}
