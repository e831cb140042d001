/*
 * Builds the commands sent to the hub and reads the after-states that come back. A builder fills a
 * typed payload, cleans its free text, makes the ids the action needs and passes it to wrap, which
 * asks the payload for its PosCommand. The constant field tables pair each JSON key with a struct
 * member, and the toJson methods write through them, so key names and omission rules live in one
 * place. On the way back, PosHubOpAfter reads the keys common to operations and then the hub's own
 * from the same JSON object. The builders do not check ranges or ids; values other than free text
 * go through largely as given.
 */
#include "pos/models/commands.h"

#include "pos/models/ids.h"
#include "pos/models/wire_fields.h"

namespace pos {

namespace {

/// A present Opt of text becomes present with its trimmed text, or null when that is blank.
Opt<QString> trimmedOpt(const Opt<QString>& text)
{
    // Keeps three cases apart: absent stays absent, while null is a value in its own right.
    // Returning null here would make a field the caller did not mention look like one set to
    // nothing.
    if (!text.present())
        return {};
    // " Window " becomes "Window", and a text of blanks becomes a present null.
    return Opt<QString>::ofNullable(trimmedOrNull(text.value()));
}

// No discount stays no discount, which is how the two discount builders express its removal.
// Otherwise only the reason is changed, on a copy; kind and value go through as given.
std::optional<PosDiscountInput> trimmedDiscount(const std::optional<PosDiscountInput>& discount)
{
    if (!discount)
        return std::nullopt;
    PosDiscountInput copy = *discount;
    // A blank reason becomes an empty text here and not null, unlike the optional notes and labels
    // that pass through trimmedOrNull.
    copy.reason = jsTrim(copy.reason);
    return copy;
}

// The common last step of the builders. A payload type without a command() method fails to compile
// here.
template <typename P>
PosCommand wrap(const P& payload)
{
    return payload.command();
}

// In these tables the string is the key on the wire and the pointer says where the value lives.
// Renaming a member is a local matter; changing a string changes what the hub receives. The omit
// flag leaves the key out when the optional is empty, so a line without a note has no "note" key.
constexpr auto kNewLineInputFields = wireFields<PosNewLineInput>(
    wireField("lineId", &PosNewLineInput::lineId), wireField("productId", &PosNewLineInput::productId),
    wireField("quantity", &PosNewLineInput::quantity), wireField("optionIds", &PosNewLineInput::optionIds),
    wireField("note", &PosNewLineInput::note, kOmitWhenEmpty), wireField("course", &PosNewLineInput::course),
    wireField("hold", &PosNewLineInput::hold));

constexpr auto kDiscountInputFields = wireFields<PosDiscountInput>(
    wireField("kind", &PosDiscountInput::kind), wireField("value", &PosDiscountInput::value), wireField("reason", &PosDiscountInput::reason));

// The id of the moved line comes from the caller: checkLinesMoved passes these entries on without
// filling in a missing one.
constexpr auto kMovedLineFields = wireFields<PosMovedLine>(wireField("lineId", &PosMovedLine::lineId), wireField("quantity", &PosMovedLine::quantity),
                                                           wireField("newLineId", &PosMovedLine::newLineId));

constexpr auto kMoveTargetFields = wireFields<PosMoveTarget>(wireField("orderType", &PosMoveTarget::orderType),
                                                             wireField("tableId", &PosMoveTarget::tableId),
                                                             wireField("guestCount", &PosMoveTarget::guestCount));

// The label is left out when empty, but "tableId" has no such flag: a sale without a table still
// states that key.
constexpr auto kCheckOpenedFields = wireFields<CheckOpenedPayload>(
    wireField("checkId", &CheckOpenedPayload::checkId), wireField("orderType", &CheckOpenedPayload::orderType),
    wireField("tableId", &CheckOpenedPayload::tableId), wireField("guestCount", &CheckOpenedPayload::guestCount),
    wireField("label", &CheckOpenedPayload::label, kOmitWhenEmpty));

// The guest count uses the omit flag, while label and note are of type Opt, which has its own
// absent state next to null, and so go without the flag.
constexpr auto kCheckDetailsUpdatedFields = wireFields<CheckDetailsUpdatedPayload>(
    wireField("checkId", &CheckDetailsUpdatedPayload::checkId), wireField("guestCount", &CheckDetailsUpdatedPayload::guestCount, kOmitWhenEmpty),
    wireField("label", &CheckDetailsUpdatedPayload::label), wireField("note", &CheckDetailsUpdatedPayload::note));

constexpr auto kCheckLinesAddedFields = wireFields<CheckLinesAddedPayload>(wireField("checkId", &CheckLinesAddedPayload::checkId),
                                                                           wireField("lines", &CheckLinesAddedPayload::lines));

// An edit carries just what changes. Quantity, course and options disappear when not given; the
// note is an Opt, so "leave it" and "clear it" stay different.
constexpr auto kCheckLineUpdatedFields = wireFields<CheckLineUpdatedPayload>(
    wireField("checkId", &CheckLineUpdatedPayload::checkId), wireField("lineId", &CheckLineUpdatedPayload::lineId),
    wireField("quantity", &CheckLineUpdatedPayload::quantity, kOmitWhenEmpty), wireField("note", &CheckLineUpdatedPayload::note),
    wireField("course", &CheckLineUpdatedPayload::course, kOmitWhenEmpty),
    wireField("optionIds", &CheckLineUpdatedPayload::optionIds, kOmitWhenEmpty));

constexpr auto kCheckLinesRemovedFields = wireFields<CheckLinesRemovedPayload>(wireField("checkId", &CheckLinesRemovedPayload::checkId),
                                                                               wireField("lineIds", &CheckLinesRemovedPayload::lineIds));

// Firing without a list of lines leaves the key out, which differs from naming particular lines.
constexpr auto kCheckLinesFiredFields = wireFields<CheckLinesFiredPayload>(wireField("checkId", &CheckLinesFiredPayload::checkId),
                                                                           wireField("lineIds", &CheckLinesFiredPayload::lineIds, kOmitWhenEmpty));

constexpr auto kCheckLineVoidedFields = wireFields<CheckLineVoidedPayload>(
    wireField("checkId", &CheckLineVoidedPayload::checkId), wireField("lineId", &CheckLineVoidedPayload::lineId),
    wireField("quantity", &CheckLineVoidedPayload::quantity), wireField("reason", &CheckLineVoidedPayload::reason),
    wireField("voidLineId", &CheckLineVoidedPayload::voidLineId));

// The reason is optional and left out when not given, since switching the complimentary mark off
// goes through the same payload.
constexpr auto kCheckLineComplimentarySetFields = wireFields<CheckLineComplimentarySetPayload>(
    wireField("checkId", &CheckLineComplimentarySetPayload::checkId), wireField("lineId", &CheckLineComplimentarySetPayload::lineId),
    wireField("complimentary", &CheckLineComplimentarySetPayload::complimentary),
    wireField("reason", &CheckLineComplimentarySetPayload::reason, kOmitWhenEmpty));

// No omit flag on the discount: removing one is a command of its own, and the key has to be there
// to say so. The same holds for the discount of the whole check below.
constexpr auto kCheckLineDiscountSetFields = wireFields<CheckLineDiscountSetPayload>(wireField("checkId", &CheckLineDiscountSetPayload::checkId),
                                                                                     wireField("lineId", &CheckLineDiscountSetPayload::lineId),
                                                                                     wireField("discount", &CheckLineDiscountSetPayload::discount));

constexpr auto kCheckDiscountSetFields = wireFields<CheckDiscountSetPayload>(wireField("checkId", &CheckDiscountSetPayload::checkId),
                                                                             wireField("discount", &CheckDiscountSetPayload::discount));

// "createTarget" is present when the target check is still to be made and left out when lines go
// to an existing one; "targetCheckId" is written in both cases.
constexpr auto kCheckLinesMovedFields = wireFields<CheckLinesMovedPayload>(
    wireField("checkId", &CheckLinesMovedPayload::checkId), wireField("targetCheckId", &CheckLinesMovedPayload::targetCheckId),
    wireField("createTarget", &CheckLinesMovedPayload::createTarget, kOmitWhenEmpty), wireField("lines", &CheckLinesMovedPayload::lines));

constexpr auto kCheckTableChangedFields = wireFields<CheckTableChangedPayload>(wireField("checkId", &CheckTableChangedPayload::checkId),
                                                                               wireField("tableId", &CheckTableChangedPayload::tableId));

constexpr auto kCheckMergedFields = wireFields<CheckMergedPayload>(wireField("checkId", &CheckMergedPayload::checkId),
                                                                   wireField("targetCheckId", &CheckMergedPayload::targetCheckId));

constexpr auto kCheckBillRequestedFields = wireFields<CheckBillRequestedPayload>(wireField("checkId", &CheckBillRequestedPayload::checkId),
                                                                                 wireField("print", &CheckBillRequestedPayload::print));

// Brand and account belong to particular methods and are left out for the others. "tenderedKurus"
// has no omit flag, so its key is part of each payment, cash or not.
constexpr auto kCheckPaymentAddedFields = wireFields<CheckPaymentAddedPayload>(
    wireField("checkId", &CheckPaymentAddedPayload::checkId), wireField("paymentId", &CheckPaymentAddedPayload::paymentId),
    wireField("method", &CheckPaymentAddedPayload::method),
    wireField("mealVoucherBrand", &CheckPaymentAddedPayload::mealVoucherBrand, kOmitWhenEmpty),
    wireField("accountId", &CheckPaymentAddedPayload::accountId, kOmitWhenEmpty),
    wireField("accountName", &CheckPaymentAddedPayload::accountName, kOmitWhenEmpty),
    wireField("amountKurus", &CheckPaymentAddedPayload::amountKurus), wireField("tenderedKurus", &CheckPaymentAddedPayload::tenderedKurus),
    wireField("fiscalReceiptIssued", &CheckPaymentAddedPayload::fiscalReceiptIssued), wireField("allocation", &CheckPaymentAddedPayload::allocation));

constexpr auto kCheckPaymentVoidedFields = wireFields<CheckPaymentVoidedPayload>(wireField("checkId", &CheckPaymentVoidedPayload::checkId),
                                                                                 wireField("paymentId", &CheckPaymentVoidedPayload::paymentId),
                                                                                 wireField("reason", &CheckPaymentVoidedPayload::reason));

constexpr auto kCheckClosedFields = wireFields<CheckClosedPayload>(wireField("checkId", &CheckClosedPayload::checkId),
                                                                   wireField("printReceipt", &CheckClosedPayload::printReceipt));

constexpr auto kCheckVoidedFields = wireFields<CheckVoidedPayload>(wireField("checkId", &CheckVoidedPayload::checkId),
                                                                   wireField("reason", &CheckVoidedPayload::reason));

constexpr auto kKitchenStatusSetFields = wireFields<KitchenStatusSetPayload>(wireField("checkId", &KitchenStatusSetPayload::checkId),
                                                                             wireField("lineIds", &KitchenStatusSetPayload::lineIds),
                                                                             wireField("status", &KitchenStatusSetPayload::status));

constexpr auto kProductSoldOutSetFields = wireFields<ProductSoldOutSetPayload>(wireField("productId", &ProductSoldOutSetPayload::productId),
                                                                               wireField("soldOut", &ProductSoldOutSetPayload::soldOut));

constexpr auto kShiftOpenedFields = wireFields<ShiftOpenedPayload>(wireField("shiftId", &ShiftOpenedPayload::shiftId),
                                                                   wireField("openingCashKurus", &ShiftOpenedPayload::openingCashKurus));

constexpr auto kShiftCashMovementAddedFields = wireFields<ShiftCashMovementAddedPayload>(
    wireField("shiftId", &ShiftCashMovementAddedPayload::shiftId), wireField("movementId", &ShiftCashMovementAddedPayload::movementId),
    wireField("kind", &ShiftCashMovementAddedPayload::kind), wireField("amountKurus", &ShiftCashMovementAddedPayload::amountKurus),
    wireField("reason", &ShiftCashMovementAddedPayload::reason));

constexpr auto kShiftClosedFields = wireFields<ShiftClosedPayload>(wireField("shiftId", &ShiftClosedPayload::shiftId),
                                                                   wireField("countedCashKurus", &ShiftClosedPayload::countedCashKurus),
                                                                   wireField("note", &ShiftClosedPayload::note, kOmitWhenEmpty));

// The fiscal total has no omit flag, so closing a day without one still states the key.
constexpr auto kDayClosedFields = wireFields<DayClosedPayload>(wireField("dayClosureId", &DayClosedPayload::dayClosureId),
                                                               wireField("businessDate", &DayClosedPayload::businessDate),
                                                               wireField("fiscalZTotalKurus", &DayClosedPayload::fiscalZTotalKurus));

// The unit cost is left out unless the builder set it, which it does for goods coming in and for
// no other kind.
constexpr auto kStockMovementRecordedFields = wireFields<StockMovementRecordedPayload>(
    wireField("movementId", &StockMovementRecordedPayload::movementId), wireField("stockItemId", &StockMovementRecordedPayload::stockItemId),
    wireField("kind", &StockMovementRecordedPayload::kind), wireField("quantityMilli", &StockMovementRecordedPayload::quantityMilli),
    wireField("unitCostKurus", &StockMovementRecordedPayload::unitCostKurus, kOmitWhenEmpty),
    wireField("note", &StockMovementRecordedPayload::note, kOmitWhenEmpty));

// The outer envelope: the type says how the payload is to be read.
constexpr auto kCommandFields = wireFields<PosCommand>(wireField("type", &PosCommand::type), wireField("payload", &PosCommand::payload));

} // namespace

Json PosCommand::toJson() const
{
    return kCommandFields.write(*this);
}

// Finds the id of the thing a command is about by trying known payload keys in a fixed order. A
// command that holds several ids gives the first match: a payment yields its check and not the
// payment, and a cash movement yields its shift.
std::optional<QString> PosCommand::subjectId() const
{
    // "targetCheckId" and "movementId" are not in the list, so a move or a merge is filed under
    // the source check and a stock movement under its stock item.
    for (const char* key : {"checkId", "shiftId", "dayClosureId", "productId", "stockItemId"}) {
        // A key counts only when it holds a string; a missing or null one lets the search go on.
        if (const Json& value = at(payload, key); value.is_string())
            return textOf(value);
    }
    return std::nullopt;
}

// Like the payloads below, this writes exactly what its table lists. A member added to the struct
// but not to the table would compile and be missing from the JSON.
Json PosNewLineInput::toJson() const
{
    return kNewLineInputFields.write(*this);
}

Json PosDiscountInput::toJson() const
{
    return kDiscountInputFields.write(*this);
}

Json PosMovedLine::toJson() const
{
    return kMovedLineFields.write(*this);
}

Json PosMoveTarget::toJson() const
{
    return kMoveTargetFields.write(*this);
}

Json CheckOpenedPayload::toJson() const
{
    return kCheckOpenedFields.write(*this);
}

Json CheckDetailsUpdatedPayload::toJson() const
{
    return kCheckDetailsUpdatedFields.write(*this);
}

Json CheckLinesAddedPayload::toJson() const
{
    return kCheckLinesAddedFields.write(*this);
}

Json CheckLineUpdatedPayload::toJson() const
{
    return kCheckLineUpdatedFields.write(*this);
}

Json CheckLinesRemovedPayload::toJson() const
{
    return kCheckLinesRemovedFields.write(*this);
}

Json CheckLinesFiredPayload::toJson() const
{
    return kCheckLinesFiredFields.write(*this);
}

Json CheckLineVoidedPayload::toJson() const
{
    return kCheckLineVoidedFields.write(*this);
}

Json CheckLineComplimentarySetPayload::toJson() const
{
    return kCheckLineComplimentarySetFields.write(*this);
}

Json CheckLineDiscountSetPayload::toJson() const
{
    return kCheckLineDiscountSetFields.write(*this);
}

Json CheckDiscountSetPayload::toJson() const
{
    return kCheckDiscountSetFields.write(*this);
}

Json CheckLinesMovedPayload::toJson() const
{
    return kCheckLinesMovedFields.write(*this);
}

Json CheckTableChangedPayload::toJson() const
{
    return kCheckTableChangedFields.write(*this);
}

Json CheckMergedPayload::toJson() const
{
    return kCheckMergedFields.write(*this);
}

Json CheckBillRequestedPayload::toJson() const
{
    return kCheckBillRequestedFields.write(*this);
}

Json CheckPaymentAddedPayload::toJson() const
{
    return kCheckPaymentAddedFields.write(*this);
}

Json CheckPaymentVoidedPayload::toJson() const
{
    return kCheckPaymentVoidedFields.write(*this);
}

Json CheckClosedPayload::toJson() const
{
    return kCheckClosedFields.write(*this);
}

Json CheckVoidedPayload::toJson() const
{
    return kCheckVoidedFields.write(*this);
}

Json KitchenStatusSetPayload::toJson() const
{
    return kKitchenStatusSetFields.write(*this);
}

Json ProductSoldOutSetPayload::toJson() const
{
    return kProductSoldOutSetFields.write(*this);
}

Json ShiftOpenedPayload::toJson() const
{
    return kShiftOpenedFields.write(*this);
}

Json ShiftCashMovementAddedPayload::toJson() const
{
    return kShiftCashMovementAddedFields.write(*this);
}

Json ShiftClosedPayload::toJson() const
{
    return kShiftClosedFields.write(*this);
}

Json DayClosedPayload::toJson() const
{
    return kDayClosedFields.write(*this);
}

Json StockMovementRecordedPayload::toJson() const
{
    return kStockMovementRecordedFields.write(*this);
}

// Builders ------------------------------------------------------------------------------------

PosCommand checkOpened(PosOrderType orderType, const std::optional<QString>& tableId, qint64 guestCount, const std::optional<QString>& label)
{
    // The id of the new check is made here and not by the hub, so the caller can learn it from the
    // command's subjectId before any answer. Each call makes a new one: building twice gives
    // commands for two different checks.
    CheckOpenedPayload p;
    p.checkId = newPosId();
    p.orderType = orderType;
    p.tableId = tableId;
    p.guestCount = guestCount;
    // A blank label becomes null, and the field table then leaves the key out.
    p.label = trimmedOrNull(label);
    return wrap(p);
}

// An empty guest count is left out of the command. Label and note have three cases: absent, null
// to clear, or a new text; blanks count as null.
PosCommand checkDetailsUpdated(const QString& checkId, std::optional<qint64> guestCount, const Opt<QString>& label, const Opt<QString>& note)
{
    CheckDetailsUpdatedPayload p;
    p.checkId = checkId;
    p.guestCount = guestCount;
    p.label = trimmedOpt(label);
    p.note = trimmedOpt(note);
    return wrap(p);
}

// Takes the lines as they are. Their ids and trimmed notes come from newLine, so entries built by
// hand must bring both.
PosCommand checkLinesAdded(const QString& checkId, const QList<PosNewLineInput>& lines)
{
    CheckLinesAddedPayload p;
    p.checkId = checkId;
    p.lines = lines;
    return wrap(p);
}

// Makes one entry for checkLinesAdded and not a command. Quantity, course and options are not
// checked against the product or any limit.
PosNewLineInput newLine(const QString& productId, qint64 quantity, qint64 course, bool hold, const std::optional<QString>& note,
                        const QStringList& optionIds)
{
    PosNewLineInput line;
    // Each entry gets its own id, so two lines of the same product can be told apart from the
    // start.
    line.lineId = newPosId();
    line.productId = productId;
    line.quantity = quantity;
    line.optionIds = optionIds;
    line.note = trimmedOrNull(note);
    line.course = course;
    line.hold = hold;
    return line;
}

// Arguments left empty stay out of the command, so a change of quantity alone does not resend the
// note, course or options. Given options are sent as a complete list.
PosCommand checkLineUpdated(const QString& checkId, const QString& lineId, std::optional<qint64> quantity, std::optional<qint64> course,
                            const Opt<QString>& note, const std::optional<QStringList>& optionIds)
{
    CheckLineUpdatedPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.quantity = quantity;
    p.note = trimmedOpt(note);
    p.course = course;
    p.optionIds = optionIds;
    return wrap(p);
}

// The list goes out as given, even when it is empty; a caller with nothing selected should not
// build the command.
PosCommand checkLinesRemoved(const QString& checkId, const QStringList& lineIds)
{
    CheckLinesRemovedPayload p;
    p.checkId = checkId;
    p.lineIds = lineIds;
    return wrap(p);
}

// No list and an empty list are different requests: the first names no lines at all, the second is
// a list with nothing in it. The builder passes both on without turning one into the other.
PosCommand checkLinesFired(const QString& checkId, const std::optional<QStringList>& lineIds)
{
    CheckLinesFiredPayload p;
    p.checkId = checkId;
    p.lineIds = lineIds;
    return wrap(p);
}

// Voids a number of units, which may be fewer than the line has.
PosCommand checkLineVoided(const QString& checkId, const QString& lineId, qint64 quantity, const QString& reason)
{
    CheckLineVoidedPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.quantity = quantity;
    p.reason = jsTrim(reason);
    // Made for each void, whether it covers the line or a part of it, because the builder sees the
    // quantity to void but not the quantity on the line.
    p.voidLineId = newPosId();
    return wrap(p);
}

PosCommand checkLineComplimentarySet(const QString& checkId, const QString& lineId, bool complimentary, const std::optional<QString>& reason)
{
    CheckLineComplimentarySetPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.complimentary = complimentary;
    // No reason stays empty, while a given but blank one becomes an empty text.
    if (reason)
        p.reason = jsTrim(*reason);
    return wrap(p);
}

// Called without a discount, it still builds a command, the one that takes the line's discount
// off.
PosCommand checkLineDiscountSet(const QString& checkId, const QString& lineId, const std::optional<PosDiscountInput>& discount)
{
    CheckLineDiscountSetPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.discount = trimmedDiscount(discount);
    return wrap(p);
}

// The same rule as for a line, but for the discount of the whole check; discounts on single lines
// are not part of this command.
PosCommand checkDiscountSet(const QString& checkId, const std::optional<PosDiscountInput>& discount)
{
    CheckDiscountSetPayload p;
    p.checkId = checkId;
    p.discount = trimmedDiscount(discount);
    return wrap(p);
}

PosCommand checkLinesMoved(const QString& checkId, const QList<PosMovedLine>& lines, const std::optional<QString>& targetCheckId,
                           const std::optional<PosMoveTarget>& createTarget)
{
    CheckLinesMovedPayload p;
    p.checkId = checkId;
    // With no existing target, a new id is made for the check that `createTarget` describes. The
    // two arguments go together: give the id of an existing check, or leave it empty and describe
    // the new one. The builder does not check that.
    p.targetCheckId = targetCheckId ? *targetCheckId : newPosId();
    p.createTarget = createTarget;
    p.lines = lines;
    return wrap(p);
}

// An empty table id is passed on and still stated in the JSON, not treated as "no change".
PosCommand checkTableChanged(const QString& checkId, const std::optional<QString>& tableId)
{
    CheckTableChangedPayload p;
    p.checkId = checkId;
    p.tableId = tableId;
    return wrap(p);
}

// `checkId` is the check that goes away into `targetCheckId`. Both are plain strings, so swapped
// arguments compile and turn the merge round.
PosCommand checkMerged(const QString& checkId, const QString& targetCheckId)
{
    CheckMergedPayload p;
    p.checkId = checkId;
    p.targetCheckId = targetCheckId;
    return wrap(p);
}

PosCommand checkBillRequested(const QString& checkId, bool print)
{
    CheckBillRequestedPayload p;
    p.checkId = checkId;
    p.print = print;
    return wrap(p);
}

// Copies the arguments into a payload but keeps just the details that fit the method. A form can
// therefore pass its whole state, including fields left over from a method chosen earlier.
PosCommand checkPaymentAdded(const CheckPaymentArgs& args)
{
    CheckPaymentAddedPayload p;
    p.checkId = args.checkId;
    // A new id per call, so two calls with the same arguments describe two payments.
    p.paymentId = newPosId();
    p.method = args.method;
    // A brand picked before the user switched to card is dropped here.
    if (args.method == PosPaymentMethod::mealVoucher)
        p.mealVoucherBrand = trimmedOrNull(args.mealVoucherBrand);
    // Account id and name travel together; the id is taken as given, and the name is trimmed, with
    // blank becoming null.
    if (args.method == PosPaymentMethod::onAccount) {
        p.accountId = args.accountId;
        p.accountName = trimmedOrNull(args.accountName);
    }
    // For other methods, or cash with no sum entered, the payload's own default stays in place.
    // The builder neither compares the sum with the amount nor works out change.
    if (args.method == PosPaymentMethod::cash && args.tenderedKurus)
        p.tenderedKurus = *args.tenderedKurus;
    p.amountKurus = args.amountKurus;
    p.fiscalReceiptIssued = args.fiscalReceiptIssued;
    // An equal share is rebuilt and not copied: missing parts become 2 and a split id in the
    // arguments is dropped. So `equal` with no parts and some split id goes out as 2 parts without
    // a split id. Other kinds are copied whole, with their items.
    if (args.allocation.kind == PosAllocationKind::equal)
        p.allocation = PosPaymentAllocation::equal(args.allocation.parts.value_or(2));
    else
        p.allocation = args.allocation;
    return wrap(p);
}

// The reason is trimmed but not required here; a blank one goes out as an empty text, so a form
// that needs a reason has to insist on it first.
PosCommand checkPaymentVoided(const QString& checkId, const QString& paymentId, const QString& reason)
{
    CheckPaymentVoidedPayload p;
    p.checkId = checkId;
    p.paymentId = paymentId;
    p.reason = jsTrim(reason);
    return wrap(p);
}

PosCommand checkClosed(const QString& checkId, bool printReceipt)
{
    CheckClosedPayload p;
    p.checkId = checkId;
    p.printReceipt = printReceipt;
    return wrap(p);
}

PosCommand checkVoided(const QString& checkId, const QString& reason)
{
    CheckVoidedPayload p;
    p.checkId = checkId;
    p.reason = jsTrim(reason);
    return wrap(p);
}

// One status for several lines of one check. Lines from two checks need two commands, as the
// payload has room for a single check id.
PosCommand kitchenStatusSet(const QString& checkId, const QStringList& lineIds, PosKitchenStatus status)
{
    KitchenStatusSetPayload p;
    p.checkId = checkId;
    p.lineIds = lineIds;
    p.status = status;
    return wrap(p);
}

PosCommand productSoldOutSet(const QString& productId, bool soldOut)
{
    ProductSoldOutSetPayload p;
    p.productId = productId;
    p.soldOut = soldOut;
    return wrap(p);
}

// The shift's id is made here, and later cash movements and the closing have to name it.
PosCommand shiftOpened(qint64 openingCashKurus)
{
    ShiftOpenedPayload p;
    p.shiftId = newPosId();
    p.openingCashKurus = openingCashKurus;
    return wrap(p);
}

PosCommand shiftCashMovementAdded(const QString& shiftId, PosCashMovementKind kind, qint64 amountKurus, const QString& reason,
                                  const std::optional<QString>& movementId)
{
    ShiftCashMovementAddedPayload p;
    p.shiftId = shiftId;
    // A caller that needs to know the id beforehand, or to keep it when the command is built
    // again, passes its own; otherwise each call makes a new one.
    p.movementId = movementId ? *movementId : newPosId();
    p.kind = kind;
    p.amountKurus = amountKurus;
    p.reason = jsTrim(reason);
    return wrap(p);
}

// Sends the counted cash as it is; no difference to an expected sum is worked out here. A blank
// note is left out.
PosCommand shiftClosed(const QString& shiftId, qint64 countedCashKurus, const std::optional<QString>& note)
{
    ShiftClosedPayload p;
    p.shiftId = shiftId;
    p.countedCashKurus = countedCashKurus;
    p.note = trimmedOrNull(note);
    return wrap(p);
}

PosCommand dayClosed(const QString& businessDate, std::optional<qint64> fiscalZTotalKurus)
{
    DayClosedPayload p;
    p.dayClosureId = newPosId();
    p.businessDate = businessDate;
    // Copied only when given, so a total that was not entered is not turned into 0 by this
    // builder.
    if (fiscalZTotalKurus)
        p.fiscalZTotalKurus = *fiscalZTotalKurus;
    return wrap(p);
}

PosCommand stockMovementRecorded(const QString& stockItemId, PosStockMovementKind kind, qint64 quantityMilli, const std::optional<QString>& note,
                                 std::optional<qint64> unitCostKurus)
{
    StockMovementRecordedPayload p;
    p.movementId = newPosId();
    p.stockItemId = stockItemId;
    p.kind = kind;
    p.quantityMilli = quantityMilli;
    // A cost passed with another kind of movement is ignored, and its key is then left out of the
    // command.
    if (kind == PosStockMovementKind::stockIn)
        p.unitCostKurus = unitCostKurus;
    p.note = trimmedOrNull(note);
    return wrap(p);
}

// For 2 the label is "Müşteri 2". The number is used as given, so whether counting starts at 0 or
// 1 is up to the caller.
QString posSeparateCheckLabel(qint64 n)
{
    return QStringLiteral("Müşteri ") + QString::number(n);
}

// After-states ----------------------------------------------------------------------------------

namespace {

// A list the operation did not report is absent, and left out again when written.
constexpr auto kOpAfterFields = wireFields<PosOpAfter>(
    wireField("checks", &PosOpAfter::checks, kOmitWhenEmpty), wireField("shifts", &PosOpAfter::shifts, kOmitWhenEmpty),
    wireField("dayClosures", &PosOpAfter::dayClosures, kOmitWhenEmpty), wireField("soldOut", &PosOpAfter::soldOut, kOmitWhenEmpty),
    wireField("stockLevels", &PosOpAfter::stockLevels, kOmitWhenEmpty), wireField("stockMovements", &PosOpAfter::stockMovements, kOmitWhenEmpty));

// The hub's own keys, after those of every operation.
constexpr auto kHubOpAfterFields = wireFields<PosHubOpAfter>(wireField("kitchenChecks", &PosHubOpAfter::kitchenChecks, kOmitWhenEmpty),
                                                             wireField("occupancy", &PosHubOpAfter::occupancy, kOmitWhenEmpty));

} // namespace

// Fills an existing object instead of returning a new one, so that PosHubOpAfter can have its
// inherited part read first and add its own keys afterwards.
void PosOpAfter::readInto(const Json& json)
{
    kOpAfterFields.readInto(json, *this);
}

// Adds the keys to an object the caller has already begun, which lets them stand beside others at
// the same level.
void PosOpAfter::writeInto(Json& json) const
{
    kOpAfterFields.writeInto(*this, json);
}

// Reads the common lists alone; for a hub answer use PosHubOpAfter::fromJson, or the kitchen
// checks and the occupancy are lost.
PosOpAfter PosOpAfter::fromJson(const Json& json)
{
    return kOpAfterFields.read(json);
}

Json PosOpAfter::toJson() const
{
    return kOpAfterFields.write(*this);
}

// Two passes over the same JSON object, first for the inherited lists, then for the hub's two.
// Without the first, the checks, shifts and stock lists would stay absent.
PosHubOpAfter PosHubOpAfter::fromJson(const Json& json)
{
    PosHubOpAfter after;
    after.readInto(json);
    kHubOpAfterFields.readInto(json, after);
    return after;
}

Json PosHubOpAfter::toJson() const
{
    // Room for the six common keys and the hub's two. The count has to follow the two tables when
    // a key is added.
    Json json = newObject(8);
    writeInto(json);
    kHubOpAfterFields.writeInto(*this, json);
    return json;
}

// Tells whether the answer holds anything about checks, in full, for the kitchen or as occupancy.
// A list that is present but empty does not count, and neither do changes to shifts, day closures
// or stock.
bool PosHubOpAfter::touchesChecks() const
{
    return (checks && !checks->isEmpty()) || (kitchenChecks && !kitchenChecks->isEmpty()) || (occupancy && !occupancy->isEmpty());
}

// Hand-written: the after-state's keys stand beside "seq" at the top level, not under a key.
PosCommandResult PosCommandResult::fromJson(const Json& json)
{
    // Filled by position, so the order of the struct's members matters: the sequence number, then
    // the after-state read from the same whole object.
    return {readInt(json, "seq"), PosHubOpAfter::fromJson(json)};
}

Json PosCommandResult::toJson() const
{
    // One more than the eight after-state keys, for "seq".
    Json json = newObject(9);
    put(json, "seq", seq);
    // This writes the inherited keys only, so the hub's two are added in a separate step. Dropping
    // that step would lose the kitchen checks and the occupancy without any error.
    after.writeInto(json);
    kHubOpAfterFields.writeInto(after, json);
    return json;
}

} // namespace pos
