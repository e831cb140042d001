/*
 * Computes business dates, period ranges and the wording of report figures from the arguments
 * alone, keeping no state. Dates travel as YYYY-MM-DD text; dateOf and textOf turn them into QDate
 * and back around each calendar step. reportToday yields the date that reportRangeOf takes as
 * today, and the resulting range suits reportRangeDays and reportRangeText.
 */
#include "features/pos_reports/report_texts.h"

#include "pos/models/display_texts.h"

#include <QDate>
#include <QTimeZone>

namespace features::pos_reports {

namespace {

// Characters 1–4, 6–7 and 9–10 of the text as numbers.
QDate dateOf(const QString& text)
{
    if (text.size() < 10)
        return {};
    // The separators are not checked and anything after the tenth character is ignored. Parts that
    // are not numbers become 0, which makes the date invalid, as does a day like 2025-02-30;
    // callers test isValid.
    return QDate(text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
}

QString textOf(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QString reportPeriodName(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("today");
    case ReportPeriod::yesterday:
        return QStringLiteral("yesterday");
    case ReportPeriod::last7:
        return QStringLiteral("last7");
    case ReportPeriod::month:
        return QStringLiteral("month");
    case ReportPeriod::custom:
        break;
    }
    return QStringLiteral("custom");
}

QString reportPeriodLabel(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("Bugün");
    case ReportPeriod::yesterday:
        return QStringLiteral("Dün");
    case ReportPeriod::last7:
        return QStringLiteral("Son 7 gün");
    case ReportPeriod::month:
        return QStringLiteral("Bu ay");
    case ReportPeriod::custom:
        break;
    }
    return QStringLiteral("Tarih seç");
}

QString reportSourceLabel(ReportSource source)
{
    return source == ReportSource::hub ? QStringLiteral("Ana bilgisayar (canlı)") : QStringLiteral("Bulut kopyası");
}

QString reportToday(const QDateTime& moment, int startHour)
{
    // With a start hour of 4, 22:30 UTC on 7 March is 01:30 on the 8th in Istanbul, yet the shift
    // of 3 - 4 = -1 hour gives 21:30 on the 7th, so late-night sales stay with the evening before.
    const QDateTime shifted = moment.toUTC().addSecs(3 * 3600 - qint64(startHour) * 3600);
    return textOf(shifted.date());
}

QString shiftBusinessDate(const QString& date, int days)
{
    const QDate day = dateOf(date);
    // Text that is no date comes back unchanged instead of turning into an empty string.
    if (!day.isValid())
        return date;
    return textOf(day.addDays(days));
}

ReportRange reportRangeOf(ReportPeriod period, const QString& today, const std::optional<ReportRange>& custom)
{
    switch (period) {
    case ReportPeriod::today:
        return {today, today};
    case ReportPeriod::yesterday: {
        const QString yesterday = shiftBusinessDate(today, -1);
        return {yesterday, yesterday};
    }
    case ReportPeriod::last7:
        // Six days back, because today is itself the seventh: 7 March gives 1 to 7 March.
        return {shiftBusinessDate(today, -6), today};
    case ReportPeriod::month: {
        const QDate day = dateOf(today);
        // The month runs from its first day to today, not to its end. If today cannot be read, it
        // serves as both ends.
        return {day.isValid() ? textOf(QDate(day.year(), day.month(), 1)) : today, today};
    }
    case ReportPeriod::custom:
        break;
    }
    return custom.value_or(ReportRange {today, today});
}

qint64 reportRangeDays(const ReportRange& range)
{
    const QDate from = dateOf(range.from);
    const QDate to = dateOf(range.to);
    if (!from.isValid() || !to.isValid())
        return 1;
    // daysTo counts the steps between the dates, so 1 to 7 March gives 6, and the added 1 includes
    // the first day.
    return from.daysTo(to) + 1;
}

QString reportRangeText(const QString& from, const QString& to)
{
    if (from == to)
        return pos::posBusinessDateText(from);
    return pos::posBusinessDateText(from) + QStringLiteral(" – ") + pos::posBusinessDateText(to);
}

QString reportHourText(qint64 hour)
{
    return pos::posTwoDigits(hour) + QStringLiteral(":00–") + pos::posTwoDigits((hour + 1) % 24) + QStringLiteral(":00");
}

QString reportCheckTitle(const pos::PosSalesAdjustment& adjustment)
{
    // A table name that is present but empty counts as missing, and so does an empty label below.
    if (adjustment.tableName && !adjustment.tableName->isEmpty())
        return QStringLiteral("Masa ") + *adjustment.tableName;
    if (adjustment.label && !adjustment.label->isEmpty())
        return *adjustment.label;
    return QStringLiteral("Adisyon ") + QString::number(adjustment.checkNumber);
}

QString reportCheckText(const pos::PosSalesAdjustment& adjustment)
{
    const QString title = reportCheckTitle(adjustment);
    const QString number = QStringLiteral("Adisyon ") + QString::number(adjustment.checkNumber);
    // Without table or label the title is already the number, and this avoids "Adisyon 12 ·
    // Adisyon 12".
    return title == number ? title : title + QStringLiteral(" · ") + number;
}

QString reportWaiterName(const pos::PosSalesWaiter& waiter)
{
    // The id decides first: without one, any name is ignored. The second fallback is for an id
    // that has no name.
    if (!waiter.userId)
        return QStringLiteral("Garson atanmamış");
    return waiter.name.value_or(QStringLiteral("Bilinmeyen personel"));
}

qint64 reportAverageCheckKurus(const pos::PosSalesTotals& totals)
{
    if (totals.checks <= 0)
        return 0;
    // Worked in 128 bits so that no outside figure can overflow.
    const __int128 numerator = __int128(2) * totals.netKurus + totals.checks;
    // Adding half a check count before dividing rounds a positive average to the nearest kuruş:
    // 1001 over 2 checks is 2004 / 4 = 501, and 1000 over 3 is 2003 / 6 = 333.
    return qint64(numerator / (__int128(2) * totals.checks));
}

bool reportIsEmpty(const pos::PosSalesReport& report)
{
    return report.totals.checks == 0 && report.totals.voidedChecks == 0 && report.openChecks.count == 0;
}

} // namespace features::pos_reports
