#pragma once

// The records behind the cloud's statements and the figures reckoned from them: delivery orders
// of every channel, table checks and the money that moved between the restaurant and its center,
// summed into the sales statement of a selection and the balance statement of a range. The
// sandbox reckons them with its own plain code, so the client's statement code is checked
// against an independent sum wherever the tests read the sandbox's answers.

#include "sandbox_support.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

/// The longest custom range, in business days.
inline constexpr qint64 kStatementMaxRangeDays = 366;

/// One delivery order of the sales statement.
struct SaleOrder {
    Json order; ///< the order as "/orders/{id}" answers it
    qint64 createdMs = 0;
    qint64 finishedMs = 0;
    std::string source;
    std::string outcome; ///< DELIVERED, CANCELLED, REJECTED, RETURNED, OPEN, PENDING
    std::string fulfillment;
    Json payment; ///< {method, where, mealCardBrand}
    std::string group;
    qint64 amountKurus = 0;
    qint64 discountKurus = 0;
    std::string collection; ///< how the center's courier collected: CASH, POS, NONE
    std::string area;
    qint64 routeMeters = 0; ///< the road from the restaurant to the door
    qint64 serviceFeeKurus = 0; ///< what the center's tariff charges for the package (its "deliveryFeeKurus")
};

struct CheckPayment {
    std::string method;
    std::string brand;
    qint64 amountKurus = 0;
};

/// One closed (or voided) table check.
struct SaleCheck {
    qint64 closedMs = 0;
    qint64 totalKurus = 0;
    int guests = 0;
    std::vector<CheckPayment> payments;
    bool voided = false;
    qint64 complimentaryKurus = 0;
    qint64 lineDiscountKurus = 0;
    qint64 checkDiscountKurus = 0;
    qint64 voidKurus = 0;
    qint64 fiscalKurus = 0;
};

/// A money movement between the restaurant and its center.
struct Movement {
    std::string id;
    qint64 atMs = 0;
    std::string label;
    std::string note;
    qint64 deltaKurus = 0;
    std::string kind; ///< RECEIVED, SENT, CASH_FROM_COURIER
};

struct StoredExport {
    QByteArray bytes;
    std::string fileName;
    qint64 expiresMs = 0;
};

struct StatementState {
    std::vector<SaleOrder> orders; ///< seeded history, oldest first
    std::vector<SaleCheck> checks;
    std::vector<Movement> movements;
    std::map<std::string, StoredExport> exports;
    QDate firstDay;
};

/// Business days from `from` to `to`, both included.
struct StatementRange {
    QDate from;
    QDate to;
};

struct SalesSelection {
    StatementRange range;
    std::string period;
    QStringList sources;
    QStringList groups;
    bool delivery = true;
    bool table = true;
};

/// Everything the sales statement computes for one selection; the orders newest first.
struct SalesResult {
    Json summary;
    std::vector<const SaleOrder*> orders;
};

// --- the rules the seeded history and the figures share -------------------------------------------

/// The business day of an instant (days run from 04:00 to 04:00 Istanbul time).
[[nodiscard]] QDate businessDay(qint64 ms);
/// The instant a business day starts.
[[nodiscard]] qint64 dayStartMs(const QDate& day);
[[nodiscard]] std::string dayText(const QDate& day);
[[nodiscard]] bool marketplace(const std::string& source);
/// The marketplace store of a source; empty for the restaurant's own channels.
[[nodiscard]] std::string saleStore(const std::string& source);
/// The payment group of a delivery order's payment {method, where}.
[[nodiscard]] std::string groupOf(const Json& payment);
/// The payment group of a table check's payment method.
[[nodiscard]] std::string checkGroupOf(const std::string& method);
/// How the center's courier collected: CASH, POS or NONE.
[[nodiscard]] std::string collectionFor(const SaleOrder& sale);
/// Prices a package by the center's tariff: the fee of its route's band.
void priceDelivery(SaleOrder& sale, qint64 routeMeters);
/// A package the center's courier took to the door (or brought back): the center charges for it.
[[nodiscard]] bool chargedDelivery(const SaleOrder& sale);
/// The return fee a package costs on top of its service fee: the tariff's extra when it came back.
[[nodiscard]] qint64 returnFeeOf(const SaleOrder& sale);
/// What a finished courier order moves the balance with the center by.
[[nodiscard]] qint64 orderBalanceDelta(const SaleOrder& sale);
/// The channel's name, as the statements and their files write it.
[[nodiscard]] QString channelLabel(const std::string& source);

// --- selection and figures ------------------------------------------------------------------------

[[nodiscard]] bool knownPeriod(const std::string& period);
/// The range of a period as of `now`; 400 for an unknown period or an unreadable custom range.
[[nodiscard]] StatementRange rangeOf(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to,
                                     qint64 now, const QDate& firstDay);
[[nodiscard]] SalesSelection selectionOf(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to,
                                         QStringList sources, QStringList channels, QStringList groups, qint64 now, const QDate& firstDay);
/// The live board's order as the sales statement sees it.
[[nodiscard]] SaleOrder liveSale(const Json& order);
/// One row of the sales statement's order list.
[[nodiscard]] Json orderRow(const SaleOrder& sale);
[[nodiscard]] SalesResult salesOf(const StatementState& state, const std::vector<SaleOrder>& live, const SalesSelection& s, qint64 now);
/// The balance statement of a range: settlement totals, movements and finished courier orders,
/// the seeded ones and those of the live board.
[[nodiscard]] Json balanceOf(const StatementState& state, const std::vector<SaleOrder>& live, const StatementRange& range, qint64 now);
/// The service-fee statement of a range: the packages the center charged for (the balance's
/// delivered and returned courier orders) by the one tariff, with the balance's account.
[[nodiscard]] Json serviceFeesOf(const StatementState& state, const std::vector<SaleOrder>& live, const StatementRange& range, qint64 now);

/// Seeds some seventy-five days of orders, checks and movements up to `now`, the same at every start.
void seedStatementHistory(StatementState& state, qint64 now);

} // namespace sandbox
