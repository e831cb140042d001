#pragma once

// The seam between the point-of-sale connection and the shell: the factory that decides whether
// a real connection applies to the signed-in session, and the scopes that hand the connection's
// view and its store down the widget tree.

#include "core/staff_access.h"
#include "pos/client/pos_connection.h"
#include "ui/shell_scopes.h"

#include <QObject>
#include <QPointer>

namespace core {
class Api;
class Preferences;
} // namespace core

namespace pos {

/// What the factory needs of the signed-in workspace. The shell's workspace implements it and
/// emits `changed` whenever its online flag or its member's access may have changed.
class PosWorkspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual core::Api* api() const = 0;
    [[nodiscard]] virtual QString restaurantId() const = 0;
    [[nodiscard]] virtual core::StaffAccess access() const = 0;
    [[nodiscard]] virtual bool online() const = 0;

Q_SIGNALS:
    void changed();
};

/// The connection for this session, or a fixed stand-by view when none can exist (no session,
/// no user id, no restaurant). The caller owns the result and disposes of it.
[[nodiscard]] PosConnectionView* createPosConnection(core::Preferences& preferences, PosWorkspace* workspace,
                                                     PosConnection::Environment environment = {}, QObject* parent = nullptr);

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
    [[nodiscard]] PosStore* store() const { return m_store; }
    CarriedScope* linkTo(QWidget* host) const override;

private:
    QPointer<PosStore> m_store;
};

} // namespace pos
