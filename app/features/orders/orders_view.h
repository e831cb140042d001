#pragma once

// The orders page: a header with search and the board/list switch, then the four-column board
// or the paged list, and the selected order's details in a side panel.

#include "base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace core {
class OrderBoardState;
class Preferences;
class Timer;
class Workspace;
}

namespace ui {
class AppSearchField;
class AppIconButton;
class CountBadge;
class DataTableLite;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// What the board knows of one loaded order, kept while the workspace's stamp of it stays:
    /// facts read once from the order, and its card with the page's flags it was made with.
    struct BoardEntry {
        QString id;
        bool mine = false; ///< of this restaurant
        bool active = false;
        std::size_t column = 0;
        QPointer<OrderCard> card;
        quint64 lookups = 0;
        bool selected = false;
        bool busy = false;
        bool online = false;
        bool offered = false;
        quint64 seenPass = 0;  ///< the last rebuild that found the order loaded
        quint64 shownPass = 0; ///< the last rebuild that put the card on the board
    };
    /// One order on the board: the workspace's copy and its entry.
    struct BoardItem {
        const Json* order;
        BoardEntry* entry;
    };
    /// The page's flags every card is made with, read once per rebuild.
    struct CardContext {
        QString selectedId;
        bool online = false;
        bool offered = false;
        quint64 lookups = 0;
    };

    void rebuild();
    void rebuildPhone();
    void dropDesktopFrame();
    void openPhoneDetail(const Json& order);
    static QCoro::Task<> runPhoneDetail(QPointer<OrdersView> self, Json order);
    [[nodiscard]] OrderCardActions cardActions(const Json& order);
    void buildFrame();
    void refreshHeader(int activeCount);
    /// The orders are the workspace's own (no copies are made while the board is drawn).
    QWidget* boardBody(const std::vector<BoardItem>& items, int activeCount);
    [[nodiscard]] static std::array<std::vector<BoardItem>, 4> boardGroups(const std::vector<BoardItem>& items);
    /// Takes the orders into the board on screen; false when the board must be built again.
    bool updateBoard(const std::vector<BoardItem>& items, int activeCount);
    /// The list body, made once: `updateList` takes later changes into it.
    QWidget* listBody(const std::vector<Json>& orders);
    /// Draws the tabs and controls again and hands the table its rows; the table stays (and
    /// with it the scroll position) while the layout class does.
    void updateList(const std::vector<Json>& orders);
    void forgetList();
    QWidget* columnView(int index, const std::vector<BoardItem>& items, QWidget* row);
    QWidget* collapsedColumnView(int index, int count);
    /// The entry of a loaded order, made when its stamp is new.
    BoardEntry& boardEntry(const Json& order, quint64 stamp, const QString& restaurant);
    /// The item's card, made in `list` unless the one it has still fits.
    OrderCard* card(const BoardItem& item, QWidget* list);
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
    std::unordered_map<quint64, BoardEntry> m_entries; ///< by the workspace's order stamp
    CardContext m_cardContext;
    quint64 m_pass = 0; ///< counts the rebuilds that read the workspace's orders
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
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_listTop = nullptr;
    ui::DataTableLite* m_listTable = nullptr;
    bool m_listCondensed = false;
    std::vector<Json> m_listRows; ///< the rows the table shows, in order
    /// Repaints the list each second while it shows an active order (timers and countdowns).
    core::Timer* m_listTicker = nullptr;
    OrdersPhoneView* m_phone = nullptr;
    std::optional<Json> m_pendingOpen;
    bool m_built = false;
    bool m_detailOpen = false;
};

} // namespace features
