#pragma once

// The detail view of one cloud order: its state, timer, preparation controls, customer, delivery,
// products and amounts, and the actions its state allows. It follows newer live copies of the
// order and reloads the order from the cloud after each action.

#include "base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ui {
class AppButton;
}

namespace cloud {
class Workspace;
}

namespace printing {
class ReceiptPrinting;
}

namespace features::orders {

/// Opens the conversation of an order (the shell's messages panel); without it the messages
/// button is not offered.
using OrderMessagesOpener = std::function<void(QWidget* context, const QString& orderId)>;
[[nodiscard]] OrderMessagesOpener& orderMessagesOpener();

class OrderDialog final : public QWidget {
    Q_OBJECT
public:
    /// `receipts`: the session's receipt printing; without it the order offers no receipt print.
    OrderDialog(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, const Json& order, std::function<void()> onClose = {},
                bool asPage = false, QWidget* parent = nullptr);
    ~OrderDialog() override;

    [[nodiscard]] const Json& order() const { return m_o; }
    [[nodiscard]] const Json& summary() const { return m_summary; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    QCoro::Task<void> reload();
    /// Posts one direct action (sub-path of the order) and reloads; a second one while busy is ignored.
    QCoro::Task<void> run(QString subPath, Json body);
    QCoro::Task<void> decide(bool accept);
    QCoro::Task<void> printReceipt();
    QCoro::Task<void> blockPhone();
    /// A live copy of the order from the workspace (or the board's selection).
    void liveOrder(const Json& live);
    void close();

private:
    static QCoro::Task<void> runReload(QPointer<OrderDialog> self);
    static QCoro::Task<void> runAction(QPointer<OrderDialog> self, QString subPath, Json body);
    static QCoro::Task<void> runEditor(QPointer<OrderDialog> self, int which, bool reloadAfter);
    void liveChanged();
    /// Brings the view up to date: the content is made again only when what it shows changed.
    void refresh();
    [[nodiscard]] std::string contentKey() const;
    QWidget* buildContent();
    [[nodiscard]] bool enabled() const;
    QWidget* details();

    cloud::Workspace& m_workspace;
    QPointer<printing::ReceiptPrinting> m_receipts;
    Json m_o;
    Json m_summary = Json::object();
    std::function<void()> m_onClose;
    bool m_asPage;
    bool m_busy = false;
    bool m_printing = false;
    std::optional<QString> m_error;
    bool m_selfDeliveryOffered = false;
    QVBoxLayout* m_layout;
    QScrollArea* m_scroll = nullptr;
    std::string m_contentKey;
    /// Controls of the content that only work while online and not busy.
    std::vector<QPointer<QWidget>> m_gated;
    QPointer<ui::AppButton> m_print;
    QPointer<QWidget> m_busyMark;
    QPointer<QWidget> m_refreshButton;
    QPointer<QWidget> m_closeButton;
};

} // namespace features::orders
