#pragma once

// The board card of one cloud order: what it is, who delivers it, how long it has taken and the
// one next step the restaurant can take on it. The owner runs the actions.

#include "base/json.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;

namespace core {
class Workspace;
}

namespace ui {
class ElidedLabel;
}

namespace features {

/// The card's one-line courier text.
[[nodiscard]] QString courierLine(const core::Workspace& workspace, const Json& order);

struct OrderCardActions {
    std::function<void()> onOpen;
    std::function<void()> onReady;
    std::function<void(bool accept)> onDecide;
    std::function<void()> onSelfDelivery;
    std::function<void(const QString& step)> onSelfDeliveryStep;
    /// Asks the shell to open the messages panel on the order; empty without a shell.
    std::function<void()> onMessage;
};

class OrderCard final : public QFrame {
    Q_OBJECT
public:
    OrderCard(const core::Workspace& workspace, const Json& order, bool selected, bool busy, OrderCardActions actions, bool phone,
              QWidget* parent = nullptr);
    [[nodiscard]] const Json& order() const { return m_order; }
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] bool busy() const { return m_busy; }
    /// Takes the customer's name and the courier line again from the workspace's lookups, for a
    /// card whose order stayed while customers, couriers or their arrivals changed.
    void refreshLookups(const core::Workspace& workspace);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Json m_order;
    bool m_selected;
    bool m_busy;
    bool m_pending;
    OrderCardActions m_actions;
    ui::ElidedLabel* m_customer = nullptr;
    QLabel* m_courierLine = nullptr;
};

} // namespace features
