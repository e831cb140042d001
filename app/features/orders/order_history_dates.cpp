/*
 * Supplies the order history's filter choices, its selectable days and the text of a range, and
 * runs the range picker. The choice lists are static tables, so the spans handed out stay valid.
 */
#include "features/orders/order_history_dates.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "widgets/statement_period.h"

namespace features::orders {

namespace {

const std::pair<const char*, const char*> kResults[] = {{"", "Tüm sonuçlar"}, {"DELIVERED", "Teslim edildi"}, {"CANCELLED", "İptal edildi"}};

const std::pair<const char*, const char*> kSources[] = {
    {"", "Tüm kaynaklar"},          {"MANUAL", "Telefon / doğrudan"}, {"ORDER_SITE", "Sipariş Sitesi"}, {"YEMEKSEPETI", "Yemeksepeti"},
    {"GETIR_YEMEK", "Getir Yemek"}, {"UBER_EATS", "Trendyol Go"},     {"MIGROS_YEMEK", "Migros Yemek"}};

} // namespace

HistoryChoices historyResults()
{
    return kResults;
}

HistoryChoices historySources()
{
    return kSources;
}

QString historyRangeText(const domain::DayRange& range)
{
    return range.first.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ") + range.last.toString(QStringLiteral("dd.MM.yyyy"));
}

domain::DayRange historySelectableDays(const QDateTime& now)
{
    // The year is read in Istanbul, not in the zone of `now`: 31 December 2025 22:00 UTC is
    // already 1 January 2026 there, so the last day becomes 31 December 2027.
    const int year = now.toTimeZone(core::istanbulZone()).date().year();
    return {QDate(2020, 1, 1), QDate(year + 1, 12, 31)};
}

QCoro::Task<std::optional<domain::DayRange>> pickHistoryRange(QWidget* context, std::optional<domain::DayRange> current)
{
    // One reading of the clock serves both the limits and today, so they cannot fall on different
    // sides of midnight.
    const QDateTime now = core::Clock::current().now();
    const auto days = historySelectableDays(now);
    widgets::StatementRangeRequest request;
    request.firstDay = days.first;
    request.lastDay = days.last;
    // The last selectable day lies in next year: with no range yet the picker opens on today.
    const QDate today = now.toTimeZone(core::istanbulZone()).date();
    request.initial = current.value_or(domain::DayRange {today, today});
    request.helpText = QStringLiteral("Tarih aralığı seçin");
    request.confirmText = QStringLiteral("Uygula");
    auto task = widgets::statementRangePicker()(context, std::move(request));
    co_return co_await std::move(task);
}

} // namespace features::orders
