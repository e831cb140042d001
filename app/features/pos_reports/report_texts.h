#pragma once

// The pure pieces of the point-of-sale reports page: the periods and their business-date
// ranges, the business "today", and the wording shared by the views and the export (range,
// hour, check and waiter texts, the average check).

#include "pos/models/reports.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace features::pos_reports {

enum class ReportPeriod { today, yesterday, last7, month, custom };

inline constexpr std::array<ReportPeriod, 5> kReportPeriods {ReportPeriod::today, ReportPeriod::yesterday, ReportPeriod::last7, ReportPeriod::month,
                                                             ReportPeriod::custom};

/// "today", "yesterday", "last7", "month", "custom" (the keys of the period toggle).
[[nodiscard]] QString reportPeriodName(ReportPeriod period);
/// "Bugün", "Dün", "Son 7 gün", "Bu ay", "Tarih seç".
[[nodiscard]] QString reportPeriodLabel(ReportPeriod period);

enum class ReportSource { hub, cloud };
/// "Ana bilgisayar (canlı)" or "Bulut kopyası".
[[nodiscard]] QString reportSourceLabel(ReportSource source);

/// Two business dates "YYYY-MM-DD", from not after to.
struct ReportRange {
    QString from;
    QString to;
    friend bool operator==(const ReportRange&, const ReportRange&) = default;
};

/// The business date of a moment: UTC plus three hours (Istanbul) minus the start hour.
[[nodiscard]] QString reportToday(const QDateTime& moment, int startHour);
/// The date `days` later (earlier when negative), on UTC calendar dates.
[[nodiscard]] QString shiftBusinessDate(const QString& date, int days);
/// The range of a period seen from `today`; the custom range, or (today, today) without one.
[[nodiscard]] ReportRange reportRangeOf(ReportPeriod period, const QString& today, const std::optional<ReportRange>& custom);
/// Days of a range counting both ends.
[[nodiscard]] qint64 reportRangeDays(const ReportRange& range);
/// "07.03.2025" for one day, else "01.03.2025 – 07.03.2025".
[[nodiscard]] QString reportRangeText(const QString& from, const QString& to);

/// "23:00–00:00" of the hour 23.
[[nodiscard]] QString reportHourText(qint64 hour);
/// "Masa " + table, else the label, else "Adisyon " + number.
[[nodiscard]] QString reportCheckTitle(const pos::PosSalesAdjustment& adjustment);
/// The title, followed by " · Adisyon " + number unless the title is that already.
[[nodiscard]] QString reportCheckText(const pos::PosSalesAdjustment& adjustment);
/// "Garson atanmamış" without a user id, else the name or "Bilinmeyen personel".
[[nodiscard]] QString reportWaiterName(const pos::PosSalesWaiter& waiter);
/// (2 × net + checks) ÷ (2 × checks), the fraction dropped; 0 without checks.
[[nodiscard]] qint64 reportAverageCheckKurus(const pos::PosSalesTotals& totals);
/// No closed check, no voided check and no open check.
[[nodiscard]] bool reportIsEmpty(const pos::PosSalesReport& report);

} // namespace features::pos_reports
