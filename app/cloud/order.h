#pragma once

// One order of the restaurant as the cloud sends it (the active orders list, a write's answer):
// what the board, the lists, the dialogs, the alerts and the shell read about an order.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace cloud {

/// One line of an order, as far as the screens count it.
struct OrderItem {
    /// How many the line counts: its number (a numeric text read as one), else one.
    qint64 quantity = 1;

    bool operator==(const OrderItem&) const = default;
};

struct Order {
    /// A text, or a whole number in its decimal form.
    QString id;
    /// What writes compare and expect; absent when the cloud sent no number.
    std::optional<qint64> version;
    QString restaurantId;
    /// The wire code ("CREATED", "PREPARED", "PICKED_UP", ...).
    QString status;
    /// "MANUAL", "ORDER_SITE" or a marketplace's code.
    QString source;
    /// The instant's text as sent; empty when none.
    QString createdAt;
    bool hasReadyAt = false;
    std::optional<qint64> orderAmountKurus;
    /// The wire code ("CASH", "POS", "NONE", ...); empty when none.
    QString collectionMethod;
    /// Empty while no courier carries the order.
    QString activeCourierId;
    /// A return of the order is under way.
    bool hasReturnFlow = false;
    std::vector<OrderItem> items;
    /// The order as the cloud sent it, keys this record does not name included: what writes send
    /// back and what the readings that take the whole order document (order facts, actions,
    /// receipts) receive.
    Json raw;

    /// A record for an object with an id that is a non-blank text or a whole number; other keys
    /// of the wrong type read as absent.
    [[nodiscard]] static RecordRead<Order> fromJson(const Json& json);
    /// The same, keeping `json` as `raw` without a copy (a refresh reads hundreds of orders).
    [[nodiscard]] static RecordRead<Order> fromJson(Json&& json);
    /// Every field that reads, whatever the id: for an order document that is no entry of the
    /// workspace (a history row, a detail the cloud answered) and is still shown.
    [[nodiscard]] static Order readAny(const Json& json);
    [[nodiscard]] static Order readAny(Json&& json);
    bool operator==(const Order&) const = default;
};

/// The text of an identifier field: a non-blank text as it is, a whole number in its decimal
/// form; empty for anything else. Orders and their arrivals are matched by this text.
[[nodiscard]] QString recordIdText(const Json& object, std::string_view key);

/// A number as a whole number (a real truncated toward zero); absent for texts, other types and
/// numbers beyond the 64-bit range.
[[nodiscard]] std::optional<qint64> recordWhole(const Json& object, std::string_view key);

} // namespace cloud
