/*
 * Shows the marketplaces home: the connected stores with their actions, a card acting on all of
 * them, rows into shared pages and cards for connecting more. load() fills the providers,
 * connections and settings; redraw() turns that state into keyed pieces, and syncPieces() updates
 * the widgets already there. A store action sets m_busy, redraws, awaits its operation, clears
 * m_busy and then reloads or redraws. IntegrationsView stacks the settings pages over this home,
 * and a page opened from here is followed by a fresh load once it completes.
 */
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
#include "ui/keyed_rows.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"
#include "widgets/shell_icons.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace features::marketplaces {

using P = core::RestaurantPermission;

namespace {

// The type is checked first because get_ref throws on a value of another type. A missing or
// non-string value is simply unequal, so a connection without a status does not count as DISABLED
// in providerCard().
bool textIs(const Json& value, const char* expected)
{
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// An id outside these four falls through to a neutral dot, so the logo square never stays blank.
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
        // The dynamic property mirrors m_active; both places that write one write the other.
        setProperty("active", active);
    }

    // showRow() calls this on every redraw of a row, so an unchanged value returns before it can
    // schedule a repaint.
    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        setProperty("active", active);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colours are chosen at paint time, so setActive() needs no more than update().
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
/// A row that opens a page: a button to the pointer, the keyboard and screen readers alike (its
/// card draws it; focus shows as an outline around the card).
class PageRow final : public QAbstractButton {
public:
    // The row starts inactive; buildPageRow() sets its real state right after making it.
    PageRow(std::function<void()> open, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_open(std::move(open))
    {
        setFocusPolicy(Qt::StrongFocus);
        setActive(false);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_open)
                m_open();
        });
    }

    /// Taps open the page only while active (online).
    void setActive(bool active)
    {
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A disabled QAbstractButton emits no clicked, neither for the pointer nor for the
        // keyboard; the cursor is only the visible sign.
        setEnabled(active);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::brand, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    std::function<void()> m_open;
};

// The selector is bound to the object name, so border and background stay on this frame and do not
// reach the labels inside, which are QFrames too. The key must therefore be usable as an id
// selector, and renaming the frame later would lose the style.
void styleCard(QFrame* frame, const QString& key)
{
    frame->setObjectName(key);
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                             .arg(key, ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
}

QFrame* card(const QString& key)
{
    auto* frame = new QFrame();
    styleCard(frame, key);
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

// A word missing from the label table is shown as it is, so a new action never ends up as a button
// without text.
QString actionLabel(const QString& word)
{
    // The labels are a copy: a reference into a temporary would dangle.
    const Json labels = domain::MarketplaceContracts::actionLabels();
    const Json& label = core::field(labels, core::toStd(word));
    return label.is_null() ? word : core::textOf(label);
}

} // namespace

// ----- MarketplacesHome ----------------------------------------------------------------------------

MarketplacesHome::MarketplacesHome(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_online(workspace.online())
{
    setObjectName(QStringLiteral("marketplaces-home"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const QPointer<MarketplacesHome> self(this);
    auto* refreshButton = new MarketplaceGlyphButton(static_cast<int>(widgets::ShellGlyph::refresh), QStringLiteral("Yenile"), [self] {
        if (self)
            self->refresh();
    });
    refreshButton->setObjectName(QStringLiteral("marketplaces-refresh"));
    column->addWidget(new ui::PageHeading(domain::mpText(QStringLiteral("screenTitle")), QString(), {refreshButton},
                                          new widgets::RestaurantHelpButton(QStringLiteral("marketplace"))));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("marketplaces-list"));
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    m_pieces.emplace(m_list, 0);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);
    // The refresh time the page starts from. The handler below compares against it to tell an
    // answered refresh from other changes of the load state.
    m_cloudAnsweredAt = workspace.lastRefreshAt();
    connect(&m_workspace, &cloud::Workspace::loadStateChanged, this, [this] {
        const bool answered = m_workspace.lastRefreshAt() != m_cloudAnsweredAt;
        m_cloudAnsweredAt = m_workspace.lastRefreshAt();
        // The remembered time moves on with every signal, even when nobody waits, so an answer
        // from before the unanswered write cannot end the wait. The flag itself is cleared in
        // load() after a success; a reload that fails leaves it set, and the next answer tries
        // again.
        if (m_awaitingCloud && answered) {
            // The cloud answers again: show what it holds now, whatever became of the write.
            refresh();
            return;
        }
        // Only a flip of the online flag redraws; other load-state changes leave the page alone.
        if (m_workspace.online() != m_online) {
            m_online = m_workspace.online();
            redraw();
        }
    });
    // Set before the first redraw, so the page opens with the loader and not with the line for an
    // empty list.
    m_loading = true;
    redraw();
    core::fireAndForget(load(this, ++m_generation), QStringLiteral("marketplaces home load"));
}

MarketplacesHome::~MarketplacesHome() = default;

// Calls may overlap, as each read gets its own generation: with reads 4 and 5 under way, answer 4
// is dropped whenever it arrives and 5 reaches the page. The redraw comes first so that the rows
// are disabled while the read runs.
void MarketplacesHome::refresh()
{
    m_loading = true;
    redraw();
    core::fireAndForget(load(this, ++m_generation), QStringLiteral("marketplaces home load"));
}

// Gathers the answers in locals and touches the page only after the last await, so new connections
// never show beside old settings. A failed read of providers or connections sets m_loadError and
// leaves the lists of the last success in place.
QCoro::Task<void> MarketplacesHome::load(QPointer<MarketplacesHome> self, quint64 generation)
{
    // What the reads need from the workspace is taken before the first await, because self may be
    // null after it.
    QPointer<cloud::Api> api(&self->m_workspace.api());
    const QString connectionsPath = domain::marketplaceConnectionsPath(self->m_workspace);
    const QString settingsPath = domain::marketplaceSettingsRoot(self->m_workspace);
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
    // The settings have their own try: a failure, or a document that is not an object, leaves them
    // empty without failing the load. settingsEntryOf() then finds nothing, and showAllCard()
    // offers the pause without asking for a capability.
    try {
        Json document = co_await std::move(settingsRead);
        if (document.is_object())
            settings = std::move(document);
    } catch (...) {
        core::logDroppedFailure(u"marketplace settings read");
        settings.reset();
    }
    // The page may be gone, or a later refresh() may have raised m_generation. In the second case
    // the newer load owns m_loading, so this one must not clear it.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    // Counts failed loads too. From the first finished one on, the loader no longer takes the page
    // for itself.
    ++self->m_loads;
    if (error) {
        self->m_loadError = core::reportFailure(u"marketplaces read", error);
    } else {
        self->m_loadError.reset();
        // A fresh list settles what earlier writes left open: the wait for the cloud ends and the
        // failure texts go, because the switches now show the storeOpen that was just read.
        self->m_awaitingCloud = false;
        self->m_failedSwitches.clear();
        self->m_providers = core::rows(providers);
        self->m_connections = core::rows(connections);
        self->m_settings = std::move(settings);
    }
    self->redraw();
    // Emitted after a failed load as well, and after the redraw, so a listener finds the page up
    // to date.
    Q_EMIT self->loaded();
}

// ----- kept pieces of the home ---------------------------------------------------------------------

/// The all-stores card: its texts made once, its controls made again only when what they offer
/// changes, its result lines only when a run on all stores answers.
class MarketplaceAllCard final : public QFrame {
public:
    // Compact puts the controls under the texts, the wide form beside them. The choice holds for
    // the card's whole life, so contentPieces() makes it part of the piece's key and a change of
    // layout brings a new card.
    explicit MarketplaceAllCard(bool compact)
    {
        styleCard(this, QStringLiteral("marketplace-all-card"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        auto* title = ui::plainLabel(domain::mpText(QStringLiteral("allMarketplaces")), ui::appFont(14, QFont::Bold), ui::palette::ink);
        title->setAccessibleName(title->text());
        titleRow->addWidget(title);
        titleRow->addWidget(new widgets::RestaurantHelpButton(QStringLiteral("marketplacePause")));
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        state = line(QString(), QStringLiteral("marketplace-all-state"));
        texts->addWidget(state);
        // Keeps the place of the controls until showControls() makes them from the first options.
        m_controlsHolder = new QWidget();
        m_controlsLayout = new QVBoxLayout(m_controlsHolder);
        m_controlsLayout->setContentsMargins(0, 0, 0, 0);
        if (compact) {
            column->addLayout(texts);
            column->addWidget(m_controlsHolder);
        } else {
            auto* top = new QHBoxLayout();
            top->addLayout(texts, 1);
            top->addWidget(m_controlsHolder, 0, Qt::AlignTop);
            column->addLayout(top);
        }
        m_resultsLayout = new QVBoxLayout();
        m_resultsLayout->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_resultsLayout);
    }

    void showControls(const MarketplaceAllStatusControls::Options& options)
    {
        // Made once; new flags show on the buttons already there (an open menu stays open).
        if (m_controls) {
            m_controls->setOptions(options);
            return;
        }
        m_controls = new MarketplaceAllStatusControls(options);
        m_controlsLayout->addWidget(m_controls);
    }

    // Compares a revision instead of the results. runEverywhere() raises it when a run starts and
    // clears the old lines, and again when the answers come, so redraws in between leave the lines
    // untouched.
    void showResults(const std::optional<std::vector<Json>>& results, int revision)
    {
        if (revision == m_resultsRevision)
            return;
        m_resultsRevision = revision;
        showMarketplaceResults(m_results, m_resultsLayout, results ? &*results : nullptr);
    }

    QLabel* state;

private:
    QWidget* m_controlsHolder;
    QVBoxLayout* m_controlsLayout;
    QPointer<MarketplaceAllStatusControls> m_controls;
    QVBoxLayout* m_resultsLayout;
    QPointer<MarketplaceResultLines> m_results;
    int m_resultsRevision = -1;
};

/// One connection's row: made once per connection; its texts, lines and actions shown in place.
class MarketplaceConnectionRow final : public QWidget {
public:
    struct Line {
        QString key;
        QString text;
        QColor colour;
    };

    // Builds the fixed structure; showRow() fills in texts, state, lines and actions at every
    // redraw. The id in the object names keeps two stores of one marketplace apart. With an empty
    // openSettings no chevron is made and settings stays null, which showRow() checks.
    MarketplaceConnectionRow(const QString& id, const QString& provider, bool compact, std::function<void()> openSettings)
    {
        setObjectName(QStringLiteral("connection-") + id);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        rule = new QFrame();
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
        outer->addWidget(rule);
        auto* body = new QHBoxLayout();
        body->setContentsMargins(0, 12, 0, 12);
        body->setSpacing(12);
        logo = new ProviderLogo(provider, false);
        body->addWidget(logo, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* nameRow = new QHBoxLayout();
        nameRow->setSpacing(8);
        name = new ui::ElidedLabel(QString());
        name->setObjectName(QStringLiteral("connection-name-") + id);
        name->setFont(ui::appFont(14, QFont::DemiBold));
        nameRow->addWidget(name, 0);
        pill = new ui::StatusPill(QString());
        pill->setObjectName(QStringLiteral("connection-state-") + id);
        nameRow->addWidget(pill);
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        lines.emplace(texts, 1);
        auto* actionRow = new QHBoxLayout();
        actionRow->setSpacing(8);
        actions.emplace(actionRow, 0);
        // Compact puts the buttons beneath the texts, with a stretch that holds them to the left;
        // otherwise they stand beside the texts.
        if (compact) {
            texts->addLayout(actionRow);
            actionRow->addStretch(1);
            body->addLayout(texts, 1);
        } else {
            body->addLayout(texts, 1);
            body->addLayout(actionRow);
        }
        if (openSettings) {
            settings = new ui::AppIconButton(ui::Icon::chevronRight, domain::mpText(QStringLiteral("settings")), std::move(openSettings));
            settings->setObjectName(QStringLiteral("marketplace-settings-") + id);
            body->addWidget(settings, 0, Qt::AlignVCenter);
        }
        outer->addLayout(body);
    }

    // The separator above the row; showRow() hides it on the first row of the card.
    QFrame* rule;
    ProviderLogo* logo;
    ui::ElidedLabel* name;
    ui::StatusPill* pill;
    std::optional<ui::KeyedRows<QLabel>> lines;
    std::optional<ui::KeyedRows<QWidget>> actions;
    ui::AppIconButton* settings = nullptr;
};

/// The card of the connected stores, its rows kept by connection.
class MarketplaceConnectionsCard final : public QFrame {
public:
    // makeColumn() can style the frame and give it a layout in the initialiser because the QFrame
    // base is already constructed by then.
    MarketplaceConnectionsCard()
        : rows(makeColumn(this))
    {
    }

    ui::KeyedRows<MarketplaceConnectionRow> rows;

private:
    static QVBoxLayout* makeColumn(QFrame* frame)
    {
        styleCard(frame, QStringLiteral("marketplaces-connections"));
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(16, 4, 16, 4);
        column->setSpacing(0);
        return column;
    }
};

/// The cards for connecting marketplaces in a grid: cards kept by what their button does and
/// placed again when their number or the columns change.
class MarketplaceProviderGrid final : public QWidget {
public:
    MarketplaceProviderGrid()
        : m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(12);
    }

    // Reuses the card of a known key, makes the others, lets each show its state, drops the cards
    // whose key is gone and lays out the grid again. A null pointer in m_cards means the card was
    // destroyed elsewhere, so it is made anew. perRow must be at least 1 because the positions
    // divide by it.
    template <typename Pieces>
    void place(const Pieces& pieces, int perRow)
    {
        std::map<QString, QPointer<QWidget>> kept;
        std::vector<QWidget*> order;
        for (const auto& piece : pieces) {
            QPointer<QWidget> card;
            if (const auto it = m_cards.find(piece.key); it != m_cards.end() && it->second)
                card = it->second;
            if (!card)
                card = piece.make();
            if (piece.show)
                piece.show(*card);
            kept[piece.key] = card;
            order.push_back(card);
        }
        // Has to run before m_cards is replaced: the old map is the record of which cards must go.
        for (const auto& [key, card] : m_cards) {
            if (card && !kept.count(key)) {
                m_grid->removeWidget(card);
                ui::dropWidget(card);
            }
        }
        m_cards = std::move(kept);
        // Taking a widget out of a layout does not delete it, so kept cards move to their new
        // cells as they are.
        for (QWidget* card : order)
            m_grid->removeWidget(card);
        // The running index gives the cell: with three per row, index 4 lands in row 1, column 1.
        for (std::size_t i = 0; i < order.size(); ++i)
            m_grid->addWidget(order[i], int(i) / perRow, int(i) % perRow, Qt::AlignLeft | Qt::AlignTop);
        // The empty column after the last card column takes the spare width and keeps the cards to
        // the left. Going from three to two per row, the stretch on column 3 must go first, or it
        // would still claim a share beside column 2.
        if (m_stretched >= 0)
            m_grid->setColumnStretch(m_stretched, 0);
        m_grid->setColumnStretch(perRow, 1);
        m_stretched = perRow;
    }

private:
    QGridLayout* m_grid;
    std::map<QString, QPointer<QWidget>> m_cards;
    int m_stretched = -1;
};

// Hands the pieces to the keyed rows: make builds the widget of a new key, the optional show
// applies the present state to new and kept ones. Anything that can change under the same key
// belongs in show, since make is not run again for a kept widget.
void MarketplacesHome::syncPieces(ui::KeyedRows<QWidget>& rows, const std::vector<Piece>& pieces)
{
    rows.sync(
        pieces, [](const Piece& piece) { return piece.key; }, [](const Piece& piece) { return piece.make(); },
        [](QWidget& widget, const Piece& piece) {
            if (piece.show)
                piece.show(widget);
        });
}

// One action at a time for the whole page: m_busy holds a connection's id or "all-" with an
// action's name, and either blocks the rows.
bool MarketplacesHome::canAct() const
{
    return m_workspace.online() && !m_busy;
}

// Answers a copy, so an operation still awaiting keeps its record when a load replaces
// m_connections.
std::optional<Json> MarketplacesHome::connectionById(const QString& id) const
{
    for (const Json& connection : m_connections) {
        if (core::textAt(connection, "id") == id)
            return connection;
    }
    return std::nullopt;
}

// Empty both when the settings were not read and when they lack this connection; the callers treat
// the two alike.
std::optional<Json> MarketplacesHome::settingsEntryOf(const QString& connectionId) const
{
    if (m_settings) {
        for (const Json& entry : core::rowsAt(*m_settings, "connections")) {
            if (core::textAt(entry, "connectionId") == connectionId)
                return entry;
        }
    }
    return std::nullopt;
}

// Chooses the view from m_loading, m_loads and m_loadError: the loader alone before the first
// answer, the error line after a failed load, otherwise the content, with the loader on top during
// a reload. It reads nothing from the cloud, so call it after any change of state the page shows.
void MarketplacesHome::redraw()
{
    // Every piece of the page is kept by key: a load that brings the same connections, a change of
    // the online flag or of the running action show themselves on the widgets already there.
    std::vector<Piece> pieces;
    // Alone the loader takes the free height; above kept rows it takes only its own.
    const auto loadingPiece = [this](bool alone) {
        return Piece {QStringLiteral("loading"),
                      [] {
                          auto* loading = new ui::VelmoraLoadingView(64);
                          loading->setObjectName(QStringLiteral("marketplaces-loading"));
                          return loading;
                      },
                      [this, alone](QWidget& loading) { m_list->setStretchFactor(&loading, alone ? 1 : 0); }};
    };
    // An empty widget that takes the free height, so the pieces before it stay packed at the top.
    const Piece tail {QStringLiteral("tail"), [] { return new QWidget(); }, [this](QWidget& filler) { m_list->setStretchFactor(&filler, 1); }};
    if (m_loading && m_loads == 0) {
        pieces.push_back(loadingPiece(true));
    } else if (m_loadError) {
        const QString message = *m_loadError;
        const QPointer<MarketplacesHome> self(this);
        // The message is part of the key. The same failure again keeps its line, while another
        // text brings a new one, because this piece has no show that could change it.
        pieces.push_back({QStringLiteral("error\n") + message,
                          [self, message] {
                              auto* error = new ui::ErrorLine(
                                  message,
                                  [self] {
                                      if (self)
                                          self->refresh();
                                  },
                                  true);
                              error->setObjectName(QStringLiteral("marketplaces-error"));
                              return error;
                          },
                          {}});
        pieces.push_back(tail);
    } else {
        // A reading again keeps the rows under the loader, disabled until the answer shows.
        if (m_loading)
            pieces.push_back(loadingPiece(false));
        contentPieces(pieces);
        pieces.push_back(tail);
    }
    syncPieces(*m_pieces, pieces);
    // Runs after the sync so that rows just made are covered too. Qt passes a parent's disabled
    // state down without changing what the children were set to, so the controls inside a card
    // return to their own state when the card is enabled again.
    for (const QString& key : m_pieces->keys()) {
        if (key != QLatin1String("loading"))
            m_pieces->row(key)->setEnabled(!m_loading);
    }
}

// Appends the pieces in page order. A key carries "|compact" where the widget is built differently
// for that layout, so a change of layout rebuilds those pieces and keeps the others.
void MarketplacesHome::contentPieces(std::vector<Piece>& pieces)
{
    const core::StaffAccess access = ui::StaffAccessScope::of(this);
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    const bool online = m_workspace.online();
    const QPointer<MarketplacesHome> self(this);
    std::vector<Json> live;
    int openCount = 0;
    // Only live connections count for the all-stores card. openCount is the part of them in state
    // OPEN, so it never exceeds live.size() and the remainder passed on in showAllCard() cannot be
    // negative.
    for (const Json& connection : m_connections) {
        const auto presentation = domain::marketplaceConnectionPresentation(core::textAt(connection, "provider"), connection);
        if (presentation.live()) {
            live.push_back(connection);
            openCount += presentation.state == QLatin1String("OPEN") ? 1 : 0;
        }
    }
    m_openCount = openCount;
    if (!live.empty()) {
        // redraw() runs these closures after this method has returned, so they hold the list and
        // the flags by value.
        pieces.push_back({QStringLiteral("all-card") + (compact ? QStringLiteral("|compact") : QString()),
                          [compact] { return new MarketplaceAllCard(compact); },
                          [this, live, openCount](QWidget& card) { showAllCard(static_cast<MarketplaceAllCard&>(card), live, openCount); }});
    }

    pieces.push_back({QStringLiteral("heading-connected"), [] { return heading(domain::mpText(QStringLiteral("connectedStores"))); }, {}});
    if (m_connections.empty()) {
        pieces.push_back(
            {QStringLiteral("marketplaces-empty"),
             [] { return line(domain::mpText(QStringLiteral("emptyState")), QStringLiteral("marketplaces-empty"), ui::palette::muted, 13); },
             {}});
    } else {
        pieces.push_back({QStringLiteral("connections") + (compact ? QStringLiteral("|compact") : QString()),
                          [] { return new MarketplaceConnectionsCard(); },
                          [this, compact](QWidget& card) { showConnections(static_cast<MarketplaceConnectionsCard&>(card), compact); }});
    }

    const std::vector<Json> ready = domain::readyMarketplaceConnections(m_settings);
    const MarketplacePageSlots& pageSlots = marketplacePageSlots();
    const auto showPageRow = [online](QWidget& row) { static_cast<PageRow&>(row).setActive(online); };
    // Needs at least one ready store and a page registered in the slot; an empty slot leaves the
    // row out.
    if (!ready.empty() && pageSlots.openSchedule) {
        pieces.push_back({QStringLiteral("marketplace-schedule-row"),
                          [this, self] {
                              return buildPageRow(QStringLiteral("marketplace-schedule-row"), QStringLiteral("scheduleTitle"),
                                                  QStringLiteral("scheduleSubtitle"), QStringLiteral("marketplaceSchedule"), ui::Icon::clock, [self] {
                                                      // The row outlives the redraw that made it, so the
                                                      // online flag and the slot are read at the press and
                                                      // not captured.
                                                      if (self && self->m_workspace.online())
                                                          core::fireAndForget(
                                                              refreshAfter(self, marketplacePageSlots().openSchedule(self, &self->m_workspace)));
                                                  });
                          },
                          showPageRow});
    }
    // Common settings need at least two ready stores; with one the row is left out.
    if (ready.size() >= 2 && pageSlots.openCommonSettings) {
        pieces.push_back({QStringLiteral("marketplace-common-settings-row"),
                          [this, self] {
                              return buildPageRow(QStringLiteral("marketplace-common-settings-row"), QStringLiteral("commonSettings"),
                                                  QStringLiteral("commonSettingsSubtitle"), QStringLiteral("marketplaceCommonSettings"),
                                                  ui::Icon::tune, [self] {
                                                      if (self && self->m_workspace.online())
                                                          core::fireAndForget(refreshAfter(
                                                              self, marketplacePageSlots().openCommonSettings(self, &self->m_workspace)));
                                                  });
                          },
                          showPageRow});
    }

    // Without the settings permission neither the cards nor their heading appear. The cards are
    // gathered first, so the heading is also left out when no provider yields one.
    if (access.can(P::settings)) {
        std::vector<Piece> cards;
        for (const Json& provider : m_providers) {
            if (std::optional<Piece> card = providerCard(provider, compact))
                cards.push_back(std::move(*card));
        }
        if (!cards.empty()) {
            pieces.push_back({QStringLiteral("heading-add"), [] { return heading(domain::mpText(QStringLiteral("addMarketplace"))); }, {}});
            // A card is 300 wide with a gap of 12, and n cards have only n - 1 gaps, hence the 12
            // added before dividing. A viewport of 930 gives 942 / 312, so 3 columns; one narrower
            // than a card still gives 1.
            const int perRow = compact ? 1 : std::max(1, (m_scroll->viewport()->width() + 12) / (300 + 12));
            pieces.push_back({QStringLiteral("providers"), [] { return new MarketplaceProviderGrid(); },
                              [cards, perRow](QWidget& grid) { static_cast<MarketplaceProviderGrid&>(grid).place(cards, perRow); }});
        }
    }
    // Blank room below the last card, its height read again at every redraw.
    pieces.push_back(
        {QStringLiteral("room"), [] { return new QWidget(); }, [this](QWidget& room) { room.setFixedHeight(ui::TabBarInset::of(this)); }});
}

// Sums up the live stores for the card: the text of the overall state, and which of closing,
// opening and pausing can be offered.
void MarketplacesHome::showAllCard(MarketplaceAllCard& card, const std::vector<Json>& live, int openCount)
{
    // One paused store or one closed by the restaurant is enough to offer opening; other states do
    // not count towards it.
    bool stopped = false;
    for (const Json& connection : live) {
        const QString state = domain::marketplaceConnectionState(core::textAt(connection, "provider"), connection);
        stopped = stopped || state == QLatin1String("PAUSED") || state == QLatin1String("CLOSED_BY_RESTAURANT");
    }
    // Without settings no capability is known and the pause is offered; with them, at least one
    // ready store must support it.
    bool canPause = !m_settings;
    for (const Json& entry : domain::readyMarketplaceConnections(m_settings))
        canPause = canPause || domain::MarketplaceCapabilities::of(core::field(entry, "capabilities")).pause;
    // size() is unsigned, so it is made signed before the subtraction. Three live stores with two
    // open pass 2 and 1.
    const QString state = domain::marketplaceOverallStatusText(openCount, qint64(live.size()) - openCount);
    card.state->setText(state);
    card.state->setAccessibleName(state);

    MarketplaceAllStatusControls::Options options;
    options.canClose = openCount > 0;
    options.canOpen = stopped;
    options.canPause = canPause;
    // While a row's action runs nothing else may start; only a run on all stores spins here.
    options.enabled = m_workspace.online() && (!m_busy || m_busy->startsWith(QStringLiteral("all-")));
    // The prefix "all-" is four characters long, so mid(4) leaves the bare action name that
    // runEverywhere() put behind it.
    if (m_busy && m_busy->startsWith(QStringLiteral("all-")))
        options.running = m_busy->mid(4);
    options.keyPrefix = QStringLiteral("all");
    const QPointer<MarketplacesHome> self(this);
    // The count is read when an action runs: the controls outlive the load that made them.
    options.onRun = [self](const QString& action) {
        if (self)
            self->everywhere(action, self->m_openCount);
    };
    card.showControls(options);
    card.showResults(m_results, m_resultsRevision);
}

// Matches rows to connections by id. The provider and the layout are read only when a row is made;
// everything else is set by showRow() each time.
void MarketplacesHome::showConnections(MarketplaceConnectionsCard& card, bool compact)
{
    const QPointer<MarketplacesHome> self(this);
    const bool settings = ui::StaffAccessScope::of(this).can(P::settings);
    card.rows.sync(
        m_connections, [](const Json& connection) { return core::textAt(connection, "id"); },
        [self, compact](const Json& connection) {
            const QString id = core::textAt(connection, "id");
            const QString provider = core::textAt(connection, "provider");
            std::function<void()> openSettings;
            // Only these three ids get a callback; a row of another provider is made without the
            // chevron.
            if (provider == QLatin1String("UBER_EATS") || provider == QLatin1String("YEMEKSEPETI") || provider == QLatin1String("MIGROS_YEMEK")) {
                openSettings = [self, id] {
                    if (!self)
                        return;
                    // Record and settings entry are looked up at the press, because the row
                    // outlives the load that made it. A connection that is gone by then opens
                    // nothing.
                    if (const std::optional<Json> current = self->connectionById(id))
                        self->openSettings(*current, self->settingsEntryOf(id));
                };
            }
            return new MarketplaceConnectionRow(id, provider, compact, std::move(openSettings));
        },
        [this, settings, first = true](MarketplaceConnectionRow& row, const Json& connection) mutable {
            // first lives in the lambda and holds for one call only, so just one row goes without
            // its separator.
            showRow(row, connection, first, settings);
            first = false;
        });
}

// Writes a connection's present state onto its row. The loop over the actions also adds lines, for
// a switch that is pending or has failed, so the lines are synced only after that loop.
void MarketplacesHome::showRow(MarketplaceConnectionRow& row, const Json& connection, bool first, bool settings)
{
    const QString id = core::textAt(connection, "id");
    const QString provider = core::textAt(connection, "provider");
    const QString label = domain::connectionLabel(connection);
    const auto presentation = domain::marketplaceConnectionPresentation(provider, connection);
    const bool act = canAct();
    // Becomes true only for a real boolean true in the provider's entry. A provider that is not
    // listed, a missing flag or a value of another type leaves the check button out.
    bool selfServiceTest = false;
    for (const Json& p : m_providers) {
        if (core::textAt(p, "id") == provider)
            selfServiceTest = core::field(p, "selfServiceTest").is_boolean() && core::field(p, "selfServiceTest").get<bool>();
    }
    const std::optional<Json> entry = settingsEntryOf(id);
    const Json state = entry ? core::field(*entry, "state") : Json();
    // Without a settings entry no lock is known, and the switch is not held back by one.
    const bool locked = entry && domain::marketplaceStateLocked(state);
    const QPointer<MarketplacesHome> self(this);

    row.rule->setVisible(!first);
    row.logo->setActive(presentation.live());
    row.name->setText(label);
    row.name->setAccessibleName(label);
    row.pill->setStatus(presentation.label, marketplaceStateTone(presentation));
    row.pill->setAccessibleName(presentation.label);

    std::vector<MarketplaceConnectionRow::Line> lines;
    if (presentation.explanation)
        lines.push_back({QStringLiteral("connection-explanation-") + id, *presentation.explanation, ui::palette::muted});
    if (entry) {
        const QString reason = core::textAt(*entry, "reason").trimmed();
        const Json& readyFlag = core::field(*entry, "ready");
        const bool ready = readyFlag.is_boolean() && readyFlag.get<bool>();
        // Shown only where the state reads OPEN while the settings do not call the store ready.
        // The literal is compared word for word with the reason that was read, so it must stay
        // equal to that text.
        if (!ready && !reason.isEmpty() && reason != QStringLiteral("Bağlı değil") && presentation.state == QLatin1String("OPEN"))
            lines.push_back({QStringLiteral("marketplace-settings-reason-") + id, reason, ui::palette::muted});
    }
    if (locked)
        lines.push_back({QStringLiteral("connection-locked-") + id, domain::marketplaceLockedText(provider), ui::palette::muted});
    // The running number keeps the keys apart when a connection has several notes: id 7 gives
    // connection-note-7-0, connection-note-7-1 and so on.
    int noteIndex = 0;
    for (const QString& note : domain::connectionNotes(connection))
        lines.push_back({QStringLiteral("connection-note-") + id + QLatin1Char('-') + QString::number(noteIndex++), note,
                         ui::toneColours(ui::StatusTone::warning).foreground});

    // The actions read the connection when pressed: a kept button must not act on an old record.
    const auto withConnection = [self, id](std::function<void(MarketplacesHome&, const Json&)> run) {
        return [self, id, run] {
            if (!self)
                return;
            // If a later load no longer brought this connection, the press does nothing.
            if (const std::optional<Json> current = self->connectionById(id))
                run(*self, *current);
        };
    };
    std::vector<Piece> actions;
    // m_busy names the connection in action, so only its own buttons spin; on the other rows act
    // is false and the callbacks are taken away.
    const bool busyHere = m_busy && *m_busy == id;
    // Adds one small button. Its text and object name are set when it is made; callback,
    // accessible name and spinner are renewed at every redraw, since they depend on the online
    // flag, on m_busy and on the label.
    const auto addButton = [&](const QString& key, const QString& word, std::function<void()> onPressed) {
        const QString text = actionLabel(word);
        actions.push_back({key,
                           [key, text] {
                               auto* button = new ui::AppButton(text, {}, ui::ButtonTone::secondary);
                               button->setObjectName(key);
                               button->setButtonSize(ui::ButtonSize::small);
                               return button;
                           },
                           [act, onPressed, text, label, busyHere](QWidget& widget) {
                               auto& button = static_cast<ui::AppButton&>(widget);
                               button.setOnPressed(act ? onPressed : std::function<void()>());
                               button.setAccessibleName(text + QStringLiteral(": ") + label);
                               button.setLoading(busyHere);
                           }});
    };
    // The presentation decides which actions a state offers; here some are held back for a missing
    // permission or value, and a word without a branch is skipped.
    for (const QString& word : presentation.actions) {
        if (word == QLatin1String("TOGGLE")) {
            const auto pending = m_pendingSwitches.find(id);
            const Json& storeOpen = core::field(connection, "storeOpen");
            // While a write runs, the wanted value is shown. Otherwise only an explicit false
            // counts as closed: a record without storeOpen shows as open.
            const bool shownOpen = pending != m_pendingSwitches.end() ? pending->second : !(storeOpen.is_boolean() && !storeOpen.get<bool>());
            QString description;
            // A pending write goes before a failed one. The same text serves as a line on the row
            // and as the switch's accessible description.
            if (pending != m_pendingSwitches.end()) {
                description = pending->second ? QStringLiteral("Mağaza açılıyor…") : QStringLiteral("Mağaza kapatılıyor…");
                lines.push_back({QStringLiteral("connection-switch-pending-") + id, description, ui::palette::muted});
            } else if (const auto failed = m_failedSwitches.find(id); failed != m_failedSwitches.end()) {
                description = failed->second;
                lines.push_back({QStringLiteral("connection-switch-failed-") + id, description, ui::toneColours(ui::StatusTone::danger).foreground});
            }
            const QString key = QStringLiteral("connection-switch-") + id;
            actions.push_back({key,
                               [key, label, shownOpen, self, id] {
                                   return new MarketplaceSwitch(key, label, shownOpen, [self, id](bool on) {
                                       if (!self)
                                           return;
                                       if (const std::optional<Json> current = self->connectionById(id))
                                           self->setOpen(*current, on);
                                   });
                               },
                               [shownOpen, act, locked, description, label](QWidget& widget) {
                                   auto& toggle = static_cast<MarketplaceSwitch&>(widget);
                                   toggle.setShown(shownOpen);
                                   // Needs more than act: a locked state also stops the switch,
                                   // and the locked line added above tells why.
                                   toggle.setEnabled(act && !locked);
                                   toggle.setAccessibleName(label);
                                   toggle.setAccessibleDescription(description);
                               }});
        } else if (word == QLatin1String("OPEN_NOW")) {
            addButton(QStringLiteral("connection-open-now-") + id, word, withConnection([id](MarketplacesHome& home, const Json& current) {
                          const QPointer<MarketplacesHome> guard(&home);
                          // The operation carries a guarded pointer and its own copy of the
                          // record, because a load may replace m_connections while it runs.
                          home.rowAction(
                              id, [guard, current] { return resumeMarketplaceConnection(guard, guard ? &guard->m_workspace : nullptr, current); });
                      }));
        } else if (word == QLatin1String("OPEN")) {
            addButton(QStringLiteral("connection-open-") + id, word,
                      withConnection([](MarketplacesHome& home, const Json& current) { home.setOpen(current, true); }));
        } else if (word == QLatin1String("CHECK")) {
            // The check needs a provider that offers the test and a user with the settings
            // permission.
            if (selfServiceTest && settings) {
                addButton(QStringLiteral("connection-test-") + id, word, withConnection([id](MarketplacesHome& home, const Json& current) {
                              const QPointer<MarketplacesHome> guard(&home);
                              home.rowAction(
                                  id, [guard, current] { return checkMarketplaceConnection(guard, guard ? &guard->m_workspace : nullptr, current); });
                          }));
            }
        } else if (word == QLatin1String("UPDATE_DETAILS") || word == QLatin1String("RECONNECT")) {
            // Both words open the same form on the current record; only the button's key and label
            // differ.
            if (settings) {
                const QString key = word == QLatin1String("RECONNECT") ? QStringLiteral("connection-reconnect-") : QStringLiteral("connection-edit-");
                addButton(key + id, word,
                          withConnection([provider](MarketplacesHome& home, const Json& current) { home.configure(provider, current); }));
            }
        } else if (word == QLatin1String("COPY_CODE")) {
            // Without a store id there is nothing to copy, so no button is made. The id itself is
            // read again at the press.
            if (!core::textAt(connection, "externalStoreId").isEmpty()) {
                addButton(QStringLiteral("connection-copy-code-") + id, word, withConnection([](MarketplacesHome& home, const Json& current) {
                              copyMarketplaceText(&home, core::textAt(current, "externalStoreId"));
                          }));
            }
        } else if (word == QLatin1String("CONNECT_TGO")) {
            // This does not act on the row's connection: it starts a further UBER_EATS store, so
            // it passes no record and does without withConnection.
            if (settings) {
                addButton(QStringLiteral("connection-connect-tgo-") + id, word, [self] {
                    if (self)
                        self->configure(QStringLiteral("UBER_EATS"), std::nullopt, true);
                });
            }
        }
    }
    row.lines->sync(
        lines, [](const MarketplaceConnectionRow::Line& l) { return l.key; },
        [](const MarketplaceConnectionRow::Line& l) { return line(l.text, l.key, l.colour); },
        [](QLabel& shown, const MarketplaceConnectionRow::Line& l) {
            shown.setText(l.text);
            shown.setAccessibleName(l.text);
            ui::setTextColour(&shown, l.colour);
        });
    syncPieces(*row.actions, actions);
    // Null on rows that were made without a settings page to open.
    if (row.settings) {
        const QString tooltip = domain::mpText(QStringLiteral("settings"));
        row.settings->setEnabled(m_workspace.online());
        row.settings->setAccessibleName(tooltip + QStringLiteral(": ") + label);
    }
}

// Decides whether a provider gets a card and of which kind: "retired" leads to UBER_EATS instead,
// "add" connects a further store, "connect" the first one. A connected provider other than
// UBER_EATS and YEMEKSEPETI gets none, unless it is retired, as a further store is offered only
// for those two.
std::optional<MarketplacesHome::Piece> MarketplacesHome::providerCard(const Json& provider, bool compact)
{
    const QString id = core::textAt(provider, "id");
    // GETIR_YEMEK counts as retired whatever its status says; other providers only by that status.
    const bool retired = id == QLatin1String("GETIR_YEMEK") || core::textAt(provider, "status") == QLatin1String("RETIRED_MIGRATE_TO_UBER");
    auto hasActive = [this](const QString& p) {
        for (const Json& connection : m_connections) {
            // A disabled connection does not count, so its provider is offered for connecting
            // again.
            if (core::textAt(connection, "provider") == p && !textIs(core::field(connection, "status"), "DISABLED"))
                return true;
        }
        return false;
    };
    const bool active = hasActive(id);
    if (!retired && active && id != QLatin1String("UBER_EATS") && id != QLatin1String("YEMEKSEPETI"))
        return std::nullopt;
    const QString name = id == QLatin1String("GETIR_YEMEK") ? QStringLiteral("GetirYemek") : domain::providerName(core::field(provider, "id"));
    const QPointer<MarketplacesHome> self(this);
    std::function<void()> onPressed;
    QString kind;
    if (retired) {
        // If an UBER_EATS store is already connected, the retired card's button adds a further one
        // instead of starting the first.
        const bool addNew = hasActive(QStringLiteral("UBER_EATS"));
        kind = QStringLiteral("retired");
        onPressed = [self, addNew] {
            if (self)
                self->configure(QStringLiteral("UBER_EATS"), std::nullopt, addNew);
        };
    } else if (active) {
        kind = QStringLiteral("add");
        onPressed = [self, id] {
            if (self)
                self->configure(id, std::nullopt, true);
        };
    } else {
        kind = QStringLiteral("connect");
        const QString documentation = core::textAt(provider, "documentation");
        // Only the "connect" kind passes on the provider's documentation address, and an empty one
        // is passed as none.
        const std::optional<QString> url = documentation.isEmpty() ? std::nullopt : std::optional<QString>(documentation);
        onPressed = [self, id, url] {
            if (self)
                self->configure(id, std::nullopt, false, url);
        };
    }
    const bool online = m_workspace.online();
    // A card is made for what its button does; the button's action follows the online flag.
    return Piece {id + QLatin1Char('|') + kind + (compact ? QStringLiteral("|compact") : QString()),
                  [id, retired, kind, name, compact] { return buildProviderCard(id, retired, kind, name, compact); },
                  [online, onPressed](QWidget& card) {
                      // buildProviderCard() adds a single AppButton, so the search finds the right
                      // one. Setting the callback at each redraw also brings a changed addNew to a
                      // retired card that is kept under the same key.
                      if (auto* button = card.findChild<ui::AppButton*>())
                          button->setOnPressed(online ? onPressed : std::function<void()>());
                  }};
}

// Builds only the look for one kind of card; the button has no callback until the piece's show
// sets one.
QWidget* MarketplacesHome::buildProviderCard(const QString& id, bool retired, const QString& kind, const QString& name, bool compact)
{
    auto* frame = card(QStringLiteral("provider-card-") + id);
    // The column count in contentPieces() is worked out from this same 300, so change both
    // together.
    if (!compact)
        frame->setFixedWidth(300);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    top->addWidget(new ProviderLogo(id, !retired));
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
    // A provider without a text of its own gets no line instead of an empty one.
    if (!blurbKey.isEmpty())
        column->addWidget(line(domain::mpText(blurbKey), QStringLiteral("provider-blurb-") + id));

    ui::AppButton* button = nullptr;
    if (kind == QLatin1String("retired")) {
        button = new ui::AppButton(domain::mpText(QStringLiteral("connectTgo")), {}, ui::ButtonTone::secondary);
        button->setObjectName(QStringLiteral("connect-") + id);
    } else if (kind == QLatin1String("add")) {
        button = new ui::AppButton(domain::mpText(QStringLiteral("addStore")), {}, ui::ButtonTone::secondary);
        button->setLeadingIcon(ui::Icon::add);
        button->setObjectName(QStringLiteral("connection-add-") + id);
    } else {
        button = new ui::AppButton(domain::mpText(QStringLiteral("connect")), {}, ui::ButtonTone::primary);
        button->setLeadingIcon(ui::Icon::link);
        button->setObjectName(QStringLiteral("connect-") + id);
    }
    // Every card has one of a few buttons: the marketplace's name tells them apart.
    button->setAccessibleName(button->label() + QStringLiteral(": ") + name);
    column->addWidget(button, 0, Qt::AlignLeft);
    return frame;
}

// Puts a card inside a PageRow: the outer button holds the callback and the accessible name, the
// frame within gives the look. The texts are set once, because a redraw changes only whether the
// row is active.
QWidget* MarketplacesHome::buildPageRow(const QString& key, const QString& titleKey, const QString& subtitleKey, const QString& helpKey,
                                        ui::Icon glyph, std::function<void()> open)
{
    auto* row = new PageRow(std::move(open));
    row->setActive(m_workspace.online());
    row->setObjectName(key);
    row->setAccessibleName(domain::mpText(titleKey));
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
    auto* iconView = new ui::IconView(glyph, 18, ui::palette::brand);
    iconView->setObjectName(key + QStringLiteral("-icon"));
    iconLayout->addWidget(iconView, 0, Qt::AlignCenter);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* title = ui::plainLabel(domain::mpText(titleKey), ui::appFont(14, QFont::DemiBold), ui::palette::ink);
    titleRow->addWidget(title);
    titleRow->addWidget(new widgets::RestaurantHelpButton(helpKey));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // Any key but the schedule's gets the common-settings name, so a third row would need a case
    // of its own here.
    const QString lineKey = key == QLatin1String("marketplace-schedule-row") ? QStringLiteral("marketplace-schedule-line")
                                                                             : QStringLiteral("marketplace-common-settings-line");
    texts->addWidget(line(domain::mpText(subtitleKey), lineKey));
    layout->addLayout(texts, 1);
    layout->addWidget(new ui::IconView(ui::Icon::chevronRight, 16, ui::palette::faint));
    return row;
}

// A press during another action is dropped. A QCoro task starts running at once and runRowAction()
// sets m_busy before its first await, so two presses in a row cannot both get through.
void MarketplacesHome::rowAction(const QString& connectionId, Operation operation)
{
    if (m_busy)
        return;
    core::fireAndForget(runRowAction(this, connectionId, std::move(operation)), QStringLiteral("marketplace row action"));
}

// Runs one operation with its row marked busy. The operation answers whether the page must be read
// again; on false, or after an exception, a redraw is enough to take the spinner off.
QCoro::Task<void> MarketplacesHome::runRowAction(QPointer<MarketplacesHome> self, QString connectionId, Operation operation)
{
    self->m_busy = connectionId;
    self->redraw();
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
        self->redraw();
    }
    // Thrown on only after m_busy is cleared and the page updated; leaving earlier would keep
    // every row blocked.
    if (error)
        std::rethrow_exception(error);
}

// The switch and the button for opening both come through here, with the same gate as in
// rowAction().
void MarketplacesHome::setOpen(const Json& connection, bool open)
{
    if (m_busy)
        return;
    core::fireAndForget(runSetOpen(this, connection, open), QStringLiteral("marketplace store switch"));
}

// Works like runRowAction(), but also keeps the wanted position of the switch during the write and
// a failure text after it, both by connection id.
QCoro::Task<void> MarketplacesHome::runSetOpen(QPointer<MarketplacesHome> self, Json connection, bool open)
{
    const QString id = core::textAt(connection, "id");
    // The switch moves at once; it returns to the loaded value after a refusal or a failure.
    self->m_pendingSwitches[id] = open;
    // A new try removes the old failure before the redraw, so it cannot come back when the pending
    // entry is erased.
    self->m_failedSwitches.erase(id);
    self->m_busy = id;
    self->redraw();
    bool reload = false;
    std::exception_ptr error;
    // The operation reports a failed write through this slot. Shared ownership keeps it alive for
    // as long as either side holds it.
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
    // Erased whatever the outcome: without an entry showRow() falls back to the loaded storeOpen,
    // which is how a refused switch returns.
    self->m_pendingSwitches.erase(id);
    if (*failure) {
        // The failure stays on the row, not only in a passing toast.
        self->m_failedSwitches[id] = (*failure)->message;
        // The write may or may not have taken effect. Once the workspace refresh is answered, the
        // loadStateChanged handler reads the page again, and a successful load clears both the
        // flag and the failure text.
        if ((*failure)->outcomeUnknown) {
            self->m_awaitingCloud = true;
            core::fireAndForget(self->m_workspace.refresh(), QStringLiteral("workspace refresh after an unanswered write"));
        }
    }
    if (reload) {
        core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
        self->refresh();
    } else {
        self->redraw();
    }
    if (error)
        std::rethrow_exception(error);
}

// Opens the connect dialog: with a record it edits or reconnects that connection, with addNew it
// adds a further store, with neither it connects a first one. m_busy is neither asked nor set
// here.
void MarketplacesHome::configure(const QString& provider, std::optional<Json> connection, bool addNew, std::optional<QString> applicationUrl)
{
    core::fireAndForget(runConfigure(this, provider, std::move(connection), addNew, std::move(applicationUrl)),
                        QStringLiteral("marketplace connect"));
}

QCoro::Task<void> MarketplacesHome::runConfigure(QPointer<MarketplacesHome> self, QString provider, std::optional<Json> connection, bool addNew,
                                                 std::optional<QString> applicationUrl)
{
    MarketplaceConnectOptions options;
    // A new UBER_EATS store starts with the account details found in the loaded connections; with
    // a record given, nothing is prefilled this way.
    if (provider == QLatin1String("UBER_EATS") && !connection)
        options.accountPrefill = domain::tgoAccountPrefill(self->m_connections);
    options.addNew = addNew;
    options.applicationUrl = std::move(applicationUrl);
    auto dialog = openMarketplaceConnect(self, &self->m_workspace, provider, std::move(connection), std::move(options));
    const MarketplaceConnectResult result = co_await std::move(dialog);
    if (!self)
        co_return;
    // A conflict is reported and then also reloads below, where only none is left out, so the list
    // catches up with the cloud.
    if (result == MarketplaceConnectResult::conflict)
        ui::showToast(self, domain::connectionConflictMessage(), ui::StatusTone::danger);
    if (result != MarketplaceConnectResult::none) {
        core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
        self->refresh();
    }
}

// The label from the settings entry goes first; without an entry, or with an empty label, the
// connection's own is used.
void MarketplacesHome::openSettings(const Json& connection, const std::optional<Json>& entry)
{
    QString label = entry ? core::textAt(*entry, "label") : QString();
    if (label.isEmpty())
        label = domain::connectionLabel(connection);
    auto page = showMarketplaceSettings(this, &m_workspace, core::textAt(connection, "id"), connection, label);
    core::fireAndForget(refreshAfter(this, std::move(page)), QStringLiteral("marketplace settings page"));
}

// Waits until the page has been popped and then reads the home again, since things may have
// changed there. An exception from the page passes through to the caller and skips the reload.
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

// m_busy is set only in onStart, not before the call. A run that ends without having called it
// leaves no results and no busy mark, so the page stays as it was.
QCoro::Task<void> MarketplacesHome::runEverywhere(QPointer<MarketplacesHome> self, QString action, int openCount)
{
    const QPointer<MarketplacesHome> guard = self;
    std::function<void()> onStart = [guard, action] {
        if (!guard)
            return;
        guard->m_busy = QStringLiteral("all-") + action;
        // The lines of the last run go when a new one starts; the raised revision is what makes
        // the card notice.
        guard->m_results.reset();
        ++guard->m_resultsRevision;
        guard->redraw();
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
    // Shown as a toast here and not thrown on as the row actions do; the code below still clears
    // the busy mark.
    if (error)
        ui::showToast(self, core::reportFailure(u"marketplaces action", error), ui::StatusTone::danger);
    // Read before the reset: it tells whether there is a spinner to take off when no results came.
    const bool ran = self->m_busy.has_value();
    self->m_busy.reset();
    if (results) {
        // Stored before refresh(), whose first redraw already shows the new lines while the read
        // is still running.
        self->m_results = std::move(results);
        ++self->m_resultsRevision;
        self->refresh();
    } else if (ran) {
        self->redraw();
    }
}

// ----- IntegrationsView ----------------------------------------------------------------------------

IntegrationsView::IntegrationsView(cloud::Workspace& workspace, std::optional<Json> initialRequest, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("integrations-view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new MarketplacePages(this);
    m_home = new MarketplacesHome(workspace);
    // The home is the bottom of the stack, the page popToFirst() returns to.
    m_pages->setFirst(m_home);
    column->addWidget(m_pages);
    if (initialRequest) {
        const QPointer<IntegrationsView> self(this);
        // Put off to the next turn of the event loop because openRequested() ignores requests
        // while the view is not visible, which it cannot yet be during construction.
        QTimer::singleShot(0, this, [self, initialRequest] {
            if (self)
                self->openRequested(initialRequest);
        });
    }
}

// Opens the settings page named by a request from outside. Open pages are popped first, so
// repeated requests do not pile up. A missing request, one that is not an object, or a hidden view
// is ignored without a trace.
void IntegrationsView::openRequested(const std::optional<Json>& request)
{
    if (!request || !request->is_object() || !m_pages || !isVisible())
        return;
    m_pages->popToFirst();
    const Json& connection = core::field(*request, "connection");
    const QString label = core::textAt(*request, "label");
    // Only the id is passed as it stands; a connection that is not an object and an empty label
    // are both handed over as absent.
    auto page = showMarketplaceSettings(m_home, &m_workspace, core::textAt(*request, "connectionId"),
                                        connection.is_object() ? std::optional<Json>(connection) : std::nullopt,
                                        label.isEmpty() ? std::nullopt : std::optional<QString>(label));
    core::fireAndForget(MarketplacesHome::refreshAfter(m_home, std::move(page)), QStringLiteral("marketplace settings request"));
}

// Settings pages complete when popped, which lets refreshAfter() read the home again.
void IntegrationsView::showHome()
{
    if (m_pages)
        m_pages->popToFirst();
}

} // namespace features::marketplaces
