#include "base/api_exception.h"
#include "domain/order_actions.h"
#include "domain/order_timer.h"
#include "domain/order_tone.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

Json order(const char* text)
{
    return Json::parse(text);
}

QString failureOf(const char* answer, bool accept)
{
    try {
        requireConfirmedDecision(Json::parse(answer), accept);
    } catch (const ApiException& error) {
        return error.message();
    }
    return QStringLiteral("confirmed");
}

} // namespace

TEST(OrderActions, DefaultPreparationTimeByAmount)
{
    const std::pair<const char*, int> cases[] = {
        {R"({})", 10},
        {R"({"orderAmountKurus":49999})", 10},
        {R"({"orderAmountKurus":50000})", 15},
        {R"({"orderAmountKurus":99999})", 15},
        {R"({"orderAmountKurus":100000})", 20},
        {R"({"orderAmountKurus":199999})", 20},
        {R"({"orderAmountKurus":200000})", 25},
        {R"({"orderAmountKurus":"oops"})", 10},
    };
    for (const auto& [text, minutes] : cases)
        EXPECT_EQ(defaultPreparationMinutes(order(text)), minutes) << text;
}

TEST(OrderActions, PathsEncodeIdsAsOneSegment)
{
    EXPECT_EQ(orderPath(order(R"({"id":"o-1"})")), QStringLiteral("/orders/o-1"));
    EXPECT_EQ(orderPath(order(R"({"id":"../x?y"})")), QStringLiteral("/orders/..%2Fx%3Fy"));
    EXPECT_EQ(orderPath(order(R"({"id":42})")), QStringLiteral("/orders/42"));
    EXPECT_EQ(decisionPath(restaurantRoot(QStringLiteral("r/1")), order(R"({"id":"o 1"})")),
              QStringLiteral("/integrations/restaurants/r%2F1/orders/o%201/decision"));
}

TEST(OrderActions, SelfDeliverySteps)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"marketplaceFulfillment":"RESTAURANT_SELF","status":"CREATED"})", "PICKED_UP"},
        {R"({"marketplaceFulfillment":"RESTAURANT_SELF","status":"SCHEDULED"})", "PICKED_UP"},
        {R"({"marketplaceFulfillment":"RESTAURANT_SELF","status":"PICKED_UP"})", "DELIVERED"},
        {R"({"marketplaceFulfillment":"RESTAURANT_SELF","status":"AT_PICKUP"})", nullptr},
        {R"({"marketplaceFulfillment":"RESTAURANT_SELF","status":"EN_ROUTE_TO_DROPOFF"})", nullptr},
        {R"({"marketplaceFulfillment":"RESTAURANT_SELF","status":"DELIVERED"})", nullptr},
        {R"({"status":"CREATED"})", nullptr},
    };
    for (const auto& [text, step] : cases) {
        const auto next = selfDeliveryNextStep(order(text));
        if (step)
            EXPECT_EQ(next, std::optional<QString>(QString::fromLatin1(step))) << text;
        else
            EXPECT_FALSE(next.has_value()) << text;
    }
    EXPECT_EQ(selfDeliveryStepLabel(QStringLiteral("PICKED_UP")), QStringLiteral("Yola çıktı"));
    EXPECT_EQ(selfDeliveryStepLabel(QStringLiteral("DELIVERED")), QStringLiteral("Teslim edildi"));
}

TEST(OrderActions, WhenSelfDeliveryMayStart)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({"source":"MANUAL","status":"ASSIGNED"})", true},
        {R"({"source":"YEMEKSEPETI","marketplaceDecision":"ACCEPTED","status":"AT_PICKUP"})", true},
        {R"({"source":"YEMEKSEPETI","marketplaceDecision":"PENDING","status":"CREATED"})", false},
        {R"({"source":"MANUAL","status":"ASSIGNED","pickedUpAt":"2025-03-05T08:00:00Z"})", false},
        {R"({"source":"MANUAL","status":"ASSIGNED","returnFlow":{}})", false},
        {R"({"source":"MANUAL","status":"DELIVERED"})", false},
        {R"({"source":"MANUAL","status":"PICKED_UP"})", false},
        {R"({"source":"MANUAL","status":"CREATED","marketplaceFulfillment":"RESTAURANT_SELF"})", false},
    };
    for (const auto& [text, startable] : cases) {
        EXPECT_EQ(canStartSelfDelivery(order(text)), startable) << text;
        EXPECT_EQ(offersSelfDelivery(true, order(text)), startable) << text;
        EXPECT_FALSE(offersSelfDelivery(false, order(text))) << text;
    }
}

TEST(OrderActions, RejectBodies)
{
    const Json tgo = order(R"({"id":"o","source":"UBER_EATS","marketplaceDeliveryType":"STORE"})");
    EXPECT_EQ(rejectBody(tgo, order(R"({"tgoReasonId":"622"})")).dump(), R"({"decision":"REJECT","tgoReasonId":622,"reason":"Mağaza kapalı"})");
    EXPECT_EQ(rejectBody(tgo, order(R"({"tgoReasonId":"621","reason":"  Un bitti  "})")).dump(),
              R"({"decision":"REJECT","tgoReasonId":621,"reason":"Un bitti"})");
    const Json getir = order(R"({"id":"o","source":"MANUAL","marketplaceProvider":"GETIR_YEMEK"})");
    EXPECT_EQ(rejectBody(getir, order(R"({"tgoReasonId":"627"})")).dump(),
              R"({"decision":"REJECT","tgoReasonId":627,"reason":"Sipariş karışıklığı"})");
    const Json ys = order(R"({"id":"o","source":"YEMEKSEPETI"})");
    EXPECT_EQ(rejectBody(ys, order(R"({"reason":"Kapalıyız"})")).dump(), R"({"decision":"REJECT","reason":"Kapalıyız"})");
    EXPECT_EQ(acceptBody(15).dump(), R"({"decision":"ACCEPT","preparationMinutes":15})");
}

TEST(OrderActions, DecisionNeedsTheMarketplacesConfirmation)
{
    const QString fixed = QStringLiteral("Pazaryeri işlemi doğrulamadı. Yeniden deneyin.");
    struct Case {
        const char* answer;
        bool accept;
        QString result;
    };
    const Case cases[] = {
        {R"({"marketplaceFeedback":{"status":"CONFIRMED"},"order":{"marketplaceDecision":"ACCEPTED"}})", true, "confirmed"},
        {R"({"marketplaceFeedback":{"status":"CONFIRMED"},"order":{"marketplaceDecision":"REJECTED"}})", false, "confirmed"},
        {R"({"marketplaceFeedback":{"status":"CONFIRMED"},"order":{"marketplaceDecision":"REJECTED"}})", true, fixed},
        {R"({"marketplaceFeedback":{"status":"CONFIRMED","message":"Bekleyin"},"order":{"marketplaceDecision":"PENDING"}})", true, "Bekleyin"},
        {R"({"marketplaceFeedback":{"status":"UNCONFIRMED","message":null},"order":{"marketplaceDecision":"ACCEPTED"}})", true, fixed},
        {R"({"marketplaceFeedback":{"status":"FAILED","message":"Mağaza kapalı"}})", true, "Mağaza kapalı"},
        {R"({})", true, fixed},
        {R"(null)", false, fixed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.answer, c.accept), c.result) << c.answer;
}

TEST(OrderActions, VersionedBodiesKeepTheVersionAsRead)
{
    const Json o = order(R"({"id":"o","version":7,"centerId":"c-1"})");
    EXPECT_EQ(versionBody(o).dump(), R"({"expectedVersion":7})");
    EXPECT_EQ(selfDeliveryStepBody(o, QStringLiteral("PICKED_UP")).dump(), R"({"status":"PICKED_UP","expectedVersion":7})");
    EXPECT_EQ(preparationTimeBody(o, 5).dump(), R"({"expectedVersion":7,"preparationMinutes":5})");
    EXPECT_EQ(preparationExtensionBody(o, 10).dump(), R"({"expectedVersion":7,"additionalMinutes":10})");
    EXPECT_EQ(splitBody(o, 3).dump(), R"({"expectedVersion":7,"courierCount":3})");
    EXPECT_EQ(ratingBody(o, 5).dump(), R"({"expectedVersion":7,"rating":5})");
    EXPECT_EQ(versionBody(order(R"({"version":"7"})")).dump(), R"({"expectedVersion":"7"})");
    EXPECT_EQ(cancellationBody(o, QStringLiteral("Müşteri vazgeçti")).dump(),
              R"({"channel":"RESTAURANT_CENTER","expectedParticipantId":"c-1","body":"İptal talebi: Müşteri vazgeçti"})");
    EXPECT_EQ(cancellationBody(order(R"({"centerId":"c-1","fulfillingCenterId":"c-9"})"), QStringLiteral("x")).dump(),
              R"({"channel":"RESTAURANT_CENTER","expectedParticipantId":"c-9","body":"İptal talebi: x"})");
}

TEST(OrderActions, ExpiredCountdownNamesTheOrdersOwnMarketplace)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);
    const std::pair<const char*, const char*> cases[] = {
        {R"({"source":"UBER_EATS","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T08:59:00Z"})",
         "Süre doldu · Trendyol Go iptal edebilir"},
        {R"({"source":"GETIR_YEMEK","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T08:59:00Z"})",
         "Süre doldu · Getir Yemek iptal edebilir"},
        {R"({"source":"YEMEKSEPETI","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T09:00:00Z"})",
         "Süre doldu · Yemeksepeti iptal edebilir"},
        {R"({"source":"ORDER_SITE","marketplaceProvider":"MIGROS_YEMEK","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T08:00:00Z"})",
         "Süre doldu · Migros Yemek iptal edebilir"},
        // A provider this program does not know reads "Diğer" and gives way to the order's source.
        {R"({"source":"YEMEKSEPETI","marketplaceProvider":"SOMETHING_NEW","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T08:59:00Z"})",
         "Süre doldu · Yemeksepeti iptal edebilir"},
        {R"({"source":"SOMETHING_NEW","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T08:59:00Z"})",
         "Süre doldu · Pazaryeri iptal edebilir"},
        {R"({"source":"SOMETHING_NEW","marketplaceProvider":"OTHER_NEW","marketplaceDecision":"PENDING","status":"CREATED","marketplaceDecisionDeadlineAt":"2025-03-05T08:59:00Z"})",
         "Süre doldu · Pazaryeri iptal edebilir"},
    };
    for (const auto& [text, expiry] : cases) {
        const auto reading = decisionCountdown(order(text), now);
        ASSERT_TRUE(reading.has_value()) << text;
        EXPECT_TRUE(reading->expired);
        EXPECT_EQ(reading->text, QString::fromUtf8(expiry));
    }
}

TEST(OrderTone, FirstRuleThatApplies)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate);
    const std::pair<const char*, StatusTone> cases[] = {
        {R"({"status":"DELIVERED","returnFlow":{}})", StatusTone::warning},
        {R"({"status":"CANCELLED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})", StatusTone::danger},
        {R"({"status":"DELIVERED"})", StatusTone::success},
        {R"({"status":"CREATED","source":"YEMEKSEPETI","marketplaceDecision":"PENDING"})", StatusTone::warning},
        {R"({"status":"PICKED_UP","preparedAt":"2025-03-05T08:00:00Z"})", StatusTone::neutral},
        {R"({"status":"EN_ROUTE_TO_DROPOFF"})", StatusTone::neutral},
        {R"({"status":"ASSIGNED","source":"MANUAL","preparedAt":"2025-03-05T08:00:00Z"})", StatusTone::success},
        {R"({"status":"ASSIGNED","source":"MANUAL"})", StatusTone::info},
    };
    for (const auto& [text, tone] : cases)
        EXPECT_EQ(orderTone(order(text), now), tone) << text;
    EXPECT_EQ(clockLabel(Json("2025-03-05T09:07:00Z")), QStringLiteral("12:07"));
    EXPECT_EQ(clockLabel(Json("later")), QStringLiteral("—"));
}
