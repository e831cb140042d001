/*
 * Checks how account, statement and staff records are read from loosely typed JSON and written
 * back, and how a search text finds an account. The readers are fed missing, null and mistyped
 * members and have to answer with a default, an absent value or an unknown enum instead of
 * failing. The writers are compared as dumped text, so the order and presence of members count as
 * much as their values. Search goes through one folding step for names and a separate digit
 * comparison for phones.
 */
#include "pos/models/accounts.h"
#include "pos/models/staff.h"

#include "pos_test_support.h"

using namespace pos;
using pos_test::parse;
using pos_test::q;

TEST(PosAccountRecords, AccountDefaultsAndRoundTrip)
{
    const PosAccountView empty = PosAccountView::fromJson(Json::object());
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.phone, std::nullopt);
    EXPECT_FALSE(empty.archived);
    // A missing flag reads as true here, while archived above reads as false: each flag has its
    // own default.
    EXPECT_TRUE(empty.registered);
    EXPECT_EQ(empty.balanceKurus, 0);
    // The text "no" is not a boolean, so it is ignored and the default of true stays; only a real
    // false, as in the next check, clears the flag.
    EXPECT_TRUE(PosAccountView::fromJson(parse(R"({"registered":"no"})")).registered);
    EXPECT_FALSE(PosAccountView::fromJson(parse(R"({"registered":false})")).registered);

    const Json wire = parse(R"({"id":"acc-9","name":"Kaya İnşaat","phone":"+90 (532) 111 22 33","note":null,"archived":false,)"
                            R"("registered":true,"chargedKurus":250000,"collectedKurus":100000,"balanceKurus":150000,)"
                            R"("lastChargeAt":"2025-03-05T19:43:00.000Z","lastCollectionAt":null})");
    // Comparing dumps proves that null members (note, lastCollectionAt) are written back as null
    // instead of being dropped, and that the member order is kept.
    EXPECT_EQ(PosAccountView::fromJson(wire).toJson().dump(), wire.dump());
    // The same eleven members as in the wire text above: an account read from nothing still writes
    // every one of them.
    EXPECT_EQ(empty.toJson().size(), 11u);
}

TEST(PosAccountRecords, StatementAndEntries)
{
    // The bare 3 among the entries is not an object and is skipped, so four array elements give
    // three entries and the later ones move up: the COLLECTION is entries[1], not entries[2].
    const auto statement = PosAccountStatement::fromJson(parse(R"({"account":{"id":"acc-9","name":"Kaya"},"truncated":1,
        "entries":[
          {"kind":"CHARGE","at":"2025-03-05T19:43:00.000Z","amountKurus":5000,"paymentId":"pay-3","checkNumber":41,
           "businessDate":"2025-03-05","tableName":"5","checkId":"c1","byUserId":"u1","method":null},
          3,
          {"kind":"COLLECTION","amountKurus":2000,"collectionId":"col-1","method":"XYZ","voided":"yes","checkNumber":"41"},
          {"kind":"REFUND","method":"CASH","voided":true,"voidReason":"Hata"}]})"));
    EXPECT_EQ(statement.account.name, "Kaya");
    // The number 1 does not count as true.
    EXPECT_FALSE(statement.truncated);
    ASSERT_EQ(statement.entries.size(), 3);
    EXPECT_EQ(statement.entries[0].kind, PosAccountEntryKind::charge);
    // An explicit null means no method at all, which is kept apart from the unrecognised "XYZ"
    // below: that one reads as unknown.
    EXPECT_EQ(statement.entries[0].method, std::nullopt);
    EXPECT_EQ(statement.entries[0].checkNumber, 41);
    EXPECT_EQ(statement.entries[1].kind, PosAccountEntryKind::collection);
    EXPECT_EQ(statement.entries[1].method, PosPaymentMethod::unknown);
    EXPECT_FALSE(statement.entries[1].voided);
    // The check number came as the text "41"; text is not converted, so the value is absent. The
    // numeric 41 of the first entry was kept.
    EXPECT_EQ(statement.entries[1].checkNumber, std::nullopt);
    // An entry of an unrecognised kind stays in the list, and its other members are still read.
    EXPECT_EQ(statement.entries[2].kind, PosAccountEntryKind::unknown);
    EXPECT_EQ(statement.entries[2].method, PosPaymentMethod::cash);
    EXPECT_TRUE(statement.entries[2].voided);

    // Containers of the wrong shape: an object where the entry list belongs gives an empty list
    // and is not wrapped as a single entry, and an array in place of the account reads like an
    // empty object.
    const auto noEntries = PosAccountStatement::fromJson(parse(R"({"entries":{"kind":"CHARGE"},"truncated":true,"account":[]})"));
    EXPECT_TRUE(noEntries.entries.isEmpty());
    EXPECT_TRUE(noEntries.truncated);
    EXPECT_EQ(noEntries.account, PosAccountView::fromJson(Json::object()));
}

TEST(PosAccountSearch, FoldMapsTurkishLettersToPlainLatin)
{
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"IŞIK Döner", "isik doner"}, {"ışık", "isik"}, {"İzmir", "izmir"}, {"Çiğ Köfte", "cig kofte"}, {"ĞÜÖŞ", "guos"},
        {"ABC ÀÉ", "abc àé"},         {"", ""},         {"𝐀b", "𝐀b"}, // no lower case of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(posAccountFold(q(c.text)), q(c.folded));
    }
}

TEST(PosAccountSearch, MatchesByNameOrPhoneDigits)
{
    PosAccountView isik;
    isik.name = q("IŞIK Döner");
    isik.phone = q("+90 (532) 111 22 33");
    PosAccountView cig;
    cig.name = q("Çiğ Köfte 53");
    PosAccountView noPhone;
    noPhone.name = q("Ayşe");

    // The cases point at the accounts above, which therefore have to outlive the table.
    struct Case {
        const PosAccountView* account;
        const char* query;
        bool matches;
    };
    // A blank query matches every account here, even one without a phone. Otherwise the folded,
    // trimmed query may stand anywhere in the folded name: "53" is found at the end of the second
    // one. The trailing U+0085 counts as white space and is trimmed. For phones only the digits of
    // both sides are compared, so spaces, brackets and the plus sign do not matter.
    const Case cases[] = {
        {&isik, "   ", true},     {&noPhone, "", true},     {&isik, "ışık", true}, {&isik, "  IşIk dÖ\u0085", true},
        {&cig, "cig", true},      {&cig, "ÇİĞ", true},      {&isik, "532", true},  {&isik, "0532 111", true}, // 905321112233 holds 0532111
        {&isik, "0533", false},   {&isik, "532 111", true}, // 532111 is
        {&isik, "53", false}, // fewer than 3 digits: no phone match
        {&cig, "53", true}, // a name match needs no digits
        {&noPhone, "123", false}, {&isik, "kebap", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(posAccountMatches(*c.account, q(c.query)), c.matches);
    }
}

TEST(PosStaffRecords, MemberRoleDefaultsToOwnerOnlyWhenMissing)
{
    struct Case {
        const char* json;
        RestaurantStaffRole role;
    };
    // Missing and null both read as owner, but a value that is present and not recognised reads as
    // unknown, so a bad role is never taken for the owner. Wire names are case-sensitive:
    // "kitchen" is not KITCHEN.
    const Case cases[] = {
        {R"({})", RestaurantStaffRole::owner},
        {R"({"restaurantStaffRole":null})", RestaurantStaffRole::owner},
        {R"({"restaurantStaffRole":5})", RestaurantStaffRole::unknown},
        {R"({"restaurantStaffRole":"CHEF"})", RestaurantStaffRole::unknown},
        {R"({"restaurantStaffRole":"kitchen"})", RestaurantStaffRole::unknown},
        {R"({"restaurantStaffRole":"KITCHEN"})", RestaurantStaffRole::kitchen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RestaurantStaffMember::fromJson(parse(c.json)).restaurantStaffRole, c.role);
    }
    const auto member = RestaurantStaffMember::fromJson(
        parse(R"({"id":"m1","email":"a@b.co","fullName":"Ali","kitchenStationIds":["s1",2],"status":"SUSPENDED",)"
              R"("updatedAt":"2025-03-01T00:00:00.000Z","invitation":{"sentAt":"x"},"createdAt":"y"})"));
    EXPECT_EQ(member.status, RestaurantStaffStatus::suspended);
    // The number 2 in the station list is dropped and the text beside it is kept.
    EXPECT_EQ(member.kitchenStationIds, (QStringList {"s1"}));
    EXPECT_EQ(member.updatedAt, "2025-03-01T00:00:00.000Z");
    EXPECT_EQ(RestaurantStaffMember::fromJson(parse(R"({"status":"active"})")).status, RestaurantStaffStatus::unknown);

    const auto invitation = RestaurantStaffInvitation::fromJson(parse(R"({"sentAt":"2025-03-01T00:00:00.000Z","expiresAt":4})"));
    // A mistyped time reads as empty text and is written that way, not as null.
    EXPECT_EQ(invitation.toJson().dump(), R"({"sentAt":"2025-03-01T00:00:00.000Z","expiresAt":""})");
}

TEST(PosStaffRecords, CreateAndUpdateBodies)
{
    struct Case {
        const char* name;
        CreateRestaurantStaffInput input;
        const char* json;
    };
    // Name and address are trimmed, and the address is lower-cased too. The station list goes out
    // only for the kitchen role, so the waiter's "s1" is left out. For the kitchen, no list leaves
    // the member out while an empty list is written as [], so the two must not be merged.
    const Case cases[] = {
        {"waiter with stations",
         {q(" Mert Kaya "), q("  Mert.Kaya@Example.COM "), RestaurantStaffRole::waiter, QStringList {"s1"}, std::nullopt},
         R"({"fullName":"Mert Kaya","email":"mert.kaya@example.com","restaurantStaffRole":"WAITER"})"},
        {"kitchen without list",
         {q("Ali"), q("ali@x.co"), RestaurantStaffRole::kitchen, std::nullopt, std::nullopt},
         R"({"fullName":"Ali","email":"ali@x.co","restaurantStaffRole":"KITCHEN"})"},
        {"kitchen with empty list",
         {q("Ali"), q("ali@x.co"), RestaurantStaffRole::kitchen, QStringList {}, std::nullopt},
         R"({"fullName":"Ali","email":"ali@x.co","restaurantStaffRole":"KITCHEN","kitchenStationIds":[]})"},
        {"with password",
         {q("Ali"), q("ALI@X.CO"), RestaurantStaffRole::manager, std::nullopt, q("s3cret pass")},
         R"({"fullName":"Ali","email":"ali@x.co","restaurantStaffRole":"MANAGER","password":"s3cret pass"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input.toJson().dump(), c.json);
    }
    // Unicode default lower-casing: a dotted capital I in an address is not Turkish text.
    const CreateRestaurantStaffInput viewer {q("A"), q("IŞIL@X.CO"), RestaurantStaffRole::viewer, {}, {}};
    EXPECT_EQ(viewer.toJson()["email"], q("işil@x.co").toStdString());

    const UpdateRestaurantStaffInput update {q(" Ali "),
                                             q("Ali@X.co"),
                                             RestaurantStaffRole::kitchen,
                                             QStringList {"s2"},
                                             std::nullopt,
                                             RestaurantStaffStatus::archived,
                                             q("2025-03-01T00:00:00.000Z")};
    EXPECT_EQ(update.toJson().dump(), R"({"fullName":"Ali","email":"ali@x.co","restaurantStaffRole":"KITCHEN","kitchenStationIds":["s2"],)"
                                      R"("status":"ARCHIVED","expectedUpdatedAt":"2025-03-01T00:00:00.000Z"})");
    // Unlike the station list, which disappears when unset, these five members are written even
    // when empty; an unset role or status becomes empty text.
    EXPECT_EQ((UpdateRestaurantStaffInput {}).toJson().dump(),
              R"({"fullName":"","email":"","restaurantStaffRole":"","status":"","expectedUpdatedAt":""})");
}
