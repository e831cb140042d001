#include "pos/models/commands.h"

#include "pos/models/ids.h"

namespace pos {

namespace {

void putIdList(Json& json, std::string_view key, const QStringList& ids)
{
    put(json, key, ids);
}

/// A present Opt of text becomes present with its trimmed text, or null when that is blank.
Opt<QString> trimmedOpt(const Opt<QString>& text)
{
    if (!text.present())
        return {};
    return Opt<QString>::ofNullable(trimmedOrNull(text.value()));
}

std::optional<PosDiscountInput> trimmedDiscount(const std::optional<PosDiscountInput>& discount)
{
    if (!discount)
        return std::nullopt;
    PosDiscountInput copy = *discount;
    copy.reason = jsTrim(copy.reason);
    return copy;
}

template <typename P>
PosCommand wrap(const P& payload)
{
    return payload.command();
}

} // namespace

Json PosCommand::toJson() const
{
    Json json = newObject(2);
    putJson(json, "type", wireJson(type));
    putJson(json, "payload", payload);
    return json;
}

std::optional<QString> PosCommand::subjectId() const
{
    for (const char* key : {"checkId", "shiftId", "dayClosureId", "productId", "stockItemId"}) {
        if (const Json& value = at(payload, key); value.is_string())
            return textOf(value);
    }
    return std::nullopt;
}

Json PosNewLineInput::toJson() const
{
    Json json = newObject(7);
    put(json, "lineId", lineId);
    put(json, "productId", productId);
    put(json, "quantity", quantity);
    put(json, "optionIds", optionIds);
    if (note)
        put(json, "note", *note);
    put(json, "course", course);
    put(json, "hold", hold);
    return json;
}

Json PosDiscountInput::toJson() const
{
    Json json = newObject(3);
    put(json, "kind", kind);
    put(json, "value", value);
    put(json, "reason", reason);
    return json;
}

Json PosMovedLine::toJson() const
{
    Json json = newObject(3);
    put(json, "lineId", lineId);
    put(json, "quantity", quantity);
    put(json, "newLineId", newLineId);
    return json;
}

Json PosMoveTarget::toJson() const
{
    Json json = newObject(3);
    put(json, "orderType", orderType);
    put(json, "tableId", tableId);
    put(json, "guestCount", guestCount);
    return json;
}

Json CheckOpenedPayload::toJson() const
{
    Json json = newObject(5);
    put(json, "checkId", checkId);
    put(json, "orderType", orderType);
    put(json, "tableId", tableId);
    put(json, "guestCount", guestCount);
    if (label)
        put(json, "label", *label);
    return json;
}

Json CheckDetailsUpdatedPayload::toJson() const
{
    Json json = newObject(4);
    put(json, "checkId", checkId);
    if (guestCount)
        put(json, "guestCount", *guestCount);
    label.writeTo(json, "label");
    note.writeTo(json, "note");
    return json;
}

Json CheckLinesAddedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    putList(json, "lines", lines);
    return json;
}

Json CheckLineUpdatedPayload::toJson() const
{
    Json json = newObject(6);
    put(json, "checkId", checkId);
    put(json, "lineId", lineId);
    if (quantity)
        put(json, "quantity", *quantity);
    note.writeTo(json, "note");
    if (course)
        put(json, "course", *course);
    if (optionIds)
        putIdList(json, "optionIds", *optionIds);
    return json;
}

Json CheckLinesRemovedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    putIdList(json, "lineIds", lineIds);
    return json;
}

Json CheckLinesFiredPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    if (lineIds)
        putIdList(json, "lineIds", *lineIds);
    return json;
}

Json CheckLineVoidedPayload::toJson() const
{
    Json json = newObject(5);
    put(json, "checkId", checkId);
    put(json, "lineId", lineId);
    put(json, "quantity", quantity);
    put(json, "reason", reason);
    put(json, "voidLineId", voidLineId);
    return json;
}

Json CheckLineComplimentarySetPayload::toJson() const
{
    Json json = newObject(4);
    put(json, "checkId", checkId);
    put(json, "lineId", lineId);
    put(json, "complimentary", complimentary);
    if (reason)
        put(json, "reason", *reason);
    return json;
}

Json CheckLineDiscountSetPayload::toJson() const
{
    Json json = newObject(3);
    put(json, "checkId", checkId);
    put(json, "lineId", lineId);
    putRecord(json, "discount", discount);
    return json;
}

Json CheckDiscountSetPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    putRecord(json, "discount", discount);
    return json;
}

Json CheckLinesMovedPayload::toJson() const
{
    Json json = newObject(4);
    put(json, "checkId", checkId);
    put(json, "targetCheckId", targetCheckId);
    if (createTarget)
        putJson(json, "createTarget", createTarget->toJson());
    putList(json, "lines", lines);
    return json;
}

Json CheckTableChangedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    put(json, "tableId", tableId);
    return json;
}

Json CheckMergedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    put(json, "targetCheckId", targetCheckId);
    return json;
}

Json CheckBillRequestedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    put(json, "print", print);
    return json;
}

Json CheckPaymentAddedPayload::toJson() const
{
    Json json = newObject(10);
    put(json, "checkId", checkId);
    put(json, "paymentId", paymentId);
    put(json, "method", method);
    if (mealVoucherBrand)
        put(json, "mealVoucherBrand", *mealVoucherBrand);
    if (accountId)
        put(json, "accountId", *accountId);
    if (accountName)
        put(json, "accountName", *accountName);
    put(json, "amountKurus", amountKurus);
    tenderedKurus.writeTo(json, "tenderedKurus");
    put(json, "fiscalReceiptIssued", fiscalReceiptIssued);
    putJson(json, "allocation", allocation.toJson());
    return json;
}

Json CheckPaymentVoidedPayload::toJson() const
{
    Json json = newObject(3);
    put(json, "checkId", checkId);
    put(json, "paymentId", paymentId);
    put(json, "reason", reason);
    return json;
}

Json CheckClosedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    put(json, "printReceipt", printReceipt);
    return json;
}

Json CheckVoidedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "checkId", checkId);
    put(json, "reason", reason);
    return json;
}

Json KitchenStatusSetPayload::toJson() const
{
    Json json = newObject(3);
    put(json, "checkId", checkId);
    putIdList(json, "lineIds", lineIds);
    put(json, "status", status);
    return json;
}

Json ProductSoldOutSetPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "productId", productId);
    put(json, "soldOut", soldOut);
    return json;
}

Json ShiftOpenedPayload::toJson() const
{
    Json json = newObject(2);
    put(json, "shiftId", shiftId);
    put(json, "openingCashKurus", openingCashKurus);
    return json;
}

Json ShiftCashMovementAddedPayload::toJson() const
{
    Json json = newObject(5);
    put(json, "shiftId", shiftId);
    put(json, "movementId", movementId);
    put(json, "kind", kind);
    put(json, "amountKurus", amountKurus);
    put(json, "reason", reason);
    return json;
}

Json ShiftClosedPayload::toJson() const
{
    Json json = newObject(3);
    put(json, "shiftId", shiftId);
    put(json, "countedCashKurus", countedCashKurus);
    if (note)
        put(json, "note", *note);
    return json;
}

Json DayClosedPayload::toJson() const
{
    Json json = newObject(3);
    put(json, "dayClosureId", dayClosureId);
    put(json, "businessDate", businessDate);
    fiscalZTotalKurus.writeTo(json, "fiscalZTotalKurus");
    return json;
}

Json StockMovementRecordedPayload::toJson() const
{
    Json json = newObject(6);
    put(json, "movementId", movementId);
    put(json, "stockItemId", stockItemId);
    put(json, "kind", kind);
    put(json, "quantityMilli", quantityMilli);
    if (unitCostKurus)
        put(json, "unitCostKurus", *unitCostKurus);
    if (note)
        put(json, "note", *note);
    return json;
}

// Builders ------------------------------------------------------------------------------------

PosCommand checkOpened(PosOrderType orderType, const std::optional<QString>& tableId, qint64 guestCount,
                       const std::optional<QString>& label)
{
    CheckOpenedPayload p;
    p.checkId = newPosId();
    p.orderType = orderType;
    p.tableId = tableId;
    p.guestCount = guestCount;
    p.label = trimmedOrNull(label);
    return wrap(p);
}

PosCommand checkDetailsUpdated(const QString& checkId, std::optional<qint64> guestCount, const Opt<QString>& label,
                               const Opt<QString>& note)
{
    CheckDetailsUpdatedPayload p;
    p.checkId = checkId;
    p.guestCount = guestCount;
    p.label = trimmedOpt(label);
    p.note = trimmedOpt(note);
    return wrap(p);
}

PosCommand checkLinesAdded(const QString& checkId, const QList<PosNewLineInput>& lines)
{
    CheckLinesAddedPayload p;
    p.checkId = checkId;
    p.lines = lines;
    return wrap(p);
}

PosNewLineInput newLine(const QString& productId, qint64 quantity, qint64 course, bool hold,
                        const std::optional<QString>& note, const QStringList& optionIds)
{
    PosNewLineInput line;
    line.lineId = newPosId();
    line.productId = productId;
    line.quantity = quantity;
    line.optionIds = optionIds;
    line.note = trimmedOrNull(note);
    line.course = course;
    line.hold = hold;
    return line;
}

PosCommand checkLineUpdated(const QString& checkId, const QString& lineId, std::optional<qint64> quantity,
                            std::optional<qint64> course, const Opt<QString>& note,
                            const std::optional<QStringList>& optionIds)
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

PosCommand checkLinesRemoved(const QString& checkId, const QStringList& lineIds)
{
    CheckLinesRemovedPayload p;
    p.checkId = checkId;
    p.lineIds = lineIds;
    return wrap(p);
}

PosCommand checkLinesFired(const QString& checkId, const std::optional<QStringList>& lineIds)
{
    CheckLinesFiredPayload p;
    p.checkId = checkId;
    p.lineIds = lineIds;
    return wrap(p);
}

PosCommand checkLineVoided(const QString& checkId, const QString& lineId, qint64 quantity, const QString& reason)
{
    CheckLineVoidedPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.quantity = quantity;
    p.reason = jsTrim(reason);
    p.voidLineId = newPosId();
    return wrap(p);
}

PosCommand checkLineComplimentarySet(const QString& checkId, const QString& lineId, bool complimentary,
                                     const std::optional<QString>& reason)
{
    CheckLineComplimentarySetPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.complimentary = complimentary;
    if (reason)
        p.reason = jsTrim(*reason);
    return wrap(p);
}

PosCommand checkLineDiscountSet(const QString& checkId, const QString& lineId,
                                const std::optional<PosDiscountInput>& discount)
{
    CheckLineDiscountSetPayload p;
    p.checkId = checkId;
    p.lineId = lineId;
    p.discount = trimmedDiscount(discount);
    return wrap(p);
}

PosCommand checkDiscountSet(const QString& checkId, const std::optional<PosDiscountInput>& discount)
{
    CheckDiscountSetPayload p;
    p.checkId = checkId;
    p.discount = trimmedDiscount(discount);
    return wrap(p);
}

PosCommand checkLinesMoved(const QString& checkId, const QList<PosMovedLine>& lines,
                           const std::optional<QString>& targetCheckId, const std::optional<PosMoveTarget>& createTarget)
{
    CheckLinesMovedPayload p;
    p.checkId = checkId;
    p.targetCheckId = targetCheckId ? *targetCheckId : newPosId();
    p.createTarget = createTarget;
    p.lines = lines;
    return wrap(p);
}

PosCommand checkTableChanged(const QString& checkId, const std::optional<QString>& tableId)
{
    CheckTableChangedPayload p;
    p.checkId = checkId;
    p.tableId = tableId;
    return wrap(p);
}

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

PosCommand checkPaymentAdded(const CheckPaymentArgs& args)
{
    CheckPaymentAddedPayload p;
    p.checkId = args.checkId;
    p.paymentId = newPosId();
    p.method = args.method;
    if (args.method == PosPaymentMethod::mealVoucher)
        p.mealVoucherBrand = trimmedOrNull(args.mealVoucherBrand);
    if (args.method == PosPaymentMethod::onAccount) {
        p.accountId = args.accountId;
        p.accountName = trimmedOrNull(args.accountName);
    }
    if (args.method == PosPaymentMethod::cash && args.tenderedKurus)
        p.tenderedKurus = *args.tenderedKurus;
    p.amountKurus = args.amountKurus;
    p.fiscalReceiptIssued = args.fiscalReceiptIssued;
    if (args.allocation.kind == PosAllocationKind::equal)
        p.allocation = PosPaymentAllocation::equal(args.allocation.parts.value_or(2));
    else
        p.allocation = args.allocation;
    return wrap(p);
}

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

PosCommand shiftOpened(qint64 openingCashKurus)
{
    ShiftOpenedPayload p;
    p.shiftId = newPosId();
    p.openingCashKurus = openingCashKurus;
    return wrap(p);
}

PosCommand shiftCashMovementAdded(const QString& shiftId, PosCashMovementKind kind, qint64 amountKurus,
                                  const QString& reason, const std::optional<QString>& movementId)
{
    ShiftCashMovementAddedPayload p;
    p.shiftId = shiftId;
    p.movementId = movementId ? *movementId : newPosId();
    p.kind = kind;
    p.amountKurus = amountKurus;
    p.reason = jsTrim(reason);
    return wrap(p);
}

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
    if (fiscalZTotalKurus)
        p.fiscalZTotalKurus = *fiscalZTotalKurus;
    return wrap(p);
}

PosCommand stockMovementRecorded(const QString& stockItemId, PosStockMovementKind kind, qint64 quantityMilli,
                                 const std::optional<QString>& note, std::optional<qint64> unitCostKurus)
{
    StockMovementRecordedPayload p;
    p.movementId = newPosId();
    p.stockItemId = stockItemId;
    p.kind = kind;
    p.quantityMilli = quantityMilli;
    if (kind == PosStockMovementKind::stockIn)
        p.unitCostKurus = unitCostKurus;
    p.note = trimmedOrNull(note);
    return wrap(p);
}

QString posSeparateCheckLabel(qint64 n)
{
    return QStringLiteral("Müşteri ") + QString::number(n);
}

// After-states ----------------------------------------------------------------------------------

namespace {

template <typename T>
std::optional<QList<T>> readOptionalList(const Json& json, std::string_view key)
{
    const Json& value = at(json, key);
    if (!value.is_array())
        return std::nullopt;
    return wireList<T>([](const Json& element) { return T::fromJson(element); }, value);
}

template <typename T>
void writeOptionalList(Json& json, std::string_view key, const std::optional<QList<T>>& list)
{
    if (list)
        putList(json, key, *list);
}

} // namespace

void PosOpAfter::readInto(const Json& json)
{
    checks = readOptionalList<PosCheck>(json, "checks");
    shifts = readOptionalList<PosShift>(json, "shifts");
    dayClosures = readOptionalList<PosDayClosure>(json, "dayClosures");
    soldOut = readOptionalList<PosSoldOut>(json, "soldOut");
    stockLevels = readOptionalList<PosStockLevel>(json, "stockLevels");
    stockMovements = readOptionalList<PosStockMovement>(json, "stockMovements");
}

void PosOpAfter::writeInto(Json& json) const
{
    writeOptionalList(json, "checks", checks);
    writeOptionalList(json, "shifts", shifts);
    writeOptionalList(json, "dayClosures", dayClosures);
    writeOptionalList(json, "soldOut", soldOut);
    writeOptionalList(json, "stockLevels", stockLevels);
    writeOptionalList(json, "stockMovements", stockMovements);
}

PosOpAfter PosOpAfter::fromJson(const Json& json)
{
    PosOpAfter after;
    after.readInto(json);
    return after;
}

Json PosOpAfter::toJson() const
{
    Json json = newObject(6);
    writeInto(json);
    return json;
}

PosHubOpAfter PosHubOpAfter::fromJson(const Json& json)
{
    PosHubOpAfter after;
    after.readInto(json);
    after.kitchenChecks = readOptionalList<PosKitchenCheckView>(json, "kitchenChecks");
    after.occupancy = readOptionalList<PosCheckOccupancy>(json, "occupancy");
    return after;
}

Json PosHubOpAfter::toJson() const
{
    Json json = newObject(8);
    writeInto(json);
    writeOptionalList(json, "kitchenChecks", kitchenChecks);
    writeOptionalList(json, "occupancy", occupancy);
    return json;
}

bool PosHubOpAfter::touchesChecks() const
{
    return (checks && !checks->isEmpty()) || (kitchenChecks && !kitchenChecks->isEmpty())
        || (occupancy && !occupancy->isEmpty());
}

PosCommandResult PosCommandResult::fromJson(const Json& json)
{
    return {readInt(json, "seq"), PosHubOpAfter::fromJson(json)};
}

Json PosCommandResult::toJson() const
{
    Json json = newObject(9);
    put(json, "seq", seq);
    after.writeInto(json);
    writeOptionalList(json, "kitchenChecks", after.kitchenChecks);
    writeOptionalList(json, "occupancy", after.occupancy);
    return json;
}

} // namespace pos
