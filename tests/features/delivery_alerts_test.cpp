/*
 * Checks when delivery alerts ring, chime, stay open and close, using a fake cloud for orders, a
 * clock moved by hand and a recorded sound channel. A test first makes the workspace, then the
 * alerts on top of it; orders already listed at that moment are taken as known, and later
 * refreshes or events produce the alerts. Sounds are told apart by comparing the bytes played with
 * those of the sound files. Acknowledged orders are kept in the preferences, which outlive the
 * alerts and so carry over a simulated restart. The last test needs no fixture and maps
 * integration problem codes to titles.
 */
#include "board_fixture.h"
#include "support/app_window.h"
#include "support/fake_platform.h"

#include "domain/delivery_alerts.h"
#include "platform/native_channels.h"
#include "platform/window_attention.h"

#include <QFile>

#include <algorithm>
#include <set>

using namespace board_testing;
using domain::DeliveryAlerts;

namespace {

/// Records what reaches the program's sound channel.
struct SoundChannel {
    // The handler captures `this` and the program is given the address of a member, so the object
    // must stay where it was built.
    SoundChannel()
    {
        channels.setHandler(QStringLiteral("velmora/notification_audio"), [this](const QString&, const QVariant& args) {
            played.append(args.toByteArray());
            return engine::MethodResult::success();
        });
        previous = platform::setNativeChannels(&channels);
    }
    // The destructor body runs before the members are destroyed, so the program is back on its
    // former channels before these go away.
    ~SoundChannel() { platform::setNativeChannels(previous); }

    engine::MethodChannels channels;
    engine::MethodChannels* previous = nullptr;
    QList<QByteArray> played;
};

QByteArray asset(const char* name)
{
    QFile file(QStringLiteral(":/") + QString::fromLatin1(name));
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. A missing
    // resource fails the test and gives empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The default time is later than 08:30, the earliest one that still rings in the freshness test
// below, so these orders count as fresh.
Json marketplaceOrder(const std::string& id, const std::string& createdAt = "2025-03-05T08:58:00Z")
{
    return order(id, 1, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}, {"createdAt", createdAt}});
}

class DeliveryAlertsTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        previousAttention = platform::WindowAttention::setCurrent(&attention);
    }
    void TearDown() override
    {
        // The alerts were built on the workspace and the preferences, so they go first, while
        // those and the recorded window attention are still in place.
        alerts.reset();
        platform::WindowAttention::setCurrent(previousAttention);
        BoardFixture::TearDown();
    }

    void makeAlerts()
    {
        alerts = std::make_unique<DeliveryAlerts>(*workspace, preferences, DeliveryAlerts::Inputs {});
        alerts->start();
    }

    // Whole recordings are compared, so a chime played on the same channel is not counted as a
    // ring.
    int rings() const { return static_cast<int>(std::count(sound.played.begin(), sound.played.end(), ringBytes)); }

    SoundChannel sound;
    QByteArray ringBytes = asset("assets/sounds/new_order.wav");
    testing_support::RecordingWindowAttention attention;
    platform::WindowAttention* previousAttention = nullptr;
    std::unique_ptr<DeliveryAlerts> alerts;
};

} // namespace

TEST_F(DeliveryAlertsTest, NewMarketplaceOrderRingsEveryFourSecondsUntilAcknowledged)
{
    makeWorkspace();
    makeAlerts();
    EXPECT_TRUE(alerts->alerts().empty());

    setActive(Json::array({marketplaceOrder("o1")}));
    refreshOrders();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const auto alert = alerts->alerts().front();
    EXPECT_EQ(alert->kind, domain::DeliveryAlertKind::order);
    EXPECT_EQ(alert->orderId, std::optional<QString>(QStringLiteral("o1")));
    EXPECT_TRUE(alert->pendingDecision);
    EXPECT_TRUE(alerts->ringing());
    EXPECT_EQ(attention.requests, 1);
    ASSERT_TRUE(waitUntil([&] { return rings() == 1; }));

    // One millisecond short of four seconds must stay silent; the next step completes 4,000 and
    // brings the second ring.
    clock.advance(3'999);
    passPostedMarker();
    EXPECT_EQ(rings(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return rings() == 2; }));
    clock.advance(4'000);
    ASSERT_TRUE(waitUntil([&] { return rings() == 3; }));
    // Three rings, but the window asked for attention once, when the alert opened.
    EXPECT_EQ(attention.requests, 1);

    // "Gördüm" acknowledges the order: the ring stops and the order is remembered.
    alerts->acknowledge(QStringLiteral("o1"));
    EXPECT_FALSE(alerts->ringing());
    // Twelve seconds would have held three more rings, so the count staying at 3 shows that the
    // repeat has ended.
    clock.advance(12'000);
    passPostedMarker();
    EXPECT_EQ(rings(), 3);
    const Json remembered = Json::parse(preferences.value(QStringLiteral("delivery.alerts.rest-1")).toString().toStdString());
    // The stored value is the moment of acknowledgement in milliseconds. The clock has moved
    // 12,000 since then, so that much is taken off.
    EXPECT_EQ(remembered["o1"], clock.now().addMSecs(-12'000).toMSecsSinceEpoch());
}

TEST_F(DeliveryAlertsTest, RememberedOrderDoesNotRingAfterARestart)
{
    makeWorkspace();
    makeAlerts();
    setActive(Json::array({marketplaceOrder("o1")}));
    refreshOrders();
    ASSERT_TRUE(alerts->ringing());
    alerts->acknowledge(QStringLiteral("o1"));
    // The alerts refer to the workspace and are destroyed before it. The preferences are kept, and
    // with them the memory of o1.
    alerts.reset();
    workspace.reset();

    // A restart: the restaurant loads before the order list brings the order back.
    setActive(Json::array());
    makeWorkspace();
    makeAlerts();
    // Both orders arrive after the start, so being listed at start cannot explain the silence of
    // o1; only the stored acknowledgement can. o2 shows that new orders still ring.
    setActive(Json::array({marketplaceOrder("o1"), marketplaceOrder("o2")}));
    refreshOrders();
    const auto open = alerts->alerts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front()->id, QStringLiteral("o2"));
}

TEST_F(DeliveryAlertsTest, OnlyFreshNonManualOrdersRing)
{
    makeWorkspace();
    makeAlerts();
    struct Case {
        Json order;
        bool rings;
    };
    // The age limit includes its edge: 08:30 rings and 08:29 does not. A creation time that cannot
    // be read is not taken as fresh.
    const Case cases[] = {
        {order("manual"), false},
        {order("no-source", 1, {{"source", nullptr}}), false},
        {order("split", 1, {{"source", "ORDER_SITE"}, {"splitGroupId", "g"}}), false},
        {order("imported", 1, {{"source", "ORDER_SITE"}, {"marketplaceHistoryImportedAt", "2025-03-05T08:00:00Z"}}), false},
        {order("old", 1, {{"source", "ORDER_SITE"}, {"createdAt", "2025-03-05T08:29:00Z"}}), false},
        {order("edge", 1, {{"source", "ORDER_SITE"}, {"createdAt", "2025-03-05T08:30:00Z"}}), true},
        {order("unreadable", 1, {{"source", "ORDER_SITE"}, {"createdAt", "soon"}}), false},
        {order("site", 1, {{"source", "ORDER_SITE"}}), true},
    };
    Json list = Json::array();
    for (const auto& c : cases)
        list.push_back(c.order);
    setActive(list);
    refreshOrders();
    std::set<QString> ringing;
    for (const auto& alert : alerts->alerts())
        ringing.insert(alert->id);
    for (const auto& c : cases)
        EXPECT_EQ(ringing.count(QString::fromStdString(c.order["id"].get<std::string>())) == 1, c.rings) << c.order.dump();
    EXPECT_EQ(alerts->unseenOrderCount(), 2); // none of them waits for a decision
}

TEST_F(DeliveryAlertsTest, PendingAlertLeavesOnceDecidedAndExistingOrdersNeverRing)
{
    setActive(Json::array({marketplaceOrder("already")}));
    makeWorkspace();
    makeAlerts();
    EXPECT_TRUE(alerts->alerts().empty()); // orders listed at start do not ring

    setActive(Json::array({marketplaceOrder("already"), marketplaceOrder("new")}));
    refreshOrders();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    // An order waiting for a decision has an open alert but is not counted as unseen: one alert,
    // count 0. The two site orders of the test above need no decision and give 2.
    EXPECT_EQ(alerts->unseenOrderCount(), 0);

    Json accepted = marketplaceOrder("new");
    accepted["marketplaceDecision"] = "ACCEPTED";
    // The version rises with the decision, so the accepted record is newer than the one already
    // held.
    accepted["version"] = 2;
    setActive(Json::array({marketplaceOrder("already"), accepted}));
    refreshOrders();
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_FALSE(alerts->repeating());
}

TEST_F(DeliveryAlertsTest, NewOrderEventChimesOnceWhenNoAlertFollowsAndIsSuppressedForTheAudio)
{
    makeWorkspace();
    makeAlerts();
    const Json event = {
        {"id", "e1"}, {"type", "order.status.updated"}, {"payload", {{"notificationKind", "NEW"}, {"id", "m1"}, {"actorUserId", "user-9"}}}};
    EXPECT_TRUE(alerts->suppressesSound(event));
    EXPECT_FALSE(alerts->suppressesSound(Json {{"type", "order.message.created"}}));
    const QByteArray chime = asset("assets/sounds/notification.wav");
    alerts->onEvent(event);
    alerts->onEvent(event); // the same event id twice has one effect
    Json second = event;
    second["id"] = "e2";
    second["payload"]["id"] = "m2";
    alerts->onEvent(second);
    // The three events came at the same clock time, and no order list brings an alert for them. At
    // 5,999 ms nothing has played; at 6,000 the single chime is due.
    clock.advance(5'999);
    passPostedMarker();
    EXPECT_FALSE(sound.played.contains(chime));
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return sound.played.count(chime) == 1; }));
    clock.advance(60'000); // past every wait a second chime could have been given
    passPostedMarker();
    EXPECT_EQ(sound.played.count(chime), 1); // two hints within a second chime once
}

TEST_F(DeliveryAlertsTest, NotesKeepTheTenNewestAndCloseAfterTwentySeconds)
{
    makeWorkspace();
    makeAlerts();
    for (int i = 0; i < 11; ++i) {
        alerts->onEvent({{"id", "m" + std::to_string(i)},
                         {"type", "order.message.created"},
                         {"payload", {{"senderUserId", "courier-1"}, {"senderRole", "COURIER"}, {"body", std::string(130, 'x')}}}});
        // Note m0 opens at 0, m1 at 100 and m10 at 1,000, and the clock ends at 1,100. The
        // eleventh note pushes out the oldest, m0.
        clock.advance(100);
    }
    auto open = alerts->alerts();
    ASSERT_EQ(open.size(), 10u);
    EXPECT_EQ(open.front()->id, QStringLiteral("m10")); // newest first
    EXPECT_EQ(open.back()->id, QStringLiteral("m1"));
    EXPECT_EQ(open.front()->title, QStringLiteral("Yeni mesaj"));
    EXPECT_EQ(open.front()->subtitle, QStringLiteral("Kurye"));
    // A body of 130 characters is cut to 120, and the ellipsis is added after those.
    EXPECT_EQ(open.front()->body, std::optional<QString>(QString(120, QLatin1Char('x')) + QStringLiteral("…")));
    // This moves the clock by 19,000 to 20,100, exactly twenty seconds after m1 opened, so nine
    // are left. Another 1,000 gives 21,100, past the end of m10 at 21,000.
    clock.advance(20'000 - 1'100 + 100);
    EXPECT_EQ(alerts->alerts().size(), 9u); // m1 came first of the ten
    clock.advance(1'000);
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST(DeliveryAlertTexts, IntegrationProblemTitles)
{
    // A null title means that the problem is not shown. An unknown code such as "OTHER" still gets
    // the general title, and an HTTP status is recognised inside a longer code: "TGO_HTTP_403_X"
    // and "HTTP_401" share one title.
    const std::pair<const char*, const char*> cases[] = {
        {"", nullptr},
        {"MARKETPLACE_FULFILLMENT", nullptr},
        {"YS_HTTP_429", nullptr},
        {"PROVIDER_STATE_AHEAD", "Pazaryeri sipariş durumu uyuşmuyor"},
        {"TGO_HTTP_403_X", "Pazaryeri bağlantı yetkisi reddedildi"},
        {"HTTP_401", "Pazaryeri bağlantı yetkisi reddedildi"},
        {"TGO_OUTBOX_CANCEL_REJECTED", "İptal pazaryerine iletilemedi"},
        {"TGO_OUTBOX_DEAD_LETTER", "Sipariş durumu pazaryerine iletilemedi"},
        {"TGO_PACKAGE_QUARANTINED", "Bir pazaryeri siparişi aktarılamadı"},
        {"YS_UNAVAILABLE", "Pazaryerine ulaşılamıyor"},
        {"BAD_RESPONSE", "Pazaryeri sipariş verisi işlenemedi"},
        {"OTHER", "Pazaryeri eşitlemesi tamamlanamadı"},
    };
    for (const auto& [kind, title] : cases) {
        const auto shown = domain::integrationProblemTitle(QString::fromLatin1(kind));
        if (title)
            EXPECT_EQ(shown, std::optional<QString>(QString::fromUtf8(title))) << kind;
        else
            EXPECT_FALSE(shown.has_value()) << kind;
    }
    EXPECT_EQ(domain::deliveryAlertsKey(QStringLiteral("r1")), QStringLiteral("delivery.alerts.r1"));
}
