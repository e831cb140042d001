#pragma once

// The orders page: a header with search and the board/list switch, then the four-column board
// or the paged list, and the selected order's details in a side panel.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace core {
class OrderBoardState;
class Preferences;
class Workspace;
}

namespace ui {
class AppSearchField;
class AppIconButton;
class CountBadge;
class PanelLayout;
}

using PanelLayoutSlot = ui::PanelLayout;

namespace features {

class OrderCard;
class OrdersPhoneView;
struct OrderCardActions;

/// Widths of the board's columns in a body `width` wide: collapsed columns are 44, open ones
/// share the rest (230 to 520 each when the row overflows), 12 between columns.
struct BoardLayout {
    std::vector<int> widths; ///< one per column, in column order
    int rowWidth = 0;
    bool scrolls = false;
};
[[nodiscard]] BoardLayout boardLayout(double width, const std::vector<bool>& collapsed);

class OrdersView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 44;
    static constexpr int kGap = 12;
    static constexpr int kMinColumn = 230;
    static constexpr int kMaxColumn = 520;
    static constexpr int kWide = 1080;

    OrdersView(core::Workspace& workspace, core::Preferences& preferences, std::function<void()> callCourier = {},
               QWidget* parent = nullptr);
    ~OrdersView() override;

    [[nodiscard]] core::OrderBoardState& state() const { return *m_state; }
    [[nodiscard]] core::Workspace& workspace() const { return m_workspace; }
    /// The shell's request to show an order (an alert opened, a push tapped).
    void openRequested(const Json& order);
    /// Opens an order by id: the loaded copy, else the cloud's.
    void openById(const QString& id);
    /// Shows an order: in the side panel on desktop, as a full-screen page on a phone.
    void open(const Json& order);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildPhone();
    void dropDesktopFrame();
    void openPhoneDetail(const Json& order);
    static QCoro::Task<> runPhoneDetail(QPointer<OrdersView> self, Json order);
    [[nodiscard]] OrderCardActions cardActions(const Json& order);
    void buildFrame();
    void refreshHeader(int activeCount);
    /// The orders are the workspace's own (no copies are made while the board is drawn).
    QWidget* boardBody(const std::vector<const Json*>& orders);
    [[nodiscard]] static std::array<std::vector<const Json*>, 4> boardGroups(const std::vector<const Json*>& orders);
    /// Takes the orders into the board on screen; false when the board must be built again.
    bool updateBoard(const std::vector<const Json*>& orders);
    QWidget* listBody(const std::vector<Json>& orders);
    QWidget* columnView(int index, const std::vector<const Json*>& orders, int width);
    QWidget* collapsedColumnView(int index, int count);
    OrderCard* card(const Json& order);
    void relayoutBoard();
    void decide(const Json& order, bool accept);
    void ready(const Json& order);
    void selfDelivery(const Json& order);
    void selfDeliveryStep(const Json& order, const QString& step);

    core::Workspace& m_workspace;
    core::Preferences& m_preferences;
    std::function<void()> m_callCourier;
    core::OrderBoardState* m_state;
    QVBoxLayout* m_layout;
    PanelLayoutSlot* m_panelLayout = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_bodySlot = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_caption = nullptr;
    QHBoxLayout* m_toggleSlot = nullptr;
    QWidget* m_toggle = nullptr;
    bool m_toggleBoardMode = true; ///< the mode the toggle on screen shows
    ui::AppIconButton* m_refresh = nullptr;
    ui::AppSearchField* m_search = nullptr;
    struct CachedCard {
        Json order;
        bool selected = false;
        bool busy = false;
        bool online = false;
        QPointer<OrderCard> card;
    };
    std::map<QString, CachedCard> m_cards;
    QPointer<QWidget> m_boardRow;
    QPointer<QScrollArea> m_boardScroll;
    std::vector<QPointer<QWidget>> m_columns;
    /// What each column of the board on screen shows, in column order.
    struct BoardColumnView {
        QPointer<QWidget> box;
        QPointer<ui::CountBadge> badge;
        QPointer<QVBoxLayout> cards; ///< null for a collapsed or empty column
        std::vector<QPointer<OrderCard>> shown;
        bool collapsed = false;
        bool emptyForQuery = false;
        int count = 0; ///< the number on the badge
    };
    std::vector<BoardColumnView> m_boardColumns;
    /// Puts `next` into the column's list by taking out and putting in only the cards that
    /// changed; false when the cards that stay changed their order.
    bool placeCards(BoardColumnView& view, const std::vector<QPointer<OrderCard>>& next);
    QPointer<QWidget> m_panel;
    QString m_panelOrderId;
    QWidget* m_listStrip = nullptr;
    OrdersPhoneView* m_phone = nullptr;
    std::optional<Json> m_pendingOpen;
    bool m_built = false;
    bool m_detailOpen = false;
};

} // namespace features
