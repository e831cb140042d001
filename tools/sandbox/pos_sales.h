#pragma once

// The point-of-sale sales of the sandbox: a seeded history of closed checks for every business
// day before the one the sandbox started on (the same for the hub and the cloud copy; the day the
// hub opened with, and every later one, holds only the checks the hub really closes), and the
// sales report of a range built from checks in the hub's own shape.

#include "sandbox_support.h"

#include <functional>
#include <string>
#include <vector>

namespace sandbox {

/// The business date ("YYYY-MM-DD", the day turning at 04:00 Istanbul) the sandbox started on,
/// fixed at the first call: the hub opens it, and the seeded history ends before it.
[[nodiscard]] const std::string& seededHistoryEnd();

/// The seeded checks of one business day ("YYYY-MM-DD") closed before `untilMs`, in the hub's
/// shape (lines with their amounts, discount, payments, totals), oldest first; none from
/// `seededHistoryEnd()` on.
[[nodiscard]] std::vector<Json> seededDayChecks(const std::string& businessDate, qint64 untilMs);

/// The business dates from `from` to `to`, both included; empty when either is not a date or
/// `from` is after `to`.
[[nodiscard]] std::vector<std::string> businessDatesOf(const std::string& from, const std::string& to);

/// The sales report of the closed and voided checks among `checks`, with `openCount` open
/// checks worth `openTotalKurus`; `staffName` names a user id (empty when unknown).
[[nodiscard]] Json salesReportJson(const std::string& from, const std::string& to, const std::vector<Json>& checks, qint64 openCount,
                                   qint64 openTotalKurus, const std::function<std::string(const std::string&)>& staffName);

} // namespace sandbox
