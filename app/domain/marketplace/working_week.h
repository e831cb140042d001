#pragma once

// A week of opening hours as it travels to and from the cloud (seven day rows), its checks with
// their Turkish messages and the clock operations of every working-hours screen. Used by the
// marketplace settings pages and the order site's working-hours section alike.

#include "base/json.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace domain {

struct WorkingSlot {
    QString opensAt;
    QString closesAt;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] WorkingSlot copyWith(std::optional<QString> opens, std::optional<QString> closes) const;
    /// Both texts valid and the opening minute at or after the closing one.
    [[nodiscard]] bool pastMidnight() const;
    friend bool operator==(const WorkingSlot&, const WorkingSlot&) = default;
};

struct WorkingDay {
    /// "MONDAY" … "SUNDAY".
    QString day;
    bool open = false;
    /// The day's opening intervals ("slots" on the wire).
    std::vector<WorkingSlot> timeSlots;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] WorkingDay copyWith(std::vector<WorkingSlot> newSlots, std::optional<bool> newOpen = std::nullopt) const;
    /// "Pazartesi" … "Pazar"; another text unchanged.
    [[nodiscard]] QString label() const;
    friend bool operator==(const WorkingDay&, const WorkingDay&) = default;
};

using WorkingWeek = std::vector<WorkingDay>;

/// The seven day words, Monday first.
[[nodiscard]] const QStringList& workingDayWords();
/// "Pzt" … "Paz"; another text unchanged.
[[nodiscard]] QString workingDayShort(const QString& day);

/// Seven days, Monday first, from working-hours rows; a missing day is closed without slots.
[[nodiscard]] WorkingWeek workingWeekFrom(const Json& value);
[[nodiscard]] Json workingWeekJson(const WorkingWeek& week);
[[nodiscard]] bool sameWorkingWeek(const WorkingWeek& a, const WorkingWeek& b);
/// Every day takes `day`'s open flag and a copy of its slots.
[[nodiscard]] WorkingWeek applyDayToWeek(const WorkingWeek& week, const WorkingDay& day);

/// "Kapalı", "Tüm gün" or "10:00–14:00, 17:00–23:30".
[[nodiscard]] QString workingDayText(const WorkingDay& day);
/// "Pzt 10:00–22:00 · Sal Kapalı · …"
[[nodiscard]] QString workingWeekSummary(const WorkingWeek& week);
/// The first problem of the week as a sentence, or none.
[[nodiscard]] std::optional<QString> workingHoursProblem(const WorkingWeek& week, int slotsPerDay);

/// "HH:mm" of a minute count taken modulo a day (negative counts back from 24:00).
[[nodiscard]] QString clockText(qint64 minutes);
/// The minute of the day of a valid "HH:mm" text, or none.
[[nodiscard]] std::optional<int> clockMinutes(const QString& text);
/// The half-hour clock texts, plus `current` when it is valid and off the grid.
[[nodiscard]] QStringList marketplaceTimeOptions(const QString& current);
/// The UTC instant of a calendar day and an Istanbul wall-clock time ("…T11:30:00.000Z").
[[nodiscard]] QString istanbulIso(const QDate& day, const QString& clock);

} // namespace domain
