#pragma once

// The scopes that hand the point-of-sale connection's view and its store down the widget tree.

#include "pos/client/pos_connection.h"
#include "ui/shell_scopes.h"

#include <QObject>
#include <QPointer>

namespace pos {

/// Carries one `PosConnectionView`; its `changed` follows the view's.
class PosConnectionScope final : public ui::CarriedScope {
    Q_OBJECT
public:
    PosConnectionScope(QWidget* host, PosConnectionView* view);

    [[nodiscard]] static PosConnectionView* maybeOf(const QWidget* context);
    [[nodiscard]] PosConnectionView* view() const { return m_view; }
    CarriedScope* linkTo(QWidget* host) const override;

private:
    QPointer<PosConnectionView> m_view;
};

/// Carries the store that point-of-sale screens read.
class PosStoreScope final : public ui::CarriedScope {
    Q_OBJECT
public:
    PosStoreScope(QWidget* host, PosStore* store);

    [[nodiscard]] static PosStore* maybeOf(const QWidget* context);
    [[nodiscard]] PosStore* store() const;
    CarriedScope* linkTo(QWidget* host) const override;

private:
    QPointer<PosStore> m_store;
};

} // namespace pos
