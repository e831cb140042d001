/*
 * Shows the basket of a phone order and the menu dialog that fills it. Both work on one
 * ManualOrderForm: a press on a stepper or add button goes through a callback to the form's
 * basketChange, and the widgets are then redrawn from the form and its menu instead of counting
 * for themselves. Rows are keyed by product id, which ties together the catalog, the form's
 * quantities and the prices. The basket redraws on menu changes or a refresh() call, while the
 * open dialog follows both the menu and the form.
 */
#include "features/manual_orders/product_picker.h"

#include "base/money.h"
#include "base/text.h"
#include "domain/manual_orders/manual_order_form.h"
#include "domain/menu/menu_catalog.h"
#include "domain/order_site.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/keyed_rows.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/row_texts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/customers/customer_widgets_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace features::manual_orders {

using namespace ui;

namespace {

// The id as text is the key used for row identity, catalog lookup and quantities, so these places
// have to go through the same conversion to match.
QString productId(const Json& product)
{
    return core::textOf(core::field(product, "id"));
}

// A missing, empty or blank category becomes "Diğer", so a product can be reached through some
// category button in the dialog. Filtering and counting call this too and therefore agree on the
// name.
QString categoryOf(const Json& product)
{
    const QString category = core::textAt(product, "category").trimmed();
    return category.isEmpty() ? QStringLiteral("Diğer") : category;
}

// Linear search by id; null when the menu no longer has the product. The result points into the
// catalog's own list, so use it at once and do not keep it across a menu reload.
const Json* findProduct(const domain::MenuCatalog& catalog, const QString& id)
{
    for (const Json& product : catalog.products()) {
        if (productId(product) == id)
            return &product;
    }
    return nullptr;
}

// Plain text format keeps Qt from reading a menu name or category that contains tags as rich text.
// The label has no parent yet; the layout it is added to gives it one.
QLabel* plainLabel(const QString& text, TextStyle style = TextStyle::bodyMedium)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(style));
    return label;
}

} // namespace

// The prefix keeps object names apart when the same product has a stepper in the basket and in the
// dialog: id 7 gives "basket-plus-7" in the first and "plus-7" in the second.
ProductQuantity::ProductQuantity(const QString& id, const QString& keyPrefix, std::function<void(const Json&, int)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The buttons keep one action for their life and read the product when pressed.
    m_minus = new AppIconButton(Icon::remove, QString(), [this] { step(-1); });
    m_minus->setObjectName(keyPrefix + QStringLiteral("minus-") + id);
    row->addWidget(m_minus);
    m_count = plainLabel(QString(), TextStyle::titleSmall);
    m_count->setObjectName(keyPrefix + QStringLiteral("quantity-") + id);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setMinimumWidth(24);
    row->addWidget(m_count);
    m_plus = new AppIconButton(Icon::add, QString(), [this] { step(1); });
    m_plus->setObjectName(keyPrefix + QStringLiteral("plus-") + id);
    row->addWidget(m_plus);
}

// Must run before the stepper is used, since it supplies the product that step() hands on. The
// count is only displayed here; a press reports a delta of -1 or 1 and the new number comes back
// through another call.
void ProductQuantity::setQuantity(const Json& product, int quantity, bool enabled)
{
    m_product = product;
    const QString name = core::textAt(product, "name");
    m_minus->setKitIcon(Icon::remove, name + QStringLiteral(" azalt"));
    m_minus->setEnabled(enabled);
    m_count->setText(QString::number(quantity));
    m_plus->setKitIcon(Icon::add, name + QStringLiteral(" artır"));
    // Adding stops at 99 and for a product that is off sale: at 98 plus still works, at 99 it is
    // disabled. Minus has neither condition, so such a line can still be reduced.
    m_plus->setEnabled(enabled && quantity < 99 && core::flagIs(product, "active", true));
}

void ProductQuantity::step(int delta)
{
    // A copy: the step updates this very stepper, which replaces its product.
    const Json product = m_product;
    m_onChanged(product, delta);
}

/// One basket line: the product's name, its stepper and its amount.
class BasketLineRow final : public QWidget {
public:
    // The constructor only builds the widgets; the row stays blank until setLine fills it, and
    // setLine runs again on later refreshes of the same row.
    BasketLineRow(const QString& id, std::function<void(const Json&, int)> step)
    {
        setObjectName(QStringLiteral("basket-line-") + id);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        m_name = new ElidedLabel();
        row->addWidget(m_name, 1);
        m_quantity = new ProductQuantity(id, QStringLiteral("basket-"), std::move(step));
        row->addWidget(m_quantity);
        m_amount = plainLabel(QString());
        m_amount->setMinimumWidth(90);
        m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_amount);
    }

    // The name comes separately from the product because the caller shows a substitute text when
    // the menu has lost the item. The amount is the finished line total, not a unit price.
    void setLine(const QString& name, const Json& product, int quantity, bool enabled, qint64 amount)
    {
        m_name->setText(name);
        m_quantity->setQuantity(product, quantity, enabled);
        m_amount->setText(core::moneyOf(amount));
    }

private:
    ElidedLabel* m_name;
    ProductQuantity* m_quantity;
    QLabel* m_amount;
};

/// One product of the menu dialog: name, category and price, and either its add button or, once
/// in the basket, its stepper.
class CatalogProductRow final : public QWidget {
public:
    // Starts with neither add button nor stepper; the first setProduct call creates the one that
    // fits the quantity.
    CatalogProductRow(const QString& id, std::function<void(const Json&, int)> step)
        : m_id(id)
        , m_step(std::move(step))
    {
        setObjectName(QStringLiteral("catalog-") + id);
        m_line = new QHBoxLayout(this);
        m_line->setContentsMargins(4, 6, 4, 6);
        const RowTexts texts = rowTexts();
        m_name = texts.title;
        m_sub = texts.subtitle;
        m_line->addLayout(texts.layout, 1);
    }

    // Safe to call repeatedly with the same product: the texts are rewritten, while an add button
    // or stepper that already fits is kept and just updated.
    void setProduct(const Json& product, int quantity)
    {
        m_product = product;
        const bool onSale = core::flagIs(product, "active", true);
        m_name->setText(core::textAt(product, "name"));
        m_name->setColour(onSale ? palette::ink : palette::faint);
        m_sub->setText(categoryOf(product) + QStringLiteral(" · ") + core::moneyOf(core::integer(core::field(product, "priceKurus"), 0))
                       + (onSale ? QString() : QStringLiteral(" · Satışa kapalı")));
        // The add button gives way to the stepper (and back) only when the product enters or
        // leaves the basket.
        if (quantity > 0) {
            ui::dropWidget(m_add);
            // Clearing the pointer right away lets a later call with quantity 0 see that there is
            // no add button and build a new one.
            m_add = nullptr;
            if (!m_quantity) {
                m_quantity = new ProductQuantity(m_id, QString(), m_step);
                m_line->addWidget(m_quantity);
            }
            m_quantity->setQuantity(product, quantity, true);
            return;
        }
        ui::dropWidget(m_quantity);
        m_quantity = nullptr;
        if (!m_add) {
            m_add = new AppIconButton(Icon::add, QString(), [this] {
                // The step can lead back into setProduct through the form's change signal, which
                // overwrites m_product and drops this button, so the callback gets its own copy.
                const Json copy = m_product;
                m_step(copy, 1);
            });
            m_add->setObjectName(QStringLiteral("add-") + m_id);
            m_line->addWidget(m_add);
        }
        const QString tip = onSale ? core::textAt(product, "name") + QStringLiteral(" ekle") : QStringLiteral("Satışa kapalı");
        m_add->setKitIcon(Icon::add, tip);
        // A product off sale stays visible in the list but cannot be added; its tooltip gives the
        // reason instead of the add text.
        m_add->setEnabled(onSale);
    }

private:
    QString m_id;
    std::function<void(const Json&, int)> m_step;
    Json m_product;
    QHBoxLayout* m_line;
    ElidedLabel* m_name;
    ElidedLabel* m_sub;
    QPointer<ProductQuantity> m_quantity;
    QPointer<AppIconButton> m_add;
};

namespace {

// Pressing the line's action loads the menu again through the form. The form is held as a raw
// pointer, so it has to outlive the error line.
ErrorLine* menuErrorLine(domain::ManualOrderForm* form, const QString& message)
{
    return new ErrorLine(message, [form] {
        auto task = form->loadProducts();
        core::fireAndForget(std::move(task), QStringLiteral("menu reload"));
    });
}

} // namespace

ProductPicker::ProductPicker(domain::ManualOrderForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_open = new AppButton(
        QString(), [this] { openCatalog(); }, ButtonTone::secondary);
    m_open->setObjectName(QStringLiteral("open-products"));
    m_open->setLeadingIcon(Icon::menuBook);
    m_open->setFullWidth(true);
    column->addWidget(m_open);
    m_body = new QWidget();
    m_lines = new QVBoxLayout(m_body);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    m_loader = new VelmoraLoader(24);
    // The loader is item 0 of this column and the error slot item 1, and the start index 2 of the
    // basket rows counts on that. Anything inserted above them means changing that index.
    m_lines->addWidget(m_loader, 0, Qt::AlignLeft);
    auto* errorSlot = new QVBoxLayout();
    errorSlot->setContentsMargins(0, 0, 0, 0);
    m_lines->addLayout(errorSlot);
    m_error.emplace(errorSlot);
    // The basket lines go between the error and the summary.
    m_basket.emplace(m_lines, 2);
    m_summary = new QWidget();
    m_summary->setObjectName(QStringLiteral("basket-summary"));
    auto* sumRow = new QHBoxLayout(m_summary);
    sumRow->setContentsMargins(0, 4, 0, 0);
    m_summaryCount = plainLabel(QString(), TextStyle::titleSmall);
    sumRow->addWidget(m_summaryCount, 1);
    m_summaryTotal = plainLabel(QString(), TextStyle::titleSmall);
    sumRow->addWidget(m_summaryTotal);
    m_lines->addWidget(m_summary);
    column->addWidget(m_body);
    // This follows the menu alone. A change of quantities or of the submitting flag shows here
    // when refresh() is called.
    connect(&form.menu(), &domain::MenuCatalog::changed, this, [this] { refresh(); });
    refresh();
}

void ProductPicker::refresh()
{
    const domain::MenuCatalog& catalog = m_form.menu();
    const bool enabled = !m_form.submitting;
    const QString label = QStringLiteral("Menüden ürün seç · %1 ürün").arg(catalog.products().size());
    m_open->setLabel(label);
    m_open->setAccessibleName(label);
    m_open->setEnabled(enabled);
    // The loader is for a load with nothing to show yet. During a reload the existing products
    // stay usable, and an error takes its place.
    m_loader->setVisible(catalog.loading() && catalog.products().empty() && !catalog.error());
    domain::ManualOrderForm* form = &m_form;
    // An error is passed on only while the menu is empty; if products are still held, a failed
    // reload leaves the basket without an error line.
    m_error->syncText(catalog.products().empty() ? catalog.error() : std::nullopt, [form](const QString& message) {
        auto* error = menuErrorLine(form, message);
        error->setObjectName(QStringLiteral("products-error"));
        return error;
    });

    struct Line {
        QString id;
        int quantity;
    };
    std::vector<Line> lines;
    for (const auto& [id, quantity] : m_form.quantities)
        lines.push_back({id, quantity});
    // Both totals grow inside the update callback below, so the summary texts can be set only
    // after sync has gone through the lines.
    qint64 total = 0;
    int count = 0;
    m_basket->sync(
        lines, [](const Line& line) { return line.id; },
        [form](const Line& line) {
            return new BasketLineRow(line.id, [form](const Json& product, int delta) { form->basketChange(product, delta); });
        },
        [&](BasketLineRow& row, const Line& line) {
            const Json* product = findProduct(catalog, line.id);
            const Json shown = product ? *product : Json {{"id", core::toStd(line.id)}, {"name", "Ürün kullanılamıyor"}, {"active", false}};
            const auto price = m_form.unitPrices.find(line.id);
            // The price is the one the form holds for this id, not the menu's current one, and
            // counts as 0 if there is none. Widening before the multiplication keeps it in 64
            // bits: 3 pieces at 12550 give 37650.
            const qint64 amount = qint64(line.quantity) * (price == m_form.unitPrices.end() ? 0 : price->second);
            total += amount;
            count += line.quantity;
            row.setLine(product ? core::textAt(*product, "name") : QStringLiteral("Ürün kullanılamıyor"), shown, line.quantity, enabled, amount);
        });
    m_summary->setVisible(!lines.empty());
    m_summaryCount->setText(QStringLiteral("Sepet · %1 Adet").arg(count));
    m_summaryTotal->setText(core::moneyOf(total));
}

void ProductPicker::openCatalog()
{
    auto* frame = new DialogFrame(QStringLiteral("Menüden Ürün Seç"));
    frame->setObjectName(QStringLiteral("product-catalog"));
    auto* body = new ProductCatalogDialog(m_form);
    frame->setContent(body);
    auto* done = new AppButton(QStringLiteral("Seçimi tamamla"), [body] {
        // The route is looked up on the press, because the body is not yet inside one when this
        // button is made.
        if (Route* route = enclosingRoute(body))
            route->close();
    });
    done->setLeadingIcon(Icon::check);
    done->setObjectName(QStringLiteral("catalog-done"));
    frame->addAction(done);
    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("product-catalog");
    options.barrierDismissible = true;
    // The body asks for a width of 880, and the frame's inset on both sides comes on top, so the
    // content can get its full width.
    options.maxWidth = 880 + 2 * currentTheme().dialogInset;
    openModal(this, frame, std::move(options));
}

ProductCatalogDialog::ProductCatalogDialog(domain::ManualOrderForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(&form)
{
    setObjectName(QStringLiteral("product-catalog-body"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Takes 82% of the usable screen height less 140, but at least 260. A height of 1010 gives 828
    // - 140 = 688; a height of 480 gives 253 and is raised to 260. Without a screen, 800 is
    // assumed.
    const int height = int((screen ? screen->availableGeometry().height() : 800) * 0.82) - 140;
    setMinimumHeight(std::max(260, height));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* top = new QHBoxLayout();
    m_searchField = new AppSearchField(QStringLiteral("Ürün veya kategori ara"), [this](const QString& text) { setSearch(text); });
    m_searchField->setObjectName(QStringLiteral("catalog-search"));
    m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Ürün veya kategori ara"));
    top->addWidget(m_searchField, 1);
    m_refresh = new AppButton(
        QString(),
        [this] {
            if (m_form) {
                auto task = m_form->loadProducts();
                core::fireAndForget(std::move(task), QStringLiteral("menu reload"));
            }
        },
        ButtonTone::ghost);
    m_refresh->setLeadingIcon(Icon::refresh);
    m_refresh->setToolTip(QStringLiteral("Menüyü yenile"));
    m_refresh->setAccessibleName(QStringLiteral("Menüyü yenile"));
    m_refresh->setObjectName(QStringLiteral("catalog-refresh"));
    top->addWidget(m_refresh);
    auto* close = new AppIconButton(Icon::close, QStringLiteral("Ürün seçimini kapat"), [this] {
        if (Route* route = enclosingRoute(this))
            route->close();
    });
    close->setAccessibleName(QStringLiteral("Ürün seçimini kapat"));
    top->addWidget(close);
    column->addLayout(top);

    auto* errorHolder = new QWidget();
    auto* errorColumn = new QVBoxLayout(errorHolder);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(errorHolder);
    m_error.emplace(errorColumn);

    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* body = m_body;
    auto* categories = new QWidget();
    auto* categoryColumn = new QVBoxLayout(categories);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    categoryColumn->setSpacing(2);
    categoryColumn->addStretch();
    m_categories.emplace(categoryColumn);
    m_categoryScroll = new QScrollArea();
    m_categoryScroll->setObjectName(QStringLiteral("catalog-categories"));
    m_categoryScroll->setWidgetResizable(true);
    m_categoryScroll->setFrameShape(QFrame::NoFrame);
    m_categoryScroll->setWidget(categories);
    body->addWidget(m_categoryScroll);
    placeCategories();

    auto* products = new QVBoxLayout();
    m_heading = plainLabel(QString(), TextStyle::titleSmall);
    m_heading->setObjectName(QStringLiteral("catalog-heading"));
    products->addWidget(m_heading);
    m_productList = new QWidget();
    auto* productColumn = new QVBoxLayout(m_productList);
    productColumn->setContentsMargins(0, 0, 0, 0);
    productColumn->setSpacing(0);
    m_productsLoader = new VelmoraLoader(32);
    productColumn->addWidget(m_productsLoader, 0, Qt::AlignCenter);
    m_productsEmpty = new EmptyState(QStringLiteral("Ürün bulunamadı."));
    productColumn->addWidget(m_productsEmpty);
    productColumn->addStretch();
    // The products go between the loader and empty state above and the stretch below.
    m_products.emplace(productColumn, 2);
    m_productScroll = new QScrollArea();
    m_productScroll->setObjectName(QStringLiteral("catalog-products"));
    m_productScroll->setWidgetResizable(true);
    m_productScroll->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the row width the same whether or not the filtered list
    // overflows, so the buttons do not shift sideways while typing.
    m_productScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_productScroll->setWidget(m_productList);
    products->addWidget(m_productScroll, 1);
    body->addLayout(products, 1);
    column->addLayout(body, 1);

    m_footer = plainLabel(QString());
    m_footer->setObjectName(QStringLiteral("catalog-count"));
    column->addWidget(m_footer);

    // Two sources are needed: the menu signals new products, loading and errors, the form signals
    // changed quantities.
    connect(&form.menu(), &domain::MenuCatalog::changed, this, [this] { redraw(); });
    connect(&form, &domain::ManualOrderForm::changed, this, [this] { redraw(); });
    redraw();
    // Queued, so the focus request runs after the constructor has returned and openCatalog has
    // passed the dialog on to be shown.
    QMetaObject::invokeMethod(m_searchField->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

QSize ProductCatalogDialog::sizeHint() const
{
    return {880, QWidget::sizeHint().height()};
}

void ProductCatalogDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCategories();
}

// Puts the categories beside the products from 560 wide and above them below that: 559 stacks, 560
// does not. Called on each resize, it returns early unless that limit was crossed.
void ProductCatalogDialog::placeCategories()
{
    // Below this the products would have less room than their names and steppers need.
    constexpr int kSideBySide = 560;
    const bool narrow = width() < kSideBySide;
    const QBoxLayout::Direction direction = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;
    m_body->setDirection(direction);
    if (narrow) {
        // setFixedWidth pins both the minimum and maximum width, so both are released before the
        // strip takes its fixed height. Otherwise it would stay 200 wide when stacked. The other
        // branch releases the height for the same reason.
        m_categoryScroll->setMinimumWidth(0);
        m_categoryScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        m_categoryScroll->setFixedHeight(132);
    } else {
        m_categoryScroll->setMinimumHeight(0);
        m_categoryScroll->setMaximumHeight(QWIDGETSIZE_MAX);
        m_categoryScroll->setFixedWidth(200);
    }
}

void ProductCatalogDialog::setSearch(const QString& text)
{
    m_search = text;
    redraw();
    // Scrolls up after the redraw, since the old position means nothing in a newly filtered list.
    // Redraws caused by the form or menu skip this, so adding a product does not ask for a jump to
    // the top.
    m_productScroll->verticalScrollBar()->setValue(0);
}

// No value means all products. The search text is left as it is, so both filters apply together.
void ProductCatalogDialog::chooseCategory(std::optional<QString> category)
{
    m_category = std::move(category);
    redraw();
    m_productScroll->verticalScrollBar()->setValue(0);
}

// The ids in display order, as the last redraw left them.
QStringList ProductCatalogDialog::listedIds() const
{
    return m_listed;
}

// Rebuilds the whole dialog state from the menu, the form, the search text and the chosen
// category. The search is applied first, the category counts are taken from its matches, and the
// category then narrows the product list.
void ProductCatalogDialog::redraw()
{
    if (!m_form)
        return;
    domain::ManualOrderForm& form = *m_form;
    const domain::MenuCatalog& catalog = form.menu();
    m_refresh->setEnabled(!catalog.loading());
    domain::ManualOrderForm* f = &form;
    m_error->syncText(catalog.products().empty() ? catalog.error() : std::nullopt, [f](const QString& message) { return menuErrorLine(f, message); });
    const QString folded = core::searchKey(m_search);
    // These point into the catalog's list and are meant for this one redraw; the rows take copies
    // of what they keep.
    std::vector<const Json*> matching;
    QStringList categories;
    for (const Json& product : catalog.products()) {
        const QString category = categoryOf(product);
        // Categories are collected before the search test, so one without a match keeps its button
        // and shows (0) instead of vanishing while the user types.
        if (!categories.contains(category))
            categories << category;
        const QString text = core::textAt(product, "name") + QLatin1Char(' ') + category + QLatin1Char(' ') + core::textAt(product, "description");
        if (folded.isEmpty() || core::searchKey(text).contains(folded))
            matching.push_back(&product);
    }
    // If a reload removed the chosen category, everything is shown. m_category itself is kept, so
    // the choice applies again should the category come back.
    const std::optional<QString> chosen = m_category && categories.contains(*m_category) ? m_category : std::nullopt;

    struct Category {
        QString key;
        QString label;
        int count;
        std::optional<QString> value;
    };
    std::vector<Category> shownCategories {{QStringLiteral("ALL"), QStringLiteral("Tümü"), int(matching.size()), std::nullopt}};
    for (const QString& category : categories) {
        // Counts cover the search matches, not the whole menu: with 5 matches, 2 of them in this
        // category, the button ends in (2) and the first one in (5).
        const int count = int(std::count_if(matching.begin(), matching.end(), [&](const Json* p) { return categoryOf(*p) == category; }));
        shownCategories.push_back({category, category, count, category});
    }
    m_categories->sync(
        shownCategories, [](const Category& c) { return c.key; },
        [this](const Category& c) {
            auto* row = new AppButton(
                QString(), [this, value = c.value] { chooseCategory(value); }, ButtonTone::ghost);
            row->setObjectName(QStringLiteral("category-") + c.key);
            row->setFullWidth(true);
            return row;
        },
        [&chosen](AppButton& row, const Category& c) {
            row.setLabel(c.label + QStringLiteral(" (") + QString::number(c.count) + QLatin1Char(')'));
            // Two empty optionals compare equal, which is how the "Tümü" button is highlighted
            // when no category applies.
            row.setTone(chosen == c.value ? ButtonTone::primary : ButtonTone::ghost);
        });

    std::vector<const Json*> listed;
    // Two passes put products on sale first and keep the menu's order within each group: A on
    // sale, B off sale, C on sale are listed as A, C, B.
    for (bool onSale : {true, false}) {
        for (const Json* product : matching) {
            if (chosen && categoryOf(*product) != *chosen)
                continue;
            if (core::flagIs(*product, "active", true) == onSale)
                listed.push_back(product);
        }
    }
    m_heading->setText((chosen ? *chosen : QStringLiteral("Tüm ürünler")) + QStringLiteral(" · %1 ürün").arg(listed.size()));
    // With an empty list exactly one of the two shows: the loader during a load, the empty state
    // otherwise.
    m_productsLoader->setVisible(listed.empty() && catalog.loading());
    m_productsEmpty->setVisible(listed.empty() && !catalog.loading());
    // Refilled by the update callback below, so it has to be emptied first or the ids of earlier
    // redraws would pile up.
    m_listed.clear();
    m_products->sync(
        listed, [](const Json* product) { return productId(*product); },
        [f](const Json* product) {
            return new CatalogProductRow(productId(*product), [f](const Json& chosenProduct, int delta) { f->basketChange(chosenProduct, delta); });
        },
        [&](CatalogProductRow& row, const Json* product) {
            const QString id = productId(*product);
            m_listed << id;
            // The quantity comes from the form on each redraw, and crossing between 0 and 1 is
            // what swaps the add button and the stepper.
            row.setProduct(*product, form.quantityOf(id));
        });
    // The footer takes the form's own item count, so neither search nor category changes it.
    m_footer->setText(QStringLiteral("%1 adet seçildi").arg(form.itemCount()));
}

} // namespace features::manual_orders
