#pragma once

// The two ways every view of the order board sorts orders: a filter key for the list's tabs and
// a column for the board, the phone groups, the card and the timer.

#include "base/json_fwd.h"
#include "base/status_tone.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace domain {

enum class OrderFilter { all, pending, preparing, ready, transit, other, finished };

/// "ALL", "PENDING", "PREPARING", "READY", "TRANSIT", "OTHER" (active orders being returned),
/// "FINISHED".
[[nodiscard]] QString orderFilterKey(OrderFilter filter);
[[nodiscard]] std::optional<OrderFilter> orderFilterFromKey(const QString& key);

/// The order's filter key; never `all`. An order only automatically ready counts as ready here.
[[nodiscard]] OrderFilter orderFilter(const Json& order, const QDateTime& now);
[[nodiscard]] OrderFilter orderFilter(const Json& order);

enum class BoardColumn { pending, preparing, ready, transit };

struct BoardColumnInfo {
    BoardColumn column;
    const char* id; // "PENDING"…
    const char* title; // UTF-8
    core::StatusTone tone;

    [[nodiscard]] QString idText() const { return QString::fromLatin1(id); }
    [[nodiscard]] QString titleText() const { return QString::fromUtf8(title); }
};

/// The four columns in their fixed order.
[[nodiscard]] const std::array<BoardColumnInfo, 4>& boardColumns();
[[nodiscard]] const BoardColumnInfo& boardColumnInfo(BoardColumn column);

/// The order's column: a column of its own for orders awaiting a decision, on the way or being
/// returned; otherwise ready only once marked prepared (an automatically ready order stays in
/// the preparing column).
[[nodiscard]] BoardColumn boardColumn(const Json& order);

} // namespace domain
