#pragma once

// The board of the orders page: the four columns of active order cards over the shared board
// state. The board, its columns and its cards are made once and take later changes in place: a
// changed order gets a new card (a selection, a busy step or the connection update the card in
// place), a column that opens, closes, empties or fills is made again on its own, and the other
// columns and cards stay (with their scroll positions and focus).

#include "base/json.h"
#include "features/orders/order_card.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <unordered_map>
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
class CountBadge;
} // namespace ui

namespace features::orders {

/// Widths of the board's columns in a body `width` wide: collapsed columns are 44, open ones
/// share the rest (230 to 520 each when the row overflows), 12 between columns.
struct BoardLayout {
    std::vector<int> widths; ///< one per column, in column order
    int rowWidth = 0;
    bool scrolls = false;
};
[[nodiscard]] BoardLayout boardLayout(double width, const std::vector<bool>& collapsed);

/// What the page reads once of each loaded order, kept while the workspace's stamp of it stays,
/// so that a pass over hundreds of unchanged orders costs a lookup each.
class BoardOrderIndex {
public:
    struct Facts {
        QString id;
        bool mine = false; ///< of this restaurant
        bool active = false;
        std::size_t column = 0;
        quint64 seenPass = 0; ///< the last pass that found the order loaded
    };
    /// One order on the board: the workspace's copy, its facts and its stamp.
    struct Item {
        const cloud::Order* order;
        const Facts* facts;
        quint64 stamp;
    };

    /// One pass over the workspace's orders: the number of active orders of this restaurant;
    /// with `board`, the restaurant's orders that match its search go into `items` (pointers
    /// into the workspace's own list, valid until it changes). Facts of orders no longer loaded
    /// are forgotten.
    int read(const cloud::Workspace& workspace, const domain::OrderBoardState* board, std::vector<Item>& items);
    void clear() { m_facts.clear(); }

private:
    std::unordered_map<quint64, Facts> m_facts; ///< by the workspace's order stamp
    quint64 m_pass = 0;
};

/// What the owning page does for the board.
struct BoardViewActions {
    /// The card actions of one order, all run through the board's busy guard.
    std::function<OrderCardActions(const Json&)> cardActions;
    /// Starts a courier request; empty when the page was given none.
    std::function<void()> callCourier;
};

class OrderBoardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 44;
    static constexpr int kGap = 12;
    static constexpr int kColumnHeaderHeight = 44; // an open column's header, its tone band included
    static constexpr int kColumnHeaderHeightTouch = 51;
    static constexpr int kColumnBand = 3; // the tone rule along an open column's top
    static constexpr int kMinColumn = 230;
    static constexpr int kMaxColumn = 520;

    OrderBoardView(cloud::Workspace& workspace, domain::OrderBoardState& state, BoardViewActions actions, QWidget* parent = nullptr);
    ~OrderBoardView() override;

    /// Takes the orders into the board on screen (the owner calls it on every change of the
    /// state or the workspace): `items` as `BoardOrderIndex::read` gave them.
    void refresh(const std::vector<BoardOrderIndex::Item>& items, int activeCount);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// What each column of the board on screen shows, in column order.
    struct ColumnView {
        QPointer<QWidget> box;
        QPointer<ui::CountBadge> badge;
        QPointer<QVBoxLayout> cards; ///< null for a collapsed or empty column
        std::vector<QPointer<OrderCard>> shown;
        bool collapsed = false;
        bool emptyForQuery = false;
        int count = 0; ///< the number on the badge
    };
    using Groups = std::array<std::vector<BoardOrderIndex::Item>, 4>;

    [[nodiscard]] static Groups groupsOf(const std::vector<BoardOrderIndex::Item>& items);
    void showEmpty();
    void showBoard();
    /// The column as it must look for `items`; false when it must be made again.
    [[nodiscard]] bool columnFits(const ColumnView& view, std::size_t index, const std::vector<BoardOrderIndex::Item>& items) const;
    /// Makes column `index` (in place of the one at that place, if any).
    void makeColumn(std::size_t index, const std::vector<BoardOrderIndex::Item>& items);
    /// Takes the column's cards and count in place.
    void updateColumn(ColumnView& view, const std::vector<BoardOrderIndex::Item>& items);
    QWidget* openColumn(std::size_t index, const std::vector<BoardOrderIndex::Item>& items, ColumnView& view);
    QWidget* collapsedColumn(std::size_t index, int count, ColumnView& view);
    /// The item's card, made in `list` unless the one it has still fits.
    OrderCard* card(const BoardOrderIndex::Item& item, QWidget* list);
    /// Puts `next` into the column's list by taking out and putting in only the cards that
    /// changed; false when the cards that stay changed their order.
    static bool placeCards(ColumnView& view, const std::vector<QPointer<OrderCard>>& next);
    void relayout();

    cloud::Workspace& m_workspace;
    domain::OrderBoardState& m_state;
    BoardViewActions m_actions;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_empty;
    QPointer<ui::AppButton> m_callCourier;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_row;
    QHBoxLayout* m_rowLayout = nullptr;
    std::vector<ColumnView> m_columns;
    OrderCardKeeper m_cards;
    QString m_selectedId; ///< of the update running
};

} // namespace features::orders
