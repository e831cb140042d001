#pragma once

// The "Geçmiş" tab of the cash screen: the closed business days the store knows and the hub
// reports, newest first; a day's summary in a dialog, and the day report printed again.

#include "pos/models/shift.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::cash {

class DayHistoryView final : public QWidget {
    Q_OBJECT
public:
    explicit DayHistoryView(pos::client::PosStore* store = nullptr, QWidget* parent = nullptr);

    void setStore(pos::client::PosStore* store);
    /// The store's closed days and the loaded ones (a loaded record wins), latest date first.
    [[nodiscard]] QList<pos::PosDayClosure> shownDays() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    QCoro::Task<> load();
    /// Opens the detail dialog of a closed day.
    void openDetail(const pos::PosDayClosure& closure);
    void redraw();

protected:
    bool event(QEvent* event) override;

private:
    static QCoro::Task<> runLoad(QPointer<DayHistoryView> self, QPointer<pos::client::PosStore> store);

    QPointer<pos::client::PosStore> m_store;
    bool m_storeGiven = false;
    bool m_loadedOnce = false;
    QList<pos::PosDayClosure> m_loaded;
    std::optional<QString> m_error;
    bool m_loading = false;
    QVBoxLayout* m_list;
    std::optional<ui::KeyedRows<QWidget>> m_rows;
};

} // namespace features::cash
