#pragma once

// The point-of-sale reports page ("Raporlar", the shell page `reports`): the period toggle and
// caption, the error and loading views, the key figures, the five report tabs and their views,
// and the export. Its state lives in `ReportsModel`.

#include "features/pos_reports/report_texts.h"
#include "features/pos_reports/reports_model.h"
#include "pos/client/pos_connection.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace pos::kit {
class PosFigure;
} // namespace pos::kit

namespace ui {
class AppButton;
class FilterTabs;
class InlineBanner;
class PageHeading;
class SegmentedToggle;
} // namespace ui

namespace ui {
class ExportButton;
} // namespace ui

namespace features::pos_reports {

class AdjustmentsReport;
class ProductsReport;
class ReportBarsView;

enum class ReportTab { products, hours, waiters, adjustments, payments };
[[nodiscard]] QString reportTabId(ReportTab tab);
[[nodiscard]] QString reportTabLabel(ReportTab tab);

class ReportsScreen final : public QWidget {
    Q_OBJECT
public:
    /// `workspace` may be null in tests that hand a cloud source of their own.
    explicit ReportsScreen(cloud::Workspace* workspace, ReportsModel::CloudSource cloud = {}, QWidget* parent = nullptr);

    [[nodiscard]] ReportsModel* model() const { return m_model; }
    [[nodiscard]] ReportTab tab() const { return m_tab; }
    void selectTab(ReportTab tab);
    /// Runs what a tap on a period does (`custom` opens the range picker).
    void choosePeriod(ReportPeriod period);
    [[nodiscard]] QString captionText() const;
    [[nodiscard]] ProductsReport* productsView() const { return m_products; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    static QCoro::Task<void> pickCustom(QPointer<ReportsScreen> self);
    void follow();
    void refresh();
    void syncToggle();
    void showReportBody();
    void buildReportBody();
    [[nodiscard]] bool compactLayout() const;

    ReportsModel* m_model;
    ReportTab m_tab = ReportTab::products;
    ui::PageHeading* m_heading;
    ui::ExportButton* m_headerExport;
    QVBoxLayout* m_toggleSlot;
    ui::SegmentedToggle* m_toggle = nullptr;
    QLabel* m_caption;
    QVBoxLayout* m_bodySlot;
    QWidget* m_body = nullptr;
    // The report's body, made once while reports follow one another and updated in place.
    QPointer<QWidget> m_reportBody;
    QWidget* m_bannerHolder = nullptr;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_banner;
    QWidget* m_exportHolder = nullptr;
    std::array<pos::kit::PosFigure*, 6> m_figures {};
    std::optional<ui::KeyedRows<QWidget>> m_bodyExport;
    ui::FilterTabs* m_tabRow = nullptr;
    QVBoxLayout* m_viewSlot = nullptr;
    QString m_viewKey;
    ProductsReport* m_products = nullptr;
    QPointer<ReportBarsView> m_bars;
    QPointer<AdjustmentsReport> m_adjustments;
    ui::AppButton* m_retry = nullptr;
    enum class BodyKind { none, error, loading, report };
    BodyKind m_bodyKind = BodyKind::none;
    std::optional<QString> m_shownError;
    std::optional<pos::PosSalesReport> m_shownReport;
    bool m_compact = false;
    QPointer<pos::client::PosConnectionView> m_followedView;
};

} // namespace features::pos_reports
