#pragma once

// The orders page: a header with the active count, search and the board/list switch, then the
// four-column board (`OrderBoardView`) or the paged list (`OrderListView`) over the page's board
// state, and the selected order's details in a side panel. On a phone-sized window the page shows
// `OrdersPhoneView` instead. The page runs the actions the views offer.

#include "base/json.h"
#include "features/orders/order_board_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace core {
class Preferences;
}

namespace cloud {
class Workspace;
}

namespace domain {
class OrderBoardState;
}

namespace printing {
class ReceiptPrinting;
}

namespace ui {
class AppSearchField;
class AppIconButton;
class PanelLayout;
class SegmentedToggle;
} // namespace ui

namespace features::orders {

class OrderDialog;
class OrderListView;
class OrdersPhoneView;
struct OrderCardActions;

class OrdersView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = OrderBoardView::kCollapsedWidth;
    static constexpr int kGap = OrderBoardView::kGap;
    static constexpr int kMinColumn = OrderBoardView::kMinColumn;
    static constexpr int kMaxColumn = OrderBoardView::kMaxColumn;
    static constexpr int kWide = 1080;
    /// The widest the search field grows in the header row.
    static constexpr int kSearchMaxWidth = 340;

    /// `receipts`: the session's receipt printing, handed to the order details; none prints no receipts.
    OrdersView(cloud::Workspace& workspace, core::Preferences& preferences, printing::ReceiptPrinting* receipts,
               std::function<void()> callCourier = {}, QWidget* parent = nullptr);
    ~OrdersView() override;

    [[nodiscard]] domain::OrderBoardState& state() const { return *m_state; }
    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    /// The shell's request to show an order (an alert opened, a push tapped).
    void openRequested(const Json& order);
    /// Opens an order by id: the loaded copy, else the cloud's.
    void openById(const QString& id);
    /// Shows an order: in the side panel on desktop, as a full-screen page on a phone.
    void open(const Json& order);
    /// The board on screen, or null (list mode, phone layout).
    [[nodiscard]] OrderBoardView* boardView() const { return m_board; }
    /// The list on screen, or null (board mode, phone layout).
    [[nodiscard]] OrderListView* listView() const { return m_list; }

    /// Below this header width the search field takes a full-width row of its own.
    static constexpr int kSearchOwnRowBelow = 720;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildPhone();
    void dropDesktopFrame();
    void openPhoneDetail(const Json& order);
    static QCoro::Task<> runPhoneDetail(QPointer<OrdersView> self, Json order);
    [[nodiscard]] OrderCardActions cardActions(const Json& order);
    void buildFrame();
    void refreshHeader(int activeCount);
    /// Puts the search field in the header row or on its own row, by the header's width.
    void placeSearch();
    /// Shows the board or the list, made when the mode changed, and hands it the change.
    void refreshBody(const std::vector<BoardOrderIndex::Item>& items, int activeCount);
    void refreshPanel();
    void decide(const Json& order, bool accept);
    void ready(const Json& order);
    void selfDelivery(const Json& order);
    void selfDeliveryStep(const Json& order, const QString& step);

    cloud::Workspace& m_workspace;
    QPointer<printing::ReceiptPrinting> m_receipts;
    core::Preferences& m_preferences;
    std::function<void()> m_callCourier;
    domain::OrderBoardState* m_state;
    QVBoxLayout* m_layout;
    ui::PanelLayout* m_panelLayout = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_bodySlot = nullptr;
    QWidget* m_caption = nullptr;
    ui::SegmentedToggle* m_toggle = nullptr;
    ui::AppIconButton* m_refresh = nullptr;
    ui::AppSearchField* m_search = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QHBoxLayout* m_searchRow = nullptr;
    bool m_searchOwnRow = false;
    QWidget* m_listStrip = nullptr;
    OrderBoardView* m_board = nullptr;
    OrderListView* m_list = nullptr;
    BoardOrderIndex m_index;
    QPointer<QWidget> m_panel;
    QPointer<OrderDialog> m_panelDialog; ///< the detail inside `m_panel`
    QString m_panelOrderId;
    OrdersPhoneView* m_phone = nullptr;
    std::optional<Json> m_pendingOpen;
    bool m_built = false;
    bool m_detailOpen = false;
};

} // namespace features::orders
