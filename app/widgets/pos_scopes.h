#pragma once

// The scopes that hand the point-of-sale connection's view and its store down the widget tree.

#include "pos/client/pos_connection.h"
#include "ui/shell_scopes.h"

#include <QObject>
#include <QPointer>

namespace widgets {

/// Carries one `PosConnectionView`; its `changed` follows the view's.
class PosConnectionScope final : public ui::CarriedScope {
    Q_OBJECT
public:
    PosConnectionScope(QWidget* host, pos::client::PosConnectionView* view);

    [[nodiscard]] static pos::client::PosConnectionView* maybeOf(const QWidget* context);
    [[nodiscard]] pos::client::PosConnectionView* view() const { return m_view; }
    CarriedScope* linkTo(QWidget* host) const override;

private:
    QPointer<pos::client::PosConnectionView> m_view;
};

/// Carries the store that point-of-sale screens read.
class PosStoreScope final : public ui::CarriedScope {
    Q_OBJECT
public:
    PosStoreScope(QWidget* host, pos::client::PosStore* store);

    [[nodiscard]] static pos::client::PosStore* maybeOf(const QWidget* context);
    [[nodiscard]] pos::client::PosStore* store() const;
    CarriedScope* linkTo(QWidget* host) const override;

private:
    QPointer<pos::client::PosStore> m_store;
};

} // namespace widgets
