/*
 * Draws the reports page and turns its clicks into calls on the ReportsModel it owns. Each
 * `changed` of the model runs refresh(), which puts one of three bodies in the same slot: an error
 * with a retry button, a loading line, or the report. showReportBody() then updates the report
 * body in place where it can and rebuilds only the view under the tabs when its key changes.
 * Nothing loads in the constructor: the first show calls follow(), which hands the model its
 * store. Pointers into a body must be dropped or renewed whenever that body is cleared.
 */
#include "features/pos_reports/reports_screen.h"

#include "base/async.h"
#include "base/money.h"
#include "cloud/workspace.h"
#include "features/pos_reports/products_report.h"
#include "features/pos_reports/report_views.h"
#include "features/pos_reports/reports_export.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/pos_cloud_of.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/export_button.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"
#include "widgets/statement_period.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace features::pos_reports {

namespace {

// The order of the tab row. The click handler also searches this list to turn an id back into a
// tab, so a tab left out here can be neither shown nor picked.
constexpr std::array<ReportTab, 5> kTabs {ReportTab::products, ReportTab::hours, ReportTab::waiters, ReportTab::adjustments, ReportTab::payments};

QDate dateOf(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// Used for the heading and for the compact body. The report is read from the model at the click,
// not when the button is made, so the button exports whatever is held at that moment.
// exportReport() takes it by value, so a later load cannot change a running export.
ui::ExportButton* exportButton(QWidget* owner, ReportsModel* model)
{
    const QPointer<QWidget> guard(owner);
    const QPointer<ReportsModel> source(model);
    auto run = [guard, source](domain::ExportFormat format) {
        if (!guard || !source)
            return;
        core::fireAndForget(exportReport(guard, source->report(), format), QStringLiteral("report export"));
    };
    auto* button = new ui::ExportButton([run] { run(domain::ExportFormat::excel); }, [run] { run(domain::ExportFormat::csv); });
    button->setObjectName(QStringLiteral("reports-export"));
    return button;
}

} // namespace

// These ids name the tabs in the row and also serve as view keys in showReportBody(), so they must
// differ from each other and from "empty". The last case leaves the switch to share the closing
// return, which gives every path a value.
QString reportTabId(ReportTab tab)
{
    switch (tab) {
    case ReportTab::products:
        return QStringLiteral("products");
    case ReportTab::hours:
        return QStringLiteral("hours");
    case ReportTab::waiters:
        return QStringLiteral("waiters");
    case ReportTab::adjustments:
        return QStringLiteral("adjustments");
    case ReportTab::payments:
        break;
    }
    return QStringLiteral("payments");
}

QString reportTabLabel(ReportTab tab)
{
    switch (tab) {
    case ReportTab::products:
        return QStringLiteral("Ürünler");
    case ReportTab::hours:
        return QStringLiteral("Saatler");
    case ReportTab::waiters:
        return QStringLiteral("Garsonlar");
    case ReportTab::adjustments:
        return QStringLiteral("İptal / İkram / İndirim");
    case ReportTab::payments:
        break;
    }
    return QStringLiteral("Ödemeler");
}

ReportsScreen::ReportsScreen(cloud::Workspace* workspace, ReportsModel::CloudSource cloud, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reports-page"));
    // A source passed in wins. Otherwise one is built from the workspace, and with neither the
    // model works without a cloud. The workspace is held weakly because the source is called at
    // load time: once it is gone the source gives none, and the model asks again at its next load.
    if (!cloud && workspace) {
        const QPointer<QWidget> self(this);
        const QPointer<cloud::Workspace> space(workspace);
        cloud = [self, space]() -> std::optional<pos::client::PosCloudApi> {
            if (!space)
                return std::nullopt;
            return pos::kit::posCloudApiOf(self, *space);
        };
    }
    m_model = new ReportsModel(std::move(cloud), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_headerExport = exportButton(this, m_model);
    m_heading = new ui::PageHeading(QStringLiteral("Raporlar"), QString(), QList<QWidget*> {m_headerExport});
    layout->addWidget(m_heading);

    // The period toggle sits in its own scroll area so that a narrow window scrolls it sideways
    // instead of squeezing it. With the vertical bar off, the fixed height keeps the strip to a
    // single row.
    auto* toggleHolder = new QScrollArea();
    toggleHolder->setFrameShape(QFrame::NoFrame);
    toggleHolder->setWidgetResizable(true);
    toggleHolder->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toggleHolder->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* toggleBox = new QWidget();
    m_toggleSlot = new QVBoxLayout(toggleBox);
    m_toggleSlot->setContentsMargins(0, 0, 0, 0);
    toggleHolder->setWidget(toggleBox);
    toggleHolder->setFixedHeight(52);
    layout->addWidget(toggleHolder);

    m_caption = new QLabel();
    m_caption->setObjectName(QStringLiteral("reports-caption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(ui::appFont(ui::TextStyle::bodySmall));
    m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
    layout->addWidget(m_caption);

    auto* bodyHolder = new QWidget();
    m_bodySlot = new QVBoxLayout(bodyHolder);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bodyHolder, 1);

    // This comes last because refresh() writes to the heading, the export button, the caption and
    // the body slot, which must all exist by then. The model has neither report nor error yet, so
    // the page opens on the loading line.
    connect(m_model, &ReportsModel::changed, this, &ReportsScreen::refresh);
    syncToggle();
    refresh();
}

bool ReportsScreen::compactLayout() const
{
    return ui::layoutClassOf(this) == ui::LayoutClass::compact;
}

// The first show is what starts the first load, through follow(). The layout class is compared
// again because the width or the parent may have changed since the last refresh().
void ReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
    if (compactLayout() != m_compact)
        refresh();
}

bool ReportsScreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The connection is looked up from this widget, so a new parent may bring another one. A
    // hidden page does not need this, since showEvent() follows anyway.
    if (event->type() == QEvent::ParentChange && isVisible())
        follow();
    return handled;
}

void ReportsScreen::follow()
{
    // The connection may make its store only later: look again whenever it changes.
    if (pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this); view && view != m_followedView) {
        // Remembering the view keeps repeated shows from connecting to the same one again, which
        // would run the handler several times for each change.
        m_followedView = view;
        const QPointer<ReportsScreen> self(this);
        // While the page is hidden the change is ignored; the next showEvent() looks the store up
        // afresh.
        connect(view, &pos::client::PosConnectionView::changed, this, [self] {
            if (self && self->isVisible())
                self->m_model->follow(pos::kit::posStoreOf(self));
        });
    }
    // Called even when there is no store yet: the model then starts its first load with the cloud
    // alone.
    m_model->follow(pos::kit::posStoreOf(this));
}

QString ReportsScreen::captionText() const
{
    return m_model->caption();
}

void ReportsScreen::choosePeriod(ReportPeriod period)
{
    // A custom period has no range until the user picks one, so the model is left as it is and
    // pickCustom() carries on from here.
    if (period == ReportPeriod::custom) {
        core::fireAndForget(pickCustom(QPointer<ReportsScreen>(this)), QStringLiteral("report range"));
        return;
    }
    m_model->choose(period);
    syncToggle();
}

QCoro::Task<void> ReportsScreen::pickCustom(QPointer<ReportsScreen> self)
{
    // `self` is used unchecked up to the co_await, because choosePeriod() has just called this on
    // a living page. The picker can stay open for long, so after it `self` must be tested before
    // each use.
    const QDate today = dateOf(self->m_model->businessToday());
    widgets::StatementRangeRequest request;
    // The picker reaches back to the first of January three years before: with a business day of
    // 2025-06-10 it offers 2022-01-01 to 2025-06-10.
    request.firstDay = QDate(today.year() - 3, 1, 1);
    request.lastDay = today;
    if (const auto& current = self->m_model->customRange())
        request.initial = domain::DayRange {dateOf(current->from), dateOf(current->to)};
    request.helpText = QStringLiteral("Tarih aralığı seçin (en fazla 31 gün)");
    request.confirmText = QStringLiteral("Uygula");
    auto picking = widgets::statementRangePicker()(self, std::move(request));
    const std::optional<domain::DayRange> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    const ReportRange range {picked->first.toString(QStringLiteral("yyyy-MM-dd")), picked->last.toString(QStringLiteral("yyyy-MM-dd"))};
    if (!self->m_model->acceptCustom(range)) {
        ui::showToast(self, reportText::rangeTooLong, ui::StatusTone::danger);
        co_return;
    }
    // acceptCustom() has set the period to custom and started the load; the toggle now follows the
    // model.
    self->syncToggle();
}

// The toggle is built once and afterwards only takes the model's period. The period names are its
// segment keys, and the callback finds the period again by comparing names.
void ReportsScreen::syncToggle()
{
    if (m_toggle) {
        m_toggle->setValue(reportPeriodName(m_model->period()));
        return;
    }
    std::vector<ui::SegmentedToggle::Segment> segments;
    for (ReportPeriod period : kReportPeriods)
        segments.push_back({reportPeriodName(period), reportPeriodLabel(period)});
    const QPointer<ReportsScreen> self(this);
    m_toggle = new ui::SegmentedToggle(
        std::move(segments), reportPeriodName(m_model->period()),
        [self](const QString& name) {
            if (!self)
                return;
            for (ReportPeriod period : kReportPeriods) {
                if (reportPeriodName(period) == name) {
                    // Deferred: the custom range opens its picker after the click is over.
                    QMetaObject::invokeMethod(
                        self,
                        [self, period] {
                            if (self)
                                self->choosePeriod(period);
                        },
                        Qt::QueuedConnection);
                }
            }
        },
        QStringLiteral("reports-period-"));
    m_toggleSlot->addWidget(m_toggle, 0, Qt::AlignLeft);
}

void ReportsScreen::selectTab(ReportTab tab)
{
    // Despite its name, `again` is true when the tab differs from the current one.
    const bool again = tab != m_tab;
    m_tab = tab;
    if (again && m_tab != ReportTab::products)
        m_products = nullptr;
    // Under the error or loading body only the choice is stored; the next report body opens on
    // that tab.
    if (m_bodyKind == BodyKind::report)
        showReportBody();
}

// Checks the error first, then a missing report, then the report. Each branch remembers what it
// has drawn and rebuilds only on a difference, so it may be called at any time without losing
// scroll position or focus.
void ReportsScreen::refresh()
{
    m_compact = compactLayout();
    const bool held = m_model->report().has_value();
    // The caption has one visible place at a time: under the heading on a wide layout, in its own
    // label on a compact one. The heading's export button is likewise hidden when compact, where
    // the report body offers its own.
    m_heading->subtitleLabel()->setText(m_compact ? QString() : m_model->caption());
    m_headerExport->setVisible(held && !m_compact);
    m_caption->setText(m_model->caption());
    m_caption->setVisible(m_compact);

    if (m_model->error()) {
        if (m_bodyKind != BodyKind::error || m_shownError != m_model->error()) {
            m_bodyKind = BodyKind::error;
            m_shownError = m_model->error();
            m_shownReport.reset();
            m_products = nullptr; // the products view starts afresh after the error view
            // With this null the next showReportBody() builds a new body instead of writing into
            // widgets that clearLayout() removes.
            m_reportBody = nullptr;
            ui::clearLayout(m_bodySlot);
            const QPointer<ReportsModel> model(m_model);
            m_retry = new ui::AppButton(QStringLiteral("Yeniden dene"), [model] {
                if (model && !model->loading())
                    model->load();
            });
            m_retry->setTone(ui::ButtonTone::secondary);
            m_retry->setObjectName(QStringLiteral("reports-retry"));
            auto* empty = new ui::EmptyState(ui::Icon::cloudOff, QStringLiteral("Rapor gösterilemiyor"), *m_model->error(), m_retry);
            empty->setObjectName(QStringLiteral("reports-offline"));
            m_body = empty;
            m_bodySlot->addWidget(empty);
        }
        if (m_retry)
            m_retry->setEnabled(!m_model->loading());
        return;
    }
    // Reached before the first answer and during a load that follows a failure. A load started
    // while a report is held does not come here: the old figures stay until the outcome is in.
    if (!held) {
        if (m_bodyKind != BodyKind::loading) {
            m_bodyKind = BodyKind::loading;
            m_shownError.reset();
            m_retry = nullptr;
            m_products = nullptr; // it goes with the body it lives in
            m_reportBody = nullptr;
            ui::clearLayout(m_bodySlot);
            auto* loading = new QLabel(QStringLiteral("Rapor hazırlanıyor…"));
            loading->setObjectName(QStringLiteral("reports-loading"));
            loading->setAlignment(Qt::AlignCenter);
            loading->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
            m_body = loading;
            m_bodySlot->addWidget(loading, 1);
        }
        return;
    }
    // Reports are compared by value, so a `changed` that brings the same figures, such as the one
    // at the start of a load, leaves the body alone.
    if (m_bodyKind != BodyKind::report || !m_shownReport || !(*m_shownReport == *m_model->report())) {
        m_bodyKind = BodyKind::report;
        m_shownError.reset();
        m_retry = nullptr;
        // The page keeps its own copy, from which selectTab() can redraw at any time.
        // showReportBody() reads it unchecked, so it must be set before that call.
        m_shownReport = m_model->report();
        showReportBody();
    }
}

// Lays out the fixed frame of the report body with empty tiles and an empty view slot;
// showReportBody() fills them right after. It runs only when no report body exists.
void ReportsScreen::buildReportBody()
{
    ui::clearLayout(m_bodySlot);
    auto* area = new QScrollArea();
    area->setObjectName(QStringLiteral("reports-body"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    // A holder with nothing in it is hidden, so that it takes no spacing of the column.
    const auto slot = [column](QWidget*& holder) {
        holder = new QWidget();
        holder->hide();
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(holder);
        return layout;
    };
    m_banner.emplace(slot(m_bannerHolder));
    const auto figure = [](const char* label, const char* key) {
        auto* tile = new pos::kit::PosFigure(QString::fromUtf8(label), QString());
        tile->setObjectName(QString::fromLatin1(key));
        return tile;
    };
    // The order must match `values` in showReportBody(), which fills the tiles by index.
    m_figures = {figure("Ciro", "reports-metric-net"),
                 figure("Adisyon", "reports-metric-checks"),
                 figure("Ortalama adisyon", "reports-metric-average"),
                 figure("İndirim", "reports-metric-discount"),
                 figure("İkram", "reports-metric-complimentary"),
                 figure("İptal", "reports-metric-void")};
    column->addWidget(new pos::kit::PosFigureGrid(QList<QWidget*>(m_figures.begin(), m_figures.end())));
    m_bodyExport.emplace(slot(m_exportHolder));

    std::vector<ui::FilterTabs::Tab> tabs;
    for (ReportTab tab : kTabs)
        tabs.push_back({reportTabId(tab), reportTabLabel(tab), QVariant()});
    const QPointer<ReportsScreen> self(this);
    m_tabRow = new ui::FilterTabs(
        std::move(tabs), reportTabId(m_tab),
        [self](const QString& id) {
            if (!self)
                return;
            for (ReportTab tab : kTabs) {
                if (reportTabId(tab) == id) {
                    // Queued, so that the click has finished before selectTab() replaces widgets.
                    // Qt drops the call if the page is destroyed first.
                    QMetaObject::invokeMethod(
                        self,
                        [self, tab] {
                            if (self)
                                self->selectTab(tab);
                        },
                        Qt::QueuedConnection);
                }
            }
        },
        QStringLiteral("reports-tab-"));
    // On a narrow window the tabs scroll sideways with their whole labels rather than shrink.
    for (ReportTab tab : kTabs) {
        if (ui::ChoiceChip* chip = m_tabRow->tab(reportTabId(tab)))
            chip->setMinimumWidth(chip->sizeHint().width());
    }
    column->addWidget(m_tabRow);

    auto* viewHolder = new QWidget();
    m_viewSlot = new QVBoxLayout(viewHolder);
    m_viewSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(viewHolder);
    column->addStretch(1);
    // No view key equals the empty string, so the next showReportBody() must create a view. That
    // branch also resets m_bars and m_adjustments, which refresh() leaves untouched when it clears
    // a body and which may still refer to views of the old one.
    m_viewKey.clear();

    area->setWidget(content);
    m_body = area;
    m_reportBody = area;
    m_bodySlot->addWidget(area, 1);
}

void ReportsScreen::showReportBody()
{
    const pos::PosSalesReport& report = *m_shownReport;
    // One report after another keeps the body (its scroll position, the focused tab, the
    // products view with its sort and category) and shows the new figures in place.
    if (!m_reportBody)
        buildReportBody();

    std::vector<QString> banner;
    // With no open checks the list stays empty and the banner line goes away. The key is constant,
    // so a new count changes the text of the existing line instead of replacing it.
    if (report.openChecks.count > 0) {
        banner.push_back(QStringLiteral("Açık adisyonlar dahil değil: ") + QString::number(report.openChecks.count) + QStringLiteral(" açık, ")
                         + core::formatKurus(report.openChecks.totalKurus) + u'.');
    }
    m_banner->sync(
        banner, [](const QString&) { return QStringLiteral("open-checks"); },
        [](const QString& text) {
            auto* line = new ui::InlineBanner(text, ui::StatusTone::info);
            line->setObjectName(QStringLiteral("reports-open-checks"));
            return line;
        },
        [](ui::InlineBanner& line, const QString& text) {
            if (line.text() != text)
                line.setText(text);
        });
    m_bannerHolder->setVisible(m_banner->count() > 0);
    const pos::PosSalesTotals& t = report.totals;
    // The last tile adds cancelled items and cancelled checks, which the workbook lists in
    // separate rows: 1500 and 4000 kuruş appear here as one amount of 5500.
    const std::array<QString, 6> values {core::formatKurus(t.netKurus),
                                         QString::number(t.checks),
                                         core::formatKurus(reportAverageCheckKurus(t)),
                                         core::formatKurus(t.discountKurus),
                                         core::formatKurus(t.complimentaryKurus),
                                         core::formatKurus(t.voidKurus + t.voidedChecksKurus)};
    for (size_t i = 0; i < values.size(); ++i) {
        if (m_figures[i]->value() != values[i])
            m_figures[i]->setValue(values[i]);
    }
    // The list holds one entry when compact and none otherwise, so the button is made once and
    // stays through later reports.
    m_bodyExport->syncText(m_compact ? std::optional<QString>(QStringLiteral("export")) : std::nullopt, [this](const QString&) -> QWidget* {
        auto* holder = new QWidget();
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(exportButton(this, m_model), 0, Qt::AlignLeft);
        line->addStretch(1);
        return holder;
    });
    m_exportHolder->setVisible(m_bodyExport->count() > 0);
    m_tabRow->setSelected(reportTabId(m_tab));

    // Cancelled checks count as content: 0 checks with 2 cancelled ones still shows the tabs'
    // views, so that the cancellations can be read.
    const bool empty = t.checks == 0 && t.voidedChecks == 0;
    const QString viewKey = empty ? QStringLiteral("empty") : reportTabId(m_tab);
    // At most one of the three pointers is set, the one made for this key, so the order of the
    // tests does not matter. Under "empty" none is set and nothing needs updating.
    if (m_viewKey == viewKey) {
        // The same view shows the next report in place: its rows are kept by what they show.
        if (m_products)
            m_products->setReport(report);
        else if (m_bars)
            m_bars->setReport(report);
        else if (m_adjustments)
            m_adjustments->setReport(report);
    } else {
        // Another tab, or the day's first checks or none: another view.
        ui::clearLayout(m_viewSlot);
        // All three are reset before one is made; a pointer left over from the former tab would
        // receive the next report in place of the visible view.
        m_products = nullptr;
        m_bars = nullptr;
        m_adjustments = nullptr;
        if (empty) {
            auto* emptyState = new ui::EmptyState(ui::Icon::barChart, QStringLiteral("Bu tarihlerde kapanan adisyon yok."));
            emptyState->setObjectName(QStringLiteral("reports-empty"));
            m_viewSlot->addWidget(emptyState);
        } else {
            switch (m_tab) {
            case ReportTab::products:
                m_products = new ProductsReport(report, !m_compact);
                m_viewSlot->addWidget(m_products);
                break;
            case ReportTab::hours:
                // Hours, waiters and payments share one view class and differ in the kind given at
                // creation. Their keys differ too, so moving from hours to waiters builds a new
                // view rather than feeding the old one.
                m_bars = new ReportBarsView(ReportBarsView::Kind::hours, report);
                m_viewSlot->addWidget(m_bars);
                break;
            case ReportTab::waiters:
                m_bars = new ReportBarsView(ReportBarsView::Kind::waiters, report);
                m_viewSlot->addWidget(m_bars);
                break;
            case ReportTab::adjustments:
                m_adjustments = new AdjustmentsReport(report);
                m_viewSlot->addWidget(m_adjustments);
                break;
            case ReportTab::payments:
                m_bars = new ReportBarsView(ReportBarsView::Kind::payments, report);
                m_viewSlot->addWidget(m_bars);
                break;
            }
        }
    }
    m_viewKey = viewKey;
}

} // namespace features::pos_reports
