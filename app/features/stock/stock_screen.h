#pragma once

// The stock page behind the shell's stock destination: the active stock cards with the hub's
// levels, their critical levels and status, a search and three filter tabs, one card's item
// panel (beside the table on wide windows, as its own page on compact ones) and, for staff who
// may manage stock, the stock cards editor. Levels come from the point-of-sale store; the page
// itself reads nothing from the network.

#include "features/stock/stock_common.h"
#include "features/stock/stock_item_panel.h"
#include "pos/client/pos_cloud_api.h"
#include "ui/keyed_rows.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class AppSearchField;
class DataTableLite;
class EmptyState;
class FilterTabs;
class PageHeading;
class PanelLayout;
class SidePanel;
} // namespace ui

namespace pos::client {
class PosConnectionView;
class PosStore;
} // namespace pos::client

namespace features::stock {

class StockListRow;

class StockScreen final : public QWidget {
    Q_OBJECT
public:
    /// `workspace` may be null (tests): the page then reads no cloud and offers no editor.
    explicit StockScreen(cloud::Workspace* workspace, QWidget* parent = nullptr);

    /// Follows the scopes above (store, connection view, staff access) and shows the rows.
    void refresh();
    /// The rows shown now (after filter and search).
    [[nodiscard]] const QList<StockRow>& shownRows() const { return m_shown; }
    [[nodiscard]] StockFilter filter() const { return m_filter; }
    void setFilter(StockFilter filter);
    [[nodiscard]] const std::optional<QString>& selectedId() const { return m_selected; }
    /// Opens a row as a tap would.
    void open(const StockRow& row);
    [[nodiscard]] StockItemPanel* panel() const { return m_panel; }
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }
    [[nodiscard]] ui::DataTableLite* table() const { return m_table; }
    /// Keeps a configuration the stock cards editor saved.
    void keepSaved(const pos::PosRestaurantConfig& config);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void openCards();
    void showPanel(const pos::PosStockSetup& setup, bool compact, bool canManage);
    void fillCompactList(const QDateTime& now);
    void fillTabs(int all, int critical, int out);
    [[nodiscard]] std::optional<pos::client::PosCloudApi> cloud() const;

    cloud::Workspace* m_workspace;
    QPointer<pos::client::PosStore> m_store;
    QPointer<pos::client::PosConnectionView> m_view;
    QPointer<QObject> m_accessScope;
    StockFilter m_filter = StockFilter::all;
    std::optional<QString> m_selected;
    std::optional<pos::PosRestaurantConfig> m_saved;
    pos::PosStockSetup m_setup;
    bool m_rowsDirty = true;
    QList<StockRow> m_rows;
    QList<StockRow> m_shown;
    bool m_canManage = false;
    std::optional<bool> m_compact;

    ui::PageHeading* m_heading;
    ui::AppButton* m_cardsButton;
    QStackedWidget* m_stack;
    QWidget* m_noHub;
    std::optional<ui::KeyedRows<ui::EmptyState>> m_empty;
    ui::PanelLayout* m_layout;
    QBoxLayout* m_controls;
    ui::AppSearchField* m_search;
    QVBoxLayout* m_tabsHolder;
    ui::FilterTabs* m_tabs = nullptr;
    QStackedWidget* m_lists;
    ui::DataTableLite* m_table;
    QScrollArea* m_compactList;
    std::optional<ui::KeyedRows<StockListRow>> m_compactRows;
    QLabel* m_noMatch;
    QPointer<ui::SidePanel> m_side;
    QPointer<StockItemPanel> m_panel;
};

} // namespace features::stock
