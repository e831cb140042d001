#pragma once

// Who may call which route of the cloud and the hub stand-ins: one table per server, looked up
// by the route's method and pattern exactly as it is installed, and consulted before a handler
// looks at any record, so a caller without the right learns nothing about what exists.

#include "base/json.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sandbox {

enum class Gate {
    open, // no sign-in (sign-in itself, registration, public files, the sandbox's own hooks)
    member, // any signed-in member, or any paired device on the hub
    owner, // the restaurant's owner alone
    permission, // a member holding at least one of `anyOf`
};

struct Right {
    std::string method; // "GET", "POST", …; "COMMAND" in the hub's command table
    std::string pattern; // the route's pattern as installed (the command type in the command table)
    Gate gate = Gate::member;
    std::vector<std::string> anyOf;
    /// When set, the row applies only while the request's `whenKey` (query parameter, or body
    /// member of a write) equals `whenValue`; the rows of one route are tried in table order and
    /// the row without a condition comes last.
    std::string whenKey;
    std::string whenValue;
};

/// The cloud's routes (patterns without the optional "/v1" prefix).
[[nodiscard]] const std::vector<Right>& cloudRights();
/// The hub's HTTP routes.
[[nodiscard]] const std::vector<Right>& hubRights();
/// The hub's command types (POST "/hub/v1/commands" carries the type in its body).
[[nodiscard]] const std::vector<Right>& hubCommandRights();

/// The rows of one route, in table order; empty when the table does not list it.
[[nodiscard]] std::vector<Right> rowsOf(const std::vector<Right>& table, const std::string& method, const std::string& pattern);

/// Reads a request's value for a row's condition (nullopt when the request has none).
using ValueOf = std::function<std::optional<std::string>(const std::string& key)>;

/// The row that decides a request: the first whose condition holds, else the first without a
/// condition; nullptr when there is none (a route the table does not list).
[[nodiscard]] const Right* decidingRow(const std::vector<Right>& rows, const ValueOf& valueOf);

/// Whether a member of `role` (wire text) holding `held` (permission wire texts) passes `row`. A
/// missing row never passes: a route nobody listed is refused to everyone.
[[nodiscard]] bool admits(const Right* row, const std::string& role, const std::set<std::string>& held);

/// The permission wire texts of a staff role (wire text) under the restaurant's point-of-sale
/// settings, which may widen a waiter's or a cashier's rights; in the order the user record lists them.
[[nodiscard]] std::vector<std::string> permissionListOf(const std::string& role, const Json& posSettings);
[[nodiscard]] std::set<std::string> permissionsOf(const std::string& role, const Json& posSettings);

} // namespace sandbox
