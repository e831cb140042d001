#pragma once

// The command palette's search: commands, then active orders, then saved customers, each kept in
// its own order and matched by a Turkish-folded substring test.

#include "base/json.h"
#include "cloud/customer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace domain {

enum class PaletteRowKind { command, order, customer };

/// One result row. For a command `index` points into the commands given; for an order or a
/// customer `record` is the object it stands for (a customer's as the cloud sent it).
struct PaletteRow {
    PaletteRowKind kind = PaletteRowKind::command;
    int index = -1;
    QString label;
    QString subtitle;
    Json record;
    /// The customer's id on a customer row.
    QString recordId;
};

/// What the search reads of the workspace.
struct PaletteSources {
    std::vector<Json> orders;
    std::vector<cloud::Customer> customers;
    /// The name shown for an order's customer.
    std::function<QString(const Json& order)> customerName;
    /// The saved customer of an order, if any.
    std::function<std::optional<cloud::Customer>(const Json& order)> customerOf;
};

inline constexpr int kPaletteRecordLimit = 6;

/// The rows for `text`: with an empty query every command; otherwise the matching commands, up
/// to six matching orders and up to six matching customers.
[[nodiscard]] std::vector<PaletteRow> paletteResults(const QString& text, const std::vector<QString>& commandLabels, const PaletteSources& sources);

/// The selection after a step (no wrap-around); unchanged without rows.
[[nodiscard]] int paletteMove(int selected, int step, int rows);
/// The selection kept valid when the rows became fewer.
[[nodiscard]] int paletteClamp(int selected, int rows);
/// The list's new scroll offset so that row `selected` (rows `rowHeight` high) is visible in a
/// viewport `viewport` high currently scrolled to `offset`.
[[nodiscard]] int paletteScrollFor(int selected, int rowHeight, int offset, int viewport);

} // namespace domain
