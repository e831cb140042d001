#pragma once

// The open checks of the point of sale as a list: a tap opens the check screen, "Hızlı satış"
// opens a new counter check. The salon's destination shows it until the table plan takes over.

#include "ui/keyed_rows.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
}

namespace pos::kit {
class PickerRow;
} // namespace pos::kit

namespace pos::client {
class PosConnectionView;
class PosStore;
} // namespace pos::client

namespace features::check {

class OpenChecksView final : public QWidget {
    Q_OBJECT
public:
    explicit OpenChecksView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bind();
    void refresh();
    static QCoro::Task<void> openCounterCheck(QPointer<OpenChecksView> self);

    QPointer<pos::client::PosStore> m_store;
    QPointer<pos::client::PosConnectionView> m_connection;
    QLabel* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    ui::AppButton* m_counter;
    std::optional<ui::KeyedRows<pos::kit::PickerRow>> m_checkRows;
    bool m_opening = false;
};

} // namespace features::check
