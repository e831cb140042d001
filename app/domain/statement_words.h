#pragma once

// The words in which the system speaks of sales, payments and the account with the center.
// Every table can be replaced from the contracts asset's "sales" section; each has a built-in
// table for when the asset gives nothing usable.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace domain {

class StatementWords {
public:
    // Label tables: JSON objects from code to label value, in their order.
    [[nodiscard]] static Json paymentGroupLabels();
    [[nodiscard]] static Json channelLabels();
    [[nodiscard]] static Json customerPaymentLabels();
    [[nodiscard]] static Json paymentPlaceLabels();
    [[nodiscard]] static Json collectionLabels();

    // Ordered code lists.
    [[nodiscard]] static QStringList paymentGroups();
    [[nodiscard]] static QStringList channels();
    [[nodiscard]] static QStringList customerPaymentMethods();

private:
    [[nodiscard]] static Json map(std::string_view key, const Json& builtIn);
    [[nodiscard]] static QStringList list(std::string_view key, const QStringList& builtIn);
};

/// The label of a sales channel; "Diğer" when the table lacks the code.
[[nodiscard]] QString channelLabel(const QString& code);
/// The label of a payment group; "Diğer" when the table lacks the code.
[[nodiscard]] QString paymentGroupLabel(const QString& code);
/// The label of one payment detail {method, where, mealCardBrand}: "Nakit · Kapıda".
[[nodiscard]] QString paymentDetailLabel(const Json& detail);
/// "Önceki döneme göre +50%", or "Önceki dönem: 0,00 ₺" without a previous figure.
[[nodiscard]] QString salesComparison(qint64 currentKurus, qint64 previousKurus);
/// The period before ("YYYY-MM-DD", "YYYY-MM-DD"); empty when from or to cannot be read.
[[nodiscard]] std::optional<std::pair<QString, QString>> salesPreviousRange(const QString& period, const QString& from, const QString& to);

struct SettlementLine {
    qint64 amountKurus = 0;
    bool balance = false; ///< the opening and closing balances; the others are movements
    QString key;
    QString label;

    bool operator==(const SettlementLine&) const = default;
};

/// The seven lines of a balance statement's totals; opening plus the movements always equals
/// the closing balance.
[[nodiscard]] std::vector<SettlementLine> settlementLines(const Json& totals);
/// The amount and sentence of a whole balance statement.
[[nodiscard]] std::pair<qint64, QString> settlementSentenceOf(const Json& statement);
[[nodiscard]] QString settlementSentence(qint64 balanceKurus);

} // namespace domain
