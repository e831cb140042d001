/*
 * Declares the value types that make up a check, from its lines, options, discounts and payments
 * to its totals, and turns them from JSON and back. PosCheck is the root and nests the others by
 * value; the defaulted comparisons therefore go through the whole tree, field by field.
 * Enumerations cross the wire through the WireEnumTable specialisations, which tie each enumerator
 * to its texts. Money is held in whole kuruş as signed 64-bit integers, and an empty optional
 * keeps "not given" apart from zero or an empty text. PosCheckOccupancy stands beside the tree and
 * repeats the few check fields that a table overview needs.
 */
#pragma once

// The check (the bill of one table or one takeaway sale) as the hub sends it. The hub numbers
// and prices checks and computes every total; this client only reads, keeps and shows them.

#include "base/json_fwd.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace pos {

// Each of these enumerations ends in `unknown`, which its table below names as the fallback. Code
// that switches over one must therefore decide what `unknown` means for it, as posLineGroups does
// for the send state. A new enumerator also needs a row in its table.
enum class PosCheckStatus { open, closed, voided, merged, unknown };
enum class PosOrderType { dineIn, takeaway, unknown };
enum class PosSendState { unsent, held, fired, unknown };
enum class PosKitchenStatus { queued, preparing, ready, served, unknown };
enum class PosPaymentMethod { cash, card, mealVoucher, other, transfer, onAccount, unknown };
enum class PosDiscountKind { percent, amount, unknown };
enum class PosAllocationKind { amount, full, equal, items, unknown };

template <>
struct WireEnumTable<PosCheckStatus> {
    static constexpr std::string_view typeName = "PosCheckStatus";
    static constexpr PosCheckStatus fallback = PosCheckStatus::unknown;
    // The row count is part of the type and has to follow the list: a number too small does not
    // compile, while one too large compiles and pads the table with default entries.
    static constexpr std::array<WireEnumEntry<PosCheckStatus>, 5> entries {{
        {PosCheckStatus::open, "open", "OPEN", "Açık"},
        {PosCheckStatus::closed, "closed", "CLOSED", "Kapandı"},
        {PosCheckStatus::voided, "voided", "VOIDED", "İptal"},
        {PosCheckStatus::merged, "merged", "MERGED", "Birleştirildi"},
        {PosCheckStatus::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

// The display labels are not translations of the enumerators ("Masa" is a table, "Hızlı satış" a
// quick sale), so text for the screen has to come from the label and not from the name.
template <>
struct WireEnumTable<PosOrderType> {
    static constexpr std::string_view typeName = "PosOrderType";
    static constexpr PosOrderType fallback = PosOrderType::unknown;
    static constexpr std::array<WireEnumEntry<PosOrderType>, 3> entries {{
        {PosOrderType::dineIn, "dineIn", "DINE_IN", "Masa"},
        {PosOrderType::takeaway, "takeaway", "TAKEAWAY", "Hızlı satış"},
        {PosOrderType::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

// A state read as `unknown` is not taken for unsent: posLineGroups lists such a line with the
// fired ones, and posUnsentCount and posLineMergeable pass it over.
template <>
struct WireEnumTable<PosSendState> {
    static constexpr std::string_view typeName = "PosSendState";
    static constexpr PosSendState fallback = PosSendState::unknown;
    static constexpr std::array<WireEnumEntry<PosSendState>, 4> entries {{
        {PosSendState::unsent, "unsent", "UNSENT", "Gönderilmedi"},
        {PosSendState::held, "held", "HELD", "Bekletiliyor"},
        {PosSendState::fired, "fired", "FIRED", "Gönderildi"},
        {PosSendState::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

// Separate from the send state: a line has a PosSendState in any case, but its kitchen status is
// optional and may be missing altogether.
template <>
struct WireEnumTable<PosKitchenStatus> {
    static constexpr std::string_view typeName = "PosKitchenStatus";
    static constexpr PosKitchenStatus fallback = PosKitchenStatus::unknown;
    static constexpr std::array<WireEnumEntry<PosKitchenStatus>, 5> entries {{
        {PosKitchenStatus::queued, "queued", "QUEUED", "Sırada"},
        {PosKitchenStatus::preparing, "preparing", "PREPARING", "Hazırlanıyor"},
        {PosKitchenStatus::ready, "ready", "READY", "Hazır"},
        {PosKitchenStatus::served, "served", "SERVED", "Servis edildi"},
        {PosKitchenStatus::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

// The method decides which extra details a new payment carries: checkPaymentAdded keeps the brand
// for `mealVoucher`, the account for `onAccount` and the tendered sum for `cash`, and drops them
// otherwise.
template <>
struct WireEnumTable<PosPaymentMethod> {
    static constexpr std::string_view typeName = "PosPaymentMethod";
    static constexpr PosPaymentMethod fallback = PosPaymentMethod::unknown;
    static constexpr std::array<WireEnumEntry<PosPaymentMethod>, 7> entries {{
        {PosPaymentMethod::cash, "cash", "CASH", "Nakit"},
        {PosPaymentMethod::card, "card", "CARD", "Kart"},
        {PosPaymentMethod::mealVoucher, "mealVoucher", "MEAL_VOUCHER", "Yemek kartı"},
        {PosPaymentMethod::other, "other", "OTHER", "Diğer"},
        {PosPaymentMethod::transfer, "transfer", "TRANSFER", "Havale/EFT"},
        {PosPaymentMethod::onAccount, "onAccount", "ON_ACCOUNT", "Cari hesap"},
        {PosPaymentMethod::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

// These rows leave out the display label, so that member takes its default; a screen that shows a
// discount kind has to bring its own wording.
template <>
struct WireEnumTable<PosDiscountKind> {
    static constexpr std::string_view typeName = "PosDiscountKind";
    static constexpr PosDiscountKind fallback = PosDiscountKind::unknown;
    static constexpr std::array<WireEnumEntry<PosDiscountKind>, 3> entries {{
        {PosDiscountKind::percent, "percent", "PERCENT"},
        {PosDiscountKind::amount, "amount", "AMOUNT"},
        {PosDiscountKind::unknown, "unknown", ""},
    }};
};

// No display labels here either. The kind also tells which other members of PosPaymentAllocation
// carry a meaning.
template <>
struct WireEnumTable<PosAllocationKind> {
    static constexpr std::string_view typeName = "PosAllocationKind";
    static constexpr PosAllocationKind fallback = PosAllocationKind::unknown;
    static constexpr std::array<WireEnumEntry<PosAllocationKind>, 5> entries {{
        {PosAllocationKind::amount, "amount", "AMOUNT"},
        {PosAllocationKind::full, "full", "FULL"},
        {PosAllocationKind::equal, "equal", "EQUAL"},
        {PosAllocationKind::items, "items", "ITEMS"},
        {PosAllocationKind::unknown, "unknown", ""},
    }};
};

/// A kitchen status that may be missing: null (or a missing key) gives nothing, anything else is
/// read as a status (so a number gives `unknown`).
[[nodiscard]] std::optional<PosKitchenStatus> kitchenStatusFromWireOrNull(const Json& value);

// Carries the names of the option and its group beside their ids, so a line can be shown without
// looking either up. The price delta is signed and can hold a reduction as well as a surcharge.
struct PosLineOption {
    QString optionId;
    QString groupId;
    QString groupName;
    QString name;
    qint64 priceDeltaKurus = 0;

    static PosLineOption fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosLineOption&, const PosLineOption&) = default;
};

// The same who, when and why as PosReasonStamp, plus whether the line had been fired by then; that
// extra member is why lines do not use the common stamp for a void.
struct PosLineVoid {
    // Times are kept as the text received and are not parsed. Equality therefore compares
    // spelling: two texts for the same instant count as different.
    QString at;
    QString byUserId;
    QString reason;
    bool wasFired = false;

    static PosLineVoid fromJson(const Json& json);
    static std::optional<PosLineVoid> fromJsonOrNull(const Json& value);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosLineVoid&, const PosLineVoid&) = default;
};

/// Who did something, when and why: a line made complimentary, a payment voided.
struct PosReasonStamp {
    QString at;
    QString byUserId;
    QString reason;

    static PosReasonStamp fromJson(const Json& json);
    static std::optional<PosReasonStamp> fromJsonOrNull(const Json& value);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosReasonStamp&, const PosReasonStamp&) = default;
};

// `value` cannot be read without `kind`: 1250 is 12.5 % for `percent` but 12,50 TL for `amount`.
// With `unknown` it has no usable unit, so code must test the kind before it shows or uses the
// number.
struct PosDiscount {
    PosDiscountKind kind = PosDiscountKind::unknown;
    qint64 value = 0; // basis points for percent (1000 = 10 %), kuruş for amount
    QString reason;
    QString appliedByUserId;
    QString appliedAt;

    static PosDiscount fromJson(const Json& json);
    static std::optional<PosDiscount> fromJsonOrNull(const Json& value);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosDiscount&, const PosDiscount&) = default;
};

// One position of a check. Void, complimentary and discount are separate optional stamps on the
// line, and a voided line stays in the list, so code that counts or sends lines has to filter with
// isVoided first.
struct PosCheckLine {
    QString id;
    QString productId;
    QString name;
    QString category;
    qint64 unitBasePriceKurus = 0;
    QList<PosLineOption> options;
    qint64 unitPriceKurus = 0;
    qint64 quantity = 1;
    // A whole number of percent, so it must not be mixed up with the basis points of
    // PosDiscount::value.
    qint64 vatRatePercent = 0;
    std::optional<QString> stationId;
    // Starts at 1, the one course in which posLineMergeable lets a tap raise an existing line.
    qint64 course = 1;
    std::optional<QString> note;
    // Starts as `unknown` and not as `unsent`, so a line whose state was not filled in is not
    // counted as waiting to be sent.
    PosSendState sendState = PosSendState::unknown;
    std::optional<PosKitchenStatus> kitchenStatus;
    std::optional<QString> fireBatchId;
    std::optional<QString> firedAt;
    std::optional<QString> preparingAt;
    std::optional<QString> readyAt;
    std::optional<QString> servedAt;
    // The JSON key is a C++ keyword, hence the different member name. The presence of the stamp is
    // what marks the line as voided.
    std::optional<PosLineVoid> voidStamp; // "void"
    std::optional<PosReasonStamp> complimentary;
    std::optional<PosDiscount> discount;
    // Counts units, not money. One paid unit is enough to bar the whole line from movableLines and
    // posLineMergeable: a line of 3 with 1 paid is not offered for moving, not even for its other
    // 2.
    qint64 paidQuantity = 0;
    QString addedAt;
    QString addedByUserId;
    QString addedDeviceId;
    // From here on the amounts cover the full quantity, unlike the unit prices above. The net is
    // what is left after both discounts: gross 10000, line discount 1000 and check discount share
    // 900 go with a net of 8100. For a part of the quantity use posLineNetOf.
    qint64 grossKurus = 0;
    qint64 lineDiscountKurus = 0;
    qint64 checkDiscountShareKurus = 0;
    qint64 netKurus = 0;

    static PosCheckLine fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    // Derived from the stamp, so there is no second flag that could disagree with it.
    [[nodiscard]] bool isVoided() const { return voidStamp.has_value(); }
    friend bool operator==(const PosCheckLine&, const PosCheckLine&) = default;
};

// Names a number of units of one line, not an amount of money.
struct PosItemAllocation {
    QString lineId;
    qint64 quantity = 0;

    static PosItemAllocation fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosItemAllocation&, const PosItemAllocation&) = default;
};

/// What a payment covers. Parts and split id belong to `equal` only, items to `items` only.
struct PosPaymentAllocation {
    // The factories below fill this struct by position (items, kind, parts, split id), so moving a
    // member means changing each of them.
    QList<PosItemAllocation> items;
    PosAllocationKind kind = PosAllocationKind::unknown;
    std::optional<qint64> parts;
    std::optional<QString> splitId;

    static PosPaymentAllocation fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

    static PosPaymentAllocation full() { return {{}, PosAllocationKind::full, {}, {}}; }
    static PosPaymentAllocation amount() { return {{}, PosAllocationKind::amount, {}, {}}; }
    // `parts` may be empty. When such an allocation goes into a new payment, checkPaymentAdded
    // puts 2 in its place and sends no split id.
    static PosPaymentAllocation equal(std::optional<qint64> parts, std::optional<QString> splitId = {})
    {
        return {{}, PosAllocationKind::equal, parts, std::move(splitId)};
    }
    static PosPaymentAllocation byItems(QList<PosItemAllocation> items) { return {std::move(items), PosAllocationKind::items, {}, {}}; }
    friend bool operator==(const PosPaymentAllocation&, const PosPaymentAllocation&) = default;
};

// A payment as recorded on the check. Brand, account, tendered sum and shift are optional because
// they do not apply to each payment.
struct PosPayment {
    QString id;
    PosPaymentMethod method = PosPaymentMethod::unknown;
    std::optional<QString> mealVoucherBrand;
    std::optional<QString> accountId; // omitted from the JSON when absent
    std::optional<QString> accountName; // omitted from the JSON when absent
    qint64 amountKurus = 0;
    // Optional, so a payment with no tendered sum differs from one where zero was entered.
    std::optional<qint64> tenderedKurus;
    qint64 changeKurus = 0;
    bool fiscalReceiptIssued = false;
    PosPaymentAllocation allocation;
    std::optional<QString> shiftId;
    QString createdAt;
    QString createdByUserId;
    QString deviceId;
    std::optional<PosReasonStamp> voidStamp; // "void": a voided payment no longer counts

    static PosPayment fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    // Voided payments keep their place in PosCheck::payments; code that adds up payments must skip
    // them by this test.
    [[nodiscard]] bool isVoided() const { return voidStamp.has_value(); }
    friend bool operator==(const PosPayment&, const PosPayment&) = default;
};

// Progress of a bill shared in equal parts: with `parts` 4 and `paidParts` 1, three shares are
// still open.
struct PosEqualSplit {
    QString id;
    qint64 parts = 0;
    qint64 paidParts = 0;

    static PosEqualSplit fromJson(const Json& json);
    static std::optional<PosEqualSplit> fromJsonOrNull(const Json& value);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosEqualSplit&, const PosEqualSplit&) = default;
};

// The amounts for one VAT rate. The totals hold a list of these, as lines of one check may have
// different rates.
struct PosVatGroup {
    qint64 ratePercent = 0;
    qint64 amountKurus = 0;
    qint64 vatKurus = 0;
    qint64 baseKurus = 0;

    static PosVatGroup fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosVatGroup&, const PosVatGroup&) = default;
};

// A snapshot that belongs to the lines and payments it arrived with. Changing those locally does
// not update it, so a check should be replaced as a whole and not patched.
struct PosCheckTotals {
    qint64 grossKurus = 0;
    qint64 complimentaryKurus = 0;
    qint64 lineDiscountKurus = 0;
    qint64 checkDiscountKurus = 0;
    qint64 voidKurus = 0;
    qint64 totalKurus = 0;
    qint64 paidKurus = 0;
    qint64 balanceKurus = 0; // still to pay
    qint64 changeKurus = 0;
    QList<PosVatGroup> vat;

    static PosCheckTotals fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosCheckTotals&, const PosCheckTotals&) = default;
};

// The root object. Its own status, discount and void details are separate from those of its lines:
// a voided line says nothing about the status of the check.
struct PosCheck {
    QString id;
    QString restaurantId;
    QString hubId;
    qint64 hubEpoch = 1;
    qint64 number = 1;
    QString businessDate;
    PosOrderType orderType = PosOrderType::unknown;
    // Empty for a check without a table, which otherOpenChecks treats as a counter check and sorts
    // last.
    std::optional<QString> tableId;
    std::optional<QString> tableName;
    std::optional<QString> areaName;
    std::optional<QString> label;
    qint64 guestCount = 0;
    std::optional<QString> waiterUserId;
    std::optional<QString> waiterName;
    // Starts as `unknown`, so a default-made check does not pass for an open one.
    PosCheckStatus status = PosCheckStatus::unknown;
    std::optional<QString> note;
    QString openedAt;
    QString openedByUserId;
    std::optional<QString> closedAt;
    std::optional<QString> closedByUserId;
    std::optional<QString> billRequestedAt;
    QList<PosCheckLine> lines;
    // The discount on the whole check. It reaches each line as `checkDiscountShareKurus`, so
    // subtracting it again from a sum of line nets would count it twice.
    std::optional<PosDiscount> discount;
    QList<PosPayment> payments;
    std::optional<PosEqualSplit> equalSplit;
    std::optional<QString> mergedIntoCheckId;
    std::optional<QString> voidReason;
    std::optional<QString> voidedByUserId;
    PosCheckTotals totals;
    qint64 version = 1;
    QString updatedAt;

    static PosCheck fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

    // Epoch first, then version. Both are qint64, so swapping them would still compile.
    [[nodiscard]] PosEntityVersion entityVersion() const { return {hubEpoch, version}; }
    /// The first line with this id.
    [[nodiscard]] std::optional<PosCheckLine> line(const QString& lineId) const;
    /// The lines without a void stamp, in order.
    [[nodiscard]] QList<PosCheckLine> activeLines() const;
    [[nodiscard]] bool hasUnsentLines() const;
    [[nodiscard]] bool hasHeldLines() const;
    friend bool operator==(const PosCheck&, const PosCheck&) = default;
};

/// What `quantity` units of a line stand for in its check's total: their share of the line's
/// net (after its discount and its share of the check's discount; nothing for a treat).
[[nodiscard]] qint64 posLineNetOf(const PosCheckLine& line, qint64 quantity);

/// Whether taking `removedKurus` off the check's total would leave its payments above it. The
/// hub computes the new total; this is the check made before asking it, for the clear cases.
[[nodiscard]] bool posPaymentsWouldExceedTotal(const PosCheck& check, qint64 removedKurus);

/// The hub's code of a change refused because the payments would stand above the check's total,
/// and its text, which says what to do instead.
inline const QString kPaymentsExceedTotalCode = QStringLiteral("PAYMENTS_EXCEED_TOTAL");
// Says that the paid amount will exceed the check's total and that the payment has to be cancelled
// first. As an `inline` constant it is one object shared by each source file that includes this
// header.
inline const QString kPaymentsExceedTotalText = QStringLiteral("Ödenen tutar adisyon toplamını aşacak. Önce ödemeyi iptal edin.");

/// A light entry per check that tells which tables are taken.
struct PosCheckOccupancy {
    QString id;
    std::optional<QString> tableId;
    qint64 number = 1;
    PosCheckStatus status = PosCheckStatus::unknown;
    qint64 guestCount = 0;
    QString openedAt;
    qint64 hubEpoch = 1;
    qint64 version = 1;

    static PosCheckOccupancy fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    // Built from the same two numbers as PosCheck::entityVersion, so a light entry and a full
    // check can be compared for age.
    [[nodiscard]] PosEntityVersion entityVersion() const { return {hubEpoch, version}; }
    friend bool operator==(const PosCheckOccupancy&, const PosCheckOccupancy&) = default;
};

} // namespace pos
