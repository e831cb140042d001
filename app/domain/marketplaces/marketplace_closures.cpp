/*
 * Prepares a scheduled closure from the dialog's first values to the request, and renders stored
 * closures as text. The defaults and the time options share a quarter-hour grid in Istanbul time,
 * while the check and the body work on the resulting instant texts. The body builder does not
 * validate, so marketplaceClosureProblem has to be asked before it. Times are converted to
 * Istanbul before a date or clock is taken from them.
 */
#include "domain/marketplaces/marketplace_closures.h"

#include "base/day_input.h"
#include "base/instant.h"
#include "base/json.h"
#include "domain/marketplace/working_week.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_settings.h"

#include <QLocale>

#include <algorithm>

namespace domain {

namespace {

// The LL suffix makes the product 64-bit: 45 days are 3,888,000,000 ms, more than a 32-bit int
// holds.
constexpr qint64 kMaxClosureMs = 45LL * 24 * 60 * 60 * 1000;

// A fixed locale keeps month and day names Turkish whatever the system language is.
QLocale turkish()
{
    return QLocale(QLocale::Turkish, QLocale::Turkey);
}

} // namespace

QString marketplaceClosuresPath(const cloud::Workspace& workspace)
{
    return marketplaceSettingsRoot(workspace) + QStringLiteral("/closures");
}

QString marketplaceClosurePath(const cloud::Workspace& workspace, const QString& closureId)
{
    return marketplaceClosuresPath(workspace) + QLatin1Char('/') + marketplaceSegment(closureId);
}

QStringList marketplaceClosureTimeOptions()
{
    QStringList options;
    for (int minute = 0; minute < 24 * 60; minute += 15)
        options << clockText(minute);
    // The grid ends at 23:45; this extra text lets a closure run to the last minute of the day.
    options << QStringLiteral("23:59");
    return options;
}

QDate istanbulToday(const QDateTime& now)
{
    return now.toTimeZone(core::istanbulZone()).date();
}

MarketplaceClosureDefaults marketplaceClosureDefaults(const QDateTime& now)
{
    const QDateTime local = now.toTimeZone(core::istanbulZone());
    const int minuteOfDay = local.time().hour() * 60 + local.time().minute();
    // Integer division drops to the current quarter and the + 1 moves past it, so a time already
    // on the grid advances too: 10:00 and 10:07 both give 615, which is 10:15.
    const int start = (minuteOfDay / 15 + 1) * 15;
    MarketplaceClosureDefaults defaults;
    // From 23:45 on, start is 1440: the date moves to the next day here while clockText wraps the
    // same count to 00:00, so the two lines belong together.
    defaults.startDay = start >= 24 * 60 ? local.date().addDays(1) : local.date();
    defaults.startClock = clockText(start);
    defaults.endDay = defaults.startDay.addDays(1);
    defaults.endClock = defaults.startClock;
    return defaults;
}

std::optional<QString> marketplaceClosureProblem(const QString& endsAt, int chosenCount, const QString& startsAt, const QDateTime& now)
{
    if (chosenCount <= 0)
        return mpText(QStringLiteral("closureNoMarketplace"));
    const std::optional<qint64> start = core::parseInstantMs(QStringView(startsAt));
    const std::optional<qint64> end = core::parseInstantMs(QStringView(endsAt));
    // An unreadable instant is reported with the same sentence as a wrong order, and the later
    // checks can rely on both values.
    if (!start || !end || *end <= *start)
        return mpText(QStringLiteral("closureEndBeforeStart"));
    if (*end <= now.toMSecsSinceEpoch())
        return mpText(QStringLiteral("closureEndPassed"));
    // Exactly 45 days is still accepted.
    if (*end - *start > kMaxClosureMs)
        return QStringLiteral("Bir kapanış en çok 45 gün sürebilir.");
    return std::nullopt;
}

Json marketplaceClosureBody(const QString& startsAt, const QString& endsAt, const std::vector<QString>& listed, const std::vector<QString>& chosen,
                            const QString& note)
{
    Json body = {{"startsAt", core::toStd(startsAt)}, {"endsAt", core::toStd(endsAt)}};
    // An empty list also counts as fully chosen, so the body then carries no connectionIds.
    const bool every = std::all_of(listed.begin(), listed.end(),
                                   [&](const QString& id) { return std::find(chosen.begin(), chosen.end(), id) != chosen.end(); });
    if (!every) {
        Json ids = Json::array();
        // Walking the listed ids fixes the order and drops chosen ids that are not listed: listed
        // A, B, C with chosen C, A gives A, C.
        for (const QString& id : listed) {
            if (std::find(chosen.begin(), chosen.end(), id) != chosen.end())
                ids.push_back(core::toStd(id));
        }
        body["connectionIds"] = ids;
    }
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty())
        body["note"] = core::toStd(trimmed);
    return body;
}

QString marketplaceDayTimeText(const QString& instant)
{
    const std::optional<QDateTime> at = core::parseInstant(instant);
    if (!at)
        return QStringLiteral("—");
    return turkish().toString(at->toTimeZone(core::istanbulZone()), QStringLiteral("d MMM ddd HH:mm"));
}

QString marketplaceClosureRangeText(const Json& closure)
{
    const std::optional<QDateTime> start = core::parseInstant(core::field(closure, "startsAt"));
    const std::optional<QDateTime> end = core::parseInstant(core::field(closure, "endsAt"));
    if (!start || !end)
        return QStringLiteral("—");
    const QDateTime localStart = start->toTimeZone(core::istanbulZone());
    const QDateTime localEnd = end->toTimeZone(core::istanbulZone());
    const QString from = turkish().toString(localStart, QStringLiteral("d MMM ddd HH:mm"));
    // The days are compared in Istanbul time: 20:30 and 21:30 UTC share a UTC date but are 23:30
    // and 00:30 there, so both get their day written out.
    if (localStart.date() == localEnd.date())
        return from + QStringLiteral(" – ") + localEnd.toString(QStringLiteral("HH:mm"));
    return from + QStringLiteral(" – ") + turkish().toString(localEnd, QStringLiteral("d MMM ddd HH:mm"));
}

} // namespace domain
