#pragma once

// Every change to point-of-sale data is an operation that the hub performs and logs. This client
// asks for one by sending a command: an operation type and a payload (the sender adds the command
// id and the expected versions). The builders below make the new entity ids, trim user texts and
// fill the payload; they check no ranges or rights, which the screens do before building.

#include "pos/models/check.h"
#include "pos/models/config.h"
#include "pos/models/kitchen.h"
#include "pos/models/shift.h"
#include "pos/models/stock.h"
#include "pos/models/wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pos {

enum class PosOpType {
    checkOpened,
    checkDetailsUpdated,
    checkLinesAdded,
    checkLineUpdated,
    checkLinesRemoved,
    checkLinesFired,
    checkLineVoided,
    checkLineComplimentarySet,
    checkLineDiscountSet,
    checkDiscountSet,
    checkLinesMoved,
    checkTableChanged,
    checkMerged,
    checkBillRequested,
    checkEqualSplitSet,
    checkPaymentAdded,
    checkPaymentVoided,
    checkClosed,
    checkReopened,
    checkVoided,
    kitchenStatusSet,
    productSoldOutSet,
    shiftOpened,
    shiftCashMovementAdded,
    shiftClosed,
    dayClosed,
    devicePaired,
    deviceRevoked,
    hubEpochStarted,
    checkImported,
    shiftImported,
    stockMovementRecorded,
    stockConsumed,
    unknown,
};

template <>
struct WireEnumTable<PosOpType> {
    static constexpr std::string_view typeName = "PosOpType";
    static constexpr PosOpType fallback = PosOpType::unknown;
    static constexpr std::array<WireEnumEntry<PosOpType>, 34> entries {{
        {PosOpType::checkOpened, "checkOpened", "CHECK_OPENED"},
        {PosOpType::checkDetailsUpdated, "checkDetailsUpdated", "CHECK_DETAILS_UPDATED"},
        {PosOpType::checkLinesAdded, "checkLinesAdded", "CHECK_LINES_ADDED"},
        {PosOpType::checkLineUpdated, "checkLineUpdated", "CHECK_LINE_UPDATED"},
        {PosOpType::checkLinesRemoved, "checkLinesRemoved", "CHECK_LINES_REMOVED"},
        {PosOpType::checkLinesFired, "checkLinesFired", "CHECK_LINES_FIRED"},
        {PosOpType::checkLineVoided, "checkLineVoided", "CHECK_LINE_VOIDED"},
        {PosOpType::checkLineComplimentarySet, "checkLineComplimentarySet", "CHECK_LINE_COMPLIMENTARY_SET"},
        {PosOpType::checkLineDiscountSet, "checkLineDiscountSet", "CHECK_LINE_DISCOUNT_SET"},
        {PosOpType::checkDiscountSet, "checkDiscountSet", "CHECK_DISCOUNT_SET"},
        {PosOpType::checkLinesMoved, "checkLinesMoved", "CHECK_LINES_MOVED"},
        {PosOpType::checkTableChanged, "checkTableChanged", "CHECK_TABLE_CHANGED"},
        {PosOpType::checkMerged, "checkMerged", "CHECK_MERGED"},
        {PosOpType::checkBillRequested, "checkBillRequested", "CHECK_BILL_REQUESTED"},
        {PosOpType::checkEqualSplitSet, "checkEqualSplitSet", "CHECK_EQUAL_SPLIT_SET"},
        {PosOpType::checkPaymentAdded, "checkPaymentAdded", "CHECK_PAYMENT_ADDED"},
        {PosOpType::checkPaymentVoided, "checkPaymentVoided", "CHECK_PAYMENT_VOIDED"},
        {PosOpType::checkClosed, "checkClosed", "CHECK_CLOSED"},
        {PosOpType::checkReopened, "checkReopened", "CHECK_REOPENED"},
        {PosOpType::checkVoided, "checkVoided", "CHECK_VOIDED"},
        {PosOpType::kitchenStatusSet, "kitchenStatusSet", "KITCHEN_STATUS_SET"},
        {PosOpType::productSoldOutSet, "productSoldOutSet", "PRODUCT_SOLD_OUT_SET"},
        {PosOpType::shiftOpened, "shiftOpened", "SHIFT_OPENED"},
        {PosOpType::shiftCashMovementAdded, "shiftCashMovementAdded", "SHIFT_CASH_MOVEMENT_ADDED"},
        {PosOpType::shiftClosed, "shiftClosed", "SHIFT_CLOSED"},
        {PosOpType::dayClosed, "dayClosed", "DAY_CLOSED"},
        {PosOpType::devicePaired, "devicePaired", "DEVICE_PAIRED"},
        {PosOpType::deviceRevoked, "deviceRevoked", "DEVICE_REVOKED"},
        {PosOpType::hubEpochStarted, "hubEpochStarted", "HUB_EPOCH_STARTED"},
        {PosOpType::checkImported, "checkImported", "CHECK_IMPORTED"},
        {PosOpType::shiftImported, "shiftImported", "SHIFT_IMPORTED"},
        {PosOpType::stockMovementRecorded, "stockMovementRecorded", "STOCK_MOVEMENT_RECORDED"},
        {PosOpType::stockConsumed, "stockConsumed", "STOCK_CONSUMED"},
        {PosOpType::unknown, "unknown", ""},
    }};
};

/// What a builder returns: the operation type and the payload object.
struct PosCommand {
    PosOpType type = PosOpType::unknown;
    Json payload = Json::object();

    [[nodiscard]] Json toJson() const;
    /// The first of "checkId", "shiftId", "dayClosureId", "productId", "stockItemId" that holds a text.
    [[nodiscard]] std::optional<QString> subjectId() const;
    friend bool operator==(const PosCommand&, const PosCommand&) = default;
};

/// The payload of one operation.
class PosOpPayload {
public:
    virtual ~PosOpPayload() = default;
    [[nodiscard]] virtual PosOpType type() const = 0;
    [[nodiscard]] virtual Json toJson() const = 0;
    [[nodiscard]] PosCommand command() const { return {type(), toJson()}; }
};

// Inputs placed inside payloads ----------------------------------------------------------------

struct PosNewLineInput {
    QString lineId;
    QString productId;
    qint64 quantity = 1;
    QStringList optionIds;
    std::optional<QString> note;
    qint64 course = 1;
    bool hold = false; // keep the line back from the kitchen

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosNewLineInput&, const PosNewLineInput&) = default;
};

struct PosDiscountInput {
    PosDiscountKind kind = PosDiscountKind::unknown;
    qint64 value = 0; // basis points for percent, kuruş for amount
    QString reason;

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosDiscountInput&, const PosDiscountInput&) = default;
};

struct PosMovedLine {
    QString lineId; // in the source check
    qint64 quantity = 0;
    QString newLineId; // of the line made in the target check

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosMovedLine&, const PosMovedLine&) = default;
};

/// The new check to create for moved lines.
struct PosMoveTarget {
    PosOrderType orderType = PosOrderType::unknown;
    std::optional<QString> tableId;
    qint64 guestCount = 0;

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosMoveTarget&, const PosMoveTarget&) = default;
};

// Payloads ------------------------------------------------------------------------------------

struct CheckOpenedPayload final : PosOpPayload {
    QString checkId;
    PosOrderType orderType = PosOrderType::unknown;
    std::optional<QString> tableId;
    qint64 guestCount = 0;
    std::optional<QString> label;
    PosOpType type() const override { return PosOpType::checkOpened; }
    Json toJson() const override;
};

struct CheckDetailsUpdatedPayload final : PosOpPayload {
    QString checkId;
    std::optional<qint64> guestCount;
    Opt<QString> label;
    Opt<QString> note;
    PosOpType type() const override { return PosOpType::checkDetailsUpdated; }
    Json toJson() const override;
};

struct CheckLinesAddedPayload final : PosOpPayload {
    QString checkId;
    QList<PosNewLineInput> lines;
    PosOpType type() const override { return PosOpType::checkLinesAdded; }
    Json toJson() const override;
};

struct CheckLineUpdatedPayload final : PosOpPayload {
    QString checkId;
    QString lineId;
    std::optional<qint64> quantity;
    Opt<QString> note;
    std::optional<qint64> course;
    std::optional<QStringList> optionIds;
    PosOpType type() const override { return PosOpType::checkLineUpdated; }
    Json toJson() const override;
};

struct CheckLinesRemovedPayload final : PosOpPayload {
    QString checkId;
    QStringList lineIds;
    PosOpType type() const override { return PosOpType::checkLinesRemoved; }
    Json toJson() const override;
};

struct CheckLinesFiredPayload final : PosOpPayload {
    QString checkId;
    std::optional<QStringList> lineIds; // nothing: all unsent lines of the check
    PosOpType type() const override { return PosOpType::checkLinesFired; }
    Json toJson() const override;
};

struct CheckLineVoidedPayload final : PosOpPayload {
    QString checkId;
    QString lineId;
    qint64 quantity = 0;
    QString reason;
    QString voidLineId;
    PosOpType type() const override { return PosOpType::checkLineVoided; }
    Json toJson() const override;
};

struct CheckLineComplimentarySetPayload final : PosOpPayload {
    QString checkId;
    QString lineId;
    bool complimentary = false;
    std::optional<QString> reason;
    PosOpType type() const override { return PosOpType::checkLineComplimentarySet; }
    Json toJson() const override;
};

struct CheckLineDiscountSetPayload final : PosOpPayload {
    QString checkId;
    QString lineId;
    std::optional<PosDiscountInput> discount; // nothing removes the discount
    PosOpType type() const override { return PosOpType::checkLineDiscountSet; }
    Json toJson() const override;
};

struct CheckDiscountSetPayload final : PosOpPayload {
    QString checkId;
    std::optional<PosDiscountInput> discount;
    PosOpType type() const override { return PosOpType::checkDiscountSet; }
    Json toJson() const override;
};

struct CheckLinesMovedPayload final : PosOpPayload {
    QString checkId;
    QString targetCheckId;
    std::optional<PosMoveTarget> createTarget;
    QList<PosMovedLine> lines;
    PosOpType type() const override { return PosOpType::checkLinesMoved; }
    Json toJson() const override;
};

struct CheckTableChangedPayload final : PosOpPayload {
    QString checkId;
    std::optional<QString> tableId; // written as null: the check leaves its table (a counter check)
    PosOpType type() const override { return PosOpType::checkTableChanged; }
    Json toJson() const override;
};

struct CheckMergedPayload final : PosOpPayload {
    QString checkId;
    QString targetCheckId;
    PosOpType type() const override { return PosOpType::checkMerged; }
    Json toJson() const override;
};

struct CheckBillRequestedPayload final : PosOpPayload {
    QString checkId;
    bool print = false;
    PosOpType type() const override { return PosOpType::checkBillRequested; }
    Json toJson() const override;
};

struct CheckPaymentAddedPayload final : PosOpPayload {
    QString checkId;
    QString paymentId;
    PosPaymentMethod method = PosPaymentMethod::unknown;
    std::optional<QString> mealVoucherBrand;
    std::optional<QString> accountId;
    std::optional<QString> accountName;
    qint64 amountKurus = 0;
    Opt<qint64> tenderedKurus;
    bool fiscalReceiptIssued = false;
    PosPaymentAllocation allocation;
    PosOpType type() const override { return PosOpType::checkPaymentAdded; }
    Json toJson() const override;
};

struct CheckPaymentVoidedPayload final : PosOpPayload {
    QString checkId;
    QString paymentId;
    QString reason;
    PosOpType type() const override { return PosOpType::checkPaymentVoided; }
    Json toJson() const override;
};

struct CheckClosedPayload final : PosOpPayload {
    QString checkId;
    bool printReceipt = false;
    PosOpType type() const override { return PosOpType::checkClosed; }
    Json toJson() const override;
};

struct CheckVoidedPayload final : PosOpPayload {
    QString checkId;
    QString reason;
    PosOpType type() const override { return PosOpType::checkVoided; }
    Json toJson() const override;
};

struct KitchenStatusSetPayload final : PosOpPayload {
    QString checkId;
    QStringList lineIds;
    PosKitchenStatus status = PosKitchenStatus::unknown;
    PosOpType type() const override { return PosOpType::kitchenStatusSet; }
    Json toJson() const override;
};

struct ProductSoldOutSetPayload final : PosOpPayload {
    QString productId;
    bool soldOut = false;
    PosOpType type() const override { return PosOpType::productSoldOutSet; }
    Json toJson() const override;
};

struct ShiftOpenedPayload final : PosOpPayload {
    QString shiftId;
    qint64 openingCashKurus = 0;
    PosOpType type() const override { return PosOpType::shiftOpened; }
    Json toJson() const override;
};

struct ShiftCashMovementAddedPayload final : PosOpPayload {
    QString shiftId;
    QString movementId;
    PosCashMovementKind kind = PosCashMovementKind::unknown;
    qint64 amountKurus = 0;
    QString reason;
    PosOpType type() const override { return PosOpType::shiftCashMovementAdded; }
    Json toJson() const override;
};

struct ShiftClosedPayload final : PosOpPayload {
    QString shiftId;
    qint64 countedCashKurus = 0;
    std::optional<QString> note;
    PosOpType type() const override { return PosOpType::shiftClosed; }
    Json toJson() const override;
};

struct DayClosedPayload final : PosOpPayload {
    QString dayClosureId;
    QString businessDate; // YYYY-MM-DD
    Opt<qint64> fiscalZTotalKurus;
    PosOpType type() const override { return PosOpType::dayClosed; }
    Json toJson() const override;
};

struct StockMovementRecordedPayload final : PosOpPayload {
    QString movementId;
    QString stockItemId;
    PosStockMovementKind kind = PosStockMovementKind::unknown;
    qint64 quantityMilli = 0;
    std::optional<qint64> unitCostKurus;
    std::optional<QString> note;
    PosOpType type() const override { return PosOpType::stockMovementRecorded; }
    Json toJson() const override;
};

// Builders ------------------------------------------------------------------------------------

/// Opens a check under a new id; the label is trimmed and left out when blank.
[[nodiscard]] PosCommand checkOpened(PosOrderType orderType, const std::optional<QString>& tableId, qint64 guestCount,
                                     const std::optional<QString>& label = std::nullopt);
/// Label and note: absent stays absent (unchanged); present is trimmed, and a blank one clears.
[[nodiscard]] PosCommand checkDetailsUpdated(const QString& checkId, std::optional<qint64> guestCount = std::nullopt, const Opt<QString>& label = {},
                                             const Opt<QString>& note = {});
[[nodiscard]] PosCommand checkLinesAdded(const QString& checkId, const QList<PosNewLineInput>& lines);
/// A new line under a new id; the note is trimmed and left out when blank.
[[nodiscard]] PosNewLineInput newLine(const QString& productId, qint64 quantity = 1, qint64 course = 1, bool hold = false,
                                      const std::optional<QString>& note = std::nullopt, const QStringList& optionIds = {});
[[nodiscard]] PosCommand checkLineUpdated(const QString& checkId, const QString& lineId, std::optional<qint64> quantity = std::nullopt,
                                          std::optional<qint64> course = std::nullopt, const Opt<QString>& note = {},
                                          const std::optional<QStringList>& optionIds = std::nullopt);
[[nodiscard]] PosCommand checkLinesRemoved(const QString& checkId, const QStringList& lineIds);
/// Without line ids the command concerns every unsent line of the check.
[[nodiscard]] PosCommand checkLinesFired(const QString& checkId, const std::optional<QStringList>& lineIds = std::nullopt);
/// The reason is trimmed (a blank one is sent empty); the void line gets a new id.
[[nodiscard]] PosCommand checkLineVoided(const QString& checkId, const QString& lineId, qint64 quantity, const QString& reason);
[[nodiscard]] PosCommand checkLineComplimentarySet(const QString& checkId, const QString& lineId, bool complimentary,
                                                   const std::optional<QString>& reason = std::nullopt);
/// The discount's reason is trimmed; nothing removes the discount.
[[nodiscard]] PosCommand checkLineDiscountSet(const QString& checkId, const QString& lineId, const std::optional<PosDiscountInput>& discount);
[[nodiscard]] PosCommand checkDiscountSet(const QString& checkId, const std::optional<PosDiscountInput>& discount);
/// Without a target check the lines move to a new check under a new id.
[[nodiscard]] PosCommand checkLinesMoved(const QString& checkId, const QList<PosMovedLine>& lines,
                                         const std::optional<QString>& targetCheckId = std::nullopt,
                                         const std::optional<PosMoveTarget>& createTarget = std::nullopt);
/// Without a table id the check leaves its table ("tableId": null).
[[nodiscard]] PosCommand checkTableChanged(const QString& checkId, const std::optional<QString>& tableId);
[[nodiscard]] PosCommand checkMerged(const QString& checkId, const QString& targetCheckId);
[[nodiscard]] PosCommand checkBillRequested(const QString& checkId, bool print);

struct CheckPaymentArgs {
    QString checkId;
    PosPaymentMethod method = PosPaymentMethod::unknown;
    qint64 amountKurus = 0;
    PosPaymentAllocation allocation = PosPaymentAllocation::full();
    bool fiscalReceiptIssued = false;
    std::optional<qint64> tenderedKurus; // cash only
    std::optional<QString> mealVoucherBrand; // meal voucher only
    std::optional<QString> accountId; // on account only
    std::optional<QString> accountName; // on account only
};
/// A payment under a new id; each method keeps only the fields it uses, and an equal-split
/// allocation is sent as {"kind": "EQUAL", "parts": n} (2 parts when none are given).
[[nodiscard]] PosCommand checkPaymentAdded(const CheckPaymentArgs& args);
[[nodiscard]] PosCommand checkPaymentVoided(const QString& checkId, const QString& paymentId, const QString& reason);
[[nodiscard]] PosCommand checkClosed(const QString& checkId, bool printReceipt);
[[nodiscard]] PosCommand checkVoided(const QString& checkId, const QString& reason);
[[nodiscard]] PosCommand kitchenStatusSet(const QString& checkId, const QStringList& lineIds, PosKitchenStatus status);
[[nodiscard]] PosCommand productSoldOutSet(const QString& productId, bool soldOut);
[[nodiscard]] PosCommand shiftOpened(qint64 openingCashKurus);
[[nodiscard]] PosCommand shiftCashMovementAdded(const QString& shiftId, PosCashMovementKind kind, qint64 amountKurus, const QString& reason,
                                                const std::optional<QString>& movementId = std::nullopt);
[[nodiscard]] PosCommand shiftClosed(const QString& shiftId, qint64 countedCashKurus, const std::optional<QString>& note = std::nullopt);
/// The fiscal Z total is sent only when given.
[[nodiscard]] PosCommand dayClosed(const QString& businessDate, std::optional<qint64> fiscalZTotalKurus = std::nullopt);
/// The unit cost is kept for a stock-in only.
[[nodiscard]] PosCommand stockMovementRecorded(const QString& stockItemId, PosStockMovementKind kind, qint64 quantityMilli,
                                               const std::optional<QString>& note, std::optional<qint64> unitCostKurus = std::nullopt);

/// The label of the n-th separate check on one table: "Müşteri n".
[[nodiscard]] QString posSeparateCheckLabel(qint64 n);

// What an operation changed ---------------------------------------------------------------------

/// The entities an operation changed; a list is absent when the operation did not report it.
struct PosOpAfter {
    std::optional<QList<PosCheck>> checks;
    std::optional<QList<PosShift>> shifts;
    std::optional<QList<PosDayClosure>> dayClosures;
    std::optional<QList<PosSoldOut>> soldOut;
    std::optional<QList<PosStockLevel>> stockLevels;
    std::optional<QList<PosStockMovement>> stockMovements;

    static PosOpAfter fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosOpAfter&, const PosOpAfter&) = default;

    /// Reads or writes this record's keys in a larger object (a reply, a hub after-state).
    void readInto(const Json& json);
    void writeInto(Json& json) const;
};

/// The hub's after-state: the operation's entities plus the kitchen's and the table plan's views.
struct PosHubOpAfter : PosOpAfter {
    std::optional<QList<PosKitchenCheckView>> kitchenChecks;
    std::optional<QList<PosCheckOccupancy>> occupancy;

    static PosHubOpAfter fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// Whether checks, kitchen checks or occupancy came with at least one entry.
    [[nodiscard]] bool touchesChecks() const;
    friend bool operator==(const PosHubOpAfter&, const PosHubOpAfter&) = default;
};

/// The hub's reply to a command: the log sequence number it got and, at the top level beside
/// it, the changed entities.
struct PosCommandResult {
    qint64 seq = 0;
    PosHubOpAfter after;

    static PosCommandResult fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosCommandResult&, const PosCommandResult&) = default;
};

} // namespace pos
