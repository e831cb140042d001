/*
 * Reads the cloud's sales summary into plain facts and formats them as tiles, side lines and
 * labels. The JSON is first reduced to SalesFacts, from which the tiles take most of their
 * numbers; the other functions work on smaller pieces such as one order, code or day. Amounts stay
 * whole kurus in integers until they are formatted, with 128-bit steps where a sum or average is
 * clamped. Label tables come from the contracts when present and otherwise from static tables
 * here.
 */
#include "domain/statements/sales_summary.h"

#include "base/day_input.h"
#include "base/instant.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"

#include <QLocale>

#include <initializer_list>
#include <limits>
#include <utility>

namespace domain {

namespace {

Json orderedMap(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json map = Json::object();
    for (const auto& [key, value] : entries)
        map[key] = value;
    return map;
}

// A label map of the contracts' sales section, or the built-in one when the asset gives none
// (no merging: a code the asset's map lacks has no label).
QString contractLabel(std::string_view key, const Json& builtIn, const QString& code)
{
    const Json& value = core::field(OrderSiteContracts::salesSection(), key);
    const Json& table = value.is_object() && !value.empty() ? value : builtIn;
    return core::textAt(table, core::toStd(code));
}

const QLocale& turkish()
{
    // Fixed to Turkish, so day names do not follow the system's language.
    static const QLocale locale(QLocale::Turkish, QLocale::Turkey);
    return locale;
}

qint64 saturatingSum(qint64 a, qint64 b)
{
    // The sum is formed in 128 bits, where two 64-bit values cannot overflow, and only then
    // clamped to the 64-bit range.
    const __int128 sum = __int128(a) + b;
    if (sum > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (sum < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(sum);
}

} // namespace

SalesFacts SalesFacts::of(const Json& summary)
{
    SalesFacts facts;
    const Json detail = core::objAt(summary, "paymentDetail");
    facts.groupRows = core::rowsAt(detail, "groups");
    for (const Json& row : facts.groupRows)
        facts.groupCodes << core::textAt(row, "group");
    facts.channelRows = core::rowsAt(detail, "byChannel");
    facts.dayRows = core::rowsAt(summary, "byDay");
    const Json orders = core::objAt(summary, "orders");
    facts.firstOrders = core::rowsAt(orders, "items");
    facts.total = core::integerAt(orders, "total");
    const Json totals = core::objAt(summary, "totals");
    facts.gross = core::integerAt(totals, "grossKurus");
    facts.orderCount = core::integerAt(totals, "orderCount");
    const Json& table = core::field(summary, "table");
    // A summary without a table object leaves facts.table unset, which salesTiles() reads as "show
    // no check count".
    if (table.is_object()) {
        facts.table = table;
        facts.checkCount = core::integerAt(table, "checkCount");
        facts.voidedCheckCount = core::integerAt(table, "voidedCheckCount");
    }
    const Json range = core::objAt(summary, "range");
    const Json& from = core::field(range, "fromDate");
    facts.fromDate = from.is_string() ? core::textOf(from) : QString();
    facts.toDate = core::textAt(range, "toDate");
    // Equal days set singleDay, different days set multiDay, and two empty texts set neither. If
    // just one day is present, multiDay is true.
    facts.singleDay = !facts.fromDate.isEmpty() && facts.fromDate == facts.toDate;
    facts.multiDay = facts.fromDate != facts.toDate;
    // Voided checks count too, so a day on which the checks were all voided is not treated as
    // empty.
    facts.empty = facts.orderCount == 0 && facts.total == 0 && facts.checkCount == 0 && facts.voidedCheckCount == 0;
    return facts;
}

qint64 salesAverageKurus(qint64 grossKurus, qint64 orderCount)
{
    if (orderCount == 0)
        return 0;
    // Integer rounding, halves away from zero: no floating point for money.
    const __int128 gross = grossKurus;
    const __int128 count = orderCount;
    const __int128 twice = gross * 2;
    __int128 quotient = twice / count;
    // quotient is (2·gross/count) truncated; the rounded value of gross/count is that plus its
    // sign, halved toward zero.
    quotient += quotient >= 0 ? 1 : -1;
    // For 1001 kurus and 2 orders, twice is 2002, the quotient 1001, plus one 1002, halved 501, so
    // 500.5 goes up. For 1000 and 3 it runs 2000, 666, 667, 333.
    const __int128 rounded = quotient / 2;
    // Only the smallest 64-bit gross divided by -1 leaves the range; the clamp keeps the final
    // conversion from wrapping.
    if (rounded > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (rounded < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

QString salesGrossCaption(qint64 gross, std::optional<qint64> previousGross)
{
    // No value yet and a value of zero differ: the first gives an empty caption, the second still
    // goes to salesComparison().
    return previousGross ? salesComparison(gross, *previousGross) : QString();
}

std::vector<SalesTile> salesTiles(const Json& summary, std::optional<qint64> previousGross)
{
    const SalesFacts facts = SalesFacts::of(summary);
    const Json totals = core::objAt(summary, "totals");

    // orderCount includes the table checks: 12 with 4 checks reads "8 sipariş · 4 adisyon", while
    // the tile itself shows 12.
    QString countCaption = QString::number(facts.orderCount - facts.checkCount) + QStringLiteral(" sipariş");
    if (facts.table)
        countCaption += QStringLiteral(" · ") + QString::number(facts.checkCount) + QStringLiteral(" adisyon");

    QString cancelCaption = formatOrderSiteMoney(core::integerAt(totals, "cancelledKurus"));
    if (facts.voidedCheckCount > 0)
        cancelCaption += QStringLiteral(" · ") + QString::number(facts.voidedCheckCount) + QStringLiteral(" adisyon iptali");

    // The last tile adds both kinds of cancellation: 2 voided checks and 3 cancelled orders show
    // 5, and the caption names the 2 checks after the cancelled amount.
    return {
        {QStringLiteral("sales-tile-gross"), QStringLiteral("Ciro"), formatOrderSiteMoney(facts.gross),
         salesGrossCaption(facts.gross, previousGross)},
        {QStringLiteral("sales-tile-count"), QStringLiteral("Sipariş + adisyon"), QString::number(facts.orderCount), countCaption},
        {QStringLiteral("sales-tile-average"), QStringLiteral("Ortalama"), formatOrderSiteMoney(salesAverageKurus(facts.gross, facts.orderCount)),
         QString()},
        {QStringLiteral("sales-tile-cancelled"), QStringLiteral("İptal"),
         QString::number(saturatingSum(facts.voidedCheckCount, core::integerAt(totals, "cancelledCount"))), cancelCaption},
    };
}

QStringList salesSideLines(const Json& totals)
{
    QStringList lines;
    QStringList counts;
    const std::pair<const char*, QString> parts[] = {
        {"rejectedCount", QStringLiteral("Reddedilen: ")},
        {"returnedCount", QStringLiteral("İade: ")},
        {"pendingCount", QStringLiteral("Onay bekleyen: ")},
    };
    for (const auto& [key, label] : parts) {
        const qint64 count = core::integerAt(totals, key);
        // Zero counts are left out, so the line appears only when at least one part has something
        // to tell.
        if (count > 0)
            counts << label + QString::number(count);
    }
    if (!counts.isEmpty())
        lines << counts.join(QStringLiteral(" · "));
    const qint64 discount = core::integerAt(totals, "discountKurus");
    // The discount arrives as a positive amount and is negated for display: 1500 is formatted as
    // -1500.
    if (discount > 0)
        lines << QStringLiteral("Site indirimi: ") + formatOrderSiteMoney(-discount);
    return lines;
}

qint64 groupAmount(const std::vector<Json>& rows, const QString& code)
{
    // The first row with the code decides; later ones are not added. A code without a row counts
    // as 0.
    for (const Json& row : rows) {
        if (core::textAt(row, "group") == code)
            return core::integerAt(row, "amountKurus");
    }
    return 0;
}

QString salesFulfillmentLabel(const QString& code)
{
    static const Json builtIn = orderedMap(
        {{"COURIER", "Kurye"}, {"MARKETPLACE_COURIER", "Pazaryeri kuryesi"}, {"CUSTOMER_PICKUP", "Gel-al"}, {"RESTAURANT_SELF", "Kendim"}});
    return contractLabel("SALES_FULFILLMENT_LABELS", builtIn, code);
}

QString salesOutcomeLabel(const QString& code)
{
    static const Json builtIn = orderedMap({{"OPEN", "Devam ediyor"},
                                            {"DELIVERED", "Teslim edildi"},
                                            {"CANCELLED", "İptal"},
                                            {"RETURNED", "İade"},
                                            {"REJECTED", "Reddedildi"},
                                            {"PENDING", "Onay bekliyor"}});
    return contractLabel("SALES_OUTCOME_LABELS", builtIn, code);
}

bool salesOutcomeIsLoss(const QString& code)
{
    return code == QLatin1String("CANCELLED") || code == QLatin1String("REJECTED") || code == QLatin1String("RETURNED");
}

QString salesOrderTime(const Json& order)
{
    const auto created = core::parseInstant(core::field(order, "createdAt"));
    if (!created)
        return QStringLiteral("—");
    // Converted before formatting because the day can change: 21:30 UTC on 6 March is 00:30 in
    // Istanbul, shown as "07.03 00:30".
    return turkish().toString(created->toTimeZone(core::istanbulZone()), QStringLiteral("dd.MM HH:mm"));
}

QString salesOrderChannel(const Json& order)
{
    QString text = channelLabel(core::textAt(order, "source"));
    const Json& store = core::field(order, "storeName");
    // get_ref throws on a value of another type, so is_string() must stay first.
    if (store.is_string() && !store.get_ref<const std::string&>().empty())
        text += QStringLiteral(" · ") + core::textOf(store);
    return text;
}

std::optional<QDate> salesDayOf(const QString& day)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString salesDayLabel(const QString& day)
{
    const auto date = salesDayOf(day);
    // Text that is no valid day, such as "2025-02-30", is shown as it came; "2025-03-07" becomes
    // "07.03.2025 Cuma".
    if (!date)
        return day;
    return turkish().toString(*date, QStringLiteral("dd.MM.yyyy dddd"));
}

} // namespace domain
