#pragma once

// Inherited scopes: what the desktop shell publishes to the views below it. A view finds a
// scope by walking its parent chain; a view pushed on a new route gets the scopes of the pushing
// context carried along (`carryShellScopes`). A missing access scope gives no rights at all.

#include "base/json_fwd.h"
#include "base/staff_access.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace ui {

/// A scope attached to a widget (as its direct child object) and found by the views below it.
/// Scopes of this kind follow a view that is pushed on another route.
class CarriedScope : public QObject {
    Q_OBJECT
public:
    /// Attaches to `host`: the host and everything below it see this scope.
    explicit CarriedScope(QWidget* host);
    /// A scope on `host` that follows this one: same value now and on every change.
    virtual CarriedScope* linkTo(QWidget* host) const = 0;

Q_SIGNALS:
    /// Only on a real change of what the scope holds.
    void changed();
};

/// The nearest scope of type S at or above `context`, or null.
template <typename S>
[[nodiscard]] S* nearestScope(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (S* scope = w->findChild<S*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

/// The shell's operations that views outside the shell may call.
class ShellOperations {
public:
    virtual ~ShellOperations() = default;
    /// Goes to a page by its old page number.
    virtual void navigate(int page) = 0;
    /// The courier page, prefilled with the saved customer of that id when given.
    virtual void callCourier(std::optional<QString> customerId) = 0;
    virtual void openMessages(std::optional<QString> orderId) = 0;
    /// Opens the settings page of one of the workspace's marketplace connections.
    virtual void openMarketplaceSettings(const QString& connectionId) = 0;
    virtual void logout() = 0;
    /// Whether the shell offers both sides (salon and delivery), so the side keys apply.
    [[nodiscard]] virtual bool hasBothSides() const { return false; }
    /// Opens the orders page on that order (the messages screens' "Siparişi aç").
    virtual void openOrderRecord(const Json& order) { (void)order; }
};

/// Holds the shell's state; views test for it and offer shell actions only when there is one.
class ShellScope final : public CarriedScope {
    Q_OBJECT
public:
    ShellScope(QWidget* host, ShellOperations* shell);

    /// The shell of the nearest scope, or null.
    [[nodiscard]] static ShellOperations* maybeOf(const QWidget* context);
    [[nodiscard]] ShellOperations* shell() const { return m_shell; }
    /// Notifies only when it is another shell.
    void setShell(ShellOperations* shell);
    CarriedScope* linkTo(QWidget* host) const override;

private:
    ShellOperations* m_shell;
};

/// Equal when of the same length with equal texts at every position, in order.
[[nodiscard]] bool sameIds(const QStringList& a, const QStringList& b);

/// Whether dependants of an access scope must hear of a change from `before` to `after`: the
/// role, either restaurant option or the kitchen station ids differ.
[[nodiscard]] bool accessDiffers(const core::StaffAccess& before, const core::StaffAccess& after);

using core::leastPrivilege;

/// Holds the acting user's `StaffAccess`.
class StaffAccessScope final : public CarriedScope {
    Q_OBJECT
public:
    StaffAccessScope(QWidget* host, core::StaffAccess access);

    /// The access of the nearest scope, or none.
    [[nodiscard]] static std::optional<core::StaffAccess> maybeOf(const QWidget* context);
    /// The access of the nearest scope, or no rights at all when there is none.
    [[nodiscard]] static core::StaffAccess of(const QWidget* context);
    /// The nearest scope itself (to follow its `changed`), or null.
    [[nodiscard]] static StaffAccessScope* nearest(const QWidget* context) { return nearestScope<StaffAccessScope>(context); }

    [[nodiscard]] const core::StaffAccess& access() const { return m_access; }
    /// Replaces the access; dependants hear of it only when `accessDiffers`.
    void setAccess(core::StaffAccess access);
    CarriedScope* linkTo(QWidget* host) const override;

private:
    core::StaffAccess m_access;
};

/// Wraps `view` so that it sees the carried scopes found above `context` (the nearest of each
/// kind), each following its source. Without any scope above `context`, `view` is returned as
/// it is.
[[nodiscard]] QWidget* carryShellScopes(const QWidget* context, QWidget* view);

} // namespace ui
