/*
 * Works out what a cash drawer should hold and words the result for the screen. ShiftCashFigures
 * sums a shift's movements, and shiftCashSales uses those sums to undo the expected-cash formula
 * for the other shifts of the day. The rest are independent helpers for counting and texts.
 */
#include "pos/models/shift_cash.h"

#include "base/money.h"

#include <QStringList>

#include <algorithm>

namespace pos {

ShiftCashFigures ShiftCashFigures::of(const PosShift& shift, std::optional<qint64> cashSalesKurus)
{
    ShiftCashFigures figures;
    figures.openingKurus = shift.openingCashKurus;
    figures.cashSalesKurus = cashSalesKurus;
    for (const PosCashMovement& movement : shift.movements) {
        if (movement.kind == PosCashMovementKind::payIn)
            figures.payInKurus += movement.amountKurus;
        else if (movement.kind == PosCashMovementKind::payOut)
            figures.payOutKurus += movement.amountKurus;
    }
    return figures;
}

std::optional<qint64> ShiftCashFigures::expectedKurus() const
{
    // Unknown sales must not pass for 0. With opening 50000, sales 120000, pay-ins 10000 and
    // pay-outs 30000 the result is 150000.
    if (!cashSalesKurus)
        return std::nullopt;
    return openingKurus + *cashSalesKurus + payInKurus - payOutKurus;
}

qint64 shiftCashSales(const PosShift& openShift, const PosDaySummary& day, const QList<PosShift>& shiftsOfDay)
{
    qint64 taken = 0;
    for (const PosShift& shift : shiftsOfDay) {
        // The business date is not checked here, so the caller must pass the shifts of one day
        // only.
        if (shift.id == openShift.id || shift.status == PosShiftStatus::open || !shift.expectedCashKurus)
            continue;
        const ShiftCashFigures figures = ShiftCashFigures::of(shift);
        // The formula of expectedKurus solved for the sales: 150000 + 30000 - 50000 - 10000 =
        // 120000. If the day took 200000 in cash, 80000 is left for the open shift.
        taken += *shift.expectedCashKurus + figures.payOutKurus - figures.openingKurus - figures.payInKurus;
    }
    return std::max<qint64>(0, day.cash.cashSalesKurus - taken);
}

const QList<qint64>& cashDenominations()
{
    static const QList<qint64> values {20000, 10000, 5000, 2000, 1000, 500, 100, 50, 25, 10, 5};
    return values;
}

QString cashDenominationLabel(qint64 kurus)
{
    if (kurus < 100)
        return QString::number(kurus) + QStringLiteral(" kr");
    // Integer division drops any odd kuruş; the listed denominations from 100 up are all whole
    // lira.
    return QString::number(kurus / 100) + QStringLiteral(" TL");
}

qint64 cashCountTotal(const QMap<qint64, qint64>& count)
{
    qint64 total = 0;
    // Keys are denominations and values are pieces: 3 of 20000 and 4 of 50 give 60200. An empty
    // count gives 0.
    for (auto it = count.constBegin(); it != count.constEnd(); ++it)
        total += it.key() * it.value();
    return total;
}

QString cashDifferenceLabel(qint64 differenceKurus)
{
    if (differenceKurus < 0)
        return QStringLiteral("Kasa açığı");
    if (differenceKurus == 0)
        return QStringLiteral("Fark yok");
    return QStringLiteral("Kasa fazlası");
}

QString shiftClosedText(std::optional<qint64> differenceKurus)
{
    if (!differenceKurus)
        return QStringLiteral("Kasa kapandı.");
    QString text = QStringLiteral("Kasa kapandı. ") + cashDifferenceLabel(*differenceKurus);
    if (*differenceKurus != 0)
        text += QStringLiteral(": ") + core::formatKurus(*differenceKurus);
    return text;
}

QString openChecksBlockerText(const QList<PosCheck>& openChecks)
{
    QStringList tables;
    QStringList numbers;
    for (const PosCheck& check : openChecks) {
        // A missing and an empty table name are treated alike, and the check is then named by its
        // number. Two checks at one table list its name twice.
        if (check.tableName && !check.tableName->isEmpty())
            tables.append(*check.tableName);
        else
            numbers.append(QStringLiteral("Adisyon ") + QString::number(check.number));
    }
    QStringList parts;
    // "Masa " stands once before all the tables, whereas each check number carries its own
    // "Adisyon ".
    if (!tables.isEmpty())
        parts.append(QStringLiteral("Masa ") + tables.join(QStringLiteral(", ")));
    parts.append(numbers);
    return QStringLiteral("Açık adisyon: ") + QString::number(openChecks.size()) + QStringLiteral(" (") + parts.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

} // namespace pos
