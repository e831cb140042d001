#pragma once

// `MarketplaceCommonSettingsPage`: what all marketplace connections share on one page: every
// connection with whether it can be set here, the store status of the ready ones with the
// control that opens, closes or pauses all stores, the weekly hours written to all marketplaces
// at once, and the products the marketplaces have in common (sale state and price on all of
// them). Every write is applied by the cloud to each connection and answered per connection.

#include "base/json.h"
#include "domain/marketplace/working_week.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppSearchField;
}

namespace features::marketplaces {

class CommonProductList;
class MarketplaceAllStatusControls;
class MarketplaceLiveRead;
class MarketplaceResultLines;
class MarketplaceReadLine;
class MarketplaceSection;

/// Asks how a product is taken off sale: true for today, false until reopened, none when
/// cancelled.
QCoro::Task<std::optional<bool>> askMarketplaceProductClose(QWidget* context, QString productName);

class MarketplaceCommonSettingsPage final : public QWidget {
    Q_OBJECT
public:
    explicit MarketplaceCommonSettingsPage(cloud::Workspace& workspace, QWidget* parent = nullptr);
    ~MarketplaceCommonSettingsPage() override;

    [[nodiscard]] MarketplaceLiveRead& live() const { return *m_live; }
    [[nodiscard]] const std::map<QString, std::vector<Json>>& sectionResults() const { return m_results; }
    [[nodiscard]] const std::optional<QString>& running() const { return m_running; }
    [[nodiscard]] const QString& search() const { return m_search; }

    void setSearch(const QString& text);
    void everywhere(const QString& action);
    void setProduct(const Json& product, bool active);
    void editPrice(const Json& product, const std::vector<Json>& entries);

private:
    void refresh();
    [[nodiscard]] std::vector<Json> ready() const;
    [[nodiscard]] std::vector<Json> changeable() const;
    [[nodiscard]] bool productsShown() const;
    void showChips();
    void showStatus();
    void showHours();
    void showNone();
    void makeProducts();
    void showProducts();
    void showProductResults();
    void showOutcome(const std::vector<Json>& results);

    static QCoro::Task<void> runEverywhere(QPointer<MarketplaceCommonSettingsPage> self, QString action);
    static QCoro::Task<void> saveWorkingHours(QPointer<MarketplaceCommonSettingsPage> self, domain::WorkingWeek week);
    static QCoro::Task<void> runSetProduct(QPointer<MarketplaceCommonSettingsPage> self, Json product, bool active);
    static QCoro::Task<void> writeStatus(QPointer<MarketplaceCommonSettingsPage> self, QString key, bool active, bool forToday);
    static QCoro::Task<void> runPrice(QPointer<MarketplaceCommonSettingsPage> self, Json product, std::vector<Json> entries);

    cloud::Workspace& m_workspace;
    MarketplaceLiveRead* m_live;
    QString m_search;
    std::map<QString, std::vector<Json>> m_results;
    std::optional<QString> m_running;

    MarketplaceReadLine* m_readLine = nullptr;
    QWidget* m_firstReadHolder = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    MarketplaceSection* m_productsSection = nullptr;
    ui::AppSearchField* m_searchField = nullptr;
    QWidget* m_productsBody = nullptr;
    QVBoxLayout* m_productResults = nullptr;
    /// The lines of the last product write, made with its first answer.
    QPointer<MarketplaceResultLines> m_productResultLines;
    std::optional<ui::KeyedRows<QWidget>> m_productNotes;
    std::optional<ui::KeyedRows<QWidget>> m_noProducts;
    CommonProductList* m_matched = nullptr;
    QWidget* m_unmatchedGroup = nullptr;
    CommonProductList* m_unmatched = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_firstRead;
    // The card's places, in their order, made once and shown or hidden by the reading.
    QWidget* m_chips = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_chipRows;
    QWidget* m_failureHolder = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_failure;
    MarketplaceSection* m_statusSection = nullptr;
    QLabel* m_overall = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_statusRows;
    MarketplaceAllStatusControls* m_statusControls = nullptr;
    MarketplaceResultLines* m_statusResults = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_statusNotes;
    MarketplaceSection* m_hoursSection = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_hoursPieces;
    QWidget* m_none = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_noneLine;
};

/// Pushes the common settings page on the marketplace page stack; completes when it is popped.
QCoro::Task<void> showMarketplaceCommonSettings(QWidget* context, cloud::Workspace* workspace);

} // namespace features::marketplaces
