#pragma once

// The period kit shared by the statement views: period chips, the custom range and its picker,
// the statement query text, the compact test and the server-side Excel export.

#include "base/json.h"
#include "domain/day_range.h"

#include <QDate>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cloud {
class Api;
}

namespace widgets {

/// The period tabs of the statement views in their order; `allDates` adds "Tüm tarihler" before
/// "Tarih seç" (the balance statement offers it, the sales summary does not).
[[nodiscard]] std::vector<std::pair<QString, QString>> statementPeriodOptions(bool allDates);

/// "period=" + code + "&payment=ALL", and "&from=…&to=…" (yyyy-MM-dd) for "CUSTOM" with a range.
[[nodiscard]] QString statementQuery(const QString& period, const std::optional<domain::DayRange>& range);

/// "05.03.2024" for a one-day range, else "05.03 – 09.03" (no years).
[[nodiscard]] QString statementRangeChip(const domain::DayRange& range);

/// True when the window's layout class is compact or the view has less than 600 pixels.
[[nodiscard]] bool statementCompact(const QWidget* context, int availableWidth);

/// The address of a server-prepared download: the API base followed by `path`. Only a path that
/// begins with a single "/" is taken, and only when the result is an http(s) address on the
/// base's own host and port; anything else gives none.
[[nodiscard]] std::optional<QUrl> statementDownloadUrl(const QString& apiBase, const QString& path);

/// What the range picker is asked for.
struct StatementRangeRequest {
    QDate firstDay; // the earliest selectable day
    QDate lastDay; // the latest selectable day (today)
    std::optional<domain::DayRange> initial;
    QString helpText; // "Tarih aralığı seçin"
    QString confirmText; // "Uygula"
};

/// The range picker behind `pickStatementRange`; replaceable (tests answer it). Default: the
/// two-calendar dialog.
using StatementRangePicker = std::function<QCoro::Task<std::optional<domain::DayRange>>(QWidget* parent, StatementRangeRequest request)>;
StatementRangePicker& statementRangePicker();

/// The two-calendar range dialog, awaited without a nested event loop.
QCoro::Task<std::optional<domain::DayRange>> showStatementRangeDialog(QWidget* parent, StatementRangeRequest request);

/// Picks a custom range from 1 January three years back up to today (local time), opened on
/// `current`. None when cancelled.
QCoro::Task<std::optional<domain::DayRange>> pickStatementRange(QWidget* context, std::optional<domain::DayRange> current);

/// Asks the cloud to prepare an Excel file of `body` and opens its address in the browser.
/// Failures are shown as danger toasts on `context` while it lives; it never fails itself.
QCoro::Task<void> openStatementExcel(QWidget* context, cloud::Api& api, Json body);

/// The row of period tabs (keys: the prefix and the code). "CUSTOM" runs `onCustom` (also when
/// it is already chosen) and shows the range's chip while chosen with a range.
class StatementPeriodChips final : public QWidget {
    Q_OBJECT
public:
    using Option = std::pair<QString, QString>; // code, label

    StatementPeriodChips(QString keyPrefix, QString period, std::optional<domain::DayRange> range, std::vector<Option> options,
                         std::function<void(const QString&)> onSelect, std::function<void()> onCustom, QWidget* parent = nullptr);

    /// Shows another current period or range.
    void setCurrent(QString period, std::optional<domain::DayRange> range);

private:
    void rebuild();

    QString m_keyPrefix;
    QString m_period;
    std::optional<domain::DayRange> m_range;
    std::vector<Option> m_options;
    std::function<void(const QString&)> m_onSelect;
    std::function<void()> m_onCustom;
    QWidget* m_tabs = nullptr;
};

} // namespace widgets
