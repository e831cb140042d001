/*
 * Turns a tab into its stored id, label and help key, and decides from a member's access which
 * tabs appear. The lookup by id compares against the function that writes the id, so both
 * directions stay in step. A new tab has to be added to the three switches, to the lookup's list
 * and to the list of visible tabs.
 */
#include "domain/statements/statement_tabs.h"

namespace domain {

QString statementTabId(StatementTab tab)
{
    switch (tab) {
    case StatementTab::sales:
        return QStringLiteral("sales");
    case StatementTab::fees:
        return QStringLiteral("fees");
    case StatementTab::balance:
        return QStringLiteral("balance");
    }
    return {};
}

QString statementTabLabel(StatementTab tab)
{
    switch (tab) {
    case StatementTab::sales:
        return QStringLiteral("Satışlar ve ciro");
    case StatementTab::fees:
        return QStringLiteral("Hizmet bedeli");
    case StatementTab::balance:
        return QStringLiteral("Merkezle hesap");
    }
    return {};
}

QString statementTabGuideKey(StatementTab tab)
{
    switch (tab) {
    case StatementTab::sales:
        return QStringLiteral("statementSales");
    case StatementTab::fees:
        return QStringLiteral("statementFees");
    case StatementTab::balance:
        return QStringLiteral("statementSettlement");
    }
    return {};
}

std::optional<StatementTab> statementTabFromId(const QString& id)
{
    for (StatementTab tab : {StatementTab::sales, StatementTab::fees, StatementTab::balance}) {
        if (statementTabId(tab) == id)
            return tab;
    }
    // An id that matches no tab gives none, which leaves the choice of a fallback to the caller.
    return std::nullopt;
}

bool statementBalanceVisible(const core::StaffAccess& access)
{
    // Both conditions count: a viewer is refused even when the role carries the permission.
    return access.can(core::RestaurantPermission::financeView) && access.role() != core::RestaurantStaffRole::viewer;
}

std::vector<StatementTab> statementTabsFor(const std::optional<core::StaffAccess>& access)
{
    if (!access || !statementBalanceVisible(*access))
        return {StatementTab::sales};
    return {StatementTab::sales, StatementTab::fees, StatementTab::balance};
}

QString statementTabKey(const QString& userId)
{
    // Users without an id share one key, while user "42" gets "statement.tab.42".
    return QStringLiteral("statement.tab.") + (userId.isEmpty() ? QStringLiteral("owner") : userId);
}

} // namespace domain
