#include "features/marketplaces/marketplace_settings_page.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "base/text.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_connections.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "domain/order_facts.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_operations.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/loader.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

namespace features::marketplaces {

using P = core::RestaurantPermission;

namespace {

bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

std::vector<int> steps(int from, int to)
{
    std::vector<int> values;
    for (int v = from; v <= to; v += 5)
        values.push_back(v);
    return values;
}

const std::vector<int>& deliveryMinOptions()
{
    static const std::vector<int> options = steps(15, 85);
    return options;
}

const std::vector<int>& deliveryMaxOptions()
{
    static const std::vector<int> options = steps(20, 90);
    return options;
}

/// The first problem of a changed delivery time, or none.
std::optional<QString> deliveryProblem(int minimum, int maximum)
{
    if (minimum % 5 != 0 || maximum % 5 != 0)
        return QStringLiteral("Süreler 5'in katı olmalı.");
    if (minimum < 15)
        return QStringLiteral("En az süre 15 dakikadan az olamaz.");
    if (minimum > 85)
        return QStringLiteral("En az süre 85 dakikayı geçemez.");
    if (maximum < 20)
        return QStringLiteral("En çok süre 20 dakikadan az olamaz.");
    if (maximum > 90)
        return QStringLiteral("En çok süre 90 dakikayı geçemez.");
    if (minimum >= maximum)
        return QStringLiteral("En az süre en çok süreden küçük olmalı.");
    return std::nullopt;
}

QString minutesRange(const Json& value)
{
    const Json range = core::obj(value);
    if (core::field(range, "min").is_null() || core::field(range, "max").is_null())
        return QStringLiteral("—");
    return QString::number(core::integerAt(range, "min")) + QStringLiteral("–") + QString::number(core::integerAt(range, "max"))
           + QStringLiteral(" dk");
}

QLabel* small(const QString& text, const QString& key = {}, const QColor& colour = ui::palette::muted)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12, QFont::Normal), colour);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

ui::AppButton* smallButton(const QString& key, const QString& label, std::function<void()> onPressed, ui::ButtonTone tone, bool enabled,
                           bool loading = false)
{
    auto* button = new ui::AppButton(label, enabled ? std::move(onPressed) : std::function<void()>(), tone);
    button->setObjectName(key);
    button->setAccessibleName(label);
    button->setButtonSize(ui::ButtonSize::small);
    button->setLoading(loading);
    return button;
}

QWidget* wrapRow(const QList<QWidget*>& items, int spacing = 8)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    layout->addStretch(1);
    return row;
}

// A switch's or a field's write, whose answer the page reads again instead.
QCoro::Task<void> mutateOnce(QPointer<cloud::Workspace> workspace, QString path, Json body, QString method)
{
    auto write = marketplaceWrite(std::move(workspace), std::move(path), std::move(body), std::move(method));
    co_await std::move(write);
}

} // namespace

MarketplaceSettingsPage::MarketplaceSettingsPage(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label,
                                                 std::optional<Json> connection, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_connectionId(std::move(connectionId))
    , m_label(std::move(label))
    , m_live(new MarketplaceLiveRead(workspace, domain::marketplaceConnectionSettingsPath(workspace, m_connectionId), this))
{
    setObjectName(QStringLiteral("marketplace-settings-page"));
    if (connection && connection->is_object()) {
        m_connection = std::move(connection);
    } else {
        for (const cloud::MarketplaceConnection& row : workspace.connections()) {
            if (row.id == m_connectionId) {
                // The page reads and writes the connection as the cloud sent it.
                m_connection = row.raw;
                break;
            }
        }
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<MarketplaceSettingsPage> self(this);
    m_readLine = new MarketplaceReadLine([self] {
        if (self)
            core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace settings read"));
    });
    m_heading = new MarketplacePageHeading(this->label(), QString(), {m_readLine});
    column->addWidget(m_heading);
    m_loadingView = new ui::VelmoraLoadingView(64);
    m_loadingView->setObjectName(QStringLiteral("marketplace-settings-loading"));
    column->addWidget(m_loadingView, 1);
    m_scroll = new QScrollArea();
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget();
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_card = new QFrame();
    m_card->setObjectName(QStringLiteral("marketplace-settings"));
    m_card->setStyleSheet(QStringLiteral("QFrame#marketplace-settings{background:%1;border:1px solid %2;border-radius:12px;}")
                              .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    m_cardColumn = new QVBoxLayout(m_card);
    m_cardColumn->setContentsMargins(20, 12, 20, 12);
    m_cardColumn->setSpacing(0);
    holderLayout->addWidget(m_card);
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);

    m_live->startFor(this, [this] { refresh(); });
}

MarketplaceSettingsPage::~MarketplaceSettingsPage() = default;

QString MarketplaceSettingsPage::label() const
{
    if (m_live && m_live->data())
        return domain::marketplaceSettingsLabel(*m_live->data());
    return m_label.value_or(QStringLiteral("Pazaryeri"));
}

QString MarketplaceSettingsPage::provider() const
{
    const Json& fromData = m_live->data() ? core::field(*m_live->data(), "provider") : Json();
    if (!fromData.is_null())
        return core::textOf(fromData);
    return m_connection ? core::textAt(*m_connection, "provider") : QString();
}

QString MarketplaceSettingsPage::connectionProvider() const
{
    if (m_connection && !core::field(*m_connection, "provider").is_null())
        return core::textAt(*m_connection, "provider");
    return m_live->data() ? core::textAt(*m_live->data(), "provider") : QString();
}

bool MarketplaceSettingsPage::actionsEnabled() const
{
    return !m_busy && m_workspace.online();
}

std::optional<QString> MarketplaceSettingsPage::unavailable(const QString& section) const
{
    if (!m_live->data())
        return std::nullopt;
    for (const Json& entry : core::rowsAt(*m_live->data(), "unavailable")) {
        if (core::textAt(entry, "section") == section)
            return core::textAt(entry, "message");
    }
    return std::nullopt;
}

QString MarketplaceSettingsPage::settingsPath() const
{
    return domain::marketplaceConnectionSettingsPath(m_workspace, m_connectionId);
}

void MarketplaceSettingsPage::rebuildSection(const QString& name, const std::string& signature, const std::function<QWidget*()>& build)
{
    const auto known = m_signatures.find(name);
    if (known != m_signatures.end() && known->second == signature && m_slots.count(name))
        return;
    m_signatures[name] = signature;
    QWidget* fresh = build();
    if (!fresh)
        fresh = new QWidget();
    QWidget*& slot = m_slots[name];
    if (slot) {
        const int index = m_cardColumn->indexOf(slot);
        m_cardColumn->insertWidget(index, fresh);
        ui::dropWidget(slot);
    } else {
        m_cardColumn->addWidget(fresh);
    }
    slot = fresh;
}

void MarketplaceSettingsPage::refresh()
{
    m_heading->setTitle(label());
    const std::optional<Json>& data = m_live->data();
    m_readLine->setVisible(data.has_value());
    if (data)
        m_readLine->setState(core::textAt(*data, "readAt"), m_live->loading());
    const bool firstRead = !data && !m_live->readError();
    m_loadingView->setVisible(firstRead);
    m_scroll->setVisible(!firstRead);
    if (firstRead)
        return;

    const QStringList names = data ? QStringList {QStringLiteral("top"),       QStringLiteral("status"), QStringLiteral("workingHours"),
                                                  QStringLiteral("delivery"),  QStringLiteral("menu"),   QStringLiteral("payment"),
                                                  QStringLiteral("connection")}
                                   : QStringList {QStringLiteral("error"), QStringLiteral("connection")};
    QStringList present;
    for (const auto& [name, widget] : m_slots)
        present << name;
    QStringList wanted = names;
    std::sort(present.begin(), present.end());
    std::sort(wanted.begin(), wanted.end());
    if (present != wanted) {
        for (auto& [name, widget] : m_slots) {
            ui::dropWidget(widget);
        }
        m_slots.clear();
        m_signatures.clear();
    }

    const Json d = data.value_or(Json::object());
    const Json caps = core::field(d, "capabilities");
    const bool online = m_workspace.online();
    const std::string busy = core::toStd(m_busy.value_or(QString()));
    Json pending = Json::object();
    for (const auto& [key, value] : m_live->pending())
        pending[core::toStd(key)] = value;
    const QPointer<MarketplaceSettingsPage> self(this);

    if (!data) {
        rebuildSection(QStringLiteral("error"), core::toStd(*m_live->readError()), [self]() -> QWidget* {
            auto* holder = new QWidget();
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 16, 0, 0);
            auto* error = new ui::ErrorLine(
                *self->m_live->readError(),
                [self] {
                    if (self)
                        core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace settings read"));
                },
                true);
            error->setObjectName(QStringLiteral("marketplace-settings-error"));
            column->addWidget(error);
            return holder;
        });
    } else {
        const std::string top = Json {core::field(d, "storeName"), m_live->failure() ? Json(core::toStd(*m_live->failure())) : Json()}.dump();
        rebuildSection(QStringLiteral("top"), top, [self]() -> QWidget* {
            auto* holder = new QWidget();
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            const QString storeName = core::textAt(*self->m_live->data(), "storeName");
            if (!storeName.isEmpty()) {
                auto* name = new ui::ElidedLabel(storeName);
                name->setObjectName(QStringLiteral("marketplace-store-name"));
                name->setFont(ui::appFont(12, QFont::Normal));
                name->setColour(ui::palette::muted);
                name->setAccessibleName(storeName);
                column->addWidget(name);
            }
            if (self->m_live->failure()) {
                auto* failure = new ui::ErrorText(*self->m_live->failure());
                failure->setObjectName(QStringLiteral("marketplace-settings-failure"));
                failure->setAccessibleName(*self->m_live->failure());
                column->addWidget(failure);
            }
            return holder;
        });
        const std::string status = Json {core::field(d, "state"), core::field(d, "provider"), caps, core::field(d, "unavailable"), busy, online,
                                         core::toStd(label())}
                                       .dump();
        rebuildSection(QStringLiteral("status"), status, [self] { return self->buildStatus(); });
        const std::string hours = Json {core::field(d, "workingHours"), core::field(d, "workingHoursSet"), caps,
                                        core::field(d, "unavailable"),  core::field(d, "provider"),        online}
                                      .dump();
        rebuildSection(QStringLiteral("workingHours"), hours, [self] { return self->buildWorkingHours(); });
        const std::string delivery = Json {core::field(d, "deliveryTime"),
                                           core::field(d, "deliveryAreas"),
                                           core::field(d, "preparationMinutes"),
                                           caps,
                                           core::field(d, "unavailable"),
                                           core::field(d, "provider"),
                                           m_chosenMin ? Json(*m_chosenMin) : Json(),
                                           m_chosenMax ? Json(*m_chosenMax) : Json(),
                                           busy,
                                           online,
                                           pending}
                                         .dump();
        rebuildSection(QStringLiteral("delivery"), delivery, [self] { return self->buildDelivery(); });
        const std::string menu = Json {caps, core::field(d, "unavailable"), core::field(d, "provider"), core::toStd(label())}.dump();
        rebuildSection(QStringLiteral("menu"), menu, [self] { return self->buildMenu(); });
        const std::string payment =
            Json {core::field(d, "paymentMethods"), caps, core::field(d, "unavailable"), core::field(d, "provider"), online, pending}.dump();
        rebuildSection(QStringLiteral("payment"), payment, [self] { return self->buildPayments(); });
    }
    const bool canConnect = ui::StaffAccessScope::of(this).can(P::settings);
    const std::string connection = Json {m_connection.value_or(Json()), core::field(d, "provider"), busy, online, canConnect}.dump();
    rebuildSection(QStringLiteral("connection"), connection, [self] { return self->buildConnection(); });
}

QWidget* MarketplaceSettingsPage::buildStatus()
{
    const Json& d = *m_live->data();
    const Json state = core::field(d, "state");
    const QString prov = provider();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const bool locked = domain::marketplaceStateLocked(state);
    const bool enabled = !m_busy && m_workspace.online() && !locked;
    const QPointer<MarketplaceSettingsPage> self(this);

    QList<QWidget*> line;
    auto* pill = new ui::StatusPill(domain::marketplaceStoreStateText(state, prov), domain::marketplaceStateTone(state, prov));
    pill->setObjectName(QStringLiteral("marketplace-state"));
    pill->setAccessibleName(pill->label());
    line << pill;
    switch (domain::marketplaceStateAction(state, prov)) {
    case domain::MarketplaceStateAction::close:
        if (caps.pause) {
            for (const auto& [duration, text] : domain::marketplacePauseDurations()) {
                const QString d2 = duration;
                line << smallButton(
                    QStringLiteral("pause-") + duration, text,
                    [self, d2] {
                        if (self)
                            self->pause(d2);
                    },
                    ui::ButtonTone::secondary, enabled, m_busy == QStringLiteral("pause-") + duration);
            }
        }
        if (caps.indefiniteClose) {
            line << smallButton(
                QStringLiteral("store-close"), QStringLiteral("Kapat"),
                [self] {
                    if (self)
                        self->closeStore();
                },
                ui::ButtonTone::dangerGhost, enabled, m_busy == QStringLiteral("close"));
        }
        break;
    case domain::MarketplaceStateAction::reopen:
        line << smallButton(
            QStringLiteral("store-resume"), QStringLiteral("Şimdi aç"),
            [self] {
                if (self)
                    self->resume();
            },
            ui::ButtonTone::primary, enabled, m_busy == QStringLiteral("resume"));
        break;
    case domain::MarketplaceStateAction::none:
        break;
    }
    auto* section = new MarketplaceSection(QStringLiteral("marketplace-section-status"), QStringLiteral("Durum"), QStringLiteral("marketplacePause"),
                                           {}, {wrapRow(line)});
    if (locked) {
        auto* text = marketplaceMuted(domain::marketplaceLockedText(prov), 2);
        text->setObjectName(QStringLiteral("marketplace-state-locked"));
        section->addChild(text);
    }
    if (const auto passive = domain::marketplacePassiveLine(state, prov)) {
        auto* text = marketplaceMuted(*passive);
        text->setObjectName(QStringLiteral("marketplace-state-passive"));
        section->addChild(text);
    }
    if (const auto reason = unavailable(QStringLiteral("status")))
        section->addChild(marketplaceMuted(*reason));
    const QString syncError = core::textAt(state, "providerSyncError");
    if (!syncError.isEmpty()) {
        auto* text = small(domain::mpText(QStringLiteral("providerSyncError"), Json {{"message", core::toStd(syncError)}}),
                           QStringLiteral("marketplace-state-sync-error"), ui::palette::danger);
        section->addChild(text);
    }
    return section;
}

QWidget* MarketplaceSettingsPage::buildWorkingHours()
{
    // The editor joins the frame through the page slots; without it the section is left out.
    const auto& makeEditor = marketplacePageSlots().workingHoursEditor;
    if (!makeEditor)
        return nullptr;
    const Json& d = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const QString title = QStringLiteral("Çalışma Saatleri");
    if (!caps.workingHours) {
        return marketplaceUnsupported(QStringLiteral("marketplace-section-working-hours-unsupported"), title,
                                      domain::marketplaceUnsupportedLine(provider(), QStringLiteral("workingHours")));
    }
    auto* section = new MarketplaceSection(QStringLiteral("marketplace-section-working-hours"), title, QStringLiteral("marketplaceSchedule"));
    if (caps.hoursByVelmora) {
        auto* note = marketplaceMuted(domain::mpText(QStringLiteral("velmoraHoursNote")), 4);
        note->setObjectName(QStringLiteral("marketplace-hours-by-velmora"));
        section->addChild(note);
        const Json& set = core::field(d, "workingHoursSet");
        if (set.is_boolean() && !set.get<bool>())
            section->addChild(marketplaceMuted(domain::mpText(QStringLiteral("velmoraHoursNotSet"))));
    }
    const Json& days = core::field(d, "workingHours");
    if (days.is_array()) {
        MarketplaceWorkingHoursRequest request;
        request.days = days;
        request.slotsPerDay = caps.workingHourSlotsPerDay;
        request.editable = m_workspace.online();
        const QPointer<MarketplaceSettingsPage> self(this);
        request.save = [self](Json week) -> QCoro::Task<void> { return writeWorkingHours(self, std::move(week)); };
        if (QWidget* editor = makeEditor(std::move(request)))
            section->addChild(editor);
    } else {
        section->addChild(
            marketplaceMuted(unavailable(QStringLiteral("workingHours")).value_or(domain::mpText(QStringLiteral("workingHoursUnreadable")))));
    }
    return section;
}

QCoro::Task<void> MarketplaceSettingsPage::writeWorkingHours(QPointer<MarketplaceSettingsPage> self, Json days)
{
    if (!self)
        co_return;
    auto write = self->m_workspace.mutate(self->settingsPath() + QStringLiteral("/working-hours"), Json {{"days", days}}, QStringLiteral("PUT"));
    co_await std::move(write);
    if (!self || !self->m_live->data())
        co_return;
    Json data = *self->m_live->data();
    data["workingHours"] = days;
    self->m_live->setData(std::move(data));
}

QWidget* MarketplaceSettingsPage::buildDelivery()
{
    const Json& d = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const QString title = QStringLiteral("Teslimat");
    if (!caps.deliveryTime && caps.deliveryAreas == QLatin1String("NONE")) {
        return marketplaceUnsupported(QStringLiteral("marketplace-section-delivery-unsupported"), title,
                                      domain::marketplaceUnsupportedLine(provider(), QStringLiteral("delivery")));
    }
    auto* section = new MarketplaceSection(QStringLiteral("marketplace-section-delivery"), title,
                                           caps.deliveryAreas != QLatin1String("NONE") ? QStringLiteral("marketplaceAreas") : QString());
    const QPointer<MarketplaceSettingsPage> self(this);
    if (caps.deliveryTime) {
        const Json time = core::objAt(d, "deliveryTime");
        if (time.empty()) {
            section->addChild(
                marketplaceMuted(unavailable(QStringLiteral("deliveryTime")).value_or(domain::mpText(QStringLiteral("deliveryTimeUnreadable")))));
        } else {
            const int savedMin = static_cast<int>(core::integerAt(time, "minMinutes"));
            const int savedMax = static_cast<int>(core::integerAt(time, "maxMinutes"));
            const int shownMin = m_chosenMin.value_or(savedMin);
            const int shownMax = m_chosenMax.value_or(savedMax);
            const bool changed = shownMin != savedMin || shownMax != savedMax;
            const std::optional<QString> problem = changed ? deliveryProblem(shownMin, shownMax) : std::nullopt;
            const bool editable = !m_busy && m_workspace.online();
            auto select = [&](const QString& key, const QString& label, const std::vector<int>& fixed, int shown, bool minimum) {
                std::set<int> values(fixed.begin(), fixed.end());
                values.insert(shown);
                ui::AppSelect::Options options;
                options.label = label;
                options.key = key;
                options.value = QString::number(shown);
                for (int v : values)
                    options.options.push_back({QString::number(v), QString::number(v) + QStringLiteral(" dk")});
                if (editable) {
                    options.onChanged = [self, minimum](const std::optional<QString>& value) {
                        if (!self || !value)
                            return;
                        (minimum ? self->m_chosenMin : self->m_chosenMax) = value->toInt();
                        self->refresh();
                    };
                }
                auto* widget = new ui::AppSelect(options);
                widget->setFixedWidth(130);
                return widget;
            };
            auto* row = new QWidget();
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            layout->addWidget(select(QStringLiteral("delivery-min"), QStringLiteral("En az"), deliveryMinOptions(), shownMin, true), 0,
                              Qt::AlignBottom);
            layout->addWidget(select(QStringLiteral("delivery-max"), QStringLiteral("En çok"), deliveryMaxOptions(), shownMax, false), 0,
                              Qt::AlignBottom);
            auto* save = new ui::AppButton(QStringLiteral("Kaydet"), (actionsEnabled() && changed && !problem)
                                                                         ? std::function<void()>([self, shownMin, shownMax] {
                                                                               if (self)
                                                                                   self->saveDeliveryTime(shownMin, shownMax);
                                                                           })
                                                                         : std::function<void()>());
            save->setObjectName(QStringLiteral("delivery-time-save"));
            save->setAccessibleName(QStringLiteral("Kaydet"));
            save->setLoading(m_busy == QStringLiteral("delivery-time"));
            layout->addWidget(save, 0, Qt::AlignBottom);
            if (!core::field(d, "preparationMinutes").is_null()) {
                layout->addSpacing(4);
                auto* prep = small(QStringLiteral("Hazırlık ") + QString::number(core::integerAt(d, "preparationMinutes")) + QStringLiteral(" dk"),
                                   QStringLiteral("delivery-preparation"));
                prep->setWordWrap(false);
                layout->addWidget(prep, 0, Qt::AlignBottom);
            }
            layout->addStretch(1);
            section->addChild(row);
            if (problem) {
                auto* error = new ui::ErrorText(*problem);
                error->setObjectName(QStringLiteral("delivery-time-problem"));
                error->setAccessibleName(*problem);
                error->setContentsMargins(0, 6, 0, 0);
                section->addChild(error);
            }
        }
    }
    if (caps.deliveryAreas != QLatin1String("NONE")) {
        if (caps.deliveryTime) {
            auto* gap = new QWidget();
            gap->setFixedHeight(16);
            section->addChild(gap);
        }
        const Json& list = core::field(d, "deliveryAreas");
        const bool toggle = caps.deliveryAreas == QLatin1String("TOGGLE");
        if (!list.is_array()) {
            section->addChild(marketplaceMuted(unavailable(QStringLiteral("deliveryAreas")).value_or(QStringLiteral("Bölgeler okunamadı."))));
        } else {
            const std::vector<Json> areas = core::rows(list);
            if (areas.empty()) {
                section->addChild(marketplaceMuted(QStringLiteral("Bölge yok.")));
            } else {
                auto header = [](const QString& text, int width) {
                    QLabel* label = ui::plainLabel(text, ui::appFont(11.5, QFont::DemiBold), ui::palette::muted);
                    if (width > 0)
                        label->setFixedWidth(width);
                    return label;
                };
                auto* head = new QWidget();
                auto* headLayout = new QHBoxLayout(head);
                headLayout->setContentsMargins(0, 0, 0, 4);
                headLayout->addWidget(header(QStringLiteral("Bölge"), 0), 1);
                headLayout->addWidget(header(QStringLiteral("Min. sepet"), 110));
                headLayout->addWidget(header(QStringLiteral("Süre"), 90));
                headLayout->addWidget(header(QStringLiteral("Durum"), 80));
                section->addChild(head);
                for (const Json& area : areas) {
                    const QString id = core::textAt(area, "id");
                    auto* row = new QWidget();
                    row->setObjectName(QStringLiteral("area-row-") + id);
                    row->setMinimumHeight(40);
                    auto* rowLayout = new QHBoxLayout(row);
                    rowLayout->setContentsMargins(0, 0, 0, 0);
                    auto* name = new ui::ElidedLabel(core::textAt(area, "name"));
                    name->setFont(ui::appFont(13, QFont::Medium));
                    name->setAccessibleName(name->text());
                    rowLayout->addWidget(name, 1);
                    const Json& basket = core::field(area, "minBasketKurus");
                    auto* basketLabel = small(basket.is_null() ? QStringLiteral("—") : core::money(basket), QStringLiteral("area-basket-") + id,
                                              ui::palette::ink);
                    basketLabel->setFixedWidth(110);
                    rowLayout->addWidget(basketLabel);
                    auto* range = small(minutesRange(core::field(area, "deliveryMinutes")), {}, ui::palette::ink);
                    range->setFixedWidth(90);
                    rowLayout->addWidget(range);
                    auto* stateBox = new QWidget();
                    stateBox->setFixedWidth(80);
                    auto* stateLayout = new QHBoxLayout(stateBox);
                    stateLayout->setContentsMargins(0, 0, 0, 0);
                    const bool available = isTrue(core::field(area, "available"));
                    if (toggle) {
                        const QString key = QStringLiteral("area-") + id;
                        auto* sw = new MarketplaceSwitch(key, core::textAt(area, "name"), m_live->shown(key, available), [self, id, key](bool on) {
                            if (!self)
                                return;
                            const QString path = self->settingsPath() + QStringLiteral("/delivery-areas/") + domain::marketplaceSegment(id)
                                                 + QStringLiteral("/status");
                            core::fireAndForget(self->m_live->toggle(key, on,
                                                                     [self, path, id, on]() -> QCoro::Task<void> {
                                                                         return writeSwitch(self, path, QStringLiteral("deliveryAreas"),
                                                                                            QStringLiteral("id"), id, QStringLiteral("available"),
                                                                                            on);
                                                                     }),
                                                QStringLiteral("marketplace area switch"));
                        });
                        sw->setEnabled(m_workspace.online());
                        stateLayout->addWidget(sw);
                    } else {
                        auto* pill = new ui::StatusPill(available ? QStringLiteral("Açık") : QStringLiteral("Kapalı"),
                                                        available ? ui::StatusTone::success : ui::StatusTone::neutral);
                        pill->setObjectName(QStringLiteral("area-state-") + id);
                        pill->setAccessibleName(pill->label());
                        stateLayout->addWidget(pill);
                    }
                    stateLayout->addStretch(1);
                    rowLayout->addWidget(stateBox);
                    section->addChild(row);
                }
            }
        }
        if (!toggle)
            section->addChild(marketplaceMuted(QStringLiteral("Bölgeler pazaryeri panelinden değiştirilir.")));
    }
    return section;
}

QCoro::Task<void> MarketplaceSettingsPage::writeSwitch(QPointer<MarketplaceSettingsPage> self, QString path, QString list, QString idKey, QString id,
                                                       QString flag, bool value)
{
    if (!self)
        co_return;
    auto write = self->m_workspace.mutate(path, Json {{"active", value}});
    co_await std::move(write);
    if (!self || !self->m_live->data())
        co_return;
    Json data = *self->m_live->data();
    Json& entries = data[core::toStd(list)];
    if (entries.is_array()) {
        for (Json& entry : entries) {
            if (entry.is_object() && core::textAt(entry, core::toStd(idKey)) == id)
                entry[core::toStd(flag)] = value;
        }
    }
    self->m_live->setData(std::move(data));
}

QWidget* MarketplaceSettingsPage::buildMenu()
{
    // The menu page joins the frame through the page slots; without it the section is left out.
    if (!marketplacePageSlots().openMenu)
        return nullptr;
    const auto caps = domain::MarketplaceCapabilities::of(core::field(*m_live->data(), "capabilities"));
    const QString title = QStringLiteral("Menü ve Fiyatlar");
    if (!(caps.products || caps.prices || caps.sections || caps.options)) {
        return marketplaceUnsupported(QStringLiteral("marketplace-section-menu-unsupported"), title,
                                      domain::marketplaceUnsupportedLine(provider(), QStringLiteral("menu")));
    }
    const QPointer<MarketplaceSettingsPage> self(this);
    auto* open = new ui::AppButton(
        QStringLiteral("Menüyü aç"),
        [self] {
            if (!self)
                return;
            core::fireAndForget(marketplacePageSlots().openMenu(self, &self->m_workspace, self->m_connectionId, self->label()),
                                QStringLiteral("marketplace menu page"));
        },
        ui::ButtonTone::secondary);
    open->setObjectName(QStringLiteral("open-menu"));
    open->setLeadingIcon(ui::Icon::menuBook);
    open->setAccessibleName(QStringLiteral("Menüyü aç"));
    open->setButtonSize(ui::ButtonSize::small);
    auto* section = new MarketplaceSection(QStringLiteral("marketplace-section-menu"), title, QString(), {open});
    if (const auto reason = unavailable(QStringLiteral("menu")))
        section->addChild(marketplaceMuted(*reason));
    return section;
}

QWidget* MarketplaceSettingsPage::buildPayments()
{
    const Json& d = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const QString title = QStringLiteral("Ödeme Yöntemleri");
    if (!caps.paymentMethods) {
        return marketplaceUnsupported(QStringLiteral("marketplace-section-payment-unsupported"), title,
                                      domain::marketplaceUnsupportedLine(provider(), QStringLiteral("paymentMethods")));
    }
    auto* section = new MarketplaceSection(QStringLiteral("marketplace-section-payment"), title);
    const Json& list = core::field(d, "paymentMethods");
    if (!list.is_array()) {
        section->addChild(marketplaceMuted(unavailable(QStringLiteral("paymentMethods")).value_or(QStringLiteral("Ödeme yöntemleri okunamadı."))));
        return section;
    }
    const std::vector<Json> methods = core::rows(list);
    if (methods.empty()) {
        section->addChild(marketplaceMuted(QStringLiteral("Ödeme yöntemi yok.")));
        return section;
    }
    const QPointer<MarketplaceSettingsPage> self(this);
    auto* groups = new QWidget();
    auto* groupsLayout = new QHBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->setSpacing(24);
    for (const bool online : {true, false}) {
        std::vector<Json> members;
        for (const Json& method : methods) {
            if (isTrue(core::field(method, "online")) == online)
                members.push_back(method);
        }
        if (members.empty())
            continue;
        auto* group = new QWidget();
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const QString caption = core::trUpper(online ? QStringLiteral("ONLINE") : QStringLiteral("Kapıda"));
        auto* captionLabel = ui::plainLabel(caption, ui::appFont(11.5, QFont::Bold), ui::palette::muted);
        captionLabel->setAccessibleName(caption);
        column->addWidget(captionLabel);
        for (const Json& method : members) {
            const QString name = core::textAt(method, "name");
            QString shown = core::textAt(method, "title");
            if (core::field(method, "title").is_null())
                shown = name;
            auto* row = new QWidget();
            row->setFixedHeight(40);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* text = new ui::ElidedLabel(shown);
            text->setFont(ui::appFont(13, QFont::Medium));
            text->setAccessibleName(shown);
            rowLayout->addWidget(text, 1);
            const QString key = QStringLiteral("payment-") + name;
            auto* sw = new MarketplaceSwitch(key, shown, m_live->shown(key, isTrue(core::field(method, "active"))), [self, name, key](bool on) {
                if (!self)
                    return;
                const QString path = self->settingsPath() + QStringLiteral("/payment-methods/") + domain::marketplaceSegment(name)
                                     + QStringLiteral("/status");
                core::fireAndForget(self->m_live->toggle(key, on,
                                                         [self, path, name, on]() -> QCoro::Task<void> {
                                                             return writeSwitch(self, path, QStringLiteral("paymentMethods"), QStringLiteral("name"),
                                                                                name, QStringLiteral("active"), on);
                                                         }),
                                    QStringLiteral("marketplace payment switch"));
            });
            sw->setEnabled(m_workspace.online());
            rowLayout->addWidget(sw);
            column->addWidget(row);
        }
        groupsLayout->addWidget(group, 1);
    }
    section->addChild(groups);
    return section;
}

QWidget* MarketplaceSettingsPage::buildConnection()
{
    const QString prov = connectionProvider();
    auto* section = new MarketplaceSection(QStringLiteral("marketplace-section-connection"), QStringLiteral("Bağlantı"),
                                           prov == QLatin1String("YEMEKSEPETI") ? QStringLiteral("marketplaceYemeksepeti") : QString());
    if (!m_connection) {
        auto* text = marketplaceMuted(QStringLiteral("Bağlantı okunamadı."));
        text->setObjectName(QStringLiteral("marketplace-connection-unreadable"));
        section->addChild(text);
        return section;
    }
    const Json& connection = *m_connection;
    const auto presentation = domain::marketplaceConnectionPresentation(prov, connection);
    QList<QWidget*> head {marketplaceStatePill(presentation, QStringLiteral("marketplace-connection-state"))};
    if (presentation.explanation)
        head << small(*presentation.explanation, QStringLiteral("marketplace-connection-explanation"));
    section->addChild(wrapRow(head));

    const QString storeId = core::textAt(connection, "externalStoreId");
    QList<QWidget*> facts;
    auto fact = [&facts](const QString& text, const QString& key = {}) {
        QLabel* label = ui::plainLabel(text, ui::appFont(12.5, QFont::Normal), ui::palette::ink);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAccessibleName(text);
        if (!key.isEmpty())
            label->setObjectName(key);
        facts << label;
    };
    if (prov == QLatin1String("UBER_EATS")) {
        const QString account = core::textAt(connection, "providerAccountId");
        if (!account.isEmpty())
            fact(domain::mpText(QStringLiteral("supplierId")) + QStringLiteral(": ") + account, QStringLiteral("marketplace-connection-supplier"));
        if (!storeId.isEmpty())
            fact(domain::mpText(QStringLiteral("storeNumber"), Json {{"id", core::toStd(storeId)}}), QStringLiteral("marketplace-connection-store"));
    } else if (prov == QLatin1String("YEMEKSEPETI")) {
        if (!storeId.isEmpty())
            fact(domain::mpText(QStringLiteral("yemeksepetiCode")) + QStringLiteral(": ") + storeId, QStringLiteral("marketplace-connection-store"));
        const QString vendor = core::textAt(connection, "vendorCode");
        if (!vendor.isEmpty())
            fact(QStringLiteral("Yemeksepeti Divavuda Kodu: ") + vendor, QStringLiteral("marketplace-connection-vendor"));
    } else if (!storeId.isEmpty()) {
        fact(domain::mpText(QStringLiteral("migrosReference")) + QStringLiteral(": ") + storeId, QStringLiteral("marketplace-connection-store"));
    }
    if (!core::field(connection, "lastTestedAt").is_null()) {
        fact(domain::mpText(QStringLiteral("lastCheck")) + QLatin1Char(' ') + domain::marketplaceShortDate(core::textAt(connection, "lastTestedAt")),
             QStringLiteral("marketplace-connection-last-check"));
    }
    if (!facts.isEmpty()) {
        auto* gap = new QWidget();
        gap->setFixedHeight(8);
        section->addChild(gap);
        section->addChild(wrapRow(facts, 24));
    }
    for (const QString& note : domain::connectionNotes(connection)) {
        auto* banner = new ui::InlineBanner(note, ui::StatusTone::warning);
        banner->setContentsMargins(0, 8, 0, 0);
        section->addChild(banner);
    }

    const QPointer<MarketplaceSettingsPage> self(this);
    const bool enabled = m_workspace.online() && !m_busy;
    const QString status = core::textAt(connection, "status");
    QList<QWidget*> buttons;
    if (prov == QLatin1String("YEMEKSEPETI") && !storeId.isEmpty()) {
        auto* copy = smallButton(
            QStringLiteral("marketplace-connection-copy-code"), domain::mpText(QStringLiteral("copyCode")),
            [self, storeId] {
                if (self)
                    copyMarketplaceText(self, storeId);
            },
            ui::ButtonTone::secondary, true);
        copy->setLeadingIcon(ui::Icon::copy);
        buttons << copy;
    }
    if (ui::StaffAccessScope::of(this).can(P::settings)) {
        if (status != QLatin1String("DISABLED")) {
            buttons << smallButton(
                QStringLiteral("marketplace-connection-check"), domain::mpText(QStringLiteral("check")),
                [self] {
                    if (self)
                        self->checkConnection();
                },
                ui::ButtonTone::secondary, enabled, m_busy == QStringLiteral("check"));
        }
        auto* update = smallButton(
            QStringLiteral("marketplace-connection-update"),
            domain::mpText(status == QLatin1String("DISABLED") ? QStringLiteral("reconnect") : QStringLiteral("updateDetails")),
            [self] {
                if (self)
                    self->updateDetails();
            },
            ui::ButtonTone::secondary, enabled);
        update->setLeadingIcon(ui::Icon::edit);
        buttons << update;
        if (status != QLatin1String("DISABLED")) {
            buttons << smallButton(
                QStringLiteral("marketplace-connection-disable"), domain::mpText(QStringLiteral("disconnect")),
                [self] {
                    if (self)
                        self->disconnect();
                },
                ui::ButtonTone::dangerGhost, enabled, m_busy == QStringLiteral("disable"));
        }
        if (status != QLatin1String("ACTIVE")) {
            buttons << smallButton(
                QStringLiteral("marketplace-connection-remove"), domain::mpText(QStringLiteral("removeConnection")),
                [self] {
                    if (self)
                        self->remove();
                },
                ui::ButtonTone::dangerGhost, enabled, m_busy == QStringLiteral("remove"));
        }
    }
    if (!buttons.isEmpty()) {
        auto* gap = new QWidget();
        gap->setFixedHeight(12);
        section->addChild(gap);
        section->addChild(wrapRow(buttons));
    }
    return section;
}

// ----- page actions ----------------------------------------------------------------------------------

QCoro::Task<bool> MarketplaceSettingsPage::run(QPointer<MarketplaceSettingsPage> self, QString name, PageAction action)
{
    if (!self || self->m_busy)
        co_return false;
    self->m_busy = name;
    self->m_live->setFailure(std::nullopt);
    self->refresh();
    bool ok = true;
    try {
        auto task = action();
        co_await std::move(task);
    } catch (...) {
        ok = false;
        const QString message = core::reportFailure(u"marketplace settings action");
        if (self)
            self->m_live->setFailure(message);
    }
    if (self) {
        self->m_busy.reset();
        self->refresh();
    }
    co_return ok;
}

QCoro::Task<void> MarketplaceSettingsPage::stateChanged(QPointer<MarketplaceSettingsPage> self)
{
    if (!self)
        co_return;
    core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
    auto reading = self->m_live->load();
    co_await std::move(reading);
}

QCoro::Task<void> MarketplaceSettingsPage::runState(QPointer<MarketplaceSettingsPage> self, QString name, QString path, Json body, bool ask)
{
    if (!self || self->m_busy)
        co_return;
    if (ask) {
        ui::ConfirmRequest request {domain::mpText(QStringLiteral("closeOneTitle"), Json {{"label", core::toStd(self->label())}}),
                                    domain::mpText(QStringLiteral("closeOneBody")), domain::mpText(QStringLiteral("close")), true};
        auto asking = ui::DialogService::current().confirm(self, request);
        const bool yes = co_await std::move(asking);
        if (!yes || !self)
            co_return;
    }
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    PageAction action = [workspace, path, body]() { return mutateOnce(workspace, path, body, QStringLiteral("POST")); };
    auto running = run(self, name, std::move(action));
    const bool ok = co_await std::move(running);
    if (ok && self) {
        auto reload = stateChanged(self);
        co_await std::move(reload);
    }
}

void MarketplaceSettingsPage::pause(const QString& duration)
{
    core::fireAndForget(runState(this, QStringLiteral("pause-") + duration, settingsPath() + QStringLiteral("/pause"),
                                 Json {{"duration", core::toStd(duration)}}, false),
                        QStringLiteral("marketplace pause"));
}

void MarketplaceSettingsPage::closeStore()
{
    if (m_busy)
        return;
    const QString path = domain::marketplaceConnectionsPath(m_workspace) + QLatin1Char('/') + domain::marketplaceSegment(m_connectionId)
                         + QStringLiteral("/store-status");
    core::fireAndForget(runState(this, QStringLiteral("close"), path, Json {{"open", false}}, true), QStringLiteral("marketplace close"));
}

void MarketplaceSettingsPage::resume()
{
    core::fireAndForget(runState(this, QStringLiteral("resume"), settingsPath() + QStringLiteral("/resume"), Json::object(), false),
                        QStringLiteral("marketplace resume"));
}

void MarketplaceSettingsPage::saveDeliveryTime(int minimum, int maximum)
{
    core::fireAndForget(runDeliveryTime(this, minimum, maximum), QStringLiteral("marketplace delivery time"));
}

QCoro::Task<void> MarketplaceSettingsPage::runDeliveryTime(QPointer<MarketplaceSettingsPage> self, int minimum, int maximum)
{
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    const QString path = self->settingsPath() + QStringLiteral("/delivery-time");
    PageAction action = [workspace, path, minimum, maximum]() {
        return mutateOnce(workspace, path, Json {{"minMinutes", minimum}, {"maxMinutes", maximum}}, QStringLiteral("PUT"));
    };
    auto running = run(self, QStringLiteral("delivery-time"), std::move(action));
    const bool ok = co_await std::move(running);
    if (!ok || !self || !self->m_live->data())
        co_return;
    Json data = *self->m_live->data();
    data["deliveryTime"] = Json {{"minMinutes", minimum}, {"maxMinutes", maximum}};
    self->m_chosenMin.reset();
    self->m_chosenMax.reset();
    self->m_live->setData(std::move(data));
}

QCoro::Task<void> MarketplaceSettingsPage::reloadConnection(QPointer<MarketplaceSettingsPage> self)
{
    if (!self)
        co_return;
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    try {
        auto request = workspace->api().request(domain::marketplaceConnectionsPath(*workspace));
        const Json answer = co_await std::move(request);
        if (self) {
            for (const Json& row : core::rows(answer)) {
                if (core::textAt(row, "id") == self->m_connectionId) {
                    self->m_connection = row;
                    break;
                }
            }
        }
    } catch (const core::ApiException&) {
        // The connection section keeps the row it has; the settings read reports failures.
    }
    if (workspace)
        core::fireAndForget(workspace->refreshHomeStatus(), QStringLiteral("marketplace home status"));
    if (self)
        self->refresh();
}

void MarketplaceSettingsPage::checkConnection()
{
    if (!m_connection || m_busy)
        return;
    core::fireAndForget(runCheck(this), QStringLiteral("marketplace check"));
}

QCoro::Task<void> MarketplaceSettingsPage::runCheck(QPointer<MarketplaceSettingsPage> self)
{
    self->m_busy = QStringLiteral("check");
    self->refresh();
    if (core::textAt(*self->m_connection, "provider") != QLatin1String("UBER_EATS")) {
        // Yemeksepeti and Migros Yemek connections are checked by reading them again.
        auto reloading = reloadConnection(self);
        co_await std::move(reloading);
        if (!self)
            co_return;
        auto reading = self->m_live->load();
        co_await std::move(reading);
        if (!self)
            co_return;
        const auto presentation = domain::marketplaceConnectionPresentation(self->connectionProvider(), self->m_connection);
        ui::notice(self, presentation.label, presentation.state == QLatin1String("CHECK_FAILED"));
    } else {
        auto checking = checkMarketplaceConnection(self, &self->m_workspace, *self->m_connection);
        const bool reload = co_await std::move(checking);
        if (reload && self) {
            auto reloading = reloadConnection(self);
            co_await std::move(reloading);
            if (self) {
                auto reading = self->m_live->load();
                co_await std::move(reading);
            }
        }
    }
    if (self) {
        self->m_busy.reset();
        self->refresh();
    }
}

void MarketplaceSettingsPage::updateDetails()
{
    if (!m_connection)
        return;
    core::fireAndForget(runUpdate(this), QStringLiteral("marketplace update details"));
}

QCoro::Task<void> MarketplaceSettingsPage::runUpdate(QPointer<MarketplaceSettingsPage> self)
{
    auto dialog = openMarketplaceConnect(self, &self->m_workspace, self->connectionProvider(), self->m_connection);
    const MarketplaceConnectResult result = co_await std::move(dialog);
    if (!self)
        co_return;
    if (result == MarketplaceConnectResult::conflict)
        ui::showToast(self, domain::connectionConflictMessage(), ui::StatusTone::danger);
    if (result != MarketplaceConnectResult::none) {
        auto reloading = reloadConnection(self);
        co_await std::move(reloading);
        if (self) {
            auto reading = self->m_live->load();
            co_await std::move(reading);
        }
    }
}

void MarketplaceSettingsPage::disconnect()
{
    if (!m_connection || m_busy)
        return;
    core::fireAndForget(runDisconnect(this), QStringLiteral("marketplace disconnect"));
}

QCoro::Task<void> MarketplaceSettingsPage::runDisconnect(QPointer<MarketplaceSettingsPage> self)
{
    const QPointer<MarketplaceSettingsPage> guard = self;
    std::function<void()> onStart = [guard] {
        if (guard) {
            guard->m_busy = QStringLiteral("disable");
            guard->refresh();
        }
    };
    auto disabling = disableMarketplaceConnection(self, &self->m_workspace, *self->m_connection, onStart);
    const bool done = co_await std::move(disabling);
    if (done && self) {
        auto reloading = reloadConnection(self);
        co_await std::move(reloading);
        if (self) {
            auto reading = self->m_live->load();
            co_await std::move(reading);
        }
    }
    if (self) {
        self->m_busy.reset();
        self->refresh();
    }
}

void MarketplaceSettingsPage::remove()
{
    if (!m_connection || m_busy)
        return;
    core::fireAndForget(runRemove(this), QStringLiteral("marketplace remove"));
}

QCoro::Task<void> MarketplaceSettingsPage::runRemove(QPointer<MarketplaceSettingsPage> self)
{
    const QPointer<MarketplaceSettingsPage> guard = self;
    std::function<void()> onStart = [guard] {
        if (guard) {
            guard->m_busy = QStringLiteral("remove");
            guard->refresh();
        }
    };
    auto removing = removeMarketplaceConnection(self, &self->m_workspace, *self->m_connection, onStart);
    const bool done = co_await std::move(removing);
    if (!self)
        co_return;
    self->m_busy.reset();
    if (done) {
        if (MarketplacePages* pages = MarketplacePages::of(self); pages && pages->top() == self.data()) {
            pages->pop();
            co_return;
        }
    }
    self->refresh();
}

QCoro::Task<void> showMarketplaceSettings(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<Json> connection,
                                          std::optional<QString> label)
{
    if (!workspace)
        co_return;
    auto* page = new MarketplaceSettingsPage(*workspace, std::move(connectionId), std::move(label), std::move(connection));
    auto shown = pushMarketplacePage(context, page);
    co_await std::move(shown);
}

} // namespace features::marketplaces
