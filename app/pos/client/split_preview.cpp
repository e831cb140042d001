/*
 * Works out what the next part payment of a check would be, either as an equal share or as chosen
 * units of its lines. The inner calculations throw PosSplitError on bad input, and the two preview
 * functions turn that into an empty optional. Sums are in whole kuruş with overflow checks, and
 * rounding is arranged so that the parts add up to the whole.
 */
#include "pos/client/split_preview.h"

#include <algorithm>

namespace pos::client {

namespace {

const QString kInvalid = QStringLiteral("INVALID_INPUT");
const QString kExceeds = QStringLiteral("ITEM_QUANTITY_EXCEEDS");
const QString kComplete = QStringLiteral("EQUAL_SPLIT_COMPLETE");

// Amounts come from outside: a sum that does not fit is bad input, never a wrapped number.
qint64 checkedAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        throw PosSplitError(kInvalid);
    return out;
}

qint64 checkedMul(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        throw PosSplitError(kInvalid);
    return out;
}

qint64 equalShare(const PosCheck& check, qint64 parts)
{
    const qint64 balance = check.totals.balanceKurus;
    // Paid parts count only if the check is already split into the same number of parts; with
    // another number the split starts afresh on the present balance.
    const qint64 paidParts = check.equalSplit && check.equalSplit->parts == parts ? check.equalSplit->paidParts : 0;
    if (balance < 0 || parts < 1 || paidParts < 0)
        throw PosSplitError(kInvalid);
    const qint64 remaining = parts - paidParts;
    // Dividing what is left by the parts left keeps the total exact: 1000 in 3 parts asks 334,
    // then 666 / 2 = 333, then 333.
    if (remaining < 1)
        throw PosSplitError(kComplete);
    // Rounded up without forming balance + remaining - 1, which could overflow.
    return balance / remaining + (balance % remaining != 0 ? 1 : 0);
}

} // namespace

// The base is initialised before the member, so the text is copied before code is moved from.
PosSplitError::PosSplitError(QString code)
    : std::runtime_error(code.toStdString())
    , m_code(std::move(code))
{
}

PosSplitLine PosSplitLine::of(const PosCheckLine& line)
{
    return PosSplitLine {line.netKurus, line.quantity, line.paidQuantity, line.isVoided()};
}

qint64 posItemsPaymentAmount(qint64 balanceKurus, const QList<PosSplitItem>& items, const QList<PosSplitLine>& lines)
{
    if (balanceKurus < 0)
        throw PosSplitError(kInvalid);
    // A running count per line, so that several items naming the same line add up and cannot
    // together exceed its quantity.
    QList<qint64> paid;
    paid.reserve(lines.size());
    for (const PosSplitLine& line : lines)
        paid.append(line.paidQuantity);

    qint64 sum = 0;
    for (const PosSplitItem& item : items) {
        if (item.lineIndex < 0 || item.lineIndex >= lines.size())
            throw PosSplitError(kInvalid);
        const PosSplitLine& line = lines.at(item.lineIndex);
        qint64& paidHere = paid[item.lineIndex];
        if (line.voided)
            throw PosSplitError(kExceeds);
        const qint64 net = line.netKurus;
        const qint64 n = line.quantity;
        const qint64 q = item.quantity;
        if (net < 0 || n < 1 || paidHere < 0 || q < 1)
            throw PosSplitError(kInvalid);
        if (q > n - paidHere)
            throw PosSplitError(kExceeds);
        // The remainder goes one kuruş each to the first units of a line. For net 1000 and 3
        // units, unit is 333 and rest is 1: the first unit costs 334 and the next two 333, whether
        // they are paid together or one by one.
        const qint64 unit = net / n;
        const qint64 rest = net - unit * n;
        const qint64 paidAfter = paidHere + q; // q <= n - paidHere, so no overflow
        const qint64 extra = std::max<qint64>(0, std::min(paidAfter, rest) - paidHere);
        sum = checkedAdd(sum, checkedAdd(checkedMul(q, unit), extra));
        paidHere = paidAfter;
    }

    // While a line that is not voided still has unpaid units, the sum is capped at the balance.
    // Once all are paid, the balance itself is returned, so the last payment closes the check even
    // if the line prices add up to something else.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).voided && paid.at(i) != lines.at(i).quantity)
            return std::min(sum, balanceKurus);
    }
    return balanceKurus;
}

std::optional<qint64> posEqualSplitPreview(const PosCheck& check, qint64 parts)
{
    try {
        return equalShare(check, parts);
    } catch (const PosSplitError&) {
        return std::nullopt;
    }
}

std::optional<qint64> posItemsPaymentPreview(const PosCheck& check, const PosSplitQuantities& quantities)
{
    QList<PosSplitItem> items;
    // Zero and negative quantities are skipped, but an id that is not on the check voids the whole
    // preview rather than showing a partial amount.
    for (const auto& [lineId, quantity] : quantities) {
        if (quantity <= 0)
            continue;
        qsizetype index = -1;
        for (qsizetype i = 0; i < check.lines.size(); ++i) {
            if (check.lines.at(i).id == lineId) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return std::nullopt;
        items.append(PosSplitItem {index, quantity});
    }
    if (items.isEmpty())
        return std::nullopt;
    QList<PosSplitLine> lines;
    lines.reserve(check.lines.size());
    // Voided lines are copied too, because the item indexes refer to positions in check.lines.
    for (const PosCheckLine& line : check.lines)
        lines.append(PosSplitLine::of(line));
    try {
        return posItemsPaymentAmount(check.totals.balanceKurus, items, lines);
    } catch (const PosSplitError&) {
        return std::nullopt;
    }
}

} // namespace pos::client
