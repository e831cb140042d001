#pragma once

// What the point-of-sale screens open of one another. A screen of one feature never includes
// another feature's screen, so the shell (the composition root) fills these in and hands them
// down as a scope; a screen asks `PosRoutes::of(this)` and does nothing where a route is unset.

#include "pos/models/check.h"
#include "ui/shell_scopes.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace pos::kit {

struct PosRouteTable {
    /// Shows the check screen of an existing check, pushed above `context`'s page.
    std::function<void(QWidget* context, const QString& checkId)> openCheck;
    /// Shows the payment view of an existing check above `context`'s page.
    std::function<void(QWidget* context, const QString& checkId)> openPayment;
    /// Opens the sold-out sheet for the products of these stations (none: every product).
    std::function<void(QWidget* context, std::optional<QStringList> stationIds)> openSoldOut;
    /// Shows the check screen of a check just opened, with its product picker open at once.
    std::function<void(QWidget* context, const QString& checkId)> openNewCheck;
    /// Shows a table's open checks in the table-checks sheet (with "+ Ayrı hesap aç" first when
    /// `canWrite`); completes with the chosen check id, an empty text for a separate check, or
    /// none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, bool canWrite, QList<PosCheck> checks, QString subtitle, QString title)>
        chooseTableCheck;
};

/// Carries the route table to the pages below the shell.
class PosRoutes final : public ui::CarriedScope {
    Q_OBJECT
public:
    PosRoutes(QWidget* host, PosRouteTable routes);

    /// The nearest table; an empty one (every route unset) outside the shell.
    [[nodiscard]] static const PosRouteTable& of(const QWidget* context);
    [[nodiscard]] const PosRouteTable& routes() const { return m_routes; }
    CarriedScope* linkTo(QWidget* host) const override;

private:
    PosRouteTable m_routes;
};

} // namespace pos::kit
