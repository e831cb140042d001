#pragma once

// Figures that the hub and the cloud compute: the sales report of a date range, the summary of
// one business day with its cash block, and the best-selling products of a day.

#include "base/json_fwd.h"
#include "pos/models/check.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pos {

enum class PosSalesAdjustmentKind { lineVoid, complimentary, discount, paymentVoid, checkVoid, unknown };

template <>
struct WireEnumTable<PosSalesAdjustmentKind> {
    static constexpr std::string_view typeName = "PosSalesAdjustmentKind";
    static constexpr PosSalesAdjustmentKind fallback = PosSalesAdjustmentKind::unknown;
    static constexpr std::array<WireEnumEntry<PosSalesAdjustmentKind>, 6> entries {{
        {PosSalesAdjustmentKind::lineVoid, "lineVoid", "VOID", "Ürün iptali"},
        {PosSalesAdjustmentKind::complimentary, "complimentary", "COMPLIMENTARY", "İkram"},
        {PosSalesAdjustmentKind::discount, "discount", "DISCOUNT", "İndirim"},
        {PosSalesAdjustmentKind::paymentVoid, "paymentVoid", "PAYMENT_VOID", "Ödeme iptali"},
        {PosSalesAdjustmentKind::checkVoid, "checkVoid", "CHECK_VOID", "Adisyon iptali"},
        {PosSalesAdjustmentKind::unknown, "unknown", "", "Diğer"},
    }};
};

struct PosSalesTotals {
    qint64 checks = 0;
    qint64 guests = 0;
    qint64 grossKurus = 0;
    qint64 discountKurus = 0;
    qint64 complimentaryKurus = 0;
    qint64 voidKurus = 0;
    qint64 netKurus = 0;
    qint64 voidedChecks = 0;
    qint64 voidedChecksKurus = 0;

    static PosSalesTotals fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesTotals&, const PosSalesTotals&) = default;
};

/// The checks still open in a report's range.
struct PosSalesOpenChecks {
    qint64 count = 0;
    qint64 totalKurus = 0;

    static PosSalesOpenChecks fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesOpenChecks&, const PosSalesOpenChecks&) = default;
};

struct PosSalesProduct {
    QString productId;
    QString name;
    QString category;
    qint64 quantity = 0;
    qint64 grossKurus = 0;
    qint64 netKurus = 0;

    static PosSalesProduct fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesProduct&, const PosSalesProduct&) = default;
};

struct PosSalesCategory {
    QString category;
    qint64 quantity = 0;
    qint64 netKurus = 0;

    static PosSalesCategory fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesCategory&, const PosSalesCategory&) = default;
};

struct PosSalesHour {
    qint64 hour = 0; // 0 to 23
    qint64 checks = 0;
    qint64 netKurus = 0;

    static PosSalesHour fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesHour&, const PosSalesHour&) = default;
};

struct PosSalesWaiter {
    std::optional<QString> userId;
    std::optional<QString> name;
    qint64 checks = 0;
    qint64 netKurus = 0;

    static PosSalesWaiter fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesWaiter&, const PosSalesWaiter&) = default;
};

struct PosSalesPayment {
    PosPaymentMethod method = PosPaymentMethod::unknown;
    qint64 count = 0;
    qint64 amountKurus = 0;

    static PosSalesPayment fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesPayment&, const PosSalesPayment&) = default;
};

/// One void, complimentary line, discount or payment void of the range.
struct PosSalesAdjustment {
    PosSalesAdjustmentKind kind = PosSalesAdjustmentKind::unknown;
    QString at;
    QString checkId;
    qint64 checkNumber = 0;
    QString businessDate;
    std::optional<QString> tableName;
    std::optional<QString> label;
    std::optional<QString> byUserId;
    std::optional<QString> byName;
    std::optional<QString> lineName; // nothing for a whole-check event
    std::optional<qint64> quantity;
    qint64 amountKurus = 0;
    std::optional<QString> reason;
    std::optional<PosPaymentMethod> method;

    static PosSalesAdjustment fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSalesAdjustment&, const PosSalesAdjustment&) = default;
};

struct PosSalesReport {
    QString from;
    QString to;
    PosSalesTotals totals;
    PosSalesOpenChecks openChecks;
    QList<PosSalesProduct> products;
    QList<PosSalesCategory> categories;
    QList<PosSalesHour> hours;
    QList<PosSalesWaiter> waiters;
    QList<PosSalesAdjustment> adjustments;
    bool adjustmentsTruncated = false; // the server cut the adjustments short
    QList<PosSalesPayment> payments;

    static PosSalesReport fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// 24 rows for the hours 0 to 23: the report's row of the hour (the later of two), else zeros.
    [[nodiscard]] QList<PosSalesHour> dayHours() const;
    friend bool operator==(const PosSalesReport&, const PosSalesReport&) = default;
};

/// The cash block of a day summary.
struct PosDayCashSummary {
    qint64 openingKurus = 0;
    qint64 cashSalesKurus = 0;
    qint64 payInKurus = 0;
    qint64 payOutKurus = 0;
    qint64 expectedKurus = 0;
    std::optional<qint64> countedKurus;
    std::optional<qint64> differenceKurus;
    /// Cash taken while no shift was open: in no drawer that a shift counted, so outside the
    /// expected cash and its difference. Written only when the hub reports it.
    std::optional<qint64> outsideShiftKurus;

    static PosDayCashSummary fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosDayCashSummary&, const PosDayCashSummary&) = default;
};

struct PosPaymentSummary {
    PosPaymentMethod method = PosPaymentMethod::unknown;
    std::optional<QString> mealVoucherBrand;
    qint64 count = 0;
    qint64 amountKurus = 0;

    static PosPaymentSummary fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosPaymentSummary&, const PosPaymentSummary&) = default;
};

struct PosOrderTypeSummary {
    PosOrderType orderType = PosOrderType::unknown;
    qint64 checkCount = 0;
    qint64 totalKurus = 0;

    static PosOrderTypeSummary fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosOrderTypeSummary&, const PosOrderTypeSummary&) = default;
};

struct PosDaySummary {
    QString businessDate;
    qint64 checkCount = 0;
    qint64 voidedCheckCount = 0;
    qint64 guestCount = 0;
    qint64 grossKurus = 0;
    qint64 complimentaryKurus = 0;
    qint64 lineDiscountKurus = 0;
    qint64 checkDiscountKurus = 0;
    qint64 voidKurus = 0;
    qint64 voidedChecksKurus = 0;
    qint64 totalKurus = 0;
    QList<PosPaymentSummary> byPayment;
    QList<PosVatGroup> vat;
    QList<PosOrderTypeSummary> byOrderType;
    qint64 fiscalIssuedKurus = 0; // taken with a fiscal receipt
    qint64 notFiscalKurus = 0; // taken without one
    PosDayCashSummary cash;

    static PosDaySummary fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosDaySummary&, const PosDaySummary&) = default;
};

/// The best-selling products of a business day, best first; duplicates kept.
struct PosTopProducts {
    QStringList productIds;

    static PosTopProducts fromJson(const Json& json);
};

} // namespace pos
