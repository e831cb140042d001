#pragma once

// The shell's menu page: the restaurant's own menu ("Velmora Menüsü"), edited directly (add,
// edit, delete, on and off sale, copy from a marketplace menu), or the menu of one connected
// marketplace, which a marketplace menu panel shows. Wide and phone layouts.

#include "base/json.h"
#include "domain/menu/menu_catalog.h"
#include "domain/menu/menu_products.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class AppIconButton;
class AppSearchField;
class AppSelect;
class ElidedLabel;
class ErrorLine;
class FilterTabs;
class PageHeading;
class SegmentedToggle;
} // namespace ui

namespace features::menu {

class MenuProductRow;

class MenuView final : public QWidget {
    Q_OBJECT
public:
    /// Builds the panel of one marketplace connection's menu (workspace, connection id, label).
    /// Without one, the source selector offers the own menu only.
    using MarketplacePanelFactory = std::function<QWidget*(cloud::Workspace& workspace, QString connectionId, QString label)>;

    explicit MenuView(cloud::Workspace& workspace, MarketplacePanelFactory marketplacePanel = {}, QWidget* parent = nullptr);
    ~MenuView() override;

    [[nodiscard]] domain::MenuCatalog& catalog() const { return *m_catalog; }
    [[nodiscard]] const QString& selectedSource() const { return m_source; }
    [[nodiscard]] const std::vector<Json>& connections() const { return m_connections; }
    [[nodiscard]] const domain::MenuFilter& filter() const { return m_filter; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool phone() const { return m_phone; }
    /// The products shown now (after the filters).
    [[nodiscard]] std::vector<Json> shownProducts() const;

    QCoro::Task<void> loadMarketplaces();
    /// Reloads the catalog and the connections together.
    QCoro::Task<void> refresh();
    void selectSource(const QString& source);
    void setStatusFilter(const QString& status);
    void setCategoryFilter(std::optional<QString> category);
    void setSearch(const QString& text);
    /// Puts a product on or off sale (no optimistic change: the switch shows the catalog).
    void toggle(const Json& product, bool value);
    /// Opens the product form (none: a new product).
    void edit(std::optional<Json> product);
    void copyFromMarketplace();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> runToggle(QPointer<MenuView> self, Json product, bool value);
    static QCoro::Task<> runEdit(QPointer<MenuView> self, std::optional<Json> product);
    static QCoro::Task<> runCopy(QPointer<MenuView> self);
    static QCoro::Task<void> runLoadMarketplaces(QPointer<MenuView> self);
    static QCoro::Task<void> pulledRefresh(QPointer<MenuView> self);
    void rebuildLayout();
    void redraw();
    void redrawSource();
    void redrawFilters();
    void redrawList();
    [[nodiscard]] bool online() const;
    [[nodiscard]] bool free() const { return !m_busy; }
    [[nodiscard]] std::optional<Json> shownConnection() const;

    cloud::Workspace& m_workspace;
    MarketplacePanelFactory m_panelFactory;
    domain::MenuCatalog* m_catalog;
    QString m_source = QStringLiteral("VELMORA");
    std::vector<Json> m_connections;
    domain::MenuFilter m_filter;
    bool m_busy = false;
    bool m_phone = false;
    bool m_searchOpen = false;

    QVBoxLayout* m_root;
    QWidget* m_frame = nullptr;
    // Shared pieces of both layouts (rebuilt with the layout).
    ui::PageHeading* m_heading = nullptr;
    ui::AppButton* m_refreshButton = nullptr;
    ui::AppButton* m_copyButton = nullptr;
    ui::AppButton* m_addButton = nullptr;
    QWidget* m_sourceHolder = nullptr;
    // The source toggle, made again only when its segments change; the chosen one is set in place.
    std::optional<ui::KeyedRows<ui::SegmentedToggle>> m_sourceToggle;
    QWidget* m_ownMenu = nullptr;
    QWidget* m_panelHolder = nullptr;
    QVBoxLayout* m_panelColumn = nullptr;
    QString m_panelConnection;
    QWidget* m_filterHolder = nullptr;
    QHBoxLayout* m_filterRow = nullptr;
    // The filters follow the catalog in place: counts and the choice are set on the tabs, and the
    // category tabs (phone) or the category select (wide) are made again only when the categories
    // change.
    ui::FilterTabs* m_statusTabs = nullptr;
    std::optional<ui::KeyedRows<ui::FilterTabs>> m_categoryTabs;
    std::optional<ui::KeyedRows<ui::AppSelect>> m_categorySelect;
    ui::AppSearchField* m_search = nullptr;
    QLabel* m_summary = nullptr;
    ui::AppIconButton* m_searchToggle = nullptr;
    QWidget* m_moreHolder = nullptr;
    // The phone's menu of actions, made again when the actions it offers change.
    std::optional<ui::KeyedRows<QWidget>> m_more;
    QWidget* m_errorHolder = nullptr;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_error;
    QStackedLayout* m_listStack = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_listLoading = nullptr;
    QWidget* m_listEmpty = nullptr;
    QLabel* m_listEmptyText = nullptr;
    std::map<QString, MenuProductRow*> m_rows;
    QString m_rowsOrder;
    std::function<void()> m_refreshAction;
    std::function<void()> m_copyAction;
    std::function<void()> m_addAction;
};

} // namespace features::menu
