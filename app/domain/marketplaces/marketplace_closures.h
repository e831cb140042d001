#pragma once

// Scheduled closures of the marketplace stores below the widgets: the closure dialog's time
// options, defaults and check, the body of its write, and the period of a closure as text in
// Istanbul time.

#include "base/json_fwd.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// S + "/closures" and S + "/closures/" + the segment of the id.
[[nodiscard]] QString marketplaceClosuresPath(const cloud::Workspace& workspace);
[[nodiscard]] QString marketplaceClosurePath(const cloud::Workspace& workspace, const QString& closureId);

/// "00:00" … "23:45" every 15 minutes, then "23:59": 97 texts.
[[nodiscard]] QStringList marketplaceClosureTimeOptions();

/// What the closure dialog starts with: from the next quarter hour strictly after `now`
/// (Istanbul time) for 24 hours.
struct MarketplaceClosureDefaults {
    QDate startDay;
    QString startClock;
    QDate endDay;
    QString endClock;
};
[[nodiscard]] MarketplaceClosureDefaults marketplaceClosureDefaults(const QDateTime& now);
/// Today's date in Istanbul at `now`.
[[nodiscard]] QDate istanbulToday(const QDateTime& now);

/// The first problem of a closure, or none: no connection chosen, the end not after the start,
/// the end not after `now`, more than 45 days.
[[nodiscard]] std::optional<QString> marketplaceClosureProblem(const QString& endsAt, int chosenCount, const QString& startsAt, const QDateTime& now);

/// {"startsAt", "endsAt"} plus "connectionIds" (the chosen ids in list order) only when not
/// every listed connection is chosen, plus the trimmed "note" only when it is not empty.
[[nodiscard]] Json marketplaceClosureBody(const QString& startsAt, const QString& endsAt, const std::vector<QString>& listed,
                                          const std::vector<QString>& chosen, const QString& note);

/// "18 May Paz 09:00" in Istanbul time; "—" when the text is no instant.
[[nodiscard]] QString marketplaceDayTimeText(const QString& instant);
/// "18 May Paz 09:00 – 23:59" on one Istanbul day, else both day-time texts; "—" when either
/// instant cannot be read.
[[nodiscard]] QString marketplaceClosureRangeText(const Json& closure);
} // namespace domain
