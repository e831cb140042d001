#pragma once

// The shell's workspace as the point-of-sale connection sees it: the cloud client, the
// restaurant, the member's rights and the online flag, with a change notice whenever the rights or
// the online flag may have changed.

#include "pos/client/pos_workspace.h"

#include <QPointer>

namespace cloud {
class Workspace;
}

namespace shell {

class ShellPosWorkspace final : public pos::client::PosWorkspace {
    Q_OBJECT
public:
    explicit ShellPosWorkspace(cloud::Workspace& workspace, QObject* parent = nullptr);

    [[nodiscard]] cloud::Api* api() const override;
    [[nodiscard]] QString restaurantId() const override;
    [[nodiscard]] core::StaffAccess access() const override;
    [[nodiscard]] bool online() const override;

private:
    QPointer<cloud::Workspace> m_workspace;
};

} // namespace shell
