#pragma once

// One order of the restaurant as the cloud sends it (the active orders list, a write's answer):
// what the board, the lists, the dialogs, the alerts and the shell read about an order.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace cloud {

/// One option of an order line, as the line's details list it.
struct OrderItemOption {
    /// A text; empty when the cloud sent none.
    QString name;
    /// Its number (a numeric text read as one), else 0.
    qint64 quantity = 0;
    /// Taken off the product: only when the cloud sent true.
    bool removed = false;

    bool operator==(const OrderItemOption&) const = default;
};

/// One line of an order: what the screens count and what the order's detail lists.
struct OrderItem {
    /// How many the line counts: its number (a numeric text read as one), else one.
    qint64 quantity = 1;
    /// A text, or a whole number in its decimal form; empty when none.
    QString productId;
    /// The texts as sent; the line's title is the product name, else the name.
    QString productName;
    QString name;
    /// Absent when the cloud sent no number.
    std::optional<qint64> unitPriceKurus;
    /// The line's amount; absent when the cloud sent no number (the unit price then counts for
    /// each of the quantity), which is not a line of 0.
    std::optional<qint64> totalKurus;
    /// The object entries of "options", in the order sent.
    std::vector<OrderItemOption> options;
    /// The line's note as sent; empty when none.
    QString note;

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
    /// The customer the order is for; empty when none.
    QString customerId;
    /// The instant's text as sent; empty when none.
    QString createdAt;
    /// When the order is to be ready, the text as sent; absent while no ready time is set.
    std::optional<QString> readyAt;
    /// The instants of the order's way (marked prepared, set off with the restaurant's own
    /// delivery, picked up, delivered), their texts as sent; absent until the order got there.
    std::optional<QString> preparedAt;
    std::optional<QString> selfDeliveryStartedAt;
    std::optional<QString> pickedUpAt;
    std::optional<QString> deliveredAt;
    /// Whether a set ready time may still be put off; absent when the cloud did not say, which
    /// does not forbid it (only false does).
    std::optional<bool> preparationTimeExtendable;
    /// The dropoff's "deliveryNote": absent when the dropoff has none, which is not an empty note.
    std::optional<QString> deliveryNote;
    /// The package's description as sent (what it holds); empty when none.
    QString description;
    /// The order's notes as sent; empty when none.
    QString notes;
    std::optional<qint64> orderAmountKurus;
    /// The service fee the restaurant pays for the delivery; absent when the cloud sent no number.
    std::optional<qint64> deliveryFeeKurus;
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
