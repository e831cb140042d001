#pragma once

// The courier cash returns on the order board (a strip of the orders whose cash is still with a
// courier) and in the order dialog (one order's cash with the restaurant's answers).

#include "base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace core {
class Timer;
class Workspace;
}

namespace ui {
class AppTextField;
}

namespace features {

class CashReturnStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 30'000;
    static constexpr qint64 kSettleMs = 2'000;

    CashReturnStrip(core::Workspace& workspace, std::function<void(const QString&)> openOrder, QWidget* parent = nullptr);
    void load();
    [[nodiscard]] const Json& answer() const { return m_answer; }

private:
    static QCoro::Task<> runLoad(QPointer<CashReturnStrip> self, quint64 generation, QString path);
    void rebuild();

    core::Workspace& m_workspace;
    std::function<void(const QString&)> m_openOrder;
    Json m_answer = Json::object();
    quint64 m_generation = 0;
    core::Timer* m_poll;
    core::Timer* m_settle;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

class CashReturnSection final : public QWidget {
    Q_OBJECT
public:
    CashReturnSection(core::Workspace& workspace, const Json& order, QWidget* parent = nullptr);
    /// A rebuild with the order's newer copy: reloads when its version changed.
    void setOrder(const Json& order);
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
    void rebuild();
    [[nodiscard]] bool enabled() const;
    [[nodiscard]] QString path() const;

    core::Workspace& m_workspace;
    Json m_order;
    std::optional<Json> m_record;
    std::optional<QString> m_error;
    std::optional<QString> m_sending;
    QString m_amountText;
    quint64 m_generation = 0;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QPointer<ui::AppTextField> m_amount;
};

} // namespace features
