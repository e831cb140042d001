#pragma once

// The date range of the order history filters: Istanbul calendar days from 1 January 2020 to the
// end of next year, picked with the two-calendar range dialog.

#include "domain/order_board.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <optional>

class QWidget;

namespace features {

/// The first and last selectable days when "now" is `now`.
[[nodiscard]] core::DayRange historySelectableDays(const QDateTime& now);

/// Asks for a range, opened on `current`; none when the picker is dismissed.
QCoro::Task<std::optional<core::DayRange>> pickHistoryRange(QWidget* context, std::optional<core::DayRange> current);

} // namespace features
