#pragma once

// The "Kasa" tab of the cash screen: whether a cash shift is open, its figures (the cash sales
// read from the hub), its pay-ins and pay-outs, and its actions (open, pay-in, pay-out, interim
// report, cash drawer, close). Every change is a hub command sent through the store.

#include "pos/models/shift.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
class EmptyState;
class Route;
} // namespace ui

namespace pos::kit {
class PosAmountRow;
class PosFigure;
} // namespace pos::kit

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::cash {

class ShiftCloseForm;

class ShiftView final : public QWidget {
    Q_OBJECT
public:
    explicit ShiftView(pos::client::PosStore* store, QWidget* parent = nullptr);
    ~ShiftView() override;

    void setStore(pos::client::PosStore* store);
    [[nodiscard]] pos::client::PosStore* store() const;
    [[nodiscard]] std::optional<qint64> cashSales() const { return m_cashSales; }
    [[nodiscard]] bool figuresFailed() const { return m_figuresFailed; }
    [[nodiscard]] int figureRequests() const { return m_requests; }
    [[nodiscard]] bool running() const { return m_running; }
    /// The open shift's expected cash, when the shift and its cash sales are known.
    [[nodiscard]] std::optional<qint64> expectedCash() const;
    /// Whether the receipt printer of the configuration has an active cash drawer.
    [[nodiscard]] bool drawerAvailable() const;

    QCoro::Task<> loadFigures(bool force = false);
    QCoro::Task<> openShift();
    QCoro::Task<> addMovement(pos::PosCashMovementKind kind);
    QCoro::Task<> printInterim();
    QCoro::Task<> openDrawer();
    void requestClose();
    void redraw();

Q_SIGNALS:
    /// Raised after every answered figures request.
    void figuresRevised();

protected:
    bool event(QEvent* event) override;

private:
    void storeChanged();
    [[nodiscard]] bool actionsAllowed() const;
    [[nodiscard]] bool shiftAllowed() const;
    [[nodiscard]] bool canWrite() const;
    void showMovements(const pos::PosShift& shift);
    /// The shift's action buttons, made anew by the write gate whenever writing comes or goes.
    [[nodiscard]] QWidget* buildActions();
    /// The enabled state and presence of the action buttons now.
    void updateActions();
    /// An action's sending; answers the success toast (empty: none).
    using Action = std::function<QCoro::Task<QString>(QPointer<pos::client::PosStore>)>;
    static QCoro::Task<> run(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store, Action action);
    static QCoro::Task<> runFigures(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store, bool force);
    static QCoro::Task<> runOpen(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store);
    static QCoro::Task<> runMovement(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store, pos::PosCashMovementKind kind);

    QPointer<pos::client::PosStore> m_store;
    bool m_running = false;
    bool m_closePage = false;
    QString m_figuresKey;
    std::optional<qint64> m_cashSales;
    bool m_figuresFailed = false;
    bool m_requesting = false;
    bool m_rerun = false;
    int m_requests = 0;

    QVBoxLayout* m_column;
    ui::EmptyState* m_closed = nullptr;
    QString m_closedKey;
    QWidget* m_open;
    QLabel* m_openedBy;
    pos::kit::PosFigure* m_opening;
    pos::kit::PosFigure* m_sales;
    pos::kit::PosFigure* m_in;
    pos::kit::PosFigure* m_out;
    pos::kit::PosFigure* m_expected;
    QWidget* m_actions;
    QPointer<ui::AppButton> m_payIn;
    QPointer<ui::AppButton> m_payOut;
    QPointer<ui::AppButton> m_interim;
    QPointer<ui::AppButton> m_drawer;
    QPointer<ui::AppButton> m_close;
    QVBoxLayout* m_movements;
    QWidget* m_noMovements;
    std::optional<ui::KeyedRows<pos::kit::PosAmountRow>> m_movementRows;
    QWidget* m_closeHolder = nullptr;
    QPointer<ShiftCloseForm> m_closeForm;
    QPointer<ui::Route> m_closeDialog;
};

} // namespace features::cash
