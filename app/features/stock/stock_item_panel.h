#pragma once

// One stock card in detail: its level and status, unit, critical level and last count, the
// products whose recipes use it, the movement buttons for staff who may manage stock, and its
// movement history (from the hub or the cloud, completed by the store's recent movements).
//
// Every history load carries the token of the card it was started for; an answer whose token is
// no longer the panel's (the card changed meanwhile) is dropped whole, so one card's late answer
// never sets another card's history, flags or error.

#include "features/stock/stock_common.h"
#include "pos/client/hub_api.h"
#include "pos/client/pos_cloud_api.h"
#include "pos/client/pos_store.h"
#include "ui/keyed_rows.h"

#include <QHash>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
class InlineBanner;
class PanelHeader;
class WrappedText;
} // namespace ui

namespace pos::client {
class PosConnectionView;
} // namespace pos::client

namespace pos::kit {
class StatusChip;
} // namespace pos::kit

namespace features::stock {

class StockMovementRow;

class StockItemPanel final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        pos::client::PosStore* store = nullptr;
        pos::PosStockItem card;
        /// The cloud's point-of-sale client; without one cloud reads fail.
        std::optional<pos::client::PosCloudApi> cloud;
        pos::client::PosConnectionView* view = nullptr;
        bool canManage = false;
        /// The stock page's shown setup now.
        std::function<pos::PosStockSetup()> setup;
        /// Given only in the side panel.
        std::function<void()> onClose;
    };

    explicit StockItemPanel(Options options, QWidget* parent = nullptr);

    /// Shows another card: a new id clears the history and loads it again.
    void setCard(const pos::PosStockItem& card);
    [[nodiscard]] QString cardId() const { return m_options.card.id; }
    /// The card as shown: the shown setup's, else the one given.
    [[nodiscard]] pos::PosStockItem card() const;
    /// The history as shown, newest first.
    [[nodiscard]] QList<pos::PosStockMovement> movements() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loadingMore() const { return m_loadingMore; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool writable() const;
    /// Reads older movements from the cloud.
    void loadMore();
    /// Opens the movement dialog of a kind.
    void record(pos::PosStockMovementKind kind);

private:
    void loadFirst();
    void refresh();
    void makeHeader();
    void addMovements(const QList<pos::PosStockMovement>& movements);
    [[nodiscard]] bool onHub() const;
    static QCoro::Task<void> runLoadFirst(QPointer<StockItemPanel> self, quint64 token, QString cardId, pos::client::PosStore::HubApiPtr hub,
                                          std::optional<pos::client::PosCloudApi> cloud);
    static QCoro::Task<void> runLoadMore(QPointer<StockItemPanel> self, quint64 token, QString cardId, std::optional<QString> cursor,
                                         bool cursorIsMovementId, std::optional<pos::client::PosCloudApi> cloud);

    Options m_options;
    QPointer<pos::client::PosStore> m_store;
    QPointer<pos::client::PosConnectionView> m_view;
    quint64 m_token = 0;
    QList<QString> m_order;
    QHash<QString, pos::PosStockMovement> m_loaded;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    std::optional<QString> m_nextBefore;
    std::optional<QString> m_error;

    QVBoxLayout* m_outer;
    ui::PanelHeader* m_header = nullptr;
    QLabel* m_level;
    pos::kit::StatusChip* m_chip;
    QLabel* m_detail;
    QLabel* m_autoSoldOut;
    ui::InlineBanner* m_notStarted;
    ui::InlineBanner* m_readOnly;
    ui::InlineBanner* m_pending;
    QWidget* m_actions;
    QList<QPair<pos::PosStockMovementKind, ui::AppButton*>> m_actionButtons;
    QWidget* m_productsBlock;
    QLabel* m_products;
    QWidget* m_loadingView;
    QLabel* m_empty;
    QVBoxLayout* m_rows;
    std::optional<ui::KeyedRows<StockMovementRow>> m_movementRows;
    ui::WrappedText* m_errorText;
    ui::AppButton* m_more;
};

} // namespace features::stock
