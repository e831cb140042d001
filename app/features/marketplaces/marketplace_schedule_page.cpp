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
#include "ui/clear_layout.h"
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

namespace features {

namespace {

QLabel* smallText(const QString& text, const QString& key = {}, const QColor& colour = ui::palette::muted, bool bold = false)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12, bold ? QFont::DemiBold : QFont::Normal), colour);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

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
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                             .arg(key, ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    return frame;
}

QString dayText(const QDate& day)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(day, QStringLiteral("d MMM yyyy ddd"));
}

QCoro::Task<Json> mutateOn(QPointer<core::Workspace> workspace, QString path, Json body, QString method)
{
    if (!workspace)
        throw core::ApiException(core::apiText::somethingWrong);
    auto write = workspace->mutate(std::move(path), std::move(body), std::move(method));
    co_return co_await std::move(write);
}

QCoro::Task<bool> confirmEverywhere(QPointer<QWidget> context)
{
    if (!context)
        co_return false;
    auto asking = ui::confirm(context, core::mpText(QStringLiteral("sameHoursEverywhere")), core::mpText(QStringLiteral("workingHoursConfirm")),
                              QStringLiteral("Kaydet"));
    co_return co_await std::move(asking);
}

} // namespace

QWidget* marketplaceFirstRead(MarketplaceLiveRead* live, const QString& key, std::function<void()> retry)
{
    auto* area = new QWidget();
    area->setObjectName(key);
    area->setFixedHeight(240);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    if (!live->readError()) {
        column->addWidget(new ui::VelmoraLoadingView(64));
    } else {
        const QPointer<MarketplaceLiveRead> reader(live);
        auto* error = new ui::ErrorLine(*live->readError(), [reader, retry] {
            if (retry)
                retry();
            else if (reader)
                core::fireAndForget(reader->load(), QStringLiteral("marketplace read"));
        }, true);
        error->setObjectName(key + QStringLiteral("-error"));
        column->addWidget(error);
    }
    return area;
}

// ----- the schedule page -----------------------------------------------------------------------------

MarketplaceSchedulePage::MarketplaceSchedulePage(core::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_live(new MarketplaceLiveRead(workspace, core::marketplaceClosuresPath(workspace), this))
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
    column->addWidget(new MarketplacePageHeading(core::mpText(QStringLiteral("scheduleTitle")), QStringLiteral("marketplaceSchedule"),
                                                 {m_readLine}));
    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("marketplace-schedule-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget();
    m_content = new QVBoxLayout(holder);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);

    connect(m_live, &MarketplaceLiveRead::changed, this, [this] { refresh(); });
    // Online and offline change what is enabled.
    connect(&m_workspace, &core::Workspace::onlineChanged, this, [this] { refresh(); });
    m_live->start();
    core::fireAndForget(readStores(self), QStringLiteral("marketplace schedule stores"));
    refresh();
}

MarketplaceSchedulePage::~MarketplaceSchedulePage() = default;

std::vector<Json> MarketplaceSchedulePage::withHours() const
{
    std::vector<Json> rows;
    if (!m_live->data())
        return rows;
    for (const Json& connection : core::rowsAt(*m_live->data(), "connections")) {
        if (core::MarketplaceCapabilities::of(core::field(connection, "capabilities")).workingHours)
            rows.push_back(connection);
    }
    return rows;
}

QCoro::Task<void> MarketplaceSchedulePage::readStores(QPointer<MarketplaceSchedulePage> self)
{
    while (self && !self->m_live->data() && !self->m_live->readError())
        co_await core::delay(50);
    if (!self || !self->m_live->data())
        co_return;
    self->m_readingStores = true;
    self->refresh();
    QPointer<core::Api> api(&self->m_workspace.api());
    std::vector<std::pair<QString, QCoro::Task<Json>>> reads;
    for (const Json& connection : self->withHours()) {
        const QString id = core::textAt(connection, "connectionId");
        reads.emplace_back(id, api->request(core::marketplaceConnectionSettingsPath(self->m_workspace, id)));
    }
    // Every read was started above; they are awaited in turn and each stores only its own entry.
    for (auto& [id, read] : reads) {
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
            self->m_storeErrors[id] = core::reportFailure(u"marketplace store settings read", error);
        } else {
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

void MarketplaceSchedulePage::refresh()
{
    const std::optional<Json>& data = m_live->data();
    m_readLine->setVisible(data.has_value());
    if (data)
        m_readLine->setState(core::textAt(*data, "readAt"), m_live->loading() || m_readingStores);

    Json stores = Json::object();
    for (const auto& [id, record] : m_stores)
        stores[core::toStd(id)] = record;
    Json errors = Json::object();
    for (const auto& [id, message] : m_storeErrors)
        errors[core::toStd(id)] = core::toStd(message);
    Json results = Json::array();
    if (m_results) {
        for (const Json& row : *m_results)
            results.push_back(row);
    }
    const std::string signature = Json {data.value_or(Json()), core::toStd(m_live->readError().value_or(QString())),
                                        core::toStd(m_live->failure().value_or(QString())), stores, errors, m_readingStores,
                                        m_results ? results : Json(), core::toStd(m_busy.value_or(QString())), m_workspace.online()}
                                      .dump();
    if (signature == m_signature)
        return;
    m_signature = signature;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    ui::clearLayout(m_content);
    // The retry reads the hours too: with the schedule alone, every row would stay unreadable
    // until the user refreshed once more.
    const QPointer<MarketplaceSchedulePage> self(this);
    m_content->addWidget(data ? buildCard() : marketplaceFirstRead(m_live, QStringLiteral("marketplace-schedule-first-read"), [self] {
        if (self)
            self->reloadAll();
    }));
    m_content->addStretch(1);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* MarketplaceSchedulePage::buildCard()
{
    const Json& data = *m_live->data();
    const bool online = m_workspace.online();
    QFrame* frame = card(QStringLiteral("marketplace-schedule"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(0);
    if (m_live->failure()) {
        auto* failure = new ui::ErrorText(*m_live->failure());
        failure->setObjectName(QStringLiteral("marketplace-schedule-failure"));
        failure->setAccessibleName(*m_live->failure());
        column->addWidget(failure);
    }
    const std::vector<Json> connections = core::rowsAt(data, "connections");
    if (connections.empty()) {
        auto* none = marketplaceMuted(QStringLiteral("Ayarlanabilen pazaryeri yok."));
        none->setObjectName(QStringLiteral("schedule-no-connections"));
        column->addWidget(none);
        return frame;
    }
    const QPointer<MarketplaceSchedulePage> self(this);

    const std::vector<Json> hours = withHours();
    QList<QWidget*> hourActions;
    if (hours.size() >= 2) {
        const bool anyRead = std::any_of(hours.begin(), hours.end(), [this](const Json& c) {
            return m_stores.count(core::textAt(c, "connectionId")) > 0;
        });
        hourActions << button(QStringLiteral("schedule-hours-everywhere"), core::mpText(QStringLiteral("sameHoursEverywhere")), [self] {
            if (self)
                self->editHoursEverywhere();
        }, ui::ButtonTone::ghost, online && anyRead);
    }
    auto* hoursSection = new MarketplaceSection(QStringLiteral("schedule-section-hours"), core::mpText(QStringLiteral("weeklyHours")),
                                                QStringLiteral("marketplaceSchedule"), hourActions);
    hoursSection->addChild(marketplaceMuted(core::mpText(QStringLiteral("weeklyHoursHelp"))));
    for (const Json& connection : hours)
        hoursSection->addChild(hoursRow(connection, online));
    column->addWidget(hoursSection);

    auto* add = button(QStringLiteral("schedule-add-closure"), core::mpText(QStringLiteral("addClosure")), [self] {
        if (self)
            self->addClosure();
    }, ui::ButtonTone::primary, online && !m_busy, ui::Icon::add);
    auto* closures = new MarketplaceSection(QStringLiteral("schedule-section-closures"), core::mpText(QStringLiteral("closuresTitle")),
                                            QString(), {add});
    closures->addChild(marketplaceMuted(core::mpText(QStringLiteral("closuresHelp"))));
    if (m_results) {
        auto* lines = new MarketplaceResultLines(*m_results);
        lines->setObjectName(QStringLiteral("schedule-results"));
        closures->addChild(lines);
    }
    const std::vector<Json> rows = core::rowsAt(data, "closures");
    if (rows.empty()) {
        auto* empty = marketplaceMuted(core::mpText(QStringLiteral("closuresEmpty")));
        empty->setObjectName(QStringLiteral("schedule-no-closures"));
        closures->addChild(empty);
    }
    for (const Json& closure : rows)
        closures->addChild(closureRow(closure, online));
    column->addWidget(closures);
    return frame;
}

QWidget* MarketplaceSchedulePage::hoursRow(const Json& connection, bool online)
{
    const QString id = core::textAt(connection, "connectionId");
    const auto stored = m_stores.find(id);
    const std::optional<Json> record = stored == m_stores.end() ? std::nullopt : std::optional<Json>(stored->second);
    const QString provider = core::textAt(connection, "provider");

    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("schedule-hours-") + id);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    const QString label = core::marketplaceSettingsLabel(connection);
    line->addWidget(ui::plainLabel(label, ui::appFont(13, QFont::DemiBold), ui::palette::ink));
    const Json state = record ? core::field(*record, "state") : core::field(connection, "state");
    auto* pill = new ui::StatusPill(core::marketplaceStoreStateText(state, provider), core::marketplaceStateTone(state, provider));
    pill->setObjectName(QStringLiteral("schedule-state-") + id);
    pill->setAccessibleName(pill->label());
    line->addWidget(pill);
    line->addStretch(1);
    const Json& week = record ? core::field(*record, "workingHours") : Json();
    const bool editable = online && record && week.is_array();
    const QPointer<MarketplaceSchedulePage> self(this);
    line->addWidget(button(QStringLiteral("schedule-edit-hours-") + id, core::mpText(QStringLiteral("editHours")), [self, connection] {
        if (self)
            self->editHours(connection);
    }, ui::ButtonTone::secondary, editable, ui::Icon::schedule));
    column->addLayout(line);

    if (!record) {
        const auto error = m_storeErrors.find(id);
        const QString text = error != m_storeErrors.end() ? error->second
            : m_readingStores                            ? QStringLiteral("Saatler okunuyor…")
                                                         : core::mpText(QStringLiteral("workingHoursUnreadable"));
        auto* muted = marketplaceMuted(text);
        muted->setObjectName(QStringLiteral("schedule-hours-text-") + id);
        column->addWidget(muted);
    } else if (week.is_array()) {
        auto* summary = marketplaceMuted(core::workingWeekSummary(core::workingWeekFrom(week)));
        summary->setObjectName(QStringLiteral("schedule-hours-text-") + id);
        column->addWidget(summary);
    } else {
        QString text = core::mpText(QStringLiteral("workingHoursUnreadable"));
        for (const Json& entry : core::rowsAt(*record, "unavailable")) {
            if (core::textAt(entry, "section") == QLatin1String("workingHours")) {
                text = core::textAt(entry, "message");
                break;
            }
        }
        auto* muted = marketplaceMuted(text);
        muted->setObjectName(QStringLiteral("schedule-hours-text-") + id);
        column->addWidget(muted);
    }
    if (core::MarketplaceCapabilities::of(core::field(connection, "capabilities")).hoursByVelmora) {
        column->addWidget(marketplaceMuted(core::mpText(QStringLiteral("velmoraHoursNote"))));
        const Json& set = record ? core::field(*record, "workingHoursSet") : Json();
        if (set.is_boolean() && !set.get<bool>())
            column->addWidget(marketplaceMuted(core::mpText(QStringLiteral("velmoraHoursNotSet"))));
    }
    const QString syncError = core::textAt(state, "providerSyncError");
    if (!syncError.isEmpty()) {
        column->addWidget(smallText(core::mpText(QStringLiteral("providerSyncError"), Json {{"message", core::toStd(syncError)}}),
                                    QStringLiteral("schedule-sync-error-") + id, ui::palette::danger));
    }
    return row;
}

QWidget* MarketplaceSchedulePage::closureRow(const Json& closure, bool online)
{
    const QString id = core::textAt(closure, "id");
    const bool active = core::field(closure, "active").is_boolean() && core::field(closure, "active").get<bool>();
    const QString key = QStringLiteral("schedule-closure-") + id;
    auto* row = new QFrame();
    row->setObjectName(key);
    const QColor ground = active ? ui::toneColours(core::StatusTone::danger).background : ui::palette::page;
    row->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-radius:8px;}").arg(key, ui::css(ground)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    const QString range = core::marketplaceClosureRangeText(closure);
    first->addWidget(smallText(range, QStringLiteral("schedule-closure-range-") + id, ui::palette::ink, true));
    if (active) {
        auto* pill = new ui::StatusPill(core::mpText(QStringLiteral("closureActive")), core::StatusTone::danger);
        pill->setAccessibleName(pill->label());
        first->addWidget(pill);
    }
    first->addStretch(1);
    texts->addLayout(first);
    QStringList parts;
    const QString note = core::textAt(closure, "note").trimmed();
    if (!note.isEmpty())
        parts << note;
    QStringList labels;
    for (const Json& connection : core::rowsAt(closure, "connections"))
        labels << core::marketplaceSettingsLabel(connection);
    if (!labels.isEmpty())
        parts << labels.join(QStringLiteral(", "));
    if (!parts.isEmpty())
        texts->addWidget(smallText(parts.join(QStringLiteral(" · ")), QStringLiteral("schedule-closure-detail-") + id));
    layout->addLayout(texts, 1);
    const QPointer<MarketplaceSchedulePage> self(this);
    const QString busyKey = QStringLiteral("remove-") + id;
    layout->addWidget(button(QStringLiteral("schedule-remove-") + id, core::mpText(QStringLiteral("removeClosure")), [self, closure] {
        if (self)
            self->removeClosure(closure);
    }, ui::ButtonTone::dangerGhost, online && !m_busy, ui::Icon::none, m_busy == busyKey));
    return row;
}

void MarketplaceSchedulePage::editHours(const Json& connection)
{
    const auto stored = m_stores.find(core::textAt(connection, "connectionId"));
    if (stored == m_stores.end())
        return;
    core::fireAndForget(runEditHours(this, stored->second, core::marketplaceSettingsLabel(stored->second), false),
                        QStringLiteral("marketplace hours page"));
}

void MarketplaceSchedulePage::editHoursEverywhere()
{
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
    int perDay = 2;
    for (const Json& connection : hours)
        perDay = std::min(perDay, core::MarketplaceCapabilities::of(core::field(connection, "capabilities")).workingHourSlotsPerDay);
    Json settings = *first;
    Json caps = core::field(settings, "capabilities").is_object() ? core::field(settings, "capabilities") : Json::object();
    caps["workingHourSlotsPerDay"] = perDay;
    caps["workingHoursBy"] = "MARKETPLACE";
    settings["capabilities"] = caps;
    core::fireAndForget(runEditHours(this, settings, core::mpText(QStringLiteral("sameHoursEverywhere")), true),
                        QStringLiteral("marketplace hours page"));
}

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
    if (everywhere && (*outcome)->is_array())
        self->afterWrite(core::rowsAt(Json {{"rows", **outcome}}, "rows"));
    else if (!everywhere && (*outcome)->is_boolean() && (*outcome)->get<bool>())
        self->afterWrite(std::nullopt);
}

void MarketplaceSchedulePage::afterWrite(std::optional<std::vector<Json>> results)
{
    if (results)
        m_results = std::move(results);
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
    auto* dialog = new MarketplaceClosureDialog(self->m_workspace, core::rowsAt(*self->m_live->data(), "connections"));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("marketplace-closure");
    options.barrierDismissible = false;
    options.maxWidth = 440;
    ui::Route* route = ui::openModal(self, dialog, std::move(options));
    const std::optional<QVariant> value = co_await route->result();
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

QCoro::Task<void> MarketplaceSchedulePage::runRemoveClosure(QPointer<MarketplaceSchedulePage> self, Json closure)
{
    if (!self || self->m_busy)
        co_return;
    const QString body = core::marketplaceClosureRangeText(closure) + QLatin1Char('\n') + core::mpText(QStringLiteral("removeClosureBody"));
    auto asking = ui::confirm(self, core::mpText(QStringLiteral("removeClosureTitle")), body, core::mpText(QStringLiteral("removeClosure")), true);
    const bool yes = co_await std::move(asking);
    if (!self || !yes || self->m_busy)
        co_return;
    const QString id = core::textAt(closure, "id");
    self->m_busy = QStringLiteral("remove-") + id;
    self->m_live->setFailure(std::nullopt);
    self->refresh();
    QPointer<core::Workspace> workspace(&self->m_workspace);
    std::exception_ptr error;
    try {
        auto write = mutateOn(workspace, core::marketplaceClosurePath(self->m_workspace, id), Json::object(), QStringLiteral("DELETE"));
        const Json answer = co_await std::move(write);
        if (self) {
            self->m_results = core::marketplaceResults(answer);
            core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("home status after closure removal"));
            auto reload = runReloadAll(self);
            co_await std::move(reload);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        self->m_live->setFailure(core::reportFailure(u"marketplace closure removal", error));
    self->m_busy.reset();
    self->refresh();
}

QCoro::Task<void> showMarketplaceSchedule(QWidget* context, core::Workspace* workspace)
{
    if (!workspace)
        co_return;
    auto shown = pushMarketplacePage(context, new MarketplaceSchedulePage(*workspace));
    co_await std::move(shown);
}

// ----- the hours page --------------------------------------------------------------------------------

MarketplaceHoursPage::MarketplaceHoursPage(core::Workspace& workspace, QString title, Json settings, bool everywhere,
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
    const auto caps = core::MarketplaceCapabilities::of(core::field(m_settings, "capabilities"));
    if (m_everywhere)
        inner->addWidget(marketplaceMuted(core::mpText(QStringLiteral("weeklyHoursHelp"))));
    else if (caps.hoursByVelmora)
        inner->addWidget(marketplaceMuted(core::mpText(QStringLiteral("velmoraHoursNote"))));

    const QPointer<MarketplaceHoursPage> self(this);
    ui::MarketplaceWorkingHoursEditor::Options options;
    options.days = core::workingWeekFrom(core::field(m_settings, "workingHours"));
    options.slotsPerDay = std::max(1, caps.workingHourSlotsPerDay);
    options.editable = m_workspace.online();
    options.onSave = [self](core::WorkingWeek week) { return save(self, std::move(week)); };
    if (m_everywhere) {
        const QPointer<QWidget> context(this);
        options.confirmSave = [context] { return confirmEverywhere(context); };
    }
    auto* editor = new ui::MarketplaceWorkingHoursEditor(std::move(options));
    inner->addWidget(editor);
    holderColumn->addWidget(frame);
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    const QPointer<ui::MarketplaceWorkingHoursEditor> shownEditor(editor);
    connect(&m_workspace, &core::Workspace::onlineChanged, this, [this, shownEditor] {
        if (shownEditor)
            shownEditor->setEditable(m_workspace.online());
    });
}

QCoro::Task<void> MarketplaceHoursPage::save(QPointer<MarketplaceHoursPage> self, core::WorkingWeek week)
{
    if (!self)
        co_return;
    QPointer<core::Workspace> workspace(&self->m_workspace);
    const Json body = {{"days", core::workingWeekJson(week)}};
    const QString path = self->m_everywhere ? core::marketplaceSettingsRoot(self->m_workspace) + QStringLiteral("/common/working-hours")
                                            : core::marketplaceConnectionSettingsPath(self->m_workspace, core::textAt(self->m_settings, "connectionId"))
            + QStringLiteral("/working-hours");
    auto write = mutateOn(workspace, path, body, QStringLiteral("PUT"));
    const Json answer = co_await std::move(write);
    if (!self)
        co_return;
    if (self->m_everywhere) {
        Json rows = Json::array();
        for (const Json& row : core::marketplaceResults(answer))
            rows.push_back(row);
        *self->m_outcome = rows;
    } else {
        *self->m_outcome = Json(true);
    }
    if (MarketplacePages* pages = MarketplacePages::of(self))
        pages->pop();
}

// ----- the closure dialog ----------------------------------------------------------------------------

MarketplaceClosureDialog::MarketplaceClosureDialog(core::Workspace& workspace, std::vector<Json> connections, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_connections(std::move(connections))
{
    setObjectName(QStringLiteral("marketplace-closure-dialog"));
    setMaximumWidth(440);
    const core::MarketplaceClosureDefaults defaults = core::marketplaceClosureDefaults(core::Clock::current().now());
    m_startDay = defaults.startDay;
    m_startClock = defaults.startClock;
    m_endDay = defaults.endDay;
    m_endClock = defaults.endClock;
    for (const Json& connection : m_connections)
        m_chosen.insert(core::textAt(connection, "connectionId"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    const QString title = core::mpText(QStringLiteral("addClosure"));
    column->addWidget(ui::plainLabel(title, ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink));
    column->addWidget(marketplaceMuted(core::mpText(QStringLiteral("closuresHelp"))));

    const QPointer<MarketplaceClosureDialog> self(this);
    const QStringList times = core::marketplaceClosureTimeOptions();
    auto timeRow = [&](bool start) {
        const QString prefix = start ? QStringLiteral("closure-start") : QStringLiteral("closure-end");
        column->addWidget(smallText(core::mpText(start ? QStringLiteral("closureStarts") : QStringLiteral("closureEnds")), {}, ui::palette::ink, true));
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        auto* day = button(prefix + QStringLiteral("-day"), QString(), [self, start] {
            if (self)
                self->pickDay(start);
        }, ui::ButtonTone::secondary, true, ui::Icon::calendar);
        day->setButtonSize(ui::ButtonSize::normal);
        line->addWidget(day);
        auto* time = new QComboBox();
        time->setObjectName(prefix + QStringLiteral("-time"));
        time->setAccessibleName(core::mpText(start ? QStringLiteral("closureStarts") : QStringLiteral("closureEnds")));
        time->setFixedWidth(104);
        time->addItems(times);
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

    column->addWidget(smallText(core::mpText(QStringLiteral("closureMarketplaces")), {}, ui::palette::ink, true));
    for (const Json& connection : m_connections) {
        const QString id = core::textAt(connection, "connectionId");
        const QString label = core::marketplaceSettingsLabel(connection);
        auto* check = new QCheckBox(label);
        check->setObjectName(QStringLiteral("closure-connection-") + id);
        check->setAccessibleName(label);
        check->setChecked(true);
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        column->addWidget(check);
        m_checks.push_back(check);
    }

    ui::AppTextField::Options note;
    note.label = core::mpText(QStringLiteral("closureNote"));
    note.optional = true;
    note.hint = core::mpText(QStringLiteral("closureNoteHint"));
    note.maxLength = 80;
    note.fieldKey = QStringLiteral("closure-note");
    m_note = new ui::AppTextField(note);
    column->addWidget(m_note);

    m_message = new ui::WrappedText(QString(), 0);
    m_message->setObjectName(QStringLiteral("closure-problem"));
    m_message->setColour(ui::palette::danger);
    column->addWidget(m_message);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = button(QStringLiteral("closure-cancel"), core::mpText(QStringLiteral("cancel")), [self] {
        if (self)
            self->cancel();
    }, ui::ButtonTone::secondary, true);
    m_cancel->setButtonSize(ui::ButtonSize::normal);
    actions->addWidget(m_cancel);
    m_save = button(QStringLiteral("closure-save"), QStringLiteral("Kaydet"), [self] {
        if (self)
            self->save();
    }, ui::ButtonTone::primary, true);
    m_save->setButtonSize(ui::ButtonSize::normal);
    actions->addWidget(m_save);
    column->addLayout(actions);
    refresh();
}

QString MarketplaceClosureDialog::startsAt() const
{
    return core::istanbulIso(m_startDay, m_startClock);
}

QString MarketplaceClosureDialog::endsAt() const
{
    return core::istanbulIso(m_endDay, m_endClock);
}

std::optional<QString> MarketplaceClosureDialog::problem() const
{
    return core::marketplaceClosureProblem(endsAt(), int(m_chosen.size()), startsAt(), core::Clock::current().now());
}

void MarketplaceClosureDialog::setStartDay(const QDate& day)
{
    m_error.reset();
    m_endDay = m_endDay.addDays(m_startDay.daysTo(day));
    m_startDay = day;
    refresh();
}

void MarketplaceClosureDialog::setEndDay(const QDate& day)
{
    m_error.reset();
    m_endDay = day;
    refresh();
}

void MarketplaceClosureDialog::setStartClock(const QString& clock)
{
    m_error.reset();
    m_startClock = clock;
    refresh();
}

void MarketplaceClosureDialog::setEndClock(const QString& clock)
{
    m_error.reset();
    m_endClock = clock;
    refresh();
}

void MarketplaceClosureDialog::setChosen(const QString& connectionId, bool chosen)
{
    m_error.reset();
    if (chosen)
        m_chosen.insert(connectionId);
    else
        m_chosen.erase(connectionId);
    refresh();
}

void MarketplaceClosureDialog::refresh()
{
    m_startDayButton->setLabel(dayText(m_startDay));
    m_startDayButton->setAccessibleName(core::mpText(QStringLiteral("closureStarts")) + QStringLiteral(": ") + dayText(m_startDay));
    m_endDayButton->setLabel(dayText(m_endDay));
    m_endDayButton->setAccessibleName(core::mpText(QStringLiteral("closureEnds")) + QStringLiteral(": ") + dayText(m_endDay));
    m_startTime->setCurrentIndex(m_startTime->findText(m_startClock));
    m_endTime->setCurrentIndex(m_endTime->findText(m_endClock));
    const std::optional<QString> problem = this->problem();
    const std::optional<QString> shown = m_error ? m_error : problem;
    m_message->setText(shown.value_or(QString()));
    m_message->setAccessibleName(shown.value_or(QString()));
    m_message->setVisible(shown.has_value());
    for (QWidget* widget : {static_cast<QWidget*>(m_startDayButton), static_cast<QWidget*>(m_endDayButton),
                            static_cast<QWidget*>(m_startTime), static_cast<QWidget*>(m_endTime), static_cast<QWidget*>(m_cancel)})
        widget->setEnabled(!m_saving);
    for (QWidget* check : m_checks)
        check->setEnabled(!m_saving);
    m_note->setFieldEnabled(!m_saving);
    // Loading rebuilds the button (and its enabled state) first; the problem then disables it.
    m_save->setLoading(m_saving);
    m_save->setEnabled(!m_saving && !problem);
}

void MarketplaceClosureDialog::pickDay(bool start)
{
    if (m_saving)
        return;
    core::fireAndForget(runPickDay(this, start), QStringLiteral("closure day"));
}

QCoro::Task<void> MarketplaceClosureDialog::runPickDay(QPointer<MarketplaceClosureDialog> self, bool start)
{
    if (!self)
        co_return;
    const QDate today = core::istanbulToday(core::Clock::current().now());
    const QDate current = start ? self->m_startDay : self->m_endDay;
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("closure-calendar"));
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    calendar->setMinimumDate(today);
    calendar->setMaximumDate(today.addDays(365));
    calendar->setSelectedDate(current < today ? today : current);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    ui::nameCalendarControls(calendar, start ? QStringLiteral("Başlangıç günü") : QStringLiteral("Bitiş günü"));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("closure-day");
    options.maxWidth = 360;
    ui::Route* route = ui::openModal(self, calendar, std::move(options));
    const QPointer<ui::Route> opened(route);
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [opened](const QDate& day) {
        if (opened)
            opened->close(QVariant(day));
    });
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [opened](const QDate& day) {
        if (opened)
            opened->close(QVariant(day));
    });
    const std::optional<QVariant> picked = co_await route->result();
    if (!self || !picked || !picked->canConvert<QDate>() || self->m_saving)
        co_return;
    if (start)
        self->setStartDay(picked->toDate());
    else
        self->setEndDay(picked->toDate());
}

void MarketplaceClosureDialog::save()
{
    if (m_saving || problem())
        return;
    core::fireAndForget(runSave(this), QStringLiteral("closure save"));
}

void MarketplaceClosureDialog::cancel()
{
    if (m_saving)
        return;
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close();
}

QCoro::Task<void> MarketplaceClosureDialog::runSave(QPointer<MarketplaceClosureDialog> self)
{
    if (!self || self->m_saving)
        co_return;
    self->m_saving = true;
    self->m_error.reset();
    self->refresh();
    std::vector<QString> listed;
    std::vector<QString> chosen;
    for (const Json& connection : self->m_connections) {
        const QString id = core::textAt(connection, "connectionId");
        listed.push_back(id);
        if (self->m_chosen.count(id))
            chosen.push_back(id);
    }
    const Json body = core::marketplaceClosureBody(self->startsAt(), self->endsAt(), listed, chosen, self->m_note->text());
    QPointer<core::Workspace> workspace(&self->m_workspace);
    std::exception_ptr error;
    Json answer;
    try {
        auto write = mutateOn(workspace, core::marketplaceClosuresPath(self->m_workspace), body, QStringLiteral("POST"));
        answer = co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_saving = false;
    if (error) {
        self->m_error = core::reportFailure(u"marketplace closure save", error);
        self->refresh();
        co_return;
    }
    Json rows = Json::array();
    for (const Json& row : core::marketplaceResults(answer))
        rows.push_back(row);
    if (ui::Route* route = ui::enclosingRoute(self))
        route->close(QVariant::fromValue(rows));
}

} // namespace features
