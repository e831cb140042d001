#pragma once

// The detail view of one cloud order: its state, timer, preparation controls, customer, delivery,
// products and amounts, and the actions its state allows. It follows newer live copies of the
// order and reloads the order from the cloud after each action.

#include "base/json.h"
#include "cloud/order.h"
#include "cloud/order_customer_summary.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace core {
class Timer;
}

namespace ui {
class AppButton;
class InlineBanner;
class PhoneActionBar;
class PhonePage;
class RowMenuButton;
class StatusPill;
struct RowAction;
} // namespace ui

namespace cloud {
class Workspace;
}

namespace printing {
class ReceiptPrinting;
}

namespace features::orders {

class CashReturnSection;
class MarketplaceStages;
class OrderDetailLine;
class TimerChip;

/// Opens the conversation of an order (the shell's messages panel, or a phone page titled with
/// the order's label); without it the messages button is not offered.
using OrderMessagesOpener = std::function<void(QWidget* context, const QString& orderId, const QString& orderLabel)>;
[[nodiscard]] OrderMessagesOpener& orderMessagesOpener();

class OrderDialog final : public QWidget {
    Q_OBJECT
public:
    /// `receipts`: the session's receipt printing; without it the order offers no receipt print.
    OrderDialog(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, const Json& order, std::function<void()> onClose = {},
                bool asPage = false, QWidget* parent = nullptr);
    ~OrderDialog() override;

    /// The shown order as the cloud sent it.
    [[nodiscard]] const Json& order() const { return m_o.raw; }
    /// The shown order, read.
    [[nodiscard]] const cloud::Order& record() const { return m_o; }
    /// The customer summary of the last read, when it was this order's.
    [[nodiscard]] const std::optional<cloud::OrderCustomerSummary>& summary() const { return m_summary; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    /// How many times the content was made: once for the dialog's whole life.
    [[nodiscard]] int builds() const { return m_builds; }

    QCoro::Task<void> reload();
    /// Posts one direct action (sub-path of the order) and reloads; a second one while busy is ignored.
    QCoro::Task<void> run(QString subPath, Json body);
    QCoro::Task<void> decide(bool accept);
    QCoro::Task<void> printReceipt();
    QCoro::Task<void> blockPhone();
    /// A live copy of the order from the workspace (or the board's selection): taken when it is
    /// of this order and newer, its keys set over those of the shown copy.
    void liveOrder(const Json& live);
    void liveOrder(const cloud::Order& live);
    void close();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runReload(QPointer<OrderDialog> self);
    static QCoro::Task<void> runAction(QPointer<OrderDialog> self, QString subPath, Json body);
    static QCoro::Task<void> runEditor(QPointer<OrderDialog> self, int which, bool reloadAfter);
    /// A copy of `id` at `version` is this order's and newer than the shown one.
    [[nodiscard]] bool takesCopy(const QString& id, std::optional<qint64> version) const;
    /// Sets the keys of `live` over the shown order's and reads the result.
    void takeCopy(const Json& live);
    void liveChanged();
    /// Brings the view up to date in place: texts, visibility and enabled states follow the order;
    /// only a row that comes or goes (a product line, an action) is made or dropped.
    void refresh();
    QWidget* buildContent();
    QWidget* details();
    void showHeader();
    void showMessages();
    void showLeadActions();
    void showTimer();
    void showPreparation();
    void showCustomer();
    void showDelivery();
    void showProducts();
    void showAmounts();
    void showMoreActions();
    /// The phone page's bottom bar: the decision or next step, the messages and the other actions.
    void showActionBar();
    void showStates();
    [[nodiscard]] QWidget* makeLeadAction(const QString& key);
    [[nodiscard]] QWidget* makeBarAction(const QString& key);
    [[nodiscard]] ui::AppButton* makeMoreAction(const QString& key);
    /// The entries of the phone page's "Diğer işlemler" menu, enabled as now.
    [[nodiscard]] std::vector<ui::RowAction> moreMenu();
    void openMessages();
    void startOwnDelivery();
    [[nodiscard]] bool enabled() const;
    cloud::Workspace& m_workspace;
    QPointer<printing::ReceiptPrinting> m_receipts;
    cloud::Order m_o;
    std::optional<cloud::OrderCustomerSummary> m_summary;
    std::function<void()> m_onClose;
    bool m_asPage;
    bool m_busy = false;
    bool m_printing = false;
    std::optional<QString> m_error;
    bool m_selfDeliveryOffered = false;
    QVBoxLayout* m_layout;
    QScrollArea* m_scroll = nullptr;
    int m_builds = 0;
    // The phone page: its frame, its bottom bar and the bar's controls (kept by key).
    ui::PhonePage* m_page = nullptr;
    ui::PhoneActionBar* m_actionBar = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_bar;
    bool m_backGuarded = false;
    /// Controls of the content that only work while online and not busy.
    std::vector<QPointer<QWidget>> m_gated;

    // The content's parts, made once with it.
    QLabel* m_title = nullptr;
    ui::StatusPill* m_status = nullptr;
    QWidget* m_busyMark = nullptr;
    QWidget* m_refreshButton = nullptr;
    QWidget* m_closeButton = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_notice;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_errorRow;
    std::optional<ui::KeyedRows<QWidget>> m_lead;
    TimerChip* m_timerChip = nullptr;
    QLabel* m_readyAt = nullptr;
    core::Timer* m_timerTick = nullptr;
    QLabel* m_preparationCaption = nullptr;
    std::optional<ui::KeyedRows<ui::AppButton>> m_preparationChoices;
    ui::AppButton* m_preparationEdit = nullptr;
    OrderDetailLine* m_customerName = nullptr;
    OrderDetailLine* m_phone = nullptr;
    OrderDetailLine* m_address = nullptr;
    OrderDetailLine* m_distance = nullptr;
    OrderDetailLine* m_addressNote = nullptr;
    OrderDetailLine* m_fulfilment = nullptr;
    std::optional<ui::KeyedRows<MarketplaceStages>> m_stages;
    OrderDetailLine* m_courier = nullptr;
    OrderDetailLine* m_arrival = nullptr;
    OrderDetailLine* m_source = nullptr;
    OrderDetailLine* m_created = nullptr;
    /// The instants of the order's way, in their order ("readyAt" to "deliveredAt").
    std::vector<OrderDetailLine*> m_instants;
    QLabel* m_noProducts = nullptr;
    std::optional<ui::KeyedRows<OrderDetailLine>> m_products;
    OrderDetailLine* m_package = nullptr;
    OrderDetailLine* m_notes = nullptr;
    std::optional<ui::KeyedRows<OrderDetailLine>> m_amountLines;
    OrderDetailLine* m_orderAmount = nullptr;
    OrderDetailLine* m_collection = nullptr;
    OrderDetailLine* m_serviceFee = nullptr;
    std::optional<ui::KeyedRows<CashReturnSection>> m_cashReturn;
    QFrame* m_moreDivider = nullptr;
    std::optional<ui::KeyedRows<ui::AppButton>> m_more;
};

} // namespace features::orders
