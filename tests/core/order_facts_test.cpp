/*
 * Checks the facts derived from an order's JSON: status text, yes-or-no rules about what may be
 * done with it, display names, collection texts, conversation matching and request paths. Most
 * tests are tables that print the row's JSON on failure. The time-dependent rules accept an
 * explicit instant, which the tables use, or fall back to the current clock, which one test drives
 * through TestClock. Where several rules fit one order, the rows also fix which of them wins.
 */
#include "base/json.h"
#include "cloud/marketplace_connection.h"
#include "domain/order_facts.h"

#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);

// Besides orders, this also builds the threads, message events and connections used below.
Json order(const char* text)
{
    return Json::parse(text);
}

} // namespace

TEST(OrderFacts, StatusTextTable)
{
    struct Case {
        const char* order;
        const char* expected;
    };
    // The groups run in order of precedence, as with the cancelled order that still has a pending
    // decision but reads as cancelled. A pending decision is ignored when the source is MANUAL.
    // Package stages are matched after trimming and without regard to case, and an unknown stage
    // gets a general text. With fulfillment OTHER the stage has no effect.
    const Case cases[] = {
        // return flow first, whatever else the order says
        {R"({"status":"PICKED_UP","returnFlow":{"status":"RETURN_REQUESTED"}})", "İade talep edildi"},
        {R"({"status":"DELIVERED","returnFlow":{"status":"CLOSED_WITHOUT_RETURN"}})", "İadesiz kapatıldı"},
        // finished orders
        {R"({"status":"CANCELLED"})", "İptal"},
        {R"({"status":"DELIVERED","preparedAt":"2025-03-05T08:00:00Z"})", "Teslim edildi"},
        {R"({"status":"CANCELLED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})", "İptal"},
        // awaiting the restaurant's decision
        {R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})", "Onay bekliyor"},
        {R"({"status":"CREATED","source":"MANUAL","marketplaceDecision":"PENDING"})", "Hazırlanıyor"},
        // marketplace-fulfilled orders follow the marketplace's stage
        {R"({"status":"CREATED","marketplaceFulfillment":"MARKETPLACE_COURIER","marketplacePackageStatus":"Picking"})", "Hazırlanıyor"},
        {R"({"status":"CREATED","marketplaceFulfillment":"MARKETPLACE_COURIER","marketplacePackageStatus":"picking","preparedAt":"2025-03-05T08:50:00Z"})",
         "Paket hazır"},
        {R"({"status":"CREATED","marketplaceFulfillment":"MARKETPLACE_COURIER","marketplacePackageStatus":" SHIPPED "})", "Yola çıktı"},
        {R"({"status":"CREATED","marketplaceFulfillment":"CUSTOMER_PICKUP","marketplacePackageStatus":"invoiced"})", "Teslim almaya hazır"},
        {R"({"status":"CREATED","marketplaceFulfillment":"CUSTOMER_PICKUP","marketplacePackageStatus":"lost"})", "Pazaryeri durumu güncellendi"},
        {R"({"status":"CREATED","marketplaceFulfillment":"CUSTOMER_PICKUP","marketplacePackageStatus":"created","readyAt":"2025-03-05T08:00:00Z"})",
         "Hazırlanıyor"},
        {R"({"status":"CREATED","marketplaceFulfillment":"OTHER","marketplacePackageStatus":"shipped"})", "Hazırlanıyor"},
        // the courier is on the job
        {R"({"status":"ASSIGNED","preparedAt":"2025-03-05T08:50:00Z"})", "Atandı"},
        {R"({"status":"AT_PICKUP"})", "Divavudada"},
        {R"({"status":"EN_ROUTE_TO_DROPOFF"})", "Teslimata gidiyor"},
        // preparation
        {R"({"status":"CREATED","preparedAt":"2025-03-05T08:50:00Z"})", "Paket hazır"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T08:59:59Z"})", "Otomatik hazır"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T09:00:00Z"})", "Otomatik hazır"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T12:00:00+03:00"})", "Otomatik hazır"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T09:00:01Z","isScheduled":true})", "Planlı"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T09:00:01Z"})", "Hazırlanıyor"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T09:00:01Z","isScheduled":"true"})", "Hazırlanıyor"},
        {R"({"status":"CREATED","readyAt":"yesterday","isScheduled":true})", "Hazırlanıyor"},
        {R"({"status":"CREATED","readyAt":"2025-03-05T08:00:00Z","pickedUpAt":"2025-03-05T08:30:00Z"})", "Hazırlanıyor"},
        {R"({})", "Hazırlanıyor"},
    };
    // In the preparation rows readiness starts at readyAt itself: 09:00:00 is ready, 09:00:01 is
    // not. The +03:00 row is the same instant as 09:00:00Z, so instants are compared, not texts.
    // isScheduled must be a real boolean, and a pickedUpAt blocks automatic readiness even while
    // the status is CREATED.
    for (const auto& c : cases)
        EXPECT_EQ(orderStatus(order(c.order), kNow), QString::fromUtf8(c.expected)) << c.order;
}

TEST(OrderFacts, StatusFollowsTheClockWithoutEvents)
{
    // Has to be alive during the calls below, which pass no instant and so read the clock it
    // controls.
    testing_support::TestClock clock; // 2025-03-05T09:00:00Z
    const Json o = order(R"({"status":"CREATED","readyAt":"2025-03-05T09:01:00Z"})");
    EXPECT_EQ(orderStatus(o), QStringLiteral("Hazırlanıyor"));
    EXPECT_FALSE(automaticallyReady(o));
    // One minute brings the clock exactly to readyAt; the JSON is untouched, so time alone changes
    // the answers.
    clock.advance(60'000);
    EXPECT_EQ(orderStatus(o), QStringLiteral("Otomatik hazır"));
    EXPECT_TRUE(automaticallyReady(o));
    // Automatic readiness is enough for pickup; no preparedAt is needed.
    EXPECT_TRUE(readyForPickup(o));
}

TEST(OrderFacts, PredicateTable)
{
    // Columns: active, pendingMarketplace, canPrepare, automaticallyReady, readyForPickup,
    // canAdjustPreparation, canRequestCancellation, showsCourier, canRateCourier, canSplit.
    struct Case {
        const char* order;
        // Positions carry the meaning, so a new predicate must go to the same place in the column
        // list, in every row and in the actual array.
        std::array<bool, 10> expected;
    };
    // canSplit is the strictest column: it needs a source and, for a marketplace order, an
    // accepted decision. It is lost through a true sharedToPool, a split group, a pool
    // publication, a fulfilling center or an assigned courier. Cancellation, by contrast, can
    // still be requested after pickup, though not while a marketplace decision is pending.
    const Case cases[] = {
        {R"({})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","source":"MANUAL"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 1}},
        {R"({"status":"SCHEDULED","source":"MANUAL"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 1}},
        {R"({"status":"CANCELLED","source":"MANUAL"})", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
        {R"({"status":"CREATED","source":"MANUAL","marketplaceDecision":"PENDING"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 1}},
        {R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"ACCEPTED"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 1}},
        {R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"REJECTED"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","source":"MANUAL","sharedToPool":true})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","source":"MANUAL","sharedToPool":false})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 1}},
        {R"({"status":"CREATED","source":"MANUAL","splitGroupId":"g"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","source":"MANUAL","courierPoolPublishedAt":"2025-03-05T08:00:00Z"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","source":"MANUAL","fulfillingCenterId":"c"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"ASSIGNED","source":"MANUAL","activeCourierId":"k"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","readyAt":"2025-03-05T08:00:00Z"})", {1, 0, 1, 1, 1, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","preparedAt":"2025-03-05T08:00:00Z"})", {1, 0, 0, 0, 1, 0, 1, 1, 0, 0}},
        {R"({"status":"CREATED","preparedAt":"2025-03-05T08:00:00Z","readyAt":"2025-03-05T08:00:00Z"})", {1, 0, 0, 0, 1, 0, 1, 1, 0, 0}},
        {R"({"status":"PICKED_UP","readyAt":"2025-03-05T08:00:00Z"})", {1, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
        {R"({"status":"EN_ROUTE_TO_DROPOFF"})", {1, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
        {R"({"status":"CREATED","pickedUpAt":"2025-03-05T08:00:00Z"})", {1, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
        {R"({"status":"CREATED","preparationTimeEditable":false})", {1, 0, 1, 0, 0, 0, 1, 1, 0, 0}},
        {R"({"status":"CREATED","preparationTimeEditable":"false"})", {1, 0, 1, 0, 0, 1, 1, 1, 0, 0}},
        {R"({"status":"CREATED","source":"UBER_EATS","marketplaceDecision":"ACCEPTED","marketplaceFulfillment":"MARKETPLACE_COURIER"})",
         {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {R"({"status":"CREATED","marketplaceFulfillment":"CUSTOMER_PICKUP","readyAt":"2025-03-05T08:00:00Z"})", {1, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
        {R"({"status":"DELIVERED","activeCourierId":"k"})", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        {R"({"status":"DELIVERED","activeCourierId":"k","courierRating":0})", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {R"({"status":"DELIVERED","activeCourierId":"k","courierRating":5})", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {R"({"status":"DELIVERED"})", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {R"({"status":"DELIVERED","activeCourierId":"k","marketplaceFulfillment":"MARKETPLACE_COURIER"})", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Marketplace fulfillment turns off preparation changes, cancellation requests, courier
    // display, rating and splitting, yet leaves canPrepare on. A courier rating of 0 counts as
    // already given, so zero must not be treated as missing. A boolean false locks the preparation
    // time; the text "false" does not.
    for (const auto& c : cases) {
        const Json o = order(c.order);
        const std::array<bool, 10> actual {
            activeOrder(o),          pendingMarketplace(o),     canPrepare(o),   automaticallyReady(o, kNow), readyForPickup(o, kNow),
            canAdjustPreparation(o), canRequestCancellation(o), showsCourier(o), canRateCourier(o),           canSplit(o)};
        EXPECT_EQ(actual, c.expected) << c.order;
    }
}

TEST(OrderFacts, NamesAndAddresses)
{
    // The display code wins; a null one falls back to the id, and a numeric id is turned into
    // text.
    EXPECT_EQ(orderLabel(order(R"({"id":"o-1","displayCode":"A12"})")), QStringLiteral("A12"));
    EXPECT_EQ(orderLabel(order(R"({"id":"o-1","displayCode":null})")), QStringLiteral("o-1"));
    EXPECT_EQ(orderLabel(order(R"({"id":77})")), QStringLiteral("77"));
    EXPECT_EQ(address(order(R"({"dropoff":{"fullText":"Moda Cd. 5, Kadıköy"}})")), QStringLiteral("Moda Cd. 5, Kadıköy"));
    // A dropoff that lacks fullText, or is not an object at all, gives the placeholder instead of
    // an exception.
    EXPECT_EQ(address(order(R"({"dropoff":{}})")), QStringLiteral("Adres bilgisi yok"));
    EXPECT_EQ(address(order(R"({"dropoff":"street"})")), QStringLiteral("Adres bilgisi yok"));

    // Codes are matched exactly, so the lower-case one lands with the unknown codes. A null or
    // empty code yields empty text, which keeps a missing source apart from an unrecognised one.
    const std::pair<Json, const char*> providers[] = {
        {"UBER_EATS", "Trendyol Go"},
        {"YEMEKSEPETI", "Yemeksepeti"},
        {"MIGROS_YEMEK", "Migros Yemek"},
        {"GETIR_YEMEK", "Getir Yemek"},
        {"MANUAL", "Telefon / doğrudan"},
        {"ORDER_SITE", "Sipariş Sitesi"},
        {"FAX", "Diğer"},
        {"uber_eats", "Diğer"},
        {Json(), ""},
        {"", ""},
    };
    for (const auto& [code, expected] : providers)
        EXPECT_EQ(providerName(code), QString::fromUtf8(expected)) << code.dump();

    // The store name is trimmed and, when blank, dropped together with its separator. For a MANUAL
    // order it is ignored even when present.
    const std::pair<const char*, const char*> sources[] = {
        {R"({"source":"YEMEKSEPETI","marketplaceStoreName":"  Kadıköy Şube "})", "Yemeksepeti · Kadıköy Şube"},
        {R"({"source":"YEMEKSEPETI","marketplaceStoreName":"   "})", "Yemeksepeti"},
        {R"({"source":"MANUAL","marketplaceStoreName":"Kadıköy"})", "Telefon / doğrudan"},
        {R"({"marketplaceStoreName":"Kadıköy"})", " · Kadıköy"},
    };
    for (const auto& [o, expected] : sources)
        EXPECT_EQ(orderSourceName(order(o)), QString::fromUtf8(expected)) << o;
}

TEST(OrderFacts, CollectionTexts)
{
    // Amounts are in kurus, a hundredth of a lira, so 12500 prints as 125,00. Numeric text is
    // accepted and a missing amount counts as zero, while NONE hides the amount altogether. An
    // unknown method is split at its capital letter: mealCard becomes meal Card.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "Tahsilat yok"},
        {R"({"collectionMethod":"NONE","collectionAmountKurus":500})", "Tahsilat yok"},
        {R"({"collectionMethod":"CASH","collectionAmountKurus":12500})", "Kapıda Nakit · ₺125,00"},
        {R"({"collectionMethod":"POS","collectionAmountKurus":"99"})", "Kapıda Kredi Kartı (POS) · ₺0,99"},
        {R"({"collectionMethod":"CASH"})", "Kapıda Nakit · ₺0,00"},
        {R"({"collectionMethod":"MANUAL","collectionAmountKurus":100})", "Manuel · ₺1,00"},
        {R"({"collectionMethod":"mealCard","collectionAmountKurus":100})", "meal Card · ₺1,00"},
    };
    for (const auto& [o, expected] : cases)
        EXPECT_EQ(collectionText(order(o)), QString::fromUtf8(expected)) << o;
}

TEST(OrderFacts, ConnectionNames)
{
    // A blank displayName gives way to the trimmed externalStoreName, and externalStoreId serves
    // when neither is there. The third column puts the provider in front; with no name left it is
    // the provider alone, without a separator.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {R"({"provider":"YEMEKSEPETI","displayName":"  ","externalStoreName":" Moda "})", "Moda", "Yemeksepeti · Moda"},
        {R"({"provider":"UBER_EATS","displayName":"Ana","externalStoreName":"Moda"})", "Ana", "Trendyol Go · Ana"},
        {R"({"provider":"MIGROS_YEMEK","externalStoreId":1234})", "1234", "Migros Yemek · 1234"},
        {R"({"provider":"MIGROS_YEMEK"})", "", "Migros Yemek"},
    };
    for (const auto& [c, name, text] : cases) {
        EXPECT_EQ(connectionDisplayName(order(c)), QString::fromUtf8(name)) << c;
        EXPECT_EQ(connectionLabel(order(c)), QString::fromUtf8(text)) << c;
    }
}

TEST(OrderConversations, CanSendTable)
{
    // Threads keep the restaurant id nested while orders carry restaurantId flat; it has to match,
    // and so does the order id.
    const Json centerThread = order(R"({"orderId":"o1","restaurant":{"id":"r1"},"channel":"RESTAURANT_CENTER","participantId":"c1","canSend":true})");
    const Json courierThread = order(
        R"({"orderId":"o1","restaurant":{"id":"r1"},"channel":"RESTAURANT_COURIER","participantId":"k1","canSend":true})");
    struct Case {
        const Json* thread;
        const char* order;
        bool expected;
    };
    // The channel decides which id the participant is compared with. A center thread uses
    // fulfillingCenterId and turns to centerId only when that is absent: with c2 fulfilling,
    // participant c1 is refused although centerId is c1. A courier thread looks at
    // activeCourierId, so a centerId of k1 does not help. A delivered order refuses messages even
    // when the ids match.
    const Case cases[] = {
        {&centerThread, R"({"id":"o1","restaurantId":"r1","fulfillingCenterId":"c1","centerId":"c9"})", true},
        {&centerThread, R"({"id":"o1","restaurantId":"r1","centerId":"c1"})", true},
        {&centerThread, R"({"id":"o1","restaurantId":"r1","fulfillingCenterId":"c2","centerId":"c1"})", false},
        {&centerThread, R"({"id":"o1","restaurantId":"r1","centerId":"c1","status":"DELIVERED"})", false},
        {&centerThread, R"({"id":"o2","restaurantId":"r1","centerId":"c1"})", false},
        {&centerThread, R"({"id":"o1","restaurantId":"r2","centerId":"c1"})", false},
        {&courierThread, R"({"id":"o1","restaurantId":"r1","activeCourierId":"k1","centerId":"k1"})", true},
        {&courierThread, R"({"id":"o1","restaurantId":"r1","activeCourierId":"k2"})", false},
        {&courierThread, R"({"id":"o1","restaurantId":"r1","centerId":"k1"})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canSend(*c.thread, order(c.order)), c.expected) << c.thread->dump() << ' ' << c.order;

    // Changes a copy, as centerThread is const. Permission needs a boolean true; the text "true"
    // is refused.
    Json closed = centerThread;
    closed["canSend"] = "true";
    EXPECT_FALSE(canSend(closed, order(R"({"id":"o1","restaurantId":"r1","centerId":"c1"})")));
    // A thread without a participant never matches an order without a center.
    const Json anonymous = order(R"({"orderId":"o1","restaurant":{"id":"r1"},"channel":"RESTAURANT_CENTER","canSend":true})");
    EXPECT_FALSE(canSend(anonymous, order(R"({"id":"o1","restaurantId":"r1"})")));
    // The order and restaurant ids are missing on both sides here, and two missing ids must not
    // count as equal, even though the center matches.
    EXPECT_FALSE(
        canSend(order(R"({"restaurant":{},"channel":"RESTAURANT_CENTER","participantId":"c1","canSend":true})"), order(R"({"centerId":"c1"})")));
}

TEST(OrderConversations, MessageBelongsTable)
{
    // These threads carry no canSend: whether a message belongs to a thread does not depend on the
    // right to write in it.
    const Json centerThread = order(R"({"orderId":"o1","restaurant":{"id":"r1"},"channel":"RESTAURANT_CENTER","participantId":"c1"})");
    const Json courierThread = order(R"({"orderId":"o1","restaurant":{"id":"r1"},"channel":"RESTAURANT_COURIER","participantId":"k1"})");
    struct Case {
        const char* event;
        bool center;
        bool courier;
    };
    // An event without a channel is treated as a center message, which is why a lone courierId
    // reaches neither thread. With a channel given, that side's id decides and the other id in the
    // event is ignored.
    const Case cases[] = {
        {R"({"orderId":"o1","restaurantId":"r1","centerId":"c1"})", true, false},
        {R"({"orderId":"o1","restaurantId":"r1","channel":"RESTAURANT_CENTER","centerId":"c1","courierId":"k1"})", true, false},
        {R"({"orderId":"o1","restaurantId":"r1","channel":"RESTAURANT_COURIER","courierId":"k1","centerId":"c1"})", false, true},
        {R"({"orderId":"o1","restaurantId":"r1","courierId":"k1"})", false, false},
        {R"({"orderId":"o1","restaurantId":"r1","channel":"RESTAURANT_COURIER","courierId":"k2"})", false, false},
        {R"({"orderId":"o2","restaurantId":"r1","centerId":"c1"})", false, false},
        {R"({"orderId":"o1","restaurantId":"r2","centerId":"c1"})", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageBelongs(order(c.event), centerThread), c.center) << c.event;
        EXPECT_EQ(messageBelongs(order(c.event), courierThread), c.courier) << c.event;
    }
}

TEST(OrderConversations, PathsEncodeEveryPart)
{
    // Query values use form encoding, where a space becomes + instead of the %20 used in path
    // parts.
    EXPECT_EQ(threadPath(order(R"({"orderId":"o1","channel":"RESTAURANT_COURIER","participantId":"k 1&x=2"})")),
              QStringLiteral("/orders/o1/messages?channel=RESTAURANT_COURIER&participantId=k+1%26x%3D2"));
    // The encoded slash keeps the whole id inside one path segment, so an id cannot change the
    // route.
    EXPECT_EQ(threadPath(order(R"({"orderId":"../admin?x","channel":"RESTAURANT_CENTER","participantId":7})")),
              QStringLiteral("/orders/..%2Fadmin%3Fx/messages?channel=RESTAURANT_CENTER&participantId=7"));
    // Letters outside ASCII are encoded as their UTF-8 bytes, and a missing participant leaves the
    // parameter present but empty.
    EXPECT_EQ(threadPath(order(R"({"orderId":"ö","channel":"RESTAURANT_CENTER"})")),
              QStringLiteral("/orders/%C3%B6/messages?channel=RESTAURANT_CENTER&participantId="));
    // The first argument is a ready-made path whose slashes stay; the ids after it are encoded.
    EXPECT_EQ(customerAnonymizePath(QStringLiteral("/restaurants/r1"), QStringLiteral("c/1")),
              QStringLiteral("/restaurants/r1/customers/c%2F1/anonymize"));
    EXPECT_EQ(customerAddressResolvePath(QStringLiteral("/restaurants/r1"), QStringLiteral("c1"), QStringLiteral("a #2")),
              QStringLiteral("/restaurants/r1/customers/c1/addresses/a%20%232/resolve"));
    // These marks pass through unchanged, just as in JavaScript's encodeURIComponent.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("a-b_c.d!e~f*g'h(i)j")), QStringLiteral("a-b_c.d!e~f*g'h(i)j"));
}
