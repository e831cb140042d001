// The products section ("Ürünler") with its product dialog, and the blocked-phones section
// ("Engellenen numaralar").

#include "base/async.h"
#include "base/format.h"
#include "base/money.h"
#include "domain/order_site/order_site_model.h"
#include "domain/order_site/order_site_record.h"
#include "features/order_site/order_site_page.h"
#include "features/order_site/order_site_sections.h"
#include "features/order_site/site_image_slot.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/cloud_picture.h"
#include "widgets/model_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace features {

namespace {

void clearColumn(QVBoxLayout* column)
{
    ui::clearLayout(column);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
    return line;
}

/// A product row: a tap outside its switch opens the product dialog.
class ProductRow final : public QWidget {
public:
    ProductRow(std::function<void()> onOpen, QWidget* parent)
        : QWidget(parent)
        , m_onOpen(std::move(onOpen))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen) {
            const auto open = m_onOpen;
            open();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onOpen) {
            const auto open = m_onOpen;
            open();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onOpen;
};

bool isTrue(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

// ----- products ------------------------------------------------------------------------------------

OrderSiteProductsSection::OrderSiteProductsSection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    setObjectName(QStringLiteral("order-site-products"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    m_column = new QVBoxLayout();
    m_column->setSpacing(4);
    outer->addLayout(m_column);
    m_error = new OrderSiteErrorLine(core::orderSiteSection::products, this);
    outer->addWidget(m_error);
}

void OrderSiteProductsSection::refresh()
{
    const Json& s = site();
    // The rows are rebuilt only when what they show changes; switches follow in place.
    Json shape = Json::array();
    for (const Json& product : core::rowsAt(s, "products")) {
        shape.push_back({product.value("productId", Json()), product.value("name", Json()), product.value("category", Json()),
                         product.value("priceKurus", Json()), product.value("imagePath", Json())});
    }
    shape.push_back(core::field(s, "categories"));
    const QString structure = QString::fromStdString(shape.dump());
    if (structure != m_structure) {
        m_structure = structure;
        rebuild();
    }
    const bool enabled = controlsEnabled();
    for (const Json& product : core::rowsAt(s, "products")) {
        const auto it = m_switches.find(core::textAt(product, "productId"));
        if (it == m_switches.end())
            continue;
        it->second->setValue(!isTrue(product, "hidden"));
        it->second->setEnabled(enabled);
    }
    for (std::size_t i = 0; i < m_arrows.size(); ++i) {
        m_arrows[i].first->setEnabled(enabled && i > 0);
        m_arrows[i].second->setEnabled(enabled && i + 1 < m_arrows.size());
    }
    m_error->refresh(model());
}

void OrderSiteProductsSection::rebuild()
{
    clearColumn(m_column);
    m_switches.clear();
    m_arrows.clear();
    const Json& s = site();
    const std::vector<Json> products = core::rowsAt(s, "products");
    const QPointer<OrderSiteProductsSection> self(this);
    if (products.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("order-site-products-empty"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 12, 0, 12);
        row->addStretch(1);
        row->addWidget(new ui::IconView(ui::Icon::inbox, 22, ui::palette::faint, empty));
        row->addWidget(ui::plainLabel(QStringLiteral("Velmora menünüzde ürün yok."), ui::appFont(13), ui::palette::muted, empty));
        row->addStretch(1);
        m_column->addWidget(empty);
        return;
    }
    for (const Json& product : products) {
        const QString id = core::textAt(product, "productId");
        auto* row = new ProductRow([self, id] {
            if (self)
                self->openProduct(id);
        }, this);
        row->setObjectName(QStringLiteral("order-site-product-") + id);
        row->setAccessibleName(core::textAt(product, "name"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(10);
        auto* picture = new ui::CloudPicture(QSize(40, 40), 8, ui::Icon::image, row);
        picture->setAddress(core::orderSiteImageUrl(m_page.apiBase(), core::textAt(product, "imagePath")), m_page.apiBase(),
                            m_page.pictureSource(), 80);
        line->addWidget(picture);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = new ui::ElidedLabel(core::textAt(product, "name"), row);
        name->setFont(ui::appFont(14, QFont::Bold));
        texts->addWidget(name);
        const QString category = core::textAt(product, "category");
        if (!category.isEmpty())
            texts->addWidget(ui::plainLabel(category, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, row));
        line->addLayout(texts, 1);
        auto* price = ui::plainLabel(core::money(core::field(product, "priceKurus")), ui::appFont(13, QFont::DemiBold), ui::palette::ink, row);
        line->addWidget(price);
        auto* visible = new ui::ModelSwitch(QStringLiteral("order-site-visible-") + id, QStringLiteral("Sitede göster"), [self, id](bool show) {
            if (self) {
                core::fireAndForget(self->model().save(core::orderSiteSection::products, core::orderSiteVisibilityChange(id, !show)),
                                    QStringLiteral("order-site visibility"));
            }
        }, row);
        visible->setToolTip(QStringLiteral("Sitede göster"));
        visible->setAccessibleName(QStringLiteral("Sitede göster: ") + core::textAt(product, "name"));
        line->addWidget(visible);
        line->addWidget(new ui::IconView(ui::Icon::chevronRight, 18, ui::palette::faint, row));
        m_switches[id] = visible;
        m_column->addWidget(row);
    }

    const QStringList categories = core::orderSiteCategories(s);
    if (categories.size() < 2)
        return;
    m_column->addWidget(divider(this));
    m_column->addWidget(ui::plainLabel(QStringLiteral("Kategori sırası"), ui::appFont(13, QFont::DemiBold), ui::palette::ink, this));
    for (int i = 0; i < categories.size(); ++i) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("order-site-category-") + QString::number(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        line->addWidget(ui::plainLabel(QString::number(i + 1), ui::appFont(13, QFont::DemiBold), ui::palette::muted, row));
        line->addWidget(ui::plainLabel(categories[i], ui::appFont(13), ui::palette::ink, row), 1);
        auto* up = new ui::AppIconButton(ui::Icon::arrowUp, QStringLiteral("Yukarı"), [self, i] { if (self) self->moveCategory(i, true); }, row);
        up->setObjectName(QStringLiteral("order-site-category-up-") + QString::number(i));
        up->setAccessibleName(QStringLiteral("Yukarı taşı: ") + categories[i]);
        auto* down = new ui::AppIconButton(ui::Icon::arrowDown, QStringLiteral("Aşağı"), [self, i] { if (self) self->moveCategory(i, false); },
                                           row);
        down->setObjectName(QStringLiteral("order-site-category-down-") + QString::number(i));
        down->setAccessibleName(QStringLiteral("Aşağı taşı: ") + categories[i]);
        line->addWidget(up);
        line->addWidget(down);
        m_arrows.emplace_back(up, down);
        m_column->addWidget(row);
    }
}

void OrderSiteProductsSection::moveCategory(int index, bool up)
{
    const QStringList categories = core::orderSiteCategories(site());
    const QStringList moved = core::movedCategory(categories, index, up);
    if (moved == categories)
        return;
    core::fireAndForget(model().save(core::orderSiteSection::products, core::orderSiteCategoryOrderChange(moved)),
                        QStringLiteral("order-site categories"));
}

void OrderSiteProductsSection::openProduct(const QString& productId)
{
    core::fireAndForget(showOrderSiteProduct(QPointer<OrderSitePage>(&m_page), productId), QStringLiteral("order-site product"));
}

// ----- the product dialog --------------------------------------------------------------------------

namespace {

class ProductDialog final : public QWidget {
public:
    ProductDialog(OrderSitePage& page, QString productId)
        : m_page(&page)
        , m_productId(std::move(productId))
    {
        setObjectName(QStringLiteral("order-site-product-dialog"));
        m_product = core::orderSiteProduct(page.model().site().value_or(Json::object()), m_productId);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        setFixedWidth(460);
        const QPointer<ProductDialog> self(this);
        SiteImageSlot::Options options;
        options.caption = QStringLiteral("Fotoğraf");
        options.name = QStringLiteral("product");
        options.preview = QSize(96, 96);
        options.source = page.pictureSource();
        options.apiBase = page.apiBase();
        options.onPick = [self] { if (self) self->pictureAction(true); };
        options.onRemove = [self] { if (self) self->pictureAction(false); };
        m_slot = new SiteImageSlot(std::move(options), this);
        column->addWidget(m_slot);

        ui::AppTextField::Options description;
        description.label = QStringLiteral("Site açıklaması");
        description.optional = true;
        description.maxLines = 3;
        description.minLines = 3;
        description.maxLength = 300;
        description.hint = core::textAt(m_product, "description");
        description.initialValue = core::textAt(m_product, "siteDescription");
        description.fieldKey = QStringLiteral("order-site-product-description");
        m_description = new ui::AppTextField(description, this);
        m_description->editor()->setAccessibleName(QStringLiteral("Site açıklaması"));
        column->addWidget(m_description);
        m_error = new ui::WrappedText(QString(), 3, this);
        m_error->setColour(ui::palette::danger);
        m_error->setObjectName(QStringLiteral("order-site-product-error"));
        column->addWidget(m_error);
        m_closeAction = [self] {
            if (ui::Route* route = self ? ui::enclosingRoute(self) : nullptr)
                route->close(std::nullopt);
        };
        m_saveAction = [self] { if (self) self->save(); };
    }

    [[nodiscard]] QString title() const { return core::textAt(m_product, "name", QStringLiteral("Ürün")); }

    void attach(ui::AppButton* close, ui::AppButton* save)
    {
        m_closeButton = close;
        m_saveButton = save;
        refresh();
    }

    void refresh()
    {
        if (!m_page)
            return;
        m_slot->refresh(core::orderSiteImageUrl(m_page->apiBase(), core::textAt(m_product, "imagePath")), !m_busy);
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        setButtonEnabled(m_closeButton, !m_busy, m_closeAction);
        setButtonLoading(m_saveButton, m_busy);
        setButtonEnabled(m_saveButton, !m_busy, m_saveAction);
    }

private:
    void pictureAction(bool pick)
    {
        core::fireAndForget(runPicture(QPointer<ProductDialog>(this), pick), QStringLiteral("order-site product picture"));
    }

    static QCoro::Task<> runPicture(QPointer<ProductDialog> self, bool pick)
    {
        QPointer<OrderSitePage> page = self->m_page;
        if (!page)
            co_return;
        self->m_busy = true;
        self->m_errorText.clear();
        self->refresh();
        const QString id = self->m_productId;
        const QString section = core::orderSiteSection::product;
        // Each branch awaits a named task: a conditional expression of two awaited temporaries
        // left the answer unusable once the picture was removed.
        std::optional<Json> site;
        if (pick) {
            auto uploading = page->uploadImage(section, QStringLiteral("PRODUCT"), id);
            site = co_await std::move(uploading);
        } else {
            auto removing = page->removeImage(section, QStringLiteral("PRODUCT"), id);
            site = co_await std::move(removing);
        }
        if (!self || !page)
            co_return;
        self->m_busy = false;
        if (site)
            self->m_product = core::orderSiteProduct(*site, id);
        self->m_errorText = page->model().sectionError(section).value_or(QString());
        self->refresh();
    }

    void save()
    {
        core::fireAndForget(runSave(QPointer<ProductDialog>(this)), QStringLiteral("order-site product"));
    }

    static QCoro::Task<> runSave(QPointer<ProductDialog> self)
    {
        QPointer<OrderSitePage> page = self->m_page;
        if (!page)
            co_return;
        self->m_busy = true;
        self->m_errorText.clear();
        self->refresh();
        const QString text = self->m_description->text().trimmed();
        Json change = core::orderSiteDescriptionChange(self->m_productId, text);
        const bool saved = co_await page->model().save(core::orderSiteSection::product, std::move(change));
        if (!self)
            co_return;
        if (saved) {
            if (ui::Route* route = ui::enclosingRoute(self))
                route->close(QVariant(true));
            co_return;
        }
        self->m_busy = false;
        self->m_errorText = page ? page->model().sectionError(core::orderSiteSection::product).value_or(QString()) : QString();
        self->refresh();
    }

    QPointer<OrderSitePage> m_page;
    QString m_productId;
    Json m_product;
    bool m_busy = false;
    QString m_errorText;
    SiteImageSlot* m_slot;
    ui::AppTextField* m_description;
    ui::WrappedText* m_error;
    QPointer<ui::AppButton> m_closeButton;
    QPointer<ui::AppButton> m_saveButton;
    std::function<void()> m_closeAction;
    std::function<void()> m_saveAction;
};

} // namespace

QCoro::Task<> showOrderSiteProduct(QPointer<OrderSitePage> page, QString productId)
{
    if (!page)
        co_return;
    auto* content = new ProductDialog(*page, productId);
    auto* frame = new ui::DialogFrame(content->title());
    frame->setObjectName(QStringLiteral("order-site-product-frame"));
    frame->setContent(content);
    auto* close = new ui::AppButton(QStringLiteral("Kapat"), {}, ui::ButtonTone::secondary);
    close->setObjectName(QStringLiteral("order-site-product-close"));
    auto* save = new ui::AppButton(QStringLiteral("Kaydet"), {});
    save->setObjectName(QStringLiteral("order-site-product-save"));
    frame->addAction(close);
    frame->addAction(save);
    content->attach(close, save);
    // The dialog follows the page's record and busy state while it is open.
    QObject::connect(&page->model(), &core::OrderSiteModel::changed, content, [content] { content->refresh(); });
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("order-site-product");
    options.maxWidth = 460 + 2 * 24 + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(page.data(), frame, std::move(options));
    co_await route->result();
}

// ----- blocked phones ------------------------------------------------------------------------------

OrderSiteBlockedSection::OrderSiteBlockedSection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    setObjectName(QStringLiteral("order-site-blocked"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    m_column = new QVBoxLayout();
    m_column->setSpacing(4);
    outer->addLayout(m_column);
    m_error = new OrderSiteErrorLine(core::orderSiteSection::blocked, this);
    outer->addWidget(m_error);
}

void OrderSiteBlockedSection::refresh()
{
    const std::vector<Json> entries = core::rowsAt(site(), "blockedPhones");
    Json shape = Json::array();
    for (const Json& entry : entries)
        shape.push_back({entry.value("id", Json()), entry.value("maskedPhone", Json()), entry.value("blockedAt", Json())});
    const QString structure = QString::fromStdString(shape.dump());
    if (structure != m_structure) {
        m_structure = structure;
        clearColumn(m_column);
        m_unblock.clear();
        if (entries.empty()) {
            auto* none = ui::plainLabel(QStringLiteral("Engellenen numara yok."), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, this);
            none->setObjectName(QStringLiteral("order-site-blocked-empty"));
            m_column->addWidget(none);
        }
        const QPointer<OrderSiteBlockedSection> self(this);
        for (const Json& entry : entries) {
            const QString id = core::textAt(entry, "id");
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("order-site-blocked-") + id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            const QFont figures = ui::tabularFigures(ui::appFont(14, QFont::DemiBold));
            texts->addWidget(ui::plainLabel(core::textAt(entry, "maskedPhone"), figures, ui::palette::ink, row));
            auto* when = ui::plainLabel(core::dateLabel(core::field(entry, "blockedAt")), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, row);
            when->setObjectName(QStringLiteral("order-site-blocked-at-") + id);
            texts->addWidget(when);
            line->addLayout(texts, 1);
            auto* unblock = new ui::AppButton(QStringLiteral("Kaldır"), {}, ui::ButtonTone::ghost, row);
            unblock->setObjectName(QStringLiteral("order-site-unblock-") + id);
            unblock->setButtonSize(ui::ButtonSize::small);
            line->addWidget(unblock);
            m_unblock.emplace_back(id, unblock);
            m_column->addWidget(row);
        }
    }
    const bool enabled = controlsEnabled();
    const QPointer<OrderSiteBlockedSection> self(this);
    for (const auto& [id, button] : m_unblock) {
        const QString entryId = id;
        setButtonEnabled(button, enabled, [self, entryId] {
            if (self)
                core::fireAndForget(self->model().removeBlocked(entryId), QStringLiteral("order-site unblock"));
        });
    }
    m_error->refresh(model());
}

} // namespace features
