/*
 * Derives display texts, permissions and message routing from the raw JSON of an order, thread or
 * connection. activeOrder, pendingMarketplace and marketplaceFulfilled are the base questions;
 * most of the permission checks combine them with a few fields of their own. Readiness builds on
 * canPrepare, and orderStatus runs through the same predicates in a fixed priority, so changing
 * one predicate shifts both the offered actions and the shown text. The overloads without a time
 * read the clock once and pass the moment on. Conversations are matched by comparing ids through
 * sameId, which treats a missing id as no match.
 */
#include "domain/order_facts.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/instant.h"
#include "base/money.h"
#include "cloud/marketplace_connection.h"
#include "domain/order_facts_internal.h"

#include <QUrl>

namespace domain {

using namespace order_detail;

namespace {

// Shared by the label and the amount text, so that a null method and "NONE" are treated alike in
// both.
bool isNone(const Json& method)
{
    return method.is_null() || core::codeIs(method, "NONE");
}

// The marketplace's package stage, trimmed and lower-cased; empty when there is none.
QString marketplaceStage(const Json& order)
{
    return core::textAt(order, "marketplacePackageStatus").trimmed().toLower();
}

// Expects the trimmed, lower-case form that marketplaceStage returns; a stage not listed here gets
// the general "updated" text instead of its raw code.
QString marketplaceStageLabel(const QString& stage)
{
    if (stage == u"created")
        return QStringLiteral("Pazaryerinde yeni");
    if (stage == u"picking")
        return QStringLiteral("Hazırlanıyor");
    if (stage == u"invoiced")
        return QStringLiteral("Teslim almaya hazır");
    if (stage == u"shipped")
        return QStringLiteral("Yola çıktı");
    if (stage == u"delivered")
        return QStringLiteral("Teslim edildi");
    if (stage == u"cancelled")
        return QStringLiteral("Pazaryerinde iptal edildi");
    if (stage == u"unsupplied")
        return QStringLiteral("Pazaryerinde reddedildi");
    return QStringLiteral("Pazaryeri durumu güncellendi");
}

// Two identifiers are the same only when both are there: two missing ids never make a match.
bool sameId(const Json& a, const Json& b)
{
    if (a.is_null() || b.is_null())
        return false;
    // Two strings are compared exactly, and two empty strings count as missing rather than equal.
    if (a.is_string() && b.is_string())
        return !a.get_ref<const std::string&>().empty() && a == b;
    // Ids that are not both strings are compared by their text, so a difference in JSON type alone
    // does not decide the result. An empty text again means no match.
    const QString ta = core::textOf(a);
    return !ta.isEmpty() && ta == core::textOf(b);
}

// Spaces are exempted from percent-encoding so that they can be replaced by "+" afterwards. A plus
// sign in the input has already become %2B by then, so the two stay distinct: "a b+c" gives
// "a+b%2Bc".
QString encodeQueryComponent(const QString& text)
{
    // Form encoding of a query value: a space is "+".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(" ")).replace(' ', '+'));
}

} // namespace

namespace order_detail {

bool marketplaceFulfilled(const Json& order)
{
    const Json& fulfillment = core::field(order, "marketplaceFulfillment");
    return core::codeIs(fulfillment, "MARKETPLACE_COURIER") || core::codeIs(fulfillment, "CUSTOMER_PICKUP");
}

// Depends on canPrepare, so a prepared, picked-up, pending or closed order is never automatically
// ready, whatever its readyAt says.
bool automaticallyReadyAt(const Json& order, qint64 nowMs)
{
    if (!canPrepare(order))
        return false;
    const auto readyAt = core::parseInstantMs(core::field(order, "readyAt"));
    // The bound is inclusive: with readyAt at 1000 ms the order is ready at 1000 but not at 999.
    // Without a parsed instant the answer is false.
    return readyAt && *readyAt <= nowMs;
}

bool readyForPickupAt(const Json& order, qint64 nowMs)
{
    // preparedAt has to be tested separately, because canPrepare rejects an order that is already
    // prepared and automaticallyReadyAt would then answer false.
    return !core::field(order, "preparedAt").is_null() || automaticallyReadyAt(order, nowMs);
}

} // namespace order_detail

QString orderLabel(const Json& order)
{
    const Json& code = core::field(order, "displayCode");
    return code.is_null() ? core::textAt(order, "id") : core::textOf(code);
}

QString address(const Json& order)
{
    return core::textAt(core::field(order, "dropoff"), "fullText", QStringLiteral("Adres bilgisi yok"));
}

QString providerName(const Json& source)
{
    // Type check before get_ref, which requires a string. A value of another type is named like an
    // unknown code, while null stays empty.
    if (!source.is_string())
        return source.is_null() ? QString() : QStringLiteral("Diğer");
    const std::string& code = source.get_ref<const std::string&>();
    if (code.empty())
        return {};
    if (code == "UBER_EATS")
        return QStringLiteral("Trendyol Go");
    if (code == "YEMEKSEPETI")
        return QStringLiteral("Yemeksepeti");
    if (code == "MIGROS_YEMEK")
        return QStringLiteral("Migros Yemek");
    if (code == "GETIR_YEMEK")
        return QStringLiteral("Getir Yemek");
    if (code == "MANUAL")
        return QStringLiteral("Telefon / doğrudan");
    if (code == "ORDER_SITE")
        return QStringLiteral("Sipariş Sitesi");
    return QStringLiteral("Diğer");
}

QString orderSourceName(const Json& order)
{
    const Json& source = core::field(order, "source");
    QString name = providerName(source);
    // Manual orders show the provider name alone, even if a store name is present.
    if (!core::codeIs(source, "MANUAL")) {
        const QString store = core::textAt(order, "marketplaceStoreName").trimmed();
        if (!store.isEmpty())
            name += QStringLiteral(" · ") + store;
    }
    return name;
}

QString collectionMethodLabel(const Json& method)
{
    if (isNone(method))
        return QStringLiteral("Tahsilat yok");
    if (core::codeIs(method, "CASH"))
        return QStringLiteral("Kapıda Nakit");
    if (core::codeIs(method, "POS"))
        return QStringLiteral("Kapıda Kredi Kartı (POS)");
    // Codes without a wording of their own here go to the general label lookup.
    return core::label(core::textOf(method));
}

QString collectionMethodLabel(const QString& method)
{
    // Empty text is turned into null so that it reads as "no collection" rather than as an unknown
    // code.
    return collectionMethodLabel(method.isEmpty() ? Json() : Json(core::toStd(method)));
}

QString collectionText(const Json& order)
{
    const Json& method = core::field(order, "collectionMethod");
    const QString text = collectionMethodLabel(method);
    if (isNone(method))
        return text;
    return text + QStringLiteral(" · ") + core::money(core::field(order, "collectionAmountKurus"));
}

// The first matching rule wins, from the most specific state to the plain "being prepared" text.
// Moving a check changes what is shown for orders that satisfy several of them.
QString orderStatus(const Json& order, const QDateTime& now)
{
    // A return flow overrides the order's own status, so a delivered order being returned shows
    // the status of the return.
    if (const Json& returnFlow = core::field(order, "returnFlow"); !returnFlow.is_null())
        return core::label(core::textAt(returnFlow, "status"));
    const Json& status = core::field(order, "status");
    if (!activeOrder(order))
        return core::label(core::textOf(status));
    if (pendingMarketplace(order))
        return QStringLiteral("Onay bekliyor");
    const bool prepared = !core::field(order, "preparedAt").is_null();
    // Marketplace-fulfilled orders are answered completely inside this block, so they never reach
    // the courier, automatic or planned texts below.
    if (marketplaceFulfilled(order)) {
        const QString stage = marketplaceStage(order);
        // "created" and "picking" are passed over in favour of the local preparedAt: stage
        // "picking" on a prepared order shows "Paket hazır". A later stage such as "invoiced" wins
        // even if preparedAt is null.
        if (!stage.isEmpty() && stage != u"created" && stage != u"picking")
            return marketplaceStageLabel(stage);
        return prepared ? QStringLiteral("Paket hazır") : QStringLiteral("Hazırlanıyor");
    }
    // Courier progress is tested before preparedAt; otherwise a prepared order would keep saying
    // "Paket hazır" after a courier was assigned.
    if (core::codeIs(status, "ASSIGNED") || core::codeIs(status, "EN_ROUTE_TO_PICKUP") || core::codeIs(status, "AT_PICKUP")
        || core::codeIs(status, "PICKED_UP") || core::codeIs(status, "EN_ROUTE_TO_DROPOFF"))
        return core::label(core::textOf(status));
    if (prepared)
        return QStringLiteral("Paket hazır");
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (automaticallyReadyAt(order, nowMs))
        return QStringLiteral("Otomatik hazır");
    // Reached when the order is neither prepared nor automatically ready. A scheduled order counts
    // as planned while readyAt is still ahead; without a usable readyAt it falls through to "being
    // prepared".
    if (core::flagIs(order, "isScheduled", true)) {
        const auto readyAt = core::parseInstantMs(core::field(order, "readyAt"));
        if (readyAt && *readyAt > nowMs)
            return QStringLiteral("Planlı");
    }
    return QStringLiteral("Hazırlanıyor");
}

QString orderStatus(const Json& order)
{
    return orderStatus(order, core::Clock::current().now());
}

QString connectionDisplayName(const Json& connection)
{
    // The order of the keys is the preference. Trimming happens before the test, so a name made of
    // blanks gives way to the next key.
    for (const char* key : {"displayName", "externalStoreName", "externalStoreId"}) {
        const QString text = core::textAt(connection, key).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString connectionLabel(const Json& connection)
{
    QString text = providerName(core::field(connection, "provider"));
    const QString name = connectionDisplayName(connection);
    if (!name.isEmpty())
        text += QStringLiteral(" · ") + name;
    return text;
}

QString connectionLabel(const cloud::MarketplaceConnection& connection)
{
    QString text = providerName(connection.provider.isEmpty() ? Json() : Json(core::toStd(connection.provider)));
    const QString name = connection.storeName();
    if (!name.isEmpty())
        text += QStringLiteral(" · ") + name;
    return text;
}

bool activeOrder(const Json& order)
{
    const Json& status = core::field(order, "status");
    // Any status other than these two leaves the order active, so a new closing status must be
    // added here or the order keeps its active-order actions.
    return !core::codeIs(status, "DELIVERED") && !core::codeIs(status, "CANCELLED");
}

bool pendingMarketplace(const Json& order)
{
    // A manual order never waits, even if it carries a PENDING decision. The activity check keeps
    // an order that was cancelled before a decision from still counting as waiting.
    return !core::codeIs(core::field(order, "source"), "MANUAL") && core::codeIs(core::field(order, "marketplaceDecision"), "PENDING")
           && activeOrder(order);
}

bool canPrepare(const Json& order)
{
    if (!activeOrder(order) || pendingMarketplace(order))
        return false;
    // Pickup is checked both by its timestamp and by the status below; either one alone is enough
    // to refuse.
    if (!core::field(order, "preparedAt").is_null() || !core::field(order, "pickedUpAt").is_null())
        return false;
    const Json& status = core::field(order, "status");
    return !core::codeIs(status, "PICKED_UP") && !core::codeIs(status, "EN_ROUTE_TO_DROPOFF");
}

bool automaticallyReady(const Json& order, const QDateTime& now)
{
    return automaticallyReadyAt(order, now.toMSecsSinceEpoch());
}

bool automaticallyReady(const Json& order)
{
    return automaticallyReadyAt(order, core::Clock::current().nowMs());
}

bool readyForPickup(const Json& order, const QDateTime& now)
{
    return readyForPickupAt(order, now.toMSecsSinceEpoch());
}

bool readyForPickup(const Json& order)
{
    return readyForPickupAt(order, core::Clock::current().nowMs());
}

bool canAdjustPreparation(const Json& order)
{
    // Builds on canPrepare, so marking an order prepared also ends changes to its preparation
    // time.
    return canPrepare(order) && !marketplaceFulfilled(order) && !core::flagIs(order, "preparationTimeEditable", false);
}

bool canRequestCancellation(const Json& order)
{
    return activeOrder(order) && !pendingMarketplace(order) && !marketplaceFulfilled(order);
}

bool showsCourier(const Json& order)
{
    return !marketplaceFulfilled(order);
}

bool canRateCourier(const Json& order)
{
    // An existing rating blocks a second one, and without an active courier id there is nobody to
    // rate.
    return core::codeIs(core::field(order, "status"), "DELIVERED") && !core::field(order, "activeCourierId").is_null()
           && core::field(order, "courierRating").is_null() && !marketplaceFulfilled(order);
}

bool canSplit(const Json& order)
{
    if (!activeOrder(order) || marketplaceFulfilled(order))
        return false;
    const Json& status = core::field(order, "status");
    // Splitting is limited to these two early statuses; from ASSIGNED onwards it is refused.
    if (!core::codeIs(status, "CREATED") && !core::codeIs(status, "SCHEDULED"))
        return false;
    // One of these fields being set is enough to refuse: the order has a courier, was published to
    // the courier pool, has a fulfilling center or already belongs to a split group.
    for (const char* key : {"activeCourierId", "courierPoolPublishedAt", "fulfillingCenterId", "splitGroupId"}) {
        if (!core::field(order, key).is_null())
            return false;
    }
    if (core::flagIs(order, "sharedToPool", true))
        return false;
    // Stricter than not being pending: a marketplace order with no decision at all is not pending,
    // yet it cannot be split until the decision is ACCEPTED.
    return core::codeIs(core::field(order, "source"), "MANUAL") || core::codeIs(core::field(order, "marketplaceDecision"), "ACCEPTED");
}

bool canSend(const Json& thread, const Json& order)
{
    if (!core::flagIs(thread, "canSend", true) || !activeOrder(order))
        return false;
    // The order and the restaurant must both match, and since sameId rejects missing ids, an
    // incomplete thread or order refuses sending.
    if (!sameId(core::field(order, "id"), core::field(thread, "orderId")))
        return false;
    if (!sameId(core::field(order, "restaurantId"), core::field(core::field(thread, "restaurant"), "id")))
        return false;
    const Json& participant = core::field(thread, "participantId");
    // The participant is compared with the current courier, so a conversation with an earlier
    // courier closes once activeCourierId changes or is cleared.
    if (core::codeIs(core::field(thread, "channel"), "RESTAURANT_COURIER"))
        return sameId(participant, core::field(order, "activeCourierId"));
    const Json& fulfillingCenter = core::field(order, "fulfillingCenterId");
    // A fulfilling center replaces the order's own center as the valid participant; centerId
    // counts only while fulfillingCenterId is null.
    return sameId(participant, fulfillingCenter.is_null() ? core::field(order, "centerId") : fulfillingCenter);
}

QString threadPath(const Json& thread)
{
    // The order id is a path segment, where a space must be %20, while the other two are query
    // values, where it becomes "+". The two encoders are not interchangeable.
    return QStringLiteral("/orders/") + encodeUriComponent(core::textAt(thread, "orderId")) + QStringLiteral("/messages?channel=")
           + encodeQueryComponent(core::textAt(thread, "channel")) + QStringLiteral("&participantId=")
           + encodeQueryComponent(core::textAt(thread, "participantId"));
}

// Compares the event's own ids with the thread and needs no order, unlike canSend.
bool messageBelongs(const Json& event, const Json& thread)
{
    if (!sameId(core::field(event, "orderId"), core::field(thread, "orderId")))
        return false;
    if (!sameId(core::field(event, "restaurantId"), core::field(core::field(thread, "restaurant"), "id")))
        return false;
    const Json& eventChannel = core::field(event, "channel");
    // An event without a channel is taken as a restaurant-center message. The thread gets no such
    // default, so its channel must be spelled out to match.
    const QString channel = eventChannel.is_null() ? QStringLiteral("RESTAURANT_CENTER") : core::textOf(eventChannel);
    if (channel != core::textAt(thread, "channel"))
        return false;
    const Json& participant = core::field(thread, "participantId");
    // The channel decides which id of the event must equal the participant: courierId for courier
    // threads, centerId for the others.
    if (core::codeIs(core::field(thread, "channel"), "RESTAURANT_COURIER"))
        return sameId(participant, core::field(event, "courierId"));
    return sameId(participant, core::field(event, "centerId"));
}

QString customerAnonymizePath(const QString& restaurantRoot, const QString& customerId)
{
    // restaurantRoot is inserted unchanged and must already be a valid path; just the id is
    // encoded.
    return restaurantRoot + QStringLiteral("/customers/") + encodeUriComponent(customerId) + QStringLiteral("/anonymize");
}

QString customerAddressResolvePath(const QString& restaurantRoot, const QString& customerId, const QString& addressId)
{
    return restaurantRoot + QStringLiteral("/customers/") + encodeUriComponent(customerId) + QStringLiteral("/addresses/")
           + encodeUriComponent(addressId) + QStringLiteral("/resolve");
}

QString encodeUriComponent(const QString& text)
{
    // Qt already leaves letters, digits and "-._~" alone, and the exclusion list adds the
    // remaining marks. Slashes and question marks are encoded: "a/b?c" becomes "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

} // namespace domain
