/*
 * Tests the order history in both directions: how a query becomes a request path, and how the
 * server's answer is checked before it becomes a page. The query is needed again in the second
 * step, because an answer is accepted only if its offset is the one that query asked for. A
 * refused answer is reported by throwing ApiException.
 */
#include "base/api_exception.h"
#include "domain/order_history.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace core;
using namespace domain;

namespace {

// Fields not set here keep their defaults, which the paths below show as scope ALL without
// filters.
OrderHistoryQuery query(int page, QString search = {})
{
    OrderHistoryQuery q;
    q.page = page;
    q.search = std::move(search);
    return q;
}

// Folds both outcomes into one string so that a table can compare them. Only ApiException is
// caught; another exception would fail the test.
QString rejection(const char* answer, const OrderHistoryQuery& q)
{
    try {
        (void)orderHistoryPage(Json::parse(answer), q, QStringLiteral("rest-1"));
    } catch (const ApiException& error) {
        return error.message();
    }
    return QStringLiteral("accepted");
}

} // namespace

TEST(OrderHistoryQuery, PathsOfPagesAndSearches)
{
    struct Case {
        int page;
        QString search;
        const char* path;
    };
    // The offset is (page - 1) times 10, so page 3 starts at 20, and pages below 1 count as the
    // first. The search is trimmed, and a blank one leaves q out entirely.
    const Case cases[] = {
        {3, {}, "/orders?scope=ALL&limit=10&offset=20"},
        {0, {}, "/orders?scope=ALL&limit=10&offset=0"},
        {-4, {}, "/orders?scope=ALL&limit=10&offset=0"},
        {1, QStringLiteral("   "), "/orders?scope=ALL&limit=10&offset=0"},
        {1, QStringLiteral(" çiğ köfte "), "/orders?scope=ALL&limit=10&offset=0&q=%C3%A7i%C4%9F+k%C3%B6fte"},
        {1, QStringLiteral("a&b=c/d"), "/orders?scope=ALL&limit=10&offset=0&q=a%26b%3Dc%2Fd"},
        {2, QStringLiteral("A-1_b.c~"), "/orders?scope=ALL&limit=10&offset=10&q=A-1_b.c~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.page, c.search).path(), QString::fromUtf8(c.path)) << c.search.toStdString();
}

TEST(OrderHistoryQuery, LongSearchIsCutTo120Characters)
{
    const QString search = QString(130, QLatin1Char('x'));
    const auto params = query(1, search).parameters();
    // Stops here on a wrong size, before params[3] is read.
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[3].first, QStringLiteral("q"));
    EXPECT_EQ(params[3].second, QString(120, QLatin1Char('x')));
}

TEST(OrderHistoryQuery, IstanbulDaysBecomeUtcBoundsAndEveryParameterKeepsItsPlace)
{
    OrderHistoryQuery q;
    q.scope = QStringLiteral("HISTORY");
    q.page = 2;
    q.search = QStringLiteral("ali");
    q.status = QStringLiteral("DELIVERED");
    q.source = QStringLiteral("UBER_EATS");
    // Both days are included and counted in Istanbul time: 1 March starts at 21:00Z on 28
    // February, and the range ends with the last millisecond of 3 March.
    q.fromDate = QDate(2025, 3, 1);
    q.toDate = QDate(2025, 3, 3);
    EXPECT_EQ(utcInstantText(*q.fromInstant()), QStringLiteral("2025-02-28T21:00:00.000Z"));
    EXPECT_EQ(utcInstantText(*q.toInstant()), QStringLiteral("2025-03-03T20:59:59.999Z"));
    EXPECT_EQ(q.path(), QStringLiteral("/orders?scope=HISTORY&limit=10&offset=10&q=ali&from=2025-02-28T21%3A00%3A00.000Z"
                                       "&to=2025-03-03T20%3A59%3A59.999Z&status=DELIVERED&source=UBER_EATS"));

    OrderHistoryQuery same = q;
    EXPECT_EQ(q, same);
    // Equal queries must hash alike, or a QSet could hold the same request twice.
    EXPECT_EQ(qHash(q), qHash(same));
    same.search = QStringLiteral(" ali ");
    EXPECT_EQ(q, same); // the same request on the wire
    same.page = 3;
    EXPECT_FALSE(q == same);
    QSet<OrderHistoryQuery> set {q, same};
    EXPECT_EQ(set.size(), 2);

    OrderHistoryQuery open;
    EXPECT_FALSE(open.fromInstant().has_value());
    EXPECT_FALSE(open.toInstant().has_value());
}

TEST(OrderHistoryPage, RejectsAnswersThatAreNotThePageAskedFor)
{
    const QString invalid = QStringLiteral("Sunucudan geçerli bir liste alınamadı.");
    struct Case {
        const char* answer;
        int page;
        bool accepted;
    };
    // Page 3 expects offset 20, as a number or as numeric text; total must be a real number that
    // is not negative, and items an array.
    const Case cases[] = {
        {R"({"items":[],"total":0,"offset":20})", 3, true},
        {R"({"items":[],"total":0,"offset":"20"})", 3, true},
        {R"({"items":[],"total":0,"offset":0})", 3, false},
        {R"({"items":[],"total":0})", 1, false},
        {R"({"items":[],"total":-1,"offset":0})", 1, false},
        {R"({"items":[],"total":"5","offset":0})", 1, false},
        {R"({"items":{},"total":5,"offset":0})", 1, false},
        {R"([])", 1, false},
        {R"(null)", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rejection(c.answer, query(c.page)), c.accepted ? QStringLiteral("accepted") : invalid) << c.answer;
    try {
        (void)orderHistoryPage(Json(), query(1), QStringLiteral("rest-1"));
        // Without this, a call that does not throw would pass unnoticed.
        FAIL();
    } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_TRUE(error.code().isEmpty());
    }
}

TEST(OrderHistoryPage, KeepsOnlyThisRestaurantsOrdersAndTheCloudsTotal)
{
    // Orders of another restaurant and entries that are not objects are dropped, and the rest keep
    // their order. The total stays 37 as sent, so it must not be taken for the number of items
    // kept.
    const Json answer = Json::parse(R"({"items":[{"id":"a","restaurantId":"rest-1"},{"id":"b","restaurantId":"rest-2"},
        7,{"id":"c","restaurantId":"rest-1"}],"total":37,"offset":0})");
    const auto page = orderHistoryPage(answer, query(1), QStringLiteral("rest-1"));
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0]["id"], "a");
    EXPECT_EQ(page.items[1]["id"], "c");
    EXPECT_EQ(page.total, 37);
}
