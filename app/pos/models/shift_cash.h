#pragma once

// The arithmetic of a cash shift: the figures of the open shift, the share of the business
// day's cash sales that belongs to it, the total of a count by denominations, the text that
// names the open checks blocking a day end, and the toast after a shift was closed. Pure
// functions of hub records.

#include "pos/models/check.h"
#include "pos/models/reports.h"
#include "pos/models/shift.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pos {

struct ShiftCashFigures {
    qint64 openingKurus = 0;
    qint64 payInKurus = 0;
    qint64 payOutKurus = 0; // positive
    std::optional<qint64> cashSalesKurus;

    [[nodiscard]] static ShiftCashFigures of(const PosShift& shift, std::optional<qint64> cashSalesKurus = std::nullopt);
    /// Opening + cash sales + pay-ins − pay-outs; none while the cash sales are unknown.
    [[nodiscard]] std::optional<qint64> expectedKurus() const;
};

/// The day's cash sales that no other closed shift of the same business date accounted for,
/// never below 0.
[[nodiscard]] qint64 shiftCashSales(const PosShift& openShift, const PosDaySummary& day, const QList<PosShift>& shiftsOfDay);

/// The eleven banknotes and coins of a count, in kuruş, largest first.
[[nodiscard]] const QList<qint64>& cashDenominations();
/// "200 TL", "5 kr": under 100 kuruş the value and " kr", else whole lira and " TL".
[[nodiscard]] QString cashDenominationLabel(qint64 kurus);
/// Σ denomination × pieces.
[[nodiscard]] qint64 cashCountTotal(const QMap<qint64, qint64>& count);

/// "Kasa açığı" below 0, "Fark yok" at 0, "Kasa fazlası" above 0.
[[nodiscard]] QString cashDifferenceLabel(qint64 differenceKurus);
/// The toast after a close: "Kasa kapandı." without a difference, else with its label and,
/// unless 0, ": " and the amount ("Kasa kapandı. Kasa açığı: -12,50 TL").
[[nodiscard]] QString shiftClosedText(std::optional<qint64> differenceKurus);

/// "Açık adisyon: 3 (Masa 4, 7, Adisyon 12)": table names first, then checks without a table.
[[nodiscard]] QString openChecksBlockerText(const QList<PosCheck>& openChecks);

} // namespace pos
