// Money collected on an account goes to the cloud as one idempotent write whose body holds the
// optional members only when they are given, in the cloud's order.

#include "pos/client/pos_cloud_api.h"
#include "pos_test_support.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::client;
using testing_support::FakeCloud;
using testing_support::FakeResponse;

namespace {

TEST(PosCloudApiWrites, AddAccountCollectionSendsTheExactBody)
{
    FakeCloud cloud;
    // Comes before the calls because the requests have to carry the access token, which the last
    // check of this test looks for.
    cloud.signIn();
    const std::string path = "/pos/restaurants/rest-1/accounts/acc-1/collections";
    // An empty 204 answer has to count as success, without a body to parse.
    cloud.on("POST", path, [](const auto&) { return FakeResponse::empty(204); });
    const PosCloudApi api(cloud.api.get(), QStringLiteral("rest-1"));

    // The argument order differs from the body order: the amount is passed before the brand but
    // written after it.
    testing_support::runTask(api.addAccountCollection(QStringLiteral("acc-1"), QStringLiteral("col-1"), PosPaymentMethod::mealVoucher, 12345,
                                                      QStringLiteral("Multinet"), QStringLiteral("Mart ayı"), QStringLiteral("shift-1"),
                                                      QStringLiteral("cm-1")));
    // The trailing arguments are left out here, and their members have to be missing from the
    // body, not null.
    testing_support::runTask(api.addAccountCollection(QStringLiteral("acc-1"), QStringLiteral("col-2"), PosPaymentMethod::cash, 5000));

    const auto sent = cloud.requests("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(
        sent[0].body,
        R"({"collectionId":"col-1","method":"MEAL_VOUCHER","mealVoucherBrand":"Multinet","amountKurus":12345,"note":"Mart ayı","shiftId":"shift-1","cashMovementId":"cm-1"})");
    EXPECT_EQ(sent[1].body, R"({"collectionId":"col-2","method":"CASH","amountKurus":5000})");
    EXPECT_FALSE(sent[0].header("Idempotency-Key").empty());
    // Two separate collections need different keys; with a shared one the second could be taken
    // for a repeat of the first.
    EXPECT_NE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
}

TEST(PosCloudApiWrites, AddAccountCollectionFailsWithTheCloudsError)
{
    FakeCloud cloud;
    cloud.signIn();
    // The code and message in the error body, together with status 409, have to reach the caller
    // as an ApiException.
    cloud.onJson("POST", "/pos/restaurants/rest-1/accounts/acc-1/collections", Json {{"code", "ACCOUNT_ARCHIVED"}, {"message", "Hesap arşivde."}},
                 409);
    const PosCloudApi api(cloud.api.get(), QStringLiteral("rest-1"));
    try {
        testing_support::runTask(api.addAccountCollection(QStringLiteral("acc-1"), QStringLiteral("col-1"), PosPaymentMethod::card, 100));
        // Reached only if the call does not throw; without it a silent success would pass the
        // test.
        FAIL() << "expected a failure";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.statusCode(), 409);
        EXPECT_EQ(error.code(), QStringLiteral("ACCOUNT_ARCHIVED"));
    }
}

} // namespace
