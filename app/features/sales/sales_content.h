#pragma once

// What one loaded sales summary shows: the range and the day-end print, the tiles, the side
// lines, the payment-group card, the channel breakdown, the salon card, the days and the
// delivery orders with "Daha fazla". Compact and regular screens get cards and lists, wide
// screens tables. Built once per summary; later news of the model (the previous period's gross,
// further pages of orders, busy flags) is applied in place.

#include "base/json.h"
#include "domain/statements/sales_summary.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace domain {
class SalesModel;
}

namespace ui {
class AppButton;
}

namespace widgets {
class StatementRowList;
class StatementTile;
struct StatementRowData;
} // namespace widgets

namespace features::sales {

struct SalesContentActions {
    std::function<void(const Json& dayRow)> openDay;
    std::function<void(const Json& orderRow)> openOrder;
    std::function<void(const Json& summary)> printDayEnd;
    /// Whether this computer has the receipt printing service (the day-end print needs it).
    bool canPrint = false;
};

/// The payment text of an order row: its payment detail's label, else its payment kind's.
[[nodiscard]] QString salesOrderPayment(const Json& order);

class SalesContent final : public QWidget {
    Q_OBJECT
public:
    SalesContent(Json summary, domain::SalesModel& model, bool compact, bool wide, SalesContentActions actions, QWidget* parent = nullptr);

    [[nodiscard]] const Json& summary() const { return m_summary; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    [[nodiscard]] bool compact() const { return m_compact; }
    [[nodiscard]] bool wide() const { return m_wide; }
    /// Order rows on screen.
    [[nodiscard]] int orderRowCount() const { return m_orderRowsShown; }
    /// The narrow list of order rows (none in the wide layout).
    [[nodiscard]] widgets::StatementRowList* orderList() const { return m_orderList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeBottomSpace();
    void build(QVBoxLayout* column);
    QWidget* rangeRow();
    QWidget* paymentCard();
    QWidget* matrixCards();
    QWidget* matrixTable();
    QWidget* salonCard();
    QWidget* dayList();
    QWidget* dayTable();
    QWidget* ordersCard();
    /// A wide order row: seven cells.
    QWidget* orderRow(const Json& order);
    /// What a narrow order row shows: "#code · channel", time · payment · outcome, the amount.
    [[nodiscard]] static widgets::StatementRowData narrowOrderRow(const Json& order);
    void appendOrders();
    void applyModel();

    Json m_summary;
    domain::SalesFacts m_facts;
    domain::SalesModel& m_model;
    bool m_compact;
    bool m_wide;
    SalesContentActions m_actions;
    QString m_key; ///< the reload key this content belongs to

    QScrollArea* m_scroll;
    QPointer<widgets::StatementTile> m_grossTile;
    QPointer<ui::AppButton> m_dayEnd;
    QPointer<ui::AppButton> m_more;
    QPointer<QWidget> m_moreRow;
    QPointer<QWidget> m_noOrders;
    QVBoxLayout* m_bodyLayout = nullptr;
    QVBoxLayout* m_orderRows = nullptr; ///< the wide rows
    widgets::StatementRowList* m_orderList = nullptr; ///< the narrow rows (a child of this content)
    /// The orders behind the narrow rows, in list order.
    std::shared_ptr<std::vector<Json>> m_narrowOrders = std::make_shared<std::vector<Json>>();
    int m_orderRowsShown = 0;
};

/// A row that runs an action when tapped or activated with the keyboard.
class SalesTapRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SalesTapRow(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace features::sales
