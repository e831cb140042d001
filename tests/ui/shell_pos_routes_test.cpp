// What the shell hands the point-of-sale screens, through the real shell signed in as the owner
// and paired by its own connection with a hub on loopback: every route of the route table, the
// table's checks sheet, the day end's payment view and the kitchen's sold-out sheet on the
// connection's store; and the delivery alert cards floating over the pages of both sides and
// over dialogs, without moving anything under them.

#include "shell/desktop_shell.h"

#include "base/async.h"
#include "base/preferences.h"
#include "base/staff_access.h"
#include "domain/delivery_alerts.h"
#include "domain/invite_links.h"
#include "domain/shell_destinations.h"
#include "features/cash/cash_screen.h"
#include "features/check/check_screen.h"
#include "features/table_plan/table_plan_canvas.h"
#include "features/table_plan/table_plan_screen.h"
#include "net/http_client.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_store.h"
#include "pos/client/pos_workspace.h"
#include "pos/models/commands.h"
#include "pos/widgets/pos_routes.h"
#include "pos/widgets/sold_out_sheet.h"
#include "pos_widgets/kit_support.h"
#include "shell/alert_host.h"
#include "shell/restaurant_app.h"
#include "ui/navigator.h"

#include "support/alert_cover.h"
#include "support/fake_cloud.h"
#include "support/fake_http_server.h"
#include "support/fake_hub.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace testing_support;
using kit_test::q;

namespace {

Json tableJson(const char* id, const char* name)
{
    return Json {{"id", id}, {"areaId", "salon"}, {"name", name}, {"seats", 4},    {"shape", "SQUARE"}, {"x", 100},
                 {"y", 100}, {"w", 80},           {"h", 80},      {"rotation", 0}, {"active", true}};
}

Json configJson()
{
    return Json {
        {"restaurantId", "rest-1"},
        {"centerId", "center-1"},
        {"revision", 1},
        {"areas", Json::array({Json {{"id", "salon"}, {"name", "Salon"}, {"sortOrder", 0}, {"active", true}, {"width", 1000}, {"height", 625}}})},
        {"tables", Json::array({tableJson("t-1", "1"), tableJson("t-2", "2")})},
        {"stations", Json::array({Json {{"id", "st-hot"}, {"name", "Sıcak Mutfak"}, {"sortOrder", 0}, {"active", true}},
                                  Json {{"id", "st-bar"}, {"name", "Bar"}, {"sortOrder", 1}, {"active", true}}})},
        {"settings", Json {{"defaultStationId", "st-hot"}}}};
}

Json checkOnTable(const char* id, qint64 number, const char* waiter)
{
    return Json {{"id", id},
                 {"hubEpoch", 1},
                 {"version", 1},
                 {"status", "OPEN"},
                 {"number", number},
                 {"orderType", "DINE_IN"},
                 {"tableId", "t-1"},
                 {"tableName", "1"},
                 {"businessDate", "2025-03-05"},
                 {"openedAt", "2025-03-05T08:50:00.000Z"},
                 {"guestCount", 2},
                 {"waiterName", waiter},
                 {"lines", Json::array()},
                 {"totals", Json {{"totalKurus", 4500}, {"paidKurus", 0}, {"balanceKurus", 4500}}}};
}

/// The hub's device user: the owner, with every right of the role.
Json ownerMe()
{
    Json permissions = Json::array();
    for (core::RestaurantPermission permission : core::restaurantPermissionsOf(core::RestaurantStaffRole::owner).toList())
        permissions.push_back(core::wireText(permission).toStdString());
    return Json {{"userId", "user-1"},
                 {"fullName", "Ayşe"},
                 {"restaurantStaffRole", "OWNER"},
                 {"kitchenStationIds", Json::array()},
                 {"permissions", permissions}};
}

std::shared_ptr<net::HttpClient> plainClient()
{
    net::HttpClientOptions options;
    options.useEnvironmentProxy = false;
    return std::make_shared<net::HttpClient>(options);
}

class ShellPosRoutesTest : public testing::Test {
protected:
    void SetUp() override
    {
        SessionFields fields;
        Json session = FakeCloud::session(fields);
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        // The connection finds the hub through the cloud's hub list and pairs with a ticket.
        cloud.onJson(
            "GET", "/pos/restaurants/rest-1/hubs",
            Json::array({Json {
                {"id", "hub-1"}, {"status", "ACTIVE"}, {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", hub.http.port()}}})}}}));
        cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets", Json {{"ticket", "ticket-1"}, {"expiresAt", "2025-03-05T09:05:00Z"}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/checks", Json {{"items", Json::array()}, {"next", nullptr}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/sync-status", Json {{"lastOpReceivedAt", "2025-03-05T08:59:00Z"}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/shifts", Json::array());
        cloud.onJson("GET", "/pos/restaurants/rest-1/day-closures", Json::array());
        cloud.onJson("GET", "/pos/restaurants/rest-1/stock", Json::object());
        events = cloud.server.stream("/v1/realtime/events");

        hub.setBootstrap(kit_test::bootstrapJson(kit_test::menu(), configJson(),
                                                 Json::array({checkOnTable("c-1", 11, "Ayşe"), checkOnTable("c-2", 12, "Mehmet")}), ownerMe()));
        hub.http.onJson("GET", "/hub/v1/day-summary",
                        Json {{"businessDate", "2025-03-05"}, {"checkCount", 2}, {"guestCount", 4}, {"totalKurus", 9000}});
        // A new check is answered as the hub applies it: open, on the table it was opened for.
        hub.http.on("POST", "/hub/v1/commands", [this](const RecordedRequest& request) {
            const Json body = request.json();
            {
                std::lock_guard lock(mutex);
                commands.push_back(body);
            }
            const Json& payload = body["payload"];
            Json check = checkOnTable("new", 13, "Ayşe");
            check["id"] = payload["checkId"];
            if (payload.contains("label"))
                check["label"] = payload["label"];
            return FakeResponse::json(Json {{"seq", 11}, {"checks", Json::array({check})}});
        });
    }

    shell::DesktopShell::Options shellOptions()
    {
        shell::DesktopShell::Options options;
        options.workspace.eventClientFactory = [] { return plainClient(); };
        options.posConnection = [this](core::Preferences& preferences, pos::client::PosWorkspace* workspace, QObject* parent) {
            pos::client::PosConnection::Environment environment;
            environment.timings = testing_support::loopbackHubTimings();
            environment.secureStore = secrets;
            environment.hostOs = platform::HostOs::android; // no loopback candidate: only the fake hub is probed
            environment.eventsUriRewrite = hub.eventsRewrite();
            environment.hostName = QStringLiteral("KASA-1");
            return pos::client::createPosConnection(preferences, workspace, std::move(environment), parent);
        };
        return options;
    }

    /// The shell, paired with the hub and holding its store, on the salon side.
    shell::DesktopShell* openPaired()
    {
        shell::DesktopShell* shell = uitest::openShell(*cloud.api, prefs, window, shellOptions());
        EXPECT_TRUE(waitUntil(
            [&] {
                pos::client::PosStore* store = shell->posStore();
                return shell->posConnection()->state() == pos::client::PosConnectionState::hub && store && store->config()
                       && store->openChecks().size() == 2;
            },
            10000));
        shell->setSide(domain::ShellSide::salon);
        window.settle();
        return shell;
    }

    QWidget* waitShown(const char* key, int timeoutMs = 5000)
    {
        QWidget* found = nullptr;
        waitUntil([&] { return (found = window.shown(q(key))) != nullptr; }, timeoutMs);
        return found;
    }

    /// The application's root view, signed in with the fixture's cloud and paired with its hub,
    /// as the whole content of a window of its own.
    class RootWindow {
    public:
        RootWindow(ShellPosRoutesTest& test, QSize size)
            : window(std::make_unique<QWidget>())
        {
            auto* column = new QVBoxLayout(window.get());
            column->setContentsMargins(0, 0, 0, 0);
            shell::RestaurantApp::Options options;
            options.preferences = &test.prefs;
            options.shell = test.shellOptions();
            app = new shell::RestaurantApp(*test.cloud.api, links, std::move(options));
            column->addWidget(app);
            window->resize(size);
            window->show();
        }
        ~RootWindow()
        {
            window.reset();
            flushEvents();
        }

        /// The shell once it is paired with the hub and holds the open checks.
        shell::DesktopShell* waitPaired() const
        {
            const bool paired = waitUntil(
                [this] {
                    shell::DesktopShell* shell = app->shell();
                    pos::client::PosStore* store = shell ? shell->posStore() : nullptr;
                    return shell && shell->workspace().restaurant().loaded()
                           && shell->posConnection()->state() == pos::client::PosConnectionState::hub && store && store->config()
                           && store->openChecks().size() == 2 && domain::DeliveryAlerts::current().value();
                },
                10000);
            flushEvents(5);
            return paired ? app->shell() : nullptr;
        }
        [[nodiscard]] shell::AlertHost* alertHost() const { return window->findChild<shell::AlertHost*>(); }

        domain::InviteLinks links;
        std::unique_ptr<QWidget> window;
        shell::RestaurantApp* app = nullptr;
    };

    // The fake hub's handler writes these from its threads: they outlive the hub.
    std::mutex mutex;
    std::vector<Json> commands;
    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    FakeHub hub;
    std::shared_ptr<platform::MemorySecureStore> secrets = std::make_shared<platform::MemorySecureStore>();
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1300, 800)};
};

} // namespace

TEST_F(ShellPosRoutesTest, EveryRouteOfTheTableIsSet)
{
    shell::DesktopShell* shell = openPaired();
    const pos::kit::PosRouteTable& routes = pos::kit::PosRoutes::of(shell->pageOf(shell->side()));
    EXPECT_TRUE(static_cast<bool>(routes.openCheck));
    EXPECT_TRUE(static_cast<bool>(routes.openPayment));
    EXPECT_TRUE(static_cast<bool>(routes.openSoldOut));
    EXPECT_TRUE(static_cast<bool>(routes.openNewCheck));
    EXPECT_TRUE(static_cast<bool>(routes.chooseTableCheck));
    delete shell;
}

// A table with two open checks shows the table's checks; "+ Ayrı hesap aç" opens a third check
// on the table, labelled for the third guest, and shows its screen.
TEST_F(ShellPosRoutesTest, ATableWithTwoChecksShowsItsChecksSheet)
{
    shell::DesktopShell* shell = openPaired();
    runTask(shell->go(D::tables));
    window.settle();
    auto* plan = window.root->findChild<features::table_plan::TablePlanScreen*>(q("tables"));
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(waitUntil([&] { return plan->canvas() && plan->canvas()->tile(q("t-1")); }));
    uitest::click(plan->canvas()->tile(q("t-1")));
    ASSERT_NE(waitShown("table-checks-sheet"), nullptr);
    EXPECT_NE(window.shown(q("table-check-c-1")), nullptr);
    EXPECT_NE(window.shown(q("table-check-c-2")), nullptr);
    ASSERT_NE(window.shown(q("table-check-new")), nullptr);
    window.press(q("table-check-new"));
    ASSERT_NE(waitShown("check-screen-page"), nullptr);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]["type"], "CHECK_OPENED");
        EXPECT_EQ(commands[0]["payload"]["tableId"], "t-1");
        EXPECT_EQ(commands[0]["payload"]["label"], pos::posSeparateCheckLabel(3).toStdString());
    }
    delete shell;
}

TEST_F(ShellPosRoutesTest, TheDayEndsCheckChipOpensThePaymentView)
{
    shell::DesktopShell* shell = openPaired();
    runTask(shell->go(D::cash));
    window.settle();
    auto* cash = window.root->findChild<features::cash::CashScreen*>();
    ASSERT_NE(cash, nullptr);
    cash->selectTab(q("day"));
    QWidget* chip = waitShown("day-end-open-check-c-1");
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->isEnabled());
    uitest::click(chip);
    ASSERT_NE(waitShown("payment-view"), nullptr);
    EXPECT_EQ(window.shown(q("check-screen-page")), nullptr);
    delete shell;
}

// The kitchen's "Stokta yok" opens the sheet on the connection's own store: it may write, and it
// lists the products that the default station prepares.
TEST_F(ShellPosRoutesTest, TheKitchensSoldOutSheetWorksOnTheConnectionsStore)
{
    shell::DesktopShell* shell = openPaired();
    runTask(shell->go(D::kitchen));
    window.settle();
    ASSERT_NE(waitShown("kds-station-st-hot"), nullptr);
    window.press(q("kds-station-st-hot"));
    window.press(q("kds-sold-out"));
    auto* sheet = qobject_cast<pos::kit::SoldOutSheet*>(waitShown("sold-out-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->canWrite());
    EXPECT_EQ(window.shown(q("sold-out-empty")), nullptr);
    EXPECT_NE(window.shown(q("sold-out-row-p-ayran")), nullptr);
    EXPECT_NE(window.shown(q("sold-out-row-p-kofte")), nullptr);
    delete shell;
}

namespace {

/// A marketplace order that came in at `at` and waits for the restaurant's decision.
Json newMarketplaceOrder(const std::string& id, const QDateTime& at)
{
    return Json {{"id", id},
                 {"restaurantId", "rest-1"},
                 {"displayCode", "Y-" + id},
                 {"status", "CREATED"},
                 {"version", 1},
                 {"createdAt", at.toString(Qt::ISODateWithMs).toStdString()},
                 {"source", "YEMEKSEPETI"},
                 {"marketplaceDecision", "PENDING"},
                 {"orderAmountKurus", 42000},
                 {"items", Json::array({Json {{"name", "Köfte"}, {"quantity", 2}}})}};
}

Json courierMessage(const std::string& id)
{
    return {{"id", id},
            {"type", "order.message.created"},
            {"payload", {{"senderUserId", "someone-else"}, {"senderRole", "COURIER"}, {"body", "Kurye kapıda"}}}};
}

struct AlertPlace {
    const char* name;
    domain::ShellSide side;
    D destination;
    bool check; ///< a table's check, pushed over the salon side
    const char* landmark;
};

} // namespace

// The application's root (the real root view, signed in and paired with the hub) with one alert
// and with five (three new marketplace orders and two messages: three cards and "+2 daha") over
// the board, the phone order, the marketplaces, the table plan, the cash page, the kitchen and a
// table's check, at the window sizes the restaurant uses: no control of the page moves when the
// alerts come or go, and the three cards are drawn whole in their corner, each followed by an
// 8 px gap, the chip after them.
TEST_F(ShellPosRoutesTest, AlertCardsFloatOverEveryPageAndNoControlMoves)
{
    const AlertPlace places[] = {
        {"board", domain::ShellSide::paket, D::orders, false, "orders-page"},
        {"phone order", domain::ShellSide::paket, D::courier, false, "manual-order"},
        {"marketplaces", domain::ShellSide::paket, D::integrations, false, "marketplaces-home"},
        {"table plan", domain::ShellSide::salon, D::tables, false, "tables"},
        {"cash", domain::ShellSide::salon, D::cash, false, "cash-screen"},
        {"kitchen", domain::ShellSide::salon, D::kitchen, false, "kds-sold-out"},
        {"check", domain::ShellSide::salon, D::tables, true, "check-panel"},
    };
    int nextOrder = 0;
    int nextMessage = 0;
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768), QSize(420, 860)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        RootWindow root(*this, size);
        shell::DesktopShell* shell = root.waitPaired();
        ASSERT_NE(shell, nullptr);
        shell::AlertHost* host = root.alertHost();
        ASSERT_NE(host, nullptr);
        domain::DeliveryAlerts* alerts = domain::DeliveryAlerts::current().value();
        ASSERT_NE(alerts, nullptr);
        const auto shownInRoot = [&](const char* key) { return shownIn(root.window.get(), q(key)); };

        for (const AlertPlace& place : places) {
            SCOPED_TRACE(place.name);
            shell->setSide(place.side);
            runTask(shell->go(place.destination));
            if (place.check)
                core::fireAndForget(features::check::openCheckScreen(shell->pageOf(place.side), QStringLiteral("c-1")), QStringLiteral("check"));
            ASSERT_TRUE(waitUntil([&] { return shownInRoot(place.landmark) != nullptr; }));
            // What the page reads when it opens has come in and been laid out: a reading that came
            // in after the positions were taken would move the page for its data, not the alerts.
            testing_support::waitUntilQuiet(*cloud.client);
            window.settle(6);
            // The page the user works in: the side's page, or the check pushed over the shell.
            QWidget* page = place.check ? root.app->navigator()->top()->view() : shell->pageOf(place.side);
            const std::vector<ControlPlace> before = controlPlaces(page, root.window.get());
            ASSERT_FALSE(before.empty());

            for (const int count : {1, 5}) {
                SCOPED_TRACE(std::to_string(count) + " alerts");
                const int newOrders = std::min(count, 3);
                Json orders = Json::array(); // the orders of the round before are handled
                for (int i = 0; i < newOrders; ++i)
                    orders.push_back(newMarketplaceOrder("n" + std::to_string(++nextOrder), clock.now()));
                cloud.onJson("GET", "/orders", wrap(orders));
                runTask(shell->workspace().refreshOrders());
                for (int i = newOrders; i < count; ++i)
                    alerts->onEvent(courierMessage("m" + std::to_string(++nextMessage)));
                ASSERT_TRUE(waitUntil([&] { return alerts->alerts().size() == static_cast<std::size_t>(count); }));
                window.settle(6);

                ASSERT_TRUE(host->column()->isVisible());
                EXPECT_TRUE(stackInItsCorner(*host));
                const std::vector<shell::Entrance*> cards = host->cardSlots();
                ASSERT_EQ(cards.size(), static_cast<std::size_t>(std::min(count, 3)));
                // Every card is drawn whole, each followed by an 8 px gap; the chip after them.
                int next = host->column()->geometry().top();
                for (shell::Entrance* card : cards) {
                    const QRect area(card->mapTo(host, QPoint(0, 0)), card->size());
                    EXPECT_EQ(area.top(), next);
                    EXPECT_EQ(drawnArea(card, host), area) << "a card is seen whole";
                    EXPECT_TRUE(host->rect().contains(area));
                    next = area.bottom() + 1 + shell::AlertHost::kGap;
                }
                ASSERT_EQ(host->moreChip() != nullptr, count > 3);
                if (shell::MoreChip* chip = host->moreChip()) {
                    const QRect area(chip->mapTo(host, QPoint(0, 0)), chip->size());
                    EXPECT_EQ(area.top(), next);
                    EXPECT_EQ(area.right(), host->column()->geometry().right()) << "the chip sits at the right";
                    EXPECT_EQ(chip->text(), QStringLiteral("+2 daha"));
                }
                EXPECT_EQ(movedControls(before, root.window.get()).join(QStringLiteral(", ")).toStdString(), "") << "the page moved for the alerts";

                for (const domain::DeliveryAlertPtr& alert : alerts->alerts())
                    alerts->dismiss(alert);
                window.settle(6);
                EXPECT_FALSE(host->column()->isVisible());
                EXPECT_EQ(movedControls(before, root.window.get()).join(QStringLiteral(", ")).toStdString(), "") << "the page moved when they went";
            }
            if (place.check) {
                root.app->navigator()->top()->close();
                window.settle();
            }
        }
    }
}

// An order that comes while a dialog is open shows its card above the dialog; the card's
// "Gördüm" refuses a press until the card has been in its place long enough to be seen, then
// takes it; the dialog and the page under it stay where they were.
TEST_F(ShellPosRoutesTest, AnOrderArrivingUnderAModalDialogShowsItsCardWhichTakesPressesOnceSeen)
{
    RootWindow root(*this, QSize(1366, 800));
    shell::DesktopShell* shell = root.waitPaired();
    ASSERT_NE(shell, nullptr);
    shell::AlertHost* host = root.alertHost();
    ASSERT_NE(host, nullptr);
    domain::DeliveryAlerts* alerts = domain::DeliveryAlerts::current().value();
    ASSERT_NE(alerts, nullptr);
    shell->setSide(domain::ShellSide::paket);
    runTask(shell->go(D::orders));
    window.settle(6);

    // A modal dialog over the shell, as the preparation editor opens.
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("dialog-field"));
    column->addWidget(field);
    auto* save = new QPushButton(QStringLiteral("Kaydet"), content);
    save->setObjectName(QStringLiteral("dialog-save"));
    column->addWidget(save);
    ui::Route* dialog = ui::openModal(shell, content, {ui::RouteKind::dialog, QStringLiteral("test-dialog")});
    window.settle(6);
    // The dialog and the page under it.
    std::vector<ControlPlace> before = controlPlaces(dialog->view(), root.window.get());
    for (const ControlPlace& place : controlPlaces(shell->pageOf(shell->side()), root.window.get()))
        before.push_back(place);
    ASSERT_FALSE(before.empty());

    cloud.onJson("GET", "/orders", wrap(Json::array({newMarketplaceOrder("under-dialog", clock.now())})));
    runTask(shell->workspace().refreshOrders());
    ASSERT_TRUE(waitUntil([&] { return alerts->ringing(); }));
    window.settle(6);
    ASSERT_TRUE(host->column()->isVisible());
    ASSERT_EQ(host->cardSlots().size(), 1u);
    EXPECT_TRUE(dialog->isOpen());
    auto* seen = shownIn(host, q("alert-seen-under-dialog"));
    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(seen->isEnabled()) << "the card is not inert under the dialog's barrier";
    const QPoint onSeen = seen->mapTo(root.window.get(), seen->rect().center());
    QWidget* top = root.window->childAt(onSeen);
    EXPECT_TRUE(top == seen || seen->isAncestorOf(top)) << "the card lies above the dialog";
    EXPECT_EQ(movedControls(before, root.window.get()).join(QStringLiteral(", ")).toStdString(), "");

    // Pressed as it appears, the card takes nothing: the press was meant for what was there.
    QTest::mouseClick(seen, Qt::LeftButton, Qt::NoModifier, seen->rect().center());
    window.settle();
    EXPECT_TRUE(alerts->ringing());
    clock.advance(shell::PressGuard::kSettleMs / 2);
    QTest::mouseClick(seen, Qt::LeftButton, Qt::NoModifier, seen->rect().center());
    window.settle();
    EXPECT_TRUE(alerts->ringing());

    // Seen long enough, it takes the press.
    clock.advance(shell::PressGuard::kSettleMs);
    QTest::mouseClick(seen, Qt::LeftButton, Qt::NoModifier, seen->rect().center());
    window.settle(6);
    EXPECT_FALSE(alerts->ringing());
    EXPECT_FALSE(host->column()->isVisible());
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(movedControls(before, root.window.get()).join(QStringLiteral(", ")).toStdString(), "");
    dialog->close();
    window.settle();
}
