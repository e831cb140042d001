#pragma once

// The sold-out sheet: the kitchen marks menu products as sold out ("Stokta yok") and back, so
// waiters cannot add them. Active products grouped by the station that prepares them, a Turkish-
// folded search, one switch per product sending PRODUCT_SOLD_OUT_SET to the hub. The kitchen
// display opens it with its station choice (none: every station).

#include "pos/client/pos_connection.h"
#include "pos/client/pos_store.h"
#include "pos/models/config.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace ui {
class AppTextField;
class EmptyState;
} // namespace ui

namespace pos::kit {

struct SoldOutEntry {
    PosMenuProduct product;
    std::optional<QString> stationId;
};

/// The active products (of the given stations, or all), sorted by station rank (its sort order;
/// an unknown station after the known ones, none last), station id, then Turkish search key.
[[nodiscard]] QList<SoldOutEntry> soldOutEntries(const std::optional<PosRestaurantConfig>& config, const QList<PosMenuProduct>& products,
                                                 const std::optional<QSet<QString>>& stationIds);

/// The sheet's content (keyed "sold-out-sheet"); it follows the store and the connection view.
class SoldOutSheet final : public QWidget {
    Q_OBJECT
public:
    SoldOutSheet(client::PosStore* store, client::PosConnectionView* connection, std::optional<QSet<QString>> stationIds, QWidget* parent = nullptr);

    [[nodiscard]] bool canWrite() const;
    [[nodiscard]] QString title() const;
    /// Asks for `soldOut` on the product (what a switch or a row tap does).
    void toggle(const PosMenuProduct& product, bool soldOut);
    [[nodiscard]] bool pending(const QString& productId) const { return m_pending.contains(productId); }
    /// Opened as a sheet: the sheet takes 0.88 of the window's height above the on-screen
    /// keyboard (at least 240, never more than that room) and follows the window's resizes.
    void fitToWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct SoldOutToggle;
    void rebuild();
    void fitHeight();

    QPointer<client::PosStore> m_store;
    QPointer<client::PosConnectionView> m_connection;
    std::optional<QSet<QString>> m_stationIds;
    QString m_search;
    QHash<QString, bool> m_pending;
    QLabel* m_title;
    QLabel* m_hint;
    ui::AppTextField* m_field;
    ui::EmptyState* m_empty;
    std::optional<ui::KeyedRows<QWidget>> m_rows;
    bool m_fitsWindow = false;
    QPointer<QWidget> m_watchedWindow;
};

/// Opens the sheet over `context` and completes when it closes.
QCoro::Task<> showSoldOutSheet(QWidget* context, client::PosConnectionView* connection, std::optional<QSet<QString>> stationIds,
                               client::PosStore* store);

} // namespace pos::kit
