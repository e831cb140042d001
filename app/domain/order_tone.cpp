/*
 * Chooses an order's tone by the first rule that matches, so the sequence of the checks is their
 * priority, and shortens formatted times to hours and minutes for display.
 */
#include "domain/order_tone.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/json.h"
#include "domain/order_facts.h"

namespace domain {

core::StatusTone orderTone(const Json& order, const QDateTime& now)
{
    // A return outranks the status: a delivered order with a returnFlow is a warning, not a
    // success.
    if (!core::field(order, "returnFlow").is_null())
        return core::StatusTone::warning;
    const QString status = core::textAt(order, "status");
    if (status == QLatin1String("CANCELLED"))
        return core::StatusTone::danger;
    if (status == QLatin1String("DELIVERED"))
        return core::StatusTone::success;
    if (pendingMarketplace(order))
        return core::StatusTone::warning;
    if (status == QLatin1String("PICKED_UP") || status == QLatin1String("EN_ROUTE_TO_DROPOFF"))
        return core::StatusTone::neutral;
    if (readyForPickup(order, now))
        return core::StatusTone::success;
    return core::StatusTone::info;
}

core::StatusTone orderTone(const Json& order)
{
    return orderTone(order, core::Clock::current().now());
}

namespace {

/// "HH:mm" of an "HH:mm:ss" label; "—" stays.
QString clockOf(const QString& label)
{
    if (label == QStringLiteral("—"))
        return label;
    // Five characters hold the hours and minutes: "14:05:33" becomes "14:05".
    return label.left(5);
}

} // namespace

QString clockLabel(const Json& instant)
{
    return clockOf(core::dateLabel(instant, true));
}

QString clockLabel(const QString& instant)
{
    return clockOf(core::instantLabel(instant, true));
}

} // namespace domain
