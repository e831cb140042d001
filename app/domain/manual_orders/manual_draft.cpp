/*
 * Works out small values for a manual order and freezes its request body for resends.
 * `ManualDraft::prepare` fingerprints body and minutes as JSON text and returns the held body
 * while that text is the same, so `readyAt` does not drift with the clock; `reset` forces a fresh
 * one.
 */
#include "domain/manual_orders/manual_draft.h"

#include "base/api_exception.h"

namespace domain {

std::optional<QString> collectionForPayment(const std::optional<QString>& method)
{
    if (!method)
        return std::nullopt;
    if (*method == QLatin1String("CASH"))
        return QStringLiteral("CASH");
    if (*method == QLatin1String("CARD") || *method == QLatin1String("MEAL_CARD"))
        return QStringLiteral("POS");
    if (*method == QLatin1String("ONLINE") || *method == QLatin1String("TRANSFER"))
        return QStringLiteral("NONE");
    return std::nullopt;
}

int suggestedMinutes(qint64 amountKurus)
{
    if (amountKurus < 50000)
        return 10;
    if (amountKurus < 100000)
        return 15;
    if (amountKurus < 200000)
        return 20;
    return 25;
}

QString plainAmountText(qint64 kurus)
{
    const bool negative = kurus < 0;
    // Adding 1 before negating keeps the smallest qint64 from overflowing: -12345 becomes 12344 +
    // 1 = 12345 and is written "-123,45".
    const quint64 magnitude = negative ? quint64(-(kurus + 1)) + 1 : quint64(kurus);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char(',')
           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString isoMillis(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

Json ManualDraft::prepare(const Json& body, qint64 minutes, const QDateTime& now)
{
    if (minutes < 1 || minutes > 240)
        throw core::ApiException(QStringLiteral("Hazırlık süresi 1–240 dakika olmalı."), 0);
    const QString print = core::fromStd(Json::array({body, minutes}).dump());
    if (m_fingerprint == print && m_prepared)
        return *m_prepared;
    // This check comes before the members are changed, so a refused body leaves the held one in
    // place.
    if (body.contains("deliveryFeeKurus") || body.contains("courierEarningKurus"))
        throw core::ApiException(QStringLiteral("Ücret değiştirilemez."), 0);
    m_fingerprint = print;
    Json copy = body;
    // A scheduled body keeps the `readyAt` it came with.
    if (!core::flagIs(body, "isScheduled", true))
        copy["readyAt"] = core::toStd(isoMillis(now.addSecs(minutes * 60)));
    m_prepared = copy;
    return copy;
}

void ManualDraft::reset()
{
    m_fingerprint.reset();
    m_prepared.reset();
}

} // namespace domain
