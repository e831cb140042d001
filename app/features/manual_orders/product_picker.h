#pragma once

// The basket section of the manual order form: a button that opens the restaurant's menu, the
// basket lines with a quantity stepper each, and the basket's count and total; the menu dialog
// with categories, search and add buttons. Every change is handed to the form as one step.

#include "base/json.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QBoxLayout;
class QVBoxLayout;

namespace core {
class ManualOrderForm;
class MenuCatalog;
} // namespace core

namespace ui {
class AppButton;
class AppSearchField;
} // namespace ui

namespace features {

/// minus / count / plus; keys "{prefix}minus-{id}" and "{prefix}plus-{id}".
class ProductQuantity final : public QWidget {
    Q_OBJECT
public:
    ProductQuantity(const Json& product, int quantity, bool enabled, const QString& keyPrefix,
                    std::function<void(const Json&, int)> onChanged, QWidget* parent = nullptr);
};

class ProductPicker final : public QWidget {
    Q_OBJECT
public:
    explicit ProductPicker(core::ManualOrderForm& form, QWidget* parent = nullptr);
    void refresh();
    void openCatalog();

private:
    core::ManualOrderForm& m_form;
    ui::AppButton* m_open;
    QWidget* m_body;
    QVBoxLayout* m_lines;
};

/// The menu dialog's content.
class ProductCatalogDialog final : public QWidget {
    Q_OBJECT
public:
    explicit ProductCatalogDialog(core::ManualOrderForm& form, QWidget* parent = nullptr);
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

    QPointer<core::ManualOrderForm> m_form;
    std::optional<QString> m_category;
    QString m_search;
    ui::AppSearchField* m_searchField;
    ui::AppButton* m_refresh;
    QWidget* m_error;
    QVBoxLayout* m_errorColumn;
    QVBoxLayout* m_categories;
    QBoxLayout* m_body = nullptr;
    QScrollArea* m_categoryScroll = nullptr;
    std::optional<bool> m_narrow;
    QLabel* m_heading;
    QWidget* m_productList;
    QVBoxLayout* m_products;
    QScrollArea* m_productScroll;
    QLabel* m_footer;
    QStringList m_listed;
};

} // namespace features
