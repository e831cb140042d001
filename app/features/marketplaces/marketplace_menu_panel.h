#pragma once

// `MarketplaceMenuPanel`: one marketplace connection's menu as the marketplace holds it:
// sections with their products and options by group, each with a switch that puts it on or
// off sale there, and the products' prices on that marketplace (a product linked to an own
// product is edited together with that product's preparation time). `MarketplaceMenuPage` is
// the page around it; `editMarketplacePrice` is the price dialog the common products share.

#include "base/json.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppSearchField;
class EmptyState;
class ErrorLine;
class ErrorText;
class SegmentedToggle;
class VelmoraLoadingView;
} // namespace ui

namespace features::marketplaces {

class MarketplaceLiveRead;
class MarketplaceReadLine;

/// Opens the price dialog: one field "Fiyat (₺)" checked by `priceProblem`; the save runs with
/// the typed kuruş and what it yields is the result. None when the user cancels.
QCoro::Task<std::optional<Json>> editMarketplacePrice(QWidget* context, qint64 priceKurus, std::function<QCoro::Task<Json>(qint64 kurus)> save,
                                                      QString title, QString detail = {});

class MarketplaceMenuPanel final : public QWidget {
    Q_OBJECT
public:
    MarketplaceMenuPanel(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label, QWidget* parent = nullptr);
    ~MarketplaceMenuPanel() override;

    [[nodiscard]] MarketplaceLiveRead& live() const { return *m_live; }
    [[nodiscard]] const QString& search() const { return m_search; }
    [[nodiscard]] const QString& tab() const { return m_tab; }
    [[nodiscard]] const std::set<QString>& collapsed() const { return m_collapsed; }
    [[nodiscard]] const std::optional<std::map<QString, Json>>& copies() const { return m_copies; }

    void setSearch(const QString& text);
    void setTab(const QString& tab);
    void toggleCollapsed(const QString& sectionId);
    void setProduct(const Json& product, bool active);
    void setSection(const Json& section, bool active);
    void setOption(const Json& option, bool active);
    void editPrice(const Json& product);

private:
    struct LinkedEdit;
    void refresh();
    void syncList();
    [[nodiscard]] bool showsOptions() const;

    static QCoro::Task<void> runStatus(QPointer<MarketplaceMenuPanel> self, QString kind, QString id, bool active);
    static QCoro::Task<void> runPrice(QPointer<MarketplaceMenuPanel> self, Json product);
    static QCoro::Task<void> runLinked(QPointer<MarketplaceMenuPanel> self, Json product, QString ownId);
    static QCoro::Task<std::optional<Json>> saveLinked(QPointer<MarketplaceMenuPanel> self, std::shared_ptr<LinkedEdit> edit, Json values);
    static QCoro::Task<std::map<QString, Json>> loadCopies(QPointer<MarketplaceMenuPanel> self);

    cloud::Workspace& m_workspace;
    QString m_connectionId;
    std::optional<QString> m_label;
    MarketplaceLiveRead* m_live;
    QString m_search;
    QString m_tab = QStringLiteral("products");
    std::set<QString> m_collapsed;
    std::optional<std::map<QString, Json>> m_copies;

    QWidget* m_loadingView = nullptr;
    QWidget* m_errorHolder = nullptr;
    QWidget* m_body = nullptr;
    ui::AppSearchField* m_searchField = nullptr;
    QWidget* m_tabHolder = nullptr;
    ui::SegmentedToggle* m_tabToggle = nullptr;
    MarketplaceReadLine* m_readLine = nullptr;
    QLabel* m_scope = nullptr;
    ui::ErrorText* m_failure = nullptr;
    QWidget* m_headings = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_errorLine;
    // The list: the empty state when nothing is listed, and the rows (section headings, products,
    // option groups and options) kept by key.
    std::optional<ui::KeyedRows<ui::EmptyState>> m_emptyRow;
    std::optional<ui::KeyedRows<QWidget>> m_rows;
};

/// The page around the panel: a heading "… · Menü ve Fiyatlar" and the panel.
class MarketplaceMenuPage final : public QWidget {
    Q_OBJECT
public:
    MarketplaceMenuPage(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label, QWidget* parent = nullptr);
    [[nodiscard]] MarketplaceMenuPanel* panel() const { return m_panel; }

private:
    MarketplaceMenuPanel* m_panel;
};

/// Pushes the menu page of one connection on the marketplace page stack; completes when popped.
QCoro::Task<void> showMarketplaceMenu(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<QString> label);

} // namespace features::marketplaces
