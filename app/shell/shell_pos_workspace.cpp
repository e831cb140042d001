#include "shell/shell_pos_workspace.h"

#include "cloud/workspace.h"
#include "ui/shell_scopes.h"

namespace shell {

ShellPosWorkspace::ShellPosWorkspace(cloud::Workspace& workspace, QObject* parent)
    : PosWorkspace(parent)
    , m_workspace(&workspace)
{
    // What the connection reads: the member's rights and the online flag.
    cloud::connectParts(workspace, {&cloud::Workspace::restaurantChanged, &cloud::Workspace::onlineChanged}, this, &PosWorkspace::changed);
}

cloud::Api* ShellPosWorkspace::api() const
{
    return m_workspace ? &m_workspace->api() : nullptr;
}

QString ShellPosWorkspace::restaurantId() const
{
    return m_workspace ? m_workspace->restaurantId() : QString();
}

core::StaffAccess ShellPosWorkspace::access() const
{
    // A workspace that is gone grants nothing.
    return m_workspace ? m_workspace->access() : core::leastPrivilege();
}

bool ShellPosWorkspace::online() const
{
    return m_workspace && m_workspace->online();
}

} // namespace shell
