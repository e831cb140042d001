// The read-only view's open checks from the cloud: page after page by the answer's cursor, until
// a page without one, and never more than the pages a read may take.

#include "pos/client/pos_cloud_api.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::client;
using testing_support::FakeCloud;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace {

// The table id is built from the number, so a test can tell that a field besides the id was read:
// number 4 gives "t-4".
Json checkJson(const std::string& id, int number)
{
    return Json {{"id", id}, {"hubEpoch", 1}, {"version", 2}, {"status", "OPEN"}, {"number", number}, {"tableId", "t-" + std::to_string(number)}};
}

/// A cloud whose open checks come `perPage` to a page, `total` in all (endless when negative).
void serveChecks(FakeCloud& cloud, int perPage, int total)
{
    // The handler keeps no state between requests. The page follows from the `after` value alone,
    // so the same cursor gets the same page again.
    cloud.on("GET", "/pos/restaurants/rest-1/checks", [perPage, total](const RecordedRequest& request) {
        const std::string after = request.queryValue("after");
        // The cursor is the id of the last check already sent: its "c-" is cut off and the next
        // page starts one further, so "c-3" gives 4. No cursor means the first page.
        const int from = after.empty() ? 0 : std::stoi(after.substr(2)) + 1;
        Json items = Json::array();
        // Starting one before `from` covers a page with no items: last + 1 is then still `from`.
        int last = from - 1;
        for (int i = from; i < from + perPage && (total < 0 || i < total); ++i) {
            items.push_back(checkJson("c-" + std::to_string(i), i));
            last = i;
        }
        // With 2 to a page and 5 in all, the pages end at 1, 3 and 4. After the third, 4 + 1 < 5
        // fails and the cursor is null.
        const bool more = total < 0 || last + 1 < total;
        return FakeResponse::json(Json {{"data", {{"items", items}, {"next", more ? Json("c-" + std::to_string(last)) : Json(nullptr)}}}});
    });
}

TEST(PosCloudOpenChecks, FollowsTheCursorUntilThePageWithoutOne)
{
    FakeCloud cloud;
    cloud.signIn();
    serveChecks(cloud, 2, 5);
    const PosCloudApi api(cloud.api.get(), QStringLiteral("rest-1"));

    const QList<PosCheck> checks = testing_support::runTask(api.openChecks());
    QStringList ids;
    for (const PosCheck& check : checks)
        ids.append(check.id);
    EXPECT_EQ(ids, (QStringList {QStringLiteral("c-0"), QStringLiteral("c-1"), QStringLiteral("c-2"), QStringLiteral("c-3"), QStringLiteral("c-4")}));
    EXPECT_EQ(checks[4].tableId, std::optional<QString>(QStringLiteral("t-4")));

    const auto sent = cloud.requests("GET", "/pos/restaurants/rest-1/checks");
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> queries;
    for (const RecordedRequest& request : sent)
        queries.push_back(request.queryValue("status") + "|" + request.queryValue("limit") + "|" + request.queryValue("after"));
    EXPECT_EQ(queries, (std::vector<std::string> {"OPEN|200|", "OPEN|200|c-1", "OPEN|200|c-3"}));
}

TEST(PosCloudOpenChecks, ACloudThatNeverEndsIsReadNoFurtherThanThePageLimit)
{
    FakeCloud cloud;
    cloud.signIn();
    // A negative total makes `more` true on every page, so the reader's own page limit has to end
    // the loop.
    serveChecks(cloud, 3, -1);
    const PosCloudApi api(cloud.api.get(), QStringLiteral("rest-1"));

    const QList<PosCheck> checks = testing_support::runTask(api.openChecks());
    EXPECT_EQ(cloud.count("GET", "/pos/restaurants/rest-1/checks"), PosCloudApi::kMaxCheckPages);
    EXPECT_EQ(checks.size(), 3 * PosCloudApi::kMaxCheckPages);
}

} // namespace
