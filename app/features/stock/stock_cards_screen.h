#pragma once

// The stock cards and recipes editor: the restaurant's stock cards and the recipes that tie menu
// products to them, kept in the stock part of the point-of-sale configuration. Every change is
// one write of the whole stock part through the settings page frame, with the loaded revision.
// Also the dialogs it opens: the stock card dialog, the recipe dialog with its component picker,
// and the product picker.

#include "features/stock/stock_common.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/editor_dialog.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class AppSearchField;
class AppTextField;
class SegmentedToggle;
class WrappedText;
} // namespace ui

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {
class SettingsSwitch;
} // namespace pos::kit

namespace features::stock {

class StockCardRow;

/// A write of the editor: answers whether it succeeded.
template <typename... Args>
using StockWrite = std::function<QCoro::Task<bool>(Args...)>;

// ----- the stock card dialog

class StockItemDialog final : public ui::EditorDialog {
    Q_OBJECT
public:
    struct Options {
        std::optional<pos::PosStockItem> card; // none: a new card
        QList<pos::PosStockItem> cards;
        bool hasHistory = false;
        int recipeCount = 0;
        StockWrite<pos::PosStockItem> onSave;
        StockWrite<> onDelete; // none for a new card
    };
    explicit StockItemDialog(Options options, QWidget* parent = nullptr);

    void save() override;
    void remove() override;
    [[nodiscard]] pos::PosStockUnit unit() const { return m_unit; }
    void setUnit(pos::PosStockUnit unit);

protected:
    void refreshForm() override;

private:
    Options m_options;
    pos::PosStockUnit m_unit;
    ui::AppTextField* m_name;
    ui::SegmentedToggle* m_unitToggle;
    ui::AppTextField* m_critical = nullptr;
    QVBoxLayout* m_criticalColumn;
    std::optional<pos::PosStockUnit> m_criticalUnit;
    pos::kit::SettingsSwitch* m_auto;
    pos::kit::SettingsSwitch* m_active = nullptr;
};

QCoro::Task<void> showStockItemDialog(QWidget* context, StockItemDialog::Options options);

// ----- the recipe dialog

class StockRecipeDialog final : public ui::EditorDialog {
    Q_OBJECT
public:
    struct Options {
        pos::PosMenuProduct product;
        std::optional<pos::PosRecipe> recipe;
        QList<pos::PosStockItem> cards; // sorted, active or not
        StockWrite<pos::PosRecipe> onSave;
        StockWrite<> onDelete; // only for a product with a recipe
        StockWrite<> onCounted;
    };
    explicit StockRecipeDialog(Options options, QWidget* parent = nullptr);

    void addComponent();
    /// Appends a line of the card (what choosing it in the component picker does).
    void appendLine(const QString& stockItemId);
    void removeLine(const QString& stockItemId);
    void save() override;
    void remove() override;
    void makeCounted();
    [[nodiscard]] QStringList lineIds() const;
    /// The active cards not used by a line yet, in card order.
    [[nodiscard]] QList<pos::PosStockItem> candidates() const;

protected:
    void refreshForm() override;

private:
    struct Line {
        QString stockItemId;
        QPointer<QWidget> row;
        QPointer<ui::AppTextField> field;
    };
    [[nodiscard]] std::optional<pos::PosStockItem> cardOf(const QString& id) const;
    static QCoro::Task<void> runPick(QPointer<StockRecipeDialog> self, QList<pos::PosStockItem> candidates);

    Options m_options;
    QList<Line> m_lines;
    QVBoxLayout* m_linesColumn;
    ui::AppButton* m_add;
    QWidget* m_counted;
    ui::AppButton* m_countedButton;
};

QCoro::Task<void> showStockRecipeDialog(QWidget* context, StockRecipeDialog::Options options);
/// The component picker: the chosen card's id, or none when dismissed.
QCoro::Task<std::optional<QString>> pickStockComponent(QWidget* context, QList<pos::PosStockItem> candidates);

// ----- the product picker

class StockProductPicker final : public QWidget {
    Q_OBJECT
public:
    StockProductPicker(QList<pos::PosMenuProduct> products, std::function<bool(const QString&)> hasRecipe, QWidget* parent = nullptr);
    /// The ids of the rows shown now.
    [[nodiscard]] QStringList shownIds() const;
    [[nodiscard]] ui::AppSearchField* search() const { return m_search; }

private:
    void filter();
    QList<QPair<pos::PosMenuProduct, QWidget*>> m_rows;
    ui::AppSearchField* m_search;
    QLabel* m_none;
};

/// The chosen product, or none when cancelled.
QCoro::Task<std::optional<pos::PosMenuProduct>> pickStockProduct(QWidget* context, QList<pos::PosMenuProduct> products,
                                                                 std::function<bool(const QString&)> hasRecipe);

// ----- the editor

class StockCardsScreen final : public pos::kit::PosConfigPage {
    Q_OBJECT
public:
    using OnSaved = std::function<void(const pos::PosRestaurantConfig&)>;
    StockCardsScreen(cloud::Workspace& workspace, pos::client::PosStore* store, OnSaved onSaved, QWidget* parent = nullptr);

    [[nodiscard]] pos::PosStockSetup setup() const;
    [[nodiscard]] const std::optional<QList<pos::PosMenuProduct>>& menu() const { return m_menu; }
    [[nodiscard]] QString tab() const { return m_tab; }
    void setTab(const QString& tab);
    /// The product of a recipe: the menu's, else the store's, else "Menüde yok".
    [[nodiscard]] pos::PosMenuProduct productOf(const QString& productId) const;

    void openNewCard();
    void openCard(const pos::PosStockItem& card);
    void openRecipe(const pos::PosMenuProduct& product);
    void addRecipe();

    /// The one write path: the whole stock part.
    QCoro::Task<bool> write(QList<pos::PosStockItem> cards, QList<pos::PosRecipe> recipes, QString successText);
    /// The counted-product change for a product.
    QCoro::Task<bool> makeCounted(pos::PosMenuProduct product);

protected:
    QWidget* buildEditor() override;
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* loadErrorView() override;

private:
    void refreshEditor();
    void loadMenu();
    static QCoro::Task<void> runMenu(QPointer<StockCardsScreen> self, cloud::Workspace* workspace);
    static QCoro::Task<void> runAddRecipe(QPointer<StockCardsScreen> self, QList<pos::PosMenuProduct> products);
    static QCoro::Task<bool> runWrite(QPointer<StockCardsScreen> self, QList<pos::PosStockItem> cards, QList<pos::PosRecipe> recipes,
                                      QString successText);

    QPointer<pos::client::PosStore> m_store;
    OnSaved m_onSaved;
    QString m_tab = QStringLiteral("items");
    std::optional<QList<pos::PosMenuProduct>> m_menu;

    ui::SegmentedToggle* m_tabToggle = nullptr;
    ui::AppButton* m_addCard = nullptr;
    ui::AppButton* m_addRecipe = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_list = nullptr;
    // The list's rows kept by card or recipe; the empty state, when there is nothing, above them.
    std::optional<ui::KeyedRows<QWidget>> m_emptyRow;
    std::optional<ui::KeyedRows<StockCardRow>> m_rows;
};

} // namespace features::stock
