#pragma once

// The product picker and browser of the check screen: a search field, the quick row of pinned
// and best-selling products, the category chips or rail, and the products of the chosen category
// or of the search, with their unsent counts and sold-out marks. Neither form sends commands: a
// tap calls the owner's `addProduct`, a long press (or a right click) its `addWithOptions`.
//
// The product lists are item views painted by one delegate, so a menu of thousands of products
// filters on every keystroke without building a widget per product. Each row still carries its
// element key ("picker-product-<id>", "product-<id>") and its screen-reader text as item data.

#include "pos/models/catalog.h"
#include "ui/icons.h"
#include "ui/keyed_rows.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppSearchField;
class IconView;
class CountBadge;
class ElidedLabel;
} // namespace ui

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {

class PosChoiceChip;

/// The catalog of one page or browser, rebuilt only when the store's menu list or configuration
/// is replaced (not on sold-out marks or check changes).
class PosCatalogCache final {
public:
    [[nodiscard]] const PosCatalog& of(const client::PosStore* store);
    /// How many times a catalog was built (for tests of the rebuild rule).
    [[nodiscard]] int builds() const { return m_builds; }

private:
    const void* m_products = nullptr;
    const void* m_productSettings = nullptr;
    const void* m_categorySettings = nullptr;
    bool m_hadConfig = false;
    bool m_built = false;
    int m_builds = 0;
    PosCatalog m_catalog;
};

/// What the check screen hands the picker and browser.
struct ProductActions {
    /// Unsent, not voided units of the product on the check.
    std::function<qint64(const QString& productId)> productCount;
    std::function<void(const PosMenuProduct&)> addProduct;
    std::function<void(const PosMenuProduct&)> addWithOptions;
};

/// The screen-reader text of a product: "Ayran, 25,00 TL" or "Ayran, stokta yok", with
/// ", 2 adet" when `count` is given and at least 1.
[[nodiscard]] QString productAccessibleText(const PosMenuProduct& product, bool soldOut, std::optional<qint64> count = std::nullopt);

/// The rows of a product list: product, sold-out flag and unsent count per row.
class ProductListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, CountKeyRole, ProductIdRole, SoldOutRole, CountRole, PriceRole };
    /// `keyPrefix` "picker-product-" (page rows) or "product-" (browser tiles).
    explicit ProductListModel(QString keyPrefix, QString countKeyPrefix, QObject* parent = nullptr);
    /// Replaces the rows; a list of the same products only refreshes marks and counts.
    void setProducts(QList<PosMenuProduct> products, std::function<bool(const QString&)> soldOut, std::function<qint64(const QString&)> count);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const PosMenuProduct& productAt(int row) const { return m_rows[row].product; }
    /// The row with that element key, or -1.
    [[nodiscard]] int rowOfKey(const QString& key) const;
    [[nodiscard]] int resets() const { return m_resets; }

private:
    struct Row {
        PosMenuProduct product;
        bool soldOut = false;
        qint64 count = 0;
    };
    QString m_keyPrefix;
    QString m_countKeyPrefix;
    QList<Row> m_rows;
    int m_resets = 0;
};

/// The item view of a product list (rows on the page, a grid of tiles in the browser).
class ProductListView final : public QListView {
    Q_OBJECT
public:
    enum class Look { rows, tiles };
    ProductListView(Look look, ProductListModel* model, QWidget* parent = nullptr);
    void setOnTap(std::function<void(const PosMenuProduct&)> onTap) { m_onTap = std::move(onTap); }
    void setOnLongPress(std::function<void(const PosMenuProduct&)> onLongPress) { m_onLongPress = std::move(onLongPress); }
    [[nodiscard]] Look look() const { return m_look; }
    [[nodiscard]] ProductListModel* productModel() const { return m_model; }
    /// Acts on the row as a tap or a long press would (sold-out rows do nothing).
    void tapRow(int row);
    void longPressRow(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Look m_look;
    ProductListModel* m_model;
    std::function<void(const PosMenuProduct&)> m_onTap;
    std::function<void(const PosMenuProduct&)> m_onLongPress;
    QPersistentModelIndex m_pressed;
    bool m_longPressed = false;
    QObject* m_pressTimer = nullptr;
};

/// The quick row ("quick-products"): "Sık satılanlar" over one scrolling line of chips
/// ("quick-product-<id>"), hidden when there is nothing to show. Starts a refresh of the store's
/// best sellers when made and updates itself when it completes.
class QuickProductsRow final : public QWidget {
    Q_OBJECT
public:
    QuickProductsRow(client::PosStore* store, std::function<const PosCatalog&()> catalog, ProductActions actions, QWidget* parent = nullptr);
    /// Recomputes the row from the store (structure only when the products changed).
    void refresh();
    [[nodiscard]] QStringList shownIds() const { return m_chips->keys(); }

private:
    QPointer<client::PosStore> m_store;
    std::function<const PosCatalog&()> m_catalog;
    ProductActions m_actions;
    std::optional<ui::KeyedRows<QAbstractButton>> m_chips;
};

/// The categories to choose from, kept by name: a scrolling line of chips ("category-chips") or
/// the vertical rail of the wide browser ("category-rail"), each entry "category-<name>". An entry
/// is made when its name appears, moved when the order changes and dropped when its name goes, so
/// a renamed or added category leaves the others' entries (and the focus on one) alone; a choice
/// calls `onChoose` once and the owner answers with the selection to show.
class CategoryStrip final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { chips, rail };
    CategoryStrip(Shape shape, std::function<void(const QString&)> onChoose, QWidget* parent = nullptr);
    void setCategories(const QStringList& names, const std::optional<QString>& selected);
    /// The entry shown as chosen, if any: read from the entries, which hold the one mark.
    [[nodiscard]] std::optional<QString> selected() const;

private:
    [[nodiscard]] QAbstractButton* makeEntry(const QString& name);
    void mark(QAbstractButton& entry, bool selected) const;
    [[nodiscard]] bool marked(const QAbstractButton& entry) const;

    Shape m_shape;
    std::function<void(const QString&)> m_onChoose;
    std::optional<ui::KeyedRows<QAbstractButton>> m_entries;
};

/// A tappable row at least 56 high: icon, title (one line), subtitle when not empty, trailing
/// element when given. Used by the move, merge and course sheets and the table plan.
class PickerRow final : public QAbstractButton {
    Q_OBJECT
public:
    PickerRow(const QString& title, const QString& subtitle, QWidget* trailing, ui::Icon icon, std::function<void()> onTap,
              QWidget* parent = nullptr);
    /// New texts for a row kept in place.
    void setTexts(const QString& title, const QString& subtitle);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
    ui::ElidedLabel* m_title;
    ui::ElidedLabel* m_subtitle;
};

/// The search, category and list state shared by the page and the browser.
class ProductFinder final {
public:
    void setSearch(const QString& text) { m_search = text; }
    [[nodiscard]] const QString& search() const { return m_search; }
    [[nodiscard]] bool searching() const { return !m_search.trimmed().isEmpty(); }
    void select(const std::optional<QString>& category) { m_selected = category; }
    [[nodiscard]] const std::optional<QString>& selected() const { return m_selected; }
    /// Keeps the selection valid for the catalog (the first category when none or gone).
    void settle(const PosCatalog& catalog);
    /// The search result while searching, else the selected category's products.
    [[nodiscard]] QList<PosMenuProduct> visible(const PosCatalog& catalog) const;
    /// The text of an empty list.
    [[nodiscard]] QString emptyText() const;

private:
    QString m_search;
    std::optional<QString> m_selected;
};

/// The full-screen product picker pushed by the check screen ("pos-product-picker"). The fire
/// action completes with true when the send command ran; the page then closes.
class ProductPickerPage final : public QWidget {
    Q_OBJECT
public:
    ProductPickerPage(client::PosStore* store, QString title, ProductActions actions, std::function<qint64()> unsentCount,
                      std::function<QCoro::Task<bool>()> fire, QWidget* parent = nullptr);
    ~ProductPickerPage() override;
    /// Updates everything from the store (the page calls it on every store change).
    void refresh();
    [[nodiscard]] ProductListView* list() const { return m_list; }
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }
    [[nodiscard]] const ProductFinder& finder() const { return m_finder; }
    [[nodiscard]] int catalogBuilds() const { return m_cache.builds(); }

private:
    void close();
    void onFire();
    static QCoro::Task<void> runFire(QPointer<ProductPickerPage> self, std::function<QCoro::Task<bool>()> fire);

    QPointer<client::PosStore> m_store;
    ProductActions m_actions;
    std::function<qint64()> m_unsentCount;
    std::function<QCoro::Task<bool>()> m_fire;
    PosCatalogCache m_cache;
    ProductFinder m_finder;
    bool m_firing = false;
    ui::AppSearchField* m_search;
    QuickProductsRow* m_quick;
    CategoryStrip* m_chips;
    ProductListModel* m_model;
    ProductListView* m_list;
    QWidget* m_empty;
    QLabel* m_emptyText;
    ui::AppButton* m_done;
    ui::AppButton* m_send;
};

/// The product grid beside the check on wider layouts; with `wide` a category rail at the left.
class ProductBrowser final : public QWidget {
    Q_OBJECT
public:
    ProductBrowser(client::PosStore* store, bool wide, ProductActions actions, QWidget* parent = nullptr);
    void refresh();
    [[nodiscard]] ProductListView* grid() const { return m_grid; }
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }
    [[nodiscard]] const ProductFinder& finder() const { return m_finder; }

private:
    void chooseFromRail(const QString& name);

    QPointer<client::PosStore> m_store;
    bool m_wide;
    ProductActions m_actions;
    PosCatalogCache m_cache;
    ProductFinder m_finder;
    ui::AppSearchField* m_search;
    QuickProductsRow* m_quick;
    CategoryStrip* m_chips = nullptr;
    CategoryStrip* m_rail = nullptr;
    ProductListModel* m_model;
    ProductListView* m_grid;
    QWidget* m_empty;
    QLabel* m_emptyText;
};

} // namespace pos::kit
