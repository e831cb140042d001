/*
 * Turns an order's JSON and a given moment into short Turkish texts with a tone. decisionCountdown
 * settles which marketplace to name and leaves the arithmetic to decisionDeadline; orderTimer
 * picks one instant of the order by its state and phrases it as a clock time or, through span, as
 * a distance. An instant that cannot be parsed gives no reading. Nothing is kept between calls, so
 * a view refreshes its text by asking again with a new time.
 */
#include "domain/order_timer.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "base/instant.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "domain/order_facts_internal.h"

#include <cstdlib>

namespace domain {

using namespace order_detail;

namespace {

constexpr qint64 kMinuteMs = 60'000;

// A tone limit is reached only at the full minute: 299,999 ms is 4, 300,000 ms is 5.
qint64 wholeMinutes(qint64 ms)
{
    return ms / kMinuteMs; // toward zero
}

QString istanbulClock(qint64 instantMs)
{
    return core::istanbulClock(QDateTime::fromMSecsSinceEpoch(instantMs, Qt::UTC));
}

} // namespace

std::optional<CountdownReading> decisionDeadline(const Json& deadline, const QDateTime& now, const QString& marketplace)
{
    const auto deadlineMs = core::parseInstantMs(deadline);
    if (!deadlineMs)
        return std::nullopt;
    const qint64 remainingMs = *deadlineMs - now.toMSecsSinceEpoch();
    // Exactly zero counts as expired, so the seconds below start at 1 and "0:00" is never shown.
    if (remainingMs <= 0)
        return CountdownReading {true, QStringLiteral("Süre doldu · %1 iptal edebilir").arg(marketplace), core::StatusTone::danger};
    const qint64 seconds = (remainingMs + 999) / 1000; // a started second counts whole
    const QString text = QStringLiteral("%1:%2 içinde karar verin").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // The tone follows the rounded seconds: 59,001 ms left reads "1:00" and stays a warning,
    // 59,000 ms reads "0:59" in danger.
    return CountdownReading {false, text, seconds < 60 ? core::StatusTone::danger : core::StatusTone::warning};
}

std::optional<CountdownReading> decisionCountdown(const Json& order, const QDateTime& now)
{
    if (!pendingMarketplace(order))
        return std::nullopt;
    // The marketplace that may cancel is the order's own, not one named for all of them.
    QString marketplace = providerName(core::field(order, "marketplaceProvider"));
    // "Diğer" counts as no name, so the order's source is tried next, then the generic word.
    if (marketplace.isEmpty() || marketplace == QStringLiteral("Diğer"))
        marketplace = providerName(core::field(order, "source"));
    if (marketplace.isEmpty() || marketplace == QStringLiteral("Diğer"))
        marketplace = QStringLiteral("Pazaryeri");
    return decisionDeadline(core::field(order, "marketplaceDecisionDeadlineAt"), now, marketplace);
}

std::optional<TimerReading> orderTimer(const Json& order, const QDateTime& now)
{
    if (!activeOrder(order) || !core::field(order, "returnFlow").is_null())
        return std::nullopt;
    const qint64 nowMs = now.toMSecsSinceEpoch();

    // Tested before the board column, so an undecided marketplace order shows its waiting time
    // whatever column it has.
    if (pendingMarketplace(order)) {
        const auto createdAt = core::parseInstantMs(core::field(order, "createdAt"));
        if (!createdAt)
            return std::nullopt;
        const qint64 waited = nowMs - *createdAt;
        return TimerReading {span(waited) + QStringLiteral(" bekliyor"),
                             wholeMinutes(waited) < 5 ? core::StatusTone::warning : core::StatusTone::danger};
    }

    switch (boardColumn(order)) {
    case BoardColumn::transit: {
        const auto pickedUpAt = core::parseInstantMs(core::field(order, "pickedUpAt"));
        if (!pickedUpAt)
            return std::nullopt;
        return TimerReading {span(nowMs - *pickedUpAt) + QStringLiteral(" yolda"), core::StatusTone::neutral};
    }
    case BoardColumn::ready: {
        const auto preparedAt = core::parseInstantMs(core::field(order, "preparedAt"));
        if (!preparedAt)
            return std::nullopt;
        // The text is the fixed clock time of preparation; only the tone moves with now, at ten
        // full minutes.
        return TimerReading {QStringLiteral("Hazır ") + istanbulClock(*preparedAt),
                             wholeMinutes(nowMs - *preparedAt) < 10 ? core::StatusTone::success : core::StatusTone::warning};
    }
    case BoardColumn::preparing: {
        const auto readyAt = core::parseInstantMs(core::field(order, "readyAt"));
        if (!readyAt)
            return std::nullopt;
        const qint64 remaining = *readyAt - nowMs;
        // More than an hour ahead, a scheduled order shows its clock time; at exactly 3,600,000 ms
        // it joins the countdown with "1 sa kaldı".
        if (core::flagIs(order, "isScheduled", true) && remaining > 3'600'000)
            return TimerReading {QStringLiteral("Planlı · ") + istanbulClock(*readyAt), core::StatusTone::info};
        if (remaining >= 1000)
            return TimerReading {span(remaining) + QStringLiteral(" kaldı"),
                                 wholeMinutes(remaining) >= 5 ? core::StatusTone::info : core::StatusTone::warning};
        // Also reached with less than a second left: 999 ms reads "<1 dk gecikti". Later the value
        // is negative and span drops the sign, so -300,000 ms gives "5 dk gecikti" in danger.
        return TimerReading {span(remaining) + QStringLiteral(" gecikti"),
                             wholeMinutes(std::llabs(remaining)) >= 5 ? core::StatusTone::danger : core::StatusTone::warning};
    }
    case BoardColumn::pending:
        break;
    }
    return std::nullopt;
}

std::optional<TimerReading> orderTimer(const Json& order)
{
    return orderTimer(order, core::Clock::current().now());
}

QString span(qint64 durationMs)
{
    // The magnitude in whole minutes; the most negative value cannot overflow after dividing.
    const qint64 n = std::llabs(wholeMinutes(durationMs));
    if (n < 1)
        return QStringLiteral("<1 dk");
    if (n < 60)
        return QStringLiteral("%1 dk").arg(n);
    // From a day up the leftover minutes are dropped: 1,499 minutes are 1 day and 59 / 60 = 0
    // hours, hence "1 gün".
    if (n >= 1440) {
        const qint64 days = n / 1440;
        const qint64 hours = (n % 1440) / 60;
        return hours == 0 ? QStringLiteral("%1 gün").arg(days) : QStringLiteral("%1 gün %2 sa").arg(days).arg(hours);
    }
    const qint64 hours = n / 60;
    const qint64 minutes = n % 60;
    return minutes == 0 ? QStringLiteral("%1 sa").arg(hours) : QStringLiteral("%1 sa %2 dk").arg(hours).arg(minutes);
}

} // namespace domain
