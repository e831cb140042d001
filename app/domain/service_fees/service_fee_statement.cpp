/*
 * Turns the JSON of a service-fee statement into the Turkish lines shown for it, and builds the
 * path it is asked from and the body of its export. The functions keep no data between calls. The
 * tariff line and the day text read their dates through serviceFeeDate, so both accept the same
 * forms, while the finish time goes through core::dateLabel.
 */
#include "domain/service_fees/service_fee_statement.h"

#include "base/format.h"
#include "base/json.h"
#include "domain/fee_tariff.h"
#include "domain/order_site.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace domain {

QString serviceFeesPath(const QString& restaurantId, const QString& query)
{
    // The id is percent-encoded so that a slash or question mark in it cannot change the path; the
    // query is appended as it comes, so the caller must encode it.
    return QStringLiteral("/statements/restaurants/") + QString::fromUtf8(QUrl::toPercentEncoding(restaurantId)) + QStringLiteral("/service-fees?")
           + query;
}

QString serviceFeeTariffText(const Json& tariff)
{
    const std::vector<Json> bands = core::rowsAt(tariff, "distanceBands");
    // Distance bands win over the flat fee, which is read just when there are none.
    if (bands.empty())
        return QStringLiteral("Paket başı ") + formatOrderSiteMoney(core::integerAt(tariff, "deliveryFeeKurus"));
    QStringList parts;
    for (const Json& band : bands) {
        parts << kilometresLabel(core::integerAt(band, "upToMeters")) + QStringLiteral(" km'ye kadar ")
                     + formatOrderSiteMoney(core::integerAt(band, "feeKurus"));
    }
    return parts.join(QStringLiteral(" · "));
}

QString serviceFeeTariffLine(const Json& statement)
{
    const Json tariff = core::objAt(statement, "tariff");
    const Json account = core::objAt(statement, "account");
    QStringList pieces;
    pieces << QStringLiteral("Tarifeniz: ") + serviceFeeTariffText(tariff);
    pieces << QStringLiteral("Ödeme süresi ") + QString::number(core::integerAt(tariff, "settlementTermDays", 7)) + QStringLiteral(" gün");
    const auto due = serviceFeeDate(core::textAt(account, "paymentDueAt"));
    // A zero balance hides the due date; a negative one still shows it.
    if (due && core::integerAt(account, "balanceKurus") != 0) {
        // The type is checked first because get<bool> throws on a value that is no boolean.
        const Json& overdue = core::field(account, "overdue");
        pieces << QStringLiteral("Son ödeme ") + due->toString(QStringLiteral("dd.MM.yyyy"))
                      + (overdue.is_boolean() && overdue.get<bool>() ? QStringLiteral(" (gecikmiş)") : QString());
    }
    return pieces.join(QStringLiteral(" · "));
}

QString serviceFeeNotBilledLine(const Json& statement)
{
    QString line = QStringLiteral("Pazaryeri kuryesi, gel-al ve kendi götürdüğünüz siparişler ücretlendirilmez");
    const qint64 count = core::integerAt(core::objAt(statement, "notBilled"), "count");
    if (count >= 1)
        line += QStringLiteral(" (") + QString::number(count) + QStringLiteral(" sipariş)");
    return line + u'.';
}

std::optional<QDate> serviceFeeDate(const QString& text)
{
    // Anchored at the start only, so a time after the date is ignored: "2024-05-03T22:30:00Z"
    // gives 3 May 2024.
    static const QRegularExpression leading(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto match = leading.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern counts digits and lets "2024-02-31" through; the calendar check turns it away.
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
    const qint64 meters = core::integerAt(order, "routeMeters");
    if (meters > 0) {
        // Rounds to whole tenths of a kilometre before splitting, so the carry comes out right:
        // 1249 m gives 12 and "1,2 km", 1960 m gives 20 and "2,0 km". Below 50 m the text is "0,0
        // km".
        const qint64 tenths = std::llround(double(meters) / 100.0);
        return QString::number(tenths / 10) + u',' + QString::number(tenths % 10) + QStringLiteral(" km");
    }
    return core::textAt(order, "bandLabel");
}

QString serviceFeeFinishTime(const Json& order)
{
    return core::dateLabel(core::field(order, "finishedAt"));
}

Json serviceFeesExportBody(const QString& restaurantId, const QString& period, const std::optional<std::pair<QDate, QDate>>& range)
{
    Json body = Json::object();
    body["kind"] = "RESTAURANT_FEES";
    body["id"] = core::toStd(restaurantId);
    body["period"] = core::toStd(period);
    // A range given with another period is ignored, and "CUSTOM" without a range sends neither
    // date.
    if (period == QLatin1String("CUSTOM") && range) {
        body["from"] = core::toStd(range->first.toString(QStringLiteral("yyyy-MM-dd")));
        body["to"] = core::toStd(range->second.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return body;
}

} // namespace domain
