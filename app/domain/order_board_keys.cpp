/*
 * Sorts an order two ways: into a filter key, which may depend on the clock, and into a board
 * column, which does not. Both start at settledFilter, which answers for returning, finished,
 * pending and moving orders and leaves the rest open. filterAt settles that rest against the given
 * moment, while boardColumn looks at preparedAt alone.
 */
#include "domain/order_board_keys.h"

#include "base/clock.h"
#include "base/json.h"
#include "domain/order_facts.h"
#include "domain/order_facts_internal.h"

namespace domain {

using namespace order_detail;

namespace {

// Indexed by the numeric value of OrderFilter in both directions, so the entries must follow the
// enum: READY sits at index 3, as OrderFilter::ready does.
constexpr std::array<const char*, 7> kFilterKeys {"ALL", "PENDING", "PREPARING", "READY", "TRANSIT", "OTHER", "FINISHED"};

// Everything but the ready-or-preparing question, which alone depends on the present moment.
std::optional<OrderFilter> settledFilter(const Json& order)
{
    // The return check comes first, so a picked-up order with a return flow becomes other, not
    // transit.
    if (!core::field(order, "returnFlow").is_null())
        return activeOrder(order) ? OrderFilter::other : OrderFilter::finished;
    if (!activeOrder(order))
        return OrderFilter::finished;
    if (pendingMarketplace(order))
        return OrderFilter::pending;
    const Json& status = core::field(order, "status");
    if (core::codeIs(status, "PICKED_UP") || core::codeIs(status, "EN_ROUTE_TO_DROPOFF"))
        return OrderFilter::transit;
    return std::nullopt;
}

OrderFilter filterAt(const Json& order, qint64 nowMs)
{
    if (const auto settled = settledFilter(order))
        return *settled;
    return readyForPickupAt(order, nowMs) ? OrderFilter::ready : OrderFilter::preparing;
}

} // namespace

QString orderFilterKey(OrderFilter filter)
{
    return QString::fromLatin1(kFilterKeys[static_cast<std::size_t>(filter)]);
}

// The match is exact and case-sensitive; an unknown key gives nullopt rather than falling back to
// all.
std::optional<OrderFilter> orderFilterFromKey(const QString& key)
{
    for (std::size_t i = 0; i < kFilterKeys.size(); ++i) {
        if (key == QLatin1String(kFilterKeys[i]))
            return static_cast<OrderFilter>(i);
    }
    return std::nullopt;
}

OrderFilter orderFilter(const Json& order, const QDateTime& now)
{
    return filterAt(order, now.toMSecsSinceEpoch());
}

OrderFilter orderFilter(const Json& order)
{
    return filterAt(order, core::Clock::current().nowMs());
}

const std::array<BoardColumnInfo, 4>& boardColumns()
{
    // boardColumnInfo uses the enum value as an index, so these rows must keep the order of
    // BoardColumn.
    static const std::array<BoardColumnInfo, 4> columns {{
        {BoardColumn::pending, "PENDING", "Onay Bekleyen", core::StatusTone::warning},
        {BoardColumn::preparing, "PREPARING", "Hazırlanıyor", core::StatusTone::info},
        {BoardColumn::ready, "READY", "Hazır", core::StatusTone::success},
        {BoardColumn::transit, "TRANSIT", "Yolda", core::StatusTone::neutral},
    }};
    return columns;
}

const BoardColumnInfo& boardColumnInfo(BoardColumn column)
{
    return boardColumns()[static_cast<std::size_t>(column)];
}

BoardColumn boardColumn(const Json& order)
{
    // An order left open by settledFilter becomes preparing here just to reach the default branch,
    // which finished orders share.
    switch (settledFilter(order).value_or(OrderFilter::preparing)) {
    case OrderFilter::other:
    case OrderFilter::transit:
        return BoardColumn::transit;
    case OrderFilter::pending:
        return BoardColumn::pending;
    default:
        return core::field(order, "preparedAt").is_null() ? BoardColumn::preparing : BoardColumn::ready;
    }
}

} // namespace domain
