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
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace features::order_site {

namespace {

// The fixed height of one pixel makes the frame a line; its width comes from the layout it is put
// in.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
    return line;
}

/// A product row: a tap outside its switch opens the product dialog.
/// A product of the site's list: picture, name, category, price and its "Sitede göster" switch;
/// opens the product on a click or Enter, and shows a changed product in place.
class ProductRow final : public QWidget {
public:
    // Builds the row with empty texts and no picture; setProduct writes them. The id is fixed for
    // the row's whole life, since it is part of the object names and the callbacks are bound to
    // the same product, so a row must not be reused for another product.
    ProductRow(const QString& id, std::function<void()> onOpen, std::function<void(bool)> onShow, QWidget* parent)
        : QWidget(parent)
        , m_onOpen(std::move(onOpen))
    {
        setCursor(Qt::PointingHandCursor);
        // Lets Tab reach the row, without which keyPressEvent would get no keys. A click opens the
        // product but does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
        setObjectName(QStringLiteral("order-site-product-") + id);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(10);
        m_picture = new widgets::CloudPicture(QSize(40, 40), 8, ui::Icon::image, this);
        line->addWidget(m_picture);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_name = new ui::ElidedLabel(QString(), this);
        m_name->setFont(ui::appFont(14, QFont::Bold));
        texts->addWidget(m_name);
        m_category = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, this);
        texts->addWidget(m_category);
        // The texts take all the spare width, so the price, the switch and the arrow stay together
        // at the row's end.
        line->addLayout(texts, 1);
        m_price = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink, this);
        line->addWidget(m_price);
        m_visible = new widgets::ModelSwitch(QStringLiteral("order-site-visible-") + id, QStringLiteral("Sitede göster"), std::move(onShow), this);
        m_visible->setToolTip(QStringLiteral("Sitede göster"));
        line->addWidget(m_visible);
        line->addWidget(new ui::IconView(ui::Icon::chevronRight, 18, ui::palette::faint, this));
    }

    // Writes only what differs from what the widgets already show, so a refresh that changes
    // nothing leaves the labels alone. The labels themselves serve as the record of the last
    // values; only the picture needs a member of its own for that.
    void setProduct(const Json& product, const std::optional<QString>& pictureAddress, const QString& apiBase, const widgets::PictureSource& source)
    {
        const QString name = core::textAt(product, "name");
        if (accessibleName() != name)
            setAccessibleName(name);
        if (m_name->text() != name)
            m_name->setText(name);
        const QString category = core::textAt(product, "category");
        if (m_category->text() != category)
            m_category->setText(category);
        // A product without a category hides the label, so that no blank line stands under the
        // name.
        m_category->setVisible(!category.isEmpty());
        const QString price = core::money(core::field(product, "priceKurus"));
        if (m_price->text() != price)
            m_price->setText(price);
        const QString switchName = QStringLiteral("Sitede göster: ") + name;
        if (m_visible->accessibleName() != switchName)
            m_visible->setAccessibleName(switchName);
        // Two levels of "none" are kept apart: the outer one means no picture was ever set, the
        // inner one that the product has no picture. On the first call with no address the outer
        // value is empty, so setAddress runs; on a second such call it holds an empty inner value
        // equal to the new one, and the picture is left alone.
        if (!m_pictureAddress || *m_pictureAddress != pictureAddress) {
            m_pictureAddress = pictureAddress;
            m_picture->setAddress(pictureAddress, apiBase, source, 80);
        }
    }
    [[nodiscard]] widgets::ModelSwitch* visibleSwitch() const { return m_visible; }

protected:
    // The release decides, not the press: a press dragged off the row and let go outside its
    // rectangle opens nothing, and neither does another mouse button.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen) {
            // The callback runs from a copy because it may lead to this row being deleted, which
            // would destroy m_onOpen while it is still running. For the same reason no member is
            // touched after the call.
            const auto open = m_onOpen;
            open();
        }
    }
    // Space opens the product as well as the two Enter keys. Returning early leaves the event
    // accepted, so the key does not travel on to the parent; other keys go to the base class.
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
    widgets::CloudPicture* m_picture;
    std::optional<std::optional<QString>> m_pictureAddress; // none until the first picture is set
    ui::ElidedLabel* m_name;
    QLabel* m_category;
    QLabel* m_price;
    widgets::ModelSwitch* m_visible;
};

/// One category of the order list: its number, its name and the arrows that move it.
class CategoryRow final : public QWidget {
public:
    // The index counts from 0 in the object names and from 1 on the screen: index 0 shows "1" and
    // is named with "-0". Both arrows share one callback, where true means up and false means
    // down.
    CategoryRow(int index, std::function<void(bool)> onMove, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("order-site-category-") + QString::number(index));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        line->addWidget(ui::plainLabel(QString::number(index + 1), ui::appFont(13, QFont::DemiBold), ui::palette::muted, this));
        m_name = ui::plainLabel(QString(), ui::appFont(13), ui::palette::ink, this);
        line->addWidget(m_name, 1);
        m_up = new ui::AppIconButton(
            ui::Icon::arrowUp, QStringLiteral("Yukarı"), [onMove] { onMove(true); }, this);
        m_up->setObjectName(QStringLiteral("order-site-category-up-") + QString::number(index));
        m_down = new ui::AppIconButton(
            ui::Icon::arrowDown, QStringLiteral("Aşağı"), [onMove] { onMove(false); }, this);
        m_down->setObjectName(QStringLiteral("order-site-category-down-") + QString::number(index));
        line->addWidget(m_up);
        line->addWidget(m_down);
    }
    // A row stands for a place in the order, so it is given another name when categories move. The
    // arrows' accessible names include the category, since otherwise each row would offer the same
    // two buttons to a screen reader.
    void setCategory(const QString& name)
    {
        if (m_name->text() != name)
            m_name->setText(name);
        if (m_up->accessibleName() != QStringLiteral("Yukarı taşı: ") + name)
            m_up->setAccessibleName(QStringLiteral("Yukarı taşı: ") + name);
        if (m_down->accessibleName() != QStringLiteral("Aşağı taşı: ") + name)
            m_down->setAccessibleName(QStringLiteral("Aşağı taşı: ") + name);
    }
    [[nodiscard]] ui::AppIconButton* up() const { return m_up; }
    [[nodiscard]] ui::AppIconButton* down() const { return m_down; }

private:
    QLabel* m_name;
    ui::AppIconButton* m_up;
    ui::AppIconButton* m_down;
};

// The type is checked before the value is read, so a number or a string under this key counts as
// false instead of making get<bool>() throw. For "hidden" this means that only a real boolean true
// takes a product off the site.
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
    // The lists get a column of their own inside the outer one, so whatever build() adds stays
    // above the error line. The column must exist before build() is called.
    m_column = new QVBoxLayout();
    m_column->setSpacing(4);
    outer->addLayout(m_column);
    build();
    m_error = new OrderSiteErrorLine(domain::orderSiteSection::products, this);
    outer->addWidget(m_error);
}

// Makes the three fixed areas once: the note for an empty menu, the product list and the category
// order. From then on refresh() only shows or hides them and brings their rows up to date; a
// second call would add a second set.
void OrderSiteProductsSection::build()
{
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("order-site-products-empty"));
    auto* row = new QHBoxLayout(m_empty);
    row->setContentsMargins(0, 12, 0, 12);
    row->addStretch(1);
    row->addWidget(new ui::IconView(ui::Icon::inbox, 22, ui::palette::faint, m_empty));
    row->addWidget(ui::plainLabel(QStringLiteral("Velmora menünüzde ürün yok."), ui::appFont(13), ui::palette::muted, m_empty));
    row->addStretch(1);
    m_column->addWidget(m_empty);
    auto* products = new QWidget(this);
    auto* productColumn = new QVBoxLayout(products);
    productColumn->setContentsMargins(0, 0, 0, 0);
    productColumn->setSpacing(4);
    // The row keeper can only be made once its layout exists. refresh() uses it without a check,
    // so it has to be filled here, during construction.
    m_productRows.emplace(productColumn);
    m_column->addWidget(products);
    m_categories = new QWidget(this);
    auto* categoryColumn = new QVBoxLayout(m_categories);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    categoryColumn->setSpacing(4);
    categoryColumn->addWidget(divider(m_categories));
    categoryColumn->addWidget(ui::plainLabel(QStringLiteral("Kategori sırası"), ui::appFont(13, QFont::DemiBold), ui::palette::ink, m_categories));
    // The divider and the heading are already in the column, and the 2 passed here equals their
    // number. Another fixed widget above the rows means looking at this number again.
    m_categoryRows.emplace(categoryColumn, 2);
    m_column->addWidget(m_categories);
}

// Each list is brought up to date with three callbacks: the first gives an item its key, the
// second makes a row for it, the third writes the current values into the row. Texts and enabled
// states belong in the third, because a kept row does not go through the second again.
void OrderSiteProductsSection::refresh()
{
    // Every change of the site (a renamed product, another price, a category moved, a switch
    // saved) shows in place: products are kept by id, categories by their place in the order.
    const Json& s = site();
    const bool enabled = controlsEnabled();
    const std::vector<Json> products = core::rowsAt(s, "products");
    m_empty->setVisible(products.empty());
    // The rows' callbacks run long after this call, so they hold a guarded pointer by value and do
    // nothing once the section is gone.
    const QPointer<OrderSiteProductsSection> self(this);
    QHash<QString, int> seen; // a product listed twice still gets a row of its own
    m_productRows->sync(
        products,
        [&seen](const Json& product) {
            const QString id = core::textAt(product, "productId");
            // A new id starts at 0 and the count goes up after it is read, so three products with
            // the id "p7" get the keys "p7", "p7#1" and "p7#2". The counter is local to one
            // refresh, so the same list gives the same keys the next time.
            const int before = seen[id]++;
            return before == 0 ? id : id + u'#' + QString::number(before);
        },
        [this, self](const Json& product) -> QWidget* {
            // The row gets the plain product id, not the numbered key, so both rows of a product
            // listed twice open and save that same product.
            const QString id = core::textAt(product, "productId");
            return new ProductRow(
                id,
                [self, id] {
                    if (self)
                        self->openProduct(id);
                },
                [self, id](bool show) {
                    if (self) {
                        // The switch says "shown" while the record says "hidden", so the value is
                        // turned round here on its way out and again in setValue below on its way
                        // in. A product with "hidden" true has its switch off.
                        core::fireAndForget(self->model().save(domain::orderSiteSection::products, domain::orderSiteVisibilityChange(id, !show)),
                                            QStringLiteral("order-site visibility"));
                    }
                },
                this);
        },
        [&](QWidget& widget, const Json& product) {
            // The cast holds because the callback above makes nothing but ProductRow for this
            // list; change the two together.
            auto& row = static_cast<ProductRow&>(widget);
            row.setProduct(product, domain::orderSiteImageUrl(m_page.apiBase(), core::textAt(product, "imagePath")), m_page.apiBase(),
                           m_page.pictureSource());
            row.visibleSwitch()->setValue(!isTrue(product, "hidden"));
            row.visibleSwitch()->setEnabled(enabled);
        });

    const QStringList categories = domain::orderSiteCategories(s);
    // The order is only offered when there is something to swap, so a single category hides the
    // whole block.
    const bool ordering = !products.empty() && categories.size() >= 2;
    m_categories->setVisible(ordering);
    // Categories are kept by position: three of them give 0, 1 and 2. Moving one rewrites the
    // names in the rows, while the rows and their arrows stay where they are. Without ordering the
    // list stays empty and the sync gets no positions.
    std::vector<int> positions;
    if (ordering) {
        for (int i = 0; i < categories.size(); ++i)
            positions.push_back(i);
    }
    const int count = int(positions.size());
    m_categoryRows->sync(
        positions, [](int i) { return QString::number(i); },
        [this, self](int i) -> QWidget* {
            return new CategoryRow(
                i,
                [self, i](bool up) {
                    // Only the position is handed over; moveCategory reads the order again when
                    // the arrow is pressed.
                    if (self)
                        self->moveCategory(i, up);
                },
                this);
        },
        [&](QWidget& widget, int i) {
            auto& row = static_cast<CategoryRow&>(widget);
            row.setCategory(categories[i]);
            // The first row cannot go up and the last cannot go down. With three categories, row 2
            // fails the second test, as 2 + 1 is not below 3.
            row.up()->setEnabled(enabled && i > 0);
            row.down()->setEnabled(enabled && i + 1 < count);
        });
    m_error->refresh(model());
}

// Works on the order in the record at the time of the press and starts no write when the move
// changes nothing. It does not touch the rows: they show the new order when refresh() next reads
// the site.
void OrderSiteProductsSection::moveCategory(int index, bool up)
{
    const QStringList categories = domain::orderSiteCategories(site());
    const QStringList moved = domain::movedCategory(categories, index, up);
    if (moved == categories)
        return;
    // The complete new order is sent, not just the one step.
    core::fireAndForget(model().save(domain::orderSiteSection::products, domain::orderSiteCategoryOrderChange(moved)),
                        QStringLiteral("order-site categories"));
}

// Starts the dialog and returns at once. Only the id goes along; the dialog looks the product up
// in the page's record itself.
void OrderSiteProductsSection::openProduct(const QString& productId)
{
    core::fireAndForget(showOrderSiteProduct(QPointer<OrderSitePage>(&m_page), productId), QStringLiteral("order-site product"));
}

// ----- the product dialog --------------------------------------------------------------------------

namespace {

class ProductDialog final : public QWidget {
public:
    // Copies the product out of the page's record, with an empty object in place of a record that
    // is not there yet. The buttons belong to the dialog's frame and arrive later through
    // attach(), which also does the first refresh.
    ProductDialog(OrderSitePage& page, QString productId)
        : m_page(&page)
        , m_productId(std::move(productId))
    {
        setObjectName(QStringLiteral("order-site-product-dialog"));
        m_product = domain::orderSiteProduct(page.model().site().value_or(Json::object()), m_productId);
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
        options.onPick = [self] {
            if (self)
                self->pictureAction(true);
        };
        options.onRemove = [self] {
            if (self)
                self->pictureAction(false);
        };
        m_slot = new SiteImageSlot(std::move(options), this);
        column->addWidget(m_slot);

        ui::AppTextField::Options description;
        description.label = QStringLiteral("Site açıklaması");
        description.optional = true;
        description.maxLines = 3;
        description.minLines = 3;
        description.maxLength = 300;
        // The product's own description is only the hint. The field's value is "siteDescription",
        // so saving an untouched empty field sends an empty text and not the hint.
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
        // The route is looked up when the button is pressed, because the widget is not inside one
        // yet while it is being built. Closing this way gives an empty result, where a successful
        // save gives true.
        m_closeAction = [self] {
            if (ui::Route* route = self ? ui::enclosingRoute(self) : nullptr)
                route->close(std::nullopt);
        };
        m_saveAction = [self] {
            if (self)
                self->save();
        };
    }

    [[nodiscard]] QString title() const { return core::textAt(m_product, "name", QStringLiteral("Ürün")); }

    // The buttons are made without actions, and the refresh here gives them theirs, so attach()
    // must run before the dialog can be used.
    void attach(ui::AppButton* close, ui::AppButton* save)
    {
        m_closeButton = close;
        m_saveButton = save;
        refresh();
    }

    // Draws the dialog from m_product, m_busy and m_errorText, so callers set those first and then
    // call this. While busy, the picture slot and both buttons are off. The description field is
    // left out on purpose of no write here: what the user has typed stays through every refresh.
    void refresh()
    {
        if (!m_page)
            return;
        m_slot->refresh(domain::orderSiteImageUrl(m_page->apiBase(), core::textAt(m_product, "imagePath")), !m_busy);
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

    // Static, with the dialog as a guarded pointer, because the coroutine can outlive the dialog:
    // there is no "this" to use by mistake after the wait. The dialog is marked busy before the
    // wait, so its buttons cannot start a second action meanwhile.
    static QCoro::Task<> runPicture(QPointer<ProductDialog> self, bool pick)
    {
        QPointer<OrderSitePage> page = self->m_page;
        if (!page)
            co_return;
        self->m_busy = true;
        self->m_errorText.clear();
        self->refresh();
        const QString id = self->m_productId;
        const QString section = domain::orderSiteSection::product;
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
        // Either of the two may have been deleted during the wait, and both are needed below: the
        // dialog to be redrawn, the page for the error text.
        if (!self || !page)
            co_return;
        self->m_busy = false;
        // An empty answer leaves the product, and so its picture, as it was. A record replaces the
        // dialog's copy with the same product read from the new site.
        if (site)
            self->m_product = domain::orderSiteProduct(*site, id);
        // No error becomes an empty text, which makes refresh() hide the error label.
        self->m_errorText = page->model().sectionError(section).value_or(QString());
        self->refresh();
    }

    void save() { core::fireAndForget(runSave(QPointer<ProductDialog>(this)), QStringLiteral("order-site product")); }

    // Saves the description with the spaces around it removed, so a field of blanks is sent as
    // empty. Success closes the dialog; failure keeps it open with the typed text and shows the
    // section's error.
    static QCoro::Task<> runSave(QPointer<ProductDialog> self)
    {
        QPointer<OrderSitePage> page = self->m_page;
        if (!page)
            co_return;
        self->m_busy = true;
        self->m_errorText.clear();
        self->refresh();
        const QString text = self->m_description->text().trimmed();
        Json change = domain::orderSiteDescriptionChange(self->m_productId, text);
        const bool saved = co_await page->model().save(domain::orderSiteSection::product, std::move(change));
        if (!self)
            co_return;
        if (saved) {
            // The dialog stays busy while it closes, so neither button can be pressed again on the
            // way out.
            if (ui::Route* route = ui::enclosingRoute(self))
                route->close(QVariant(true));
            co_return;
        }
        self->m_busy = false;
        // The dialog can still be there when the page is not, so the page is checked separately
        // before its model is asked.
        self->m_errorText = page ? page->model().sectionError(domain::orderSiteSection::product).value_or(QString()) : QString();
        self->refresh();
    }

    QPointer<OrderSitePage> m_page;
    QString m_productId;
    // The dialog's own copy of the product. runPicture replaces it from the record it gets back,
    // which is how a new or removed picture reaches the slot.
    Json m_product;
    bool m_busy = false;
    QString m_errorText;
    SiteImageSlot* m_slot;
    ui::AppTextField* m_description;
    ui::WrappedText* m_error;
    // The two buttons live in the frame, not in this widget, so they are held by guarded pointers.
    QPointer<ui::AppButton> m_closeButton;
    QPointer<ui::AppButton> m_saveButton;
    // The actions are kept because a kit button is turned off by losing its action; refresh()
    // needs them at hand to turn the buttons on again.
    std::function<void()> m_closeAction;
    std::function<void()> m_saveAction;
};

} // namespace

// Both parameters are taken by value so that they live in the coroutine until the dialog closes.
// The task ends with the route and does not look at its result; a save has already gone through
// the page's model by then.
QCoro::Task<> showOrderSiteProduct(QPointer<OrderSitePage> page, QString productId)
{
    if (!page)
        co_return;
    auto* content = new ProductDialog(*page, productId);
    auto* frame = new ui::DialogFrame(content->title());
    frame->setObjectName(QStringLiteral("order-site-product-frame"));
    frame->setContent(content);
    // Made without an action and therefore off until attach() supplies one.
    auto* close = new ui::AppButton(QStringLiteral("Kapat"), {}, ui::ButtonTone::secondary);
    close->setObjectName(QStringLiteral("order-site-product-close"));
    auto* save = new ui::AppButton(QStringLiteral("Kaydet"), {});
    save->setObjectName(QStringLiteral("order-site-product-save"));
    frame->addAction(close);
    frame->addAction(save);
    content->attach(close, save);
    // The dialog follows the page's record and busy state while it is open.
    QObject::connect(&page->model(), &domain::OrderSiteModel::changed, content, [content] { content->refresh(); });
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("order-site-product");
    // The 460 is the content's fixed width and must change together with it. To it come 24 on each
    // side and the theme's inset on each side: with an inset of 16, for example, 460 + 48 + 32 =
    // 540.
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
    // Stays empty until the first refresh() fills it, yet already has its place above the error
    // line.
    m_column = new QVBoxLayout();
    m_column->setSpacing(4);
    outer->addLayout(m_column);
    m_error = new OrderSiteErrorLine(domain::orderSiteSection::blocked, this);
    outer->addWidget(m_error);
}

void OrderSiteBlockedSection::refresh()
{
    // The list is made once: each blocked number keeps its row, and an unblocked one takes its row.
    const std::vector<Json> entries = core::rowsAt(site(), "blockedPhones");
    // The label doubles as the sign that the list has been built. m_rows is filled in the same
    // block, so once the label exists the sync below can use it without a check.
    if (!m_none) {
        m_none = ui::plainLabel(QStringLiteral("Engellenen numara yok."), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, this);
        m_none->setObjectName(QStringLiteral("order-site-blocked-empty"));
        m_column->addWidget(m_none);
        auto* rows = new QWidget(this);
        auto* rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        m_rows.emplace(rowColumn);
        m_column->addWidget(rows);
    }
    m_none->setVisible(entries.empty());
    const bool enabled = controlsEnabled();
    const QPointer<OrderSiteBlockedSection> self(this);
    // Repeated ids are numbered as in the product list, so that two entries with one id get two
    // rows.
    QHash<QString, int> seen;
    m_rows->sync(
        entries,
        [&seen](const Json& entry) {
            const QString id = core::textAt(entry, "id");
            const int before = seen[id]++;
            return before == 0 ? id : id + u'#' + QString::number(before);
        },
        [this](const Json& entry) -> QWidget* {
            const QString id = core::textAt(entry, "id");
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("order-site-blocked-") + id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            auto* phone = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(14, QFont::DemiBold)), ui::palette::ink, row);
            phone->setObjectName(QStringLiteral("order-site-blocked-phone"));
            texts->addWidget(phone);
            auto* when = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, row);
            when->setObjectName(QStringLiteral("order-site-blocked-at-") + id);
            texts->addWidget(when);
            line->addLayout(texts, 1);
            // The button starts without an action; the update callback below supplies it,
            // depending on whether the controls are enabled.
            auto* unblock = new ui::AppButton(QStringLiteral("Kaldır"), {}, ui::ButtonTone::ghost, row);
            unblock->setObjectName(QStringLiteral("order-site-unblock-") + id);
            unblock->setButtonSize(ui::ButtonSize::small);
            line->addWidget(unblock);
            return row;
        },
        [&](QWidget& row, const Json& entry) {
            const QString id = core::textAt(entry, "id");
            // The parts of a row are found by the object names given when it was made, so the
            // names must stay the same in both places. The phone label needs no id in its name, as
            // the search covers this row only.
            if (auto* phone = row.findChild<QLabel*>(QStringLiteral("order-site-blocked-phone"))) {
                const QString text = core::textAt(entry, "maskedPhone");
                if (phone->text() != text)
                    phone->setText(text);
            }
            if (auto* when = row.findChild<QLabel*>(QStringLiteral("order-site-blocked-at-") + id)) {
                const QString text = core::dateLabel(core::field(entry, "blockedAt"));
                if (when->text() != text)
                    when->setText(text);
            }
            if (auto* unblock = row.findChild<ui::AppButton*>(QStringLiteral("order-site-unblock-") + id)) {
                // The action carries the entry's id and checks the section first. It does not
                // remove the row itself: the row goes once the record no longer lists the number.
                setButtonEnabled(unblock, enabled, [self, id] {
                    if (self)
                        core::fireAndForget(self->model().removeBlocked(id), QStringLiteral("order-site unblock"));
                });
            }
        });
    m_error->refresh(model());
}

} // namespace features::order_site
