#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace core {

/// The "Europe/Istanbul" zone of the time-zone database, in which every day, hour and time of
/// day is shown and typed.
[[nodiscard]] const QTimeZone& istanbulZone();

/// The instant's time of day on the Istanbul wall clock as "HH:mm" (09:05), whatever the
/// machine's own zone; empty for an invalid instant.
[[nodiscard]] QString istanbulClock(const QDateTime& at);

/// The day the Istanbul wall clock shows at the instant.
[[nodiscard]] QDate istanbulDate(const QDateTime& at);

/// A day typed as D.M.YYYY, D/M/YYYY, D-M-YYYY (separators may be mixed) or YYYY-M-D; empty for
/// any other form and for days that do not exist (31.02.2025, month 13, day 0).
[[nodiscard]] std::optional<QDate> parseDayInput(const QString& text);

/// DD.MM.YYYY with day and month padded to two digits: 5 March 2025 → "05.03.2025".
[[nodiscard]] QString formatDayInput(const QDate& date);

/// The UTC instant at which the Istanbul wall clock shows the typed day and time ("9:05",
/// "09.05", "23:59"); empty when either is invalid or the zone skips that wall time.
[[nodiscard]] std::optional<QDateTime> parseIstanbul(const QString& dayText, const QString& timeText);

} // namespace core
