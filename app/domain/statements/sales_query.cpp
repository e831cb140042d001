/*
 * Turns a sales selection into the text of a query, the JSON of an export request and the Turkish
 * wording of its filters. In the query the period and the codes are percent-encoded one by one
 * before separators are added, while the JSON carries the same values plain. The functions hold no
 * changing state; a query is built first and then put behind the path.
 */
#include "domain/statements/sales_query.h"

#include "base/json.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"

#include <QUrl>

namespace domain {

namespace {

const QString kCustom = QStringLiteral("CUSTOM");

QString joinedCodes(const QStringList& codes)
{
    QStringList encoded;
    encoded.reserve(codes.size());
    // Each code is encoded before joining, so a comma inside one becomes %2C and cannot split the
    // list.
    for (const QString& code : codes)
        encoded << urlComponent(code);
    return encoded.join(u',');
}

Json codeList(const QStringList& codes)
{
    Json list = Json::array();
    for (const QString& code : codes)
        list.push_back(core::toStd(code));
    return list;
}

QString labelsOf(const QStringList& codes, QString (*label)(const QString&))
{
    QStringList labels;
    labels.reserve(codes.size());
    for (const QString& code : codes)
        labels << label(code);
    return labels.join(QStringLiteral(", "));
}

} // namespace

QString urlComponent(const QString& value)
{
    // The encoding covers the UTF-8 bytes, so "ş" becomes "%C5%9F"; the result is plain ASCII,
    // which Latin-1 reads unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString salesDay(const QDate& day)
{
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString salesQuery(const SalesQuery& query)
{
    // The order of the parts is fixed, and the text also goes into SalesModel's reload key: the
    // same selection must give the same text.
    QStringList parts;
    parts << QStringLiteral("period=") + urlComponent(query.period);
    if (query.period == kCustom) {
        // Both texts are needed to win; with only one of them the custom range is used. "CUSTOM"
        // with neither sends no days.
        if (query.from && query.to) {
            parts << QStringLiteral("from=") + urlComponent(*query.from);
            parts << QStringLiteral("to=") + urlComponent(*query.to);
        } else if (query.custom) {
            parts << QStringLiteral("from=") + salesDay(query.custom->first);
            parts << QStringLiteral("to=") + salesDay(query.custom->last);
        }
    }
    if (!query.sources.isEmpty())
        parts << QStringLiteral("sources=") + joinedCodes(query.sources);
    parts << QStringLiteral("channels=DELIVERY,TABLE");
    parts << QStringLiteral("paymentDetail=1");
    if (!query.paymentGroups.isEmpty())
        parts << QStringLiteral("paymentGroups=") + joinedCodes(query.paymentGroups);
    parts << QStringLiteral("limit=") + QString::number(query.limit.value_or(OrderSiteContracts::salesDefaultLimit()));
    parts << QStringLiteral("offset=") + QString::number(query.offset);
    return parts.join(u'&');
}

QString salesPath(const QString& query)
{
    return QStringLiteral("/statements/sales?") + query;
}

std::optional<QString> salesRangeProblem(const DayRange& range)
{
    // Calendar days: the time of day and the zone play no part.
    const qint64 days = range.first.daysTo(range.last) + 1;
    // Both ends count: 1 to 31 March are 30 days apart but 31 days long.
    if (days > OrderSiteContracts::maxRangeDays())
        return QStringLiteral("En fazla 1 yıl seçebilirsiniz.");
    return std::nullopt;
}

Json salesExportBody(const QString& restaurantId, const QString& period, const std::optional<DayRange>& custom, const QStringList& sources,
                     const QStringList& paymentGroups)
{
    Json body = Json::object();
    body["kind"] = "SALES";
    body["id"] = core::toStd(restaurantId);
    body["period"] = core::toStd(period);
    if (period == kCustom && custom) {
        body["from"] = core::toStd(salesDay(custom->first));
        body["to"] = core::toStd(salesDay(custom->last));
    }
    // An empty filter means no restriction, so its key is left out instead of sending an empty
    // list.
    if (!sources.isEmpty())
        body["sources"] = codeList(sources);
    body["channels"] = Json::array({"DELIVERY", "TABLE"});
    body["paymentDetail"] = true;
    if (!paymentGroups.isEmpty())
        body["paymentGroups"] = codeList(paymentGroups);
    return body;
}

QString salesFilterLabel(const QString& name, const QStringList& codes, const std::function<QString(const QString&)>& label)
{
    if (codes.isEmpty())
        return name + QStringLiteral(": Tümü");
    // The label function is called only for a single code; from two codes on, the count stands in
    // for the names.
    if (codes.size() == 1)
        return name + QStringLiteral(": ") + label(codes.front());
    return name + QStringLiteral(": ") + QString::number(codes.size()) + QStringLiteral(" seçili");
}

QString salesFilterWords(const QStringList& sources, const QStringList& paymentGroups)
{
    QStringList parts;
    if (!sources.isEmpty())
        parts << QStringLiteral("Kanal: ") + labelsOf(sources, channelLabel);
    if (!paymentGroups.isEmpty())
        parts << QStringLiteral("Ödeme tipi: ") + labelsOf(paymentGroups, paymentGroupLabel);
    return parts.join(QStringLiteral(" · "));
}

} // namespace domain
