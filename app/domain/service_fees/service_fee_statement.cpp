#include "domain/service_fees/service_fee_statement.h"

#include "base/format.h"
#include "base/json.h"
#include "domain/fee_tariff.h"
#include "domain/order_site.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace core {

QString serviceFeesPath(const QString& restaurantId, const QString& query)
{
    return QStringLiteral("/statements/restaurants/") + QString::fromUtf8(QUrl::toPercentEncoding(restaurantId))
        + QStringLiteral("/service-fees?") + query;
}

QString serviceFeeTariffText(const Json& tariff)
{
    const std::vector<Json> bands = rowsAt(tariff, "distanceBands");
    if (bands.empty())
        return QStringLiteral("Paket başı ") + formatOrderSiteMoney(integerAt(tariff, "deliveryFeeKurus"));
    QStringList parts;
    for (const Json& band : bands) {
        parts << kilometresLabel(integerAt(band, "upToMeters")) + QStringLiteral(" km'ye kadar ")
                + formatOrderSiteMoney(integerAt(band, "feeKurus"));
    }
    return parts.join(QStringLiteral(" · "));
}

QString serviceFeeTariffLine(const Json& statement)
{
    const Json tariff = objAt(statement, "tariff");
    const Json account = objAt(statement, "account");
    QStringList pieces;
    pieces << QStringLiteral("Tarifeniz: ") + serviceFeeTariffText(tariff);
    pieces << QStringLiteral("Ödeme süresi ") + QString::number(integerAt(tariff, "settlementTermDays", 7)) + QStringLiteral(" gün");
    const auto due = serviceFeeDate(textAt(account, "paymentDueAt"));
    if (due && integerAt(account, "balanceKurus") != 0) {
        const Json& overdue = field(account, "overdue");
        pieces << QStringLiteral("Son ödeme ") + due->toString(QStringLiteral("dd.MM.yyyy"))
                + (overdue.is_boolean() && overdue.get<bool>() ? QStringLiteral(" (gecikmiş)") : QString());
    }
    return pieces.join(QStringLiteral(" · "));
}

QString serviceFeeNotBilledLine(const Json& statement)
{
    QString line = QStringLiteral("Pazaryeri kuryesi, gel-al ve kendi götürdüğünüz siparişler ücretlendirilmez");
    const qint64 count = integerAt(objAt(statement, "notBilled"), "count");
    if (count >= 1)
        line += QStringLiteral(" (") + QString::number(count) + QStringLiteral(" sipariş)");
    return line + u'.';
}

std::optional<QDate> serviceFeeDate(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto match = leading.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString serviceFeeDayText(const QString& text)
{
    const auto date = serviceFeeDate(text);
    return date ? date->toString(QStringLiteral("dd.MM.yyyy")) : text;
}

QString serviceFeeDistanceText(const Json& order)
{
    const qint64 meters = integerAt(order, "routeMeters");
    if (meters > 0) {
        const qint64 tenths = std::llround(double(meters) / 100.0);
        return QString::number(tenths / 10) + u',' + QString::number(tenths % 10) + QStringLiteral(" km");
    }
    return textAt(order, "bandLabel");
}

QString serviceFeeFinishTime(const Json& order)
{
    return dateLabel(field(order, "finishedAt"));
}

Json serviceFeesExportBody(const QString& restaurantId, const QString& period, const std::optional<std::pair<QDate, QDate>>& range)
{
    Json body = Json::object();
    body["kind"] = "RESTAURANT_FEES";
    body["id"] = toStd(restaurantId);
    body["period"] = toStd(period);
    if (period == QLatin1String("CUSTOM") && range) {
        body["from"] = toStd(range->first.toString(QStringLiteral("yyyy-MM-dd")));
        body["to"] = toStd(range->second.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return body;
}

} // namespace core
