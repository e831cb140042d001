/*
 * Runs the sales statement screen: a top bar for period, filters and actions above a resource area
 * that shows the loaded summary. The controls write their choices to the SalesModel; its
 * reloadKeyChanged signal starts a new load, and the resulting summary is wrapped in a ContentHost
 * that builds the SalesContent. The view's width decides the layout flags, which the top bar and
 * the host both read. Pickers, printing and export run as detached coroutines that hold the view
 * through a QPointer and test it after waiting, because the view can be closed meanwhile.
 */
#include "features/sales/sales_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/statement_words.h"
#include "domain/statements/sales_summary.h"
#include "features/sales/sales_content.h"
#include "features/sales/sales_filters.h"
#include "printing/day_end_receipt.h"
#include "printing/native_print.h"
#include "printing/receipt_printing.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/flow_layout.h"
#include "ui/status.h"
#include "ui/toasts.h"
#include "widgets/statement_kit.h"
#include "widgets/statement_period.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace features::sales {

namespace {

// The limit itself counts as wide: 900 pixels gives tables, 899 does not.
constexpr int kWideWidth = 900;

// The loader's type erased the way `ResourceView::create` does it (a plain function, so that no
// lambda object has to outlive the load).
QCoro::Task<std::any> erased(QCoro::Task<Json> load)
{
    // The task is a by-value parameter, so it lives in this coroutine's frame until the load has
    // finished. The summary is moved into the any, which avoids copying a large document.
    Json summary = co_await std::move(load);
    co_return std::any(std::move(summary));
}

} // namespace

// Holds one loaded summary and shows it in the layout the view's width asks for; a change of
// layout class builds the content again from the same summary, without reading it again.
class SalesView::ContentHost final : public QWidget {
public:
    ContentHost(SalesView* view, Json summary)
        : m_view(view)
        , m_summary(std::move(summary))
        , m_layout(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("sales-content-host"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        build();
    }

    // Called by measure() after it has stored new flags. Comparing them with the flags the content
    // was built with avoids a rebuild when its layout still fits.
    void follow()
    {
        if (m_content && m_content->compact() == m_view->m_compact && m_content->wide() == m_view->m_wide)
            return;
        build();
    }

    [[nodiscard]] SalesContent* content() const { return m_content; }

private:
    void build()
    {
        // A value of -1 marks the first build of this host. On a rebuild the offset has to be read
        // before the old content is dropped, since the scroll bar belongs to that content.
        int scroll = -1;
        if (m_content) {
            scroll = m_content->scrollArea()->verticalScrollBar()->value();
            ui::dropWidget(m_content);
        }
        SalesView* view = m_view;
        const QPointer<SalesView> guard(view);
        SalesContentActions actions;
        actions.openDay = [guard](const Json& day) {
            if (guard)
                guard->openDay(day);
        };
        actions.openOrder = [guard](const Json& order) {
            if (guard)
                guard->openOrder(order);
        };
        actions.printDayEnd = [guard](const Json& summary) {
            if (guard)
                guard->printDayEnd(summary);
        };
        // Without a printing service the content is told that it cannot print; printDayEnd()
        // checks for the service again.
        actions.canPrint = view->m_receipts != nullptr;
        m_content = new SalesContent(m_summary, *view->m_model, view->m_compact, view->m_wide, actions, this);
        m_layout->addWidget(m_content);

        // The same selection read again (a refresh, an order event) keeps its place on screen.
        const QString selection = view->selectionKey();
        // A new load creates a new host, which has no earlier content to ask. The position then
        // comes from the view, which outlives the hosts, but only if it was recorded under the
        // same restaurant and query; another selection starts at the top.
        if (scroll < 0 && view->m_scrollSelection == selection)
            scroll = view->m_scrollValue;
        QScrollBar* bar = m_content->scrollArea()->verticalScrollBar();
        if (scroll > 0) {
            // The new scroll bar has no range until the content is laid out, and setValue would be
            // clamped. The handler therefore waits for a range that reaches the target: for 600, a
            // maximum of 400 is skipped, and at 900 the value is set and the handler removed so
            // that it does not fight later scrolling. The connection sits in a shared pointer
            // because the lambda needs the handle that connect returns only after the lambda
            // exists.
            auto restore = std::make_shared<QMetaObject::Connection>();
            *restore = connect(bar, &QScrollBar::rangeChanged, bar, [bar, scroll, restore](int, int max) {
                if (max >= scroll) {
                    bar->setValue(scroll);
                    disconnect(*restore);
                }
            });
        }
        // Records the position under the selection read at build time, not the one current while
        // scrolling. If the model has already moved on, the offset of the old content is not
        // credited to the new selection.
        connect(bar, &QScrollBar::valueChanged, this, [guard, selection](int value) {
            if (!guard)
                return;
            guard->m_scrollSelection = selection;
            guard->m_scrollValue = value;
        });
    }

    SalesView* m_view;
    Json m_summary;
    QVBoxLayout* m_layout;
    QPointer<SalesContent> m_content;
};

// The order matters: the first buildTopBar() call appends the bar to the empty layout, so it must
// come before the spacing and the resource area. At that point the width is not yet known; the
// first measure() builds the bar again for the real width.
SalesView::SalesView(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, OrderOpener openOrder, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_receipts(receipts)
    , m_openOrder(std::move(openOrder))
    , m_model(new domain::SalesModel(workspace, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("statement-sales"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    buildTopBar();
    m_layout->addSpacing(12);

    domain::SalesModel* model = m_model;
    const QPointer<SalesView> self(this);
    // The builder can be called when a load ends, so it checks the view first and returns an empty
    // widget if the view is gone. The reload key is handed over together with the loader it
    // belongs to.
    m_resource = ui::ResourceView::create<Json>([model]() { return model->load(); },
                                                [self](const Json& summary, ui::ResourceView::Reload) -> QWidget* {
                                                    if (!self)
                                                        return new QWidget;
                                                    return self->buildContent(summary);
                                                },
                                                QVariant(model->reloadKey()), this);
    m_resource->setObjectName(QStringLiteral("sales-resource"));
    m_layout->addWidget(m_resource, 1);

    // The loader and the new key are replaced together, so the resource area can tell this load
    // from the previous one. Filter, period and refresh actions need no load call of their own.
    connect(m_model, &domain::SalesModel::reloadKeyChanged, this, [this] {
        domain::SalesModel* current = m_model;
        m_resource->update([current] { return erased(current->load()); }, QVariant(m_model->reloadKey()));
    });
    connect(m_model, &domain::SalesModel::changed, this, [this] { updateTopBar(); });
    connect(m_model, &domain::SalesModel::loadMoreFailed, this,
            [this](const QString& message) { ui::showToast(this, message, ui::StatusTone::danger); });
}

SalesView::~SalesView() = default;

// Returns null when the resource area currently shows something other than a ContentHost. The cast
// is dynamic_cast because ContentHost has no Q_OBJECT macro, which qobject_cast would require.
SalesContent* SalesView::content() const
{
    auto* host = dynamic_cast<ContentHost*>(m_resource ? m_resource->content() : nullptr);
    return host ? host->content() : nullptr;
}

QWidget* SalesView::buildContent(const Json& summary)
{
    return new ContentHost(this, summary);
}

// Identifies what is being looked at, for remembering the scroll position. The restaurant is part
// of it, so the same query in two restaurants does not share a position.
QString SalesView::selectionKey() const
{
    return m_model->restaurantId() + u'|' + m_model->query();
}

void SalesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    measure();
}

void SalesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    measure();
}

// Called on show and on each resize, so it returns early unless a layout class has changed or
// nothing was measured yet. The flags must be stored before buildTopBar() and follow(), as both
// read them from the view.
void SalesView::measure()
{
    const int available = width();
    const bool compact = widgets::statementCompact(this, available);
    const bool wide = available >= kWideWidth;
    if (m_measured && compact == m_compact && wide == m_wide)
        return;
    // The bar has a compact and a regular form but no separate wide one. Shrinking from 1000 to
    // 850 pixels without becoming compact thus keeps the bar and rebuilds just the content.
    const bool topBarChanges = !m_measured || compact != m_compact;
    m_measured = true;
    m_compact = compact;
    m_wide = wide;
    if (topBarChanges)
        buildTopBar();
    if (auto* host = dynamic_cast<ContentHost*>(m_resource ? m_resource->content() : nullptr))
        host->follow();
}

// Builds the bar for the current m_compact and swaps it for the old one. Controls of the other
// form are set to null, which is how updateTopBar() knows what to fill in; a pointer left set
// would refer to a button of the discarded bar.
void SalesView::buildTopBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("sales-top-bar"));
    const QPointer<SalesView> self(this);
    domain::SalesModel* model = m_model;

    m_chips = new widgets::StatementPeriodChips(
        QStringLiteral("sales-period-"), model->period(), model->customRange(), widgets::statementPeriodOptions(false),
        [model](const QString& code) { model->setPeriod(code); },
        [self] {
            if (self)
                self->pickCustom();
        });
    // Remembers what the chips were created with, so the updateTopBar() call at the end does not
    // set the same period again.
    m_chipsPeriod = model->period();
    m_chipsRange = model->customRange();

    if (m_compact) {
        auto* column = new QVBoxLayout(bar);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(m_chips);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        m_filter = new ui::AppButton(
            QStringLiteral("Filtre"),
            [self] {
                if (self)
                    self->openFilterSheet();
            },
            ui::ButtonTone::secondary);
        m_filter->setObjectName(QStringLiteral("sales-filter"));
        m_filter->setLeadingIcon(ui::Icon::tune);
        row->addWidget(m_filter);
        row->addStretch(1);
        // Starts empty; updateTopBar() supplies the entries, since the Excel entry depends on
        // whether an export is running.
        m_more = new widgets::StatementOverflowMenu({}, QStringLiteral("sales-more-actions"));
        row->addWidget(m_more);
        column->addLayout(row);
        m_channelFilter = nullptr;
        m_paymentFilter = nullptr;
        m_excel = nullptr;
    } else {
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* group = new QWidget;
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The group holds a flow of chips and buttons whose height depends on the width it gets,
        // and the policy says so to the surrounding row.
        policy.setHeightForWidth(true);
        group->setSizePolicy(policy);
        auto* flow = new ui::FlowLayout(group, 12, 8);
        flow->addWidget(m_chips);
        m_channelFilter = new ui::AppButton(
            {},
            [self] {
                if (self)
                    self->pickFilter(true);
            },
            ui::ButtonTone::secondary);
        m_channelFilter->setObjectName(QStringLiteral("sales-filter-platform"));
        m_channelFilter->setButtonSize(ui::ButtonSize::small);
        m_channelFilter->setLeadingIcon(ui::Icon::storefront);
        flow->addWidget(m_channelFilter);
        m_paymentFilter = new ui::AppButton(
            {},
            [self] {
                if (self)
                    self->pickFilter(false);
            },
            ui::ButtonTone::secondary);
        m_paymentFilter->setObjectName(QStringLiteral("sales-filter-payment"));
        m_paymentFilter->setButtonSize(ui::ButtonSize::small);
        m_paymentFilter->setLeadingIcon(ui::Icon::payments);
        flow->addWidget(m_paymentFilter);
        row->addWidget(group, 1);
        row->addSpacing(12);
        auto* refresh = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), [model] { model->refresh(); });
        refresh->setObjectName(QStringLiteral("sales-refresh"));
        refresh->setAccessibleName(QStringLiteral("Yenile"));
        refresh->setIconSize(18);
        // Aligned to the top so that the button stays level with the first line when the filter
        // group grows taller.
        row->addWidget(refresh, 0, Qt::AlignTop);
        row->addSpacing(8);
        m_excel = new ui::AppButton(QStringLiteral("Excel indir"), [self] {
            if (self)
                self->excel();
        });
        m_excel->setObjectName(QStringLiteral("sales-excel"));
        m_excel->setLeadingIcon(ui::Icon::table);
        row->addWidget(m_excel, 0, Qt::AlignTop);
        m_filter = nullptr;
        m_more = nullptr;
    }

    if (m_topBar) {
        // replaceWidget puts the new bar in the old one's place and returns the old layout item,
        // which the caller owns; deleting it does not delete the widget.
        delete m_layout->replaceWidget(m_topBar, bar);
        // Later, not now: the swap may come from a click inside the old bar.
        m_topBar->hide();
        // Both bars carry the same object name, so detaching the old one at once keeps a search
        // among the view's children from finding it before it is deleted.
        m_topBar->setParent(nullptr);
        m_topBar->deleteLater();
    } else {
        m_layout->addWidget(bar);
    }
    m_topBar = bar;
    updateTopBar();
}

void SalesView::updateTopBar()
{
    domain::SalesModel* model = m_model;
    // This method runs on each change of the model, busy flags included, so the chips are touched
    // only when the period or range really differs from what they show.
    if (m_chips && (m_chipsPeriod != model->period() || m_chipsRange != model->customRange())) {
        m_chipsPeriod = model->period();
        m_chipsRange = model->customRange();
        m_chips->setCurrent(model->period(), model->customRange());
    }
    if (m_channelFilter)
        m_channelFilter->setLabel(domain::salesFilterLabel(QStringLiteral("Kanal"), model->sources(), domain::channelLabel));
    if (m_paymentFilter)
        m_paymentFilter->setLabel(domain::salesFilterLabel(QStringLiteral("Ödeme tipi"), model->paymentGroups(), domain::paymentGroupLabel));
    if (m_excel)
        m_excel->setLoading(model->exporting());
    if (m_filter) {
        // A count of zero gives the plain word, a count of 2 gives "Filtre (2)".
        const int count = model->filterCount();
        m_filter->setLabel(count > 0 ? QStringLiteral("Filtre (") + QString::number(count) + u')' : QStringLiteral("Filtre"));
    }
    if (m_more) {
        const QPointer<SalesView> self(this);
        // Stays empty during an export, so the menu entry is listed without an action. The regular
        // bar shows the same state as a loading button.
        std::function<void()> excelAction;
        if (!model->exporting()) {
            excelAction = [self] {
                if (self)
                    self->excel();
            };
        }
        m_more->setActions({
            {QStringLiteral("refresh"), QStringLiteral("Yenile"), ui::Icon::refresh, [model] { model->refresh(); }},
            {QStringLiteral("excel"), QStringLiteral("Excel indir"), ui::Icon::table, excelAction},
        });
    }
}

// --- steps -----------------------------------------------------------------------------------

void SalesView::pickCustom()
{
    core::fireAndForget(runPickCustom(QPointer<SalesView>(this), m_model->customRange()), QStringLiteral("sales range"));
}

// Opens the picker with the present custom range, if there is one. A cancelled picker changes
// nothing, and a range that salesRangeProblem() objects to ends in a toast, so the model keeps its
// former period in both cases.
QCoro::Task<> SalesView::runPickCustom(QPointer<SalesView> self, std::optional<domain::DayRange> current)
{
    auto picking = widgets::pickStatementRange(self, current);
    const std::optional<domain::DayRange> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    const domain::DayRange range = *chosen;
    if (const auto problem = domain::salesRangeProblem(range)) {
        ui::showToast(self, *problem, ui::StatusTone::danger);
        co_return;
    }
    self->m_model->setPeriod(QStringLiteral("CUSTOM"), range);
}

// Narrows the whole screen to the tapped day by setting a custom range whose first and last day
// are the same. A row without a readable day is ignored.
void SalesView::openDay(const Json& dayRow)
{
    const auto day = domain::salesDayOf(core::textAt(dayRow, "day"));
    if (!day)
        return;
    m_model->setPeriod(QStringLiteral("CUSTOM"), domain::DayRange {*day, *day});
}

// Translates a summary row into the order shape the opener receives. The amount changes its key
// from amountKurus to orderAmountKurus, and the restaurant comes from the model and not from the
// row. Without an opener the tap does nothing.
void SalesView::openOrder(const Json& orderRow)
{
    if (!m_openOrder)
        return;
    Json order = Json::object();
    order["id"] = core::textAt(orderRow, "id").toStdString();
    order["restaurantId"] = m_model->restaurantId().toStdString();
    order["displayCode"] = core::textAt(orderRow, "displayCode").toStdString();
    order["status"] = core::textAt(orderRow, "status").toStdString();
    order["source"] = core::textAt(orderRow, "source").toStdString();
    order["createdAt"] = core::textAt(orderRow, "createdAt").toStdString();
    order["orderAmountKurus"] = core::integerAt(orderRow, "amountKurus");
    m_openOrder(this, order);
}

// The flag is set before the coroutine starts, so a second tap during printing is ignored.
// runPrint() clears it when the job has ended, whether it succeeded or failed.
void SalesView::printDayEnd(const Json& summary)
{
    if (!m_receipts || m_model->printingDayEnd())
        return;
    m_model->setPrintingDayEnd(true);
    core::fireAndForget(runPrint(QPointer<SalesView>(this), summary), QStringLiteral("day-end print"));
}

// Holds its own copy of the summary, because the content that supplied it may be rebuilt while the
// printer is working. The name falls back from the summary to the workspace and then to a fixed
// text, so the receipt header is not blank.
QCoro::Task<> SalesView::runPrint(QPointer<SalesView> self, Json summary)
{
    if (!self)
        co_return;
    QString name = core::textAt(summary, "restaurantName");
    if (name.isEmpty())
        name = self->m_workspace.restaurant().name;
    if (name.isEmpty())
        name = QStringLiteral("Divavuda");
    // The receipt and the job name are complete before the first wait. Filters changed during
    // printing therefore do not affect this job.
    const printing::ReceiptLines lines = printing::dayEndReceipt(summary, self->m_model->filterWords(), name);
    const QString job = QStringLiteral("Gün Sonu ") + core::textAt(core::objAt(summary, "range"), "fromDate");
    QPointer<printing::ReceiptPrinting> service = self->m_receipts;
    std::optional<QString> failure;
    try {
        // A service that has gone is turned into an exception, so it takes the same path to the
        // user as a failed print.
        if (!service)
            throw core::ApiException(core::apiText::somethingWrong);
        auto printingTask = service->printReport(lines, job);
        co_await std::move(printingTask);
    } catch (...) {
        // Reported before the view is tested, so a failure is recorded even if the screen was
        // closed; only the toast needs the view.
        failure = core::reportFailure(u"day-end report print");
    }
    if (!self)
        co_return;
    if (failure)
        ui::showToast(self, *failure, ui::StatusTone::danger);
    else
        ui::showToast(self, QStringLiteral("Gün sonu yazdırıldı"), ui::StatusTone::success);
    self->m_model->setPrintingDayEnd(false);
}

// The request body is built here, at the moment of the tap, so the file matches the selection the
// user saw. The exporting flag turns away further taps until runExcel() clears it.
void SalesView::excel()
{
    if (m_model->exporting())
        return;
    m_model->setExporting(true);
    core::fireAndForget(runExcel(QPointer<SalesView>(this), m_model->excelBody()), QStringLiteral("sales excel"));
}

QCoro::Task<> SalesView::runExcel(QPointer<SalesView> self, Json body)
{
    // Reading through self without a test is fine here: a QCoro task starts running at the call,
    // so the view that called excel() still exists. After the wait it has to be tested.
    auto exporting = widgets::openStatementExcel(self, self->m_workspace.api(), std::move(body));
    co_await std::move(exporting);
    if (self)
        self->m_model->setExporting(false);
}

void SalesView::pickFilter(bool channels)
{
    core::fireAndForget(runFilter(QPointer<SalesView>(this), channels), QStringLiteral("sales filter"));
}

// One routine serves both filters of the regular bar; the flag selects the choices and labels for
// the dialog and later the setter. An empty list is passed on and removes the filter, while
// nullopt, from a dialog closed without applying, leaves it as it was.
QCoro::Task<> SalesView::runFilter(QPointer<SalesView> self, bool channels)
{
    domain::SalesModel* model = self->m_model;
    auto picking = channels ? pickSalesFilter(self, QStringLiteral("Kanal"), QStringLiteral("sales-filter-"), domain::StatementWords::channels(),
                                              model->sources(), domain::channelLabel)
                            : pickSalesFilter(self, QStringLiteral("Ödeme tipi"), QStringLiteral("sales-filter-"),
                                              domain::StatementWords::paymentGroups(), model->paymentGroups(), domain::paymentGroupLabel);
    const std::optional<QStringList> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    if (channels)
        self->m_model->setSources(*chosen);
    else
        self->m_model->setPaymentGroups(*chosen);
}

void SalesView::openFilterSheet()
{
    core::fireAndForget(runSheet(QPointer<SalesView>(this)), QStringLiteral("sales filter sheet"));
}

// The compact form edits both filters in one sheet, so they go to the model in a single
// setFilters() call and not one after the other. A dismissed sheet leaves both untouched.
QCoro::Task<> SalesView::runSheet(QPointer<SalesView> self)
{
    auto opening = openSalesFilterSheet(self, self->m_model->sources(), self->m_model->paymentGroups());
    const auto chosen = co_await std::move(opening);
    if (!self || !chosen)
        co_return;
    self->m_model->setFilters(chosen->first, chosen->second);
}

} // namespace features::sales
