#pragma once

// The orders page on a phone-sized window: one column with tabs for the active orders by board
// column and for the history, a search toggle, a filters sheet for the history, grouped order
// cards and the paged history list. It draws the shared board state; the page that owns it runs
// the actions. Its widgets are made once and follow the state in place: the tabs take their
// counts, the cards of unchanged orders stay (by the workspace's stamp), and the history is made
// again only when what it shows changed.

#include "base/json.h"
#include "features/orders/order_board_view.h"
#include "features/orders/order_card.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace domain {
class OrderBoardState;
}

namespace ui {
class AppButton;
class AppIconButton;
class AppSearchField;
class CountBadge;
class FilterTabs;
} // namespace ui

namespace features::orders {

class CashReturnStrip;
class OrderHistoryRow;

/// What the owning page does for the phone view.
struct PhoneViewActions {
    /// Opens an order (as a full-screen page).
    std::function<void(const Json&)> open;
    /// Opens an order by id (the cash-return strip's chips).
    std::function<void(const QString&)> openById;
    /// The card actions of one order, all run through the board's busy guard.
    std::function<OrderCardActions(const Json&)> cardActions;
    /// Starts a courier request; empty when the page was given none.
    std::function<void()> callCourier;
};

class OrdersPhoneView final : public QWidget {
    Q_OBJECT
public:
    OrdersPhoneView(cloud::Workspace& workspace, domain::OrderBoardState& state, PhoneViewActions actions, QWidget* parent = nullptr);

    /// Takes the state in (the owner calls it on every change of the state).
    void refresh();
    /// The history filter sheet; applies the chosen filters when the sheet is confirmed.
    void openPhoneFilters();

private:
    /// The heading of one board column's group of cards and its count.
    struct Group {
        QPointer<QWidget> header;
        QPointer<ui::CountBadge> badge;
    };

    static QCoro::Task<> runFilters(QPointer<OrdersPhoneView> self);
    void refreshTabs(const std::vector<BoardOrderIndex::Item>& items);
    void refreshActive(const std::vector<BoardOrderIndex::Item>& items);
    void refreshHistory();
    /// The group heading of column `index` with its count, made when the group appears.
    QWidget* groupHeader(std::size_t index, int count);
    /// The empty state of the active page for what the state shows now.
    QWidget* activeEmpty();

    cloud::Workspace& m_workspace;
    domain::OrderBoardState& m_state;
    PhoneViewActions m_actions;
    QHBoxLayout* m_tabsLine;
    ui::FilterTabs* m_tabs;
    ui::AppIconButton* m_searchToggle;
    QPointer<ui::AppIconButton> m_filters; ///< on the history tab only
    QPointer<QWidget> m_filterDot;
    ui::AppSearchField* m_search;
    QScrollArea* m_activePage;
    QVBoxLayout* m_activeSlot;
    QScrollArea* m_historyPage;
    QVBoxLayout* m_historySlot;
    CashReturnStrip* m_cashReturns;
    BoardOrderIndex m_index;
    OrderCardKeeper m_cards;
    std::array<Group, 4> m_groups;
    QPointer<QWidget> m_empty;
    QString m_emptyTitle; ///< of the empty state shown
    QPointer<ui::AppButton> m_callCourier;
    QWidget* m_activeRoom;
    std::vector<QPointer<QWidget>> m_activeShown; ///< the active page's widgets, top to bottom
    /// The history page's pieces (filter summary, error, rows card, pages, empty state, room)
    /// and, while the rows card is there, its rows kept by order.
    std::optional<ui::KeyedRows<QWidget>> m_historyPieces;
    std::optional<ui::KeyedRows<OrderHistoryRow>> m_historyRows;
    bool m_searchWasOpen = false;
};

} // namespace features::orders
