/*
 * Shows a restaurant's service-fee statement for a chosen period: a control bar above a stack that
 * holds the loading view, an error line or the content. A new period or a refresh goes through
 * load(), which compares a content key, clears the old outcome and starts a request. The answer is
 * kept in m_statement and drawn by buildContent(), with fillOrders() adding the deliveries in
 * steps. Coroutines hold the view by QPointer and check it after waiting, and a generation number
 * drops outdated answers. Resizing redraws from the stored statement without a new request.
 */
#include "features/service_fees/service_fees_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_site.h"
#include "domain/service_fees/service_fee_statement.h"
#include "features/service_fees/service_fees_parts.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace features::service_fees {

namespace {

// Deliveries are added this many at a time, so a long statement does not create all its row
// widgets at once.
constexpr int kRowsStep = 200;
// Width in pixels from which deliveries are laid out as a table: 860 gives columns, 859 gives
// two-line rows. The fixed columns need 590 and the five gaps between the six columns 40, and what
// is left goes to the channel column.
constexpr int kWideTable = 860;

// Makes one table cell, for the header and the rows alike. A width of 0 sets no fixed width, so
// the cell can grow with the stretch its caller gives it.
QLabel* cell(const QString& text, const QFont& font, const QColor& colour, int width, bool end, QWidget* parent)
{
    auto* label = ui::plainLabel(text, font, colour, parent);
    if (width > 0)
        label->setFixedWidth(width);
    label->setAlignment((end ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
    return line;
}

} // namespace

// The order matters: load() switches m_stack to m_loading, so both must exist before it is called
// at the end. The first request therefore starts during construction, before the widget has been
// shown.
ServiceFeesView::ServiceFeesView(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("service-fees"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    buildControls();
    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_loading = new ui::VelmoraLoadingView(64, body);
    m_loading->setObjectName(QStringLiteral("fees-loading"));
    m_stack->addWidget(m_loading);
    m_column->addWidget(body, 1);
    load();
}

QString ServiceFeesView::query() const
{
    return widgets::statementQuery(m_period, m_range);
}

// Identifies one load: restaurant, period query and reload counter joined by '|'. If one of the
// three changes, load() fetches again; if none does, load() returns at once.
QString ServiceFeesView::contentKey() const
{
    return m_workspace.restaurantId() + u'|' + query() + u'|' + QString::number(m_reloadCounter);
}

// A width of 0 is replaced by 1024 so that the choice is not made from an empty size.
bool ServiceFeesView::compact() const
{
    return widgets::statementCompact(this, width() > 0 ? width() : 1024);
}

bool ServiceFeesView::wideTable() const
{
    return width() >= kWideTable;
}

// Replaces the whole bar instead of updating it, since its parts depend on the period, the range,
// the export state and the width. Callers must set those members first and then call this.
void ServiceFeesView::buildControls()
{
    if (m_controls) {
        m_column->removeWidget(m_controls);
        ui::dropWidget(m_controls);
    }
    // The callbacks below are kept by child widgets, so they capture a guarded pointer and do
    // nothing once the view is gone.
    const QPointer<ServiceFeesView> self(this);
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("fees-controls"));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* chips = new widgets::StatementPeriodChips(
        QStringLiteral("fees-period-"), m_period, m_range, widgets::statementPeriodOptions(true),
        [self](const QString& code) {
            if (self)
                self->selectPeriod(code);
        },
        [self] {
            if (self)
                self->pickCustom();
        },
        m_controls);
    row->addWidget(chips, 1);
    // Refresh and export are defined once and used by both forms of the bar, the overflow menu and
    // the separate buttons.
    const std::function<void()> refresh = [self] {
        if (self)
            self->reload();
    };
    const std::function<void()> excel = [self] {
        if (self)
            self->excel();
    };
    // While an export runs, the menu gets an empty function for Excel, which shows the entry
    // disabled; the wide form shows the same state as loading on its button.
    if (compact()) {
        row->addWidget(fees::overflowMenu(
            QStringLiteral("statement-more"),
            {{QStringLiteral("refresh"), QStringLiteral("Yenile"), ui::Icon::refresh, refresh},
             {QStringLiteral("excel"), QStringLiteral("Excel indir"), ui::Icon::table, m_exporting ? std::function<void()>() : excel}},
            m_controls));
    } else {
        auto* reloadButton = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), refresh, m_controls);
        reloadButton->setObjectName(QStringLiteral("fees-refresh"));
        reloadButton->setAccessibleName(QStringLiteral("Yenile"));
        row->addWidget(reloadButton);
        auto* excelButton = new ui::AppButton(QStringLiteral("Excel indir"), excel, ui::ButtonTone::primary, m_controls);
        excelButton->setObjectName(QStringLiteral("fees-excel"));
        excelButton->setLeadingIcon(ui::Icon::table);
        excelButton->setLoading(m_exporting);
        row->addWidget(excelButton);
    }
    // Index 0 puts the new bar back above the body, which is already in the column on later
    // rebuilds.
    m_column->insertWidget(0, m_controls);
    // Remembered so that resizeEvent() rebuilds the bar only when the compact state really
    // changes.
    m_controlsCompact = compact();
}

// Choosing the current period again does nothing; reload() is the way to fetch it anew. m_range is
// left alone, so pickCustom() can still start from the last chosen range.
void ServiceFeesView::selectPeriod(const QString& code)
{
    if (code == m_period)
        return;
    m_period = code;
    buildControls();
    load();
}

void ServiceFeesView::pickCustom()
{
    core::fireAndForget(runPick(QPointer<ServiceFeesView>(this)), QStringLiteral("fees range"));
}

// Static, with the view passed as a QPointer, because the view may be destroyed while the dialog
// is open. A dismissed dialog gives no range and leaves period and content unchanged. Range and
// period are both set before the controls and the query read them. Choosing the same custom range
// again gives the same content key, so no request follows.
QCoro::Task<> ServiceFeesView::runPick(QPointer<ServiceFeesView> self)
{
    const std::optional<domain::DayRange> chosen = co_await widgets::pickStatementRange(self, self->m_range);
    if (!self || !chosen)
        co_return;
    self->m_range = chosen;
    self->m_period = QStringLiteral("CUSTOM");
    self->buildControls();
    self->load();
}

// Raising the counter changes the content key although the selection is the same; without it
// load() would return early.
void ServiceFeesView::reload()
{
    ++m_reloadCounter;
    load();
}

// Starts one export at a time: calls made while m_exporting is set are ignored. The flag is set
// before the controls are rebuilt so that they show the busy state.
void ServiceFeesView::excel()
{
    if (m_exporting)
        return;
    m_exporting = true;
    buildControls();
    std::optional<std::pair<QDate, QDate>> range;
    if (m_range)
        range = std::make_pair(m_range->first, m_range->last);
    // The request body is built here, before the coroutine runs, so changing the period during an
    // export does not alter what is exported.
    core::fireAndForget(runExcel(QPointer<ServiceFeesView>(this), domain::serviceFeesExportBody(m_workspace.restaurantId(), m_period, range)),
                        QStringLiteral("fees excel"));
}

// Clears the busy flag once the export call has finished and rebuilds the bar so that Excel can be
// chosen again. The view is checked first because it may have closed in the meantime.
QCoro::Task<> ServiceFeesView::runExcel(QPointer<ServiceFeesView> self, Json body)
{
    co_await widgets::openStatementExcel(self, self->m_workspace.api(), std::move(body));
    if (!self)
        co_return;
    self->m_exporting = false;
    self->buildControls();
}

void ServiceFeesView::load()
{
    const QString key = contentKey();
    if (key == m_loadedKey)
        return;
    // Recorded before the answer arrives, so a second call for the same selection does not send a
    // second request.
    m_loadedKey = key;
    // With the statement gone, a resize during loading redraws no content, and fillOrders()
    // returns early.
    m_statement.reset();
    ui::dropWidget(m_failed);
    ui::dropWidget(m_content);
    m_stack->setCurrentWidget(m_loading);
    // Numbers this load so that a late answer can be recognised. If load 4 is still waiting when
    // load 5 starts, the answer to 4 finds m_generation at 5 and is dropped.
    const quint64 generation = ++m_generation;
    core::fireAndForget(runLoad(QPointer<ServiceFeesView>(this), generation, domain::serviceFeesPath(m_workspace.restaurantId(), query())),
                        QStringLiteral("fees load"));
}

// Success and failure are both carried past the wait in local variables, so one check of view and
// generation covers them. A failed load that has been superseded is thus neither shown nor passed
// to reportFailure().
QCoro::Task<> ServiceFeesView::runLoad(QPointer<ServiceFeesView> self, quint64 generation, QString path)
{
    cloud::Api& api = self->m_workspace.api();
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await api.request(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the newest load may show its outcome.
    if (!self || generation != self->m_generation)
        co_return;
    if (!answer) {
        // The retry must go through reload(): m_loadedKey already holds the key of the failed
        // load, so calling load() directly would do nothing.
        auto* error = new ui::ErrorLine(
            core::reportFailure(u"service fees read", failure),
            [self] {
                if (self)
                    self->reload();
            },
            true);
        error->setObjectName(QStringLiteral("fees-error"));
        self->m_failed = error;
        self->m_stack->addWidget(error);
        self->m_stack->setCurrentWidget(error);
        co_return;
    }
    // Stored before buildContent(), which reads the member and returns at once when it is empty.
    self->m_statement = core::obj(*answer);
    self->buildContent();
}

// Draws the whole content from m_statement, both after a load and when a resize changes the
// layout. It sends no request, so it can be run again at any time while a statement is held.
void ServiceFeesView::buildContent()
{
    if (!m_statement)
        return;
    const Json& statement = *m_statement;
    // A newly loaded statement starts again at the first 200 deliveries. A redraw of the same one
    // keeps m_rowsShown, so a list already opened to 400 rows stays that long after a resize.
    if (m_shownKey != m_loadedKey) {
        m_shownKey = m_loadedKey;
        m_rowsShown = kRowsStep;
    }
    QPointer<QScrollArea> old = m_content;
    // Read before the old area is dropped; without an old area the value is 0 and nothing is
    // restored at the end.
    const int scroll = old && old->verticalScrollBar() ? old->verticalScrollBar()->value() : 0;
    ui::dropWidget(old);
    const bool isCompact = compact();
    // These two record the layout being built. resizeEvent() compares against them, and
    // fillOrders() uses m_builtWide so that rows added later match the header.
    m_builtCompact = isCompact;
    m_builtWide = wideTable();

    auto* scrollArea = new QScrollArea();
    scrollArea->setObjectName(QStringLiteral("fees-content"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    // The bottom margin is the tab bar inset plus 16, so an inset of 50 leaves 66 below the last
    // card.
    column->setContentsMargins(0, 0, 0, ui::TabBarInset::of(this) + 16);
    column->setSpacing(12);

    const Json totals = core::objAt(statement, "totals");
    // Shown only as a caption on the total tile, and only when it is not zero; negative
    // corrections appear too.
    const qint64 correction = core::integerAt(totals, "correctionKurus");
    column->addWidget(fees::tiles(
        {{QStringLiteral("fees-tile-deliveries"), QStringLiteral("Teslimat"), QString::number(core::integerAt(totals, "deliveryCount")),
          QStringLiteral("Merkezin kuryesiyle")},
         {QStringLiteral("fees-tile-service"), QStringLiteral("Hizmet bedeli"),
          domain::formatOrderSiteMoney(core::integerAt(totals, "serviceFeeKurus")), QString()},
         {QStringLiteral("fees-tile-returns"), QStringLiteral("İade bedeli"), domain::formatOrderSiteMoney(core::integerAt(totals, "returnFeeKurus")),
          QString::number(core::integerAt(totals, "returnCount")) + QStringLiteral(" paket")},
         {QStringLiteral("fees-tile-total"), QStringLiteral("Dönem toplamı"), domain::formatOrderSiteMoney(core::integerAt(totals, "totalKurus")),
          correction != 0 ? QStringLiteral("Düzeltme dahil: ") + domain::formatOrderSiteMoney(correction) : QString()}},
        isCompact, inner));

    auto* tariff = fees::mutedText(domain::serviceFeeTariffLine(statement), QStringLiteral("fees-tariff"), inner);
    tariff->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(tariff);
    column->addWidget(fees::mutedText(domain::serviceFeeNotBilledLine(statement), QStringLiteral("fees-not-billed"), inner));

    // Distance bands and channels: side by side with equal widths, or stacked when compact.
    auto* bandsBody = new QWidget();
    // The body has no parent yet because it is handed to a card further down, once its lines are
    // complete.
    auto* bandsColumn = new QVBoxLayout(bandsBody);
    bandsColumn->setContentsMargins(0, 0, 0, 0);
    bandsColumn->setSpacing(0);
    const std::vector<Json> bands = core::rowsAt(statement, "byBand");
    for (const Json& band : bands) {
        // The label reads like "band · 12 paket × unit fee", but the amount on the right is the
        // statement's own serviceFeeKurus; it is not multiplied out here.
        bandsColumn->addWidget(fees::amountLine(QStringLiteral("fees-band-") + core::textAt(band, "key"),
                                                core::textAt(band, "label") + QStringLiteral(" · ") + QString::number(core::integerAt(band, "count"))
                                                    + QStringLiteral(" paket × ")
                                                    + domain::formatOrderSiteMoney(core::integerAt(band, "unitFeeKurus")),
                                                core::integerAt(band, "serviceFeeKurus"), {}, bandsBody));
    }
    if (bands.empty())
        bandsColumn->addWidget(fees::mutedText(QStringLiteral("Teslimat yok."), {}, bandsBody));
    // Keeps the lines at the top when the card beside this one is taller.
    bandsColumn->addStretch(1);
    auto* channelsBody = new QWidget();
    auto* channelsColumn = new QVBoxLayout(channelsBody);
    channelsColumn->setContentsMargins(0, 0, 0, 0);
    channelsColumn->setSpacing(0);
    const std::vector<Json> channels = core::rowsAt(statement, "byChannel");
    for (const Json& channel : channels) {
        // Channels show totalKurus, whereas the distance bands above show serviceFeeKurus, so the
        // two cards need not add up to the same sum.
        channelsColumn->addWidget(fees::amountLine(QStringLiteral("fees-channel-") + core::textAt(channel, "source"),
                                                   core::textAt(channel, "label") + QStringLiteral(" · ")
                                                       + QString::number(core::integerAt(channel, "deliveryCount")) + QStringLiteral(" teslimat"),
                                                   core::integerAt(channel, "totalKurus"), {}, channelsBody));
    }
    if (channels.empty())
        channelsColumn->addWidget(fees::mutedText(QStringLiteral("Teslimat yok."), {}, channelsBody));
    channelsColumn->addStretch(1);
    auto* pair = new QWidget(inner);
    // The cast gives both branches of the conditional a common type; the two layout classes are
    // siblings and would not convert to each other.
    QBoxLayout* pairLayout = isCompact ? static_cast<QBoxLayout*>(new QVBoxLayout(pair)) : new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(12);
    pairLayout->addWidget(fees::card(QStringLiteral("fees-bands"), QStringLiteral("Mesafeye göre"), bandsBody, pair), 1);
    pairLayout->addWidget(fees::card(QStringLiteral("fees-channels"), QStringLiteral("Kanala göre"), channelsBody, pair), 1);
    column->addWidget(pair);

    const std::vector<Json> days = core::rowsAt(statement, "byDay");
    // The daily card appears from two days on; with a single row or none it is left out.
    if (days.size() >= 2) {
        auto* daysBody = new QWidget();
        auto* daysColumn = new QVBoxLayout(daysBody);
        daysColumn->setContentsMargins(0, 0, 0, 0);
        daysColumn->setSpacing(0);
        for (const Json& day : days) {
            const QString dayText = core::textAt(day, "day");
            // A day with return fees gets a muted second line under its label; at zero the detail
            // is empty and amountLine() adds none.
            const qint64 returns = core::integerAt(day, "returnFeeKurus");
            daysColumn->addWidget(fees::amountLine(QStringLiteral("fees-day-") + dayText,
                                                   domain::serviceFeeDayText(dayText) + QStringLiteral(" · ")
                                                       + QString::number(core::integerAt(day, "deliveryCount")) + QStringLiteral(" teslimat"),
                                                   core::integerAt(day, "totalKurus"),
                                                   returns != 0 ? QStringLiteral("İade bedeli ") + domain::formatOrderSiteMoney(returns) : QString(),
                                                   daysBody));
        }
        column->addWidget(fees::card(QStringLiteral("fees-days"), QStringLiteral("Günlere göre"), daysBody, inner));
    }

    m_ordersHost = new QWidget();
    auto* ordersOuter = new QVBoxLayout(m_ordersHost);
    ordersOuter->setContentsMargins(0, 0, 0, 0);
    ordersOuter->setSpacing(0);
    const std::vector<Json> orders = core::rowsAt(statement, "orders");
    // Without deliveries a text takes the place of the header. The empty column below is still
    // created, so fillOrders() can run and simply adds nothing.
    if (orders.empty()) {
        ordersOuter->addWidget(
            fees::mutedText(QStringLiteral("Bu dönemde ücretlendirilen teslimat yok."), QStringLiteral("fees-orders-empty"), m_ordersHost));
    } else if (m_builtWide) {
        auto* header = new QWidget(m_ordersHost);
        header->setObjectName(QStringLiteral("fees-orders-header"));
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 6);
        headerRow->setSpacing(8);
        QFont headerFont = ui::appFont(11, QFont::Bold);
        headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        // These widths, their order and the spacing of 8 must match the cells in fillOrders(), or
        // headings and values no longer line up.
        headerRow->addWidget(cell(QStringLiteral("Saat"), headerFont, ui::palette::muted, 160, false, header));
        headerRow->addWidget(cell(QStringLiteral("Sipariş"), headerFont, ui::palette::muted, 90, false, header));
        headerRow->addWidget(cell(QStringLiteral("Kanal"), headerFont, ui::palette::muted, 0, false, header), 1);
        headerRow->addWidget(cell(QStringLiteral("Mesafe"), headerFont, ui::palette::muted, 110, false, header));
        headerRow->addWidget(cell(QStringLiteral("Hizmet bedeli"), headerFont, ui::palette::muted, 120, true, header));
        headerRow->addWidget(cell(QStringLiteral("İade bedeli"), headerFont, ui::palette::muted, 110, true, header));
        ordersOuter->addWidget(header);
        ordersOuter->addWidget(divider(m_ordersHost));
    }
    m_ordersColumn = new QVBoxLayout();
    m_ordersColumn->setContentsMargins(0, 0, 0, 0);
    m_ordersColumn->setSpacing(0);
    ordersOuter->addLayout(m_ordersColumn);
    // The count belongs to the column just created. Keeping the old value would make fillOrders()
    // skip the first rows.
    m_ordersFilled = 0;
    column->addWidget(fees::card(QStringLiteral("fees-orders"), QStringLiteral("Teslimatlar"), m_ordersHost, inner));
    column->addStretch(1);
    scrollArea->setWidget(inner);
    scrollArea->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    m_content = scrollArea;
    m_stack->addWidget(scrollArea);
    m_stack->setCurrentWidget(scrollArea);
    // Runs after m_ordersHost, m_ordersColumn and the count have been set for this build, since it
    // depends on all three.
    fillOrders();
    if (scroll > 0)
        scrollArea->verticalScrollBar()->setValue(scroll);
}

// Appends only the rows that are not there yet, from m_ordersFilled up to the current limit, so
// showing more leaves existing rows in place. The button for the remainder is removed first and
// added again last, which keeps it below the new rows.
void ServiceFeesView::fillOrders()
{
    if (!m_statement || !m_ordersColumn)
        return;
    const std::vector<Json> orders = core::rowsAt(*m_statement, "orders");
    // The "more" button is the last item; it is taken out while rows are added.
    if (QWidget* more = m_ordersHost->findChild<QWidget*>(QStringLiteral("fees-more"))) {
        m_ordersColumn->removeWidget(more);
        ui::dropWidget(more);
    }
    const int shown = std::min<int>(m_rowsShown, int(orders.size()));
    const QFont body = ui::appFont(13);
    // Tabular figures give digits equal width, so amounts in a column line up digit by digit.
    QFont money = ui::tabularFigures(ui::appFont(13, QFont::DemiBold));
    for (int i = m_ordersFilled; i < shown; ++i) {
        const Json& order = orders[std::size_t(i)];
        const QString key = QStringLiteral("fees-order-") + core::textAt(order, "orderId");
        const qint64 returns = core::integerAt(order, "returnFeeKurus");
        if (m_builtWide) {
            auto* row = new QWidget(m_ordersHost);
            row->setObjectName(key);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 6, 0, 6);
            line->setSpacing(8);
            line->addWidget(cell(domain::serviceFeeFinishTime(order), body, ui::palette::ink, 160, false, row));
            line->addWidget(cell(QStringLiteral("#") + core::textAt(order, "displayCode"), body, ui::palette::ink, 90, false, row));
            line->addWidget(cell(core::textAt(order, "sourceLabel"), body, ui::palette::ink, 0, false, row), 1);
            line->addWidget(cell(domain::serviceFeeDistanceText(order), body, ui::palette::ink, 110, false, row));
            line->addWidget(cell(domain::formatOrderSiteMoney(core::integerAt(order, "serviceFeeKurus")), money, ui::palette::ink, 120, true, row));
            line->addWidget(cell(domain::formatOrderSiteMoney(returns), money, ui::palette::ink, 110, true, row));
            row->setAccessibleName(QStringLiteral("#") + core::textAt(order, "displayCode"));
            m_ordersColumn->addWidget(row);
        } else {
            // The narrow row has one amount, totalKurus, so a return fee is named in the subtitle
            // when it is not zero; the table shows service and return fees in columns of their
            // own.
            QStringList subtitle {domain::serviceFeeFinishTime(order), domain::serviceFeeDistanceText(order)};
            if (returns != 0)
                subtitle << QStringLiteral("İade ") + domain::formatOrderSiteMoney(returns);
            m_ordersColumn->addWidget(fees::twoLineRow(
                key, QStringLiteral("#") + core::textAt(order, "displayCode") + QStringLiteral(" · ") + core::textAt(order, "sourceLabel"),
                subtitle.join(QStringLiteral(" · ")), core::integerAt(order, "totalKurus"), m_ordersHost));
        }
    }
    m_ordersFilled = std::max(m_ordersFilled, shown);
    // With 450 deliveries the first fill shows 200 and the button offers 250; after one click 400
    // are shown and 50 remain, and after the next the limit of 600 is cut to 450 and no button is
    // added.
    const int rest = int(orders.size()) - shown;
    if (rest > 0) {
        const QPointer<ServiceFeesView> self(this);
        auto* more = new ui::AppButton(
            QStringLiteral("Daha fazla (") + QString::number(rest) + u')',
            [self] {
                if (self)
                    self->showMore();
            },
            ui::ButtonTone::secondary, m_ordersHost);
        more->setObjectName(QStringLiteral("fees-more"));
        more->setButtonSize(ui::ButtonSize::small);
        m_ordersColumn->addWidget(more, 0, Qt::AlignLeft);
    }
}

void ServiceFeesView::showMore()
{
    m_rowsShown += kRowsStep;
    fillOrders();
}

// Rebuilds only when a layout limit is crossed, not on each resize step. Going from 900 to 870
// keeps the table, while 870 to 850 switches to two-line rows. Controls and content are compared
// separately because the bar also exists while no statement is loaded.
void ServiceFeesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool isCompact = compact();
    if (isCompact != m_controlsCompact)
        buildControls();
    if (m_statement && (isCompact != m_builtCompact || wideTable() != m_builtWide))
        buildContent();
}

} // namespace features::service_fees
