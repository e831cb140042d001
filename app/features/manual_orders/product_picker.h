#pragma once

// The basket section of the manual order form: a button that opens the restaurant's menu, the
// basket lines with a quantity stepper each, and the basket's count and total; the menu dialog
// with categories, search and add buttons. Every change is handed to the form as one step.

#include "base/json.h"
#include "ui/keyed_rows.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QBoxLayout;
class QVBoxLayout;

namespace domain {
class ManualOrderForm;
class MenuCatalog;
} // namespace domain

namespace ui {
class AppButton;
class AppIconButton;
class AppSearchField;
class ErrorLine;
} // namespace ui

namespace features::manual_orders {

/// minus / count / plus; keys "{prefix}minus-{id}" and "{prefix}plus-{id}". Made once per
/// product and updated in place, so a stepper just pressed stays under the pointer and in focus.
class ProductQuantity final : public QWidget {
    Q_OBJECT
public:
    ProductQuantity(const QString& id, const QString& keyPrefix, std::function<void(const Json&, int)> onChanged, QWidget* parent = nullptr);
    /// Shows `quantity` of `product`; the buttons step it only while `enabled`.
    void setQuantity(const Json& product, int quantity, bool enabled);

private:
    void step(int delta);

    std::function<void(const Json&, int)> m_onChanged;
    Json m_product;
    ui::AppIconButton* m_minus;
    QLabel* m_count;
    ui::AppIconButton* m_plus;
};

class BasketLineRow;
class CatalogProductRow;

class ProductPicker final : public QWidget {
    Q_OBJECT
public:
    explicit ProductPicker(domain::ManualOrderForm& form, QWidget* parent = nullptr);
    void refresh();
    void openCatalog();

private:
    domain::ManualOrderForm& m_form;
    ui::AppButton* m_open;
    QWidget* m_body;
    QVBoxLayout* m_lines;
    QWidget* m_loader;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_error;
    std::optional<ui::KeyedRows<BasketLineRow>> m_basket;
    QWidget* m_summary;
    QLabel* m_summaryCount;
    QLabel* m_summaryTotal;
};

/// The menu dialog's content.
class ProductCatalogDialog final : public QWidget {
    Q_OBJECT
public:
    explicit ProductCatalogDialog(domain::ManualOrderForm& form, QWidget* parent = nullptr);
    void setSearch(const QString& text);
    void chooseCategory(std::optional<QString> category);
    /// Ids of the products listed now.
    [[nodiscard]] QStringList listedIds() const;

    /// As wide as the dialog lets it be; a narrow window makes it narrower.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    /// Categories beside the products when there is room, above them on a narrow window.
    void placeCategories();

    QPointer<domain::ManualOrderForm> m_form;
    std::optional<QString> m_category;
    QString m_search;
    ui::AppSearchField* m_searchField;
    ui::AppButton* m_refresh;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_error;
    std::optional<ui::KeyedRows<ui::AppButton>> m_categories;
    QBoxLayout* m_body = nullptr;
    QScrollArea* m_categoryScroll = nullptr;
    std::optional<bool> m_narrow;
    QLabel* m_heading;
    QWidget* m_productList;
    QWidget* m_productsLoader;
    QWidget* m_productsEmpty;
    std::optional<ui::KeyedRows<CatalogProductRow>> m_products;
    QScrollArea* m_productScroll;
    QLabel* m_footer;
    QStringList m_listed;
};

} // namespace features::manual_orders
