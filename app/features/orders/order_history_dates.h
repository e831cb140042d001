#pragma once

// The date range of the order history filters: Istanbul calendar days from 1 January 2020 to the
// end of next year, picked with the two-calendar range dialog.

#include "domain/day_range.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <optional>
#include <span>
#include <utility>

class QWidget;

namespace features::orders {

/// The first and last selectable days when "now" is `now`.
[[nodiscard]] domain::DayRange historySelectableDays(const QDateTime& now);

/// Choices of a history filter: the value (empty for all) and its Turkish label, in UTF-8.
using HistoryChoices = std::span<const std::pair<const char*, const char*>>;
/// The result filter: all, delivered, cancelled.
[[nodiscard]] HistoryChoices historyResults();
/// The source filter: all, then each source the history can be narrowed to.
[[nodiscard]] HistoryChoices historySources();
/// "01.03.2025 – 03.03.2025".
[[nodiscard]] QString historyRangeText(const domain::DayRange& range);

/// Asks for a range, opened on `current`; none when the picker is dismissed.
QCoro::Task<std::optional<domain::DayRange>> pickHistoryRange(QWidget* context, std::optional<domain::DayRange> current);

} // namespace features::orders
