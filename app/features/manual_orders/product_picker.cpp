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
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/customers/customer_widgets_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace features {

using namespace ui;

namespace {

QString productId(const Json& product)
{
    return core::textOf(core::field(product, "id"));
}

QString categoryOf(const Json& product)
{
    const QString category = core::textAt(product, "category").trimmed();
    return category.isEmpty() ? QStringLiteral("Diğer") : category;
}

const Json* findProduct(const core::MenuCatalog& catalog, const QString& id)
{
    for (const Json& product : catalog.products()) {
        if (productId(product) == id)
            return &product;
    }
    return nullptr;
}

QLabel* plainLabel(const QString& text, TextStyle style = TextStyle::bodyMedium)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(style));
    return label;
}

} // namespace

ProductQuantity::ProductQuantity(const Json& product, int quantity, bool enabled, const QString& keyPrefix,
                                 std::function<void(const Json&, int)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    const QString id = productId(product);
    const QString name = core::textAt(product, "name");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* minus = new AppIconButton(Icon::remove, name + QStringLiteral(" azalt"),
                                    enabled ? std::function<void()>([onChanged, product] { onChanged(product, -1); }) : std::function<void()>());
    minus->setObjectName(keyPrefix + QStringLiteral("minus-") + id);
    minus->setAccessibleName(name + QStringLiteral(" azalt"));
    row->addWidget(minus);
    auto* count = plainLabel(QString::number(quantity), TextStyle::titleSmall);
    count->setObjectName(keyPrefix + QStringLiteral("quantity-") + id);
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(24);
    row->addWidget(count);
    const bool canAdd = enabled && quantity < 99 && core::flagIs(product, "active", true);
    auto* plus = new AppIconButton(Icon::add, name + QStringLiteral(" artır"),
                                   canAdd ? std::function<void()>([onChanged, product] { onChanged(product, 1); }) : std::function<void()>());
    plus->setObjectName(keyPrefix + QStringLiteral("plus-") + id);
    plus->setAccessibleName(name + QStringLiteral(" artır"));
    row->addWidget(plus);
}

ProductPicker::ProductPicker(core::ManualOrderForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_open = new AppButton(QString(), [this] { openCatalog(); }, ButtonTone::secondary);
    m_open->setObjectName(QStringLiteral("open-products"));
    m_open->setLeadingIcon(Icon::menuBook);
    m_open->setFullWidth(true);
    column->addWidget(m_open);
    m_body = new QWidget();
    m_lines = new QVBoxLayout(m_body);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    column->addWidget(m_body);
    connect(&form.menu(), &core::MenuCatalog::changed, this, [this] { refresh(); });
    refresh();
}

void ProductPicker::refresh()
{
    const core::MenuCatalog& catalog = m_form.menu();
    const bool enabled = !m_form.submitting;
    const QString label = QStringLiteral("Menüden ürün seç · %1 ürün").arg(catalog.products().size());
    m_open->setLabel(label);
    m_open->setAccessibleName(label);
    m_open->setEnabled(enabled);
    ui::clearLayout(m_lines);
    if (catalog.loading() && catalog.products().empty()) {
        auto* loader = new VelmoraLoader(24);
        m_lines->addWidget(loader, 0, Qt::AlignLeft);
    }
    if (catalog.error() && catalog.products().empty()) {
        core::ManualOrderForm* form = &m_form;
        auto* error = new ErrorLine(*catalog.error(), [form] {
            auto task = form->loadProducts();
            core::fireAndForget(std::move(task), QStringLiteral("menu reload"));
        });
        error->setObjectName(QStringLiteral("products-error"));
        m_lines->addWidget(error);
    }
    if (m_form.quantities.empty())
        return;
    core::ManualOrderForm* form = &m_form;
    const auto step = [form](const Json& product, int delta) { form->basketChange(product, delta); };
    qint64 total = 0;
    int count = 0;
    for (const auto& [id, quantity] : m_form.quantities) {
        const Json* product = findProduct(catalog, id);
        const Json shown = product ? *product : Json {{"id", core::toStd(id)}, {"name", "Ürün kullanılamıyor"}, {"active", false}};
        const auto price = m_form.unitPrices.find(id);
        const qint64 amount = qint64(quantity) * (price == m_form.unitPrices.end() ? 0 : price->second);
        total += amount;
        count += quantity;
        auto* line = new QWidget();
        line->setObjectName(QStringLiteral("basket-line-") + id);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = new ElidedLabel(product ? core::textAt(*product, "name") : QStringLiteral("Ürün kullanılamıyor"));
        row->addWidget(name, 1);
        row->addWidget(new ProductQuantity(shown, quantity, enabled, QStringLiteral("basket-"), step));
        auto* money = plainLabel(core::moneyOf(amount));
        money->setMinimumWidth(90);
        money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(money);
        m_lines->addWidget(line);
    }
    auto* sum = new QWidget();
    sum->setObjectName(QStringLiteral("basket-summary"));
    auto* sumRow = new QHBoxLayout(sum);
    sumRow->setContentsMargins(0, 4, 0, 0);
    sumRow->addWidget(plainLabel(QStringLiteral("Sepet · %1 Adet").arg(count), TextStyle::titleSmall), 1);
    sumRow->addWidget(plainLabel(core::moneyOf(total), TextStyle::titleSmall));
    m_lines->addWidget(sum);
}

void ProductPicker::openCatalog()
{
    auto* frame = new DialogFrame(QStringLiteral("Menüden Ürün Seç"));
    frame->setObjectName(QStringLiteral("product-catalog"));
    auto* body = new ProductCatalogDialog(m_form);
    frame->setContent(body);
    auto* done = new AppButton(QStringLiteral("Seçimi tamamla"), [body] {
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
    options.maxWidth = 880 + 2 * currentTheme().dialogInset;
    openModal(this, frame, std::move(options));
}

ProductCatalogDialog::ProductCatalogDialog(core::ManualOrderForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(&form)
{
    setObjectName(QStringLiteral("product-catalog-body"));
    const QScreen* screen = QGuiApplication::primaryScreen();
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
    m_refresh = new AppButton(QString(), [this] {
        if (m_form) {
            auto task = m_form->loadProducts();
            core::fireAndForget(std::move(task), QStringLiteral("menu reload"));
        }
    }, ButtonTone::ghost);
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

    m_error = new QWidget();
    m_errorColumn = new QVBoxLayout(m_error);
    m_errorColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_error);

    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* body = m_body;
    auto* categories = new QWidget();
    m_categories = new QVBoxLayout(categories);
    m_categories->setContentsMargins(0, 0, 0, 0);
    m_categories->setSpacing(2);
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
    m_products = new QVBoxLayout(m_productList);
    m_products->setContentsMargins(0, 0, 0, 0);
    m_products->setSpacing(0);
    m_productScroll = new QScrollArea();
    m_productScroll->setObjectName(QStringLiteral("catalog-products"));
    m_productScroll->setWidgetResizable(true);
    m_productScroll->setFrameShape(QFrame::NoFrame);
    m_productScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_productScroll->setWidget(m_productList);
    products->addWidget(m_productScroll, 1);
    body->addLayout(products, 1);
    column->addLayout(body, 1);

    m_footer = plainLabel(QString());
    m_footer->setObjectName(QStringLiteral("catalog-count"));
    column->addWidget(m_footer);

    connect(&form.menu(), &core::MenuCatalog::changed, this, [this] { redraw(); });
    connect(&form, &core::ManualOrderForm::changed, this, [this] { redraw(); });
    redraw();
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
    m_productScroll->verticalScrollBar()->setValue(0);
}

void ProductCatalogDialog::chooseCategory(std::optional<QString> category)
{
    m_category = std::move(category);
    redraw();
    m_productScroll->verticalScrollBar()->setValue(0);
}

QStringList ProductCatalogDialog::listedIds() const
{
    return m_listed;
}

void ProductCatalogDialog::redraw()
{
    if (!m_form)
        return;
    core::ManualOrderForm& form = *m_form;
    const core::MenuCatalog& catalog = form.menu();
    m_refresh->setEnabled(!catalog.loading());
    ui::clearLayout(m_errorColumn);
    if (catalog.error() && catalog.products().empty()) {
        core::ManualOrderForm* f = &form;
        m_errorColumn->addWidget(new ErrorLine(*catalog.error(), [f] {
            auto task = f->loadProducts();
            core::fireAndForget(std::move(task), QStringLiteral("menu reload"));
        }));
    }
    const QString folded = core::searchKey(m_search);
    std::vector<const Json*> matching;
    QStringList categories;
    for (const Json& product : catalog.products()) {
        const QString category = categoryOf(product);
        if (!categories.contains(category))
            categories << category;
        const QString text = core::textAt(product, "name") + QLatin1Char(' ') + category + QLatin1Char(' ') + core::textAt(product, "description");
        if (folded.isEmpty() || core::searchKey(text).contains(folded))
            matching.push_back(&product);
    }
    const std::optional<QString> chosen = m_category && categories.contains(*m_category) ? m_category : std::nullopt;

    ui::clearLayout(m_categories);
    const auto addCategory = [&](const QString& key, const QString& label, int count, bool selected, std::optional<QString> value) {
        auto* row = new AppButton(label + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'),
                                  [this, value] { chooseCategory(value); }, selected ? ButtonTone::primary : ButtonTone::ghost);
        row->setObjectName(QStringLiteral("category-") + key);
        row->setFullWidth(true);
        m_categories->addWidget(row);
    };
    addCategory(QStringLiteral("ALL"), QStringLiteral("Tümü"), int(matching.size()), !chosen, std::nullopt);
    for (const QString& category : categories) {
        const int count = int(std::count_if(matching.begin(), matching.end(), [&](const Json* p) { return categoryOf(*p) == category; }));
        addCategory(category, category, count, chosen == category, category);
    }
    m_categories->addStretch();

    std::vector<const Json*> listed;
    for (bool onSale : {true, false}) {
        for (const Json* product : matching) {
            if (chosen && categoryOf(*product) != *chosen)
                continue;
            if (core::flagIs(*product, "active", true) == onSale)
                listed.push_back(product);
        }
    }
    m_heading->setText((chosen ? *chosen : QStringLiteral("Tüm ürünler")) + QStringLiteral(" · %1 ürün").arg(listed.size()));
    m_listed.clear();
    ui::clearLayout(m_products);
    core::ManualOrderForm* f = &form;
    const auto step = [f](const Json& product, int delta) { f->basketChange(product, delta); };
    if (listed.empty()) {
        if (catalog.loading())
            m_products->addWidget(new VelmoraLoader(32), 0, Qt::AlignCenter);
        else
            m_products->addWidget(new EmptyState(QStringLiteral("Ürün bulunamadı.")));
    }
    for (const Json* product : listed) {
        const QString id = productId(*product);
        m_listed << id;
        const bool onSale = core::flagIs(*product, "active", true);
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("catalog-") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = new ElidedLabel(core::textAt(*product, "name"));
        name->setFont(appFont(TextStyle::titleSmall));
        if (!onSale)
            name->setColour(palette::faint);
        texts->addWidget(name);
        auto* sub = new ElidedLabel(categoryOf(*product) + QStringLiteral(" · ") + core::moneyOf(core::integer(core::field(*product, "priceKurus"), 0))
                                    + (onSale ? QString() : QStringLiteral(" · Satışa kapalı")));
        sub->setColour(palette::muted);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        const int quantity = form.quantityOf(id);
        if (quantity > 0) {
            line->addWidget(new ProductQuantity(*product, quantity, true, QString(), step));
        } else {
            const QString tip = onSale ? core::textAt(*product, "name") + QStringLiteral(" ekle") : QStringLiteral("Satışa kapalı");
            const Json copy = *product;
            auto* add = new AppIconButton(Icon::add, tip, onSale ? std::function<void()>([step, copy] { step(copy, 1); }) : std::function<void()>());
            add->setObjectName(QStringLiteral("add-") + id);
            add->setAccessibleName(tip);
            line->addWidget(add);
        }
        m_products->addWidget(row);
    }
    m_products->addStretch();
    m_footer->setText(QStringLiteral("%1 adet seçildi").arg(form.itemCount()));
}

} // namespace features
