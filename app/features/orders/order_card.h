#pragma once

// The board card of one cloud order: what it is, who delivers it, how long it has taken and the
// one next step the restaurant can take on it. The owner runs the actions.

#include "base/json.h"
#include "cloud/order.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>
#include <unordered_map>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class ElidedLabel;
} // namespace ui

namespace features::orders {

/// The card's one-line courier text.
[[nodiscard]] QString courierLine(const cloud::Workspace& workspace, const cloud::Order& order);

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
    OrderCard(const cloud::Workspace& workspace, const cloud::Order& order, bool selected, bool busy, OrderCardActions actions, bool phone,
              QWidget* parent = nullptr);
    [[nodiscard]] const cloud::Order& order() const { return m_order; }
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] bool busy() const { return m_busy; }
    /// Takes the customer's name and the courier line again from the workspace's lookups, for a
    /// card whose order stayed while customers, couriers or their arrivals changed.
    void refreshLookups(const cloud::Workspace& workspace);
    /// Draws the card as the page's selected order (its outline) or not.
    void setSelected(bool selected);
    /// A step on the order is running: its action buttons wait (the tapped one shows it).
    void setBusy(bool busy);
    /// The connection and the restaurant's self-delivery offer: what the card offers to do
    /// (the "KG" button, the decision and the next step) is made again only when they change.
    void setOnline(bool online, bool selfDeliveryOffered);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Makes the action parts of the order once (the countdown, the decision, "Hazır", the next
    /// self-delivery step).
    void makeOnlineParts();
    /// Shows them while online, with "KG" while self-delivery is offered.
    void showOnlineParts();
    /// The order code and the customer's name keep their whole width in a narrow card: the
    /// source tag beside the name shortens first; a text is cut only when nothing else gives.
    void fitTexts();
    /// A control's name for screen readers: its label and the order's code, since every card on
    /// the board offers the same few controls.
    [[nodiscard]] QString rowName(const QString& label) const;

    cloud::Order m_order;
    bool m_selected;
    bool m_busy;
    bool m_pending;
    bool m_phone;
    bool m_online = false;
    bool m_offered = false;
    OrderCardActions m_actions;
    ui::ElidedLabel* m_code = nullptr;
    QWidget* m_timer = nullptr;
    QHBoxLayout* m_timerRow = nullptr; ///< holds the timer under the code when the code needs the row
    QWidget* m_sourceTag = nullptr;
    ui::ElidedLabel* m_customer = nullptr;
    QHBoxLayout* m_customerRow = nullptr;
    QHBoxLayout* m_tagRow = nullptr; ///< holds the source tag under the name when it has no room beside it
    QLabel* m_courierLine = nullptr;
    QVBoxLayout* m_top = nullptr; ///< the decision countdown of a phone card, above all
    QHBoxLayout* m_heading = nullptr; ///< the code, the timer and the "KG" button
    QVBoxLayout* m_bottom = nullptr; ///< the decision or the next step
    // The action parts of the card's order (null when it has none), made once and shown while
    // online; the buttons follow the busy state in place.
    QPointer<QWidget> m_topCountdown;
    QPointer<QWidget> m_bottomCountdown;
    QPointer<ui::AppButton> m_selfDelivery;
    QPointer<ui::AppButton> m_approve;
    QPointer<ui::AppButton> m_reject;
    QPointer<ui::AppButton> m_ready;
    QPointer<ui::AppButton> m_step;
};

/// The cards of the orders a view shows, kept by the workspace's stamp of each order: a card is
/// made once per stamp (the order changed: a new card) and takes the page's flags, the
/// connection and the lookups in place.
class OrderCardKeeper {
public:
    using ActionsOf = std::function<OrderCardActions(const Json&)>;

    /// Starts an update of the view: what every card shows besides its order is read once.
    void begin(const cloud::Workspace& workspace);
    /// The card of the order with `stamp`, made in `parent` when the stamp has none yet; the
    /// actions are asked for with the order's document.
    OrderCard* card(quint64 stamp, const cloud::Order& order, bool selected, bool busy, const ActionsOf& actions, bool phone, QWidget* parent);
    /// Ends the update: the cards not asked for since `begin` are dropped.
    void dropUnused();

private:
    struct Slot {
        QPointer<OrderCard> card;
        quint64 lookups = 0;
        quint64 usedPass = 0;
    };
    const cloud::Workspace* m_workspace = nullptr;
    std::unordered_map<quint64, Slot> m_slots;
    quint64 m_pass = 0;
    quint64 m_lookups = 0;
    bool m_online = false;
    bool m_offered = false;
};

} // namespace features::orders
