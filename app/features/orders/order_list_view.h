#pragma once

// The list of the orders page on a desktop window: the filter tabs with their counts, the history
// filters, and the paged table of orders whose timers and decision countdowns tick each second.
// It reads the shared board state; everything in it is made once and takes later changes in
// place (the table is made again only when the window crosses into another layout class, whose
// columns differ), so the scroll position, the focus and an open drop-down survive a change.

#include "base/json.h"
#include "cloud/order.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace core {
class Timer;
}

namespace cloud {
class Workspace;
}

namespace domain {
class OrderBoardState;
}

namespace ui {
class AppButton;
class AppSelect;
class DataTableLite;
class ErrorLine;
class FilterTabs;
} // namespace ui

namespace features::orders {

/// What the owning page does for the list; every action runs through the board's busy guard.
struct ListViewActions {
    std::function<void(const Json&)> open;
    std::function<void(const Json&, bool accept)> decide;
    std::function<void(const Json&)> ready;
    std::function<void(const Json&, const QString& step)> selfDeliveryStep;
};

class OrderListView final : public QWidget {
    Q_OBJECT
public:
    OrderListView(cloud::Workspace& workspace, domain::OrderBoardState& state, ListViewActions actions, QWidget* parent = nullptr);
    ~OrderListView() override;

    /// Takes the state into the list on screen (the owner calls it on every change).
    void refresh();
    [[nodiscard]] ui::DataTableLite* table() const { return m_table; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The rows of the page the table shows, the page and the total of the filter.
    struct Page {
        std::vector<Json> rows;
        int page = 1;
        qint64 total = 0;
    };
    [[nodiscard]] Page pageOf(const std::vector<Json>& orders);
    void buildTop();
    void updateTop(const std::vector<Json>& orders, bool hasRows);
    /// The table of the window's layout class, made when there is none or the class changed.
    void ensureTable();
    /// The condensed columns on a medium window, and wherever the list has less room than the
    /// wide columns need (beside the order panel of a wide window).
    [[nodiscard]] bool condensedColumns() const;
    void updateTable(const Page& page);
    void retry();
    [[nodiscard]] QWidget* hoverActions(int row);

    cloud::Workspace& m_workspace;
    domain::OrderBoardState& m_state;
    ListViewActions m_actions;
    QVBoxLayout* m_column;
    // the block above the table
    ui::FilterTabs* m_tabs = nullptr;
    ui::AppButton* m_dates = nullptr;
    ui::AppSelect* m_status = nullptr;
    ui::AppSelect* m_source = nullptr;
    ui::AppButton* m_clear = nullptr;
    QVBoxLayout* m_errorSlot = nullptr;
    QPointer<ui::ErrorLine> m_error;
    // the table
    ui::DataTableLite* m_table = nullptr;
    bool m_condensed = false;
    std::vector<cloud::Order> m_rows; ///< the rows the table shows, in order
    /// What the table's empty message and page navigation were made for; made again only when
    /// that changes.
    QString m_emptyShown;
    QString m_footerShown;
    /// Repaints the table each second while it shows an active order (timers and countdowns).
    core::Timer* m_ticker = nullptr;
};

} // namespace features::orders
