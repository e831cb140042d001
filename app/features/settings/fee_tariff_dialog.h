#pragma once

// The read-only "Ücret Tarifesi" dialog over the restaurant record's tariff fields.

#include "base/json.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace cloud {
class Workspace;
} // namespace cloud

namespace features::settings {

class TariffBox;

/// The dialog's column (keyed "fee-tariff"), made once; `refresh` shows the current record in it.
class FeeTariffView final : public QWidget {
    Q_OBJECT
public:
    /// `restaurant` gives the current restaurant record; `owner` the center's name.
    FeeTariffView(std::function<Json()> restaurant, std::function<QString()> owner, QWidget* parent = nullptr);

public Q_SLOTS:
    void refresh();

private:
    std::function<Json()> m_restaurant;
    std::function<QString()> m_owner;
    QVBoxLayout* m_column;
    TariffBox* m_delivery;
    QLabel* m_distanceNote;
    TariffBox* m_return;
    QLabel* m_returnNote;
    QLabel* m_ownerNote;
};

/// Opens the dialog; a change of the restaurant record in `changes` (when given) redraws it.
/// Completes when it is closed.
QCoro::Task<> showFeeTariff(QWidget* context, std::function<Json()> restaurant, std::function<QString()> owner, cloud::Workspace* changes = nullptr);

} // namespace features::settings
