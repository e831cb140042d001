/*
 * Shows the menu of one marketplace connection as a searchable list of products or options, with
 * switches for sale state and dialogs for prices and preparation times. A new reading, a
 * keystroke, a fold or a tab change ends in refresh(), which picks the loading, error or body view
 * and lets syncList() bring the kept rows up to date. Presses run the other way: a coroutine
 * writes to the server, then patches the same change into the live read's data. Those coroutines
 * hold the panel by QPointer and test it again before touching it after a wait, because it can
 * close meanwhile.
 */
#include "features/marketplaces/marketplace_menu_panel.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_menu.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/menu/menu_catalog.h"
#include "features/marketplaces/marketplace_frame.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/figures.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::marketplaces {

namespace {

// Thrown by saveLinked after a 409. It tells the user that the product changed elsewhere, that the
// draft is kept and that saving again is the next step.
const QString kConflictText = QStringLiteral("Ürün başka bir yerde değişti. Taslağınız korundu; kontrol edip yeniden kaydedin.");

// A missing, null or non-boolean value counts as false. Sections use the opposite default in
// syncList, where anything but an explicit false counts as on.
bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

// The accessible name is set once, from the first text. A caller that changes the text later has
// to change the accessible name too, or a screen reader keeps announcing the old one.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, const QString& key = {})
{
    QLabel* label = ui::plainLabel(text, font, colour);
    if (!key.isEmpty())
        label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

// Null gives nullopt and not 0, because 0 is a real entry in the preparation time fields and must
// stay distinct from an empty one.
std::optional<qint64> integerValue(const Json& values, const char* key)
{
    const Json& value = core::field(values, key);
    if (value.is_null())
        return std::nullopt;
    return core::integer(value);
}

/// Posts a marketplace price and yields it.
QCoro::Task<Json> writePrice(QPointer<cloud::Workspace> workspace, QString path, qint64 kurus)
{
    // The server's answer is not used: what comes back is the price that was sent, and runPrice
    // patches that number into the menu.
    auto write = marketplaceWrite(workspace, std::move(path), Json {{"priceKurus", kurus}});
    co_await std::move(write);
    co_return Json(kurus);
}

// Takes both arguments by value, so the save function and the entered values live in the coroutine
// frame for as long as the write is waiting.
QCoro::Task<std::optional<Json>> savePrice(std::function<QCoro::Task<Json>(qint64)> save, Json values)
{
    const QString text = core::textAt(values, "price");
    // The check has to come before parseMoney, whose result is dereferenced without a test. A
    // refused text therefore throws before save is called, and nothing is sent.
    if (const auto problem = domain::priceProblem(text))
        throw core::ApiException(*problem);
    auto saving = save(*core::parseMoney(text));
    co_return co_await std::move(saving);
}

/// Where a switch sits in a kept row: made when the marketplace takes that change, shown in
/// place after, and its press goes to the row's latest action.
class RowSwitch final {
public:
    // Brings the switch in line with `on`: nullopt means no switch and removes an existing one,
    // while false means a switch that is shown off. An existing switch is updated and not rebuilt.
    void sync(QBoxLayout* layout, int index, const QString& key, const QString& name, std::optional<bool> on, bool online,
              std::function<void(bool)> onChanged)
    {
        // Stored before anything else because a kept switch reads m_onChanged at the moment of the
        // press. Otherwise a row kept across readings would act on the item of an older one.
        m_onChanged = std::move(onChanged);
        if (on && !m_switch) {
            // The handler captures this, so a RowSwitch must not change address while its switch
            // exists. As a member of a QWidget row, which can be neither copied nor moved, it
            // keeps its place.
            m_switch = new MarketplaceSwitch(key, name, *on, [this](bool value) {
                if (m_onChanged)
                    m_onChanged(value);
            });
            layout->insertWidget(index, m_switch);
        } else if (!on && m_switch) {
            // Cleared by hand right after the drop, so has() is false at once and does not depend
            // on when the widget is really destroyed.
            ui::dropWidget(m_switch);
            m_switch = nullptr;
        }
        if (!m_switch)
            return;
        m_switch->setShown(*on);
        m_switch->setEnabled(online);
        if (m_switch->accessibleName() != name)
            m_switch->setAccessibleName(name);
    }
    [[nodiscard]] bool has() const { return m_switch != nullptr; }

private:
    QPointer<MarketplaceSwitch> m_switch;
    std::function<void(bool)> m_onChanged;
};

/// A section's heading in the products list: the fold button with its product count, and the
/// section's switch where the marketplace takes one.
class MenuSectionHeading final : public QWidget {
public:
    // onFold is connected once for the heading's whole life, so it should carry only things that
    // stay valid, such as the section id and a guarded panel pointer.
    MenuSectionHeading(const QString& id, std::function<void()> onFold)
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 8, 0, 4);
        m_layout->setSpacing(8);
        m_header = new QPushButton();
        m_header->setObjectName(QStringLiteral("menu-section-") + id);
        m_header->setFlat(true);
        m_header->setCursor(Qt::PointingHandCursor);
        m_header->setFont(ui::appFont(13, QFont::DemiBold));
        m_header->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;color:%1;padding:4px 0;}").arg(ui::css(ui::palette::ink)));
        connect(m_header, &QPushButton::clicked, this, std::move(onFold));
        m_layout->addWidget(m_header, 1);
    }
    // The visible text carries the fold arrow and product count, while the accessible name is the
    // plain section name, so the two are compared and set separately.
    void setHeading(const QString& text, const QString& name, const QString& switchKey, std::optional<bool> on, bool online,
                    std::function<void(bool)> onSwitch)
    {
        if (m_header->text() != text)
            m_header->setText(text);
        if (m_header->accessibleName() != name)
            m_header->setAccessibleName(name);
        // Remembered before the sync so that the 12 pixel gap is added once when the switch
        // appears and removed once when it goes. Without it each refresh would add another gap.
        // The switch is inserted at index 1, ahead of the gap, so the gap is the last item when it
        // has to be taken out.
        const bool had = m_switch.has();
        m_switch.sync(m_layout, 1, switchKey, name, on, online, std::move(onSwitch));
        // The switch keeps a gap to the edge, as the product rows' switches do.
        if (m_switch.has() && !had)
            m_layout->addSpacing(12);
        else if (!m_switch.has() && had)
            delete m_layout->takeAt(m_layout->count() - 1);
    }

private:
    QHBoxLayout* m_layout;
    QPushButton* m_header;
    RowSwitch m_switch;
};

/// A product of the list: its name (muted while its section is off), "closed for today" while
/// held, its price (a button where it can be changed) and its sale switch.
class MenuProductRow final : public QWidget {
public:
    // Builds the parts that never change: a stretching title, a 120 pixel price cell and a 64
    // pixel sale cell. The cells exist even when they are empty, so the columns stay in line
    // between rows with and without a switch. The texts arrive with setProduct().
    explicit MenuProductRow(const QString& id)
        : m_id(id)
    {
        setObjectName(QStringLiteral("menu-product-") + id);
        setMinimumHeight(40);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 4, 0, 4);
        layout->setSpacing(8);
        m_texts = new QVBoxLayout();
        m_texts->setSpacing(2);
        m_title = new ui::ElidedLabel(QString());
        m_title->setFont(ui::appFont(13, QFont::Normal));
        m_texts->addWidget(m_title);
        layout->addLayout(m_texts, 1);
        auto* priceCell = new QWidget();
        priceCell->setFixedWidth(120);
        m_price = new QHBoxLayout(priceCell);
        m_price->setContentsMargins(0, 0, 0, 0);
        // Pushes the price to the right edge of its cell, under the right-aligned column heading.
        m_price->addStretch(1);
        layout->addWidget(priceCell);
        auto* saleCell = new QWidget();
        saleCell->setFixedWidth(64);
        m_sale = new QHBoxLayout(saleCell);
        m_sale->setContentsMargins(0, 0, 0, 0);
        m_sale->setAlignment(Qt::AlignCenter);
        layout->addWidget(saleCell);
    }

    // The complete state of a row, not a set of changes: a field left at its default means off or
    // absent, never "as before".
    struct Shown {
        QString name;
        bool sectionOff = false;
        bool held = false;
        QString price;
        bool priceEditable = false;
        std::function<void()> onPrice; // none while offline
        std::optional<bool> onSale; // none where the marketplace takes no product switch
        bool online = false;
        std::function<void(bool)> onSwitch;
    };

    // Can be called any number of times on the same row. Parts are created or dropped only when
    // their condition flips, and texts are set only when they differ.
    void setProduct(const Shown& shown)
    {
        if (accessibleName() != shown.name)
            setAccessibleName(shown.name);
        if (m_title->text() != shown.name)
            m_title->setText(shown.name);
        if (m_title->accessibleName() != shown.name)
            m_title->setAccessibleName(shown.name);
        m_title->setColour(shown.sectionOff ? ui::palette::muted : ui::palette::ink);
        if (shown.held && !m_hold) {
            m_hold = textLabel(domain::mpText(QStringLiteral("closedForToday")), ui::appFont(11, QFont::Normal), ui::palette::muted,
                               QStringLiteral("menu-hold-") + m_id);
            m_texts->addWidget(m_hold);
        } else if (!shown.held && m_hold) {
            ui::dropWidget(m_hold);
            m_hold = nullptr;
        }

        // The price: a button where it can be changed, else its text; made again only when that flips.
        if (shown.priceEditable && !m_priceButton) {
            if (m_priceText)
                ui::dropWidget(m_priceText);
            m_priceText = nullptr;
            m_priceButton = new ui::AppButton(shown.price, {}, ui::ButtonTone::ghost);
            m_priceButton->setObjectName(QStringLiteral("price-") + m_id);
            m_priceButton->setButtonSize(ui::ButtonSize::small);
            m_price->addWidget(m_priceButton);
        } else if (!shown.priceEditable && !m_priceText) {
            if (m_priceButton)
                ui::dropWidget(m_priceButton);
            m_priceButton = nullptr;
            m_priceText = textLabel(shown.price, ui::tabularFigures(ui::appFont(13, QFont::DemiBold)), ui::palette::ink,
                                    QStringLiteral("price-") + m_id);
            m_price->addWidget(m_priceText);
        }
        // One of the two price widgets exists by now: a new row has neither, and each branch above
        // creates one and drops the other. That is why the else branch can use m_priceText without
        // a test.
        if (m_priceButton) {
            m_priceButton->setLabel(shown.price);
            // Replaced on each call because the action holds the product it was made from. A kept
            // button would otherwise open the dialog with the price of an earlier reading.
            m_priceButton->setOnPressed(shown.onPrice);
            const QString accessible = QStringLiteral("Fiyatı değiştir: ") + shown.name + QStringLiteral(", ") + shown.price;
            if (m_priceButton->accessibleName() != accessible)
                m_priceButton->setAccessibleName(accessible);
        } else {
            if (m_priceText->text() != shown.price)
                m_priceText->setText(shown.price);
            if (m_priceText->accessibleName() != shown.price)
                m_priceText->setAccessibleName(shown.price);
        }
        m_switch.sync(m_sale, 0, QStringLiteral("product-") + m_id, shown.name, shown.onSale, shown.online, shown.onSwitch);
    }

private:
    QString m_id;
    QVBoxLayout* m_texts;
    ui::ElidedLabel* m_title;
    // Null means that the label is not in the row. It is a plain pointer, so setProduct() has to
    // clear it when it drops the label.
    QLabel* m_hold = nullptr;
    QHBoxLayout* m_price;
    // Never set together with m_priceText. Both are null only until the first setProduct().
    ui::AppButton* m_priceButton = nullptr;
    QLabel* m_priceText = nullptr;
    QHBoxLayout* m_sale;
    RowSwitch m_switch;
};

/// An option of the options list: its name and its switch.
class MenuOptionRow final : public QWidget {
public:
    // The 12 pixel right margin keeps the switch off the edge, which section headings do with a
    // spacer that comes and goes with their switch.
    explicit MenuOptionRow(const QString& id)
        : m_id(id)
    {
        setObjectName(QStringLiteral("menu-option-") + id);
        setFixedHeight(40);
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(16, 0, 12, 0);
        m_title = new ui::ElidedLabel(QString());
        m_title->setFont(ui::appFont(13, QFont::Normal));
        m_layout->addWidget(m_title, 1);
    }
    // `on` is a plain bool, so the optional passed to sync() always holds a value and an option
    // row always has a switch.
    void setOption(const QString& name, bool on, bool online, std::function<void(bool)> onSwitch)
    {
        if (accessibleName() != name)
            setAccessibleName(name);
        if (m_title->text() != name)
            m_title->setText(name);
        if (m_title->accessibleName() != name)
            m_title->setAccessibleName(name);
        m_switch.sync(m_layout, 1, QStringLiteral("option-") + m_id, name, on, online, std::move(onSwitch));
    }

private:
    QString m_id;
    QHBoxLayout* m_layout;
    ui::ElidedLabel* m_title;
    RowSwitch m_switch;
};

} // namespace

// Opens a dialog with a single price field that starts at priceKurus. What `save` yields becomes
// the dialog's result, so the caller learns the saved price without parsing the text again.
QCoro::Task<std::optional<Json>> editMarketplacePrice(QWidget* context, qint64 priceKurus, std::function<QCoro::Task<Json>(qint64 kurus)> save,
                                                      QString title, QString detail)
{
    ui::EntryField price;
    price.key = QStringLiteral("price");
    price.label = QStringLiteral("Fiyat (₺)");
    price.initial = domain::priceInput(priceKurus);
    price.minLength = 1;
    price.maxLength = 16;
    ui::FieldsRequest request;
    request.title = std::move(title);
    request.detail = std::move(detail);
    request.fields = {price};
    // Each attempt gets its own copy of save. If it were moved out, a second attempt after a
    // refused price would have no function left to call.
    request.onSave = [save = std::move(save)](Json values) { return savePrice(save, std::move(values)); };
    auto editing = ui::editFields(context, std::move(request));
    co_return co_await std::move(editing);
}

// ----- the panel -------------------------------------------------------------------------------------

struct MarketplaceMenuPanel::LinkedEdit {
    // Two products meet in this struct: ownId names the workspace's own product, whose preparation
    // time is edited, and productId names the marketplace entry, whose price is edited.
    QString ownId;
    QString productId;
    bool pricesAllowed = false;
    // The last price known to be on the marketplace. It moves forward after a successful price
    // write, so another save from the same dialog does not send that price again.
    qint64 currentPrice = 0;
    // The copy that changes are computed against and whose updatedAt goes with the PATCH. It is
    // replaced by the server's answer, or by a fresh read after a conflict.
    std::optional<Json> own;
};

// Builds the views once; later refreshes mostly show, hide and fill them. The live read's path
// uses m_connectionId, since the parameter has been moved from, so that member must be declared
// before m_live. The panel keeps a reference to the workspace, which therefore has to outlive it.
MarketplaceMenuPanel::MarketplaceMenuPanel(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_connectionId(std::move(connectionId))
    , m_label(std::move(label))
    , m_live(new MarketplaceLiveRead(workspace, domain::marketplaceMenuPath(workspace, m_connectionId), this))
{
    setObjectName(QStringLiteral("marketplace-menu-") + m_connectionId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The loading view, the error holder and the body share one column with equal stretch.
    // refresh() keeps exactly one of them visible, which then takes the whole space.
    m_loadingView = new ui::VelmoraLoadingView(64);
    m_loadingView->setObjectName(QStringLiteral("marketplace-menu-loading"));
    column->addWidget(m_loadingView, 1);
    m_errorHolder = new QWidget();
    auto* errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_errorLine.emplace(errorLayout);
    column->addWidget(m_errorHolder, 1);

    m_body = new QWidget();
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    column->addWidget(m_body, 1);

    const QPointer<MarketplaceMenuPanel> self(this);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    m_searchField = new ui::AppSearchField(QStringLiteral("Ürün ara"), [self](const QString& text) {
        if (self)
            self->setSearch(text);
    });
    m_searchField->lineEdit()->setObjectName(QStringLiteral("menu-search"));
    m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Ürün ara"));
    top->addWidget(m_searchField, 1);
    m_tabHolder = new QWidget();
    // Creating the layout with the widget as its parent also installs it, which is why the next
    // line can reach it through layout().
    new QHBoxLayout(m_tabHolder);
    m_tabHolder->layout()->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_tabHolder);
    // Reads the menu again on request. The guard is needed because the callback belongs to a child
    // widget and holds no ownership of the panel.
    m_readLine = new MarketplaceReadLine([self] {
        if (self)
            core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace menu read"));
    });
    top->addWidget(m_readLine);
    body->addLayout(top);

    m_scope = textLabel(QString(), ui::appFont(12, QFont::Normal), ui::palette::muted, QStringLiteral("marketplace-menu-scope"));
    body->addWidget(m_scope);
    m_failure = new ui::ErrorText(QString());
    m_failure->setObjectName(QStringLiteral("marketplace-menu-failure"));
    body->addWidget(m_failure);

    m_headings = new QWidget();
    auto* headings = new QHBoxLayout(m_headings);
    headings->setContentsMargins(16, 0, 0, 0);
    headings->setSpacing(8);
    const QFont headingFont = ui::appFont(12, QFont::DemiBold);
    headings->addWidget(textLabel(QStringLiteral("Ürün"), headingFont, ui::palette::muted), 1);
    QLabel* priceHeading = textLabel(QStringLiteral("Fiyat"), headingFont, ui::palette::muted);
    // The widths 120 and 64 and the left margin of 16 repeat those of MenuProductRow. Change them
    // in both places, or the headings no longer stand over their columns.
    priceHeading->setFixedWidth(120);
    priceHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headings->addWidget(priceHeading);
    QLabel* saleHeading = textLabel(QStringLiteral("Satışta"), headingFont, ui::palette::muted);
    saleHeading->setFixedWidth(64);
    saleHeading->setAlignment(Qt::AlignCenter);
    headings->addWidget(saleHeading);
    body->addWidget(m_headings);

    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("menu-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* listHolder = new QWidget();
    auto* list = new QVBoxLayout(listHolder);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // The holder for the empty notice is item 0 of the list layout, and the rows are given 1 as
    // their starting place. Another widget put in front of the rows would need that number raised.
    // The stretch at the end keeps a short list at the top.
    auto* emptyHolder = new QWidget();
    auto* emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    list->addWidget(emptyHolder);
    m_emptyRow.emplace(emptyLayout);
    m_rows.emplace(list, 1);
    list->addStretch(1);
    m_scroll->setWidget(listHolder);
    body->addWidget(m_scroll, 1);

    // Started last, because refresh() touches nearly every widget built above. The direct call
    // that follows draws the first state without waiting for a callback.
    m_live->startFor(this, [this] { refresh(); });
    refresh();
}

MarketplaceMenuPanel::~MarketplaceMenuPanel() = default;

// The chosen tab alone does not decide. If a later reading says the marketplace has no options,
// m_tab may still be "options", and the list falls back to products until options return.
bool MarketplaceMenuPanel::showsOptions() const
{
    if (!m_live->data())
        return false;
    const auto caps = domain::MarketplaceCapabilities::of(core::field(*m_live->data(), "capabilities"));
    return m_tab == QLatin1String("options") && caps.options;
}

void MarketplaceMenuPanel::setSearch(const QString& text)
{
    if (m_search == text)
        return;
    m_search = text;
    refresh();
}

void MarketplaceMenuPanel::setTab(const QString& tab)
{
    // Besides saving a redraw, this stops a loop: refresh() sets the toggle to m_tab, and a
    // callback with that same value ends here.
    if (m_tab == tab)
        return;
    m_tab = tab;
    refresh();
}

// The set holds the folded sections, so a section that appears for the first time starts open. Ids
// that leave the menu stay in the set, and such a section is still folded if it comes back.
void MarketplaceMenuPanel::toggleCollapsed(const QString& sectionId)
{
    if (m_collapsed.count(sectionId))
        m_collapsed.erase(sectionId);
    else
        m_collapsed.insert(sectionId);
    refresh();
}

// Redraws everything from the current state and can be called at any time. Without data it shows
// either the loader or the read error. Once there is data the body stays, and a read error no
// longer replaces it.
void MarketplaceMenuPanel::refresh()
{
    const std::optional<Json>& data = m_live->data();
    if (!data) {
        const std::optional<QString>& error = m_live->readError();
        m_loadingView->setVisible(!error);
        m_errorHolder->setVisible(error.has_value());
        m_body->setVisible(false);
        // The error line, made again only when its message changes.
        m_errorLine->syncText(error, [this](const QString& message) {
            const QPointer<MarketplaceMenuPanel> self(this);
            auto* line = new ui::ErrorLine(
                message,
                [self] {
                    if (self)
                        core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace menu read"));
                },
                true);
            line->setObjectName(QStringLiteral("marketplace-menu-error"));
            return line;
        });
        return;
    }
    m_loadingView->setVisible(false);
    m_errorHolder->setVisible(false);
    m_body->setVisible(true);

    const auto caps = domain::MarketplaceCapabilities::of(core::field(*data, "capabilities"));
    const bool options = showsOptions();
    m_readLine->setState(core::textAt(*data, "readAt"), m_live->loading());
    const QString hint = options ? QStringLiteral("Seçenek ara") : QStringLiteral("Ürün ara");
    m_searchField->lineEdit()->setPlaceholderText(hint);
    m_searchField->lineEdit()->setAccessibleName(hint);

    // The products / options toggle where the marketplace has options: made once, its choice shown in place.
    if (caps.options && !m_tabToggle) {
        // The toggle follows the capabilities of each reading: created when options appear,
        // dropped when they disappear. The pointer is cleared on the drop so that it can be made
        // again later.
        const QPointer<MarketplaceMenuPanel> self(this);
        m_tabToggle = new ui::SegmentedToggle(
            {{QStringLiteral("products"), QStringLiteral("Ürünler")}, {QStringLiteral("options"), QStringLiteral("Seçenekler")}}, m_tab,
            [self](const QString& value) {
                if (self)
                    self->setTab(value);
            },
            QStringLiteral("menu-tab-"));
        m_tabHolder->layout()->addWidget(m_tabToggle);
    } else if (!caps.options && m_tabToggle) {
        ui::dropWidget(m_tabToggle);
        m_tabToggle = nullptr;
    }
    if (m_tabToggle)
        m_tabToggle->setValue(m_tab);
    m_tabHolder->setVisible(caps.options);

    const QString scope = QStringLiteral("Değişiklikler yalnız ") + domain::marketplaceSettingsLabel(*data) + QStringLiteral(" menüsüne gider.");
    m_scope->setText(scope);
    m_scope->setAccessibleName(scope);
    const std::optional<QString>& failure = m_live->failure();
    // No failure and an empty message compare as equal, so the empty ErrorText from the
    // constructor is kept until there is something to say. The new widget goes in at the old one's
    // index, which must be looked up before the old one is dropped.
    if (failure.value_or(QString()) != m_failure->message()) {
        auto* fresh = new ui::ErrorText(failure.value_or(QString()));
        fresh->setObjectName(QStringLiteral("marketplace-menu-failure"));
        fresh->setAccessibleName(failure.value_or(QString()));
        auto* body = static_cast<QVBoxLayout*>(m_body->layout());
        body->insertWidget(body->indexOf(m_failure), fresh);
        ui::dropWidget(m_failure);
        m_failure = fresh;
    }
    m_failure->setVisible(failure.has_value());
    syncList();
}

// Needs data to be present: it dereferences m_live->data() without a test, and refresh() calls it
// only after checking.
void MarketplaceMenuPanel::syncList()
{
    const Json& data = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(data, "capabilities"));
    const bool options = showsOptions();
    const bool online = m_workspace.online();
    // A flat list: a row without an item is a heading, and a row with one is an entry of
    // row.section. Only the product list is given the folded sections, so option groups do not
    // fold.
    const std::vector<domain::MarketplaceMenuRow> rows = options ? domain::marketplaceMenuOptionRows(data, m_search)
                                                                 : domain::marketplaceMenuProductRows(data, m_search, m_collapsed);
    m_headings->setVisible(!options && !rows.empty());

    std::optional<QString> empty;
    if (rows.empty()) {
        // Judged by the search key and not by the typed text, so input that leaves an empty key
        // gives the plain "none" message and not "no match".
        const bool searching = !domain::marketplaceMenuSearchKey(m_search).isEmpty();
        empty = searching ? domain::mpText(QStringLiteral("noMatchingProduct"))
                          : (options ? QStringLiteral("Seçenek yok.") : QStringLiteral("Ürün yok."));
    }
    m_emptyRow->syncText(empty, [](const QString& title) {
        auto* state = new ui::EmptyState(ui::Icon::inbox, title);
        state->setObjectName(QStringLiteral("menu-empty"));
        state->setAccessibleName(title);
        return state;
    });

    // Every change (a keystroke of the search, a fold, a switch waiting for its answer, a new
    // reading) shows the rows in place: a row is kept by what it shows, in the section it is in.
    const bool expandedAll = !domain::marketplaceMenuSearchKey(m_search).isEmpty();
    const QPointer<MarketplaceMenuPanel> self(this);
    QHash<QString, int> seen; // an entry listed twice still gets a row of its own
    // The three callbacks name a row, make its bare widget and fill it in. The casts in the last
    // one hold only because the key's prefix fixes the widget type: "group/" a QLabel, "section/"
    // a MenuSectionHeading, "option/" a MenuOptionRow and "product/" a MenuProductRow. A new kind
    // of row therefore needs a prefix of its own.
    m_rows->sync(
        rows,
        [options, &seen](const domain::MarketplaceMenuRow& row) {
            const QString section = core::textAt(row.section, "id");
            QString key;
            if (!row.item)
                key = (options ? QStringLiteral("group/") : QStringLiteral("section/")) + section;
            else
                key = options ? QStringLiteral("option/") + core::textAt(*row.item, "id")
                              : QStringLiteral("product/") + section + u'/' + core::textAt(*row.item, "id");
            // Counts how often a key has come up. Product 7 listed twice in section 3 gives
            // "product/3/7" and then "product/3/7#1". The same product in section 4 needs no
            // suffix, since the section is part of its key. The numbering relies on each row being
            // asked for its key once, in order.
            const int before = seen[key]++;
            return before == 0 ? key : key + u'#' + QString::number(before);
        },
        [options, self](const domain::MarketplaceMenuRow& row) -> QWidget* {
            const QString section = core::textAt(row.section, "id");
            if (!row.item) {
                if (options)
                    return textLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink, QStringLiteral("menu-section-") + section);
                // Captures the id and not the section's data, because the fold action is set when
                // the heading is made and is not replaced by later readings.
                return new MenuSectionHeading(section, [self, section] {
                    if (self)
                        self->toggleCollapsed(section);
                });
            }
            const QString id = core::textAt(*row.item, "id");
            if (options)
                return new MenuOptionRow(id);
            return new MenuProductRow(id);
        },
        [&](QWidget& widget, const domain::MarketplaceMenuRow& row) {
            // A copy, as with item below: the press handlers keep it after this call, when the
            // rows vector is gone.
            const Json section = row.section;
            const QString name = core::textAt(row.item ? *row.item : section, "name");
            if (!row.item && options) {
                auto& label = static_cast<QLabel&>(widget);
                if (label.text() != name) {
                    label.setText(name);
                    label.setAccessibleName(name);
                }
                if (label.contentsMargins() != QMargins(0, 12, 0, 4))
                    label.setContentsMargins(0, 12, 0, 4);
                return;
            }
            if (!row.item) {
                const QString id = core::textAt(section, "id");
                // While a search is active each section shows the open arrow. m_collapsed is left
                // alone, so the folds return once the search is cleared.
                const bool expanded = expandedAll || !m_collapsed.count(id);
                const int count = int(core::rowsAt(section, "products").size());
                // An open section "Çorba" with three products reads "▾ Çorba  ·  3 ürün". The
                // number comes from the section's products array, not from the rows in the list.
                const QString text = QString(expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + name + QStringLiteral("  ·  ")
                                     + QString::number(count) + QStringLiteral(" ürün");
                // Must match the key that setSection() gives to toggle(), because a switch waiting
                // for its answer is looked up by this key. The same holds for the option and
                // product keys below.
                const QString switchKey = QStringLiteral("section-") + id;
                std::optional<bool> on;
                if (caps.sections) {
                    const Json& active = core::field(section, "active");
                    // Only an explicit false turns a section off, so a section without the field
                    // shows as on. `on` stays empty when the marketplace takes no section changes,
                    // and the heading then has no switch.
                    on = m_live->shown(switchKey, !(active.is_boolean() && !active.get<bool>()));
                }
                static_cast<MenuSectionHeading&>(widget).setHeading(text, name, switchKey, on, online, [self, section](bool value) {
                    if (self)
                        self->setSection(section, value);
                });
                return;
            }
            const Json item = *row.item;
            const QString id = core::textAt(item, "id");
            if (options) {
                const QString switchKey = QStringLiteral("option-") + id;
                static_cast<MenuOptionRow&>(widget).setOption(name, m_live->shown(switchKey, isTrue(core::field(item, "active"))), online,
                                                              [self, item](bool value) {
                                                                  if (self)
                                                                      self->setOption(item, value);
                                                              });
                return;
            }
            const QString switchKey = QStringLiteral("product-") + id;
            // Worked out even when the marketplace takes no product switch, because the "closed
            // for today" notice depends on it too.
            const bool onSale = m_live->shown(switchKey, isTrue(core::field(item, "active")));
            const Json& sectionActive = core::field(section, "active");
            MenuProductRow::Shown shown;
            shown.name = name;
            shown.sectionOff = sectionActive.is_boolean() && !sectionActive.get<bool>();
            // The notice needs both a hold and a product that is off. A product with holdUntil set
            // whose switch shows on, even while that change is pending, is not marked as held.
            shown.held = !core::textAt(item, "holdUntil").isEmpty() && !onSale;
            shown.price = core::money(core::field(item, "priceKurus"));
            // A linked product stays editable where the marketplace takes no prices, since its
            // dialog can still change the preparation time. An id made only of spaces does not
            // count as a link.
            shown.priceEditable = caps.prices || !core::textAt(item, "velmoraProductId").trimmed().isEmpty();
            // Offline, onPrice stays empty: the price keeps its button form but the press has no
            // action, so the row does not change shape with the connection.
            if (online) {
                shown.onPrice = [self, item] {
                    if (self)
                        self->editPrice(item);
                };
            }
            if (caps.products)
                shown.onSale = onSale;
            shown.online = online;
            shown.onSwitch = [self, item](bool value) {
                if (self)
                    self->setProduct(item, value);
            };
            static_cast<MenuProductRow&>(widget).setProduct(shown);
        });
}

// ----- switches --------------------------------------------------------------------------------------

void MarketplaceMenuPanel::setProduct(const Json& product, bool active)
{
    const QString id = core::textAt(product, "id");
    const QPointer<MarketplaceMenuPanel> self(this);
    // The lambda is not a coroutine itself. It hands copies of its captures to the static
    // runStatus, whose frame owns them, so the write does not depend on the lambda staying alive
    // while it waits.
    MarketplaceLiveRead::WriteAction write = [self, id, active]() { return runStatus(self, QStringLiteral("products"), id, active); };
    core::fireAndForget(m_live->toggle(QStringLiteral("product-") + id, active, std::move(write)), QStringLiteral("marketplace product"));
}

// Follows the same path as setProduct(), under its own prefix: a section and a product that share
// the id 12 use "section-12" and "product-12", so their pending states stay apart.
void MarketplaceMenuPanel::setSection(const Json& section, bool active)
{
    const QString id = core::textAt(section, "id");
    const QPointer<MarketplaceMenuPanel> self(this);
    MarketplaceLiveRead::WriteAction write = [self, id, active]() { return runStatus(self, QStringLiteral("sections"), id, active); };
    core::fireAndForget(m_live->toggle(QStringLiteral("section-") + id, active, std::move(write)), QStringLiteral("marketplace section"));
}

// The "options" kind passed here picks both the path of the write and the list that runStatus
// patches afterwards.
void MarketplaceMenuPanel::setOption(const Json& option, bool active)
{
    const QString id = core::textAt(option, "id");
    const QPointer<MarketplaceMenuPanel> self(this);
    MarketplaceLiveRead::WriteAction write = [self, id, active]() { return runStatus(self, QStringLiteral("options"), id, active); };
    core::fireAndForget(m_live->toggle(QStringLiteral("option-") + id, active, std::move(write)), QStringLiteral("marketplace option"));
}

// Writes first and patches after. A failed write leaves through the exception, so the menu data
// keeps its old value.
QCoro::Task<void> MarketplaceMenuPanel::runStatus(QPointer<MarketplaceMenuPanel> self, QString kind, QString id, bool active)
{
    if (!self)
        co_return;
    // The workspace pointer and the path are taken before the wait, while self is known to be
    // alive.
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    const QString path = domain::marketplaceMenuStatusPath(self->m_workspace, self->m_connectionId, kind, id);
    auto write = marketplaceWrite(workspace, path, Json {{"active", active}});
    co_await std::move(write);
    if (!self || !self->m_live->data())
        co_return;
    // Fetched after the wait, so the patch goes on top of a reading that arrived during the write
    // and does not bring back older data.
    const Json& data = *self->m_live->data();
    // Products use the patch that takes named fields, the one prices use as well. Of the rest, a
    // kind other than "sections" is treated as "options".
    if (kind == QLatin1String("products"))
        self->m_live->setData(domain::patchMarketplaceMenuProduct(data, id, Json {{"active", active}}));
    else
        self->m_live->setData(domain::patchMarketplaceMenuActive(data, kind == QLatin1String("sections") ? "sections" : "options", id, active));
}

// ----- prices ----------------------------------------------------------------------------------------

void MarketplaceMenuPanel::editPrice(const Json& product)
{
    // A product with a link gets the dialog that also covers preparation time. runLinked() may
    // still fall back to runPrice() when the linked product cannot be found.
    const QString ownId = core::textAt(product, "velmoraProductId").trimmed();
    if (!ownId.isEmpty())
        core::fireAndForget(runLinked(this, product, ownId), QStringLiteral("marketplace linked price"));
    else
        core::fireAndForget(runPrice(this, product), QStringLiteral("marketplace price"));
}

// Edits the price alone. The data is patched once the dialog has returned, not from within the
// save.
QCoro::Task<void> MarketplaceMenuPanel::runPrice(QPointer<MarketplaceMenuPanel> self, Json product)
{
    if (!self)
        co_return;
    const QString id = core::textAt(product, "id");
    const Json& priceValue = core::field(product, "priceKurus");
    // A price that is missing or not a number opens the dialog at 0, so the product can still be
    // given one.
    const qint64 price = priceValue.is_number() ? core::integer(priceValue) : 0;
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    const QString path = domain::marketplaceMenuPricePath(self->m_workspace, self->m_connectionId, id);
    // Holds the workspace and the finished path but not the panel, so the save can run without
    // reaching back into it.
    std::function<QCoro::Task<Json>(qint64)> save = [workspace, path](qint64 kurus) { return writePrice(workspace, path, kurus); };
    auto editing = editMarketplacePrice(self, price, std::move(save), core::textAt(product, "name"));
    const std::optional<Json> result = co_await std::move(editing);
    // Without an integer result no price was saved, so nothing is patched. The data is tested
    // again because the dialog may have been open for a long time.
    if (!self || !result || !result->is_number_integer() || !self->m_live->data())
        co_return;
    self->m_live->setData(domain::patchMarketplaceMenuProduct(*self->m_live->data(), id, Json {{"priceKurus", *result}}));
}

// Reads the workspace's marketplace-sourced products and indexes them by id; if an id comes twice,
// the later row wins. The result is cached on the panel if it still exists and is also returned,
// so a caller can go on without the cache. It reads anew on each call, and runLinked() is the one
// that looks in the cache first.
QCoro::Task<std::map<QString, Json>> MarketplaceMenuPanel::loadCopies(QPointer<MarketplaceMenuPanel> self)
{
    if (!self)
        throw core::ApiException(core::apiText::somethingWrong);
    QPointer<cloud::Api> api(&self->m_workspace.api());
    auto reading = api->paged(self->m_workspace.root() + QStringLiteral("/products?source=MARKETPLACE"));
    const std::vector<Json> rows = co_await std::move(reading);
    std::map<QString, Json> copies;
    for (const Json& row : rows)
        copies[core::textAt(row, "id")] = row;
    if (self)
        self->m_copies = copies;
    co_return copies;
}

// Finds the workspace's own product behind a marketplace entry, from the cache or by reading, and
// opens one dialog for price and preparation time.
QCoro::Task<void> MarketplaceMenuPanel::runLinked(QPointer<MarketplaceMenuPanel> self, Json product, QString ownId)
{
    if (!self)
        co_return;
    // Clears the message of an earlier attempt, which would otherwise stay on screen during this
    // one.
    self->m_live->setFailure(std::nullopt);
    std::optional<Json> own;
    // A cached copy may be out of date. That shows up when saving, where its updatedAt is sent
    // along and a mismatch comes back as a conflict.
    if (self->m_copies && self->m_copies->count(ownId)) {
        own = self->m_copies->at(ownId);
    } else {
        // The exception is kept for later so that the panel is checked first: reporting the
        // failure needs self, which may have gone during the read.
        std::exception_ptr error;
        std::map<QString, Json> copies;
        try {
            auto reading = loadCopies(self);
            copies = co_await std::move(reading);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            self->m_live->setFailure(core::reportFailure(u"marketplace menu copies read", error));
            co_return;
        }
        if (copies.count(ownId))
            own = copies.at(ownId);
    }
    if (!self || !self->m_live->data())
        co_return;
    // Read after the wait, so the dialog follows the capabilities of the latest reading.
    const bool pricesAllowed = domain::MarketplaceCapabilities::of(core::field(*self->m_live->data(), "capabilities")).prices;
    // The linked product is not among the copies, so there is no preparation time to edit. What
    // remains is the price, and where the marketplace takes no prices no dialog opens.
    if (!own) {
        if (!pricesAllowed)
            co_return;
        Json plain = product;
        plain["velmoraProductId"] = "";
        auto pricing = runPrice(self, plain);
        co_await std::move(pricing);
        co_return;
    }

    // Shared with the save callback, so what one attempt achieves, such as a written price or a
    // fresher copy, is still known to the next attempt from the same dialog.
    auto edit = std::make_shared<LinkedEdit>();
    edit->ownId = ownId;
    edit->productId = core::textAt(product, "id");
    edit->pricesAllowed = pricesAllowed;
    const Json& priceValue = core::field(product, "priceKurus");
    edit->currentPrice = priceValue.is_number() ? core::integer(priceValue) : 0;
    edit->own = own;

    const domain::PrepTimeTexts prep = domain::prepTimeInitial(core::field(*own, "prepTime"));
    std::vector<ui::EntryField> fields;
    // The price field exists only with this permission. saveLinked() tests the same stored flag
    // before it reads "price", so the two conditions have to stay in step.
    if (pricesAllowed) {
        ui::EntryField price;
        price.key = QStringLiteral("price");
        price.label = QStringLiteral("Fiyat (₺)");
        price.initial = domain::priceInput(edit->currentPrice);
        price.minLength = 1;
        price.maxLength = 16;
        fields.push_back(price);
    }
    ui::EntryField base;
    base.key = QStringLiteral("prepBase");
    base.label = QStringLiteral("Hazırlık süresi (dk)");
    base.initial = prep.minutes;
    // The field may be left empty, which differs from 0: integerValue() turns a null into nullopt.
    // Three characters are just enough for the maximum of 240.
    base.optional = true;
    base.min = 0;
    base.max = 240;
    base.maxLength = 3;
    fields.push_back(base);
    ui::EntryField extra;
    extra.key = QStringLiteral("prepExtra");
    extra.label = QStringLiteral("Ek adet süresi (sn)");
    extra.initial = prep.extraSeconds;
    extra.optional = true;
    // Counted in seconds, unlike the minutes above: up to 3600, which takes all four characters
    // allowed.
    extra.min = 0;
    extra.max = 3600;
    extra.maxLength = 4;
    fields.push_back(extra);

    ui::FieldsRequest request;
    request.title = core::textAt(product, "name");
    request.fields = std::move(fields);
    request.onSave = [self, edit](Json values) { return saveLinked(self, edit, std::move(values)); };
    auto editing = ui::editFields(self, std::move(request));
    // The result is dropped on purpose, because saveLinked() has already patched the menu and the
    // cached copy by the time the dialog closes.
    co_await std::move(editing);
}

// Makes up to two separate writes, the price first and then the preparation time, so the first can
// succeed while the second fails. Suppose 4500 is changed to 5000 and the PATCH then meets a
// conflict: currentPrice is already 5000, so the next save finds no price difference and sends
// only the preparation time.
QCoro::Task<std::optional<Json>> MarketplaceMenuPanel::saveLinked(QPointer<MarketplaceMenuPanel> self, std::shared_ptr<LinkedEdit> edit, Json values)
{
    if (!self)
        throw core::ApiException(core::apiText::somethingWrong);
    // Starts at the current price, so without price permission the comparison below finds no
    // difference and no price is sent.
    qint64 newPrice = edit->currentPrice;
    if (edit->pricesAllowed) {
        const QString text = core::textAt(values, "price");
        if (const auto problem = domain::priceProblem(text))
            throw core::ApiException(*problem);
        newPrice = *core::parseMoney(text);
    }
    // Worked out before the first write, against the copy in `edit`. An empty result means that
    // there is nothing to change and skips the PATCH.
    const Json prepChange = domain::productPrepTimeChange(integerValue(values, "prepBase"), integerValue(values, "prepExtra"), edit->own);
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    if (newPrice != edit->currentPrice) {
        const QString path = domain::marketplaceMenuPricePath(self->m_workspace, self->m_connectionId, edit->productId);
        auto write = marketplaceWrite(workspace, path, Json {{"priceKurus", newPrice}});
        co_await std::move(write);
        // Recorded straight after the write and outside the test of self, since the price is saved
        // whether or not the panel still exists.
        edit->currentPrice = newPrice;
        if (self && self->m_live->data())
            self->m_live->setData(domain::patchMarketplaceMenuProduct(*self->m_live->data(), edit->productId, Json {{"priceKurus", newPrice}}));
    }
    if (!prepChange.empty()) {
        // Tested again because the price write may have waited, and the workspace is dereferenced
        // below to build the path.
        if (!workspace)
            throw core::ApiException(core::apiText::somethingWrong);
        Json body = prepChange;
        // Names the version the change was computed from. A 409 answer is handled below as a sign
        // that the product has changed since then.
        body["expectedUpdatedAt"] = core::field(*edit->own, "updatedAt");
        // C++ does not allow co_await inside a catch block, so the conflict is stored here and the
        // copies are read again after the handler.
        std::optional<core::ApiException> conflict;
        Json answer;
        try {
            auto write = marketplaceWrite(workspace, domain::productPath(*workspace, Json(core::toStd(edit->ownId))), body, QStringLiteral("PATCH"));
            answer = co_await std::move(write);
        } catch (const core::ApiException& failure) {
            // Other failures pass through unchanged. Only a conflict calls for a newer copy.
            if (failure.statusCode() != 409)
                throw;
            conflict = failure;
        }
        if (conflict) {
            if (self) {
                // Reading again refreshes both the panel's cache and edit->own, so the next save
                // computes its change against the newer product and sends its updatedAt. If the
                // product is no longer listed, the old copy stays.
                auto reading = loadCopies(self);
                const std::map<QString, Json> copies = co_await std::move(reading);
                if (copies.count(edit->ownId))
                    edit->own = copies.at(edit->ownId);
            }
            // Still thrown after a successful reload, because the user's change has not been
            // saved. Status 409 and the original code are kept, and only the text is replaced.
            throw core::ApiException(kConflictText, 409, conflict->code(), Json::object());
        }
        // The answer replaces the copy only when it carries the expected id. Updating the cache as
        // well lets the next dialog start from the new updatedAt instead of running into a
        // conflict with this very change.
        if (core::textAt(answer, "id") == edit->ownId) {
            edit->own = answer;
            if (self && self->m_copies)
                (*self->m_copies)[edit->ownId] = answer;
        }
    }
    // Merely marks the save as done; runLinked() does not read the value.
    co_return Json(true);
}

// ----- the page --------------------------------------------------------------------------------------

MarketplaceMenuPage::MarketplaceMenuPage(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplace-menu-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Has to come before the panel is created, since label is moved into it there. Without a label
    // the title starts with "Pazaryeri".
    const QString title = label.value_or(QStringLiteral("Pazaryeri")) + QStringLiteral(" · Menü ve Fiyatlar");
    column->addWidget(new MarketplacePageHeading(title, QStringLiteral("menus")));
    m_panel = new MarketplaceMenuPanel(workspace, std::move(connectionId), std::move(label));
    column->addWidget(m_panel, 1);
}

// Does nothing without a workspace. Otherwise it builds the page, hands it to
// pushMarketplacePage() and finishes when that task does. The panel inside keeps a reference to
// the workspace, so the workspace must live at least as long as the page.
QCoro::Task<void> showMarketplaceMenu(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<QString> label)
{
    if (!workspace)
        co_return;
    auto* page = new MarketplaceMenuPage(*workspace, std::move(connectionId), std::move(label));
    auto shown = pushMarketplacePage(context, page);
    co_await std::move(shown);
}

} // namespace features::marketplaces
