/*
 * Checks the record of a restaurant check: its lines, payments, allocations and totals, and the
 * smaller occupancy and staff name records. Reading is tested with a full fixture, with nothing at
 * all and with members of the wrong type; writing is tested for which absent values become null
 * and which are left out. The last test covers the arithmetic that decides whether a line, or some
 * of its units, may go without leaving the payments above the total. Amounts are whole kuruş, so
 * 25500 stands for 255,00 TL.
 */
#include "pos/models/check.h"
#include "pos/models/staff.h"

#include "pos_test_support.h"

using namespace pos;
using pos_test::fixture;
using pos_test::parse;

TEST(PosCheckRecord, FullCheckRoundTripsKeyForKey)
{
    const Json wire = fixture("check.json");
    const PosCheck check = PosCheck::fromJson(wire);
    EXPECT_EQ(check.toJson().dump(2), wire.dump(2));

    EXPECT_EQ(check.number, 41);
    EXPECT_EQ(check.orderType, PosOrderType::dineIn);
    EXPECT_EQ(check.status, PosCheckStatus::open);
    EXPECT_EQ(check.waiterName, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(check.label, std::nullopt);
    // The checks below index into the list, so a wrong size has to stop the test.
    ASSERT_EQ(check.lines.size(), 3);
    EXPECT_EQ(check.lines[0].options[1].priceDeltaKurus, 1500);
    EXPECT_EQ(check.lines[0].kitchenStatus, PosKitchenStatus::ready);
    EXPECT_EQ(check.lines[0].discount->kind, PosDiscountKind::percent);
    EXPECT_TRUE(check.lines[1].isVoided());
    EXPECT_EQ(check.lines[2].complimentary->reason, QStringLiteral("Şikâyet"));
    EXPECT_EQ(check.payments[0].allocation.parts, 3);
    EXPECT_EQ(check.payments[0].allocation.splitId, QStringLiteral("split-1"));
    EXPECT_EQ(check.payments[1].allocation.items.size(), 1);
    EXPECT_TRUE(check.payments[2].isVoided());
    EXPECT_EQ(check.payments[2].accountName, QStringLiteral("Kaya İnşaat"));
    EXPECT_EQ(check.totals.balanceKurus, 11800);
    EXPECT_EQ(check.totals.vat[0].vatKurus, 6936);
    // The pair is the hub epoch followed by the check's own version.
    EXPECT_EQ(check.entityVersion(), (PosEntityVersion {2, 17}));
}

TEST(PosCheckRecord, EmptyAndMistypedChecksReadWithDefaults)
{
    const PosCheck empty = PosCheck::fromJson(Json::object());
    // Epoch, number and version start at 1 when missing, while the guest count starts at 0.
    EXPECT_EQ(empty.hubEpoch, 1);
    EXPECT_EQ(empty.number, 1);
    EXPECT_EQ(empty.version, 1);
    EXPECT_EQ(empty.guestCount, 0);
    // A missing status is unknown, not open, so an empty record does not pass for an open check.
    EXPECT_EQ(empty.status, PosCheckStatus::unknown);
    EXPECT_EQ(empty.orderType, PosOrderType::unknown);
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_EQ(empty.totals, PosCheckTotals {});
    // Writing an empty check gives every key: nulls for the absent optional values.
    const Json written = empty.toJson();
    EXPECT_EQ(written.size(), 31u);
    EXPECT_TRUE(written["discount"].is_null());
    // An unknown enum is written as empty text, so a status word that was not recognised on
    // reading is not kept for writing.
    EXPECT_EQ(written["status"], "");
    EXPECT_EQ(written["lines"], Json::array());

    const PosCheck odd = PosCheck::fromJson(parse(R"({
        "number": "12", "hubEpoch": 3.7, "guestCount": null, "status": "open", "lines": {"id": "x"},
        "payments": [1, "x", {"id": "p"}], "discount": "10%", "equalSplit": [], "tableId": 5,
        "totals": "none", "orderType": "TAKEAWAY"})"));
    // The text "12" is not converted, so the number falls back to its default of 1.
    EXPECT_EQ(odd.number, 1);
    // A fractional number is cut, not rounded: 3.7 gives 3.
    EXPECT_EQ(odd.hubEpoch, 3);
    EXPECT_EQ(odd.guestCount, 0);
    EXPECT_EQ(odd.status, PosCheckStatus::unknown);
    EXPECT_TRUE(odd.lines.isEmpty());
    // Of the three elements only the object survives, so it is found at index 0.
    ASSERT_EQ(odd.payments.size(), 1);
    EXPECT_EQ(odd.payments[0].id, "p");
    // A wrongly shaped optional member reads as absent and not as a record full of defaults.
    EXPECT_EQ(odd.discount, std::nullopt);
    EXPECT_EQ(odd.equalSplit, std::nullopt);
    EXPECT_EQ(odd.tableId, std::nullopt);
    EXPECT_EQ(odd.totals.totalKurus, 0);
    EXPECT_EQ(odd.orderType, PosOrderType::takeaway);
}

TEST(PosCheckRecord, LineDefaultsAndKitchenStatus)
{
    struct Case {
        const char* json;
        std::optional<PosKitchenStatus> status;
    };
    // Missing or null means the line has no kitchen status; a value that is present but not
    // recognised, of whatever type, means unknown. The optional keeps the two apart, and a missing
    // status goes back out as null.
    const Case cases[] = {
        {"{}", std::nullopt},
        {R"({"kitchenStatus": null})", std::nullopt},
        {R"({"kitchenStatus": "COOKING"})", PosKitchenStatus::unknown},
        {R"({"kitchenStatus": 3})", PosKitchenStatus::unknown},
        {R"({"kitchenStatus": "SERVED"})", PosKitchenStatus::served},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PosCheckLine line = PosCheckLine::fromJson(parse(c.json));
        EXPECT_EQ(line.kitchenStatus, c.status);
        // One piece in the first course is the default, whatever the kitchen status was.
        EXPECT_EQ(line.quantity, 1);
        EXPECT_EQ(line.course, 1);
        EXPECT_EQ(line.sendState, PosSendState::unknown);
    }
    EXPECT_TRUE(PosCheckLine::fromJson(Json::object()).toJson()["kitchenStatus"].is_null());
    EXPECT_EQ(kitchenStatusFromWireOrNull(Json()), std::nullopt);
}

TEST(PosCheckRecord, PaymentAllocationKeepsOnlyWhatItsKindUses)
{
    struct Case {
        const char* json;
        std::optional<qint64> parts;
        std::optional<QString> splitId;
        qsizetype items;
        const char* written;
    };
    // The kind decides what is kept: EQUAL takes parts and splitId, ITEMS takes its items, and
    // FULL takes nothing even if parts were sent. EQUAL without parts gives 0 and writes it, but
    // leaves out a missing splitId. ITEMS without a list writes an empty one and skips elements
    // such as the bare 7. An unrecognised kind loses its data and is written as empty text.
    const Case cases[] = {
        {R"({"kind":"EQUAL","parts":3,"splitId":"s1","items":[{"lineId":"l","quantity":1}]})", 3, QStringLiteral("s1"), 0,
         R"({"kind":"EQUAL","parts":3,"splitId":"s1"})"},
        {R"({"kind":"EQUAL"})", 0, std::nullopt, 0, R"({"kind":"EQUAL","parts":0})"},
        {R"({"kind":"FULL","parts":3,"splitId":"s1"})", std::nullopt, std::nullopt, 0, R"({"kind":"FULL"})"},
        {R"({"kind":"ITEMS"})", std::nullopt, std::nullopt, 0, R"({"kind":"ITEMS","items":[]})"},
        {R"({"kind":"ITEMS","items":[{"lineId":"l1","quantity":2},7]})", std::nullopt, std::nullopt, 1,
         R"({"kind":"ITEMS","items":[{"lineId":"l1","quantity":2}]})"},
        {R"({"kind":"SPLIT","parts":2})", std::nullopt, std::nullopt, 0, R"({"kind":""})"},
        {R"({})", std::nullopt, std::nullopt, 0, R"({"kind":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto allocation = PosPaymentAllocation::fromJson(parse(c.json));
        EXPECT_EQ(allocation.parts, c.parts);
        EXPECT_EQ(allocation.splitId, c.splitId);
        EXPECT_EQ(allocation.items.size(), c.items);
        EXPECT_EQ(allocation.toJson().dump(), c.written);
    }
}

TEST(PosCheckRecord, PaymentWritesNullsButLeavesOutAbsentAccount)
{
    const Json written = PosPayment::fromJson(parse(R"({"id":"p","method":"CASH","amountKurus":100})")).toJson();
    // Brand, tendered amount, shift and void are written as null when absent, whereas no account
    // member appears at all. Change falls back to 0 and the allocation to one of unknown kind.
    EXPECT_EQ(written.dump(), R"({"id":"p","method":"CASH","mealVoucherBrand":null,"amountKurus":100,"tenderedKurus":null,)"
                              R"("changeKurus":0,"fiscalReceiptIssued":false,"allocation":{"kind":""},"shiftId":null,)"
                              R"("createdAt":"","createdByUserId":"","deviceId":"","void":null})");
}

TEST(PosCheckRecord, ActiveLinesAndSendStateLookups)
{
    // Two lines share the id "a" on purpose, and the UNSENT "b" is voided.
    const PosCheck check = PosCheck::fromJson(parse(R"({"lines":[
        {"id":"a","sendState":"FIRED"},
        {"id":"b","sendState":"UNSENT","void":{"reason":"x"}},
        {"id":"c","sendState":"HELD"},
        {"id":"a","sendState":"UNSENT"}]})"));
    const auto active = check.activeLines();
    // The voided "b" is left out and the order is kept, so "c" moves up to index 1.
    ASSERT_EQ(active.size(), 3);
    EXPECT_EQ(active[1].id, "c");
    EXPECT_TRUE(check.hasHeldLines());
    EXPECT_TRUE(check.hasUnsentLines()); // the second "a"
    // With a repeated id the first line wins: the fired one, not the later unsent one.
    EXPECT_EQ(check.line(QStringLiteral("a"))->sendState, PosSendState::fired);
    EXPECT_EQ(check.line(QStringLiteral("zz")), std::nullopt);

    // A voided unsent line alone does not count as unsent.
    const PosCheck voidedOnly = PosCheck::fromJson(parse(R"({"lines":[{"id":"b","sendState":"UNSENT","void":{}}]})"));
    // The void member is an empty object here, and its presence alone makes the line voided.
    EXPECT_FALSE(voidedOnly.hasUnsentLines());
    EXPECT_TRUE(voidedOnly.activeLines().isEmpty());
}

TEST(PosCheckRecord, OccupancyAndStaffNames)
{
    const Json occupancyWire = parse(R"({"id":"c1","tableId":null,"number":7,"status":"OPEN","guestCount":2,)"
                                     R"("openedAt":"2025-03-05T18:00:00.000Z","hubEpoch":2,"version":9})");
    const auto occupancy = PosCheckOccupancy::fromJson(occupancyWire);
    // The null table is written back as null, so a check without a table keeps the member.
    EXPECT_EQ(occupancy.toJson().dump(), occupancyWire.dump());
    EXPECT_EQ(occupancy.entityVersion(), (PosEntityVersion {2, 9}));
    const auto defaults = PosCheckOccupancy::fromJson(Json::object());
    EXPECT_EQ(defaults.number, 1);
    EXPECT_EQ(defaults.entityVersion(), (PosEntityVersion {1, 1}));

    const Json staffWire = parse(R"({"userId":"u1","fullName":"Mert Kaya","restaurantStaffRole":"DELIVERY_DESK"})");
    const auto staff = PosStaffName::fromJson(staffWire);
    EXPECT_EQ(staff.restaurantStaffRole, RestaurantStaffRole::deliveryDesk);
    EXPECT_EQ(staff.toJson().dump(), staffWire.dump());
    EXPECT_EQ(PosStaffName::fromJson(parse(R"({"restaurantStaffRole":7})")).restaurantStaffRole, RestaurantStaffRole::unknown);
    // A missing role is written as empty text here, whereas RestaurantStaffMember reads a missing
    // role as owner.
    EXPECT_EQ(PosStaffName::fromJson(Json::object()).toJson()["restaurantStaffRole"], "");
}

TEST(PosCheckRecord, PaymentsStayCoveredByWhatIsLeftOfTheTotal)
{
    // 255,00 TL: a köfte of 240,00 TL (after its discount and check share) and a çay of 15,00 TL
    // in three units; 250,00 TL taken.
    PosCheck check;
    // With 25000 paid of 25500, only 500 of value can leave the check before the payments exceed
    // what is left.
    check.totals.totalKurus = 25500;
    check.totals.paidKurus = 25000;
    PosCheckLine kofte;
    kofte.quantity = 1;
    kofte.netKurus = 24000;
    PosCheckLine cay;
    cay.quantity = 3;
    cay.netKurus = 1500;
    // The cases refer to the lines above instead of copying them, so the lines have to outlive the
    // table.
    struct Case {
        const PosCheckLine& line;
        qint64 units;
        qint64 net;
        bool refused;
    };
    // The net of some units is their share of the line: 1500 over three units gives 500 for one
    // and 1000 for two. Asking for 5 is capped at 3, giving 1500, and 0 units give 0. Removal is
    // refused when what remains is less than what was paid: 25500 - 1000 = 24500 is below 25000,
    // while 25500 - 500 = 25000 still covers it.
    const Case cases[] = {
        {kofte, 1, 24000, true}, // 15,00 TL left for 250,00 TL taken
        {cay, 1, 500, false}, // 250,00 TL left: exactly covered
        {cay, 2, 1000, true},    {cay, 5, 1500, true}, // more units than the line holds count as the whole line
        {kofte, 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posLineNetOf(c.line, c.units), c.net) << c.units;
        EXPECT_EQ(posPaymentsWouldExceedTotal(check, posLineNetOf(c.line, c.units)), c.refused) << c.units;
    }
    // Nothing taken: anything may go.
    check.totals.paidKurus = 0;
    // Removing the whole 25500 leaves 0, which still covers the 0 paid.
    EXPECT_FALSE(posPaymentsWouldExceedTotal(check, 25500));
}
