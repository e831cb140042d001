#include "domain/order_tone.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/json.h"
#include "domain/order_facts.h"

namespace core {

StatusTone orderTone(const Json& order, const QDateTime& now)
{
    if (!field(order, "returnFlow").is_null())
        return StatusTone::warning;
    const QString status = textAt(order, "status");
    if (status == QLatin1String("CANCELLED"))
        return StatusTone::danger;
    if (status == QLatin1String("DELIVERED"))
        return StatusTone::success;
    if (pendingMarketplace(order))
        return StatusTone::warning;
    if (status == QLatin1String("PICKED_UP") || status == QLatin1String("EN_ROUTE_TO_DROPOFF"))
        return StatusTone::neutral;
    if (readyForPickup(order, now))
        return StatusTone::success;
    return StatusTone::info;
}

StatusTone orderTone(const Json& order)
{
    return orderTone(order, Clock::current().now());
}

QString clockLabel(const Json& instant)
{
    const QString label = dateLabel(instant, true);
    if (label == QStringLiteral("—"))
        return label;
    return label.left(5);
}

} // namespace core
