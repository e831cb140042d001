/*
 * Holds the records of the cash drawer as plain value types: a shift owns its list of movements,
 * and a day closure owns a copy of the day's summary. Amounts are whole kuruş in 64-bit integers,
 * and dates and times stay as text. Optional members keep "not given" apart from 0, which the
 * shift arithmetic relies on.
 */
#pragma once

// Cash shifts with their pay-ins and pay-outs, and closed business days.

#include "base/json_fwd.h"
#include "pos/models/reports.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace pos {

// The cash arithmetic tests for `open` alone, so a shift of unknown status that has an expected
// cash is counted like a closed one.
enum class PosShiftStatus { open, closed, unknown };
enum class PosCashMovementKind { payIn, payOut, unknown };

template <>
struct WireEnumTable<PosShiftStatus> {
    static constexpr std::string_view typeName = "PosShiftStatus";
    static constexpr PosShiftStatus fallback = PosShiftStatus::unknown;
    // The array size is spelled out, so a new status needs a row here and a larger count.
    static constexpr std::array<WireEnumEntry<PosShiftStatus>, 3> entries {{
        {PosShiftStatus::open, "open", "OPEN", "Açık"},
        {PosShiftStatus::closed, "closed", "CLOSED", "Kapandı"},
        {PosShiftStatus::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

template <>
struct WireEnumTable<PosCashMovementKind> {
    static constexpr std::string_view typeName = "PosCashMovementKind";
    static constexpr PosCashMovementKind fallback = PosCashMovementKind::unknown;
    static constexpr std::array<WireEnumEntry<PosCashMovementKind>, 3> entries {{
        {PosCashMovementKind::payIn, "payIn", "PAY_IN", "Para girişi"},
        {PosCashMovementKind::payOut, "payOut", "PAY_OUT", "Para çıkışı"},
        {PosCashMovementKind::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

/// A pay-in or pay-out; the amount is positive for both and the kind gives the direction.
struct PosCashMovement {
    QString id;
    // ShiftCashFigures::of adds an unknown kind to neither pay-ins nor pay-outs.
    PosCashMovementKind kind = PosCashMovementKind::unknown;
    qint64 amountKurus = 0;
    QString reason;
    QString at;
    QString byUserId;

    static PosCashMovement fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosCashMovement&, const PosCashMovement&) = default;
};

struct PosShift {
    QString id;
    QString restaurantId;
    QString hubId;
    qint64 hubEpoch = 1;
    QString businessDate;
    PosShiftStatus status = PosShiftStatus::unknown;
    QString openedAt;
    QString openedByUserId;
    qint64 openingCashKurus = 0;
    QList<PosCashMovement> movements;
    std::optional<QString> closedAt;
    std::optional<QString> closedByUserId;
    std::optional<qint64> countedCashKurus;
    // shiftCashSales works the shift's cash sales back from this and passes over a shift without
    // it.
    std::optional<qint64> expectedCashKurus;
    // None and 0 differ: given to shiftClosedText, none yields no difference label and 0 yields
    // "Fark yok".
    std::optional<qint64> differenceKurus;
    std::optional<QString> note;
    qint64 version = 1;
    QString updatedAt;

    static PosShift fromJson(const Json& json);
    /// A shift when the value is an object, else nothing.
    static std::optional<PosShift> fromJsonOrNull(const Json& value);
    [[nodiscard]] Json toJson() const;
    // The hub epoch goes first and the version second; both are plain numbers, so swapping them
    // would go unnoticed by the compiler.
    [[nodiscard]] PosEntityVersion entityVersion() const { return {hubEpoch, version}; }
    // Compares every member, version and updatedAt included, so two revisions of the same shift
    // are unequal.
    friend bool operator==(const PosShift&, const PosShift&) = default;
};

struct PosDayClosure {
    QString id;
    QString restaurantId;
    QString hubId;
    QString businessDate;
    QString closedAt;
    QString closedByUserId;
    PosDaySummary summary;
    std::optional<qint64> fiscalZTotalKurus; // the fiscal Z report's total entered at closing
    qint64 version = 1;

    static PosDayClosure fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosDayClosure&, const PosDayClosure&) = default;
};

} // namespace pos
