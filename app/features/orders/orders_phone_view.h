#pragma once

// The orders page on a phone-sized window: one column with tabs for the active orders by board
// column and for the history, a search toggle, a filters sheet for the history, grouped order
// cards and the paged history list. It draws the shared board state; the page that owns it runs
// the actions.

#include "base/json.h"
#include "features/orders/order_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace core {
class OrderBoardState;
class Workspace;
}

namespace ui {
class AppIconButton;
class AppSearchField;
}

namespace features {

class CashReturnStrip;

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
    OrdersPhoneView(core::Workspace& workspace, core::OrderBoardState& state, PhoneViewActions actions, QWidget* parent = nullptr);

    /// Draws the state again (the owner calls it on every change of the state).
    void rebuild();
    /// The history filter sheet; applies the chosen filters when the sheet is confirmed.
    void openPhoneFilters();

private:
    static QCoro::Task<> runFilters(QPointer<OrdersPhoneView> self);
    void rebuildTabs();
    void rebuildActive();
    void rebuildHistory();
    QWidget* historyRow(const Json& order);

    core::Workspace& m_workspace;
    core::OrderBoardState& m_state;
    PhoneViewActions m_actions;
    QVBoxLayout* m_tabsSlot;
    ui::AppSearchField* m_search;
    QScrollArea* m_activePage;
    QVBoxLayout* m_activeSlot;
    QScrollArea* m_historyPage;
    QVBoxLayout* m_historySlot;
    CashReturnStrip* m_cashReturns;
    bool m_searchWasOpen = false;
};

} // namespace features
