#include "domain/statements/sales_summary.h"

#include "base/day_input.h"
#include "base/instant.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"

#include <QLocale>

#include <initializer_list>
#include <limits>
#include <utility>

namespace core {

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
    const Json& value = field(OrderSiteContracts::salesSection(), key);
    const Json& table = value.is_object() && !value.empty() ? value : builtIn;
    return textAt(table, toStd(code));
}

const QLocale& turkish()
{
    static const QLocale locale(QLocale::Turkish, QLocale::Turkey);
    return locale;
}

qint64 saturatingSum(qint64 a, qint64 b)
{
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
    const Json detail = objAt(summary, "paymentDetail");
    facts.groupRows = rowsAt(detail, "groups");
    for (const Json& row : facts.groupRows)
        facts.groupCodes << textAt(row, "group");
    facts.channelRows = rowsAt(detail, "byChannel");
    facts.dayRows = rowsAt(summary, "byDay");
    const Json orders = objAt(summary, "orders");
    facts.firstOrders = rowsAt(orders, "items");
    facts.total = integerAt(orders, "total");
    const Json totals = objAt(summary, "totals");
    facts.gross = integerAt(totals, "grossKurus");
    facts.orderCount = integerAt(totals, "orderCount");
    const Json& table = field(summary, "table");
    if (table.is_object()) {
        facts.table = table;
        facts.checkCount = integerAt(table, "checkCount");
        facts.voidedCheckCount = integerAt(table, "voidedCheckCount");
    }
    const Json range = objAt(summary, "range");
    const Json& from = field(range, "fromDate");
    facts.fromDate = from.is_string() ? textOf(from) : QString();
    facts.toDate = textAt(range, "toDate");
    facts.singleDay = !facts.fromDate.isEmpty() && facts.fromDate == facts.toDate;
    facts.multiDay = facts.fromDate != facts.toDate;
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
    const __int128 rounded = quotient / 2;
    if (rounded > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (rounded < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

QString salesGrossCaption(qint64 gross, std::optional<qint64> previousGross)
{
    return previousGross ? salesComparison(gross, *previousGross) : QString();
}

std::vector<SalesTile> salesTiles(const Json& summary, std::optional<qint64> previousGross)
{
    const SalesFacts facts = SalesFacts::of(summary);
    const Json totals = objAt(summary, "totals");

    QString countCaption = QString::number(facts.orderCount - facts.checkCount) + QStringLiteral(" sipariş");
    if (facts.table)
        countCaption += QStringLiteral(" · ") + QString::number(facts.checkCount) + QStringLiteral(" adisyon");

    QString cancelCaption = formatOrderSiteMoney(integerAt(totals, "cancelledKurus"));
    if (facts.voidedCheckCount > 0)
        cancelCaption += QStringLiteral(" · ") + QString::number(facts.voidedCheckCount) + QStringLiteral(" adisyon iptali");

    return {
        {QStringLiteral("sales-tile-gross"), QStringLiteral("Ciro"), formatOrderSiteMoney(facts.gross),
         salesGrossCaption(facts.gross, previousGross)},
        {QStringLiteral("sales-tile-count"), QStringLiteral("Sipariş + adisyon"), QString::number(facts.orderCount), countCaption},
        {QStringLiteral("sales-tile-average"), QStringLiteral("Ortalama"),
         formatOrderSiteMoney(salesAverageKurus(facts.gross, facts.orderCount)), QString()},
        {QStringLiteral("sales-tile-cancelled"), QStringLiteral("İptal"),
         QString::number(saturatingSum(facts.voidedCheckCount, integerAt(totals, "cancelledCount"))), cancelCaption},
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
        const qint64 count = integerAt(totals, key);
        if (count > 0)
            counts << label + QString::number(count);
    }
    if (!counts.isEmpty())
        lines << counts.join(QStringLiteral(" · "));
    const qint64 discount = integerAt(totals, "discountKurus");
    if (discount > 0)
        lines << QStringLiteral("Site indirimi: ") + formatOrderSiteMoney(-discount);
    return lines;
}

qint64 groupAmount(const std::vector<Json>& rows, const QString& code)
{
    for (const Json& row : rows) {
        if (textAt(row, "group") == code)
            return integerAt(row, "amountKurus");
    }
    return 0;
}

QString salesFulfillmentLabel(const QString& code)
{
    static const Json builtIn = orderedMap({{"COURIER", "Kurye"},
                                            {"MARKETPLACE_COURIER", "Pazaryeri kuryesi"},
                                            {"CUSTOMER_PICKUP", "Gel-al"},
                                            {"RESTAURANT_SELF", "Kendim"}});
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
    const auto created = parseInstant(field(order, "createdAt"));
    if (!created)
        return QStringLiteral("—");
    return turkish().toString(created->toTimeZone(istanbulZone()), QStringLiteral("dd.MM HH:mm"));
}

QString salesOrderChannel(const Json& order)
{
    QString text = channelLabel(textAt(order, "source"));
    const Json& store = field(order, "storeName");
    if (store.is_string() && !store.get_ref<const std::string&>().empty())
        text += QStringLiteral(" · ") + textOf(store);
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
    if (!date)
        return day;
    return turkish().toString(*date, QStringLiteral("dd.MM.yyyy dddd"));
}

} // namespace core
