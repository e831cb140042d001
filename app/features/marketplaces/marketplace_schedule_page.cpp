/*
 * Builds and runs the marketplace schedule: a page with the weekly hours and planned closures, an
 * hours page for one store or for all of them, and a dialog that adds a closure. The schedule page
 * draws from m_live, which holds the connections and closures, and from m_stores and
 * m_storeErrors, filled with one settings read per store. refresh() redraws from that state,
 * keeping rows by id. Writes run in static coroutines holding a QPointer, which is tested after a
 * wait before members are used again. A finished write then goes through a redraw and a reload, so
 * the closures are read before the stores.
 */
#include "features/marketplaces/marketplace_schedule_page.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/reported_failure.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace/working_week.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_closures.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_operations.h"
#include "ui/buttons.h"
#include "ui/calendar_names.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/working_hours_editor.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace features::marketplaces {

namespace {

// The accessible name is copied from the text once, at creation. A caller that later changes the
// text has to change the accessible name too, as the rows below do in show(). An empty key leaves
// the label without an object name.
QLabel* smallText(const QString& text, const QString& key = {}, const QColor& colour = ui::palette::muted, bool bold = false)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12, bold ? QFont::DemiBold : QFont::Normal), colour);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

// Being unavailable is expressed by an empty handler: with enabled false the given callback is
// dropped. The rows and the add button follow the same convention later, when they pass an empty
// handler to setOnPressed().
ui::AppButton* button(const QString& key, const QString& label, std::function<void()> onPressed, ui::ButtonTone tone, bool enabled,
                      ui::Icon icon = ui::Icon::none, bool loading = false)
{
    auto* made = new ui::AppButton(label, enabled ? std::move(onPressed) : std::function<void()>(), tone);
    made->setObjectName(key);
    made->setAccessibleName(label);
    made->setButtonSize(ui::ButtonSize::small);
    if (icon != ui::Icon::none)
        made->setLeadingIcon(icon);
    made->setLoading(loading);
    return made;
}

QFrame* card(const QString& key)
{
    auto* frame = new QFrame();
    frame->setObjectName(key);
    // The selector carries the object name on purpose. QLabel is itself a QFrame, so a bare QFrame
    // rule would also draw this border and background around the labels inside the card. The key
    // must therefore be usable as a name in a Qt style sheet.
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                             .arg(key, ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    return frame;
}

// The locale is fixed to Turkish, so month and weekday names don't follow the language of the
// computer. The pattern gives the day without a leading zero, then the short month, the year and
// the short weekday.
QString dayText(const QDate& day)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(day, QStringLiteral("d MMM yyyy ddd"));
}

// Answers false when the page has gone before the question could be put, which reads the same as
// the user declining. The pointer is taken by value so that the coroutine keeps its own copy.
QCoro::Task<bool> confirmEverywhere(QPointer<QWidget> context)
{
    if (!context)
        co_return false;
    auto asking = ui::confirm(context, domain::mpText(QStringLiteral("sameHoursEverywhere")), domain::mpText(QStringLiteral("workingHoursConfirm")),
                              QStringLiteral("Kaydet"));
    co_return co_await std::move(asking);
}

} // namespace

// Builds a snapshot of the first read: a loader while there is no error, otherwise the error with
// a retry. The widget doesn't follow later changes of the read, so the caller has to build it
// again when the error appears or goes. The schedule page does that by using the error text as the
// key.
QWidget* marketplaceFirstRead(MarketplaceLiveRead* live, const QString& key, std::function<void()> retry)
{
    auto* area = new QWidget();
    area->setObjectName(key);
    // The loader and the error share one height, so the content below doesn't jump when one
    // replaces the other.
    area->setFixedHeight(240);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    if (!live->readError()) {
        column->addWidget(new ui::VelmoraLoadingView(64));
    } else {
        // The error line can outlive the read it belongs to, so the retry holds a guarded pointer
        // and does nothing once the read is gone. A retry given by the caller takes precedence
        // over reloading just this read.
        const QPointer<MarketplaceLiveRead> reader(live);
        auto* error = new ui::ErrorLine(
            *live->readError(),
            [reader, retry] {
                if (retry)
                    retry();
                else if (reader)
                    core::fireAndForget(reader->load(), QStringLiteral("marketplace read"));
            },
            true);
        error->setObjectName(key + QStringLiteral("-error"));
        column->addWidget(error);
    }
    return area;
}

// ----- the schedule page -----------------------------------------------------------------------------

MarketplaceSchedulePage::MarketplaceSchedulePage(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_live(new MarketplaceLiveRead(workspace, domain::marketplaceClosuresPath(workspace), this))
{
    setObjectName(QStringLiteral("marketplace-schedule-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<MarketplaceSchedulePage> self(this);
    m_readLine = new MarketplaceReadLine([self] {
        if (self)
            self->reloadAll();
    });
    column->addWidget(
        new MarketplacePageHeading(domain::mpText(QStringLiteral("scheduleTitle")), QStringLiteral("marketplaceSchedule"), {m_readLine}));
    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("marketplace-schedule-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget();
    m_content = new QVBoxLayout(holder);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->addStretch(1);
    m_firstRead.emplace(m_content);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);

    // Both the live read and the store reads can lead to refresh(), which uses m_readLine and
    // m_firstRead, so they start after those have been made. The store reads begin at once but
    // wait inside readStores() until the connections are known. The closing refresh() shows the
    // loader in the meantime.
    m_live->startFor(this, [this] { refresh(); });
    core::fireAndForget(readStores(self), QStringLiteral("marketplace schedule stores"));
    refresh();
}

MarketplaceSchedulePage::~MarketplaceSchedulePage() = default;

// Picks the connections whose capabilities include working hours. It returns copies, so the result
// stays usable when a later reading replaces the live data, and an empty list before the first
// successful read.
std::vector<Json> MarketplaceSchedulePage::withHours() const
{
    std::vector<Json> rows;
    if (!m_live->data())
        return rows;
    for (const Json& connection : core::rowsAt(*m_live->data(), "connections")) {
        if (domain::MarketplaceCapabilities::of(core::field(connection, "capabilities")).workingHours)
            rows.push_back(connection);
    }
    return rows;
}

QCoro::Task<void> MarketplaceSchedulePage::readStores(QPointer<MarketplaceSchedulePage> self)
{
    // The constructor starts this beside the first read, so it looks every 50 ms for data or an
    // error. An error without data ends the coroutine below; the retry then goes through
    // reloadAll(), which starts a new round of store reads.
    while (self && !self->m_live->data() && !self->m_live->readError())
        co_await core::delay(50);
    if (!self || !self->m_live->data())
        co_return;
    // Set before the redraw so that rows without a record show that their hours are being read,
    // and so that the read line shows as loading until the last store has answered.
    self->m_readingStores = true;
    self->refresh();
    QPointer<cloud::Api> api(&self->m_workspace.api());
    std::vector<std::pair<QString, QCoro::Task<Json>>> reads;
    for (const Json& connection : self->withHours()) {
        const QString id = core::textAt(connection, "connectionId");
        reads.emplace_back(id, api->request(domain::marketplaceConnectionSettingsPath(self->m_workspace, id)));
    }
    // Every read was started above; they are awaited in turn and each stores only its own entry.
    for (auto& [id, read] : reads) {
        // Each answer has its own try block, so one store that can't be read doesn't keep the
        // others from being shown. The exception is kept and handled after the block, once it is
        // known that the page still exists.
        std::exception_ptr error;
        Json answer;
        try {
            answer = co_await std::move(read);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            // Only the error is stored here; a record from an earlier read stays in m_stores. The
            // row prefers a record over an error, so after a failed reload it goes on showing the
            // hours it last knew.
            self->m_storeErrors[id] = core::reportFailure(u"marketplace store settings read", error);
        } else {
            // An answer that isn't an object is stored as an empty one. The store then counts as
            // read but has no hours array, so its row says the hours can't be read and offers no
            // editing. The old error is erased because this read did not fail.
            self->m_stores[id] = answer.is_object() ? answer : Json::object();
            self->m_storeErrors.erase(id);
        }
    }
    if (!self)
        co_return;
    self->m_readingStores = false;
    self->refresh();
}

void MarketplaceSchedulePage::reloadAll()
{
    core::fireAndForget(runReloadAll(this), QStringLiteral("marketplace schedule reload"));
}

// The order matters: the closures answer brings the connection list, and readStores() asks for the
// settings of the connections on that list. Reversed, a newly added connection would have no hours
// until the next reload. runRemoveClosure() awaits this directly to stay busy until both parts are
// done.
QCoro::Task<void> MarketplaceSchedulePage::runReloadAll(QPointer<MarketplaceSchedulePage> self)
{
    if (!self)
        co_return;
    auto loading = self->m_live->load();
    co_await std::move(loading);
    if (!self)
        co_return;
    auto reading = readStores(self);
    co_await std::move(reading);
}

/// One marketplace's weekly hours: its name, store state, the edit button and what is known of
/// its hours. Kept by connection id and shown again on every reading.
class ScheduleHoursRow final : public QWidget {
public:
    // Builds the fixed parts once, with texts empty and the edit button without a handler. What
    // depends on data is set by show(), which has to run before the row makes sense to a user.
    ScheduleHoursRow(const QString& id, QPointer<MarketplaceSchedulePage> page)
        : m_page(std::move(page))
    {
        setObjectName(QStringLiteral("schedule-hours-") + id);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 10, 0, 10);
        column->setSpacing(4);
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        m_name = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink);
        line->addWidget(m_name);
        m_pill = new ui::StatusPill(QString());
        m_pill->setObjectName(QStringLiteral("schedule-state-") + id);
        line->addWidget(m_pill);
        line->addStretch(1);
        m_edit = button(QStringLiteral("schedule-edit-hours-") + id, domain::mpText(QStringLiteral("editHours")), {}, ui::ButtonTone::secondary,
                        false, ui::Icon::schedule);
        line->addWidget(m_edit);
        column->addLayout(line);
        m_text = marketplaceMuted(QString());
        m_text->setObjectName(QStringLiteral("schedule-hours-text-") + id);
        column->addWidget(m_text);
        m_velmoraNote = marketplaceMuted(domain::mpText(QStringLiteral("velmoraHoursNote")));
        column->addWidget(m_velmoraNote);
        m_notSet = marketplaceMuted(domain::mpText(QStringLiteral("velmoraHoursNotSet")));
        column->addWidget(m_notSet);
        m_syncError = smallText(QString(), QStringLiteral("schedule-sync-error-") + id, ui::palette::danger);
        column->addWidget(m_syncError);
    }

    // Brings the whole row up to date, hiding as well as showing its optional lines, because the
    // same row is used for reading after reading. This overload hides the argument-free
    // QWidget::show() for callers that hold the row by its own type.
    void show(const Json& connection, const std::optional<Json>& record, const std::optional<QString>& storeError, bool readingStores, bool online)
    {
        // Stored on each reading so that the edit handler, which looks it up when pressed, passes
        // on the latest connection.
        m_connection = connection;
        const QString provider = core::textAt(connection, "provider");
        const QString label = domain::marketplaceSettingsLabel(connection);
        m_name->setText(label);
        // A store's own record, once read, decides the state shown; until then the state that came
        // with the closures answer stands in.
        const Json state = record ? core::field(*record, "state") : core::field(connection, "state");
        m_pill->setStatus(domain::marketplaceStoreStateText(state, provider), domain::marketplaceStateTone(state, provider));
        m_pill->setAccessibleName(m_pill->label());
        const Json& week = record ? core::field(*record, "workingHours") : Json();
        // Editing needs a connection to the server and a known week. Without the last check the
        // editor could open on hours that were never read, and saving would overwrite the real
        // ones.
        if (online && record && week.is_array()) {
            m_edit->setOnPressed([this] {
                if (m_page)
                    m_page->editHours(m_connection);
            });
        } else {
            m_edit->setOnPressed({});
        }
        QString text;
        // Without a record the texts have a fixed precedence: a failed read first, then a read in
        // progress, then the general message that the hours can't be read. So a store that failed
        // before keeps its error on screen while it is read again.
        if (!record) {
            text = storeError      ? *storeError
                   : readingStores ? QStringLiteral("Saatler okunuyor…")
                                   : domain::mpText(QStringLiteral("workingHoursUnreadable"));
        } else if (week.is_array()) {
            text = domain::workingWeekSummary(domain::workingWeekFrom(week));
        } else {
            // The record came but holds no week. The general text is replaced by the message of
            // the first "unavailable" entry for the working hours, if the answer has one.
            text = domain::mpText(QStringLiteral("workingHoursUnreadable"));
            for (const Json& entry : core::rowsAt(*record, "unavailable")) {
                if (core::textAt(entry, "section") == QLatin1String("workingHours")) {
                    text = core::textAt(entry, "message");
                    break;
                }
            }
        }
        m_text->setText(text);
        const bool byVelmora = domain::MarketplaceCapabilities::of(core::field(connection, "capabilities")).hoursByVelmora;
        m_velmoraNote->setVisible(byVelmora);
        const Json& set = record ? core::field(*record, "workingHoursSet") : Json();
        // Shown only when the flag is present and false. A missing or non-boolean value, or a
        // record not read yet, says nothing about whether hours were set, so the line stays
        // hidden.
        m_notSet->setVisible(byVelmora && set.is_boolean() && !set.get<bool>());
        const QString syncError = core::textAt(state, "providerSyncError");
        const QString syncText = syncError.isEmpty()
                                     ? QString()
                                     : domain::mpText(QStringLiteral("providerSyncError"), Json {{"message", core::toStd(syncError)}});
        m_syncError->setText(syncText);
        // The label is reused, so its accessible name has to change with its text; otherwise a
        // screen reader would go on reading an earlier error.
        m_syncError->setAccessibleName(syncText);
        m_syncError->setVisible(!syncText.isEmpty());
    }

private:
    // Guarded because the row calls back into the page from a button press and doesn't own it.
    QPointer<MarketplaceSchedulePage> m_page;
    Json m_connection;
    QLabel* m_name;
    ui::StatusPill* m_pill;
    ui::AppButton* m_edit;
    ui::WrappedText* m_text;
    ui::WrappedText* m_velmoraNote;
    ui::WrappedText* m_notSet;
    QLabel* m_syncError;
};

/// One scheduled closure: its range, the active mark, the note and marketplaces, and removal.
/// Kept by closure id.
class ScheduleClosureRow final : public QFrame {
public:
    ScheduleClosureRow(const QString& id, QPointer<MarketplaceSchedulePage> page)
        : m_id(id)
        , m_page(std::move(page))
    {
        setObjectName(QStringLiteral("schedule-closure-") + id);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* first = new QHBoxLayout();
        first->setSpacing(8);
        m_range = smallText(QString(), QStringLiteral("schedule-closure-range-") + id, ui::palette::ink, true);
        first->addWidget(m_range);
        m_active = new ui::StatusPill(domain::mpText(QStringLiteral("closureActive")), core::StatusTone::danger);
        m_active->setAccessibleName(m_active->label());
        first->addWidget(m_active);
        first->addStretch(1);
        texts->addLayout(first);
        m_detail = smallText(QString(), QStringLiteral("schedule-closure-detail-") + id);
        texts->addWidget(m_detail);
        layout->addLayout(texts, 1);
        m_remove = button(QStringLiteral("schedule-remove-") + id, domain::mpText(QStringLiteral("removeClosure")), {}, ui::ButtonTone::dangerGhost,
                          false);
        layout->addWidget(m_remove);
    }

    // Updates the kept row from the latest reading. The busy value belongs to the whole page: any
    // value takes the handler from this row's remove button, but only one that names this closure
    // makes it spin.
    void show(const Json& closure, bool online, const std::optional<QString>& busy)
    {
        m_closure = closure;
        // Only a real boolean true counts as active; a missing value or one of another type is
        // treated as not active.
        const bool active = core::field(closure, "active").is_boolean() && core::field(closure, "active").get<bool>();
        // m_shownActive starts empty, and an empty optional differs from both true and false, so
        // the first call sets the style. Later calls set it again only when the state changes,
        // which spares Qt from working out the style on each refresh.
        if (m_shownActive != active) {
            m_shownActive = active;
            const QColor ground = active ? ui::toneColours(core::StatusTone::danger).background : ui::palette::page;
            setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-radius:8px;}").arg(objectName(), ui::css(ground)));
        }
        const QString range = domain::marketplaceClosureRangeText(closure);
        m_range->setText(range);
        m_range->setAccessibleName(range);
        m_active->setVisible(active);
        // Empty parts are left out so that no separator stands alone. A note "Tadilat" with two
        // marketplaces A and B gives "Tadilat · A, B"; without the note it is "A, B", and with
        // neither the line is hidden.
        QStringList parts;
        const QString note = core::textAt(closure, "note").trimmed();
        if (!note.isEmpty())
            parts << note;
        QStringList labels;
        for (const Json& connection : core::rowsAt(closure, "connections"))
            labels << domain::marketplaceSettingsLabel(connection);
        if (!labels.isEmpty())
            parts << labels.join(QStringLiteral(", "));
        const QString detail = parts.join(QStringLiteral(" · "));
        m_detail->setText(detail);
        m_detail->setAccessibleName(detail);
        m_detail->setVisible(!detail.isEmpty());
        if (online && !busy) {
            m_remove->setOnPressed([this] {
                if (m_page)
                    m_page->removeClosure(m_closure);
            });
        } else {
            m_remove->setOnPressed({});
        }
        // The text must match the one runRemoveClosure() puts in m_busy. With m_busy at
        // "remove-7", the row with id 7 shows as loading and the other rows don't. An empty
        // optional matches no row.
        m_remove->setLoading(busy == QStringLiteral("remove-") + m_id);
    }

private:
    QString m_id;
    QPointer<MarketplaceSchedulePage> m_page;
    // The closure as last shown. The remove handler passes it on, so the confirmation names the
    // range the user sees.
    Json m_closure;
    std::optional<bool> m_shownActive;
    QLabel* m_range;
    ui::StatusPill* m_active;
    QLabel* m_detail;
    ui::AppButton* m_remove;
};

// Redraws everything from the present state and can be called at any time. It either shows the
// first-read view and hides the card, or clears that view and shows the card, which is built the
// first time data is there. It starts no reads itself, so state changes can call it without
// causing a loop.
void MarketplaceSchedulePage::refresh()
{
    const std::optional<Json>& data = m_live->data();
    m_readLine->setVisible(data.has_value());
    if (data)
        m_readLine->setState(core::textAt(*data, "readAt"), m_live->loading() || m_readingStores);
    if (!data) {
        // The retry reads the hours too: with the schedule alone, every row would stay unreadable
        // until the user refreshed once more. Keyed by the read's error (none while loading).
        const QPointer<MarketplaceSchedulePage> self(this);
        // A missing error becomes an empty key, not a missing one, because the loader also needs a
        // view. When the read fails the key changes from empty to the error text, and the loader
        // makes way for the error line.
        m_firstRead->syncText(m_live->readError().value_or(QString()), [this, self](const QString&) {
            return marketplaceFirstRead(m_live, QStringLiteral("marketplace-schedule-first-read"), [self] {
                if (self)
                    self->reloadAll();
            });
        });
        if (m_card)
            m_card->hide();
        return;
    }
    m_firstRead->clear();
    if (!m_card)
        makeCard();
    m_card->show();
    showCard();
}

// Builds the card once, without data. Places whose content comes and goes get a slot, and
// showCard() fills them on each refresh. It has to run before showCard(), which uses these slots
// and sections unchecked.
void MarketplaceSchedulePage::makeCard()
{
    m_card = card(QStringLiteral("marketplace-schedule"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(0);
    // Each slot gets a widget and layout of its own, so whatever appears in it later keeps its
    // place in the card, however many items the slots above it hold.
    const auto holder = [column] {
        auto* widget = new QWidget();
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        column->addWidget(widget);
        return layout;
    };
    m_failure.emplace(holder());
    m_noConnections.emplace(holder());
    const QPointer<MarketplaceSchedulePage> self(this);

    auto* everywhere = new QWidget();
    auto* everywhereRow = new QHBoxLayout(everywhere);
    everywhereRow->setContentsMargins(0, 0, 0, 0);
    m_everywhere.emplace(everywhereRow);
    auto* hours = new MarketplaceSection(QStringLiteral("schedule-section-hours"), domain::mpText(QStringLiteral("weeklyHours")),
                                         QStringLiteral("marketplaceSchedule"), {everywhere});
    hours->addChild(marketplaceMuted(domain::mpText(QStringLiteral("weeklyHoursHelp"))));
    auto* hoursRows = new QWidget();
    auto* hoursColumn = new QVBoxLayout(hoursRows);
    hoursColumn->setContentsMargins(0, 0, 0, 0);
    hoursColumn->setSpacing(0);
    m_hoursRows.emplace(hoursColumn);
    hours->addChild(hoursRows);
    column->addWidget(hours);
    m_hoursSection = hours;

    // Made without a handler; showCard() gives it one when the workspace is online and no removal
    // is running.
    m_addClosure = button(QStringLiteral("schedule-add-closure"), domain::mpText(QStringLiteral("addClosure")), {}, ui::ButtonTone::primary, false,
                          ui::Icon::add);
    auto* closures = new MarketplaceSection(QStringLiteral("schedule-section-closures"), domain::mpText(QStringLiteral("closuresTitle")), QString(),
                                            {m_addClosure});
    closures->addChild(marketplaceMuted(domain::mpText(QStringLiteral("closuresHelp"))));
    auto* results = new QWidget();
    m_resultLines = new QVBoxLayout(results);
    m_resultLines->setContentsMargins(0, 0, 0, 0);
    closures->addChild(results);
    auto* empty = new QWidget();
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_noClosures.emplace(emptyColumn);
    closures->addChild(empty);
    auto* closureRows = new QWidget();
    auto* closureColumn = new QVBoxLayout(closureRows);
    closureColumn->setContentsMargins(0, 0, 0, 0);
    closureColumn->setSpacing(0);
    m_closureRows.emplace(closureColumn);
    closures->addChild(closureRows);
    column->addWidget(closures);
    m_closuresSection = closures;
    // Before the stretch that ends the content.
    m_content->insertWidget(m_content->count() - 1, m_card);
    showResults();
}

void MarketplaceSchedulePage::showResults()
{
    // The lines of the last write: made with the first answer, then shown again with the next.
    if (!m_resultLines)
        return;
    showMarketplaceResults(m_resultView, m_resultLines, m_results ? &*m_results : nullptr, QStringLiteral("schedule-results"));
}

// Needs data: it dereferences the reading without a check, and refresh() calls it only when there
// is one. Nothing here waits, so the reference to the data isn't held across a later reading.
void MarketplaceSchedulePage::showCard()
{
    const Json& data = *m_live->data();
    const bool online = m_workspace.online();
    m_failure->syncText(m_live->failure(), [](const QString& message) -> QWidget* {
        auto* failure = new ui::ErrorText(message);
        failure->setObjectName(QStringLiteral("marketplace-schedule-failure"));
        failure->setAccessibleName(message);
        return failure;
    });
    const std::vector<Json> connections = core::rowsAt(data, "connections");
    m_noConnections->syncText(connections.empty() ? std::optional<QString>(QStringLiteral("Ayarlanabilen pazaryeri yok.")) : std::nullopt,
                              [](const QString& text) -> QWidget* {
                                  auto* none = marketplaceMuted(text);
                                  none->setObjectName(QStringLiteral("schedule-no-connections"));
                                  return none;
                              });
    m_hoursSection->setVisible(!connections.empty());
    m_closuresSection->setVisible(!connections.empty());
    // The sections are hidden at this point, so their rows are left as they were and are brought
    // up to date once there are connections again.
    if (connections.empty())
        return;
    const QPointer<MarketplaceSchedulePage> self(this);

    const std::vector<Json> hours = withHours();
    const bool anyRead = std::any_of(hours.begin(), hours.end(),
                                     [this](const Json& c) { return m_stores.count(core::textAt(c, "connectionId")) > 0; });
    // The list holds at most one entry: whether the button exists is its length, and whether it
    // can be pressed is its value. One store with hours gives an empty list and no button; three
    // stores with none read yet give one false, a button without a handler.
    std::vector<bool> everywhere;
    if (hours.size() >= 2)
        everywhere.push_back(online && anyRead);
    m_everywhere->sync(
        everywhere, [](bool) { return QStringLiteral("everywhere"); },
        [](bool) -> QWidget* {
            return button(QStringLiteral("schedule-hours-everywhere"), domain::mpText(QStringLiteral("sameHoursEverywhere")), {},
                          ui::ButtonTone::ghost, false);
        },
        [self](QWidget& made, bool enabled) {
            // The cast relies on the factory above, which makes nothing but an AppButton for this
            // slot.
            static_cast<ui::AppButton&>(made).setOnPressed(enabled ? std::function<void()>([self] {
                if (self)
                    self->editHoursEverywhere();
            })
                                                                   : std::function<void()>());
        });
    m_hoursRows->sync(
        hours, [](const Json& connection) { return core::textAt(connection, "connectionId"); },
        [self](const Json& connection) { return new ScheduleHoursRow(core::textAt(connection, "connectionId"), self); },
        [this, online](ScheduleHoursRow& row, const Json& connection) {
            const QString id = core::textAt(connection, "connectionId");
            const auto stored = m_stores.find(id);
            const auto error = m_storeErrors.find(id);
            // The record and the error are looked up separately because a store can have both
            // after a failed reload; the row decides which one to show.
            row.show(connection, stored == m_stores.end() ? std::nullopt : std::optional<Json>(stored->second),
                     error == m_storeErrors.end() ? std::nullopt : std::optional<QString>(error->second), m_readingStores, online);
        });

    // A running removal also holds back adding a closure, so the two writes aren't started from
    // this page at the same time.
    if (online && !m_busy) {
        m_addClosure->setOnPressed([self] {
            if (self)
                self->addClosure();
        });
    } else {
        m_addClosure->setOnPressed({});
    }
    const std::vector<Json> rows = core::rowsAt(data, "closures");
    m_noClosures->syncText(rows.empty() ? std::optional<QString>(domain::mpText(QStringLiteral("closuresEmpty"))) : std::nullopt,
                           [](const QString& text) -> QWidget* {
                               auto* empty = marketplaceMuted(text);
                               empty->setObjectName(QStringLiteral("schedule-no-closures"));
                               return empty;
                           });
    m_closureRows->sync(
        rows, [](const Json& closure) { return core::textAt(closure, "id"); },
        [self](const Json& closure) { return new ScheduleClosureRow(core::textAt(closure, "id"), self); },
        [this, online](ScheduleClosureRow& row, const Json& closure) { row.show(closure, online, m_busy); });
}

// Opens the editor on the stored record, since the connection row from the closures answer is used
// only for its id. Without a record there is nothing to edit and the call does nothing. The record
// is copied into the coroutine, so a reload meanwhile doesn't change the open page.
void MarketplaceSchedulePage::editHours(const Json& connection)
{
    const auto stored = m_stores.find(core::textAt(connection, "connectionId"));
    if (stored == m_stores.end())
        return;
    core::fireAndForget(runEditHours(this, stored->second, domain::marketplaceSettingsLabel(stored->second), false),
                        QStringLiteral("marketplace hours page"));
}

void MarketplaceSchedulePage::editHoursEverywhere()
{
    // The editor needs some week to start from, so the first store in list order with a record
    // provides it. Its hours are a starting point for the others and aren't merged with theirs.
    const std::vector<Json> hours = withHours();
    std::optional<Json> first;
    for (const Json& connection : hours) {
        const auto stored = m_stores.find(core::textAt(connection, "connectionId"));
        if (stored != m_stores.end()) {
            first = stored->second;
            break;
        }
    }
    if (!first)
        return;
    // One week is going to all these stores, so it may hold no more ranges a day than the
    // strictest of them allows. With stores allowing 2 and 1 the result is 1; a store allowing 3
    // still gives 2, the starting value. Stores whose record isn't read yet count too, as the
    // limit comes from the connection.
    int perDay = 2;
    for (const Json& connection : hours)
        perDay = std::min(perDay, domain::MarketplaceCapabilities::of(core::field(connection, "capabilities")).workingHourSlotsPerDay);
    // A copy, so the capabilities changed below apply to the editor page and leave the first
    // store's entry in m_stores as it was read.
    Json settings = *first;
    Json caps = core::field(settings, "capabilities").is_object() ? core::field(settings, "capabilities") : Json::object();
    caps["workingHourSlotsPerDay"] = perDay;
    caps["workingHoursBy"] = "MARKETPLACE";
    settings["capabilities"] = caps;
    core::fireAndForget(runEditHours(this, settings, domain::mpText(QStringLiteral("sameHoursEverywhere")), true),
                        QStringLiteral("marketplace hours page"));
}

// Shows the hours page and waits until it closes. The page and this coroutine share the outcome
// through a shared pointer, so the answer can still be read after the page widget is gone. An
// outcome left empty means nothing was saved, and then nothing is reloaded.
QCoro::Task<void> MarketplaceSchedulePage::runEditHours(QPointer<MarketplaceSchedulePage> self, Json settings, QString title, bool everywhere)
{
    if (!self)
        co_return;
    auto outcome = std::make_shared<std::optional<Json>>();
    auto* page = new MarketplaceHoursPage(self->m_workspace, std::move(title), std::move(settings), everywhere, outcome);
    auto shown = pushMarketplacePage(self, page);
    co_await std::move(shown);
    if (!self || !*outcome)
        co_return;
    // The outcome has two forms: an array of results per marketplace after a save for all stores,
    // or plain true after a save for one. rowsAt() reads a list out of an object by key, so the
    // array is wrapped in one first.
    if (everywhere && (*outcome)->is_array())
        self->afterWrite(core::rowsAt(Json {{"rows", **outcome}}, "rows"));
    else if (!everywhere && (*outcome)->is_boolean() && (*outcome)->get<bool>())
        self->afterWrite(std::nullopt);
}

// Common end of a successful write. With no results given, the lines of an earlier write are left
// as they are. The redraw comes at once from known data, and the reload then brings what the
// server now holds.
void MarketplaceSchedulePage::afterWrite(std::optional<std::vector<Json>> results)
{
    if (results) {
        m_results = std::move(results);
        showResults();
    }
    core::fireAndForget(m_workspace.refreshHomeStatus(), QStringLiteral("home status after marketplace schedule"));
    refresh();
    reloadAll();
}

void MarketplaceSchedulePage::addClosure()
{
    core::fireAndForget(runAddClosure(this), QStringLiteral("marketplace closure"));
}

QCoro::Task<void> MarketplaceSchedulePage::runAddClosure(QPointer<MarketplaceSchedulePage> self)
{
    if (!self || !self->m_live->data())
        co_return;
    // The dialog gets all connections, not just those from withHours(), since a closure isn't tied
    // to editable weekly hours.
    auto* dialog = new MarketplaceClosureDialog(self->m_workspace, core::rowsAt(*self->m_live->data(), "connections"));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("marketplace-closure");
    options.barrierDismissible = false;
    options.maxWidth = 440;
    ui::Route* route = ui::openModal(self, dialog, std::move(options));
    const std::optional<QVariant> value = co_await route->result();
    // A cancelled dialog gives no results, so it ends here without a redraw or reload.
    if (!self || !value || !value->canConvert<Json>())
        co_return;
    self->afterWrite(core::rowsAt(Json {{"rows", value->value<Json>()}}, "rows"));
}

void MarketplaceSchedulePage::removeClosure(const Json& closure)
{
    if (m_busy)
        return;
    core::fireAndForget(runRemoveClosure(this, closure), QStringLiteral("marketplace closure removal"));
}

// Asks, deletes and reloads, with m_busy held from the confirmation to the end of the reload. A
// failure is kept on the live read, from where showCard() displays it above the sections.
QCoro::Task<void> MarketplaceSchedulePage::runRemoveClosure(QPointer<MarketplaceSchedulePage> self, Json closure)
{
    if (!self || self->m_busy)
        co_return;
    const QString body = domain::marketplaceClosureRangeText(closure) + QLatin1Char('\n') + domain::mpText(QStringLiteral("removeClosureBody"));
    auto asking = ui::confirm(self, domain::mpText(QStringLiteral("removeClosureTitle")), body, domain::mpText(QStringLiteral("removeClosure")),
                              true);
    const bool yes = co_await std::move(asking);
    // Checked again because the question can stay open for long: the page may have gone, or
    // another removal may have started.
    if (!self || !yes || self->m_busy)
        co_return;
    const QString id = core::textAt(closure, "id");
    self->m_busy = QStringLiteral("remove-") + id;
    self->m_live->setFailure(std::nullopt);
    self->refresh();
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    std::exception_ptr error;
    // The results are shown before the reload, so the user sees the outcome without waiting for
    // it. The reload is awaited inside the block to keep the page busy, so the removed closure's
    // row can't be pressed again while the old list is still shown.
    try {
        auto write = marketplaceWrite(workspace, domain::marketplaceClosurePath(self->m_workspace, id), Json::object(), QStringLiteral("DELETE"));
        const Json answer = co_await std::move(write);
        if (self) {
            self->m_results = domain::marketplaceResults(answer);
            self->showResults();
            core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("home status after closure removal"));
            auto reload = runReloadAll(self);
            co_await std::move(reload);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Even if the page has been closed the delete itself runs to its end; only the display of its
    // outcome is dropped.
    if (!self)
        co_return;
    if (error)
        self->m_live->setFailure(core::reportFailure(u"marketplace closure removal", error));
    self->m_busy.reset();
    self->refresh();
}

// Completes when the page is closed again, not when it has opened. A null workspace opens nothing.
QCoro::Task<void> showMarketplaceSchedule(QWidget* context, cloud::Workspace* workspace)
{
    if (!workspace)
        co_return;
    auto shown = pushMarketplacePage(context, new MarketplaceSchedulePage(*workspace));
    co_await std::move(shown);
}

// ----- the hours page --------------------------------------------------------------------------------

MarketplaceHoursPage::MarketplaceHoursPage(cloud::Workspace& workspace, QString title, Json settings, bool everywhere,
                                           std::shared_ptr<std::optional<Json>> outcome, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(std::move(settings))
    , m_everywhere(everywhere)
    , m_outcome(std::move(outcome))
{
    setObjectName(QStringLiteral("marketplace-hours-page-view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new MarketplacePageHeading(title, QStringLiteral("marketplaceSchedule")));
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget();
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = card(QStringLiteral("marketplace-hours-page"));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 12, 20, 12);
    inner->setSpacing(8);
    // Read from the member, because the settings parameter was moved into it and no longer holds
    // the record.
    const auto caps = domain::MarketplaceCapabilities::of(core::field(m_settings, "capabilities"));
    if (m_everywhere)
        inner->addWidget(marketplaceMuted(domain::mpText(QStringLiteral("weeklyHoursHelp"))));
    else if (caps.hoursByVelmora)
        inner->addWidget(marketplaceMuted(domain::mpText(QStringLiteral("velmoraHoursNote"))));

    const QPointer<MarketplaceHoursPage> self(this);
    widgets::MarketplaceWorkingHoursEditor::Options options;
    options.days = domain::workingWeekFrom(core::field(m_settings, "workingHours"));
    // At least one range a day is offered, even if the capabilities give 0, so the editor has
    // something to show for an open day.
    options.slotsPerDay = std::max(1, caps.workingHourSlotsPerDay);
    options.editable = m_workspace.online();
    options.onSave = [self](domain::WorkingWeek week) { return save(self, std::move(week)); };
    // Only a save for all stores asks first, since it replaces the hours of several marketplaces
    // at once.
    if (m_everywhere) {
        const QPointer<QWidget> context(this);
        options.confirmSave = [context] { return confirmEverywhere(context); };
    }
    auto* editor = new widgets::MarketplaceWorkingHoursEditor(std::move(options));
    inner->addWidget(editor);
    holderColumn->addWidget(frame);
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    const QPointer<widgets::MarketplaceWorkingHoursEditor> shownEditor(editor);
    // Editing follows the connection while the page is open. With the page as receiver, Qt drops
    // the connection when the page is destroyed.
    connect(&m_workspace, &cloud::Workspace::onlineChanged, this, [this, shownEditor] {
        if (shownEditor)
            shownEditor->setEditable(m_workspace.online());
    });
}

// Sends the week to the common address or to the one store, records the outcome and closes the
// page. A failed write isn't caught here: the exception goes to whoever awaits the editor's save
// task, the outcome stays empty and the page stays open with the entered hours.
QCoro::Task<void> MarketplaceHoursPage::save(QPointer<MarketplaceHoursPage> self, domain::WorkingWeek week)
{
    if (!self)
        co_return;
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    const Json body = {{"days", domain::workingWeekJson(week)}};
    const QString path = self->m_everywhere
                             ? domain::marketplaceSettingsRoot(self->m_workspace) + QStringLiteral("/common/working-hours")
                             : domain::marketplaceConnectionSettingsPath(self->m_workspace, core::textAt(self->m_settings, "connectionId"))
                                   + QStringLiteral("/working-hours");
    auto write = marketplaceWrite(workspace, path, body, QStringLiteral("PUT"));
    const Json answer = co_await std::move(write);
    if (!self)
        co_return;
    // The outcome has to be filled before the page is popped, because runEditHours() reads it as
    // soon as the page has closed. The array or true chosen here is what it expects for the same
    // everywhere value.
    if (self->m_everywhere) {
        Json rows = Json::array();
        for (const Json& row : domain::marketplaceResults(answer))
            rows.push_back(row);
        *self->m_outcome = rows;
    } else {
        *self->m_outcome = Json(true);
    }
    if (MarketplacePages* pages = MarketplacePages::of(self))
        pages->pop();
}

// ----- the closure dialog ----------------------------------------------------------------------------

namespace {

/// A scroll area as tall as its content: the dialog grows with its form up to the window and
/// scrolls only in a lower window (a plain scroll area asks for 24 lines at most, which left
/// "Kaydet" below the fold of a dialog that had room to show it).
class FormScroll final : public QScrollArea {
public:
    [[nodiscard]] QSize sizeHint() const override
    {
        // The frame takes its width on both sides, hence the factor two. Without a content widget
        // the invalid default size is the starting point.
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return content + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    // Its texts wrap: at the dialog's width the form is taller than at its own.
    [[nodiscard]] bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        // The frame is taken off the width before the content is measured and added to the height
        // after. With a frame of 1 and a width of 440, the content is measured at 438 and its
        // height grows by 2.
        const int frame = 2 * frameWidth();
        return widget() ? widget()->heightForWidth(width - frame) + frame : frame;
    }
};

} // namespace

MarketplaceClosureDialog::MarketplaceClosureDialog(cloud::Workspace& workspace, std::vector<Json> connections, QWidget* parent)
    : ui::EditorDialog(parent)
    , m_workspace(workspace)
    , m_connections(std::move(connections))
{
    setObjectName(QStringLiteral("marketplace-closure-dialog"));
    setMaximumWidth(440);
    const domain::MarketplaceClosureDefaults defaults = domain::marketplaceClosureDefaults(core::Clock::current().now());
    m_startDay = defaults.startDay;
    m_startClock = defaults.startClock;
    m_endDay = defaults.endDay;
    m_endClock = defaults.endClock;
    // All marketplaces start as chosen, matching the check boxes created ticked below. The two
    // must agree, as problem() and save() look at m_chosen and not at the boxes.
    for (const Json& connection : m_connections)
        m_chosen.insert(core::textAt(connection, "connectionId"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new FormScroll();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    const QString title = domain::mpText(QStringLiteral("addClosure"));
    column->addWidget(ui::plainLabel(title, ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink));
    column->addWidget(marketplaceMuted(domain::mpText(QStringLiteral("closuresHelp"))));

    const QPointer<MarketplaceClosureDialog> self(this);
    const QStringList times = domain::marketplaceClosureTimeOptions();
    // Makes one row of day button and time list and stores both in the members for that end. The
    // day button has no text until refreshForm() fills it in.
    auto timeRow = [&](bool start) {
        const QString prefix = start ? QStringLiteral("closure-start") : QStringLiteral("closure-end");
        column->addWidget(
            smallText(domain::mpText(start ? QStringLiteral("closureStarts") : QStringLiteral("closureEnds")), {}, ui::palette::ink, true));
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        auto* day = button(
            prefix + QStringLiteral("-day"), QString(),
            [self, start] {
                if (self)
                    self->pickDay(start);
            },
            ui::ButtonTone::secondary, true, ui::Icon::calendar);
        day->setButtonSize(ui::ButtonSize::normal);
        line->addWidget(day);
        auto* time = new QComboBox();
        time->setObjectName(prefix + QStringLiteral("-time"));
        time->setAccessibleName(domain::mpText(start ? QStringLiteral("closureStarts") : QStringLiteral("closureEnds")));
        time->setFixedWidth(104);
        time->addItems(times);
        // activated is sent when the user picks an entry, not when code sets the index. So
        // refreshForm() can select the current time without coming back through these setters.
        connect(time, &QComboBox::activated, this, [this, time, start](int index) {
            const QString clock = time->itemText(index);
            if (start)
                setStartClock(clock);
            else
                setEndClock(clock);
        });
        line->addWidget(time);
        line->addStretch(1);
        column->addLayout(line);
        (start ? m_startDayButton : m_endDayButton) = day;
        (start ? m_startTime : m_endTime) = time;
    };
    timeRow(true);
    timeRow(false);

    column->addWidget(smallText(domain::mpText(QStringLiteral("closureMarketplaces")), {}, ui::palette::ink, true));
    for (const Json& connection : m_connections) {
        const QString id = core::textAt(connection, "connectionId");
        const QString label = domain::marketplaceSettingsLabel(connection);
        auto* check = new QCheckBox(label);
        check->setObjectName(QStringLiteral("closure-connection-") + id);
        check->setAccessibleName(label);
        // Ticked before the signal is connected, so building the form doesn't call setChosen();
        // the id is already in m_chosen.
        check->setChecked(true);
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        column->addWidget(check);
        m_checks.push_back(check);
    }

    ui::AppTextField::Options note;
    note.label = domain::mpText(QStringLiteral("closureNote"));
    note.optional = true;
    note.hint = domain::mpText(QStringLiteral("closureNoteHint"));
    note.maxLength = 80;
    note.fieldKey = QStringLiteral("closure-note");
    m_note = new ui::AppTextField(note);
    column->addWidget(m_note);

    // The line shows the form's problem as well as a failed write, under its own key.
    addFooter(column, QStringLiteral("closure"));
    errorLine()->setObjectName(QStringLiteral("closure-problem"));
    // Comes last because refreshForm() uses the day buttons, the time lists, the check boxes and
    // the note field, which must all exist by then.
    refresh();
}

QString MarketplaceClosureDialog::startsAt() const
{
    return domain::istanbulIso(m_startDay, m_startClock);
}

QString MarketplaceClosureDialog::endsAt() const
{
    return domain::istanbulIso(m_endDay, m_endClock);
}

// Judges the form as it stands, against the present time. It is worked out on each call, so a
// start that was still ahead when the dialog opened is measured again when the user saves.
std::optional<QString> MarketplaceClosureDialog::problem() const
{
    return domain::marketplaceClosureProblem(endsAt(), int(m_chosen.size()), startsAt(), core::Clock::current().now());
}

void MarketplaceClosureDialog::setStartDay(const QDate& day)
{
    // Moving the start keeps the closure's length in days. With a start on the 10th and an end on
    // the 12th, choosing the 15th moves the end by 5 days to the 17th. The difference needs the
    // old start, so the end is changed first.
    m_endDay = m_endDay.addDays(m_startDay.daysTo(day));
    m_startDay = day;
    setError(std::nullopt);
}

// Leaves the start alone, so an end before the start can be entered; problem() is given both ends
// to judge.
void MarketplaceClosureDialog::setEndDay(const QDate& day)
{
    m_endDay = day;
    setError(std::nullopt);
}

void MarketplaceClosureDialog::setStartClock(const QString& clock)
{
    m_startClock = clock;
    setError(std::nullopt);
}

void MarketplaceClosureDialog::setEndClock(const QString& clock)
{
    m_endClock = clock;
    setError(std::nullopt);
}

void MarketplaceClosureDialog::setChosen(const QString& connectionId, bool chosen)
{
    if (chosen)
        m_chosen.insert(connectionId);
    else
        m_chosen.erase(connectionId);
    setError(std::nullopt);
}

// Writes the state into the widgets and never reads it back from them. While a write is running
// the inputs are disabled, so the form keeps showing what was sent.
void MarketplaceClosureDialog::refreshForm()
{
    m_startDayButton->setLabel(dayText(m_startDay));
    m_startDayButton->setAccessibleName(domain::mpText(QStringLiteral("closureStarts")) + QStringLiteral(": ") + dayText(m_startDay));
    m_endDayButton->setLabel(dayText(m_endDay));
    m_endDayButton->setAccessibleName(domain::mpText(QStringLiteral("closureEnds")) + QStringLiteral(": ") + dayText(m_endDay));
    // findText() gives -1 for a time that isn't among the options, and the list then shows no
    // selection while the clock value itself is kept.
    m_startTime->setCurrentIndex(m_startTime->findText(m_startClock));
    m_endTime->setCurrentIndex(m_endTime->findText(m_endClock));
    for (QWidget* widget : {static_cast<QWidget*>(m_startDayButton), static_cast<QWidget*>(m_endDayButton), static_cast<QWidget*>(m_startTime),
                            static_cast<QWidget*>(m_endTime)})
        widget->setEnabled(!busy());
    for (QWidget* check : m_checks)
        check->setEnabled(!busy());
    m_note->setFieldEnabled(!busy());
}

void MarketplaceClosureDialog::pickDay(bool start)
{
    if (busy())
        return;
    core::fireAndForget(runPickDay(this, start), QStringLiteral("closure day"));
}

QCoro::Task<void> MarketplaceClosureDialog::runPickDay(QPointer<MarketplaceClosureDialog> self, bool start)
{
    if (!self)
        co_return;
    // Today is taken in Istanbul time, like the start and end of the closure, so a computer set to
    // another time zone offers the same days.
    const QDate today = domain::istanbulToday(core::Clock::current().now());
    const QDate current = start ? self->m_startDay : self->m_endDay;
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("closure-calendar"));
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    calendar->setMinimumDate(today);
    calendar->setMaximumDate(today.addDays(365));
    // The kept day can lie before today, for instance when the dialog is left open past midnight.
    // Today is then selected, as the calendar doesn't allow earlier days.
    calendar->setSelectedDate(current < today ? today : current);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    ui::nameCalendarControls(calendar, start ? QStringLiteral("Başlangıç günü") : QStringLiteral("Bitiş günü"));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("closure-day");
    options.maxWidth = 360;
    ui::Route* route = ui::openModal(self, calendar, std::move(options));
    const QPointer<ui::Route> opened(route);
    // A single click chooses the day and closes the calendar. The activated signal below does the
    // same for the keyboard. The guarded pointer covers a second signal that arrives after the
    // route is gone.
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [opened](const QDate& day) {
        if (opened)
            opened->close(QVariant(day));
    });
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [opened](const QDate& day) {
        if (opened)
            opened->close(QVariant(day));
    });
    const std::optional<QVariant> picked = co_await route->result();
    // The form may have closed or begun saving while the calendar was open. A day picked then is
    // dropped, so the form doesn't drift from what is being sent.
    if (!self || !picked || !picked->canConvert<QDate>() || self->busy())
        co_return;
    if (start)
        self->setStartDay(picked->toDate());
    else
        self->setEndDay(picked->toDate());
}

void MarketplaceClosureDialog::save()
{
    // A second press during a write, or a form that still has a problem, sends nothing.
    if (busy() || problem())
        return;
    // Both lists follow the order of the connections, so the same choice gives the same body
    // whatever order the boxes were ticked in. The full list goes along so that the body can be
    // built knowing whether the choice covers all of them.
    std::vector<QString> listed;
    std::vector<QString> chosen;
    for (const Json& connection : m_connections) {
        const QString id = core::textAt(connection, "connectionId");
        listed.push_back(id);
        if (m_chosen.count(id))
            chosen.push_back(id);
    }
    const Json body = domain::marketplaceClosureBody(startsAt(), endsAt(), listed, chosen, m_note->text());
    const QPointer<MarketplaceClosureDialog> self(this);
    const QPointer<cloud::Workspace> workspace(&m_workspace);
    const QString path = domain::marketplaceClosuresPath(m_workspace);
    // The task gets copies of everything it needs, so changes to the form or the end of the dialog
    // don't affect a write under way.
    startWrite([self, workspace, path, body] { return post(self, workspace, path, body); }, QStringLiteral("marketplace closure save"));
}

void MarketplaceClosureDialog::cancel()
{
    // Closes without a value, which runAddClosure() takes as nothing saved.
    close();
}

// Static, so the write doesn't depend on the dialog staying open; only storing the results does. A
// failed write leaves by exception, before m_results is touched and before true is returned.
QCoro::Task<bool> MarketplaceClosureDialog::post(QPointer<MarketplaceClosureDialog> self, QPointer<cloud::Workspace> workspace, QString path,
                                                 Json body)
{
    auto write = marketplaceWrite(std::move(workspace), std::move(path), std::move(body), QStringLiteral("POST"));
    const Json answer = co_await std::move(write);
    if (self) {
        Json rows = Json::array();
        for (const Json& row : domain::marketplaceResults(answer))
            rows.push_back(row);
        self->m_results = std::move(rows);
    }
    co_return true;
}

void MarketplaceClosureDialog::written()
{
    // Hands over the results that post() stored. They travel as Json inside a QVariant, the type
    // runAddClosure() checks for before it shows them and reloads.
    close(QVariant::fromValue(m_results));
}

} // namespace features::marketplaces
