/*
 * Drives the paged reads and the idempotent writes of the cloud client against a fake server. A
 * paged read walks a collection by offset, checks what each page says about itself, drops rows
 * whose id it has already returned and gives up on pages that do not add up. A write carries an
 * idempotency key that outlives an unclear outcome, so that a repeat can be recognised, and is
 * forgotten after a definite one or a sign-out. The handlers play the server's part, and the tests
 * then compare the returned rows or errors with the requests the server recorded.
 */
#include "cloud/api.h"

#include "support/fake_cloud.h"
#include "support/api_failure.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

using namespace testing_support;
using core::ApiException;

namespace {

// Rows are numbered by their place in the collection, so an id tells which offset it came from:
// rowsFrom(199, 3) gives r199, r200 and r201.
Json rowsFrom(int first, int count)
{
    Json items = Json::array();
    for (int i = first; i < first + count; ++i)
        items.push_back({{"id", "r" + std::to_string(i)}, {"n", i}});
    return items;
}

/// A collection of `total` rows served in pages as the cloud does.
FakeHandler collection(int total)
{
    // Offset and limit are read from the request and std::stoi throws on an empty text, so a
    // request must carry both to be served.
    return [total](const RecordedRequest& r) {
        const int offset = std::stoi(r.queryValue("offset"));
        const int limit = std::stoi(r.queryValue("limit"));
        // The last page is cut to what is left: of 201 rows, offset 200 gives 1. An offset beyond
        // the total would make the difference negative, so it is raised to 0.
        const int count = std::max(0, std::min(limit, total - offset));
        return FakeResponse::json({{"data", {{"items", rowsFrom(offset, count)}, {"total", total}, {"offset", offset}, {"limit", limit}}}});
    };
}

} // namespace

// Each test gets its own signed-in cloud, so handlers and recorded requests do not carry over.
class ApiPaged : public testing::Test {
protected:
    void SetUp() override { cloud.signIn(); }
    FakeCloud cloud;
};

// The totals sit around the page size. 200 rows must end after one request, without an empty page
// being fetched, and 201 need a second for a single row. 450 take three requests, at offsets 0,
// 200 and 400, and an empty collection still takes one.
TEST_F(ApiPaged, ReadsPagesOfTwoHundredUntilTheTotal)
{
    for (const auto& [total, requests] : std::vector<std::pair<int, int>> {{0, 1}, {200, 1}, {201, 2}, {450, 3}}) {
        SCOPED_TRACE(total);
        // The same cloud serves all four totals, so the requests of the previous round must go
        // before they are counted.
        cloud.server.clearRequests();
        cloud.on("GET", "/customers", collection(total));
        // The caller's own limit and offset must give way to the paging, while the search has to
        // reach every page.
        const std::vector<Json> all = runTask(cloud.api->paged("/customers?search=ali&limit=5&offset=9"));
        ASSERT_EQ(static_cast<int>(all.size()), total);
        // Calling back() on an empty vector is undefined, so the case with no rows skips this
        // check.
        if (total) {
            EXPECT_EQ(all.back()["n"], total - 1);
        }
        const auto sent = cloud.requests("GET", "/customers");
        ASSERT_EQ(static_cast<int>(sent.size()), requests);
        for (int i = 0; i < requests; ++i) {
            EXPECT_EQ(sent[static_cast<std::size_t>(i)].queryValue("offset"), std::to_string(i * 200));
            EXPECT_EQ(sent[static_cast<std::size_t>(i)].queryValue("limit"), "200");
            EXPECT_EQ(sent[static_cast<std::size_t>(i)].query.count("limit"), 1u) << "the caller's limit is replaced";
            EXPECT_EQ(sent[static_cast<std::size_t>(i)].queryValue("search"), "ali");
        }
    }
}

// A bare list has no total to read towards, so one answer is the whole result. The entry 5 is not
// an object and is dropped, which leaves two rows of three.
TEST_F(ApiPaged, PlainListEndsTheRead)
{
    cloud.onJson("GET", "/areas", {{"data", {{{"id", "a"}}, 5, {{"id", "b"}}}}});
    const auto all = runTask(cloud.api->paged("/areas"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["id"], "b");
}

// The two pages carry 200 and 3 rows, which meets the total of 203, yet r199 is in both. The
// result has 202 rows, with r199 once in its first place and r200 right after it. The page is sent
// without a "data" wrapper, which the read accepts as well.
TEST_F(ApiPaged, RowThatMovedBetweenPagesIsReturnedOnce)
{
    cloud.on("GET", "/orders", [](const RecordedRequest& r) {
        const int offset = std::stoi(r.queryValue("offset"));
        Json items = offset == 0 ? rowsFrom(0, 200) : rowsFrom(199, 3); // r199 again at the start
        return FakeResponse::json({{"items", items}, {"total", 203}, {"offset", offset}, {"limit", 200}});
    });
    const auto all = runTask(cloud.api->paged("/orders"));
    ASSERT_EQ(all.size(), 202u);
    EXPECT_EQ(all[199]["id"], "r199");
    EXPECT_EQ(all[200]["id"], "r200");
}

// Rows without an id cannot be compared, so both texts stay. The number 7 and the text "7" count
// as the same id, so four rows become three. The limit is given as the text "200" and is still
// accepted.
TEST_F(ApiPaged, RowsWithoutAnIdAreAllKept)
{
    cloud.onJson("GET", "/notes",
                 {{"items", {{{"text", "bir"}}, {{"text", "iki"}}, {{"id", 7}}, {{"id", "7"}}}}, {"total", 4}, {"offset", 0}, {"limit", "200"}});
    const auto all = runTask(cloud.api->paged("/notes"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]["text"], "iki");
}

// `page` is what the server sends for any request after the first page, and `message` is the error
// it must lead to.
struct BadPageCase {
    const char* name;
    Json page;
    QString message;
};

class ApiPagedFailures : public testing::TestWithParam<BadPageCase> { };

TEST_P(ApiPagedFailures, RefusesPagesThatDoNotAddUp)
{
    FakeCloud cloud;
    cloud.signIn();
    const Json page = GetParam().page;
    // The first page is sound and gives 200 of 1000 rows, which forces a second request. The
    // broken page thus arrives in the middle of a read, and the rows already collected must not be
    // returned as if they were the whole list.
    cloud.on("GET", "/list", [page](const RecordedRequest& r) {
        if (r.queryValue("offset") == "0")
            return FakeResponse::json({{"items", rowsFrom(0, 200)}, {"total", 1000}, {"offset", 0}, {"limit", 200}});
        return FakeResponse::json(page);
    });
    const ApiException error = failureOf(cloud.api->paged("/list"));
    EXPECT_EQ(error.message(), GetParam().message);
    // The exchange itself succeeded and the client is what refuses the page, so the error has
    // neither a status nor a code.
    EXPECT_EQ(error.statusCode(), 0);
    EXPECT_EQ(error.code(), "");
}

// Three messages separate three kinds of trouble. A page with a missing, unreadable or wrong field
// is not a valid list. One whose numbers contradict each other cannot be verified: 200 rows under
// a limit of 100, or a total of 300 when 400 rows have come. An empty page at row 200 of 1000
// means that the list cannot be completed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApiPagedFailures,
    testing::Values(
        BadPageCase {"OffsetEchoWrong",
                     {{"items", rowsFrom(200, 200)}, {"total", 1000}, {"offset", 0}, {"limit", 200}},
                     "Sunucudan geçerli bir liste alınamadı."},
        BadPageCase {"NotAPage", {{"rows", Json::array()}}, "Sunucudan geçerli bir liste alınamadı."},
        BadPageCase {
            "TotalAsText", {{"items", Json::array()}, {"total", "1000"}, {"offset", 200}, {"limit", 200}}, "Sunucudan geçerli bir liste alınamadı."},
        BadPageCase {"LimitMissing", {{"items", rowsFrom(200, 10)}, {"total", 1000}, {"offset", 200}}, "Sunucudan geçerli bir liste alınamadı."},
        BadPageCase {
            "LimitZero", {{"items", rowsFrom(200, 10)}, {"total", 1000}, {"offset", 200}, {"limit", 0}}, "Sunucudan geçerli bir liste alınamadı."},
        BadPageCase {"LimitUnreadable",
                     {{"items", rowsFrom(200, 10)}, {"total", 1000}, {"offset", 200}, {"limit", "çok"}},
                     "Sunucudan geçerli bir liste alınamadı."},
        BadPageCase {
            "PageLongerThanLimit", {{"items", rowsFrom(200, 200)}, {"total", 1000}, {"offset", 200}, {"limit", 100}}, "Liste doğrulanamadı."},
        BadPageCase {"TotalShrank", {{"items", rowsFrom(200, 200)}, {"total", 300}, {"offset", 200}, {"limit", 200}}, "Liste doğrulanamadı."},
        BadPageCase {"EmptyPageBeforeTotal", {{"items", Json::array()}, {"total", 1000}, {"offset", 200}, {"limit", 200}}, "Liste tamamlanamadı."}),
    [](const testing::TestParamInfo<BadPageCase>& param) { return std::string(param.param.name); });

// Each page is well formed and brings a new row, so none of the page checks can stop this read.
// The cap on the number of pages has to.
TEST(ApiPagedLimits, EndlessCollectionStopsAfterFiveThousandPages)
{
    FakeCloud cloud(FakeHttpServer::Mode::Http);
    cloud.signIn();
    // One row per page against a total that never comes: the read gives up instead of looping.
    cloud.on("GET", "/endless", [](const RecordedRequest& r) {
        const int offset = std::stoi(r.queryValue("offset"));
        return FakeResponse::json({{"items", rowsFrom(offset, 1)}, {"total", 1000000000}, {"offset", offset}, {"limit", 1}});
    });
    // The wait is longer here because the cap is reached through 5000 real exchanges.
    EXPECT_EQ(failureOf(cloud.api->paged("/endless"), 90000).message(), "Liste çok büyük. Filtreyi daraltın.");
    // Exactly 5000 requests are sent, so the cap is applied before the next page is asked for.
    EXPECT_EQ(cloud.count("GET", "/endless"), 5000);
}

// ----- idempotent writes

class ApiMutate : public testing::Test {
protected:
    void SetUp() override { cloud.signIn(); }

    /// The idempotency keys of the writes to `path` so far.
    std::vector<std::string> keys(const std::string& path) const
    {
        // Keeps one entry per write and does not merge equal keys, so a reused key shows as two
        // equal entries.
        std::vector<std::string> out;
        for (const auto& r : cloud.requests("POST", path))
            out.push_back(r.header("Idempotency-Key"));
        return out;
    }

    // Declared before the cloud, so it is in place when the client is built and is destroyed after
    // it.
    TestClock clock;
    FakeCloud cloud;
};

// A write that timed out may or may not have been carried out. The repeat has to carry the same
// key, so that a server which did carry it out can recognise it.
TEST_F(ApiMutate, TimedOutWriteRepeatedWithTheSameBodyReusesItsKey)
{
    auto gate = cloud.server.gate();
    bool hold = true;
    cloud.on("POST", "/orders/o1/accept", [&, gate](const RecordedRequest&) {
        if (hold)
            gate->wait();
        return FakeResponse::json({{"data", {{"status", "ACCEPTED"}}}});
    });
    const Json body = {{"preparationMinutes", 20}, {"expectedVersion", 3}};
    auto first = core::SharedResult<Json>::start(cloud.api->mutate("/orders/o1/accept", body));
    // The request must have reached the server before the clock moves, or the time could pass
    // before the write's deadline is running.
    ASSERT_TRUE(cloud.server.waitForRequests("POST", "/v1/orders/o1/accept", 1));
    // 20 seconds is the deadline of a write; the test clock jumps there without waiting.
    clock.advance(20000);
    ASSERT_TRUE(waitUntil([&] { return first.isDone(); }));
    EXPECT_EQ(failureOf(first.task()).code(), "TIMEOUT");
    // Cleared before the second write, so that its handler answers at once.
    hold = false;
    gate->open();

    EXPECT_EQ(runTask(cloud.api->mutate("/orders/o1/accept", body))["status"], "ACCEPTED");
    const auto sent = keys("/orders/o1/accept");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], sent[1]);
    // The part after the prefix must be a random UUID: version digit 4, then a variant digit of 8,
    // 9, a or b.
    EXPECT_TRUE(QString::fromStdString(sent[0]).contains(
        QRegularExpression("^divavuda-v2-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
    EXPECT_EQ(cloud.api->pendingIdempotencyKeys(), 0u) << "success forgets the key";
}

// A 409 is a decision, so its key is spent. A 503 leaves open whether the write took effect, so
// its key is kept. The three attempts therefore carry keys A, B and B.
TEST_F(ApiMutate, DefiniteAnswerEndsTheKeyAndServerErrorsKeepIt)
{
    // The handler holds this by reference, so changing it changes the answer of the same route
    // between attempts.
    int status = 409;
    cloud.on("POST", "/fees", [&status](const RecordedRequest&) { return FakeResponse::json({{"message", "Çakışma var."}}, status); });
    const Json body = {{"amountKurus", 1500}};
    EXPECT_EQ(failureOf(cloud.api->mutate("/fees", body)).statusCode(), 409);
    status = 503;
    EXPECT_EQ(failureOf(cloud.api->mutate("/fees", body)).statusCode(), 503);
    EXPECT_EQ(failureOf(cloud.api->mutate("/fees", body)).statusCode(), 503);
    const auto sent = keys("/fees");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0], sent[1]) << "after a 409 the next attempt carries a new key";
    EXPECT_EQ(sent[1], sent[2]) << "after a 503 the repeat carries the same key";
}

// A key belongs to method, path and body together. The four writes differ from each other in at
// least one of these, and each fails with a 500 so that its key stays pending.
TEST_F(ApiMutate, DifferentWritesNeverShareAKey)
{
    cloud.onJson("POST", "/a", {{"message", "x"}}, 500);
    cloud.onJson("POST", "/b", {{"message", "x"}}, 500);
    cloud.on("PUT", "/a", [](const RecordedRequest&) { return FakeResponse::json({}, 500); });
    failureOf(cloud.api->mutate("/a", {{"v", 1}}));
    failureOf(cloud.api->mutate("/a", {{"v", 2}}));
    failureOf(cloud.api->mutate("/b", {{"v", 1}}));
    failureOf(cloud.api->mutate("/a", {{"v", 1}}, "PUT"));
    std::set<std::string> all;
    for (const auto& r : cloud.server.requests())
        all.insert(r.header("Idempotency-Key"));
    // The set merges equal keys, so four entries for four writes mean that none was shared.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(cloud.api->pendingIdempotencyKeys(), 4u);
}

// A 502 would let the repeat reuse its key, as a 503 does. Signing out in between forgets it, so
// the same path and body get a new key in the next session.
TEST_F(ApiMutate, AfterSignOutARepeatedWriteGetsANewKey)
{
    cloud.onJson("POST", "/orders", {{"message", "x"}}, 502);
    failureOf(cloud.api->mutate("/orders", {{"n", 1}}));
    cloud.onJson("POST", "/auth/logout", Json::object());
    runTask(cloud.api->logout());
    cloud.signIn();
    failureOf(cloud.api->mutate("/orders", {{"n", 1}}));
    const auto sent = keys("/orders");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0], sent[1]);
}
