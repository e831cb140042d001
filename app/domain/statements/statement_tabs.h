#pragma once

// The tabs of the account summary page, who sees which, and where the last chosen tab of each
// user is remembered.

#include "base/staff_access.h"

#include <QString>

#include <optional>
#include <vector>

namespace domain {

/// In their order on the page.
enum class StatementTab { sales, fees, balance };

/// "sales", "fees", "balance": what is stored and what control keys carry.
[[nodiscard]] QString statementTabId(StatementTab tab);
/// "Satışlar ve ciro", "Hizmet bedeli", "Merkezle hesap".
[[nodiscard]] QString statementTabLabel(StatementTab tab);
/// The help entry of the tab.
[[nodiscard]] QString statementTabGuideKey(StatementTab tab);
[[nodiscard]] std::optional<StatementTab> statementTabFromId(const QString& id);

/// Finances are shown to members with `financeView` who are not viewers.
[[nodiscard]] bool statementBalanceVisible(const core::StaffAccess& access);
/// The tabs a member sees. Without a member's access nothing of the finances is shown: only
/// the sales tab (least privilege).
[[nodiscard]] std::vector<StatementTab> statementTabsFor(const std::optional<core::StaffAccess>& access);
/// "statement.tab." and the user id, or "owner" for a user without one.
[[nodiscard]] QString statementTabKey(const QString& userId);

} // namespace domain
