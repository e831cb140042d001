/*
 * Shows one page of settings shared by the connected marketplaces and sends its changes: open
 * state, working hours, product availability and prices. A single live reading, m_live, feeds the
 * page; its callback runs refresh(), which hands the reading to the show functions, and these
 * update keyed rows in place so that focus survives. Changes go the other way: a control starts a
 * coroutine, the answer's results are kept in m_results by section, and accepted values are
 * patched into the reading. The coroutines that touch the page hold it through a QPointer and test
 * it after a wait, because the page may be destroyed meanwhile. The show functions read the data
 * without testing it, so they must run after refresh() has found a reading.
 */
#include "features/marketplaces/marketplace_common_page.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_common.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_menu_panel.h"
#include "features/marketplaces/marketplace_operations.h"
#include "features/marketplaces/marketplace_schedule_page.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/popup_menu.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/working_hours_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace features::marketplaces {

namespace {

// Strict on type: a missing field, null, the text "true" or the number 1 all count as false. The
// type test comes first because get<bool>() throws on a value that is not a boolean.
bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

// A context that is already gone counts as a refusal, so the hours are not confirmed by a page
// that no longer exists. The QPointer is taken by value and so lives in the coroutine's own frame.
QCoro::Task<bool> confirmHours(QPointer<QWidget> context)
{
    if (!context)
        co_return false;
    auto asking = ui::confirm(context, domain::mpText(QStringLiteral("workingHoursConfirm")),
                              domain::mpText(QStringLiteral("commonSettingsSubtitle")), domain::mpText(QStringLiteral("save")));
    co_return co_await std::move(asking);
}

/// The price write of the common products: fails, with every record's text, when no
/// marketplace took the price.
QCoro::Task<Json> writeCommonPrice(QPointer<cloud::Workspace> workspace, QString path, std::vector<Json> entries, qint64 kurus)
{
    Json prices = Json::array();
    for (const Json& entry : entries) {
        const Json& id = core::field(entry, "connectionId");
        // A null id becomes an empty string instead of dropping the record, so the request has as
        // many prices as there were entries. With kurus 1250 and two entries, both records carry
        // priceKurus 1250.
        prices.push_back({{"connectionId", id.is_null() ? std::string() : core::toStd(core::textOf(id))}, {"priceKurus", kurus}});
    }
    auto write = marketplaceWrite(workspace, std::move(path), Json {{"prices", prices}});
    const Json answer = co_await std::move(write);
    const std::vector<Json> results = domain::marketplaceResults(answer);
    // One accepted record is enough to go on: with one of three accepted, the function returns
    // normally and the two refusals travel in "results" for the page to show. Only when none is
    // accepted do the texts become one exception, a line per record.
    if (domain::marketplaceResultsDone(results).empty()) {
        QStringList lines;
        for (const Json& result : results)
            lines << domain::marketplaceResultText(result);
        throw core::ApiException(lines.join(QLatin1Char('\n')));
    }
    // The results are copied into a JSON array because the price editor passes back a single Json
    // value. runPrice() reads it by the same two names, "price" and "results", so both places must
    // change together.
    Json rows = Json::array();
    for (const Json& result : results)
        rows.push_back(result);
    co_return Json {{"price", kurus}, {"results", rows}};
}

// The key becomes the object name and the text also serves as the accessible name. A label made
// with an empty text therefore has an empty accessible name too, and whoever fills the text later
// must set both, as CommonProductRow::show() does for the on-sale count.
QLabel* smallLabel(const QString& text, const QString& key, const QColor& colour, bool bold = false)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12, bold ? QFont::DemiBold : QFont::Normal), colour);
    label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

} // namespace

// Asks how long a product stays closed and has three outcomes: true for today, false until it is
// reopened, and no value when the dialog is cancelled or dismissed. Callers must test for a value
// before reading it, since false is a real answer.
QCoro::Task<std::optional<bool>> askMarketplaceProductClose(QWidget* context, QString productName)
{
    auto* frame = new ui::DialogFrame(productName);
    frame->setObjectName(QStringLiteral("product-close-dialog"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The button handlers share this guarded pointer through closeWith, so a press that arrives
    // after the frame has been destroyed does nothing.
    const QPointer<ui::DialogFrame> owner(frame);
    auto closeWith = [owner](std::optional<bool> answer) {
        if (!owner)
            return;
        // The condition tests whether there is an answer, not what it is. An answer of false
        // closes the route with QVariant(false), while cancel closes it with no value at all;
        // testing *answer here would turn "until reopened" into a cancel.
        if (ui::Route* route = ui::enclosingRoute(owner))
            route->close(answer ? std::optional<QVariant>(QVariant(*answer)) : std::nullopt);
    };
    auto* today = new ui::AppButton(
        domain::mpText(QStringLiteral("closeForToday")), [closeWith] { closeWith(true); }, ui::ButtonTone::primary);
    today->setObjectName(QStringLiteral("product-close-today"));
    today->setAccessibleName(today->label());
    today->setFullWidth(true);
    column->addWidget(today);
    auto* until = new ui::AppButton(
        domain::mpText(QStringLiteral("closeUntilReopened")), [closeWith] { closeWith(false); }, ui::ButtonTone::secondary);
    until->setObjectName(QStringLiteral("product-close-until-opened"));
    until->setAccessibleName(until->label());
    until->setFullWidth(true);
    column->addWidget(until);
    frame->setContent(content);
    auto* cancel = new ui::AppButton(
        domain::mpText(QStringLiteral("cancel")), [closeWith] { closeWith(std::nullopt); }, ui::ButtonTone::ghost);
    cancel->setObjectName(QStringLiteral("product-close-cancel"));
    cancel->setAccessibleName(cancel->label());
    frame->addAction(cancel);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("product-close");
    options.maxWidth = 400;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    const std::optional<QVariant> answer = co_await route->result();
    // A route closed without a value and one closed with something that cannot become a bool both
    // end as a cancel, so the caller has one case to handle.
    if (!answer || !answer->canConvert<bool>())
        co_return std::nullopt;
    co_return answer->toBool();
}

// Builds the fixed frame of the page, with holders that stay hidden until refresh() has something
// for them. The workspace is kept by reference and must outlive the page. The product section is
// not made here but in the first refresh() that has a reading.
MarketplaceCommonSettingsPage::MarketplaceCommonSettingsPage(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_live(new MarketplaceLiveRead(workspace, domain::marketplaceCommonPath(workspace), this))
{
    setObjectName(QStringLiteral("marketplace-common-settings-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<MarketplaceCommonSettingsPage> self(this);
    m_readLine = new MarketplaceReadLine([self] {
        if (self)
            core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace common read"));
    });
    column->addWidget(
        new MarketplacePageHeading(domain::mpText(QStringLiteral("commonSettings")), QStringLiteral("marketplaceCommonSettings"), {m_readLine}));
    // This holder and m_scroll take turns: refresh() shows the holder while there is no reading
    // and the scroll area once there is one.
    m_firstReadHolder = new QWidget();
    auto* firstRead = new QVBoxLayout(m_firstReadHolder);
    firstRead->setContentsMargins(0, 0, 0, 0);
    m_firstRead.emplace(firstRead);
    column->addWidget(m_firstReadHolder);

    m_scroll = new QScrollArea();
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget();
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("marketplace-common-settings"));
    card->setStyleSheet(QStringLiteral("QFrame#marketplace-common-settings{background:%1;border:1px solid %2;border-radius:12px;}")
                            .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    m_cardColumn = new QVBoxLayout(card);
    m_cardColumn->setContentsMargins(20, 12, 20, 12);
    m_cardColumn->setSpacing(0);
    holderColumn->addWidget(card);
    holderColumn->addStretch(1);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);

    m_chips = new QWidget();
    m_chips->setObjectName(QStringLiteral("common-connections"));
    auto* flow = new ui::FlowLayout(m_chips, 8, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    m_chipRows.emplace(flow);
    m_cardColumn->addWidget(m_chips);

    // The failure has its own holder so that its top margin disappears with it when there is
    // nothing to report.
    m_failureHolder = new QWidget();
    auto* failureColumn = new QVBoxLayout(m_failureHolder);
    failureColumn->setContentsMargins(0, 6, 0, 0);
    m_failure.emplace(failureColumn);
    m_failureHolder->hide();
    m_cardColumn->addWidget(m_failureHolder);

    m_statusSection = new MarketplaceSection(QStringLiteral("common-section-status"), domain::mpText(QStringLiteral("allMarketplaces")),
                                             QStringLiteral("marketplacePause"));
    m_overall = smallLabel(QString(), QStringLiteral("common-all-state"), ui::palette::ink, true);
    m_statusSection->addChild(m_overall);
    QVBoxLayout* statusColumn = m_statusSection->childColumn();
    // The count is taken after the overall line was added and before the gap, controls, results
    // and notes. That position puts the connection lines between them, so moving this statement
    // changes where the lines appear.
    m_statusRows.emplace(statusColumn, statusColumn->count());
    auto* gap = new QWidget();
    gap->setFixedHeight(4);
    m_statusSection->addChild(gap);
    // Only the key prefix is known at this point. showStatus() supplies the same prefix again
    // together with what can be closed, opened or paused.
    MarketplaceAllStatusControls::Options controls;
    controls.keyPrefix = QStringLiteral("common");
    m_statusControls = new MarketplaceAllStatusControls(controls);
    m_statusSection->addChild(m_statusControls);
    m_statusResults = new MarketplaceResultLines(std::vector<Json>());
    m_statusResults->hide();
    m_statusSection->addChild(m_statusResults);
    auto* notes = new QWidget();
    auto* notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(0);
    m_statusNotes.emplace(notesColumn);
    m_statusSection->addChild(notes);
    m_statusSection->hide();
    m_cardColumn->addWidget(m_statusSection);

    m_hoursSection = new MarketplaceSection(QStringLiteral("common-section-working-hours"), QStringLiteral("Çalışma Saatleri"));
    QVBoxLayout* hoursColumn = m_hoursSection->childColumn();
    // As with the status rows, the present count marks where the keyed pieces begin, after
    // whatever the section has already placed in its column.
    m_hoursPieces.emplace(hoursColumn, hoursColumn->count());
    m_hoursSection->hide();
    m_cardColumn->addWidget(m_hoursSection);

    // The products section joins before this line when the first reading comes.
    m_none = new QWidget();
    auto* noneColumn = new QVBoxLayout(m_none);
    noneColumn->setContentsMargins(0, 0, 0, 0);
    m_noneLine.emplace(noneColumn);
    m_none->hide();
    m_cardColumn->addWidget(m_none);

    // Starting the reading comes last because its callback runs refresh(), which uses the widgets
    // and keyed rows made above.
    m_live->startFor(this, [this] { refresh(); });
    // Draws the present state at once, so the page shows its first-read view without waiting for
    // the callback.
    refresh();
}

MarketplaceCommonSettingsPage::~MarketplaceCommonSettingsPage() = default;

// Returns copies of the connections marked ready, in the order of the reading, or an empty list
// before the first reading. Being copies, they stay usable when a later setData() replaces the
// reading.
std::vector<Json> MarketplaceCommonSettingsPage::ready() const
{
    std::vector<Json> rows;
    if (!m_live->data())
        return rows;
    for (const Json& connection : core::rowsAt(*m_live->data(), "connections")) {
        if (isTrue(core::field(connection, "ready")))
            rows.push_back(connection);
    }
    return rows;
}

// The ready connections whose state is not locked, which are the ones a status action can change.
// With three connections, two of them ready and one of those locked, ready() gives two and this
// gives one.
std::vector<Json> MarketplaceCommonSettingsPage::changeable() const
{
    std::vector<Json> rows;
    for (const Json& connection : ready()) {
        if (!domain::marketplaceStateLocked(core::field(connection, "state")))
            rows.push_back(connection);
    }
    return rows;
}

// Needs a loaded reading, as it dereferences the data without a test. Products or a note about an
// unavailable menu are reason enough to show the section; otherwise one ready connection that
// supports products will do, so an empty list can still say that it is empty.
bool MarketplaceCommonSettingsPage::productsShown() const
{
    const Json& data = *m_live->data();
    if (!core::rowsAt(data, "products").empty() || !domain::marketplaceUnavailableLines(data, QStringLiteral("menu")).empty())
        return true;
    const std::vector<Json> rows = ready();
    return std::any_of(rows.begin(), rows.end(),
                       [](const Json& c) { return domain::MarketplaceCapabilities::of(core::field(c, "capabilities")).products; });
}

// The search filters the reading already loaded and sends nothing. Unchanged text returns early,
// which spares a redraw of the whole page.
void MarketplaceCommonSettingsPage::setSearch(const QString& text)
{
    if (m_search == text)
        return;
    m_search = text;
    refresh();
}

// Brings the page in line with what m_live holds now. It is called after readings, searches,
// writes and abandoned questions alike, so it must be repeatable: widgets are made once and
// afterwards only updated.
void MarketplaceCommonSettingsPage::refresh()
{
    const std::optional<Json>& data = m_live->data();
    m_readLine->setVisible(data.has_value());
    if (!data) {
        m_scroll->hide();
        m_firstReadHolder->show();
        // Keyed by the read's error (none while loading): a reading that fails the same way again
        // keeps the error line and its focus.
        m_firstRead->syncText(m_live->readError().value_or(QString()),
                              [this](const QString&) { return marketplaceFirstRead(m_live, QStringLiteral("marketplace-common-first-read")); });
        return;
    }
    m_firstReadHolder->hide();
    m_scroll->show();
    m_readLine->setState(core::textAt(*data, "readAt"), m_live->loading());

    // The position is noted before the sections change, because showing, hiding or resizing them
    // can move the view. It is put back at the end of this function.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    const bool anyReady = !ready().empty();
    const QPointer<MarketplaceCommonSettingsPage> self(this);

    showChips();
    // An empty failure text is treated as no failure, so the holder does not open around a blank
    // line.
    const std::optional<QString> failure = m_live->failure() && !m_live->failure()->isEmpty() ? m_live->failure() : std::nullopt;
    m_failureHolder->setVisible(failure.has_value());
    m_failure->syncText(failure, [](const QString& message) -> QWidget* {
        auto* text = new ui::ErrorText(message);
        text->setObjectName(QStringLiteral("common-failure"));
        text->setAccessibleName(message);
        return text;
    });
    showStatus();
    showHours();

    // Runs once, on the first refresh that has a reading. m_productsBody must exist before
    // makeProducts() lays it out, and both must come before showProducts(), which uses the lists
    // made there.
    if (!m_productsSection) {
        m_searchField = new ui::AppSearchField(QStringLiteral("Ürün ara"), [self](const QString& text) {
            if (self)
                self->setSearch(text);
        });
        m_searchField->lineEdit()->setObjectName(QStringLiteral("common-product-search"));
        m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Ürün ara"));
        m_productsBody = new QWidget();
        makeProducts();
        m_productsSection = new MarketplaceSection(QStringLiteral("common-section-products"), QStringLiteral("Ürünler"),
                                                   QStringLiteral("marketplaceCommonSettings"), {}, {m_searchField, m_productsBody});
        // The place is looked up from m_none rather than given as a number, so the section lands
        // before that line even if other sections are added above it.
        m_cardColumn->insertWidget(m_cardColumn->indexOf(m_none), m_productsSection);
    }
    // A ready connection is required as well, so products in the reading do not show the section
    // on their own. While it is hidden its rows are left as they were last drawn.
    const bool products = anyReady && productsShown();
    m_productsSection->setVisible(products);
    if (products)
        showProducts();

    showNone();
    // Qt limits the value to the scroll bar's current range, so if the page became shorter the
    // view ends at the new bottom.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Makes a chip for each connection in the reading, ready or not, since the ones that are not ready
// are where the reason matters. The first function gives the key, the second builds a neutral
// chip, and the third fills in whatever depends on the reading, so a connection that becomes ready
// keeps its chip.
void MarketplaceCommonSettingsPage::showChips()
{
    m_chipRows->sync(
        core::rowsAt(*m_live->data(), "connections"), [](const Json& connection) { return domain::marketplaceConnectionKey(connection); },
        [](const Json& connection) -> QWidget* {
            const QString key = QStringLiteral("common-connection-") + domain::marketplaceConnectionKey(connection);
            auto* chip = new QFrame();
            chip->setObjectName(key);
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(10, 4, 10, 4);
            row->setSpacing(6);
            row->addWidget(new ui::IconView(ui::Icon::checkCircle, 14, ui::palette::brand, chip));
            auto* label = ui::plainLabel(QString(), ui::appFont(12, QFont::DemiBold), ui::palette::ink);
            label->setObjectName(QStringLiteral("common-connection-label"));
            row->addWidget(label);
            auto* reason = ui::plainLabel(QString(), ui::appFont(12, QFont::Normal), ui::palette::muted);
            reason->setObjectName(QStringLiteral("common-connection-reason"));
            reason->hide();
            row->addWidget(reason);
            return chip;
        },
        [](QWidget& chip, const Json& connection) {
            const bool isReady = isTrue(core::field(connection, "ready"));
            const QColor ground = isReady ? ui::palette::brandTint : ui::palette::page;
            // The selector names this one frame. QLabel is itself a QFrame, so a plain QFrame rule
            // would also give the labels inside the chip the background and round corners.
            const QString style = QStringLiteral("QFrame#%1{background:%2;border-radius:12px;}").arg(chip.objectName(), ui::css(ground));
            // Setting a style sheet makes Qt work out the widget's style again even when the text
            // is the same, so it is set only on a change.
            if (chip.styleSheet() != style)
                chip.setStyleSheet(style);
            auto* icon = chip.findChild<ui::IconView*>();
            icon->setIcon(isReady ? ui::Icon::checkCircle : ui::Icon::noEntry);
            icon->setColour(isReady ? ui::palette::brand : ui::palette::faint);
            const QString label = domain::marketplaceSettingsLabel(connection);
            chip.findChild<QLabel*>(QStringLiteral("common-connection-label"))->setText(label);
            const QString reason = core::textAt(connection, "reason").trimmed();
            // A reason counts only while the connection is not ready and the trimmed text is not
            // empty. A reason that comes with a ready connection is ignored, here and in the
            // accessible name.
            const bool withReason = !isReady && !reason.isEmpty();
            auto* reasonLabel = chip.findChild<QLabel*>(QStringLiteral("common-connection-reason"));
            reasonLabel->setText(withReason ? QStringLiteral("· ") + reason : QString());
            reasonLabel->setVisible(withReason);
            chip.setAccessibleName(isReady || reason.isEmpty() ? label : label + QStringLiteral(" · ") + reason);
        });
}

// Fills the status section from two lists: the ready connections for what is displayed, and the
// changeable ones for most of what the buttons may do. Without a ready connection the section is
// hidden and the rest is skipped.
void MarketplaceCommonSettingsPage::showStatus()
{
    const std::vector<Json> rows = ready();
    m_statusSection->setVisible(!rows.empty());
    if (rows.empty())
        return;
    const std::vector<Json> changing = changeable();
    qint64 closed = 0;
    for (const Json& connection : rows) {
        if (domain::marketplaceStateClosed(core::field(connection, "state"), core::textAt(connection, "provider")))
            ++closed;
    }
    // The count covers all ready connections, locked ones included. With three ready and one
    // closed, the text is made from 2 open and 1 closed.
    setMarketplaceLine(*m_overall, domain::marketplaceOverallStatusText(qint64(rows.size()) - closed, closed));

    std::vector<MarketplacePiece> pieces;
    for (const Json& connection : rows) {
        const QString key = domain::marketplaceConnectionKey(connection);
        const QString provider = core::textAt(connection, "provider");
        const Json state = core::field(connection, "state");
        const QString name = domain::marketplaceSettingsLabel(connection);
        const QString stateText = domain::marketplaceStoreStateText(state, provider);
        const auto tone = domain::marketplaceStateTone(state, provider);
        // The key holds the connection but not its state. The maker therefore builds an empty
        // line, and name, state text and tone come through the update function, so a change of
        // state alters the existing line instead of replacing it.
        pieces.push_back({QStringLiteral("line:") + key,
                          [key]() -> QWidget* {
                              auto* line = new QWidget();
                              auto* layout = new QHBoxLayout(line);
                              layout->setContentsMargins(0, 4, 0, 4);
                              layout->setSpacing(8);
                              auto* nameLabel = new ui::ElidedLabel();
                              nameLabel->setFont(ui::appFont(13, QFont::DemiBold));
                              nameLabel->setFixedWidth(220);
                              layout->addWidget(nameLabel);
                              auto* pill = new ui::StatusPill(QString(), ui::StatusTone::neutral);
                              pill->setObjectName(QStringLiteral("common-state-") + key);
                              layout->addWidget(pill);
                              layout->addStretch(1);
                              return line;
                          },
                          [name, stateText, tone](QWidget& line) {
                              line.findChild<ui::ElidedLabel*>()->setText(name);
                              auto* pill = line.findChild<ui::StatusPill*>();
                              pill->setStatus(stateText, tone);
                              pill->setAccessibleName(pill->label());
                          }});
        // The "locked:" prefix keeps this piece apart from the "line:" piece of the same
        // connection, since both go into one keyed list. It is pushed right after its line so that
        // the explanation stands below it.
        if (domain::marketplaceStateLocked(state))
            pieces.push_back(marketplaceMutedPiece(QStringLiteral("locked:") + key, domain::marketplaceLockedText(provider), 2,
                                                   QStringLiteral("common-locked-") + key));
    }
    syncMarketplacePieces(*m_statusRows, pieces);

    MarketplaceAllStatusControls::Options options;
    options.keyPrefix = QStringLiteral("common");
    // Closing is offered as soon as one changeable connection is not closed; the others may be
    // closed already.
    options.canClose = std::any_of(changing.begin(), changing.end(), [](const Json& c) {
        return !domain::marketplaceStateClosed(core::field(c, "state"), core::textAt(c, "provider"));
    });
    // Being closed is not enough here: the connection's available action must also be reopen. A
    // closed store with a different action does not switch this on.
    options.canOpen = std::any_of(changing.begin(), changing.end(), [](const Json& c) {
        const Json state = core::field(c, "state");
        const QString provider = core::textAt(c, "provider");
        return domain::marketplaceStateClosed(state, provider)
               && domain::marketplaceStateAction(state, provider) == domain::MarketplaceStateAction::reopen;
    });
    // Pausing is judged over all ready connections, locked ones included, unlike closing and
    // opening. If nothing is changeable, the enabled flag below still turns the controls off.
    options.canPause = std::any_of(rows.begin(), rows.end(),
                                   [](const Json& c) { return domain::MarketplaceCapabilities::of(core::field(c, "capabilities")).pause; });
    options.enabled = m_workspace.online() && !changing.empty();
    options.running = m_running;
    const QPointer<MarketplaceCommonSettingsPage> self(this);
    options.onRun = [self](const QString& action) {
        if (self)
            self->everywhere(action);
    };
    m_statusControls->setOptions(std::move(options));

    const auto results = m_results.find(QStringLiteral("status"));
    m_statusResults->setResults(results != m_results.end() ? results->second : std::vector<Json>());
    // Visibility follows the presence of the entry, not its length. runEverywhere() erases the
    // entry when a new action starts, which hides the previous results.
    m_statusResults->setVisible(results != m_results.end());
    std::vector<MarketplacePiece> notes;
    for (const QString& note : domain::marketplaceUnavailableLines(*m_live->data(), QStringLiteral("status")))
        notes.push_back(marketplaceMutedPiece(note, note, 2));
    syncMarketplacePieces(*m_statusNotes, notes);
}

// Tells two empty cases apart. If some connection has an id but none is ready, the line says that
// no marketplace can be set; if no connection has an id, it says that none is connected. With a
// ready connection the empty list clears the line.
void MarketplaceCommonSettingsPage::showNone()
{
    const bool anyReady = !ready().empty();
    bool someId = false;
    for (const Json& connection : core::rowsAt(*m_live->data(), "connections"))
        someId = someId || !core::textAt(connection, "connectionId").isEmpty();
    m_none->setVisible(!anyReady);
    std::vector<MarketplacePiece> line;
    if (!anyReady) {
        line.push_back(marketplaceMutedPiece(QStringLiteral("none"),
                                             someId ? QStringLiteral("Ayarlanabilen pazaryeri yok.") : QStringLiteral("Bağlı pazaryeri yok."), 0,
                                             QStringLiteral("common-no-connections")));
    }
    syncMarketplacePieces(*m_noneLine, line);
}

// Drops the request while an earlier action is still marked as running, so two actions are not
// worked through side by side.
void MarketplaceCommonSettingsPage::everywhere(const QString& action)
{
    if (m_running)
        return;
    core::fireAndForget(runEverywhere(this, action), QStringLiteral("marketplace all stores"));
}

// Runs one status action over all stores, then shows its results and loads a new reading. The page
// comes in as a QPointer because it may be closed during either wait.
QCoro::Task<void> MarketplaceCommonSettingsPage::runEverywhere(QPointer<MarketplaceCommonSettingsPage> self, QString action)
{
    if (!self || self->m_running)
        co_return;
    // Counts the changeable connections that are not closed, whatever the action is. With four
    // changeable and one of them closed, runAllMarketplaces() is given 3.
    int count = 0;
    for (const Json& connection : self->changeable()) {
        if (!domain::marketplaceStateClosed(core::field(connection, "state"), core::textAt(connection, "provider")))
            ++count;
    }
    // The running mark and the clearing of old results and failure wait in this callback, which is
    // handed to runAllMarketplaces(). Until it is called, the page keeps showing the previous
    // outcome.
    std::function<void()> onStart = [self, action] {
        if (!self)
            return;
        self->m_running = action;
        self->m_results.erase(QStringLiteral("status"));
        self->m_live->setFailure(std::nullopt);
        self->refresh();
    };
    // The exception is stored instead of being handled in the catch block, so that success, no
    // result and failure all pass through the same ending, which clears the running mark.
    std::exception_ptr error;
    try {
        auto run = runAllMarketplaces(self, &self->m_workspace, action, count, onStart);
        const std::optional<std::vector<Json>> results = co_await std::move(run);
        // No value means there is nothing to show, so neither the results nor the reading change.
        if (self && results) {
            self->m_results[QStringLiteral("status")] = *results;
            self->refresh();
            // The results are drawn before this wait, so they are visible while the new reading
            // loads. m_running is still set here, which keeps the controls marked as busy until
            // the reload has ended; an error from the reload lands in the same catch.
            auto reload = self->m_live->load();
            co_await std::move(reload);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // The failure is set before the running mark is cleared and the page redrawn, so the refresh()
    // below shows the message and the released controls together.
    if (error)
        self->m_live->setFailure(core::reportFailure(u"marketplace status change", error));
    self->m_running.reset();
    self->refresh();
}

// Builds the list of pieces for the hours section: warning, editor or unreadable line, results of
// the last save, then notes. The keys decide what stays in place, so the editor remains the same
// widget from one reading to the next.
void MarketplaceCommonSettingsPage::showHours()
{
    const Json& d = *m_live->data();
    // A missing slot count is read as 1, so the section still appears. An explicit 0 or a negative
    // number hides it.
    const qint64 perDay = core::integer(core::field(d, "workingHourSlotsPerDay"), 1);
    const bool shown = !ready().empty() && perDay > 0;
    m_hoursSection->setVisible(shown);
    if (!shown)
        return;
    std::vector<MarketplacePiece> pieces;
    const Json& week = core::field(d, "workingHours");
    // An editor is offered only for a week that is an array. Anything else gets a line saying that
    // the hours cannot be read, so there is no editor from which a guessed week could be saved.
    if (week.is_array()) {
        if (isTrue(core::field(d, "workingHoursDiffer"))) {
            pieces.push_back({QStringLiteral("differ"), []() -> QWidget* {
                                  auto* banner = new ui::InlineBanner(domain::mpText(QStringLiteral("workingHoursDiffer")),
                                                                      core::StatusTone::warning);
                                  banner->setObjectName(QStringLiteral("common-hours-differ"));
                                  return banner;
                              }});
        }
        const QPointer<MarketplaceCommonSettingsPage> self(this);
        // The editor gets one or two slots a day: a reading of 1 stays 1, and 5 becomes 2. The
        // limit is applied to the 64-bit value before the cast, so a huge number cannot overflow
        // the int.
        const int slotsPerDay = int(std::clamp<qint64>(perDay, 1, 2));
        const bool editable = m_workspace.online() && !ready().empty();
        // Both functions copy the week, so neither depends on the reading it came from staying in
        // place. The options apply when the editor is first made; later readings reach it through
        // the setters in the update function, so a new option that can change needs a setter there
        // too.
        pieces.push_back({QStringLiteral("editor"),
                          [self, week, slotsPerDay, editable]() -> QWidget* {
                              widgets::MarketplaceWorkingHoursEditor::Options options;
                              options.days = domain::workingWeekFrom(week);
                              options.slotsPerDay = slotsPerDay;
                              options.editable = editable;
                              options.onSave = [self](domain::WorkingWeek days) { return saveWorkingHours(self, std::move(days)); };
                              const QPointer<QWidget> context(self.data());
                              options.confirmSave = [context] { return confirmHours(context); };
                              return new widgets::MarketplaceWorkingHoursEditor(std::move(options));
                          },
                          [week, slotsPerDay, editable](QWidget& widget) {
                              // The cast relies on the key "editor" being used for this one widget
                              // type. Giving the key to another kind of piece would make it
                              // invalid.
                              auto& editor = static_cast<widgets::MarketplaceWorkingHoursEditor&>(widget);
                              editor.setSlotsPerDay(slotsPerDay);
                              editor.setEditable(editable);
                              editor.setDays(domain::workingWeekFrom(week));
                          }});
    } else {
        pieces.push_back(marketplaceMutedPiece(QStringLiteral("unreadable"), domain::mpText(QStringLiteral("workingHoursUnreadable")), 0,
                                               QStringLiteral("common-hours-unreadable")));
    }
    if (const auto it = m_results.find(QStringLiteral("workingHours")); it != m_results.end()) {
        // A copy, because the two functions below keep their own results while the entry in
        // m_results can be replaced by the next save.
        const std::vector<Json> results = it->second;
        pieces.push_back({QStringLiteral("results"), [results]() -> QWidget* { return new MarketplaceResultLines(results); },
                          [results](QWidget& lines) { static_cast<MarketplaceResultLines&>(lines).setResults(results); }});
    }
    for (const QString& note : domain::marketplaceUnavailableLines(d, QStringLiteral("workingHours")))
        pieces.push_back(marketplaceMutedPiece(QStringLiteral("note:") + note, note, 2));
    syncMarketplacePieces(*m_hoursPieces, pieces);
}

// Saves one week for all marketplaces. A page that is gone before the request is an error, because
// nothing was sent and a normal return would look like a saved week. A page that goes during the
// request is no error, since the write has already been answered; only the display is skipped.
QCoro::Task<void> MarketplaceCommonSettingsPage::saveWorkingHours(QPointer<MarketplaceCommonSettingsPage> self, domain::WorkingWeek week)
{
    if (!self)
        throw core::ApiException(core::apiText::somethingWrong);
    const Json days = domain::workingWeekJson(week);
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    auto write = marketplaceWrite(workspace, domain::marketplaceCommonPath(self->m_workspace) + QStringLiteral("/working-hours"),
                                  Json {{"days", days}}, QStringLiteral("PUT"));
    const Json answer = co_await std::move(write);
    if (!self)
        co_return;
    const std::vector<Json> results = domain::marketplaceResults(answer);
    // Stored before either branch, so that the redraw which follows finds the results of this
    // save.
    self->m_results[QStringLiteral("workingHours")] = results;
    if (domain::marketplaceResultsOk(results) && self->m_live->data()) {
        // Without refusals the loaded reading is copied, changed and set again, which saves a new
        // read. The days are the same JSON that was sent, and the difference flag is cleared
        // because the marketplaces now share one week.
        Json data = *self->m_live->data();
        data["workingHours"] = days;
        data["workingHoursDiffer"] = false;
        self->m_live->setData(std::move(data));
    } else {
        // With a refusal the loaded week stays as it was, since it cannot be said to hold
        // everywhere; the refresh brings up the results that explain why.
        self->refresh();
    }
}

// ----- common products -------------------------------------------------------------------------------

/// One common product: its name, a price chip per marketplace, the hold line, the on-sale count,
/// the price menu and the switch. Made once per product key and shown again on every reading,
/// so a search or a new reading leaves it (and its focus) in place.
class CommonProductRow final : public QFrame {
public:
    // Builds the widgets that last as long as the row; values come later through show(). The key
    // is part of the object names, which keeps the row, its menu and its switch distinguishable
    // from those of other products.
    CommonProductRow(const QString& key, QPointer<MarketplaceCommonSettingsPage> page)
        : m_key(key)
        , m_page(std::move(page))
    {
        setObjectName(QStringLiteral("common-product-row-") + key);
        setMinimumHeight(64);
        setStyleSheet(QStringLiteral("QFrame#common-product-row-%1{border-bottom:1px solid %2;}").arg(key, ui::css(ui::palette::hairline)));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        m_title = new ui::ElidedLabel();
        m_title->setFont(ui::appFont(13, QFont::DemiBold));
        texts->addWidget(m_title);
        auto* chips = new QWidget();
        auto* flow = new ui::FlowLayout(chips, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        m_chips.emplace(flow);
        texts->addWidget(chips);
        m_held = smallLabel(domain::mpText(QStringLiteral("closedForToday")), QStringLiteral("common-hold-") + key, ui::palette::muted);
        texts->addWidget(m_held);
        layout->addLayout(texts, 1);
        m_onSale = smallLabel(QString(), QStringLiteral("common-on-sale-") + key, ui::palette::muted);
        layout->addWidget(m_onSale);

        m_more = new ui::AppIconButton(ui::Icon::more, domain::mpText(QStringLiteral("samePriceEverywhere")));
        m_more->setObjectName(QStringLiteral("common-product-menu-") + key);
        m_more->setAccessibleName(domain::mpText(QStringLiteral("samePriceEverywhere")));
        m_menu = new QMenu(m_more);
        m_menu->setObjectName(QStringLiteral("common-product-menu-list-") + key);
        QAction* all = m_menu->addAction(domain::mpText(QStringLiteral("samePriceEverywhere")));
        all->setObjectName(QStringLiteral("common-price-all-") + key);
        // m_product is read when the action fires, not when the row is made, so the price dialog
        // starts from the latest reading. The whole list of entries is passed on, and runPrice()
        // sorts out those that cannot be priced.
        connect(all, &QAction::triggered, this, [this] {
            if (m_page)
                m_page->editPrice(m_product, core::rowsAt(m_product, "entries"));
        });
        layout->addWidget(m_more);

        // Like the menu action, the switch uses the product as last shown. A press only asks for a
        // change: the page may still put a question, and refreshes the switch if it is abandoned.
        m_switch = new MarketplaceSwitch(QStringLiteral("common-product-") + key, QString(), false, [this](bool on) {
            if (m_page)
                m_page->setProduct(m_product, on);
        });
        layout->addWidget(m_switch);
    }

    // Updates the row for a new reading. The name hides QWidget::show() for calls made through
    // this type, so a plain show() without arguments does not compile here; use setVisible().
    void show(const Json& product, const Json& data, bool online, bool switchOn)
    {
        // Stored before anything else is updated, because the click handlers of the chips, the
        // menu and the switch all read it.
        m_product = product;
        const std::vector<Json> entries = core::rowsAt(product, "entries");
        const QString name = core::textAt(product, "name");
        m_title->setText(name);
        m_title->setAccessibleName(name);
        bool held = false;
        bool anyPrice = false;
        for (const Json& entry : entries) {
            // One entry that is inactive and has a hold is enough for the hold line. A hold on an
            // active entry does not count, since that marketplace is selling.
            if (!isTrue(core::field(entry, "active")) && !core::textAt(entry, "holdUntil").isEmpty())
                held = true;
            anyPrice = anyPrice || domain::commonProductCanPrice(data, entry);
        }
        m_chips->sync(
            entries, [](const Json& entry) { return domain::marketplaceConnectionKey(entry); },
            [this](const Json& entry) {
                const QString connection = domain::marketplaceConnectionKey(entry);
                auto* chip = new QPushButton();
                chip->setObjectName(QStringLiteral("common-price-") + m_key + QLatin1Char('-') + connection);
                chip->setFlat(true);
                chip->setFont(ui::appFont(12, QFont::Normal));
                // Disabled while it cannot price, so a click always means the entry now shown.
                connect(chip, &QPushButton::clicked, this, [this, connection] {
                    if (!m_page)
                        return;
                    // The entry is looked up again by its connection, because the chip outlives
                    // the reading it was made from. Capturing the entry itself would open the
                    // dialog with an old price.
                    for (const Json& shown : core::rowsAt(m_product, "entries")) {
                        if (domain::marketplaceConnectionKey(shown) == connection) {
                            m_page->editPrice(m_product, {shown});
                            return;
                        }
                    }
                });
                return chip;
            },
            [&data, online](QPushButton& chip, const Json& entry) {
                const QString text = domain::commonProductPriceText(entry);
                chip.setText(text);
                chip.setAccessibleName(text);
                const bool active = isTrue(core::field(entry, "active"));
                chip.setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border-radius:8px;padding:2px 8px;border:none;}")
                                       .arg(ui::css(active ? ui::palette::ink : ui::palette::faint), ui::css(ui::palette::page)));
                // Judged anew on each reading, because both the connection and the right to set a
                // price can change. Offline, the chip is disabled even when its entry could be
                // priced.
                const bool canTap = online && domain::commonProductCanPrice(data, entry);
                chip.setEnabled(canTap);
                if (canTap)
                    chip.setCursor(Qt::PointingHandCursor);
                else
                    chip.unsetCursor();
            });
        m_held->setVisible(held);
        const QString onSale = domain::marketplaceOnSaleText(product);
        m_onSale->setText(onSale);
        m_onSale->setAccessibleName(onSale);
        if (online && anyPrice) {
            // The menu is a child of the button, so checking the button covers both pointers.
            const QPointer<ui::AppIconButton> button(m_more);
            QMenu* menu = m_menu;
            m_more->setOnPressed([button, menu] {
                if (button)
                    ui::popupMenuBelow(menu, button);
            });
        } else {
            // With nothing to price, or offline, the handler is cleared; otherwise the one from an
            // earlier reading would still open the menu.
            m_more->setOnPressed({});
        }
        m_switch->setAccessibleName(name);
        m_switch->setShown(switchOn);
        m_switch->setEnabled(online);
    }

private:
    QString m_key;
    QPointer<MarketplaceCommonSettingsPage> m_page;
    // The product as last shown. The handlers read it at the moment of the press, so it must be
    // kept up to date by show().
    Json m_product;
    ui::ElidedLabel* m_title;
    std::optional<ui::KeyedRows<QPushButton>> m_chips;
    QLabel* m_held;
    QLabel* m_onSale;
    ui::AppIconButton* m_more;
    QMenu* m_menu;
    MarketplaceSwitch* m_switch;
};

/// A scrolling list of common products, its rows kept by product key.
class CommonProductList final : public QScrollArea {
public:
    explicit CommonProductList(const QString& key)
    {
        setObjectName(key);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget();
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Takes up height that the rows leave free, so that they are not pulled apart.
        column->addStretch(1);
        m_rows.emplace(column);
        setWidget(list);
    }

    // Hides the list when it is empty and otherwise updates its rows. The data and the live
    // reading are captured by reference, which fits because they are used during the sync itself;
    // the owner is captured as a QPointer because the rows keep it.
    void show(const std::vector<Json>& products, const Json& data, bool online, MarketplaceCommonSettingsPage* page, const MarketplaceLiveRead& live)
    {
        setVisible(!products.empty());
        // The 64 matches the minimum height of a row. Three products give 192 pixels; six would
        // need 384, so the list stops at 360 and scrolls. Change both numbers together.
        setFixedHeight(std::min(360, 64 * int(products.size())));
        const QPointer<MarketplaceCommonSettingsPage> owner(page);
        m_rows->sync(
            products, [](const Json& product) { return core::textAt(product, "key"); },
            [owner](const Json& product) { return new CommonProductRow(core::textAt(product, "key"), owner); },
            [&data, online, &live](CommonProductRow& row, const Json& product) {
                // This must be the same text that runSetProduct() passes to toggle(), so that the
                // live reading can answer for that very switch. The loaded state goes along as the
                // value to show, and a product with no known state counts as off.
                const QString switchKey = QStringLiteral("common-product-") + core::textAt(product, "key");
                row.show(product, data, online, live.shown(switchKey, domain::commonProductActive(product).value_or(false)));
            });
    }

private:
    std::optional<ui::KeyedRows<CommonProductRow>> m_rows;
};

// Lays out the products body from top to bottom: results, notes, the empty line, the matched list,
// then the unmatched group. It runs once, and the order in which widgets are added here is the
// order on the page.
void MarketplaceCommonSettingsPage::makeProducts()
{
    auto* column = new QVBoxLayout(m_productsBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* results = new QWidget();
    m_productResults = new QVBoxLayout(results);
    m_productResults->setContentsMargins(0, 0, 0, 0);
    column->addWidget(results);
    auto* notes = new QWidget();
    auto* noteColumn = new QVBoxLayout(notes);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(0);
    m_productNotes.emplace(noteColumn);
    column->addWidget(notes);
    column->addSpacing(6);
    auto* empty = new QWidget();
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_noProducts.emplace(emptyColumn);
    column->addWidget(empty);
    m_matched = new CommonProductList(QStringLiteral("common-product-list"));
    column->addWidget(m_matched);
    // Title, help text and list share one parent, so showProducts() can hide them together and no
    // heading is left above an empty list.
    m_unmatchedGroup = new QWidget();
    auto* unmatched = new QVBoxLayout(m_unmatchedGroup);
    unmatched->setContentsMargins(0, 0, 0, 0);
    unmatched->setSpacing(0);
    unmatched->addSpacing(16);
    unmatched->addWidget(
        smallLabel(domain::mpText(QStringLiteral("unmatchedTitle")), QStringLiteral("common-unmatched-title"), ui::palette::ink, true));
    unmatched->addWidget(marketplaceMuted(domain::mpText(QStringLiteral("unmatchedHelp"))));
    unmatched->addSpacing(6);
    m_unmatched = new CommonProductList(QStringLiteral("common-unmatched-list"));
    unmatched->addWidget(m_unmatched);
    column->addWidget(m_unmatchedGroup);
    showProductResults();
}

void MarketplaceCommonSettingsPage::showProductResults()
{
    // The lines of the last product write: made with its first answer, then shown again.
    if (!m_productResults)
        return;
    // No entry is passed on as a null pointer, which keeps "nothing to report" apart from a write
    // that came back with an empty list of results.
    const auto it = m_results.find(QStringLiteral("products"));
    showMarketplaceResults(m_productResultLines, m_productResults, it == m_results.end() ? nullptr : &it->second,
                           QStringLiteral("common-product-results"));
}

// Fills the lists from the reading and the current search. It must run after makeProducts() and
// with a loaded reading, both of which refresh() ensures.
void MarketplaceCommonSettingsPage::showProducts()
{
    const Json& d = *m_live->data();
    const bool online = m_workspace.online();
    // Each note is its own key, so a changed text makes a new line and the update function has
    // nothing to do.
    m_productNotes->sync(
        domain::marketplaceUnavailableLines(d, QStringLiteral("menu")), [](const QString& note) { return note; },
        [](const QString& note) -> QWidget* { return marketplaceMuted(note, 2); }, [](QWidget&, const QString&) {});
    const domain::CommonProductLists lists = domain::commonProductLists(d, m_search);
    std::optional<QString> empty;
    if (lists.matched.empty() && lists.unmatched.empty())
        empty = m_search.trimmed().isEmpty() ? QStringLiteral("Ürün yok.") : domain::mpText(QStringLiteral("noMatchingProduct"));
    m_noProducts->syncText(empty, [](const QString& text) -> QWidget* {
        auto* line = marketplaceMuted(text);
        line->setObjectName(QStringLiteral("common-no-products"));
        return line;
    });
    m_matched->show(lists.matched, d, online, this, *m_live);
    m_unmatchedGroup->setVisible(!lists.unmatched.empty());
    m_unmatched->show(lists.unmatched, d, online, this, *m_live);
}

void MarketplaceCommonSettingsPage::setProduct(const Json& product, bool active)
{
    core::fireAndForget(runSetProduct(this, product, active), QStringLiteral("common product status"));
}

// Changes one product on the marketplaces. The product is taken by value because the caller passes
// the row's own copy, which a new reading can overwrite while the question is open.
QCoro::Task<void> MarketplaceCommonSettingsPage::runSetProduct(QPointer<MarketplaceCommonSettingsPage> self, Json product, bool active)
{
    if (!self)
        co_return;
    const QString key = core::textAt(product, "key");
    bool forToday = false;
    // Only closing asks a question. Opening goes straight to the write with forToday left false.
    if (!active) {
        auto asking = askMarketplaceProductClose(self, core::textAt(product, "name"));
        const std::optional<bool> answer = co_await std::move(asking);
        if (!self || !answer) {
            if (self) {
                // The switch moved under the finger; show the loaded state again.
                self->refresh();
            }
            co_return;
        }
        forToday = *answer;
    }
    // The write is packed as a function for toggle() to run, and it holds the page as a QPointer
    // plus copies of the values. It does not refer to this coroutine's frame.
    MarketplaceLiveRead::WriteAction write = [self, key, active, forToday]() { return writeStatus(self, key, active, forToday); };
    auto toggling = self->m_live->toggle(QStringLiteral("common-product-") + key, active, std::move(write));
    co_await std::move(toggling);
}

// Sends the new state and patches the accepted part into the reading. A page gone before the
// request throws, so that toggle() does not take an unsent write for a finished one; a page gone
// afterwards ends quietly.
QCoro::Task<void> MarketplaceCommonSettingsPage::writeStatus(QPointer<MarketplaceCommonSettingsPage> self, QString key, bool active, bool forToday)
{
    if (!self)
        throw core::ApiException(core::apiText::somethingWrong);
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    auto write = marketplaceWrite(workspace, domain::marketplaceCommonProductPath(self->m_workspace, key, QStringLiteral("status")),
                                  domain::marketplaceProductStatusBody(active, forToday));
    const Json answer = co_await std::move(write);
    if (!self || !self->m_live->data())
        co_return;
    const std::vector<Json> results = domain::marketplaceResults(answer);
    // Closed for today gives active false with the hold "UNTIL_DAY_END", which is what makes the
    // row show its hold line. Closed until reopened and opened both carry a null hold, so an
    // earlier one is not kept in the change.
    const Json change = {{"active", active}, {"holdUntil", !active && forToday ? Json("UNTIL_DAY_END") : Json(nullptr)}};
    // Only the results counted as done are passed to the patch, not the refusals, so the reading
    // is not changed on the strength of a refused record. showOutcome() receives the full list.
    self->m_live->setData(domain::patchCommonProduct(*self->m_live->data(), key, domain::marketplaceResultsDone(results), change));
    self->showOutcome(results);
}

void MarketplaceCommonSettingsPage::editPrice(const Json& product, const std::vector<Json>& entries)
{
    core::fireAndForget(runPrice(this, product, entries), QStringLiteral("common product price"));
}

// Edits the price of one entry or of several at once; the chips pass one, the menu passes all. The
// arguments are taken by value because the row's product can change while the dialog is open.
QCoro::Task<void> MarketplaceCommonSettingsPage::runPrice(QPointer<MarketplaceCommonSettingsPage> self, Json product, std::vector<Json> entries)
{
    if (!self || !self->m_live->data())
        co_return;
    std::vector<Json> kept;
    for (const Json& entry : entries) {
        // Checked against the present reading, since the menu hands over entries that may not
        // accept a price. If none is left, no dialog opens.
        if (domain::commonProductCanPrice(*self->m_live->data(), entry))
            kept.push_back(entry);
    }
    if (kept.empty())
        co_return;
    const QString key = core::textAt(product, "key");
    // The wording depends on how many entries are left, not on how many were passed: three entries
    // of which one can be priced give that marketplace's name, while two or more give the "same
    // price everywhere" text.
    const QString title = core::textAt(product, "name") + QStringLiteral(" · ")
                          + (kept.size() == 1 ? domain::marketplaceSettingsLabel(kept.front())
                                              : domain::mpText(QStringLiteral("samePriceEverywhere")));
    // The dialog starts from the first remaining entry, although the others may have different
    // prices now. A missing price starts at 0.
    const qint64 start = core::integer(core::field(kept.front(), "priceKurus"), 0);
    // One such entry is enough for the brand-wide notice, because the single price entered is sent
    // to all the remaining ones. Besides the flag, one provider is recognised by its name.
    const bool brandWide = std::any_of(kept.begin(), kept.end(), [](const Json& e) {
        return isTrue(core::field(e, "brandWidePrice")) || core::textAt(e, "provider") == QLatin1String("MIGROS_YEMEK");
    });
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    const QString path = domain::marketplaceCommonProductPath(self->m_workspace, key, QStringLiteral("price"));
    // Holds its own copies of path and entries and does not capture the page, so sending a price
    // does not depend on the page still being open.
    std::function<QCoro::Task<Json>(qint64)> save = [workspace, path, kept](qint64 kurus) { return writeCommonPrice(workspace, path, kept, kurus); };
    auto editing = editMarketplacePrice(self, start, std::move(save), title,
                                        brandWide ? domain::mpText(QStringLiteral("brandWidePrice")) : QString());
    const std::optional<Json> result = co_await std::move(editing);
    // Ends without a change when there is no result, when the result is not an object, or when the
    // page or its reading is gone. The price itself may already have been written in the last two
    // cases; only the local patch is skipped.
    if (!self || !result || !result->is_object() || !self->m_live->data())
        co_return;
    const std::vector<Json> results = core::rowsAt(*result, "results");
    // The price comes from the result and not from the starting value, so it is the one that was
    // sent, already in kurus.
    const Json change = {{"priceKurus", core::field(*result, "price")}};
    self->m_live->setData(domain::patchCommonProduct(*self->m_live->data(), key, domain::marketplaceResultsDone(results), change));
    self->showOutcome(results);
}

// Ends both kinds of product write. A full success removes the lines of an earlier write, while
// any other outcome replaces them, so the page shows refusals from the latest write only.
void MarketplaceCommonSettingsPage::showOutcome(const std::vector<Json>& results)
{
    if (domain::marketplaceResultsOk(results))
        m_results.erase(QStringLiteral("products"));
    else
        m_results[QStringLiteral("products")] = results;
    // Both calls are needed: refresh() redraws the product rows but does not touch the result
    // lines once the section has been made.
    showProductResults();
    refresh();
}

// Opens the page and finishes when the task of the pushed page does. Without a workspace nothing
// opens, because the page takes it by reference and cannot do without one.
QCoro::Task<void> showMarketplaceCommonSettings(QWidget* context, cloud::Workspace* workspace)
{
    if (!workspace)
        co_return;
    auto shown = pushMarketplacePage(context, new MarketplaceCommonSettingsPage(*workspace));
    co_await std::move(shown);
}

} // namespace features::marketplaces
