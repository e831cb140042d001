#pragma once

// The seam between the point-of-sale connection and the signed-in session: what the connection
// needs of the workspace, and the factory that decides whether a real connection applies.

#include "base/staff_access.h"
#include "pos/client/pos_connection.h"

#include <QObject>

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Api;
} // namespace cloud

namespace pos::client {

/// What the factory needs of the signed-in workspace. The shell's workspace implements it and
/// emits `changed` whenever its online flag or its member's access may have changed.
class PosWorkspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual cloud::Api* api() const = 0;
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

} // namespace pos::client
