#pragma once

// The amount of the next payment when a check is paid in parts: one equal share of the balance,
// or the price of chosen line units. Integer kuruş only; the hub's figures are never recomputed.

#include "pos/models/check.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pos::client {

struct PosSplitLine {
    qint64 netKurus = 0;
    qint64 quantity = 0;
    qint64 paidQuantity = 0;
    bool voided = false;

    static PosSplitLine of(const PosCheckLine& line);
};

struct PosSplitItem {
    qint64 lineIndex = 0;
    qint64 quantity = 0;
};

class PosSplitError : public std::runtime_error {
public:
    explicit PosSplitError(QString code);
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] QString toString() const { return QStringLiteral("PosSplitError(") + m_code + QLatin1Char(')'); }

private:
    QString m_code;
};

/// Line ids and the units to pay now, in the order the user chose them.
using PosSplitQuantities = QList<QPair<QString, qint64>>;

[[nodiscard]] std::optional<qint64> posEqualSplitPreview(const PosCheck& check, qint64 parts);
[[nodiscard]] std::optional<qint64> posItemsPaymentPreview(const PosCheck& check, const PosSplitQuantities& quantities);
/// Raises `PosSplitError`.
[[nodiscard]] qint64 posItemsPaymentAmount(qint64 balanceKurus, const QList<PosSplitItem>& items, const QList<PosSplitLine>& lines);

} // namespace pos::client
