/*
 * Checks the JSON that the command builders produce and how the replies to commands are read back.
 * A table pairs a call of a builder with its wire type and expected payload; one loop builds the
 * command, masks the identifiers created on the way and compares the dumped text, so the order of
 * keys counts as well as their values. The later tests cover the defaults of a new line, the
 * choice of a command's subject id, and the lists of a reply, where a missing list and an empty
 * one are kept apart.
 */
#include "pos/models/commands.h"
#include "pos/models/ids.h"

#include "pos_test_support.h"

#include <functional>

using namespace pos;
using pos_test::parse;
using pos_test::q;

namespace {

// One row of the builder table. The command is held as a function rather than a value, so its
// identifiers are created when the loop reaches the row, not while the table is being filled.
struct BuilderCase {
    const char* name;
    std::function<PosCommand()> build;
    const char* type;
    const char* payload; // fresh identifiers appear as "#0", "#1"… in walk order
};

// Decodes as UTF-8, which the Turkish labels and reasons in the table need to come through intact.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Text given to a builder is trimmed, but what blank text becomes depends on the field. A blank
// label on opening is left out, a blank note in a details update is written as null to clear it,
// and a blank void reason stays as an empty string.
TEST(PosCommands, BuildersFillTheirPayloads)
{
    // In the optional fields of an update, leaving a key out and writing null mean different
    // things: no key leaves the field alone, null clears it. Opt carries that third state, so
    // `checkDetailsUpdated` with nothing given writes just the check id, while Opt::null() writes
    // "label":null. An empty option list is likewise written as [], not left out.
    const BuilderCase cases[] = {
        {"open table check with label", [] { return checkOpened(PosOrderType::dineIn, s("t1"), 4, s("  Müşteri 2 ")); }, "CHECK_OPENED",
         R"({"checkId":"#0","orderType":"DINE_IN","tableId":"t1","guestCount":4,"label":"Müşteri 2"})"},
        {"open takeaway with blank label", [] { return checkOpened(PosOrderType::takeaway, std::nullopt, 0, s("   ")); }, "CHECK_OPENED",
         R"({"checkId":"#0","orderType":"TAKEAWAY","tableId":null,"guestCount":0})"},
        {"details: trimmed label, blank note clears",
         [] { return checkDetailsUpdated(s("c1"), 3, Opt<QString>(s(" Pencere ")), Opt<QString>(s("  "))); }, "CHECK_DETAILS_UPDATED",
         R"({"checkId":"c1","guestCount":3,"label":"Pencere","note":null})"},
        {"details: nothing given", [] { return checkDetailsUpdated(s("c1")); }, "CHECK_DETAILS_UPDATED", R"({"checkId":"c1"})"},
        {"details: null label", [] { return checkDetailsUpdated(s("c1"), std::nullopt, Opt<QString>::null()); }, "CHECK_DETAILS_UPDATED",
         R"({"checkId":"c1","label":null})"},
        {"lines added",
         [] {
             // The first line relies on the defaults and has no "note" key; the second gives every
             // argument and gets its note trimmed. The two line ids are new, so they are numbered
             // "#0" and "#1" in the order of the lines.
             return checkLinesAdded(s("c1"), {newLine(s("p1")), newLine(s("p2"), 2, 2, true, s(" az pişmiş "), {s("o1"), s("o2")})});
         },
         "CHECK_LINES_ADDED",
         R"({"checkId":"c1","lines":[{"lineId":"#0","productId":"p1","quantity":1,"optionIds":[],"course":1,"hold":false},)"
         R"({"lineId":"#1","productId":"p2","quantity":2,"optionIds":["o1","o2"],"note":"az pişmiş","course":2,"hold":true}]})"},
        {"line updated: quantity only", [] { return checkLineUpdated(s("c1"), s("l1"), 2); }, "CHECK_LINE_UPDATED",
         R"({"checkId":"c1","lineId":"l1","quantity":2})"},
        {"line updated: note, course, options",
         [] { return checkLineUpdated(s("c1"), s("l1"), std::nullopt, 3, Opt<QString>(s(" not ")), QStringList {s("o1")}); }, "CHECK_LINE_UPDATED",
         R"({"checkId":"c1","lineId":"l1","note":"not","course":3,"optionIds":["o1"]})"},
        {"line updated: empty option list", [] { return checkLineUpdated(s("c1"), s("l1"), std::nullopt, std::nullopt, {}, QStringList {}); },
         "CHECK_LINE_UPDATED", R"({"checkId":"c1","lineId":"l1","optionIds":[]})"},
        {"lines removed",
         [] {
             // Removal takes its line ids explicitly. Firing, in the rows below, may go without
             // them: then "lineIds" is left out altogether, which stands for firing whatever is
             // unsent.
             return checkLinesRemoved(s("c1"), {s("l1"), s("l2")});
         },
         "CHECK_LINES_REMOVED", R"({"checkId":"c1","lineIds":["l1","l2"]})"},
        {"fire all unsent", [] { return checkLinesFired(s("c1")); }, "CHECK_LINES_FIRED", R"({"checkId":"c1"})"},
        {"fire some", [] { return checkLinesFired(s("c1"), QStringList {s("l2")}); }, "CHECK_LINES_FIRED", R"({"checkId":"c1","lineIds":["l2"]})"},
        {"line voided with blank reason", [] { return checkLineVoided(s("c1"), s("l1"), 1, s("  ")); }, "CHECK_LINE_VOIDED",
         R"({"checkId":"c1","lineId":"l1","quantity":1,"reason":"","voidLineId":"#0"})"},
        {"complimentary with reason", [] { return checkLineComplimentarySet(s("c1"), s("l1"), true, s(" Tadım ")); }, "CHECK_LINE_COMPLIMENTARY_SET",
         R"({"checkId":"c1","lineId":"l1","complimentary":true,"reason":"Tadım"})"},
        {"complimentary removed", [] { return checkLineComplimentarySet(s("c1"), s("l1"), false); }, "CHECK_LINE_COMPLIMENTARY_SET",
         R"({"checkId":"c1","lineId":"l1","complimentary":false})"},
        {"line discount",
         [] {
             // The discount is nested under its own key. Its value goes out as given beside the
             // kind, and its reason is trimmed.
             return checkLineDiscountSet(s("c1"), s("l1"), PosDiscountInput {PosDiscountKind::percent, 1000, s(" Müdavim ")});
         },
         "CHECK_LINE_DISCOUNT_SET", R"({"checkId":"c1","lineId":"l1","discount":{"kind":"PERCENT","value":1000,"reason":"Müdavim"}})"},
        {"line discount removed", [] { return checkLineDiscountSet(s("c1"), s("l1"), std::nullopt); }, "CHECK_LINE_DISCOUNT_SET",
         R"({"checkId":"c1","lineId":"l1","discount":null})"},
        {"check discount",
         [] {
             // The same discount input serves the whole check, without a "lineId". Passing no
             // discount, as the next row does, writes an explicit null, which is how a discount is
             // removed.
             return checkDiscountSet(s("c1"), PosDiscountInput {PosDiscountKind::amount, 500, s("Personel")});
         },
         "CHECK_DISCOUNT_SET", R"({"checkId":"c1","discount":{"kind":"AMOUNT","value":500,"reason":"Personel"}})"},
        {"check discount removed", [] { return checkDiscountSet(s("c1"), std::nullopt); }, "CHECK_DISCOUNT_SET",
         R"({"checkId":"c1","discount":null})"},
        {"lines moved to a new check",
         [] {
             // The line's new id is created before the builder makes the id of the target check,
             // yet it is expected as "#1". Numbers follow the place in the payload, where
             // "targetCheckId" comes first, not the order of creation.
             const QString newLineId = newPosId();
             return checkLinesMoved(s("c1"), {PosMovedLine {s("l1"), 1, newLineId}}, std::nullopt, PosMoveTarget {PosOrderType::dineIn, s("t2"), 2});
         },
         "CHECK_LINES_MOVED",
         R"({"checkId":"c1","targetCheckId":"#0","createTarget":{"orderType":"DINE_IN","tableId":"t2","guestCount":2},)"
         R"("lines":[{"lineId":"l1","quantity":1,"newLineId":"#1"}]})"},
        {"lines moved to a takeaway check",
         [] {
             // Without a target check id the builder creates one and describes the check to open
             // in "createTarget". A takeaway target still writes its missing table as null, and an
             // empty list of lines is written as [].
             return checkLinesMoved(s("c1"), {}, std::nullopt, PosMoveTarget {PosOrderType::takeaway, std::nullopt, 0});
         },
         "CHECK_LINES_MOVED",
         R"({"checkId":"c1","targetCheckId":"#0","createTarget":{"orderType":"TAKEAWAY","tableId":null,"guestCount":0},"lines":[]})"},
        {"lines moved to an open check",
         [] {
             // Moving to a check that is already open writes its id and no "createTarget". "n1" is
             // a plain text given by the caller, not a created id, so it is not masked.
             return checkLinesMoved(s("c1"), {PosMovedLine {s("l1"), 2, s("n1")}}, s("c2"));
         },
         "CHECK_LINES_MOVED", R"({"checkId":"c1","targetCheckId":"c2","lines":[{"lineId":"l1","quantity":2,"newLineId":"n1"}]})"},
        {"table changed", [] { return checkTableChanged(s("c1"), s("t9")); }, "CHECK_TABLE_CHANGED", R"({"checkId":"c1","tableId":"t9"})"},
        {"table left", [] { return checkTableChanged(s("c1"), std::nullopt); }, "CHECK_TABLE_CHANGED", R"({"checkId":"c1","tableId":null})"},
        {"merged", [] { return checkMerged(s("c1"), s("c2")); }, "CHECK_MERGED", R"({"checkId":"c1","targetCheckId":"c2"})"},
        {"bill requested", [] { return checkBillRequested(s("c1"), true); }, "CHECK_BILL_REQUESTED", R"({"checkId":"c1","print":true})"},
        {"cash with tendered amount",
         [] { return checkPaymentAdded({.checkId = s("c1"), .method = PosPaymentMethod::cash, .amountKurus = 11800, .tenderedKurus = 20000}); },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"CASH","amountKurus":11800,"tenderedKurus":20000,)"
         R"("fiscalReceiptIssued":false,"allocation":{"kind":"FULL"}})"},
        {"cash without tendered amount", [] { return checkPaymentAdded({.checkId = s("c1"), .method = PosPaymentMethod::cash, .amountKurus = 500}); },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"CASH","amountKurus":500,"fiscalReceiptIssued":false,"allocation":{"kind":"FULL"}})"},
        {"card ignores tendered amount, brand and account",
         [] {
             // Everything that belongs to another method is filled in here on purpose: the
             // tendered amount is written for cash, the brand for a meal voucher and the account
             // for an on-account payment, so a card payment must drop them all. An AMOUNT
             // allocation is just its kind, as the sum already stands in "amountKurus".
             return checkPaymentAdded({.checkId = s("c1"),
                                       .method = PosPaymentMethod::card,
                                       .amountKurus = 500,
                                       .allocation = PosPaymentAllocation::amount(),
                                       .fiscalReceiptIssued = true,
                                       .tenderedKurus = 1000,
                                       .mealVoucherBrand = s("Multinet"),
                                       .accountId = s("a1"),
                                       .accountName = s("Kaya")});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"CARD","amountKurus":500,"fiscalReceiptIssued":true,"allocation":{"kind":"AMOUNT"}})"},
        {"meal voucher with trimmed brand",
         [] {
             // The expected text below uses the raw string delimiter j because the brand ends in a
             // bracket followed by a quote, which would end a plain raw string in the middle of
             // the payload.
             return checkPaymentAdded(
                 {.checkId = s("c1"), .method = PosPaymentMethod::mealVoucher, .amountKurus = 500, .mealVoucherBrand = s(" Pluxee (Sodexo) ")});
         },
         "CHECK_PAYMENT_ADDED",
         R"j({"checkId":"c1","paymentId":"#0","method":"MEAL_VOUCHER","mealVoucherBrand":"Pluxee (Sodexo)","amountKurus":500,)j"
         R"("fiscalReceiptIssued":false,"allocation":{"kind":"FULL"}})"},
        {"meal voucher with blank brand",
         [] {
             // A brand that is blank after trimming is left out, not sent as an empty string.
             return checkPaymentAdded({.checkId = s("c1"), .method = PosPaymentMethod::mealVoucher, .amountKurus = 500, .mealVoucherBrand = s("  ")});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"MEAL_VOUCHER","amountKurus":500,"fiscalReceiptIssued":false,"allocation":{"kind":"FULL"}})"},
        {"on account with blank name",
         [] {
             // The account id goes out exactly as given, spaces included, while the account name
             // is trimmed and, being blank here, left out.
             return checkPaymentAdded(
                 {.checkId = s("c1"), .method = PosPaymentMethod::onAccount, .amountKurus = 500, .accountId = s(" a1 "), .accountName = s("   ")});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"ON_ACCOUNT","accountId":" a1 ","amountKurus":500,)"
         R"("fiscalReceiptIssued":false,"allocation":{"kind":"FULL"}})"},
        {"on account with name",
         [] {
             // Trimming touches the ends of the name alone; the space inside it stays. The account
             // fields stand between the method and the amount, and the comparison of text depends
             // on that place.
             return checkPaymentAdded({.checkId = s("c1"),
                                       .method = PosPaymentMethod::onAccount,
                                       .amountKurus = 500,
                                       .accountId = s("a1"),
                                       .accountName = s(" Kaya İnşaat ")});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"ON_ACCOUNT","accountId":"a1","accountName":"Kaya İnşaat","amountKurus":500,)"
         R"("fiscalReceiptIssued":false,"allocation":{"kind":"FULL"}})"},
        {"equal share without parts",
         [] {
             // An equal split without a number of parts is written as 2 parts. The split id given
             // to the allocation does not appear in the payload, here or in the next row.
             return checkPaymentAdded({.checkId = s("c1"),
                                       .method = PosPaymentMethod::card,
                                       .amountKurus = 500,
                                       .allocation = PosPaymentAllocation::equal(std::nullopt, s("split-1"))});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"CARD","amountKurus":500,"fiscalReceiptIssued":false,"allocation":{"kind":"EQUAL","parts":2}})"},
        {"equal share of three",
         [] {
             // A given number of parts replaces the default of 2.
             return checkPaymentAdded({.checkId = s("c1"),
                                       .method = PosPaymentMethod::card,
                                       .amountKurus = 500,
                                       .allocation = PosPaymentAllocation::equal(3, s("split-1"))});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"CARD","amountKurus":500,"fiscalReceiptIssued":false,"allocation":{"kind":"EQUAL","parts":3}})"},
        {"by items",
         [] {
             // The items keep the order and quantities they were given in. A transfer adds no
             // field of its own, so the payload goes straight from the method to the amount.
             return checkPaymentAdded({.checkId = s("c1"),
                                       .method = PosPaymentMethod::transfer,
                                       .amountKurus = 500,
                                       .allocation = PosPaymentAllocation::byItems({{s("l1"), 2}, {s("l3"), 1}})});
         },
         "CHECK_PAYMENT_ADDED",
         R"({"checkId":"c1","paymentId":"#0","method":"TRANSFER","amountKurus":500,"fiscalReceiptIssued":false,)"
         R"("allocation":{"kind":"ITEMS","items":[{"lineId":"l1","quantity":2},{"lineId":"l3","quantity":1}]}})"},
        {"payment voided", [] { return checkPaymentVoided(s("c1"), s("p1"), s(" Yanlış ödeme\n")); }, "CHECK_PAYMENT_VOIDED",
         R"({"checkId":"c1","paymentId":"p1","reason":"Yanlış ödeme"})"},
        {"closed", [] { return checkClosed(s("c1"), false); }, "CHECK_CLOSED", R"({"checkId":"c1","printReceipt":false})"},
        {"voided", [] { return checkVoided(s("c1"), s(" Müşteri gitti ")); }, "CHECK_VOIDED", R"({"checkId":"c1","reason":"Müşteri gitti"})"},
        {"kitchen status",
         [] {
             // The ids are passed in reverse to show that the builder keeps the caller's order and
             // does not sort them.
             return kitchenStatusSet(s("c1"), {s("l2"), s("l1")}, PosKitchenStatus::preparing);
         },
         "KITCHEN_STATUS_SET", R"({"checkId":"c1","lineIds":["l2","l1"],"status":"PREPARING"})"},
        {"sold out", [] { return productSoldOutSet(s("p1"), true); }, "PRODUCT_SOLD_OUT_SET", R"({"productId":"p1","soldOut":true})"},
        {"shift opened", [] { return shiftOpened(50000); }, "SHIFT_OPENED", R"({"shiftId":"#0","openingCashKurus":50000})"},
        {"cash movement with new id", [] { return shiftCashMovementAdded(s("sh1"), PosCashMovementKind::payOut, 2500, s(" Tüp ")); },
         "SHIFT_CASH_MOVEMENT_ADDED", R"({"shiftId":"sh1","movementId":"#0","kind":"PAY_OUT","amountKurus":2500,"reason":"Tüp"})"},
        {"cash movement with given id", [] { return shiftCashMovementAdded(s("sh1"), PosCashMovementKind::payIn, 100, s(""), s("m1")); },
         "SHIFT_CASH_MOVEMENT_ADDED", R"({"shiftId":"sh1","movementId":"m1","kind":"PAY_IN","amountKurus":100,"reason":""})"},
        {"shift closed with blank note", [] { return shiftClosed(s("sh1"), 61000, s(" ")); }, "SHIFT_CLOSED",
         R"({"shiftId":"sh1","countedCashKurus":61000})"},
        {"shift closed with note", [] { return shiftClosed(s("sh1"), 61000, s("Eksik 10 TL ")); }, "SHIFT_CLOSED",
         R"({"shiftId":"sh1","countedCashKurus":61000,"note":"Eksik 10 TL"})"},
        {"day closed", [] { return dayClosed(s("2025-03-05")); }, "DAY_CLOSED", R"({"dayClosureId":"#0","businessDate":"2025-03-05"})"},
        {"day closed with Z total", [] { return dayClosed(s("2025-03-05"), 0); }, "DAY_CLOSED",
         R"({"dayClosureId":"#0","businessDate":"2025-03-05","fiscalZTotalKurus":0})"},
        {"stock in keeps the unit cost", [] { return stockMovementRecorded(s("st1"), PosStockMovementKind::stockIn, 2500, s(" Metro "), 12000); },
         "STOCK_MOVEMENT_RECORDED",
         R"({"movementId":"#0","stockItemId":"st1","kind":"IN","quantityMilli":2500,"unitCostKurus":12000,"note":"Metro"})"},
        {"waste drops the unit cost", [] { return stockMovementRecorded(s("st1"), PosStockMovementKind::waste, 500, s("  "), 12000); },
         "STOCK_MOVEMENT_RECORDED", R"({"movementId":"#0","stockItemId":"st1","kind":"WASTE","quantityMilli":500})"},
    };
    for (const BuilderCase& c : cases) {
        // Names the row in any failure below, since the line number is the same for the whole
        // table.
        SCOPED_TRACE(c.name);
        const PosCommand command = c.build();
        EXPECT_EQ(wireText(command.type), c.type);
        // The new identifiers are in the unsent set; masking them makes the payload comparable.
        const QStringList fresh = takeFreshPosIds(command.payload);
        // The expected text is parsed and dumped again so that both sides are formatted alike.
        // Json keeps its keys in the order they were added, so a builder that writes the right
        // fields in another order still fails here. When adding a row, write its keys in the order
        // the builder sends them.
        EXPECT_EQ(maskPosIds(command.payload, fresh).dump(), Json::parse(c.payload).dump());
    }
}

// Creating a line is enough to put its id in the unsent set; no command has to be built around it
// first.
TEST(PosCommands, NewLineDefaultsAndItsIdStaysUnsent)
{
    const PosNewLineInput line = newLine(QStringLiteral("p1"));
    EXPECT_EQ(line.quantity, 1);
    EXPECT_EQ(line.course, 1);
    EXPECT_FALSE(line.hold);
    EXPECT_EQ(line.note, std::nullopt);
    EXPECT_TRUE(line.optionIds.isEmpty());
    EXPECT_TRUE(isUnsentPosId(line.lineId));
    // The id is new on each run and is not masked here, so the expected text is put together
    // around the real one. The missing note has no key at all, whereas the empty option list is
    // written.
    EXPECT_EQ(line.toJson().dump(),
              "{\"lineId\":\"" + line.lineId.toStdString() + R"(","productId":"p1","quantity":1,"optionIds":[],"course":1,"hold":false})");
}

// The subject id is looked up in the payload by key, with a fixed preference among the keys and no
// regard to the command's type.
TEST(PosCommands, SubjectIdAndCommandJson)
{
    EXPECT_EQ(productSoldOutSet(QStringLiteral("p1"), false).subjectId(), QStringLiteral("p1"));
    // "shiftId" stands first in the payload and the type is a shift command, but "checkId" still
    // wins.
    const PosCommand both {PosOpType::shiftClosed, parse(R"({"shiftId":"s1","checkId":"c1"})")};
    EXPECT_EQ(both.subjectId(), QStringLiteral("c1"));
    // A "checkId" that is not a string is passed over rather than converted, and the search goes
    // on to "stockItemId".
    const PosCommand numeric {PosOpType::checkClosed, parse(R"({"checkId":5,"stockItemId":"st"})")};
    EXPECT_EQ(numeric.subjectId(), QStringLiteral("st"));
    // The extra brackets keep the comma inside the braces from splitting the macro's arguments. A
    // payload with none of the keys gives no subject id.
    EXPECT_EQ((PosCommand {PosOpType::unknown, Json::object()}).subjectId(), std::nullopt);
    const PosCommand opened = checkOpened(PosOrderType::takeaway, std::nullopt, 1);
    // The id of a check being opened is created by the builder, so it can be compared only with
    // what the payload holds.
    EXPECT_EQ(opened.subjectId(), QString::fromStdString(opened.payload["checkId"].get<std::string>()));

    EXPECT_EQ(checkClosed(QStringLiteral("c1"), true).toJson().dump(), R"({"type":"CHECK_CLOSED","payload":{"checkId":"c1","printReceipt":true}})");
    // The number goes into the label as passed, with no offset.
    EXPECT_EQ(posSeparateCheckLabel(3), q("Müşteri 3"));
    EXPECT_EQ(posSeparateCheckLabel(2), q("Müşteri 2"));
}

// A list in a reply has three cases: absent, present but empty, and filled. The first two differ
// when the reply is written again, but neither counts as touching checks.
TEST(PosCommands, ReplyAndAfterStates)
{
    const PosCommandResult noSeq = PosCommandResult::fromJson(parse(R"({"opId":"op1","checks":[]})"));
    // A reply without "seq" is still accepted and reads as 0.
    EXPECT_EQ(noSeq.seq, 0);
    ASSERT_TRUE(noSeq.after.checks.has_value());
    EXPECT_TRUE(noSeq.after.checks->isEmpty());
    EXPECT_FALSE(noSeq.after.touchesChecks());
    EXPECT_FALSE(noSeq.after.shifts.has_value());

    // Deliberately uneven input: "shifts" is a string and "kitchenChecks" an object, so both count
    // as absent, and the stray 3 among the sold-out marks is skipped without losing the mark
    // before it. The check has just an id and a version, and is read all the same.
    const Json reply = parse(R"({"seq":1043,"opId":"op2",
        "checks":[{"id":"c1","version":4}],
        "shifts":"none",
        "soldOut":[{"productId":"p1","soldOut":true,"at":"2025-03-05T18:00:00.000Z","byUserId":"u1"}, 3],
        "occupancy":[{"id":"c1","tableId":"t1","number":7,"status":"OPEN","guestCount":2,"openedAt":"","hubEpoch":1,"version":4}],
        "kitchenChecks":{}})");
    const PosCommandResult result = PosCommandResult::fromJson(reply);
    EXPECT_EQ(result.seq, 1043);
    EXPECT_EQ(result.after.checks->at(0).version, 4);
    EXPECT_FALSE(result.after.shifts.has_value());
    EXPECT_EQ(result.after.soldOut->size(), 1);
    EXPECT_FALSE(result.after.kitchenChecks.has_value());
    EXPECT_TRUE(result.after.touchesChecks());

    // Only the present lists are written, in their fixed order, after "seq".
    const Json written = result.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    // "opId" was in the reply but is not written back, and neither are the two lists of the wrong
    // shape. The list of keys is compared in order, which a comparison of parsed objects might not
    // show.
    EXPECT_EQ(keys, (std::vector<std::string> {"seq", "checks", "soldOut", "occupancy"}));
    // Reading the written form again gives an equal result, so dropping "opId" and the malformed
    // parts loses nothing that the result holds.
    EXPECT_EQ(PosCommandResult::fromJson(written), result);

    // One filled list is enough to touch checks, whether it holds checks, occupancy entries or
    // kitchen checks.
    const auto onlyOccupancy = PosHubOpAfter::fromJson(parse(R"({"occupancy":[{"id":"c"}]})"));
    EXPECT_TRUE(onlyOccupancy.touchesChecks());
    const auto kitchenOnly = PosHubOpAfter::fromJson(parse(R"({"kitchenChecks":[{"id":"c"}],"stockLevels":[]})"));
    EXPECT_TRUE(kitchenOnly.touchesChecks());
    // Shows what a kitchen check with nothing but an id is filled up with: number, epoch and
    // version become 1, the names null, the other texts empty. The stock levels come out first
    // although the input had them second, and stay as [] because they were present.
    EXPECT_EQ(kitchenOnly.toJson().dump(),
              R"({"stockLevels":[],"kitchenChecks":[{"id":"c","number":1,"businessDate":"","orderType":"","tableName":null,)"
              R"("areaName":null,"waiterName":null,"status":"","hubEpoch":1,"version":1,"lines":[]}]})");
    // Two lists go in and one key comes out, unlike PosHubOpAfter above, which writes an empty
    // list that was present.
    EXPECT_EQ(PosOpAfter::fromJson(parse(R"({"stockMovements":[{"id":"m"}],"kitchenChecks":[]})")).toJson().size(), 1u);
}
