/*
 * Keeps the shell and the staff access in QObject children of widgets, where a lookup finds them
 * by walking up from a view. A setter stores the new value before it signals, so listeners read
 * the new one. For a view that moves under another parent chain, carryShellScopes wraps it and
 * links a copy of each nearest scope to its source; the copy signals through its own setter, so a
 * copy of a copy follows too.
 */
#include "ui/shell_scopes.h"

#include <QVBoxLayout>

#include <set>

namespace ui {

CarriedScope::CarriedScope(QWidget* host)
    : QObject(host)
{
}

// --- ShellScope ----------------------------------------------------------------------------

ShellScope::ShellScope(QWidget* host, ShellOperations* shell)
    : CarriedScope(host)
    , m_shell(shell)
{
}

ShellOperations* ShellScope::maybeOf(const QWidget* context)
{
    ShellScope* scope = nearestScope<ShellScope>(context);
    return scope ? scope->shell() : nullptr;
}

void ShellScope::setShell(ShellOperations* shell)
{
    if (shell == m_shell)
        return;
    m_shell = shell;
    Q_EMIT changed();
}

CarriedScope* ShellScope::linkTo(QWidget* host) const
{
    auto* link = new ShellScope(host, m_shell);
    // With the link as context object, the connection ends when either scope is destroyed; a link
    // that outlives its source keeps the last value it was given.
    connect(this, &CarriedScope::changed, link, [this, link] { link->setShell(m_shell); });
    return link;
}

// --- StaffAccessScope ----------------------------------------------------------------------

bool sameIds(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool accessDiffers(const core::StaffAccess& before, const core::StaffAccess& after)
{
    return before.role() != after.role() || !(before.options() == after.options()) || !sameIds(before.kitchenStationIds(), after.kitchenStationIds());
}

StaffAccessScope::StaffAccessScope(QWidget* host, core::StaffAccess access)
    : CarriedScope(host)
    , m_access(std::move(access))
{
}

std::optional<core::StaffAccess> StaffAccessScope::maybeOf(const QWidget* context)
{
    if (StaffAccessScope* scope = nearest(context))
        return scope->access();
    return std::nullopt;
}

core::StaffAccess StaffAccessScope::of(const QWidget* context)
{
    if (StaffAccessScope* scope = nearest(context))
        return scope->access();
    return leastPrivilege();
}

void StaffAccessScope::setAccess(core::StaffAccess access)
{
    // Compared before the move, which may leave the argument emptied. The new access is stored
    // even when nobody is told.
    const bool notify = accessDiffers(m_access, access);
    m_access = std::move(access);
    if (notify)
        Q_EMIT changed();
}

CarriedScope* StaffAccessScope::linkTo(QWidget* host) const
{
    auto* link = new StaffAccessScope(host, m_access);
    connect(this, &CarriedScope::changed, link, [this, link] { link->setAccess(m_access); });
    return link;
}

// --- carrying ------------------------------------------------------------------------------

QWidget* carryShellScopes(const QWidget* context, QWidget* view)
{
    // The nearest scope of each kind, walking up from the context.
    std::vector<const CarriedScope*> found;
    std::set<const QMetaObject*> kinds;
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        for (const CarriedScope* scope : w->findChildren<CarriedScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The insert fails for a class already met, so a scope nearer to the context hides
            // those of its kind further up.
            if (kinds.insert(scope->metaObject()).second)
                found.push_back(scope);
        }
    }
    if (found.empty())
        return view;
    auto* carrier = new QWidget();
    carrier->setObjectName(QStringLiteral("carried-scopes"));
    auto* layout = new QVBoxLayout(carrier);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(carrier);
    layout->addWidget(view);
    // The links become direct children of the carrier, now the view's parent, which is where the
    // view's lookups pass on their way up.
    for (const CarriedScope* scope : found)
        scope->linkTo(carrier);
    return carrier;
}

} // namespace ui
