#include "features/marketplaces/marketplaces_home.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_connections.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "domain/order_facts.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_operations.h"
#include "features/marketplaces/marketplace_settings_page.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"
#include "widgets/shell_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace features {

using P = core::RestaurantPermission;

namespace {

bool textIs(const Json& value, const char* expected)
{
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

QString initials(const QString& provider)
{
    if (provider == QLatin1String("UBER_EATS"))
        return QStringLiteral("TGO");
    if (provider == QLatin1String("YEMEKSEPETI"))
        return QStringLiteral("YMS");
    if (provider == QLatin1String("GETIR_YEMEK"))
        return QStringLiteral("GTY");
    if (provider == QLatin1String("MIGROS_YEMEK"))
        return QStringLiteral("MGY");
    return QStringLiteral("·");
}

// The marketplace's initials in a 40 × 40 rounded square: brand-tinted when active, muted else.
class ProviderLogo final : public QWidget {
public:
    ProviderLogo(const QString& provider, bool active, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(initials(provider))
        , m_active(active)
    {
        setFixedSize(40, 40);
        setObjectName(QStringLiteral("marketplace-logo"));
        setProperty("active", active);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_active ? ui::palette::brandTint : ui::palette::hover);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        painter.setPen(m_active ? ui::palette::brand : ui::palette::faint);
        painter.setFont(ui::appFont(12, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_active;
};

// A row that reacts to a tap: an icon in a tinted square, a title with help, a subtitle, a chevron.
class PageRow final : public QWidget {
public:
    PageRow(std::function<void()> open, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_open(std::move(open))
    {
        setCursor(m_open ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setEnabled(static_cast<bool>(m_open));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
            m_open();
    }

private:
    std::function<void()> m_open;
};

QFrame* card(const QString& key)
{
    auto* frame = new QFrame();
    frame->setObjectName(key);
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                             .arg(key, ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    return frame;
}

QLabel* heading(const QString& text)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(13, QFont::Bold), ui::palette::muted);
    label->setAccessibleName(text);
    return label;
}

QLabel* line(const QString& text, const QString& key, const QColor& colour = ui::palette::muted, double size = 12)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(size, QFont::Normal), colour);
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

QString actionLabel(const QString& word)
{
    // The labels are a copy: a reference into a temporary would dangle.
    const Json labels = core::MarketplaceContracts::actionLabels();
    const Json& label = core::field(labels, core::toStd(word));
    return label.is_null() ? word : core::textOf(label);
}

} // namespace

// ----- MarketplacesHome ----------------------------------------------------------------------------

MarketplacesHome::MarketplacesHome(core::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_online(workspace.online())
{
    setObjectName(QStringLiteral("marketplaces-home"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const QPointer<MarketplacesHome> self(this);
    auto* refreshButton = new MarketplaceGlyphButton(static_cast<int>(ui::ShellGlyph::refresh), QStringLiteral("Yenile"), [self] {
        if (self)
            self->refresh();
    });
    refreshButton->setObjectName(QStringLiteral("marketplaces-refresh"));
    column->addWidget(new ui::PageHeading(core::mpText(QStringLiteral("screenTitle")), QString(), {refreshButton},
                                          new RestaurantHelpButton(QStringLiteral("marketplace"))));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("marketplaces-list"));
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);
    m_cloudAnsweredAt = workspace.lastRefreshAt();
    connect(&m_workspace, &core::Workspace::loadStateChanged, this, [this] {
        const bool answered = m_workspace.lastRefreshAt() != m_cloudAnsweredAt;
        m_cloudAnsweredAt = m_workspace.lastRefreshAt();
        if (m_awaitingCloud && answered) {
            // The cloud answers again: show what it holds now, whatever became of the write.
            refresh();
            return;
        }
        if (m_workspace.online() != m_online) {
            m_online = m_workspace.online();
            rebuild();
        }
    });
    m_loading = true;
    rebuild();
    core::fireAndForget(load(this, ++m_generation), QStringLiteral("marketplaces home load"));
}

MarketplacesHome::~MarketplacesHome() = default;

void MarketplacesHome::refresh()
{
    m_loading = true;
    rebuild();
    core::fireAndForget(load(this, ++m_generation), QStringLiteral("marketplaces home load"));
}

QCoro::Task<void> MarketplacesHome::load(QPointer<MarketplacesHome> self, quint64 generation)
{
    QPointer<core::Api> api(&self->m_workspace.api());
    const QString connectionsPath = core::marketplaceConnectionsPath(self->m_workspace);
    const QString settingsPath = core::marketplaceSettingsRoot(self->m_workspace);
    // The three reads run side by side; only the first two decide whether the load failed.
    auto providersRead = api->request(QStringLiteral("/integrations/providers"));
    auto connectionsRead = api->request(connectionsPath);
    auto settingsRead = api->request(settingsPath);
    std::exception_ptr error;
    Json providers;
    Json connections;
    std::optional<Json> settings;
    try {
        providers = co_await std::move(providersRead);
        connections = co_await std::move(connectionsRead);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        Json document = co_await std::move(settingsRead);
        if (document.is_object())
            settings = std::move(document);
    } catch (...) {
        core::logDroppedFailure(u"marketplace settings read");
        settings.reset();
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    ++self->m_loads;
    if (error) {
        self->m_loadError = core::reportFailure(u"marketplaces read", error);
    } else {
        self->m_loadError.reset();
        self->m_awaitingCloud = false;
        self->m_failedSwitches.clear();
        self->m_providers = core::rows(providers);
        self->m_connections = core::rows(connections);
        self->m_settings = std::move(settings);
    }
    self->rebuild();
    Q_EMIT self->loaded();
}

bool MarketplacesHome::canAct() const
{
    return m_workspace.online() && !m_busy;
}

void MarketplacesHome::rebuild()
{
    ui::clearLayout(m_list);
    if (m_loading && m_loads == 0) {
        auto* loading = new ui::VelmoraLoadingView(64);
        loading->setObjectName(QStringLiteral("marketplaces-loading"));
        m_list->addWidget(loading, 1);
        return;
    }
    if (m_loadError) {
        const QPointer<MarketplacesHome> self(this);
        auto* error = new ui::ErrorLine(*m_loadError, [self] {
            if (self)
                self->refresh();
        }, true);
        error->setObjectName(QStringLiteral("marketplaces-error"));
        m_list->addWidget(error);
        m_list->addStretch(1);
        return;
    }
    if (m_loading) {
        auto* loading = new ui::VelmoraLoadingView(64);
        loading->setObjectName(QStringLiteral("marketplaces-loading"));
        m_list->addWidget(loading, 1);
        return;
    }

    const core::StaffAccess access = ui::StaffAccessScope::of(this);
    std::vector<Json> live;
    int openCount = 0;
    for (const Json& connection : m_connections) {
        const auto presentation = core::marketplaceConnectionPresentation(core::textAt(connection, "provider"), connection);
        if (presentation.live()) {
            live.push_back(connection);
            openCount += presentation.state == QLatin1String("OPEN") ? 1 : 0;
        }
    }
    if (!live.empty())
        m_list->addWidget(buildAllCard(live, openCount));

    m_list->addWidget(heading(core::mpText(QStringLiteral("connectedStores"))));
    if (m_connections.empty()) {
        m_list->addWidget(line(core::mpText(QStringLiteral("emptyState")), QStringLiteral("marketplaces-empty"), ui::palette::muted, 13));
    } else {
        auto* rows = card(QStringLiteral("marketplaces-connections"));
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(16, 4, 16, 4);
        column->setSpacing(0);
        bool first = true;
        for (const Json& connection : m_connections) {
            const QString provider = core::textAt(connection, "provider");
            bool selfServiceTest = false;
            for (const Json& p : m_providers) {
                if (core::textAt(p, "id") == provider)
                    selfServiceTest = core::field(p, "selfServiceTest").is_boolean() && core::field(p, "selfServiceTest").get<bool>();
            }
            std::optional<Json> entry;
            if (m_settings) {
                for (const Json& e : core::rowsAt(*m_settings, "connections")) {
                    if (core::textAt(e, "connectionId") == core::textAt(connection, "id")) {
                        entry = e;
                        break;
                    }
                }
            }
            column->addWidget(buildRow(connection, first, selfServiceTest, entry));
            first = false;
        }
        m_list->addWidget(rows);
    }

    const std::vector<Json> ready = core::readyMarketplaceConnections(m_settings);
    const QPointer<MarketplacesHome> self(this);
    const MarketplacePageSlots& pageSlots = marketplacePageSlots();
    if (!ready.empty() && pageSlots.openSchedule) {
        m_list->addWidget(buildPageRow(QStringLiteral("marketplace-schedule-row"), QStringLiteral("scheduleTitle"),
                                       QStringLiteral("scheduleSubtitle"), QStringLiteral("marketplaceSchedule"),
                                       static_cast<int>(ui::ShellGlyph::reports), [self] {
                                           if (self && self->m_workspace.online())
                                               core::fireAndForget(refreshAfter(self, marketplacePageSlots().openSchedule(self, &self->m_workspace)));
                                       }));
    }
    if (ready.size() >= 2 && pageSlots.openCommonSettings) {
        m_list->addWidget(buildPageRow(QStringLiteral("marketplace-common-settings-row"), QStringLiteral("commonSettings"),
                                       QStringLiteral("commonSettingsSubtitle"), QStringLiteral("marketplaceCommonSettings"),
                                       static_cast<int>(ui::ShellGlyph::settings), [self] {
                                           if (self && self->m_workspace.online())
                                               core::fireAndForget(refreshAfter(self, marketplacePageSlots().openCommonSettings(self, &self->m_workspace)));
                                       }));
    }

    if (access.can(P::settings)) {
        std::vector<QWidget*> cards;
        for (const Json& provider : m_providers) {
            if (QWidget* c = buildProviderCard(provider))
                cards.push_back(c);
        }
        if (!cards.empty()) {
            m_list->addWidget(heading(core::mpText(QStringLiteral("addMarketplace"))));
            auto* grid = new QWidget();
            auto* gridLayout = new QGridLayout(grid);
            gridLayout->setContentsMargins(0, 0, 0, 0);
            gridLayout->setSpacing(12);
            const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
            const int perRow = compact ? 1 : std::max(1, (m_scroll->viewport()->width() + 12) / (300 + 12));
            for (std::size_t i = 0; i < cards.size(); ++i)
                gridLayout->addWidget(cards[i], int(i) / perRow, int(i) % perRow, Qt::AlignLeft | Qt::AlignTop);
            gridLayout->setColumnStretch(perRow, 1);
            m_list->addWidget(grid);
        }
    }
    m_list->addSpacing(ui::TabBarInset::of(this));
    m_list->addStretch(1);
}

QWidget* MarketplacesHome::buildAllCard(const std::vector<Json>& live, int openCount)
{
    auto* frame = card(QStringLiteral("marketplace-all-card"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    bool stopped = false;
    for (const Json& connection : live) {
        const QString state = core::marketplaceConnectionState(core::textAt(connection, "provider"), connection);
        stopped = stopped || state == QLatin1String("PAUSED") || state == QLatin1String("CLOSED_BY_RESTAURANT");
    }
    bool canPause = !m_settings;
    for (const Json& entry : core::readyMarketplaceConnections(m_settings))
        canPause = canPause || core::MarketplaceCapabilities::of(core::field(entry, "capabilities")).pause;

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* title = ui::plainLabel(core::mpText(QStringLiteral("allMarketplaces")), ui::appFont(14, QFont::Bold), ui::palette::ink);
    title->setAccessibleName(title->text());
    titleRow->addWidget(title);
    titleRow->addWidget(new RestaurantHelpButton(QStringLiteral("marketplacePause")));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(line(core::marketplaceOverallStatusText(openCount, qint64(live.size()) - openCount),
                          QStringLiteral("marketplace-all-state")));

    MarketplaceAllStatusControls::Options options;
    options.canClose = openCount > 0;
    options.canOpen = stopped;
    options.canPause = canPause;
    // While a row's action runs nothing else may start; only a run on all stores spins here.
    options.enabled = m_workspace.online() && (!m_busy || m_busy->startsWith(QStringLiteral("all-")));
    if (m_busy && m_busy->startsWith(QStringLiteral("all-")))
        options.running = m_busy->mid(4);
    options.keyPrefix = QStringLiteral("all");
    const QPointer<MarketplacesHome> self(this);
    options.onRun = [self, openCount](const QString& action) {
        if (self)
            self->everywhere(action, openCount);
    };
    auto* controls = new MarketplaceAllStatusControls(options);
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    if (compact) {
        column->addLayout(texts);
        column->addWidget(controls);
    } else {
        // Made only here: a row layout that a compact card never takes would belong to no one.
        auto* top = new QHBoxLayout();
        top->addLayout(texts, 1);
        top->addWidget(controls, 0, Qt::AlignTop);
        column->addLayout(top);
    }
    if (m_results)
        column->addWidget(new MarketplaceResultLines(*m_results));
    return frame;
}

QWidget* MarketplacesHome::buildRow(const Json& connection, bool first, bool selfServiceTest, const std::optional<Json>& entry)
{
    const QString id = core::textAt(connection, "id");
    const QString provider = core::textAt(connection, "provider");
    const auto presentation = core::marketplaceConnectionPresentation(provider, connection);
    const core::StaffAccess access = ui::StaffAccessScope::of(this);
    const bool settings = access.can(P::settings);
    const bool act = canAct();
    const Json state = entry ? core::field(*entry, "state") : Json();
    const bool locked = entry && core::marketplaceStateLocked(state);
    const QPointer<MarketplacesHome> self(this);

    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("connection-") + id);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!first) {
        auto* rule = new QFrame();
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
        outer->addWidget(rule);
    }
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 12, 0, 12);
    body->setSpacing(12);
    body->addWidget(new ProviderLogo(provider, presentation.live()), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    auto* name = new ui::ElidedLabel(core::connectionLabel(connection));
    name->setObjectName(QStringLiteral("connection-name-") + id);
    name->setFont(ui::appFont(14, QFont::DemiBold));
    name->setAccessibleName(name->text());
    nameRow->addWidget(name, 0);
    nameRow->addWidget(marketplaceStatePill(presentation, QStringLiteral("connection-state-") + id));
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    if (presentation.explanation)
        texts->addWidget(line(*presentation.explanation, QStringLiteral("connection-explanation-") + id));
    if (entry) {
        const QString reason = core::textAt(*entry, "reason").trimmed();
        const Json& readyFlag = core::field(*entry, "ready");
        const bool ready = readyFlag.is_boolean() && readyFlag.get<bool>();
        if (!ready && !reason.isEmpty() && reason != QLatin1String("Bağlı değil") && presentation.state == QLatin1String("OPEN"))
            texts->addWidget(line(reason, QStringLiteral("marketplace-settings-reason-") + id));
    }
    if (locked)
        texts->addWidget(line(core::marketplaceLockedText(provider), QStringLiteral("connection-locked-") + id));
    int noteIndex = 0;
    for (const QString& note : core::connectionNotes(connection))
        texts->addWidget(line(note, QStringLiteral("connection-note-") + id + QLatin1Char('-') + QString::number(noteIndex++),
                              ui::toneColours(ui::StatusTone::warning).foreground));

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    auto addButton = [&](const QString& key, const QString& word, std::function<void()> onPressed) {
        const QString label = actionLabel(word);
        auto* button = new ui::AppButton(label, act ? std::move(onPressed) : std::function<void()>(), ui::ButtonTone::secondary);
        button->setObjectName(key);
        button->setAccessibleName(label + QStringLiteral(": ") + core::connectionLabel(connection));
        button->setButtonSize(ui::ButtonSize::small);
        button->setLoading(m_busy && *m_busy == id);
        actions->addWidget(button);
    };
    for (const QString& word : presentation.actions) {
        if (word == QLatin1String("TOGGLE")) {
            const auto pending = m_pendingSwitches.find(id);
            const Json& storeOpen = core::field(connection, "storeOpen");
            const bool shownOpen = pending != m_pendingSwitches.end() ? pending->second
                                                                     : !(storeOpen.is_boolean() && !storeOpen.get<bool>());
            auto* toggle = new MarketplaceSwitch(QStringLiteral("connection-switch-") + id, core::connectionLabel(connection), shownOpen,
                                                 [self, connection](bool on) {
                                                     if (self)
                                                         self->setOpen(connection, on);
                                                 });
            toggle->setEnabled(act && !locked);
            actions->addWidget(toggle);
            if (pending != m_pendingSwitches.end()) {
                const QString text = pending->second ? QStringLiteral("Mağaza açılıyor…") : QStringLiteral("Mağaza kapatılıyor…");
                toggle->setAccessibleDescription(text);
                texts->addWidget(line(text, QStringLiteral("connection-switch-pending-") + id));
            } else if (const auto failed = m_failedSwitches.find(id); failed != m_failedSwitches.end()) {
                toggle->setAccessibleDescription(failed->second);
                texts->addWidget(line(failed->second, QStringLiteral("connection-switch-failed-") + id,
                                      ui::toneColours(ui::StatusTone::danger).foreground));
            }
        } else if (word == QLatin1String("OPEN_NOW")) {
            addButton(QStringLiteral("connection-open-now-") + id, word, [self, id, connection] {
                if (!self)
                    return;
                self->rowAction(id, [self, connection] {
                    return resumeMarketplaceConnection(self, self ? &self->m_workspace : nullptr, connection);
                });
            });
        } else if (word == QLatin1String("OPEN")) {
            addButton(QStringLiteral("connection-open-") + id, word, [self, connection] {
                if (self)
                    self->setOpen(connection, true);
            });
        } else if (word == QLatin1String("CHECK")) {
            if (selfServiceTest && settings) {
                addButton(QStringLiteral("connection-test-") + id, word, [self, id, connection] {
                    if (!self)
                        return;
                    self->rowAction(id, [self, connection] {
                        return checkMarketplaceConnection(self, self ? &self->m_workspace : nullptr, connection);
                    });
                });
            }
        } else if (word == QLatin1String("UPDATE_DETAILS") || word == QLatin1String("RECONNECT")) {
            if (settings) {
                const QString key = word == QLatin1String("RECONNECT") ? QStringLiteral("connection-reconnect-") : QStringLiteral("connection-edit-");
                addButton(key + id, word, [self, provider, connection] {
                    if (self)
                        self->configure(provider, connection);
                });
            }
        } else if (word == QLatin1String("COPY_CODE")) {
            const QString code = core::textAt(connection, "externalStoreId");
            if (!code.isEmpty()) {
                addButton(QStringLiteral("connection-copy-code-") + id, word, [self, code] {
                    if (self)
                        copyMarketplaceText(self, code);
                });
            }
        } else if (word == QLatin1String("CONNECT_TGO")) {
            if (settings) {
                addButton(QStringLiteral("connection-connect-tgo-") + id, word, [self] {
                    if (self)
                        self->configure(QStringLiteral("UBER_EATS"), std::nullopt, true);
                });
            }
        }
    }
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    if (compact) {
        texts->addLayout(actions);
        actions->addStretch(1);
        body->addLayout(texts, 1);
    } else {
        body->addLayout(texts, 1);
        body->addLayout(actions);
    }
    if (provider == QLatin1String("UBER_EATS") || provider == QLatin1String("YEMEKSEPETI") || provider == QLatin1String("MIGROS_YEMEK")) {
        const QString tooltip = core::mpText(QStringLiteral("settings"));
        auto* open = new ui::AppIconButton(ui::Icon::chevronRight, tooltip, m_workspace.online() ? std::function<void()>([self, connection, entry] {
            if (self)
                self->openSettings(connection, entry);
        })
                                                                                                 : std::function<void()>());
        open->setObjectName(QStringLiteral("marketplace-settings-") + id);
        open->setAccessibleName(tooltip + QStringLiteral(": ") + core::connectionLabel(connection));
        body->addWidget(open, 0, Qt::AlignVCenter);
    }
    outer->addLayout(body);
    return row;
}

QWidget* MarketplacesHome::buildProviderCard(const Json& provider)
{
    const QString id = core::textAt(provider, "id");
    const bool retired = id == QLatin1String("GETIR_YEMEK") || core::textAt(provider, "status") == QLatin1String("RETIRED_MIGRATE_TO_UBER");
    auto hasActive = [this](const QString& p) {
        for (const Json& connection : m_connections) {
            if (core::textAt(connection, "provider") == p && !textIs(core::field(connection, "status"), "DISABLED"))
                return true;
        }
        return false;
    };
    const bool active = hasActive(id);
    if (!retired && active && id != QLatin1String("UBER_EATS") && id != QLatin1String("YEMEKSEPETI"))
        return nullptr;

    auto* frame = card(QStringLiteral("provider-card-") + id);
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    if (!compact)
        frame->setFixedWidth(300);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    top->addWidget(new ProviderLogo(id, !retired));
    const QString name = id == QLatin1String("GETIR_YEMEK") ? QStringLiteral("GetirYemek") : core::providerName(core::field(provider, "id"));
    auto* title = ui::plainLabel(name, ui::appFont(14, QFont::Bold), ui::palette::ink);
    title->setAccessibleName(name);
    top->addWidget(title, 1);
    column->addLayout(top);
    QString blurbKey;
    if (retired)
        blurbKey = QStringLiteral("getirCard");
    else if (id == QLatin1String("UBER_EATS"))
        blurbKey = QStringLiteral("addCardTgo");
    else if (id == QLatin1String("YEMEKSEPETI"))
        blurbKey = QStringLiteral("addCardYemeksepeti");
    else if (id == QLatin1String("MIGROS_YEMEK"))
        blurbKey = QStringLiteral("addCardMigros");
    if (!blurbKey.isEmpty())
        column->addWidget(line(core::mpText(blurbKey), QStringLiteral("provider-blurb-") + id));

    const QPointer<MarketplacesHome> self(this);
    const bool online = m_workspace.online();
    ui::AppButton* button = nullptr;
    if (retired) {
        const bool addNew = hasActive(QStringLiteral("UBER_EATS"));
        button = new ui::AppButton(core::mpText(QStringLiteral("connectTgo")), online ? std::function<void()>([self, addNew] {
            if (self)
                self->configure(QStringLiteral("UBER_EATS"), std::nullopt, addNew);
        })
                                                                                       : std::function<void()>(),
                                   ui::ButtonTone::secondary);
        button->setObjectName(QStringLiteral("connect-") + id);
    } else if (active) {
        button = new ui::AppButton(core::mpText(QStringLiteral("addStore")), online ? std::function<void()>([self, id] {
            if (self)
                self->configure(id, std::nullopt, true);
        })
                                                                                     : std::function<void()>(),
                                   ui::ButtonTone::secondary);
        button->setLeadingIcon(ui::Icon::add);
        button->setObjectName(QStringLiteral("connection-add-") + id);
    } else {
        const QString documentation = core::textAt(provider, "documentation");
        const std::optional<QString> url = documentation.isEmpty() ? std::nullopt : std::optional<QString>(documentation);
        button = new ui::AppButton(core::mpText(QStringLiteral("connect")), online ? std::function<void()>([self, id, url] {
            if (self)
                self->configure(id, std::nullopt, false, url);
        })
                                                                                    : std::function<void()>(),
                                   ui::ButtonTone::primary);
        button->setLeadingIcon(ui::Icon::link);
        button->setObjectName(QStringLiteral("connect-") + id);
    }
    // Every card has one of a few buttons: the marketplace's name tells them apart.
    button->setAccessibleName(button->label() + QStringLiteral(": ") + name);
    column->addWidget(button, 0, Qt::AlignLeft);
    return frame;
}

QWidget* MarketplacesHome::buildPageRow(const QString& key, const QString& titleKey, const QString& subtitleKey,
                                        const QString& helpKey, int glyph, std::function<void()> open)
{
    auto* row = new PageRow(m_workspace.online() ? std::move(open) : std::function<void()>());
    row->setObjectName(key);
    row->setAccessibleName(core::mpText(titleKey));
    auto* frameLayout = new QHBoxLayout(row);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = card(key + QStringLiteral("-card"));
    frameLayout->addWidget(frame);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    auto* icon = new QFrame();
    icon->setFixedSize(36, 36);
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;").arg(ui::css(ui::palette::brandTint)));
    auto* iconLayout = new QHBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(new ui::ShellGlyphView(static_cast<ui::ShellGlyph>(glyph), 18, ui::palette::brand), 0, Qt::AlignCenter);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* title = ui::plainLabel(core::mpText(titleKey), ui::appFont(14, QFont::DemiBold), ui::palette::ink);
    titleRow->addWidget(title);
    titleRow->addWidget(new RestaurantHelpButton(helpKey));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    const QString lineKey = key == QLatin1String("marketplace-schedule-row") ? QStringLiteral("marketplace-schedule-line")
                                                                              : QStringLiteral("marketplace-common-settings-line");
    texts->addWidget(line(core::mpText(subtitleKey), lineKey));
    layout->addLayout(texts, 1);
    layout->addWidget(new ui::IconView(ui::Icon::chevronRight, 16, ui::palette::faint));
    return row;
}

void MarketplacesHome::rowAction(const QString& connectionId, Operation operation)
{
    if (m_busy)
        return;
    core::fireAndForget(runRowAction(this, connectionId, std::move(operation)), QStringLiteral("marketplace row action"));
}

QCoro::Task<void> MarketplacesHome::runRowAction(QPointer<MarketplacesHome> self, QString connectionId, Operation operation)
{
    self->m_busy = connectionId;
    self->rebuild();
    std::exception_ptr error;
    bool reload = false;
    try {
        auto task = operation();
        reload = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_busy.reset();
    if (reload) {
        core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
        self->refresh();
    } else {
        self->rebuild();
    }
    if (error)
        std::rethrow_exception(error);
}

void MarketplacesHome::setOpen(const Json& connection, bool open)
{
    if (m_busy)
        return;
    core::fireAndForget(runSetOpen(this, connection, open), QStringLiteral("marketplace store switch"));
}

QCoro::Task<void> MarketplacesHome::runSetOpen(QPointer<MarketplacesHome> self, Json connection, bool open)
{
    const QString id = core::textAt(connection, "id");
    // The switch moves at once; it returns to the loaded value after a refusal or a failure.
    self->m_pendingSwitches[id] = open;
    self->m_failedSwitches.erase(id);
    self->m_busy = id;
    self->rebuild();
    bool reload = false;
    std::exception_ptr error;
    auto failure = std::make_shared<std::optional<MarketplaceWriteFailure>>();
    try {
        auto task = setMarketplaceStoreOpen(self, &self->m_workspace, connection, open, failure);
        reload = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_busy.reset();
    self->m_pendingSwitches.erase(id);
    if (*failure) {
        // The failure stays on the row, not only in a passing toast.
        self->m_failedSwitches[id] = (*failure)->message;
        if ((*failure)->outcomeUnknown) {
            self->m_awaitingCloud = true;
            core::fireAndForget(self->m_workspace.refresh(), QStringLiteral("workspace refresh after an unanswered write"));
        }
    }
    if (reload) {
        core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
        self->refresh();
    } else {
        self->rebuild();
    }
    if (error)
        std::rethrow_exception(error);
}

void MarketplacesHome::configure(const QString& provider, std::optional<Json> connection, bool addNew,
                                 std::optional<QString> applicationUrl)
{
    core::fireAndForget(runConfigure(this, provider, std::move(connection), addNew, std::move(applicationUrl)),
                        QStringLiteral("marketplace connect"));
}

QCoro::Task<void> MarketplacesHome::runConfigure(QPointer<MarketplacesHome> self, QString provider, std::optional<Json> connection,
                                                 bool addNew, std::optional<QString> applicationUrl)
{
    MarketplaceConnectOptions options;
    if (provider == QLatin1String("UBER_EATS") && !connection)
        options.accountPrefill = core::tgoAccountPrefill(self->m_connections);
    options.addNew = addNew;
    options.applicationUrl = std::move(applicationUrl);
    auto dialog = openMarketplaceConnect(self, &self->m_workspace, provider, std::move(connection), std::move(options));
    const MarketplaceConnectResult result = co_await std::move(dialog);
    if (!self)
        co_return;
    if (result == MarketplaceConnectResult::conflict)
        ui::showToast(self, core::connectionConflictMessage(), ui::StatusTone::danger);
    if (result != MarketplaceConnectResult::none) {
        core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
        self->refresh();
    }
}

void MarketplacesHome::openSettings(const Json& connection, const std::optional<Json>& entry)
{
    QString label = entry ? core::textAt(*entry, "label") : QString();
    if (label.isEmpty())
        label = core::connectionLabel(connection);
    auto page = showMarketplaceSettings(this, &m_workspace, core::textAt(connection, "id"), connection, label);
    core::fireAndForget(refreshAfter(this, std::move(page)), QStringLiteral("marketplace settings page"));
}

QCoro::Task<void> MarketplacesHome::refreshAfter(QPointer<MarketplacesHome> self, QCoro::Task<void> page)
{
    co_await std::move(page);
    if (self)
        self->refresh();
}

void MarketplacesHome::everywhere(const QString& action, int openCount)
{
    if (m_busy)
        return;
    core::fireAndForget(runEverywhere(this, action, openCount), QStringLiteral("marketplace all stores"));
}

QCoro::Task<void> MarketplacesHome::runEverywhere(QPointer<MarketplacesHome> self, QString action, int openCount)
{
    const QPointer<MarketplacesHome> guard = self;
    std::function<void()> onStart = [guard, action] {
        if (!guard)
            return;
        guard->m_busy = QStringLiteral("all-") + action;
        guard->m_results.reset();
        guard->rebuild();
    };
    std::optional<std::vector<Json>> results;
    std::exception_ptr error;
    try {
        auto run = runAllMarketplaces(self, &self->m_workspace, action, openCount, onStart);
        results = co_await std::move(run);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        ui::showToast(self, core::reportFailure(u"marketplaces action", error), ui::StatusTone::danger);
    const bool ran = self->m_busy.has_value();
    self->m_busy.reset();
    if (results) {
        self->m_results = std::move(results);
        self->refresh();
    } else if (ran) {
        self->rebuild();
    }
}

// ----- IntegrationsView ----------------------------------------------------------------------------

IntegrationsView::IntegrationsView(core::Workspace& workspace, std::optional<Json> initialRequest, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("integrations-view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new MarketplacePages(this);
    m_home = new MarketplacesHome(workspace);
    m_pages->setFirst(m_home);
    column->addWidget(m_pages);
    if (initialRequest) {
        const QPointer<IntegrationsView> self(this);
        QTimer::singleShot(0, this, [self, initialRequest] {
            if (self)
                self->openRequested(initialRequest);
        });
    }
}

void IntegrationsView::openRequested(const std::optional<Json>& request)
{
    if (!request || !request->is_object() || !m_pages || !isVisible())
        return;
    m_pages->popToFirst();
    const Json& connection = core::field(*request, "connection");
    const QString label = core::textAt(*request, "label");
    auto page = showMarketplaceSettings(m_home, &m_workspace, core::textAt(*request, "connectionId"),
                                        connection.is_object() ? std::optional<Json>(connection) : std::nullopt,
                                        label.isEmpty() ? std::nullopt : std::optional<QString>(label));
    core::fireAndForget(MarketplacesHome::refreshAfter(m_home, std::move(page)), QStringLiteral("marketplace settings request"));
}

void IntegrationsView::showHome()
{
    if (m_pages)
        m_pages->popToFirst();
}

} // namespace features
