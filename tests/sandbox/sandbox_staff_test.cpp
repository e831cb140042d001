// The sandbox's restaurant sign-up and staff endpoints, as the wizard and the staff page call
// them.

#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// Drives the sandbox's sign-up, staff and address endpoints through real requests and checks the
// status codes and bodies that come back. The fixture lets its base sign in first, then builds the
// restaurant's path from the id the base holds, so the helpers and tests rely on that order. Staff
// writes are chained: the id and updatedAt of one answer go into the next request, and the staff
// list is read again where the stored state matters. Sign-up needs no token and starts from one
// complete application that each step varies a little.
class SandboxStaff : public SignedInSandboxTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base only returns from the base's own function; the macro makes
        // this SetUp stop too, so m_root is not built from an id that was never filled in.
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_root = "/v1/restaurants/" + m_restaurantId;
    }

    // Reads the list anew on each call, so it shows what earlier writes left behind. The
    // comparison is exact, letter case included. Without a match it returns a null Json, and the
    // failure then appears where the caller reads a field.
    [[nodiscard]] Json memberWithEmail(const std::string& email) const
    {
        const Answer staff = get(*m_cloud, m_root + "/staff", bearer(m_token));
        for (const Json& member : staff.data()) {
            if (member["email"] == email)
                return member;
        }
        return Json();
    }

    // Has no trailing slash, and starts with "/v1", which the point-of-sale check cuts off by
    // length.
    std::string m_root;
};

// A complete application that the sandbox accepts as it stands. The default code is that of the
// center the lookup finds; the address is a parameter because a second application from the same
// one is refused.
Json application(const std::string& email, const std::string& code = "1234")
{
    // Lists whose elements are all pairs starting with a string become JSON objects, which is why
    // the nested parts need doubled braces.
    return {
        {"centerCode", code},
        {"restaurantName", "Köfteci Ramiz"},
        {"fullName", "Ramiz Usta"},
        {"email", email},
        {"password", "gizli-parola"},
        {"pickupAddress",
         {{"label", "Divavuda"},
          {"fullText", "Caferağa, Moda Caddesi, No: 12, Kadıköy/İstanbul"},
          {"point", {{"latitude", 40.98395}, {"longitude", 29.02632}}},
          {"resolutionStatus", "RESOLVED"},
          {"pinSource", "AUTOMATIC"},
          {"components",
           {{"province", "İstanbul"}, {"district", "Kadıköy"}, {"neighborhood", "Caferağa"}, {"street", "Moda Caddesi"}, {"buildingNumber", "12"}}}}},
        {"acknowledgement", {{"version", "2026-09-09"}, {"privacyNoticeAcknowledged", true}, {"termsAccepted", true}}}};
}

} // namespace

TEST_F(SandboxStaff, SignUpFindsTheCenterWalksTheCatalogueAndTakesOneApplicationPerAddress)
{
    const Answer center = get(*m_cloud, "/v1/registration/centers/1234");
    ASSERT_EQ(center.status, 200);
    EXPECT_EQ(center.data()["code"], "1234");
    EXPECT_EQ(center.data()["name"], "Kadıköy Takip Merkezi");
    EXPECT_EQ(get(*m_cloud, "/v1/registration/centers/9999").status, 404);
    // Also four digits, yet answered with 400 rather than 404: a code starting with zero is
    // refused as input, not looked up and missed.
    EXPECT_EQ(get(*m_cloud, "/v1/registration/centers/0123").status, 400);

    const Answer provinces = get(*m_cloud, "/v1/registration/address-options?level=PROVINCE");
    ASSERT_EQ(provinces.status, 200);
    EXPECT_EQ(provinces.data()["status"], "AVAILABLE");
    EXPECT_EQ(provinces.data()["options"][0]["label"], "İstanbul");
    // Sent as the application sends it: form-encoded, a space as "+".
    m_cloud->set_url_encode(false);
    // The path is already percent-encoded. With the client's own encoding on, a "+" could go out
    // as "%2B" and arrive as a literal plus, so the street name would not match. Each level above
    // the buildings has to be named in the query.
    const Answer buildings = get(*m_cloud, "/v1/registration/address-options?level=BUILDING_NUMBER&province=%C4%B0stanbul&district=Kad%C4%B1k%C3%B6y"
                                           "&neighborhood=Cafera%C4%9Fa&street=General+As%C4%B1m+G%C3%BCnd%C3%BCz+Caddesi");
    // Fatal, because the checks below index options 0 and 2.
    ASSERT_EQ(buildings.data()["options"].size(), 3u) << buildings.body.dump();
    EXPECT_TRUE(buildings.data()["options"][0].contains("point"));
    EXPECT_FALSE(buildings.data()["options"][2].contains("point")) << "one building the catalogue cannot place";

    const Answer sent = post(*m_cloud, "/v1/registration/restaurants", application("ramiz@kofteci.test"));
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    EXPECT_EQ(sent.data()["center"]["name"], "Kadıköy Takip Merkezi");
    EXPECT_EQ(sent.data()["status"], "PENDING_APPROVAL");
    // The same address with other capitals still conflicts, so uniqueness ignores letter case.
    const Answer again = post(*m_cloud, "/v1/registration/restaurants", application("Ramiz@Kofteci.test"));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["message"], "E-posta zaten kayıtlı.");
    // Uses a new address, so the unknown center code is the reason for the refusal and not a
    // duplicate.
    EXPECT_EQ(post(*m_cloud, "/v1/registration/restaurants", application("kayit@kofteci.test", "4321")).status, 404);
    Json broken = application("kayit@kofteci.test");
    broken["acknowledgement"]["termsAccepted"] = false;
    const Answer refused = post(*m_cloud, "/v1/registration/restaurants", broken);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body["message"], "İstek alanları geçersiz.");
    const Answer listed = get(*m_cloud, "/v1/sandbox/registrations");
    // Four applications were sent; only the first may be stored, so the 409, the 404 and the 400
    // must leave nothing behind.
    ASSERT_EQ(listed.data().size(), 1u);
    EXPECT_FALSE(listed.data()[0].contains("password")) << "the listing keeps no password";
}

TEST_F(SandboxStaff, StaffWritesCheckExpectedUpdatedAtAndAnnounceThemselves)
{
    const Answer list = get(*m_cloud, m_root + "/staff", bearer(m_token));
    ASSERT_EQ(list.status, 200);
    EXPECT_GE(list.data().size(), 8u);
    const Json invited = memberWithEmail("davetli@sandbox.velmora.test");
    EXPECT_EQ(invited["status"], "PENDING");

    // Add with an invitation: pending, and the code lands in the outbox.
    const Answer added = post(*m_cloud, m_root + "/staff",
                              {{"fullName", "Nur Yeni"}, {"email", "Nur@Sandbox.velmora.test"}, {"restaurantStaffRole", "WAITER"}}, withKey("add-1"));
    ASSERT_EQ(added.status, 200) << added.body.dump();
    EXPECT_EQ(added.data()["status"], "PENDING");
    // Sent with capitals, returned in lower case.
    EXPECT_EQ(added.data()["email"], "nur@sandbox.velmora.test");
    const std::string id = added.data()["id"];
    // Taken before the invitation is sent again and still accepted by the second patch, so
    // resending must not make this value stale.
    const std::string updatedAt = added.data()["updatedAt"];
    EXPECT_EQ(post(*m_cloud, m_root + "/staff/" + id + "/invitation", Json::object(), withKey("resend-1")).status, 200);

    // Suspending a pending member is refused; a stale expectedUpdatedAt is a conflict.
    Json change = {{"fullName", "Nur Yeni"},
                   {"email", "nur@sandbox.velmora.test"},
                   {"restaurantStaffRole", "KITCHEN"},
                   {"kitchenStationIds", Json::array({"station-hot"})},
                   {"status", "PENDING"},
                   {"expectedUpdatedAt", "2020-01-01T00:00:00.000Z"}};
    const Answer stale = patch(*m_cloud, m_root + "/staff/" + id, change, withKey("patch-1"));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "STAFF_VERSION_CONFLICT");
    // Only the timestamp changes between the two tries. The second one has its own key so that it
    // does not count as a repeat of the refused request.
    change["expectedUpdatedAt"] = updatedAt;
    const Answer changed = patch(*m_cloud, m_root + "/staff/" + id, change, withKey("patch-2"));
    ASSERT_EQ(changed.status, 200) << changed.body.dump();
    EXPECT_EQ(changed.data()["restaurantStaffRole"], "KITCHEN");
    EXPECT_NE(changed.data()["updatedAt"], updatedAt);

    // A seeded active member: suspended (cannot sign in), then removed with a reason.
    const Json waiter = memberWithEmail("garson@sandbox.velmora.test");
    // Name, email and role are repeated as they are, so the status is the only real change.
    Json suspend = {{"fullName", waiter["fullName"]},
                    {"email", waiter["email"]},
                    {"restaurantStaffRole", "WAITER"},
                    {"status", "SUSPENDED"},
                    {"expectedUpdatedAt", waiter["updatedAt"]}};
    const Answer suspended = patch(*m_cloud, m_root + "/staff/" + waiter["id"].get<std::string>(), suspend, withKey("suspend-1"));
    ASSERT_EQ(suspended.status, 200) << suspended.body.dump();
    EXPECT_EQ(suspended.data()["status"], "SUSPENDED");
    EXPECT_EQ(
        post(*m_cloud, "/v1/auth/login", {{"email", "garson@sandbox.velmora.test"}, {"password", kPassword}, {"role", "RESTAURANT_STAFF"}}).status,
        401);
    // Suspending gave the member a new updatedAt, so removal takes it from that answer; the one in
    // waiter is out of date by now. The refused two-letter reason must not move it, as the next
    // request sends it again.
    const Answer shortReason = post(*m_cloud, m_root + "/staff/" + waiter["id"].get<std::string>() + "/remove",
                                    {{"expectedUpdatedAt", suspended.data()["updatedAt"]}, {"reason", "ab"}}, withKey("remove-1"));
    EXPECT_EQ(shortReason.status, 400);
    const Answer removed = post(*m_cloud, m_root + "/staff/" + waiter["id"].get<std::string>() + "/remove",
                                {{"expectedUpdatedAt", suspended.data()["updatedAt"]}, {"reason", "işten ayrıldı"}}, withKey("remove-2"));
    ASSERT_EQ(removed.status, 200) << removed.body.dump();
    // Removal keeps the member in the list under another status.
    EXPECT_EQ(memberWithEmail("garson@sandbox.velmora.test")["status"], "ARCHIVED");

    // The owner cannot be changed here, and nobody gives the owner role.
    const Json owner = memberWithEmail(kOwner);
    Json self = {
        {"fullName", "Sahip"}, {"email", kOwner}, {"restaurantStaffRole", "OWNER"}, {"status", "ACTIVE"}, {"expectedUpdatedAt", owner["updatedAt"]}};
    // The timestamp is current, so the 403 comes from the owner rule and not from a version
    // conflict.
    EXPECT_EQ(patch(*m_cloud, m_root + "/staff/" + owner["id"].get<std::string>(), self, withKey("self-1")).status, 403);

    // substr(3) drops "/v1": "/v1/restaurants/42" becomes "/v1/pos/restaurants/42/config". The
    // station checked here is the one given to the kitchen member above.
    const Answer config = get(*m_cloud, "/v1/pos" + m_root.substr(3) + "/config", bearer(m_token));
    ASSERT_EQ(config.status, 200);
    EXPECT_EQ(config.data()["stations"][0]["id"], "station-hot");
}

TEST_F(SandboxStaff, OnlyStaffManagersReachTheStaff)
{
    // A separate client, leaving the fixture's m_cloud out of these sign-ins.
    auto cloud = s_sandbox->cloud();
    const Json cashier = signIn(*cloud, "kasiyer@sandbox.velmora.test");
    const Answer refused = get(*cloud, m_root + "/staff", bearer(cashier["tokens"]["accessToken"]));
    EXPECT_EQ(refused.status, 403);
    const Json manager = signIn(*cloud, "mudur@sandbox.velmora.test");
    const Answer added = post(*cloud, m_root + "/staff",
                              {{"fullName", "Müdür Adayı"}, {"email", "aday@sandbox.velmora.test"}, {"restaurantStaffRole", "MANAGER"}}, [&] {
                                  // withKey is given no token, so the manager's bearer headers are
                                  // extended with the key by hand, in a lambda called on the spot.
                                  auto headers = bearer(manager["tokens"]["accessToken"]);
                                  headers.emplace("Idempotency-Key", "manager-add");
                                  return headers;
                              }());
    EXPECT_EQ(added.status, 403) << "a manager gives no manager role";
}

TEST_F(SandboxStaff, SignedInAddressEntryReadsTheSameCatalogueAndTheContextOfAPoint)
{
    const Answer context = get(*m_cloud, "/v1/maps/address-context?latitude=40.9871&longitude=29.0267", bearer(m_token));
    ASSERT_EQ(context.status, 200) << context.body.dump();
    EXPECT_EQ(context.data()["context"]["province"], "İstanbul");
    EXPECT_EQ(context.data()["context"]["district"], "Kadıköy");
    m_cloud->set_url_encode(false);
    const Answer streets = get(*m_cloud,
                               "/v1/maps/restaurant-address-options?level=STREET&province=%C4%B0stanbul&district=Kad%C4%B1k%C3%B6y"
                               "&neighborhood=Cafera%C4%9Fa&query=moda",
                               bearer(m_token));
    // The lower-case query "moda" finds "Moda Caddesi" and narrows the neighborhood's streets to
    // that one.
    ASSERT_EQ(streets.data()["options"].size(), 1u) << streets.body.dump();
    EXPECT_EQ(streets.data()["options"][0]["label"], "Moda Caddesi");
    // Sent without a token: unlike the sign-up catalogue, the map endpoint demands one.
    EXPECT_EQ(get(*m_cloud, "/v1/maps/address-context?latitude=40.98&longitude=29.02").status, 401);
}
