// The sales statement's query, paging, export request, figures and labels, and the statement
// page's tabs: pure functions over the cloud's answers.

#include "base/staff_access.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"
#include "domain/statements/balance_statement.h"
#include "domain/statements/sales_model.h"
#include "domain/statements/sales_query.h"
#include "domain/statements/sales_summary.h"
#include "domain/statements/statement_tabs.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

// Fills in the parts of a selection that the tests vary and leaves limit, offset, days and day
// texts as a fresh SalesQuery has them, so whatever else shows up in an expected query comes from
// those defaults. A test that needs more sets the fields on the returned copy.
SalesQuery selection(const char* period, QStringList sources = {}, QStringList groups = {})
{
    SalesQuery query;
    query.period = q(period);
    query.sources = std::move(sources);
    query.paymentGroups = std::move(groups);
    return query;
}

// Builds the smallest answer the paging code reads. The total is given separately from the ids, so
// a page can claim more orders than it lists: page({"b", "c", "d", "e"}, 7) holds four rows out of
// seven.
Json page(std::initializer_list<const char*> ids, qint64 total)
{
    // Starting from an explicit array keeps an empty id list a JSON array; a default Json would
    // stay null and the empty page would no longer look like a page.
    Json items = Json::array();
    for (const char* id : ids)
        items.push_back({{"id", id}, {"displayCode", std::string("K-") + id}});
    return {{"orders", {{"items", items}, {"total", total}}}};
}

} // namespace

TEST(SalesQuery, FirstRequestOfANewTabIsExactlyTheDefault)
{
    // The contracts' default limit is 100 unless the asset says otherwise.
    OrderSiteContracts::use(Json::object());
    // Empty sources and payment groups leave their parts out altogether, while channels and
    // paymentDetail are sent even for an untouched selection.
    EXPECT_EQ(salesPath(salesQuery(selection("TODAY"))),
              q("/statements/sales?period=TODAY&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0"));
}

TEST(SalesQuery, PartsFollowTheSelectionInTheirOrder)
{
    // The contracts in use are shared by the whole test program and outlive a test, so a test that
    // expects limit=100 puts the empty ones in place first.
    OrderSiteContracts::use(Json::object());
    // The codes are given in an order that is not alphabetical, so the expected
    // sources=UBER_EATS,TABLE shows that the order of choosing is kept.
    SalesQuery custom = selection("CUSTOM", {q("UBER_EATS"), q("TABLE")}, {q("CASH"), q("MEAL_CARD_DOOR")});
    custom.custom = DayRange {QDate(2024, 3, 1), QDate(2024, 3, 31)};
    custom.offset = 200;

    // Day texts and a DayRange with other dates are both set here. The 2023 days must not appear
    // in the query, and the explicit limit of 1 must replace the default of 100.
    SalesQuery texts = selection("CUSTOM");
    texts.from = q("2024-02-01");
    texts.to = q("2024-02-10");
    texts.custom = DayRange {QDate(2023, 1, 1), QDate(2023, 1, 2)}; // the texts win
    texts.limit = 1;

    SalesQuery fixed = selection("THIS_MONTH", {q("UBER_EATS")});
    fixed.custom = DayRange {QDate(2024, 3, 1), QDate(2024, 3, 31)}; // no dates outside "CUSTOM"

    // The last case is a CUSTOM period with neither texts nor days: the from and to parts are then
    // left out rather than sent empty.
    const std::pair<SalesQuery, const char*> cases[] = {
        {custom, "period=CUSTOM&from=2024-03-01&to=2024-03-31&sources=UBER_EATS,TABLE&channels=DELIVERY,TABLE&paymentDetail=1"
                 "&paymentGroups=CASH,MEAL_CARD_DOOR&limit=100&offset=200"},
        {texts, "period=CUSTOM&from=2024-02-01&to=2024-02-10&channels=DELIVERY,TABLE&paymentDetail=1&limit=1&offset=0"},
        {fixed, "period=THIS_MONTH&sources=UBER_EATS&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0"},
        {selection("CUSTOM"), "period=CUSTOM&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0"},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(salesQuery(query), q(expected));
}

// Values are percent-encoded one by one before they are joined. The comma between two list values
// stays plain, while the comma inside "A,B" becomes %2C, so the list still reads as two sources
// and not three.
TEST(SalesQuery, ValuesWithReservedCharactersCannotChangeTheQuery)
{
    OrderSiteContracts::use(Json::object());
    // A typed day, a code of the contracts' lists: whatever they hold stays inside its own part.
    SalesQuery typed = selection("CUSTOM", {q("UBER_EATS&limit=5000"), q("A,B")}, {q("CASH#x")});
    typed.from = q("2024-01-01&offset=9");
    // The trailing space is not trimmed; it must come out as %20.
    typed.to = q("2024-01-02 ");
    const QString query = salesQuery(typed);
    EXPECT_EQ(query, q("period=CUSTOM&from=2024-01-01%26offset%3D9&to=2024-01-02%20&sources=UBER_EATS%26limit%3D5000,A%2CB"
                       "&channels=DELIVERY,TABLE&paymentDetail=1&paymentGroups=CASH%23x&limit=100&offset=0"));
    // The parts are period, from, to, sources, channels, paymentDetail, paymentGroups, limit and
    // offset. A raw & in one of the values would raise this count.
    EXPECT_EQ(query.split(u'&').size(), 9); // nine parts, as without the reserved characters
    // The restaurant id is a single path segment, so its slashes and question mark are encoded.
    // The query handed in as second argument is already built and is appended as it stands.
    EXPECT_EQ(restaurantStatementPath(q("rest/../1?x"), q("period=ALL&payment=ALL")),
              q("/statements/restaurants/rest%2F..%2F1%3Fx?period=ALL&payment=ALL"));
}

TEST(SalesQuery, DefaultLimitComesFromTheContracts)
{
    // A selection without its own limit takes SALES_DEFAULT_LIMIT from the sales section, so both
    // the limit sent and the page size follow the asset.
    OrderSiteContracts::use({{"sales", {{"SALES_DEFAULT_LIMIT", 50}}}});
    EXPECT_TRUE(salesQuery(selection("TODAY")).endsWith(q("&limit=50&offset=0")));
    // Goes back to the empty contracts, because a later test in the same process would otherwise
    // build its queries with limit=50.
    OrderSiteContracts::use(Json::object());
}

TEST(SalesQuery, RangeOfAtMostTheAllowedDays)
{
    OrderSiteContracts::use(Json::object());
    // Both end days count, and 2024 is a leap year, so this range is exactly as long as the
    // default limit allows.
    EXPECT_EQ(salesRangeProblem({QDate(2024, 1, 1), QDate(2024, 12, 31)}), std::nullopt); // 366 days
    // One day longer than the range above, 367 days, and the result is the message to show instead
    // of nullopt.
    EXPECT_EQ(salesRangeProblem({QDate(2024, 1, 1), QDate(2025, 1, 1)}), q("En fazla 1 yıl seçebilirsiniz."));
    OrderSiteContracts::use({{"sales", {{"STATEMENT_MAX_RANGE_DAYS", 31}}}});
    // With the limit at 31, 1 March to 1 April counts 32 days and is refused; the next range,
    // ending on 31 March, counts 31 and passes.
    EXPECT_EQ(salesRangeProblem({QDate(2024, 3, 1), QDate(2024, 4, 1)}), q("En fazla 1 yıl seçebilirsiniz."));
    EXPECT_EQ(salesRangeProblem({QDate(2024, 3, 1), QDate(2024, 3, 31)}), std::nullopt);
    OrderSiteContracts::use(Json::object());
}

// The bodies are compared as dumped text, so the order of the keys is part of what is checked.
// Json keeps keys in the order they were added, which means that moving an assignment in the body
// builders changes the result.
TEST(SalesQuery, ExportBodyCarriesTheSelectionInTheCloudsOrder)
{
    // The empty source list leaves no "sources" key behind, not even an empty array.
    const Json custom = salesExportBody(q("rest-1"), q("CUSTOM"), DayRange {QDate(2024, 3, 1), QDate(2024, 3, 7)}, {}, {q("CASH")});
    EXPECT_EQ(custom.dump(), R"({"kind":"SALES","id":"rest-1","period":"CUSTOM","from":"2024-03-01","to":"2024-03-07",)"
                             R"("channels":["DELIVERY","TABLE"],"paymentDetail":true,"paymentGroups":["CASH"]})");
    // A range left over from an earlier choice is passed along with TODAY, and its days must not
    // reach the body.
    const Json today = salesExportBody(q("rest-1"), q("TODAY"), DayRange {QDate(2024, 3, 1), QDate(2024, 3, 7)}, {q("TABLE")}, {});
    EXPECT_EQ(today.dump(), R"({"kind":"SALES","id":"rest-1","period":"TODAY","sources":["TABLE"],"channels":["DELIVERY","TABLE"],)"
                            R"("paymentDetail":true})");
    // The balance export sends "payment":"ALL" ahead of the days, and without a range it ends
    // there.
    EXPECT_EQ(balanceExportBody(q("rest-1"), q("CUSTOM"), DayRange {QDate(2024, 3, 5), QDate(2024, 3, 9)}).dump(),
              R"({"kind":"RESTAURANT","id":"rest-1","period":"CUSTOM","payment":"ALL","from":"2024-03-05","to":"2024-03-09"})");
    EXPECT_EQ(balanceExportBody(q("rest-1"), q("ALL"), std::nullopt).dump(), R"({"kind":"RESTAURANT","id":"rest-1","period":"ALL","payment":"ALL"})");
}

TEST(SalesQuery, FilterLabelsAndWords)
{
    OrderSiteContracts::use(Json::object());
    // salesFilterLabel gets the words for the codes through this function, so the label's shape is
    // tested together with the real channel words.
    const auto channel = [](const QString& code) { return channelLabel(code); };
    // The label has three shapes: "Tümü" for an empty selection, the word itself for one code, and
    // a count from two codes up.
    EXPECT_EQ(salesFilterLabel(q("Kanal"), {}, channel), q("Kanal: Tümü"));
    EXPECT_EQ(salesFilterLabel(q("Kanal"), {q("UBER_EATS")}, channel), q("Kanal: Trendyol Go"));
    EXPECT_EQ(salesFilterLabel(q("Kanal"), {q("UBER_EATS"), q("TABLE"), q("MANUAL")}, channel), q("Kanal: 3 seçili"));
    // A filter without choices adds neither its title nor a separator, so no filters at all give
    // an empty text.
    EXPECT_EQ(salesFilterWords({}, {}), QString());
    EXPECT_EQ(salesFilterWords({q("TABLE"), q("MANUAL")}, {q("CASH")}), q("Kanal: Salon, Telefon/manuel · Ödeme tipi: Nakit"));
    EXPECT_EQ(salesFilterWords({}, {q("CARD")}), q("Ödeme tipi: Kart (POS)"));
}

TEST(SalesSummary, TilesOfTheSummary)
{
    // The order count of 3 includes the one table check, while the voided checks stand apart from
    // the cancelled orders. That is why the tiles below split the first figure and add up the
    // second.
    const Json summary = {
        {"totals", {{"grossKurus", 10000}, {"orderCount", 3}, {"cancelledCount", 2}, {"cancelledKurus", 4500}}},
        {"table", {{"checkCount", 1}, {"voidedCheckCount", 2}}},
    };
    const auto tiles = salesTiles(summary, std::nullopt);
    // An ASSERT, because the lines after it index the tiles and would read past the end if there
    // were fewer.
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].key, q("sales-tile-gross"));
    EXPECT_EQ(tiles[0].value, q("100,00 ₺"));
    EXPECT_EQ(tiles[0].caption, QString()); // the previous period has not arrived
    EXPECT_EQ(tiles[1].value, q("3"));
    // 3 sales less 1 check leaves 2 orders.
    EXPECT_EQ(tiles[1].caption, q("2 sipariş · 1 adisyon"));
    // 10000 kuruş over 3 sales is 3333.33, shown as 33,33 ₺.
    EXPECT_EQ(tiles[2].value, q("33,33 ₺"));
    // 2 cancelled orders and 2 voided checks make 4; the caption names the voided checks
    // separately.
    EXPECT_EQ(tiles[3].value, q("4"));
    EXPECT_EQ(tiles[3].caption, q("45,00 ₺ · 2 adisyon iptali"));

    // No percentage can be formed against a previous gross of 0, so the amount itself is shown.
    // Against 5000 the gross of 10000 is up by 5000, which is +100%.
    EXPECT_EQ(salesTiles(summary, 0)[0].caption, q("Önceki dönem: 0,00 ₺"));
    EXPECT_EQ(salesTiles(summary, 5000)[0].caption, q("Önceki döneme göre +100%"));

    // An answer without a table section must not produce an "adisyon" part in any caption, and the
    // missing cancelledCount is simply not mentioned.
    const Json plain = {{"totals", {{"grossKurus", 5}, {"orderCount", 2}, {"cancelledKurus", 0}}}};
    const auto plainTiles = salesTiles(plain, std::nullopt);
    EXPECT_EQ(plainTiles[1].caption, q("2 sipariş"));
    EXPECT_EQ(plainTiles[2].value, q("0,03 ₺")); // 2.5 kuruş rounds away from zero
    EXPECT_EQ(plainTiles[3].caption, q("0,00 ₺"));

    const Json seven = {{"totals", {{"orderCount", 7}}}, {"table", {{"checkCount", 3}}}};
    EXPECT_EQ(salesTiles(seven, std::nullopt)[1].caption, q("4 sipariş · 3 adisyon"));
}

TEST(SalesSummary, AverageRoundsHalvesAwayFromZero)
{
    // The pairs cover halves in both directions (5/2 gives 3, -5/2 gives -3), values just below a
    // half, a count of 0 that gives 0 instead of dividing, and the largest qint64, where adding
    // half the divisor carelessly could overflow.
    const std::tuple<qint64, qint64, qint64> cases[] = {
        {10000, 3, 3333}, {5, 2, 3},  {7, 2, 4},   {1, 3, 0},   {2, 3, 1},
        {-5, 2, -3},      {-1, 3, 0}, {-2, 3, -1}, {100, 0, 0}, {std::numeric_limits<qint64>::max(), 1, std::numeric_limits<qint64>::max()},
    };
    for (const auto& [gross, count, expected] : cases)
        EXPECT_EQ(salesAverageKurus(gross, count), expected) << gross << "/" << count;
}

TEST(SalesSummary, FactsSideLinesAndLabels)
{
    // The group list deliberately holds a bare 5 between two objects and one amount given as text,
    // the shapes a careless reader would trip over.
    const Json summary = {
        {"range", {{"fromDate", "2025-03-05"}, {"toDate", "2025-03-05"}}},
        {"paymentDetail", {{"groups", {{{"group", "CASH"}, {"amountKurus", 100}}, 5, {{"group", "CARD"}, {"amountKurus", "250"}}}}}},
        {"orders", {{"items", Json::array()}, {"total", 0}}},
    };
    const SalesFacts facts = SalesFacts::of(summary);
    // A single day means that fromDate and toDate are equal and filled; two empty texts are equal
    // as well but do not count, as checked further down.
    EXPECT_TRUE(facts.singleDay);
    EXPECT_FALSE(facts.multiDay);
    EXPECT_TRUE(facts.empty);
    // The bare 5 is skipped without ending the reading, so CARD after it is still found.
    EXPECT_EQ(facts.groupCodes, (QStringList {q("CASH"), q("CARD")}));
    // The amount arrived as the text "250" and is read as a number; a group that is not listed
    // gives 0.
    EXPECT_EQ(groupAmount(facts.groupRows, q("CARD")), 250);
    EXPECT_EQ(groupAmount(facts.groupRows, q("ONLINE")), 0);
    EXPECT_FALSE(SalesFacts::of({{"range", {{"fromDate", ""}, {"toDate", ""}}}}).singleDay);
    EXPECT_TRUE(SalesFacts::of({{"range", {{"fromDate", "2025-03-01"}, {"toDate", "2025-03-05"}}}}).multiDay);
    // One voided check is enough for the period to count as not empty, although nothing was sold.
    EXPECT_FALSE(SalesFacts::of({{"table", {{"checkCount", 0}, {"voidedCheckCount", 1}}}}).empty);

    // Counts share the first line and the discount gets its own, written with a real minus sign.
    // Figures that are zero or missing leave no trace, as the next check shows.
    EXPECT_EQ(salesSideLines({{"rejectedCount", 2}, {"pendingCount", 1}, {"discountKurus", 750}}),
              (QStringList {q("Reddedilen: 2 · Onay bekleyen: 1"), q("Site indirimi: −7,50 ₺")}));
    EXPECT_EQ(salesSideLines({{"returnedCount", 0}}), QStringList());

    EXPECT_EQ(salesOutcomeLabel(q("CANCELLED")), q("İptal"));
    // An unknown outcome gives an empty text, so callers have to cope with having no label.
    EXPECT_EQ(salesOutcomeLabel(q("LOST")), QString());
    EXPECT_EQ(salesFulfillmentLabel(q("CUSTOMER_PICKUP")), q("Gel-al"));
    // The cloud's time is UTC and is shown three hours later, in local time: 09:07Z becomes 12:07.
    EXPECT_EQ(salesOrderTime({{"createdAt", "2025-03-05T09:07:00Z"}}), q("05.03 12:07"));
    EXPECT_EQ(salesOrderTime(Json::object()), q("—"));
    EXPECT_EQ(salesOrderChannel({{"source", "UBER_EATS"}, {"storeName", "Trendyol Go Kadıköy"}}), q("Trendyol Go · Trendyol Go Kadıköy"));
    // A source without a known word falls back to "Diğer", and an empty store name adds no
    // separator.
    EXPECT_EQ(salesOrderChannel({{"source", "NEW_APP"}, {"storeName", ""}}), q("Diğer"));
    EXPECT_EQ(salesDayLabel(q("2025-03-05")), q("05.03.2025 Çarşamba"));
    // Text that is not a date comes back unchanged instead of turning into an empty label.
    EXPECT_EQ(salesDayLabel(q("dün")), q("dün"));

    OrderSiteContracts::use({{"sales", {{"SALES_OUTCOME_LABELS", {{"DELIVERED", "Tamam"}}}}}});
    EXPECT_EQ(salesOutcomeLabel(q("DELIVERED")), q("Tamam"));
    EXPECT_EQ(salesOutcomeLabel(q("CANCELLED")), QString()); // the asset's map replaces the built-in one
    OrderSiteContracts::use(Json::object());
}

TEST(SalesPaging, FurtherPagesKeepEachOrderOnce)
{
    // The pages keep the rows fetched after the first page, while the first page's ids are handed
    // in with each append. A row is taken only if it is neither in that set nor already kept.
    SalesOrderPages pages;
    pages.startKey(q("k1"));
    const SalesOrderIds firstPage {"a", "b", "c"};
    // New orders arrived at the top: the next page starts with rows already shown.
    EXPECT_EQ(pages.append(page({"b", "c", "d", "e"}, 7), firstPage), 2);
    // "e" is kept from the page before, so only "f" and "g" are added and the kept rows are d, e,
    // f, g.
    EXPECT_EQ(pages.append(page({"e", "f", "g"}, 7), firstPage), 2);
    ASSERT_EQ(pages.rows().size(), 4u);
    EXPECT_EQ(textAt(pages.rows()[3], "id"), q("g"));
    // 4 and 3 rows arrived, of which 4 were kept. Continuing from the kept count would ask for
    // rows the server has already sent.
    EXPECT_EQ(pages.fetched(), 7); // where the next page starts, repeats included
    EXPECT_EQ(pages.total(), 7);
    // Fetching as many rows as the total does not end the paging; the empty page further down
    // does.
    EXPECT_FALSE(pages.exhausted());

    // Rows without an id cannot be told apart and are all kept; an empty page ends the paging.
    Json anonymous = {{"orders", {{"items", {{{"displayCode", "X"}}, {{"displayCode", "X"}}, 3}}, {"total", 9}}}};
    // The two rows without an id are both taken although they are equal; the bare 3 is no order
    // and is left out.
    EXPECT_EQ(pages.append(std::move(anonymous), firstPage), 2);
    EXPECT_EQ(pages.append(page({}, 9), firstPage), 0);
    EXPECT_TRUE(pages.exhausted());

    // A first page read again that now holds "d" shows it there only.
    pages.dropIds({"d", "zzz"});
    // Four rows with ids and two without, less "d". The unknown "zzz" is ignored.
    EXPECT_EQ(pages.rows().size(), 5u);
    EXPECT_EQ(textAt(pages.rows()[0], "id"), q("e"));
    EXPECT_EQ(pages.append(page({"d"}, 9), firstPage), 1); // no longer kept, so taken again

    // A different key throws away the kept rows and the offset together, so rows of one selection
    // cannot turn up under another.
    pages.startKey(q("k2"));
    EXPECT_TRUE(pages.rows().empty());
    EXPECT_EQ(pages.fetched(), 0);
    // An answer of the wrong shape adds nothing and does not throw.
    EXPECT_EQ(pages.append(Json("not an answer"), firstPage), 0);
}

TEST(StatementTabs, WhoSeesWhichTab)
{
    using T = StatementTab;
    // The expected tabs are compared as vectors, so their order is checked along with who sees
    // them.
    const std::vector<T> all {T::sales, T::fees, T::balance};
    EXPECT_EQ(statementTabsFor(StaffAccess::owner()), all);
    EXPECT_EQ(statementTabsFor(StaffAccess(RestaurantStaffRole::manager)), all);
    EXPECT_EQ(statementTabsFor(StaffAccess(RestaurantStaffRole::viewer)), std::vector<T> {T::sales});
    EXPECT_EQ(statementTabsFor(StaffAccess(RestaurantStaffRole::waiter)), std::vector<T> {T::sales});
    // Without a member's access no finances are shown.
    EXPECT_EQ(statementTabsFor(std::nullopt), std::vector<T> {T::sales});

    // The remembered tab is stored per user; an empty user id falls back to the owner's key, so
    // the key never ends in a bare dot.
    EXPECT_EQ(statementTabKey(q("user-7")), q("statement.tab.user-7"));
    EXPECT_EQ(statementTabKey(QString()), q("statement.tab.owner"));
    EXPECT_EQ(statementTabFromId(q("balance")), T::balance);
    // Ids are matched exactly, including case. A stored value that does not match gives nullopt,
    // and the caller has to choose a tab itself.
    EXPECT_EQ(statementTabFromId(q("Balance")), std::nullopt);
    EXPECT_EQ(statementTabLabel(T::fees), q("Hizmet bedeli"));
    EXPECT_EQ(statementTabGuideKey(T::balance), q("statementSettlement"));
}

TEST(BalanceStatement, WordsOfMovementsAndOrders)
{
    // Two movement names are reworded from the restaurant's point of view, while "Düzeltme" comes
    // out as it went in.
    EXPECT_EQ(movementLabel(q("Para Alındı")), q("Merkeze ödediğiniz"));
    EXPECT_EQ(movementLabel(q("Para Verildi")), q("Merkezin size ödediği"));
    EXPECT_EQ(movementLabel(q("Düzeltme")), q("Düzeltme"));
    EXPECT_EQ(collectionLabel(q("POS")), q("Kart (POS)"));
    // An unknown collection code reads as not collected, whereas an unknown outcome below gives an
    // empty text.
    EXPECT_EQ(collectionLabel(q("CHEQUE")), q("Tahsilatsız"));
    EXPECT_EQ(balanceOutcomeLabel(q("RETURNED")), q("İade"));
    EXPECT_EQ(balanceOutcomeLabel(q("OPEN")), QString());
}
