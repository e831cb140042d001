// The sandbox's saved customers and phone orders, as the customers page, the address dialog and
// the manual order page call them.

#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// Builds on the signed-in fixture, which supplies the client, the token, the restaurant id and the
// one-argument withKey. It adds the restaurant's path prefix and a lookup by name, which tests use
// both to find saved customers and to check that none was left behind.
class SandboxCustomers : public SignedInSandboxTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function. The macro makes this
        // one return too, so m_root is not built from a sign-in that did not succeed.
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_root = "/v1/restaurants/" + m_restaurantId;
    }

    // Fetches the list again on each call, so the result shows the state after the latest write,
    // including its updatedAt. It returns the first match, or a null Json when there is none, and
    // looks only at the first 200 customers.
    [[nodiscard]] Json customerNamed(const std::string& name) const
    {
        const Answer list = get(*m_cloud, m_root + "/customers?limit=200&offset=0", bearer(m_token));
        const Json& data = list.data();
        // Accepts both a page object with "items" and a bare array.
        const Json& items = data.is_object() ? data["items"] : data;
        for (const Json& customer : items) {
            if (customer.value("fullName", "") == name)
                return customer;
        }
        return Json();
    }

    // "/v1/restaurants/" followed by the id of the signed-in restaurant. It is set in SetUp and is
    // the start of the customer and phone order paths.
    std::string m_root;
};

} // namespace

TEST_F(SandboxCustomers, SeededCustomersHaveStructuredAddressesAndVersionedWrites)
{
    const Json ayse = customerNamed("Ayşe Yılmaz");
    ASSERT_TRUE(ayse.is_object());
    ASSERT_FALSE(ayse["updatedAt"].get<std::string>().empty());
    const Json& home = ayse["addresses"][0];
    EXPECT_EQ(home["components"]["street"], "Moda Caddesi");
    EXPECT_TRUE(home["point"]["latitude"].is_number());
    EXPECT_EQ(ayse["defaultAddressId"], home["id"]);

    const std::string path = m_root + "/customers/" + ayse["id"].get<std::string>();
    // The name and phone are acceptable, and "eski" cannot match the record's time, so the answer
    // is a conflict and not a validation error. The customer stays unchanged, which is why
    // ayse["updatedAt"] is still good for the next write.
    EXPECT_EQ(
        patch(*m_cloud, path, {{"fullName", "Ayşe Yılmaz"}, {"phone", "+905321112233"}, {"expectedUpdatedAt", "eski"}}, withKey("k-stale")).status,
        409);
    // Adding an address quotes the updatedAt of the customer, not of an address: the customer and
    // its addresses are versioned as one record. A null point is allowed here together with the
    // status PENDING.
    const Answer added = post(
        *m_cloud, path + "/addresses",
        {{"label", "İş"},
         {"fullText", "Caferağa, Bahariye Caddesi, No: 12, Kadıköy/İstanbul"},
         {"components", {{"province", "İstanbul"}, {"district", "Kadıköy"}, {"neighborhood", "Caferağa"}, {"street", "Bahariye Caddesi"}}},
         {"point", nullptr},
         {"resolutionStatus", "PENDING"},
         {"pinSource", "AUTOMATIC"},
         {"deliveryNote", ""},
         {"expectedUpdatedAt", ayse["updatedAt"]}},
        withKey("k-add"));
    ASSERT_EQ(added.status, 200) << added.body.dump();
    const Json updated = added.data();
    EXPECT_EQ(updated["id"], ayse["id"]);
    EXPECT_NE(updated["updatedAt"], ayse["updatedAt"]);
    // The new address is the last of the list. The later steps rely on this when they read back()
    // again after resolving and archiving.
    const Json work = updated["addresses"].back();
    EXPECT_EQ(work["resolutionStatus"], "PENDING");

    // Gives the pending address its point. The timestamp comes from the add, and the archive below
    // takes its own from this answer, so the three writes can only run in this order.
    const Answer located = patch(
        *m_cloud, path + "/addresses/" + work["id"].get<std::string>() + "/resolve",
        {{"point", {{"latitude", 40.98921}, {"longitude", 29.02968}}}, {"pinSource", "MANUAL"}, {"expectedUpdatedAt", updated["updatedAt"]}},
        withKey("k-resolve"));
    ASSERT_EQ(located.status, 200) << located.body.dump();
    EXPECT_EQ(located.data()["addresses"].back()["pinSource"], "MANUAL");
    const Answer archived = patch(*m_cloud, path + "/addresses/" + work["id"].get<std::string>(),
                                  {{"action", "ARCHIVE"}, {"expectedUpdatedAt", located.data()["updatedAt"]}}, withKey("k-archive"));
    ASSERT_EQ(archived.status, 200);
    // An archived address is not removed. It keeps its place in the list and is marked by
    // archivedAt, so code that offers addresses has to look at that field.
    EXPECT_FALSE(archived.data()["addresses"].back()["archivedAt"].is_null());
}

TEST_F(SandboxCustomers, APhoneOrderJoinsTheBoardOnceForOneKey)
{
    const Json mehmet = customerNamed("Mehmet Demir");
    ASSERT_TRUE(mehmet.is_object());
    // Amounts are whole kurus, so 24550 stands for 245.50 lira. The customer and the address are
    // given by id, which means nothing new is saved with this order.
    const Json body = {
        {"customerId", mehmet["id"]},           {"addressId", mehmet["defaultAddressId"]}, {"orderAmountKurus", 24550},  {"collectionMethod", "CASH"},
        {"collectionAmountKurus", 24550},       {"customerPayment", {{"method", "CASH"}}}, {"description", "Zil bozuk"}, {"items", Json::array()},
        {"readyAt", "2030-01-01T10:00:00.000Z"}};
    const Answer first = post(*m_cloud, m_root + "/manual-orders", body, withKey("phone-1"));
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const Json order = first.data()["order"];
    EXPECT_EQ(order["source"], "MANUAL");
    EXPECT_EQ(order["orderAmountKurus"], 24550);
    EXPECT_EQ(order["customerId"], mehmet["id"]);
    const Answer again = post(*m_cloud, m_root + "/manual-orders", body, withKey("phone-1"));
    EXPECT_EQ(again.data()["order"]["id"], order["id"]) << "a resend under the same key is the same order";

    const Answer active = get(*m_cloud, "/v1/orders?scope=ACTIVE", bearer(m_token));
    int found = 0;
    const Json& data = active.data();
    for (const Json& o : data.is_object() ? data["items"] : data)
        found += o["id"] == order["id"] ? 1 : 0;
    // Counts matches instead of stopping at the first. Equal ids in the two answers would not rule
    // out a second entry on the board, but a count of 1 does.
    EXPECT_EQ(found, 1);

    Json withFee = body;
    // Even a fee of 1 kurus makes the order unacceptable. The new key matters: under "phone-1" the
    // changed body would be a key conflict and not a test of the field.
    withFee["deliveryFeeKurus"] = 1;
    EXPECT_EQ(post(*m_cloud, m_root + "/manual-orders", withFee, withKey("phone-2")).status, 400);
    // The same order for somebody not yet saved: both ids are replaced by the full customer and
    // address. The final lookup shows that the order also saved the customer.
    Json fresh = body;
    fresh.erase("customerId");
    fresh.erase("addressId");
    fresh["customer"] = {{"fullName", "Yeni Müşteri"}, {"phone", "05320001122"}};
    fresh["address"] = {{"label", "Teslimat"},
                        {"fullText", "Caferağa, Moda Caddesi, No: 5, Kadıköy/İstanbul"},
                        {"components", {{"province", "İstanbul"}, {"district", "Kadıköy"}, {"neighborhood", "Caferağa"}, {"street", "Moda Caddesi"}}},
                        {"point", {{"latitude", 40.98468}, {"longitude", 29.02601}}},
                        {"resolutionStatus", "RESOLVED"},
                        {"pinSource", "AUTOMATIC"}};
    const Answer created = post(*m_cloud, m_root + "/manual-orders", fresh, withKey("phone-3"));
    ASSERT_EQ(created.status, 200) << created.body.dump();
    EXPECT_EQ(created.data()["customer"]["fullName"], "Yeni Müşteri");
    EXPECT_TRUE(customerNamed("Yeni Müşteri").is_object());
}

TEST_F(SandboxCustomers, ARefusedPhoneOrderKeepsNoNewCustomerOrAddress)
{
    const Json address = {{"label", "Teslimat"},
                          {"fullText", "Caferağa, General Asım Gündüz Caddesi, No: 22, Kadıköy/İstanbul"},
                          {"components",
                           {{"province", "İstanbul"},
                            {"district", "Kadıköy"},
                            {"neighborhood", "Caferağa"},
                            {"street", "General Asım Gündüz Caddesi"},
                            {"buildingNumber", "22"}}},
                          {"point", {{"latitude", 40.98701}, {"longitude", 29.02702}}},
                          {"resolutionStatus", "RESOLVED"},
                          {"pinSource", "MANUAL"}};
    // A complete, valid order. The variants below each change one thing in a copy of it, and it is
    // sent unchanged at the end to prove that the change was the cause of each refusal.
    const Json base = {{"customer", {{"fullName", "Reddedilen Müşteri"}, {"phone", "05329998877"}}},
                       {"address", address},
                       {"orderAmountKurus", 10000},
                       {"collectionMethod", "NONE"},
                       {"collectionAmountKurus", 0},
                       {"items", Json::array()},
                       {"readyAt", "2030-01-01T10:00:00.000Z"}};
    // One faulty order and the words that describe it when a check fails.
    struct Refusal {
        const char* what;
        Json body;
    };
    Json noPoint = base;
    noPoint["address"].erase("point");
    Json unknownProduct = base;
    unknownProduct["items"] = Json::array({{{"productId", "no-such-product"}, {"quantity", 1}}});
    Json badAmount = base;
    badAmount["orderAmountKurus"] = -5;
    // Leaves out the inline address and names a saved one instead. The customer is new and has no
    // saved addresses, so no id could be right.
    Json savedAddressOfNobody = base;
    savedAddressOfNobody.erase("address");
    savedAddressOfNobody["addressId"] = "no-such-address";
    const std::vector<Refusal> refusals {{"an address without a point", noPoint},
                                         {"a product the menu does not have", unknownProduct},
                                         {"a negative amount", badAmount},
                                         {"an address id the new customer cannot have", savedAddressOfNobody}};
    int key = 0;
    for (const Refusal& refusal : refusals) {
        // Each case gets its own key, "refused-1" to "refused-4". A shared key could be refused
        // for the reuse alone and hide whether the order itself was checked.
        const Answer answer = post(*m_cloud, m_root + "/manual-orders", refusal.body, withKey("refused-" + std::to_string(++key)));
        // Any error status will do here, as the cases fail for different reasons. What matters is
        // the lookup after it: a customer saved before the order was refused would show up under
        // this name.
        EXPECT_GE(answer.status, 400) << refusal.what;
        EXPECT_FALSE(customerNamed("Reddedilen Müşteri").is_object()) << refusal.what << " left the new customer behind";
    }

    // Sent whole, the same order keeps the customer with exactly the one address.
    const Answer created = post(*m_cloud, m_root + "/manual-orders", base, withKey("refused-then-whole"));
    ASSERT_EQ(created.status, 200) << created.body.dump();
    const Json customer = customerNamed("Reddedilen Müşteri");
    ASSERT_TRUE(customer.is_object());
    // Had an earlier attempt saved the customer or the address, there could be a second entry
    // here. The checks below tie the single address to the customer's default and the order to
    // that customer.
    ASSERT_EQ(customer["addresses"].size(), 1u);
    EXPECT_EQ(customer["addresses"][0]["pinSource"], "MANUAL");
    EXPECT_EQ(customer["addresses"][0]["point"]["latitude"], 40.98701);
    EXPECT_EQ(customer["defaultAddressId"], customer["addresses"][0]["id"]);
    EXPECT_EQ(created.data()["order"]["customerId"], customer["id"]);
}

TEST_F(SandboxCustomers, ARefusedPhoneOrderAddsNoAddressToASavedCustomer)
{
    const Json mehmet = customerNamed("Mehmet Demir");
    ASSERT_TRUE(mehmet.is_object());
    // Counted at run time, so the test does not depend on how many addresses the seed gives this
    // customer.
    const std::size_t addresses = mehmet["addresses"].size();
    // Combines a saved customer with a new address that has text but no point. The customer part
    // is valid, so an address stored before the point is checked would stay on a real record.
    const Json body = {{"customerId", mehmet["id"]},
                       {"address", {{"label", "Teslimat"}, {"fullText", "Moda Caddesi 99"}, {"components", Json::object()}}},
                       {"orderAmountKurus", 10000},
                       {"collectionMethod", "NONE"},
                       {"collectionAmountKurus", 0},
                       {"items", Json::array()},
                       {"readyAt", "2030-01-01T10:00:00.000Z"}};
    const Answer answer = post(*m_cloud, m_root + "/manual-orders", body, withKey("saved-no-point"));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.code(), "ADDRESS_NOT_RESOLVED");
    EXPECT_EQ(customerNamed("Mehmet Demir")["addresses"].size(), addresses);
}

// With its courier credits used up the restaurant is told so by the courier availability, a
// courier phone order is refused with the credits code and its own delivery is still taken.
TEST(SandboxCourierCredits, TheLastCreditIsTakenThenOnlyOwnDeliveryIsAccepted)
{
    // A single credit is enough to see both sides of the limit: the first courier order uses it
    // and the second finds none.
    SandboxProcess sandbox({"--order-every", "0", "--courier-credits", "1"});
    auto cloud = sandbox.cloud();
    const Json session = signIn(*cloud, kOwner);
    const std::string token = session["tokens"]["accessToken"];
    const std::string root = "/v1/restaurants/" + session["user"]["restaurantId"].get<std::string>();
    int keys = 0;
    // Gives a new key on each call: "credits-1", "credits-2" and so on. The same courier order is
    // sent twice below, and under one key the second would be a replay of the first and never
    // reach the credit check.
    const auto withKey = [&] {
        auto headers = bearer(token);
        headers.emplace("Idempotency-Key", "credits-" + std::to_string(++keys));
        return headers;
    };
    // Uses EXPECT because a fatal assertion needs a function that returns nothing, and this lambda
    // returns the answer's data.
    const auto availability = [&] {
        const Answer answer = get(*cloud, root + "/courier-availability", bearer(token));
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.data();
    };
    const auto boardSize = [&] {
        const Json data = get(*cloud, "/v1/orders?scope=ACTIVE", bearer(token)).data();
        return (data.is_object() ? data["items"] : data).size();
    };

    const Json open = availability();
    EXPECT_TRUE(open["blockedReason"].is_null());
    EXPECT_EQ(open["available"], true);
    EXPECT_TRUE(open["checkedAt"].is_string());

    const Answer customers = get(*cloud, root + "/customers?limit=200&offset=0", bearer(token));
    const Json& list = customers.data().is_object() ? customers.data()["items"] : customers.data();
    Json customer;
    for (const Json& candidate : list) {
        if (candidate.value("fullName", "") == "Mehmet Demir")
            customer = candidate;
    }
    ASSERT_TRUE(customer.is_object());
    // Says nothing about who delivers. The answer shows COURIER, so that is the default and such
    // an order costs a credit.
    const Json courierOrder = {{"customerId", customer["id"]}, {"addressId", customer["defaultAddressId"]},
                               {"orderAmountKurus", 12000},    {"collectionMethod", "NONE"},
                               {"collectionAmountKurus", 0},   {"customerPayment", {{"method", "ONLINE"}}},
                               {"items", Json::array()},       {"readyAt", "2030-01-01T10:00:00.000Z"}};
    const Answer last = post(*cloud, root + "/manual-orders", courierOrder, withKey());
    ASSERT_EQ(last.status, 200) << last.body.dump();
    EXPECT_EQ(last.data()["order"]["fulfillment"], "COURIER");

    const Json used = availability();
    EXPECT_EQ(used["blockedReason"], "PACKAGE_CREDITS_EXHAUSTED");
    EXPECT_EQ(used["available"], false);
    EXPECT_TRUE(used["checkedAt"].is_string());

    // Taken after the first order has joined the board, so the comparison covers the refused order
    // alone. It holds only as long as nothing else adds orders in between.
    const std::size_t before = boardSize();
    const Answer refused = post(*cloud, root + "/manual-orders", courierOrder, withKey());
    EXPECT_EQ(refused.status, 402) << refused.body.dump();
    EXPECT_EQ(refused.code(), "PACKAGE_CREDITS_EXHAUSTED");
    EXPECT_EQ(boardSize(), before) << "a refused courier order joins no board";

    // Differs from the refused order only in its fulfillment, so that field is what decides
    // whether a credit is needed.
    Json ownDelivery = courierOrder;
    ownDelivery["fulfillment"] = "RESTAURANT_SELF";
    const Answer carried = post(*cloud, root + "/manual-orders", ownDelivery, withKey());
    ASSERT_EQ(carried.status, 200) << carried.body.dump();
    EXPECT_EQ(carried.data()["order"]["fulfillment"], "RESTAURANT_SELF");
    EXPECT_EQ(availability()["blockedReason"], "PACKAGE_CREDITS_EXHAUSTED") << "own delivery takes no credit and gives none back";
}
