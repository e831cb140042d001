#include "widgets/home_status_strip.h"

#include "cloud/workspace.h"
#include "domain/home_status.h"
#include "net/http_client.h"
#include "ui/toasts.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui_fixture.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

} // namespace

class HomeStatusStripTest : public testing::Test {
protected:
    void SetUp() override
    {
        Json session = FakeCloud::session();
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        cloud.onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}}})));
        cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Kadıköy Takip"}}})));
        serveConnections(false);
        workspace = std::make_unique<cloud::Workspace>(*cloud.api);
        runTask(workspace->refresh());
        strip = new widgets::HomeStatusStrip(*workspace, {}, {});
        window.page->layout()->addWidget(strip);
        window.settle();
        // The strip reads the connections itself; a slow run (an instrumented build) takes longer
        // than one settle to show them.
        ASSERT_TRUE(waitUntil([&] { return window.find<QWidget>(QStringLiteral("marketplace-k1")) != nullptr; }));
    }

    void serveConnections(bool open)
    {
        cloud.onJson("GET", "/integrations/restaurants/rest-1/connections",
                     wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"storeOpen", open}}})));
    }

    QColor lightOf(const QString& key) const
    {
        auto* light = window.find<widgets::StatusLight>(key);
        return light ? light->dot() : QColor();
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::unique_ptr<cloud::Workspace> workspace;
    uitest::Window window {QSize(900, 300)};
    widgets::HomeStatusStrip* strip = nullptr;
};

TEST_F(HomeStatusStripTest, OpeningAStoreShowsAtOnceAndKeepsTheReloadedState)
{
    const std::string path = "/integrations/restaurants/rest-1/connections/k1/store-status";
    cloud.onJson("POST", path, wrap({{"ok", true}}));
    ASSERT_EQ(lightOf(QStringLiteral("marketplace-k1")), domain::lightColours::off);
    serveConnections(true);
    QTest::mouseClick(window.find<QWidget>(QStringLiteral("marketplace-k1")), Qt::LeftButton);
    // Before the cloud answers, the light already shows the new state.
    EXPECT_EQ(lightOf(QStringLiteral("marketplace-k1")), domain::lightColours::on);
    EXPECT_TRUE(strip->busyKey().has_value());
    ASSERT_TRUE(waitUntil([&] { return !strip->busyKey() && cloud.count("POST", path) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return lightOf(QStringLiteral("marketplace-k1")) == domain::lightColours::on; }));
    const auto requests = cloud.requests("POST", path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Json::parse(requests[0].body)["open"], true);
}

TEST_F(HomeStatusStripTest, AStripClosedWhileTheWorkspaceReloadsReadsNothingMore)
{
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/k1/store-status", wrap({{"ok", true}}));
    auto reloading = cloud.server.gate();
    cloud.on("GET", "/auth/me", [reloading](const RecordedRequest&) {
        reloading->wait();
        return FakeResponse::json(wrap(FakeCloud::session()["user"]));
    });
    QTest::mouseClick(window.find<QWidget>(QStringLiteral("marketplace-k1")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return reloading->waiting() == 1; })) << "the write is followed by a reload";
    const int connectionReads = cloud.count("GET", "/integrations/restaurants/rest-1/connections");
    delete strip;
    strip = nullptr;
    reloading->open();
    ASSERT_TRUE(waitUntil([&] { return !workspace->loading(); }));
    // The reads the reload started in the background have ended, and nothing followed them.
    waitUntilQuiet(*cloud.client);
    // The reload reads the connections once for the workspace; the closed strip asks for nothing.
    EXPECT_EQ(cloud.count("GET", "/integrations/restaurants/rest-1/connections"), connectionReads + 1);
}

TEST_F(HomeStatusStripTest, AFailedWriteFallsBackAndSaysWhy)
{
    const std::string path = "/integrations/restaurants/rest-1/connections/k1/store-status";
    cloud.onJson("POST", path, Json({{"message", "Mağaza şu an açılamıyor."}}), 422);
    QTest::mouseClick(window.find<QWidget>(QStringLiteral("marketplace-k1")), Qt::LeftButton);
    EXPECT_EQ(lightOf(QStringLiteral("marketplace-k1")), domain::lightColours::on);
    // A second tap while the change runs is ignored.
    QTest::mouseClick(window.find<QWidget>(QStringLiteral("marketplace-k1")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !strip->busyKey() && lightOf(QStringLiteral("marketplace-k1")) == domain::lightColours::off; }));
    EXPECT_EQ(cloud.count("POST", path), 1);
    auto ids = window.toasts->visibleIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(window.toasts->cardOf(ids.back())->text(), QStringLiteral("Mağaza şu an açılamıyor."));
}

TEST_F(HomeStatusStripTest, ATappedLightIsUpdatedInPlaceAndLightsStayWhileTheirStoreStays)
{
    const std::string path = "/integrations/restaurants/rest-1/connections/k1/store-status";
    cloud.onJson("POST", path, wrap({{"ok", true}}));
    QPointer<widgets::StatusLight> light = window.find<widgets::StatusLight>(QStringLiteral("marketplace-k1"));
    QPointer<widgets::StatusLight> courier = window.find<widgets::StatusLight>(QStringLiteral("courier-status"));
    ASSERT_TRUE(light);
    serveConnections(true);
    // The tap changes its own light: the light lives on and shows the new state.
    QTest::mouseClick(light, Qt::LeftButton);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->dot(), domain::lightColours::on);
    ASSERT_TRUE(waitUntil([&] { return !strip->busyKey() && cloud.count("POST", path) == 1; }));
    window.settle();
    ASSERT_TRUE(light);
    EXPECT_EQ(window.find<widgets::StatusLight>(QStringLiteral("marketplace-k1")), light.data());
    EXPECT_EQ(light->dot(), domain::lightColours::on);
    EXPECT_TRUE(light->isVisible());

    // A second store comes: the first store's light and the courier light are the same widgets.
    cloud.onJson("GET", "/integrations/restaurants/rest-1/connections",
                 wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"storeOpen", false}},
                                   {{"id", "k2"}, {"provider", "GETIR"}, {"status", "ACTIVE"}, {"storeOpen", true}}})));
    runTask(workspace->refresh());
    // The new store's light shows once the refresh's store states are in (they arrive after it returns).
    ASSERT_TRUE(waitUntil([&] {
        auto* second = window.find<widgets::StatusLight>(QStringLiteral("marketplace-k2"));
        return second && second->dot() == domain::lightColours::on && light && light->dot() == domain::lightColours::off;
    }));
    window.settle();
    EXPECT_EQ(window.find<widgets::StatusLight>(QStringLiteral("marketplace-k1")), light.data());
    EXPECT_EQ(window.find<widgets::StatusLight>(QStringLiteral("courier-status")), courier.data());
    EXPECT_EQ(light->dot(), domain::lightColours::off);
    EXPECT_EQ(window.find<widgets::StatusLight>(QStringLiteral("marketplace-k2"))->dot(), domain::lightColours::on);

    // The first store goes: its light goes with it, and a tap on the other reaches its store.
    cloud.onJson("GET", "/integrations/restaurants/rest-1/connections",
                 wrap(Json::array({{{"id", "k2"}, {"provider", "GETIR"}, {"status", "ACTIVE"}, {"storeOpen", true}}})));
    runTask(workspace->refresh());
    ASSERT_TRUE(waitUntil([&] {
        window.settle(1);
        return !light;
    }));
    EXPECT_EQ(window.find<widgets::StatusLight>(QStringLiteral("marketplace-k1")), nullptr);
    ASSERT_TRUE(courier);
    EXPECT_TRUE(courier->isVisible());
}

// The strip shows the connections, the restaurant's flag and the courier availability: a reload
// that brings new orders, couriers and unread counts leaves its lights alone, and one that
// brings a changed store brings them up to date.
TEST_F(HomeStatusStripTest, OnlyAChangeOfWhatTheStripShowsRefreshesItsLights)
{
    waitUntilQuiet(*cloud.client);
    window.settle();
    const int refreshes = strip->refreshes();
    cloud.onJson("GET", "/orders",
                 wrap(Json::array(
                     {{{"id", "o1"}, {"restaurantId", "rest-1"}, {"status", "CREATED"}, {"version", 1}, {"createdAt", "2025-03-05T08:00:00Z"}}})));
    cloud.onJson("GET", "/couriers", wrap(Json::array({{{"id", "c1"}, {"fullName", "Mehmet Kurye"}}})));
    cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 4}}));
    runTask(workspace->refresh());
    waitUntilQuiet(*cloud.client);
    window.settle();
    ASSERT_EQ(workspace->orders().size(), 1u);
    ASSERT_EQ(workspace->couriers().size(), 1u);
    ASSERT_EQ(workspace->unreadMessages(), 4);
    EXPECT_EQ(strip->refreshes(), refreshes);

    serveConnections(true);
    runTask(workspace->refresh());
    ASSERT_TRUE(waitUntil([&] { return lightOf(QStringLiteral("marketplace-k1")) == domain::lightColours::on; }));
    EXPECT_GT(strip->refreshes(), refreshes);
}
