/*
 * Shows the restaurant's own product list or, when a marketplace connection is chosen as the
 * source, the panel made for that connection in its place. Catalog and online changes, the filter
 * setters and finished sale switches lead to redraw(), which fits the widgets made by
 * rebuildLayout() to the catalog, the filter and the connections. rebuildLayout() runs at
 * construction and when the view changes between phone and wide, so the chosen source and filters
 * live in the view and not in the widgets. Writes run as coroutines on guarded pointers and reload
 * the catalog once they have gone through.
 */
#include "features/menu/menu_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/pull_to_refresh.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/model_switch.h"
#include "widgets/restaurant_help_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

namespace features::menu {

namespace {

// Both widths are used by the header captions and by the product rows, which is what keeps the
// columns lined up; a width set at only one of the two places would shift them apart.
constexpr int kPriceWidth = 96;
constexpr int kSaleWidth = 76;

// Error text of the save in runEdit() after a 409. It tells the user that the draft is kept, so
// the save has to end in an exception and not in a result.
const QString kConflictText = QStringLiteral("Ürün başka bir yerde değişti. Taslağınız korundu; kontrol edip yeniden kaydedin.");

/// A write whose workspace is gone (the session ended while the editor was open) sends nothing;
/// the editor says so, as for a request cut off by a change of session, and keeps the draft,
/// instead of closing as if it had saved.
[[noreturn]] void workspaceGone()
{
    throw core::ApiException(core::apiText::sessionChanged, 401);
}

// Width of the edit button's cell, larger under touch density. The header leaves a gap of the same
// width, so both must take it from here.
int actionWidth()
{
    return ui::isTouchDensity() ? 48 : 36;
}

// Anything but a JSON true counts as not on sale: null, the number 1 and the text "true" all give
// false. The type is tested first because get<bool>() throws on another type.
bool isActive(const Json& product)
{
    const Json& value = core::field(product, "active");
    return value.is_boolean() && value.get<bool>();
}

} // namespace

/// One product of the own menu, in the wide table or the phone list.
class MenuProductRow final : public QWidget {
public:
    // Makes the widgets without texts; update() fills them and has to run before the row can be
    // opened, since m_enabled starts as false. The choice of phone or wide holds for the row's
    // whole life: a change of layout makes new rows.
    MenuProductRow(const QString& id, bool phone, std::function<void()> onOpen, std::function<void(bool)> onToggle, QWidget* parent)
        : QWidget(parent)
        , m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("product-") + id);
        // Focus comes by Tab, which is what lets keyPressEvent() open the product without a mouse.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 8, 6);
        row->setSpacing(10);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_name = new ui::ElidedLabel(QString(), this);
        m_name->setFont(ui::appFont(14, phone ? QFont::Bold : QFont::DemiBold));
        texts->addWidget(m_name);
        m_second = new ui::ElidedLabel(QString(), this);
        m_second->setFont(ui::appFont(ui::TextStyle::bodySmall));
        m_second->setColour(ui::palette::muted);
        texts->addWidget(m_second);
        m_switch = new widgets::ModelSwitch(QStringLiteral("product-active-") + id, QStringLiteral("Satışta"), std::move(onToggle), this);
        // A phone row has no category column and no edit button, so m_category and m_edit stay
        // null. The category moves to the second line, and the row itself is what opens the form.
        if (phone) {
            row->addLayout(texts, 1);
            m_price = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink, this);
            row->addWidget(m_price);
            row->addWidget(m_switch);
        } else {
            // The stretch factors 5 and 2, the spacing and the side margins repeat those of the
            // table header. With 700 pixels left over beside the fixed cells, about 500 go to the
            // name and 200 to the category.
            row->addLayout(texts, 5);
            m_category = new ui::ElidedLabel(QString(), this);
            m_category->setFont(ui::appFont(13));
            row->addWidget(m_category, 2);
            m_price = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink, this);
            m_price->setFixedWidth(kPriceWidth);
            m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(m_price);
            // The switch sits in a cell of fixed width, so it keeps its own size and is centred
            // under its caption.
            auto* saleCell = new QWidget(this);
            saleCell->setFixedWidth(kSaleWidth);
            auto* saleRow = new QHBoxLayout(saleCell);
            saleRow->setContentsMargins(0, 0, 0, 0);
            saleRow->addWidget(m_switch, 0, Qt::AlignCenter);
            row->addWidget(saleCell);
            // Starts without an action; update() gives it one or takes it away as the row is
            // enabled or disabled.
            m_edit = new ui::AppIconButton(ui::Icon::edit, QStringLiteral("Düzenle"), {}, this);
            m_edit->setObjectName(QStringLiteral("product-edit-") + id);
            m_edit->setAccessibleName(QStringLiteral("Düzenle"));
            auto* actionCell = new QWidget(this);
            actionCell->setFixedWidth(actionWidth());
            auto* actionRow = new QHBoxLayout(actionCell);
            actionRow->setContentsMargins(0, 0, 0, 0);
            actionRow->addWidget(m_edit, 0, Qt::AlignCenter);
            row->addWidget(actionCell);
        }
        m_phone = phone;
    }

    // Fits the row to the product and to whether it may be used now. redrawList() calls this for
    // hidden rows too, so a row is already up to date when a filter brings it back.
    void update(const Json& product, bool enabled)
    {
        const bool active = isActive(product);
        const QString name = core::textAt(product, "name");
        m_name->setText(name);
        m_name->setColour(active ? ui::palette::ink : ui::palette::muted);
        setAccessibleName(name);
        const QString category = domain::productCategory(product);
        const QString description = core::textAt(product, "description");
        if (m_phone) {
            // Category "Pizza" with description "Peynirli" gives "Pizza · Peynirli"; without a
            // description the category stands alone, with no dot after it.
            m_second->setText(description.isEmpty() ? category : category + QStringLiteral(" · ") + description);
        } else {
            m_second->setText(description);
            // An empty description is hidden and not just blank, so it takes no height below the
            // name.
            m_second->setVisible(!description.isEmpty());
            m_category->setText(category);
        }
        m_price->setText(core::money(core::field(product, "priceKurus")));
        // The switch follows the product and not the last press: after a failed write, the redraw
        // at the end of runToggle() sets it back to the stored state.
        m_switch->setValue(active);
        // Every row has these controls: the product's name tells them apart.
        m_switch->setAccessibleName((m_phone ? (active ? QStringLiteral("Satışta") : QStringLiteral("Satışa kapalı")) : QStringLiteral("Satışta"))
                                    + QStringLiteral(": ") + name);
        if (m_edit)
            m_edit->setAccessibleName(QStringLiteral("Düzenle: ") + name);
        m_switch->setEnabled(enabled);
        // An empty function leaves the button with nothing to call while the row is disabled. The
        // test is for phone rows, which have no edit button.
        if (m_edit)
            m_edit->setOnPressed(enabled ? m_onOpen : std::function<void()>());
        m_enabled = enabled;
    }

protected:
    // The position is tested on release, so a press that is dragged off the row and let go outside
    // opens nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            open();
            return;
        }
        // Other keys go to the base class, which lets them travel on to the parent widgets;
        // swallowing them here would cut those off while a row has the focus.
        QWidget::keyPressEvent(event);
    }
    // Draws the separator in the row's last line of pixels: at a height of 50 it lies at y = 49,
    // still inside the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::palette::surface);
        painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
    }

private:
    void open()
    {
        if (!m_enabled || !m_onOpen)
            return;
        // A copy is called, not the member: should the call lead to this row being destroyed, the
        // function object that is running stays alive until it returns.
        const auto callback = m_onOpen;
        callback();
    }

    std::function<void()> m_onOpen;
    bool m_phone = false;
    // False until the first update(), so a row that has not been filled yet cannot be opened.
    bool m_enabled = false;
    ui::ElidedLabel* m_name;
    ui::ElidedLabel* m_second;
    // Null in phone rows, where m_second shows the category.
    ui::ElidedLabel* m_category = nullptr;
    QLabel* m_price = nullptr;
    widgets::ModelSwitch* m_switch;
    ui::AppIconButton* m_edit = nullptr;
};

// ----- the page ------------------------------------------------------------------------------------

MenuView::MenuView(cloud::Workspace& workspace, MarketplacePanelFactory marketplacePanel, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_panelFactory(std::move(marketplacePanel))
    , m_catalog(new domain::MenuCatalog(workspace, this))
    , m_root(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("menu-view"));
    m_root->setContentsMargins(0, 0, 0, 0);
    const QPointer<MenuView> self(this);
    // The three actions are made once and outlast every layout; redraw() and the phone's row menu
    // hand them out. They hold a weak pointer, so a copy still kept by a button or menu does
    // nothing once the view is gone.
    m_refreshAction = [self] {
        if (self)
            core::fireAndForget(self->refresh(), QStringLiteral("menu refresh"));
    };
    m_copyAction = [self] {
        if (self)
            self->copyFromMarketplace();
    };
    m_addAction = [self] {
        if (self)
            self->edit(std::nullopt);
    };
    connect(m_catalog, &domain::MenuCatalog::changed, this, &MenuView::redraw);
    // Online and offline change what is enabled.
    connect(&m_workspace, &cloud::Workspace::onlineChanged, this, &MenuView::redraw);
    // The layout class has to be known before rebuildLayout(), which branches on it, and the
    // widgets have to exist before the two reads start, whose answers end in redraw().
    m_phone = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    rebuildLayout();
    // The two reads do not wait for each other, so the product list can appear while the source
    // selector is still missing its connections.
    core::fireAndForget(m_catalog->start(), QStringLiteral("menu catalog"));
    core::fireAndForget(loadMarketplaces(), QStringLiteral("menu marketplaces"));
}

MenuView::~MenuView()
{
    // Runs while the view is still a complete MenuView. The catalog object itself is a child and
    // is deleted later, by the base class destructor.
    m_catalog->dispose();
}

bool MenuView::online() const
{
    return m_workspace.online();
}

std::vector<Json> MenuView::shownProducts() const
{
    return domain::menuShownProducts(m_catalog->products(), m_filter);
}

std::optional<Json> MenuView::shownConnection() const
{
    // Without a factory no panel can be made, so the own menu is shown whatever the source says.
    // Otherwise the source id is looked up anew on each call: if a reload no longer brings the
    // chosen connection, the result is empty and the view falls back to the own menu. m_source is
    // not changed by this, so the panel returns if the connection does.
    if (!m_panelFactory)
        return std::nullopt;
    for (const Json& connection : m_connections) {
        if (core::textAt(connection, "connectionId") == m_source)
            return connection;
    }
    return std::nullopt;
}

QCoro::Task<void> MenuView::loadMarketplaces()
{
    // The work is done on a weak pointer and not on this, because the request can still be under
    // way when the view is closed.
    co_await runLoadMarketplaces(QPointer<MenuView>(this));
}

QCoro::Task<void> MenuView::runLoadMarketplaces(QPointer<MenuView> self)
{
    // No test of self is needed yet: a QCoro task runs at once up to its first wait, and the
    // caller has just made the pointer from a live view. After the wait it must be tested.
    cloud::Api& api = self->m_workspace.api();
    const QString path = self->m_workspace.integrationRoot() + QStringLiteral("/marketplace-settings");
    std::optional<Json> answer;
    try {
        answer = co_await api.request(path);
    } catch (...) {
        // A failed read leaves the selector as it was.
        core::logDroppedFailure(u"marketplace settings read");
    }
    // Two cases end here: the view was closed during the request, or the request failed and left
    // the answer empty, in which case the earlier connections stay.
    if (!self || !answer)
        co_return;
    self->m_connections = domain::menuMarketplaceConnections(answer);
    self->redraw();
}

QCoro::Task<void> MenuView::pulledRefresh(QPointer<MenuView> self)
{
    // The pull handler keeps only a weak pointer, so the view may be gone by now. The task lasts
    // as long as both reads in refresh(), so whoever awaits it learns when the pull is done.
    if (!self)
        co_return;
    auto refreshing = self->refresh();
    co_await std::move(refreshing);
}

QCoro::Task<void> MenuView::refresh()
{
    const QPointer<MenuView> self(this);
    // Both reads are started before either is waited for, so they overlap: 300 ms and 500 ms take
    // about 500 ms together and not 800. No member is used after the first wait, so the view may
    // close meanwhile.
    core::SharedResult<void> catalog = core::SharedResult<void>::start(m_catalog->reload());
    core::SharedResult<void> marketplaces = core::SharedResult<void>::start(loadMarketplaces());
    co_await catalog;
    co_await marketplaces;
}

void MenuView::selectSource(const QString& source)
{
    // Any text is accepted: shownConnection() treats a value that matches no connection as the own
    // menu.
    m_source = source;
    redraw();
}

void MenuView::setStatusFilter(const QString& status)
{
    // Expects one of the ids of the status tabs made in rebuildLayout(): ALL, ACTIVE or INACTIVE.
    m_filter.status = status;
    redraw();
}

void MenuView::setCategoryFilter(std::optional<QString> category)
{
    // Both nullopt and an empty text mean all categories. The wide select has an empty value for
    // its first option, while the phone tabs already pass nullopt; m_filter keeps just the one
    // form.
    m_filter.category = category && !category->isEmpty() ? category : std::nullopt;
    redraw();
}

void MenuView::setSearch(const QString& text)
{
    // The filter is set first and the field is written only if its text differs. When the field
    // calls back with the text just set, the test is false and the round ends; when the user
    // types, the field already holds the text and the cursor is left alone.
    m_filter.search = text;
    if (m_search && m_search->text() != text)
        m_search->setText(text);
    redraw();
}

void MenuView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a change between compact and the other classes rebuilds the page. Any other resize
    // keeps the widgets, and with them the focus, the scroll position and an open marketplace
    // panel.
    const bool phone = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    if (phone != m_phone) {
        m_phone = phone;
        rebuildLayout();
    }
}

void MenuView::rebuildLayout()
{
    // The old frame goes with everything inside it, so no pointer into it may be used afterwards:
    // each is cleared here or set again below before redraw() runs.
    ui::dropWidget(m_frame);
    m_rows.clear();
    // Has to be cleared together with m_rows. With the old order still in place redrawList() would
    // see no change, make no rows and then read a null row from the empty map.
    m_rowsOrder.clear();
    m_sourceToggle.reset();
    m_statusTabs = nullptr;
    m_categoryTabs.reset();
    m_categorySelect.reset();
    m_more.reset();
    m_error.reset();
    // With no panel on record, redraw() makes the panel again in the new holder if a connection is
    // still chosen.
    m_panelConnection.clear();
    m_summary = nullptr;
    m_searchToggle = nullptr;
    m_heading = nullptr;
    m_search = nullptr;

    m_frame = new QWidget(this);
    m_frame->setObjectName(m_phone ? QStringLiteral("menu-phone") : QStringLiteral("menu-wide"));
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<MenuView> self(this);

    // The three buttons are made without parent and action. In the wide layout they go to the
    // heading, in the phone layout they are given a parent further down, and redraw() supplies the
    // actions.
    m_refreshButton = new ui::AppButton(QStringLiteral("Yenile"), {}, ui::ButtonTone::secondary);
    m_refreshButton->setObjectName(QStringLiteral("menu-refresh"));
    m_refreshButton->setLeadingIcon(ui::Icon::refresh);
    m_copyButton = new ui::AppButton(QStringLiteral("Pazaryeri menüsünden kopyala"), {}, ui::ButtonTone::secondary);
    m_copyButton->setObjectName(QStringLiteral("menu-copy"));
    m_copyButton->setLeadingIcon(ui::Icon::copy);
    m_addButton = new ui::AppButton(QStringLiteral("Ürün ekle"), {}, ui::ButtonTone::primary);
    m_addButton->setObjectName(QStringLiteral("menu-add"));
    m_addButton->setLeadingIcon(ui::Icon::add);

    // The heading and source selector (wide) or the selector (phone).
    auto* top = new QWidget(m_frame);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(12);
    if (!m_phone) {
        m_heading = new ui::PageHeading(QStringLiteral("Menü"), QString(), {m_refreshButton, m_copyButton, m_addButton});
        m_heading->setObjectName(QStringLiteral("menu-heading"));
        topColumn->addWidget(m_heading);
    }
    m_sourceHolder = new QWidget(top);
    auto* sourceRow = new QHBoxLayout(m_sourceHolder);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->setSpacing(8);
    sourceRow->addWidget(new widgets::RestaurantHelpButton(QStringLiteral("menus")));
    sourceRow->addStretch(1);
    m_sourceToggle.emplace(sourceRow);
    topColumn->addWidget(m_sourceHolder);
    column->addWidget(top);

    // The marketplace panel, shown instead of the own menu while a connection is chosen.
    m_panelHolder = new QWidget(m_frame);
    m_panelColumn = new QVBoxLayout(m_panelHolder);
    m_panelColumn->setContentsMargins(0, 0, 0, 0);
    // This holder and the own menu have the same stretch in the column. redraw() shows exactly one
    // of them, and that one gets the whole height.
    column->addWidget(m_panelHolder, 1);

    m_ownMenu = new QWidget(m_frame);
    auto* own = new QVBoxLayout(m_ownMenu);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(10);
    if (m_phone) {
        auto* topRow = new QHBoxLayout();
        topRow->setSpacing(6);
        m_search = new ui::AppSearchField(
            QStringLiteral("Ürün veya kategori ara"),
            [self](const QString& text) {
                if (self)
                    self->setSearch(text);
            },
            m_ownMenu);
        m_search->setObjectName(QStringLiteral("menu-search-box"));
        m_search->lineEdit()->setObjectName(QStringLiteral("menu-search"));
        m_search->lineEdit()->setAccessibleName(QStringLiteral("Ürün veya kategori ara"));
        topRow->addWidget(m_search, 1);
        m_summary = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink, m_ownMenu);
        m_summary->setObjectName(QStringLiteral("menu-summary"));
        // Shares its place with the search field: redrawFilters() shows one or the other,
        // depending on m_searchOpen.
        topRow->addWidget(m_summary, 1);
        m_searchToggle = new ui::AppIconButton(
            ui::Icon::search, QStringLiteral("Ara"),
            [self] {
                if (!self)
                    return;
                self->m_searchOpen = !self->m_searchOpen;
                // Closing the search also empties it; otherwise a text that is no longer visible
                // would go on hiding products.
                if (!self->m_searchOpen)
                    self->setSearch(QString());
                // Comes before the focus is set, because it is the redraw that makes the field
                // visible, and a hidden widget does not take the keyboard focus at once.
                self->redraw();
                if (self->m_searchOpen && self->m_filter.search.isEmpty())
                    self->m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
            },
            m_ownMenu);
        m_searchToggle->setObjectName(QStringLiteral("menu-search-toggle"));
        topRow->addWidget(m_searchToggle);
        m_moreHolder = new QWidget(m_ownMenu);
        auto* moreRow = new QHBoxLayout(m_moreHolder);
        moreRow->setContentsMargins(0, 0, 0, 0);
        m_more.emplace(moreRow);
        topRow->addWidget(m_moreHolder);
        m_addButton->setParent(m_ownMenu);
        topRow->addWidget(m_addButton);
        own->addLayout(topRow);
        // The phone layout has no place for refresh and copy: they stay hidden in the frame, which
        // takes them along when the layout is rebuilt.
        for (QWidget* unplaced : {static_cast<QWidget*>(m_refreshButton), static_cast<QWidget*>(m_copyButton)}) {
            unplaced->setParent(m_frame);
            unplaced->hide();
        }
    }
    m_filterHolder = new QWidget(m_ownMenu);
    m_filterRow = new QHBoxLayout(m_filterHolder);
    m_filterRow->setContentsMargins(0, 0, 0, 0);
    m_filterRow->setSpacing(10);
    own->addWidget(m_filterHolder);
    if (m_phone) {
        // Only the place is prepared here; redrawFilters() makes the tabs, since the categories
        // come from the products.
        m_categoryTabs.emplace(m_filterRow);
    } else {
        // The three states are fixed, so these tabs can be made before any product is known. The
        // zeros are replaced by the redraw() at the end.
        m_statusTabs = new ui::FilterTabs(
            {{QStringLiteral("ALL"), QStringLiteral("Tümü"), 0},
             {QStringLiteral("ACTIVE"), QStringLiteral("Satışa Açık"), 0},
             {QStringLiteral("INACTIVE"), QStringLiteral("Satışa Kapalı"), 0}},
            m_filter.status,
            [self](const QString& id) {
                if (self)
                    self->setStatusFilter(id);
            },
            QStringLiteral("menu-filter-"));
        m_filterRow->addWidget(m_statusTabs, 1);
        m_search = new ui::AppSearchField(QStringLiteral("Ürün veya kategori ara"), [self](const QString& text) {
            if (self)
                self->setSearch(text);
        });
        m_search->setObjectName(QStringLiteral("menu-search-box"));
        m_search->lineEdit()->setObjectName(QStringLiteral("menu-search"));
        m_search->lineEdit()->setAccessibleName(QStringLiteral("Ürün veya kategori ara"));
        m_search->setFixedWidth(260);
        m_filterRow->addWidget(m_search);
        // The category select goes between the tabs and the search.
        m_categorySelect.emplace(m_filterRow, 1);
    }
    m_errorHolder = new QWidget(m_ownMenu);
    auto* errorColumn = new QVBoxLayout(m_errorHolder);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_error.emplace(errorColumn);
    own->addWidget(m_errorHolder);

    auto* listArea = new QWidget(m_ownMenu);
    m_listStack = new QStackedLayout(listArea);
    auto* table = new QWidget(listArea);
    auto* tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    if (!m_phone) {
        auto* header = new QWidget(table);
        header->setObjectName(QStringLiteral("menu-table-header"));
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(12, 8, 8, 8);
        headerRow->setSpacing(10);
        const auto caption = [header](const QString& text) {
            return ui::plainLabel(core::trUpper(text), ui::appFont(11, QFont::Bold), ui::palette::muted, header);
        };
        headerRow->addWidget(caption(QStringLiteral("Ürün")), 5);
        headerRow->addWidget(caption(QStringLiteral("Kategori")), 2);
        auto* price = caption(QStringLiteral("Fiyat"));
        price->setFixedWidth(kPriceWidth);
        price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headerRow->addWidget(price);
        auto* sale = caption(QStringLiteral("Satışta"));
        sale->setFixedWidth(kSaleWidth);
        sale->setAlignment(Qt::AlignCenter);
        headerRow->addWidget(sale);
        headerRow->addSpacing(actionWidth());
        tableColumn->addWidget(header);
    }
    // The contents follow the width of the viewport, so the rows shorten their texts instead of
    // running out to the side, and no horizontal scroll bar is needed.
    m_listScroll = new QScrollArea(table);
    m_listScroll->setObjectName(m_phone ? QStringLiteral("menu-phone-list") : QStringLiteral("menu-table"));
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it over to the scroll area.
    auto* rowsWidget = new QWidget();
    m_listColumn = new QVBoxLayout(rowsWidget);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    // The stretch at the end keeps a short list at the top. redrawList() takes it out with the
    // rows and adds it again after them.
    m_listColumn->addStretch(1);
    m_listScroll->setWidget(rowsWidget);
    if (m_phone) {
        // The phone's list refreshes the page when pulled down past its top.
        const QPointer<MenuView> view(this);
        new ui::PullToRefresh(m_listScroll, [view] { return pulledRefresh(view); });
    }
    tableColumn->addWidget(m_listScroll, 1);
    // Must stay the first page: redrawList() selects the table by index 0, the other two by
    // widget.
    m_listStack->addWidget(table);
    m_listLoading = new ui::VelmoraLoadingView(64, listArea);
    m_listLoading->setObjectName(QStringLiteral("menu-loading"));
    m_listStack->addWidget(m_listLoading);
    m_listEmpty = new QWidget(listArea);
    m_listEmpty->setObjectName(QStringLiteral("menu-empty"));
    auto* emptyColumn = new QVBoxLayout(m_listEmpty);
    m_listEmptyText = ui::plainLabel(QString(), ui::appFont(13), ui::palette::muted, m_listEmpty);
    m_listEmptyText->setAlignment(Qt::AlignCenter);
    m_listEmptyText->setObjectName(QStringLiteral("menu-empty-text"));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_listEmptyText);
    emptyColumn->addStretch(1);
    m_listStack->addWidget(m_listEmpty);
    own->addWidget(listArea, 1);
    column->addWidget(m_ownMenu, 1);

    m_root->addWidget(m_frame);
    // Comes last because it fills the widgets made above and uses their pointers without testing
    // most of them.
    redraw();
}

void MenuView::redraw()
{
    // The catalog's signal is connected before the first layout is built, so a redraw must be
    // harmless while there is no frame.
    if (!m_frame)
        return;
    const bool isOnline = online();
    {
        const auto set = [](ui::AppButton* button, bool enabled, const std::function<void()>& action) {
            // The action is set only when the button changes between having one and having none.
            // That is enough because each button is always paired with the same action.
            if (button && button->hasOnPressed() != enabled)
                button->setOnPressed(enabled ? action : std::function<void()>());
        };
        set(m_refreshButton, !m_catalog->loading() && isOnline, m_refreshAction);
        set(m_copyButton, isOnline && free(), m_copyAction);
        set(m_addButton, isOnline, m_addAction);
        // Without a connection there is nothing to copy from. The phone offers refresh and copy in
        // the row menu made by redrawFilters() instead.
        m_copyButton->setVisible(!m_phone && !m_connections.empty());
        m_refreshButton->setVisible(!m_phone);
    }
    redrawSource();
    const std::optional<Json> connection = shownConnection();
    m_ownMenu->setVisible(!connection);
    m_panelHolder->setVisible(connection.has_value());
    if (m_heading)
        m_heading->setVisible(true);
    if (connection) {
        const QString id = core::textAt(*connection, "connectionId");
        // A panel is made once for each change of connection; later redraws with the same id leave
        // it alone, together with what the user has done in it. The id is noted before the factory
        // runs, so a factory that returns null leaves the area empty and is not asked again on
        // each redraw.
        if (m_panelConnection != id) {
            m_panelConnection = id;
            ui::clearLayout(m_panelColumn);
            QWidget* panel = m_panelFactory(m_workspace, id, domain::marketplaceSettingsLabel(*connection));
            if (panel) {
                panel->setObjectName(QStringLiteral("marketplace-menu-panel-") + id);
                m_panelColumn->addWidget(panel);
            }
        }
        // The marketplace's own panel carries its actions: only the heading's title stays.
        m_refreshButton->setVisible(false);
        m_copyButton->setVisible(false);
        m_addButton->setVisible(false);
        // The subtitle counts the own menu's products, which say nothing about the marketplace;
        // redrawFilters() writes it again on the way back.
        if (m_heading)
            m_heading->subtitleLabel()->setText(QString());
        // Filters and rows are not kept up to date while the panel covers them. selectSource()
        // redraws on the way back, and that brings them up to date.
        return;
    }
    // Back on the own menu the panel is removed and not just hidden, so choosing the same
    // connection again makes a new one.
    if (!m_panelConnection.isEmpty()) {
        m_panelConnection.clear();
        ui::clearLayout(m_panelColumn);
    }
    m_addButton->setVisible(true);
    redrawFilters();
    redrawList();
}

void MenuView::redrawSource()
{
    // The own menu first, then each connection when a panel can show it.
    std::vector<ui::SegmentedToggle::Segment> segments {{QStringLiteral("VELMORA"), QStringLiteral("Velmora Menüsü")}};
    if (m_panelFactory) {
        for (const Json& connection : m_connections)
            segments.push_back({core::textAt(connection, "connectionId"), domain::marketplaceSettingsLabel(connection)});
    }
    const std::optional<Json> connection = shownConnection();
    const QString shown = connection ? core::textAt(*connection, "connectionId") : QStringLiteral("VELMORA");
    QString segmentsKey;
    // Values and labels are both in the key, so a renamed connection changes it as much as a new
    // one does. A connection c1 labelled A adds the line "c1=A".
    for (const auto& segment : segments)
        segmentsKey += segment.value + u'=' + segment.label + u'\n';
    // On the phone the row appears only when there is a source to choose; the help button in it
    // comes and goes with it.
    const bool visible = !m_phone || (m_panelFactory && !m_connections.empty());
    m_sourceHolder->setVisible(visible);
    const QPointer<MenuView> self(this);
    // The maker borrows local variables and so is good only during this call. The toggle's own
    // callback lives on with the toggle and therefore holds just the weak pointer.
    m_sourceToggle->syncText(segmentsKey, [self, &segments, &shown](const QString&) {
        auto* toggle = new ui::SegmentedToggle(
            segments, shown,
            [self](const QString& value) {
                if (self)
                    self->selectSource(value);
            },
            QStringLiteral("menu-source-"));
        toggle->setObjectName(QStringLiteral("menu-source"));
        toggle->setAccessibleName(QStringLiteral("Menü kaynağı"));
        return toggle;
    });
    // The selection is not part of the key, so it is set separately on the toggle that belongs to
    // it.
    m_sourceToggle->row(segmentsKey)->setValue(shown);
}

void MenuView::redrawFilters()
{
    const std::vector<Json>& products = m_catalog->products();
    const QStringList categories = domain::menuCategories(products);
    const int all = int(products.size());
    const int active = domain::menuActiveCount(products);
    // Worked out against the categories that exist now, without changing m_filter. The controls
    // below show this value and not the raw choice.
    const std::optional<QString> category = domain::menuEffectiveCategory(m_filter, categories);
    const bool isOnline = online();
    const QPointer<MenuView> self(this);

    if (m_phone) {
        m_search->setVisible(m_searchOpen);
        m_summary->setVisible(!m_searchOpen);
        m_summary->setText(QString::number(all) + QStringLiteral(" ürün · ") + QString::number(active) + QStringLiteral(" satışta"));
        m_searchToggle->setToolTip(m_searchOpen ? QStringLiteral("Aramayı kapat") : QStringLiteral("Ara"));
        m_searchToggle->setAccessibleName(m_searchToggle->toolTip());
        const bool canRefresh = !m_catalog->loading() && isOnline;
        const bool canCopy = isOnline && free();
        // The menu's actions are fixed when it is made, so everything they depend on is in the
        // key: may refresh, may copy, no connections. With connections and both actions possible
        // it is "1|1|0"; going offline turns it into "0|0|0".
        const QString moreKey = QStringLiteral("%1|%2|%3").arg(canRefresh).arg(canCopy).arg(m_connections.empty());
        m_more->syncText(moreKey, [this, canRefresh, canCopy](const QString&) {
            std::vector<ui::RowAction> actions;
            actions.push_back({QStringLiteral("Yenile"), ui::Icon::refresh, canRefresh ? m_refreshAction : std::function<void()>(), false,
                               QStringLiteral("menu-more-refresh")});
            if (!m_connections.empty()) {
                actions.push_back({QStringLiteral("Pazaryeri menüsünden kopyala"), ui::Icon::copy, canCopy ? m_copyAction : std::function<void()>(),
                                   false, QStringLiteral("menu-more-copy")});
            }
            auto* more = new ui::RowMenuButton(std::move(actions), QStringLiteral("Menü işlemleri"));
            more->setObjectName(QStringLiteral("menu-more"));
            return more;
        });
        // Category tabs: counts of all products, whatever the status and search filters.
        const auto countOf = [&products](const QString& c) {
            return int(std::count_if(products.begin(), products.end(), [&](const Json& p) { return domain::productCategory(p) == c; }));
        };
        // The counts are left out of the key. A product that moves between two categories which
        // both remain changes only the numbers, and those are set on the tabs below.
        m_categoryTabs->syncText(categories.join(u'\n'), [self, &categories, &category, all, &countOf](const QString&) {
            // The empty id stands for all categories; the callback turns it back into nullopt.
            std::vector<ui::FilterTabs::Tab> tabs {{QString(), QStringLiteral("Tümü"), all}};
            for (const QString& c : categories)
                tabs.push_back({c, c, countOf(c)});
            return new ui::FilterTabs(
                tabs, category.value_or(QString()),
                [self](const QString& id) {
                    if (self)
                        self->setCategoryFilter(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
                },
                QStringLiteral("menu-category-"));
        });
        ui::FilterTabs* tabs = m_categoryTabs->row(categories.join(u'\n'));
        tabs->setCount(QString(), all);
        for (const QString& c : categories)
            tabs->setCount(c, countOf(c));
        tabs->setSelected(category.value_or(QString()));
        return;
    }

    if (m_heading) {
        m_heading->subtitleLabel()->setText(QString::number(all) + QStringLiteral(" ürün · ") + QString::number(active)
                                            + QStringLiteral(" satışa açık"));
    }
    m_statusTabs->setCount(QStringLiteral("ALL"), all);
    m_statusTabs->setCount(QStringLiteral("ACTIVE"), active);
    // Taken as the difference, so the two states always add up to the total: 12 products with 9
    // active leave 3.
    m_statusTabs->setCount(QStringLiteral("INACTIVE"), all - active);
    m_statusTabs->setSelected(m_filter.status);
    // As with the phone tabs, the key holds only the category names; the selected value is set
    // afterwards.
    m_categorySelect->syncText(categories.join(u'\n'), [self, &categories, &category](const QString&) {
        ui::AppSelect::Options options;
        options.key = QStringLiteral("menu-category");
        options.options.push_back({QString(), QStringLiteral("Tüm kategoriler")});
        for (const QString& c : categories)
            options.options.push_back({c, c});
        options.value = category.value_or(QString());
        options.onChanged = [self](const std::optional<QString>& value) {
            if (self)
                self->setCategoryFilter(value);
        };
        auto* select = new ui::AppSelect(options);
        select->comboBox()->setAccessibleName(QStringLiteral("Kategori"));
        select->setFixedWidth(200);
        return select;
    });
    m_categorySelect->row(categories.join(u'\n'))->setValue(category.value_or(QString()));
}

void MenuView::redrawList()
{
    const std::vector<Json>& products = m_catalog->products();
    const bool enabled = online() && free();
    const QPointer<MenuView> self(this);

    // One row per product, in catalog order, made when the product list changes; the filters
    // only show and hide rows, so typing in the search stays quick.
    QString order;
    // Only ids go into the key. A new price or name leaves it as it was, and update() below is
    // enough; an added, removed or moved product changes it.
    for (const Json& product : products)
        order += core::textAt(product, "id") + u'\n';
    if (order != m_rowsOrder) {
        m_rowsOrder = order;
        // Rows that are still needed move from m_rows to this map, so what remains in m_rows
        // belongs to products that are gone. With rows a, b, c and the new list c, a, d, the rows
        // c and a are used again, d is made and b is dropped.
        std::map<QString, MenuProductRow*> kept;
        // The layout is emptied, its end stretch included, and filled again in the new order; the
        // row widgets themselves are kept for reuse.
        ui::detachItems(m_listColumn);
        for (const Json& product : products) {
            const QString id = core::textAt(product, "id");
            MenuProductRow* row = nullptr;
            if (auto it = m_rows.find(id); it != m_rows.end()) {
                row = it->second;
                m_rows.erase(it);
            } else {
                // The callbacks keep the id and not the product. They look it up when pressed, so
                // the form and the switch work with the catalog's current texts and stamp, and a
                // product that has gone meanwhile leads to nothing.
                row = new MenuProductRow(
                    id, m_phone,
                    [self, id] {
                        if (!self)
                            return;
                        for (const Json& p : self->m_catalog->products()) {
                            if (core::textAt(p, "id") == id) {
                                self->edit(p);
                                return;
                            }
                        }
                    },
                    [self, id](bool value) {
                        if (!self)
                            return;
                        for (const Json& p : self->m_catalog->products()) {
                            if (core::textAt(p, "id") == id) {
                                self->toggle(p, value);
                                return;
                            }
                        }
                    },
                    m_listScroll->widget());
            }
            kept[id] = row;
            m_listColumn->addWidget(row);
        }
        for (auto& [id, row] : m_rows) {
            ui::dropWidget(row);
        }
        m_rows = std::move(kept);
        m_listColumn->addStretch(1);
    }
    const std::vector<Json> shown = shownProducts();
    std::set<QString> shownIds;
    for (const Json& product : shown)
        shownIds.insert(core::textAt(product, "id"));
    for (const Json& product : products) {
        const QString id = core::textAt(product, "id");
        // There is a row for each product here: the block above made them, or the ids are the same
        // as when it last did. That holds only while m_rows and m_rowsOrder change together.
        MenuProductRow* row = m_rows[id];
        row->update(product, enabled);
        row->setVisible(shownIds.count(id) != 0);
    }

    // Failure line only while there is nothing to show.
    const QString error = m_catalog->error() && products.empty() ? *m_catalog->error() : QString();
    m_error->syncText(error.isEmpty() ? std::nullopt : std::optional<QString>(error), [self](const QString& text) {
        // The retry reads only the catalog, since a failed marketplace read does not lead to this
        // line.
        auto* line = new ui::ErrorLine(text, [self] {
            if (self)
                core::fireAndForget(self->m_catalog->reload(), QStringLiteral("menu retry"));
        });
        line->setObjectName(QStringLiteral("menu-error"));
        return line;
    });
    m_errorHolder->setVisible(!error.isEmpty());

    // Rows come before the loader: while products are on show, a reload runs behind them without
    // blanking the list. The loader appears only when there is nothing to show yet, and the empty
    // text only when no load is running.
    if (!shown.empty()) {
        m_listStack->setCurrentIndex(0);
    } else if (m_catalog->loading()) {
        m_listStack->setCurrentWidget(m_listLoading);
    } else {
        m_listEmptyText->setText(m_phone && !m_filter.search.isEmpty() ? QStringLiteral("Sonuç yok.") : QStringLiteral("Ürün yok."));
        m_listStack->setCurrentWidget(m_listEmpty);
    }
}

// ----- writes --------------------------------------------------------------------------------------

void MenuView::toggle(const Json& product, bool value)
{
    // runToggle() sets m_busy before its first wait, so a second press during the request is
    // dropped and not queued.
    if (m_busy || !online())
        return;
    // The coroutine takes the product by value. The reference points into the catalog's list,
    // which the reload after the write may replace.
    core::fireAndForget(runToggle(QPointer<MenuView>(this), product, value), QStringLiteral("menu sale switch"));
}

QCoro::Task<> MenuView::runToggle(QPointer<MenuView> self, Json product, bool value)
{
    // Set and shown before the request goes out, so that the rows are redrawn with the write
    // already under way.
    self->m_busy = true;
    self->redraw();
    cloud::Workspace& workspace = self->m_workspace;
    const QPointer<domain::MenuCatalog> catalog(self->m_catalog);
    Json body = Json::object();
    body["active"] = value;
    // The stamp of the version the user saw goes along with the new state, as it does for an edit.
    body["expectedUpdatedAt"] = core::field(product, "updatedAt");
    try {
        const QString path = domain::productPath(workspace, core::field(product, "id"));
        co_await workspace.mutate(path, std::move(body), QStringLiteral("PATCH"));
        // Awaited before m_busy is cleared. Were the switches released earlier, the next press
        // could send the stamp from before this write.
        if (catalog)
            co_await catalog->reload();
    } catch (...) {
        if (self)
            ui::showToast(self, core::reportFailure(u"product activation"), ui::StatusTone::danger);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, because the handler above does not rethrow. Leaving
    // it out on either way would keep toggle() and copyFromMarketplace() blocked.
    self->m_busy = false;
    self->redraw();
}

void MenuView::edit(std::optional<Json> product)
{
    // Without a product the form starts empty and adds a new one.
    if (!online())
        return;
    core::fireAndForget(runEdit(QPointer<MenuView>(this), std::move(product)), QStringLiteral("menu product form"));
}

QCoro::Task<> MenuView::runEdit(QPointer<MenuView> self, std::optional<Json> product)
{
    // Whatever the form's callbacks need is taken from the view here, before the wait, as guarded
    // pointers and copies: the form stays open for as long as the user likes, and the view or the
    // session may end first.
    cloud::Workspace& workspace = self->m_workspace;
    const QPointer<cloud::Workspace> workspaceGuard(&workspace);
    const QPointer<domain::MenuCatalog> catalog(self->m_catalog);
    const QString root = workspace.root();
    const domain::PrepTimeTexts prep = product ? domain::prepTimeInitial(core::field(*product, "prepTime")) : domain::PrepTimeTexts {};
    // The stamp of the next attempt: the product's, or the newer one found after a conflict.
    auto stamp = std::make_shared<QString>(product ? core::textAt(*product, "updatedAt") : QString());

    ui::FieldsRequest request;
    request.title = product ? QStringLiteral("Ürünü Düzenle") : QStringLiteral("Ürün Ekle");
    request.titleTrailing = [] { return new widgets::RestaurantHelpButton(QStringLiteral("menuEdit")); };
    ui::EntryField name;
    name.key = QStringLiteral("name");
    name.label = QStringLiteral("Ürün Adı");
    name.initial = product ? core::textAt(*product, "name") : QString();
    name.minLength = 2;
    name.maxLength = 160;
    ui::EntryField category;
    category.key = QStringLiteral("category");
    category.label = QStringLiteral("Kategori");
    category.initial = product ? core::textAt(*product, "category") : QString();
    category.optional = true;
    category.maxLength = 120;
    ui::EntryField description;
    description.key = QStringLiteral("description");
    description.label = QStringLiteral("Açıklama");
    description.initial = product ? core::textAt(*product, "description") : QString();
    description.optional = true;
    description.maxLength = 500;
    description.lines = 3;
    ui::EntryField price;
    price.key = QStringLiteral("priceKurus");
    price.label = QStringLiteral("Fiyat (TL)");
    // A new product starts from a price of 0.
    price.initial = domain::menuPriceInput(product ? core::integerAt(*product, "priceKurus") : 0);
    price.amount = true;
    price.maxLength = 500;
    ui::EntryField prepBase;
    prepBase.key = QStringLiteral("prepBase");
    prepBase.label = QStringLiteral("Hazırlık süresi (dk)");
    prepBase.initial = prep.minutes;
    prepBase.optional = true;
    // Three characters are enough for the largest value allowed, 240 minutes or four hours.
    prepBase.maxLength = 3;
    prepBase.min = 0;
    prepBase.max = 240;
    ui::EntryField prepExtra;
    prepExtra.key = QStringLiteral("prepExtra");
    prepExtra.label = QStringLiteral("Ek adet süresi (sn)");
    prepExtra.initial = prep.extraSeconds;
    prepExtra.optional = true;
    // This field counts seconds and the one above minutes: 3600 is one hour and needs four
    // characters.
    prepExtra.maxLength = 4;
    prepExtra.min = 0;
    prepExtra.max = 3600;
    request.fields = {name, category, description, price, prepBase, prepExtra};

    // Can run several times for one form, once for each attempt. The stamp is shared through a
    // pointer so that a newer one found by one attempt is there for the next. The body reads its
    // captures after waiting, so the function object has to live until the task has ended.
    request.onSave = [workspaceGuard, catalog, root, product, stamp](Json values) -> QCoro::Task<std::optional<Json>> {
        if (!workspaceGuard)
            workspaceGone();
        const std::optional<domain::MenuProductWrite> write = domain::menuProductWrite(root, values, product, *stamp);
        if (!write)
            co_return Json(true); // nothing changed: nothing to send
        try {
            Json answer = co_await workspaceGuard->mutate(write->path, write->body, write->method);
            // An empty answer becomes true, the same result as for a save with nothing to send and
            // for a delete.
            co_return answer.is_null() ? Json(true) : answer;
        } catch (const core::ApiException& failure) {
            // Only a conflict on an existing product goes on below; a new product has no stamp to
            // renew, and other failures pass to the caller unchanged. The reload stands after the
            // handler because C++ does not allow co_await inside a catch block.
            if (!product || failure.statusCode() != 409)
                throw;
        }
        // Changed elsewhere: take the newer stamp for the next attempt and keep the draft.
        if (catalog) {
            co_await catalog->reload();
            // Tested again because the catalog belongs to the view, which may have closed during
            // the reload.
            if (catalog) {
                for (const Json& p : catalog->products()) {
                    // If the product was opened with stamp t1 and the reload brings t2, the next
                    // save sends t2. A product no longer in the list matches nothing, and the
                    // stamp stays as it was.
                    if (core::textAt(p, "id") == core::textAt(*product, "id"))
                        *stamp = core::textAt(p, "updatedAt");
                }
            }
        }
        // Thrown even when a newer stamp was found: the draft is not sent again by itself, so the
        // user can look at it before saving once more.
        throw core::ApiException(kConflictText, 409, QStringLiteral("PRODUCT_VERSION_CONFLICT"), Json::object());
    };

    // Only a product that already exists can be deleted, so the form for a new one has no extra
    // action.
    if (product) {
        ui::FieldsExtraAction remove;
        remove.label = QStringLiteral("Ürünü sil");
        remove.icon = ui::Icon::trash;
        remove.key = QStringLiteral("product-delete");
        const QPointer<MenuView> context = self;
        const QString productName = core::textAt(*product, "name");
        remove.ask = [context, productName]() -> QCoro::Task<bool> {
            // The question needs the view as its parent; once that is gone the answer is no and
            // nothing is deleted.
            if (!context)
                co_return false;
            co_return co_await ui::confirm(context, QStringLiteral("Ürün Silinsin mi?"),
                                           productName + QStringLiteral(" Velmora Menüsü'nden kaldırılır."), QStringLiteral("Sil"), true);
        };
        // Built now and captured as text, so the delete needs neither the view nor the product
        // later on.
        const QString path = domain::productPath(root, core::field(*product, "id"));
        remove.run = [workspaceGuard, path]() -> QCoro::Task<std::optional<Json>> {
            if (!workspaceGuard)
                workspaceGone();
            Json empty = Json::object();
            co_await workspaceGuard->mutate(path, std::move(empty), QStringLiteral("DELETE"));
            // A result, even one without content, is what leads to the reload after the form.
            co_return Json(true);
        };
        request.extraAction = std::move(remove);
    }

    // An empty result means that nothing was written, so there is nothing to reload. The view
    // itself is not used after this wait, only the catalog's guard, which is null once the view is
    // gone.
    const std::optional<Json> result = co_await ui::editFields(self, std::move(request));
    if (result && catalog)
        co_await catalog->reload();
}

void MenuView::copyFromMarketplace()
{
    // Tested here as well as for the button, because the state can change between the last redraw
    // and the press.
    if (m_connections.empty() || !online() || m_busy)
        return;
    core::fireAndForget(runCopy(QPointer<MenuView>(this)), QStringLiteral("menu copy"));
}

QCoro::Task<> MenuView::runCopy(QPointer<MenuView> self)
{
    cloud::Workspace& workspace = self->m_workspace;
    const QPointer<cloud::Workspace> workspaceGuard(&workspace);
    const QPointer<domain::MenuCatalog> catalog(self->m_catalog);
    const QString settingsRoot = workspace.integrationRoot() + QStringLiteral("/marketplace-settings");

    ui::FieldsRequest request;
    request.title = QStringLiteral("Pazaryeri Menüsünden Kopyala");
    request.detail = QStringLiteral("Ürünler Velmora Menüsü'ne ayrı ürün olarak eklenir; pazaryeriyle eşitlenmez.");
    request.action = QStringLiteral("Kopyala");
    ui::EntryField choice;
    choice.key = QStringLiteral("connectionId");
    choice.label = QStringLiteral("Pazaryeri Menüsü");
    std::vector<std::pair<QString, QString>> options;
    // The choices are those known when the form opens; connections read later do not change an
    // open form.
    for (const Json& connection : self->m_connections)
        options.emplace_back(core::textAt(connection, "connectionId"), domain::marketplaceSettingsLabel(connection));
    choice.options = options;
    // A single connection is chosen in advance; with two or more the user has to pick one.
    if (options.size() == 1)
        choice.initial = options.front().first;
    request.fields = {choice};
    request.onSave = [workspaceGuard, settingsRoot](Json values) -> QCoro::Task<std::optional<Json>> {
        if (!workspaceGuard)
            workspaceGone();
        const QString id = core::textAt(values, "connectionId");
        // The id is encoded so that it stays one part of the path: "a/b" becomes "a%2Fb" and does
        // not add a level.
        const QString path = settingsRoot + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(id)) + QStringLiteral("/menu/copy");
        Json empty = Json::object();
        Json answer = co_await workspaceGuard->mutate(path, std::move(empty));
        // The answer is passed on as the form's result, from which the message below is made.
        co_return core::obj(answer);
    };
    const std::optional<Json> result = co_await ui::editFields(self, std::move(request));
    // Unlike runEdit(), this one still needs the view after the form, as the place for the toast.
    if (!result || !self)
        co_return;
    // Shown before the reload, so the user learns the outcome of the copy without waiting for the
    // list to be read again.
    ui::showToast(self, domain::menuCopyResultText(*result), ui::StatusTone::success);
    if (catalog)
        co_await catalog->reload();
}

} // namespace features::menu
