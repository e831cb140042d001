/*
 * Turns an order's cash-return record into the texts and choices the restaurant sees while a
 * courier holds or hands over cash. Amounts are whole kuruş and become text through `moneyOf`. A
 * return still waiting for an answer, found by `cashReturnQuestion`, comes before the record's
 * flags in both the list status and the lead, and the chip label builds on the list status. The
 * functions keep no state between calls.
 */
#include "domain/cash_returns.h"

#include "base/format.h"
#include "base/money.h"
#include "domain/order_facts.h"

namespace domain {

namespace {

std::optional<Json> lastReturn(const Json& record)
{
    const auto returns = core::rowsAt(record, "returns");
    if (returns.empty())
        return std::nullopt;
    return returns.back();
}

// Only a JSON boolean true counts; a text "true" or the number 1 reads as false.
bool flag(const Json& record, const char* key)
{
    const Json& value = core::field(record, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

bool orderHasCashReturn(const Json& order)
{
    if (core::textAt(order, "status") != QLatin1String("DELIVERED") || core::textAt(order, "activeCourierId").isEmpty())
        return false;
    const Json& returns = core::field(order, "cashReturns");
    // An order not marked CASH still qualifies when it has at least one return.
    return core::textAt(order, "collectionMethod") == QLatin1String("CASH") || (returns.is_array() && !returns.empty());
}

std::optional<Json> cashReturnQuestion(const Json& record)
{
    const auto returns = core::rowsAt(record, "returns");
    // Searches from the back: for PENDING_CONFIRMATION, APPLIED, PENDING_CONFIRMATION the third
    // row is the answer.
    for (auto it = returns.rbegin(); it != returns.rend(); ++it) {
        if (core::textAt(*it, "status") == QLatin1String("PENDING_CONFIRMATION"))
            return *it;
    }
    return std::nullopt;
}

// The order of the tests is the priority: an overdue record with an open question shows the
// question, not the 24-hour warning. The plain "Nakit kuryede" is left for records that match none
// of them.
std::pair<QString, core::StatusTone> cashReturnListStatus(const Json& item)
{
    if (const auto question = cashReturnQuestion(item))
        return {QStringLiteral("Kurye %1 bıraktı mı?").arg(core::moneyOf(core::integerAt(*question, "amountKurus"))), core::StatusTone::warning};
    const auto last = lastReturn(item);
    if (flag(item, "restaurantCanConfirm"))
        return {QStringLiteral("Kurye %1 teslim ettiğini bildirdi").arg(core::moneyOf(last ? core::integerAt(*last, "appliedKurus") : 0)),
                core::StatusTone::warning};
    if (last && core::textAt(*last, "status") == QLatin1String("DECLARED"))
        return {QStringLiteral("Kurye merkeze teslim ettiğini bildirdi"), core::StatusTone::info};
    if (flag(item, "overdue"))
        return {QStringLiteral("24 saattir kuryede"), core::StatusTone::danger};
    return {QStringLiteral("Nakit kuryede"), core::StatusTone::info};
}

QString cashReturnChipLabel(const Json& item)
{
    const QString code = QLatin1Char('#') + core::textAt(item, "displayCode");
    const QString status = cashReturnListStatus(item).first;
    // Here the status already names an amount, so the pending amount is left out; otherwise the
    // chip shows code, pending amount and status.
    if (flag(item, "restaurantCanConfirm"))
        return code + QStringLiteral(" · ") + status;
    return code + QStringLiteral(" · ") + core::moneyOf(core::integerAt(item, "pendingKurus")) + QStringLiteral(" · ") + status;
}

QString cashReturnLead(const Json& record, const QString& center)
{
    const QString courier = core::textAt(record, "courierName", QStringLiteral("Kurye"));
    if (const auto question = cashReturnQuestion(record)) {
        // The three-argument `arg` fills all places in one pass, so a courier name containing "%2"
        // is not taken as a place for the next amount.
        const QString report = QStringLiteral("%1, %2 bıraktığını bildirdi (beklenen %3).")
                                   .arg(courier, core::moneyOf(core::integerAt(*question, "amountKurus")),
                                        core::moneyOf(core::integerAt(*question, "dueKurus")));
        // Ask only for what the section then offers.
        if (flag(record, "restaurantCanReceive") || flag(record, "restaurantCanConfirm"))
            return report + QStringLiteral(" Aldığınız tutarı onaylayın.");
        if (flag(record, "restaurantCanDispute"))
            return report + QStringLiteral(" Almadıysanız bildirin.");
        return report;
    }
    if (flag(record, "restaurantCanConfirm")) {
        const auto last = lastReturn(record);
        return QStringLiteral("%1, %2 nakdi size teslim ettiğini bildirdi. Aldıysanız onaylayın, almadıysanız bildirin.")
            .arg(courier, core::moneyOf(last ? core::integerAt(*last, "appliedKurus") : 0));
    }
    if (core::integerAt(record, "pendingKurus") > 0)
        return QStringLiteral("Bu siparişin %1 nakdi %2 adlı kuryede. Kurye size bıraktıysa kaydedin.")
            .arg(core::moneyOf(core::integerAt(record, "pendingKurus")), courier);
    const qint64 returned = core::integerAt(record, "returnedToRestaurantKurus");
    // Reached only without an open question, a confirmation to give or a pending amount. With
    // nothing returned to the restaurant either, the text says the centre took the cash.
    if (returned <= 0)
        return QStringLiteral("Nakit %1 tarafından teslim alındı.").arg(center);
    const qint64 difference = core::integerAt(record, "differenceKurus");
    // With 4500 returned and a difference of 500, the text goes on to say that the order amount
    // was lowered by 500 kuruş; a difference of 0 or less leaves that out.
    if (difference <= 0)
        return QStringLiteral("Kuryeden %1 nakit alındı.").arg(core::moneyOf(returned));
    return QStringLiteral("Kuryeden %1 nakit alındı; sipariş tutarı %2 düşürüldü.").arg(core::moneyOf(returned), core::moneyOf(difference));
}

// The dispute flag is enough alone; receive or confirm counts only while a return awaits an
// answer.
bool cashReturnOffersNotReceived(const Json& record)
{
    if (flag(record, "restaurantCanDispute"))
        return true;
    return cashReturnQuestion(record) && (flag(record, "restaurantCanReceive") || flag(record, "restaurantCanConfirm"));
}

QString cashReturnStatusCopy(const Json& ret)
{
    const QString status = core::textAt(ret, "status");
    if (status == QLatin1String("APPLIED")) {
        if (core::textAt(ret, "recordedBy") == QLatin1String("RESTAURANT"))
            return QStringLiteral("iade alındı olarak kaydettiniz");
        // An applied return without a decision time carries no answer from the restaurant, so the
        // text names the courier's report instead.
        if (core::field(ret, "decidedAt").is_null())
            return QStringLiteral("kurye teslim ettiğini bildirdi");
        return QStringLiteral("onayladınız");
    }
    if (status == QLatin1String("PENDING_CONFIRMATION"))
        return QStringLiteral("onayınız bekleniyor");
    if (status == QLatin1String("REJECTED"))
        return QStringLiteral("almadığınızı bildirdiniz");
    if (status == QLatin1String("DECLARED"))
        return QStringLiteral("kurye merkeze teslim ettiğini bildirdi");
    // Reached by each status not named above, a missing one included.
    return QStringLiteral("yerine yeni kayıt girildi");
}

QString cashReturnHistoryLine(const Json& ret)
{
    const bool applied = core::textAt(ret, "status") == QLatin1String("APPLIED");
    const QString where = core::textAt(ret, "destination") == QLatin1String("CENTER") ? QStringLiteral("Merkeze") : QStringLiteral("Divavudaa");
    QString line = QStringLiteral("%1 · %2 %3 · %4")
                       .arg(core::dateLabel(core::field(ret, "recordedAt")), where,
                            core::moneyOf(core::integerAt(ret, applied ? "appliedKurus" : "amountKurus")), cashReturnStatusCopy(ret));
    const qint64 difference = core::integerAt(ret, "differenceKurus");
    if (difference >= 1)
        line += QStringLiteral(" · sipariş tutarı %1 düşürüldü").arg(core::moneyOf(difference));
    return line;
}

QString cashAmountInput(qint64 kurus)
{
    if (kurus <= 0)
        return {};
    // 12505 splits into 125 and 5, and padding to two digits gives "125,05"; without it "125,5"
    // would read as 50 kuruş. 12500 gives "125".
    const qint64 lira = kurus / 100;
    const qint64 rest = kurus % 100;
    if (rest == 0)
        return QString::number(lira);
    return QStringLiteral("%1,%2").arg(lira).arg(rest, 2, 10, QLatin1Char('0'));
}

QString restaurantCashReturnsPath(const QString& restaurantId)
{
    return QStringLiteral("/restaurants/") + encodeUriComponent(restaurantId) + QStringLiteral("/cash-returns");
}

QString restaurantOrderCashReturnPath(const QString& restaurantId, const QString& orderId)
{
    return QStringLiteral("/restaurants/") + encodeUriComponent(restaurantId) + QStringLiteral("/orders/") + encodeUriComponent(orderId)
           + QStringLiteral("/cash-return");
}

} // namespace domain
