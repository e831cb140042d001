#pragma once

// What the app may do with a cloud delivery order and how it names it, decided in one place so
// that the board, the dialog, the card, the alerts and the printer offer the same actions for the
// same order. Orders stay plain JSON objects; nothing here throws or changes them.
//
// Functions that depend on the present moment take it as `now`; the overloads without it ask
// `Clock::current()`.

#include "base/json_fwd.h"

#include <QDateTime>
#include <QString>

namespace cloud {
struct MarketplaceConnection;
} // namespace cloud

namespace domain {

// --- texts ---

/// The order's "displayCode", or its "id" as text when there is none.
[[nodiscard]] QString orderLabel(const Json& order);
/// The drop-off address as one line, or "Adres bilgisi yok".
[[nodiscard]] QString address(const Json& order);
/// The Turkish name of an order source or marketplace provider code ("UBER_EATS" → "Trendyol Go");
/// "Diğer" for another code; empty for null or an empty code.
[[nodiscard]] QString providerName(const Json& source);
/// The provider's name, followed by " · " and the marketplace store's name when there is one.
[[nodiscard]] QString orderSourceName(const Json& order);
/// How the courier collects payment at the door; null counts as "NONE".
[[nodiscard]] QString collectionMethodLabel(const Json& method);
/// The same for a method code read as text (empty when the order names none).
[[nodiscard]] QString collectionMethodLabel(const QString& method);
/// The collection method and, unless there is none, " · " and the amount.
[[nodiscard]] QString collectionText(const Json& order);
/// The status text of the order board.
[[nodiscard]] QString orderStatus(const Json& order, const QDateTime& now);
[[nodiscard]] QString orderStatus(const Json& order);
/// The first non-blank of a marketplace connection's "displayName", "externalStoreName" and
/// "externalStoreId", trimmed.
[[nodiscard]] QString connectionDisplayName(const Json& connection);
/// The provider's name, followed by " · " and the display name when there is one.
[[nodiscard]] QString connectionLabel(const Json& connection);
[[nodiscard]] QString connectionLabel(const cloud::MarketplaceConnection& connection);

// --- predicates ---

/// Neither delivered nor cancelled (an order without a status is active).
[[nodiscard]] bool activeOrder(const Json& order);
/// A marketplace order that waits for the restaurant to accept or reject it.
[[nodiscard]] bool pendingMarketplace(const Json& order);
/// The order may be marked prepared.
[[nodiscard]] bool canPrepare(const Json& order);
/// The order could be prepared and its planned ready time has come.
[[nodiscard]] bool automaticallyReady(const Json& order, const QDateTime& now);
[[nodiscard]] bool automaticallyReady(const Json& order);
/// Prepared, or automatically ready.
[[nodiscard]] bool readyForPickup(const Json& order, const QDateTime& now);
[[nodiscard]] bool readyForPickup(const Json& order);
/// The preparation time may be changed.
[[nodiscard]] bool canAdjustPreparation(const Json& order);
[[nodiscard]] bool canRequestCancellation(const Json& order);
/// Courier details are shown (no marketplace courier or customer collects the order).
[[nodiscard]] bool showsCourier(const Json& order);
[[nodiscard]] bool canRateCourier(const Json& order);
/// The order may be split between several couriers.
[[nodiscard]] bool canSplit(const Json& order);

// --- conversations and customer paths ---

/// Whether the restaurant may write in an order conversation: the thread allows it, the order
/// is active and is the thread's, and the thread's participant is the order's courier (courier
/// channel) or its center.
[[nodiscard]] bool canSend(const Json& thread, const Json& order);
/// "/orders/{orderId}/messages?channel=…&participantId=…", every part encoded.
[[nodiscard]] QString threadPath(const Json& thread);
/// Whether a realtime message event belongs to the thread.
[[nodiscard]] bool messageBelongs(const Json& event, const Json& thread);
[[nodiscard]] QString customerAnonymizePath(const QString& restaurantRoot, const QString& customerId);
[[nodiscard]] QString customerAddressResolvePath(const QString& restaurantRoot, const QString& customerId, const QString& addressId);

/// An identifier as one URI component: everything but letters, digits and -_.!~*'() is
/// percent-encoded, so no id can add a path segment or a query.
[[nodiscard]] QString encodeUriComponent(const QString& text);
} // namespace domain
