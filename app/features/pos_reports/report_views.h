#pragma once

// Four of the five views of the point-of-sale reports page (net sales by hour with its column
// chart, waiters, payment methods, and the voids, complimentary items and discounts with their
// filter), and the labelled bar row that the products view uses as well.

#include "pos/models/reports.h"
#include "ui/keyed_rows.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ui {
class AppButton;
class ElidedLabel;
class EmptyState;
class FilterTabs;
class InlineBanner;
class SectionCard;
} // namespace ui

namespace features::pos_reports {

/// A rounded 10-pixel track with a green fill of value ÷ max of the width (never narrower than
/// it is high once above 0). Left out of accessibility: its row carries the words.
class ReportBar final : public QWidget {
    Q_OBJECT
public:
    ReportBar(qint64 value, qint64 max, QWidget* parent = nullptr);
    void setValues(qint64 value, qint64 max);
    [[nodiscard]] double ratio() const { return m_ratio; }
    /// The fill's width at the current width (0: only the track).
    [[nodiscard]] double fillWidth() const;
    [[nodiscard]] QSize sizeHint() const override { return {120, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_ratio = 0;
};

/// A label, a bar and a value text: side by side from 480 logical pixels, else label and value
/// on one line with the bar under them. Its accessible name is "label: value".
class ReportBarRow final : public QWidget {
    Q_OBJECT
public:
    ReportBarRow(const QString& label, const QString& valueText, qint64 value, qint64 max, QWidget* parent = nullptr);
    /// Shows other figures in place (a kept row of a reloaded report).
    void setValues(const QString& label, const QString& valueText, qint64 value, qint64 max);
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString valueText() const;
    [[nodiscard]] ReportBar* bar() const { return m_bar; }
    [[nodiscard]] bool wide() const { return width() >= 480; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    [[nodiscard]] int lineHeight() const;
    ui::ElidedLabel* m_label;
    ReportBar* m_bar;
    ui::ElidedLabel* m_value;
};

/// The 24-hour column chart, 140 high, with the hour labels 00, 03, … 21 under it.
class HourChart final : public QWidget {
    Q_OBJECT
public:
    explicit HourChart(QList<pos::PosSalesHour> hours, QWidget* parent = nullptr);
    /// Draws other hours in place (a kept chart of a reloaded report).
    void setHours(QList<pos::PosSalesHour> hours);
    /// "Saatlik satış grafiği: satış yok." or "Saatlik satış grafiği. En yoğun saat … ."
    [[nodiscard]] static QString describe(const QList<pos::PosSalesHour>& hours);
    [[nodiscard]] qint64 max() const { return m_max; }
    /// Where the column of hour row `index` stands at the current size (empty when none).
    [[nodiscard]] QRectF columnRect(int index) const;
    /// Left edge of the label of hour row `index`.
    [[nodiscard]] double labelLeft(int index) const;
    [[nodiscard]] QSize sizeHint() const override { return {480, kChartHeight + 4 + 16}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {120, kChartHeight + 4 + 16}; }

    static constexpr int kChartHeight = 140;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<pos::PosSalesHour> m_hours;
    qint64 m_max = 0;
};

/// One of the three bar views, a card of bar rows: "Saatlere göre net satış" (the chart and one
/// row per hour with checks), "Garsonlar" (one row per waiter) or "Ödemeler" (the total and one
/// row per method), the last two in the order received. Another report is shown in place: the
/// rows are kept by hour, waiter or method.
class ReportBarsView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { hours, waiters, payments };
    ReportBarsView(Kind kind, const pos::PosSalesReport& report, QWidget* parent = nullptr);
    void setReport(const pos::PosSalesReport& report);
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
    ui::SectionCard* m_card = nullptr;
    HourChart* m_chart = nullptr;
    std::optional<ui::KeyedRows<ReportBarRow>> m_rows;
};

/// The wording of one adjustment row.
struct AdjustmentTexts {
    QString what;
    QString when;
    QString who;
    QString line1;
    QString line2;
    std::optional<QString> reason;
    QString amount;
    QString accessible;
};
[[nodiscard]] AdjustmentTexts adjustmentTexts(const pos::PosSalesAdjustment& adjustment, bool manyDays);

class AdjustmentRow;

/// Voids, complimentary items and discounts: the truncation warning, the kind tabs with counts,
/// at most `shown` rows (200 more per press of "Daha fazla göster"). The rows are kept by the
/// event they show, across filters, "more" and reloaded reports.
class AdjustmentsReport final : public QWidget {
    Q_OBJECT
public:
    explicit AdjustmentsReport(const pos::PosSalesReport& report, QWidget* parent = nullptr);
    /// Shows another report in place, keeping the filter and how many rows are shown.
    void setReport(const pos::PosSalesReport& report);
    void select(const QString& tabId);
    void showMore();
    [[nodiscard]] int shown() const { return m_shown; }
    [[nodiscard]] std::optional<pos::PosSalesAdjustmentKind> filter() const { return m_filter; }
    /// The adjustments the filter lets through, in the order received.
    [[nodiscard]] QList<int> filtered() const;

private:
    void refresh();
    void syncTabs();
    pos::PosSalesReport m_report;
    std::optional<pos::PosSalesAdjustmentKind> m_filter;
    int m_shown = 200;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_truncated;
    // One tab per kind that occurs; a kind that comes or goes adds or drops only its own tab.
    ui::FilterTabs* m_tabs;
    ui::EmptyState* m_empty;
    ui::SectionCard* m_listCard;
    std::optional<ui::KeyedRows<AdjustmentRow>> m_rows;
    ui::AppButton* m_more;
};

} // namespace features::pos_reports
