#pragma once

// The courier cash returns on the order board (a strip of the orders whose cash is still with a
// courier) and in the order dialog (one order's cash with the restaurant's answers).

#include "base/json.h"
#include "cloud/order.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QVBoxLayout;

namespace core {
class Timer;
}

namespace cloud {
class Workspace;
}

class QLabel;

namespace ui {
class AppButton;
class AppTextField;
class ErrorLine;
class InlineBanner;
class WrappedText;
} // namespace ui

namespace features::orders {

/// The cash-return decisions of one workspace: the order dialog's section says when one went out,
/// so the board's strip reads its list at once instead of asking the answered question again.
class CashReturnDecisions final : public QObject {
    Q_OBJECT
public:
    /// The one of this workspace, made the first time it is asked for; it goes with the workspace.
    static CashReturnDecisions& of(cloud::Workspace& workspace);

Q_SIGNALS:
    void decided();

private:
    explicit CashReturnDecisions(QObject* parent);
};

class CashReturnStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 30'000;
    static constexpr qint64 kSettleMs = 2'000;

    CashReturnStrip(cloud::Workspace& workspace, std::function<void(const QString&)> openOrder, QWidget* parent = nullptr);
    void load();
    [[nodiscard]] const Json& answer() const { return m_answer; }

private:
    static QCoro::Task<> runLoad(QPointer<CashReturnStrip> self, quint64 generation, QString path);
    void build();
    void rebuild();

    cloud::Workspace& m_workspace;
    std::function<void(const QString&)> m_openOrder;
    Json m_answer = Json::object();
    quint64 m_generation = 0;
    core::Timer* m_poll;
    core::Timer* m_settle;
    QVBoxLayout* m_layout;
    QLabel* m_pending = nullptr;
    QGridLayout* m_chips = nullptr;
    // The chips kept by order, and the order they stand in the grid.
    QHash<QString, QPointer<ui::AppButton>> m_chipOf;
    QStringList m_chipOrder;
};

class CashReturnSection final : public QWidget {
    Q_OBJECT
public:
    CashReturnSection(cloud::Workspace& workspace, const cloud::Order& order, QWidget* parent = nullptr);
    /// A rebuild with the order's newer copy: reloads when its version changed.
    void setOrder(const cloud::Order& order);
    void load();
    [[nodiscard]] const std::optional<Json>& record() const { return m_record; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return m_error; }

    void receive();
    void confirm();
    void notReceived();

private:
    static QCoro::Task<> runLoad(QPointer<CashReturnSection> self, quint64 generation, QString path);
    static QCoro::Task<> runDecision(QPointer<CashReturnSection> self, QString decision, Json body, QString success);
    static QCoro::Task<> askNotReceived(QPointer<CashReturnSection> self);
    void build();
    void rebuild();
    [[nodiscard]] bool enabled() const;
    [[nodiscard]] QString path() const;

    cloud::Workspace& m_workspace;
    cloud::Order m_order;
    std::optional<Json> m_record;
    std::optional<QString> m_error;
    std::optional<QString> m_sending;
    QString m_amountText;
    bool m_filling = false;
    quint64 m_generation = 0;
    QVBoxLayout* m_layout;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_loadError;
    QWidget* m_box = nullptr;
    ui::WrappedText* m_lead = nullptr;
    ui::InlineBanner* m_overdue = nullptr;
    QWidget* m_receiveRow = nullptr;
    ui::AppTextField* m_amount = nullptr;
    ui::AppButton* m_receive = nullptr;
    ui::AppButton* m_confirm = nullptr;
    ui::AppButton* m_refuse = nullptr;
    std::optional<ui::KeyedRows<QLabel>> m_history;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_errorRow;
};

} // namespace features::orders
