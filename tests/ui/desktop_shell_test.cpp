/*
 * Opens the complete restaurant shell in a test window, against a fake cloud and a clock moved by
 * hand, and checks what a signed-in user sees and can do. The fixture turns its JSON members into
 * served answers during signIn, so they are filled before it; a later change has to be served
 * again and fetched with a workspace refresh. Shells made in one test share the preferences, which
 * is how a restart is played. Results that arrive through the event loop are reached with runTask,
 * settle or waitUntil before they are asserted. To show that nothing was sent, a test moves the
 * clock past the shell's timers, passes a marker through the cloud and then compares counts. Small
 * helpers among the tests record alert sounds or hold a question open, and put the replaced
 * service back when they go.
 */
#include "shell/desktop_shell.h"

#include "base/async.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "domain/invite_links.h"
#include "domain/manual_orders/manual_order_form.h"
#include "domain/notification_audio.h"
#include "domain/order_board.h"
#include "domain/shell_destinations.h"
#include "features/accounts/accounts_screen.h"
#include "features/manual_orders/manual_order_view.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplaces_home.h"
#include "features/messages/messages_view.h"
#include "features/orders/orders_view.h"
#include "features/pos_reports/reports_screen.h"
#include "features/table_plan/table_plan_screen.h"
#include "features/signin/signin_view.h"
#include "net/http_client.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "printing/receipt_printing.h"
#include "shell/alert_host.h"
#include "shell/command_palette.h"
#include "shell/restaurant_app.h"
#include "shell/shell_commands.h"
#include "shell/shell_frame.h"
#include "shell/shell_messages.h"
#include "shell/shell_page_factory.h"
#include "shell/shell_sign_out.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"
#include "widgets/shell_destination.h"
#include "widgets/shell_icons.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/fake_hub.h"
#include "support/fake_pos_connection.h"
#include "support/held_value.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <cmath>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace testing_support;
using domain::ShellDestination;
using domain::ShellSide;

namespace {

/// Longer than every timer of the shell that could send what these tests assert was not sent
/// (polls, reloads after events, reconnects, retries): such a test advances the clock this far.
constexpr qint64 kPastEveryTimerMs = 5 * 60 * 1000;

// Leaves the proxy settings of the environment unused, so the event stream to the fake server on
// this machine is not sent through a proxy that happens to be configured where the tests run.
std::shared_ptr<net::HttpClient> plainClient()
{
    net::HttpClientOptions options;
    options.useEnvironmentProxy = false;
    return std::make_shared<net::HttpClient>(options);
}

} // namespace

// Member order is part of the set-up. C++ destroys members from last to first, so the window, with
// a shell still inside it after a failed ASSERT, goes before the preferences, the cloud and the
// clock that the shell was opened with. New members the shell refers to belong above the window.
class DesktopShellTest : public testing::Test {
protected:
    // Builds the session for the role and serves the same user record under /auth/me, so a
    // workspace refresh reads back the role the test asked for. Call it before open(). It may be
    // called again in a test to sign in another role or user, after the earlier shell has been
    // deleted. The user id decides whose stored side the next shell reads.
    void signIn(const std::string& role, const std::string& userId = "user-1")
    {
        SessionFields fields;
        fields.userId = userId;
        Json session = FakeCloud::session(fields);
        session["user"]["restaurantStaffRole"] = role;
        cloud.signIn(session);
        // Comes before the answers below, so that whatever it serves for the same paths gives way
        // to this fixture's own restaurant, orders, customers and configuration.
        cloud.serveQuietRestaurant();
        Json me = session["user"];
        cloud.onJson("GET", "/auth/me", wrap(me));
        cloud.onJson("GET", "/restaurants",
                     wrap(Json::array(
                         {{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi"}, {"deliveryFeeKurus", 4500}}})));
        // The three JSON members are read at this moment. A test that changes one afterwards has
        // to call onJson again, as the tests with arriving orders do.
        cloud.onJson("GET", "/orders", wrap(orders));
        cloud.onJson("GET", "/restaurants/rest-1/customers", wrap(customers));
        cloud.onJson("GET", "/pos/restaurants/rest-1/config", wrap(posConfig));
        // Kept so that tests can wait for the shell's live connection to this stream and, after
        // the shell is gone, for the number of connections to fall to zero.
        events = cloud.server.stream("/v1/realtime/events");
    }

    /// The shell's outside facilities, kept on this machine: the fake cloud's stream, a memory
    /// secret store and a host without local hub candidates for the point-of-sale connection.
    shell::DesktopShell::Options shellOptions(bool start = true)
    {
        shell::DesktopShell::Options options;
        // With false the shell leaves its workspace unstarted: it stays offline and sends no first
        // load until the test refreshes it. Tests of keys, layout and the offline sign-out use
        // this to keep arriving data out of the picture.
        options.startWorkspace = start;
        options.workspace.eventClientFactory = [] { return plainClient(); };
        // Runs when the shell makes its connection, not when the options are made, and reads the
        // fixture's flags then. A test therefore sets fixedPosConnection or settablePosState
        // before it opens the shell. The fixed view wins if both are set; with neither, the real
        // connection is built with test timings and the secret store kept in memory.
        options.posConnection = [this](core::Preferences& preferences, pos::client::PosWorkspace* workspace, QObject* parent) {
            if (fixedPosConnection)
                return static_cast<pos::client::PosConnectionView*>(new pos::client::FixedPosConnectionView(parent));
            if (settablePosState) {
                // The new object belongs to the parent passed in; the fixture keeps a guarded
                // pointer for calling setState while the shell lives. The pointer becomes null by
                // itself when the shell takes the object down.
                settablePos = new testing_support::FakePosConnection(*settablePosState, parent);
                return static_cast<pos::client::PosConnectionView*>(settablePos.data());
            }
            pos::client::PosConnection::Environment environment;
            environment.timings = testing_support::loopbackHubTimings();
            environment.secureStore = secrets;
            environment.hostOs = platform::HostOs::android;
            environment.hostName = QStringLiteral("KASA-1");
            pos::client::PosConnectionView* view = pos::client::createPosConnection(preferences, workspace, std::move(environment), parent);
            connections.emplace_back(view);
            return view;
        };
        return options;
    }

    // Needs a signed-in session. The caller deletes the returned shell, normally at the end of the
    // test; if an assertion ends the test early, the window it was placed in takes it down.
    shell::DesktopShell* open(bool start = true) { return uitest::openShell(*cloud.api, prefs, window, shellOptions(start)); }

    /// A shell whose courier page holds an unsent phone order for a saved customer, shown on the
    /// salon side; the amount field typed into.
    QLineEdit* unsentCourierOrderBehindTheSalon(shell::DesktopShell*& shell)
    {
        // Has to be set before signIn, which serves it. The id is the one the courier-call tests
        // later pass to callCourier.
        customers = Json::array({{{"id", "c1"}, {"fullName", "Şükrü Işık"}, {"phone", "0532 111 22 33"}, {"restaurantId", "rest-1"}}});
        signIn("OWNER");
        shell = open();
        runTask(shell->go(D::courier));
        window.settle();
        auto* amount = window.find<QLineEdit>(QStringLiteral("manual-order-amount"));
        // The shell has already been handed to the caller here, so a null result still leaves it a
        // valid shell pointer. Callers assert on the result before they go on.
        if (!amount)
            return nullptr;
        amount->setFocus();
        amount->insert(QStringLiteral("12,00"));
        window.settle();
        // Changing the side hides the courier page without asking about the unsent input. That is
        // the state the callers need: a form with typed text that still exists but is not on
        // screen.
        shell->setSide(ShellSide::salon);
        window.settle();
        return amount;
    }

    /// The "Diğer" sheet lies on its own surface over the page and the bottom bar: every entry
    /// inside it, and the space between entries painted in the surface colour. The window's
    /// picture is kept in the build's ui-review folder under `shotName`.
    void expectMoreSheetOnItsOwnSurface(const QAbstractButton* item, const QString& shotName) const
    {
        auto* sheet = window.find<QWidget>(QStringLiteral("modal-sheet"));
        // An ASSERT in a helper returns from the helper alone. The test is marked failed, but the
        // calling test body runs on after this call.
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        // Sheet and entries are both mapped to the window's root, so their rectangles share one
        // coordinate system and contains() can compare them although they have different parents.
        const QRect sheetArea(sheet->mapTo(window.root.get(), QPoint(0, 0)), sheet->size());
        const QImage shot = window.root->grab().toImage();
        const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../ui-review"));
        QDir().mkpath(dir.path());
        shot.save(dir.filePath(shotName));
        for (QAbstractButton* entry : sheet->findChildren<QAbstractButton*>()) {
            const QRect area(entry->mapTo(window.root.get(), QPoint(0, 0)), entry->size());
            EXPECT_TRUE(sheetArea.contains(area)) << entry->objectName().toStdString();
        }
        // Four pixels below the sheet's top edge, in the middle of its width, a spot meant to lie
        // outside the entries. The picture is in device pixels while the widget positions are
        // logical, hence the factor: at a ratio of 2 the point (200, 4) is read from the picture
        // at (400, 8).
        const QPoint spot = sheetArea.topLeft() + QPoint(sheetArea.width() / 2, 4);
        EXPECT_EQ(shot.pixelColor(spot * shot.devicePixelRatio()), ui::palette::surface) << "the sheet has its background";
        // Three pixels inside the entry's right edge at half its height, clear of its icon and
        // label, so the colour read is the ground the entry is drawn on.
        const QPoint beside = item->mapTo(window.root.get(), QPoint(item->width() - 3, item->height() / 2));
        EXPECT_EQ(shot.pixelColor(beside * shot.devicePixelRatio()), ui::palette::surface);
    }

    // Collects the object names of the rail's page buttons in the order findChildren gives them,
    // because the tests compare them with an ordered list. Without a rail, as in the compact
    // layout, the result is empty, and a comparison with an expected list fails instead of
    // crashing.
    QStringList railKeys(shell::DesktopShell* shell) const
    {
        QStringList keys;
        auto* rail = window.root->findChild<shell::NavRail*>(QStringLiteral("nav-rail"));
        if (!rail)
            return keys;
        for (QAbstractButton* button : rail->findChildren<QAbstractButton*>()) {
            // The button named nav-wide shares the prefix but is not in the list of destinations,
            // so it has to be left out or each comparison would have one name too many.
            if (button->objectName().startsWith(QStringLiteral("nav-")) && button->objectName() != QStringLiteral("nav-wide"))
                keys << button->objectName();
        }
        Q_UNUSED(shell);
        return keys;
    }

    // Takes the key as an int so that a computed key can be passed: Qt::Key_0 + 5 is the key for
    // the digit 5, but C++ gives the sum as a plain integer.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // Declared first and therefore destroyed last: requests and services in the members below may
    // still hold a deadline on it while they are being taken down.
    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<platform::MemorySecureStore> secrets = std::make_shared<platform::MemorySecureStore>();
    std::vector<QPointer<pos::client::PosConnectionView>> connections;
    // Chooses a connection view that stands still. Used where a connection finding its state would
    // add requests or redraws the test does not want to count. Read while the shell is being made,
    // so setting it later has no effect on an open shell.
    bool fixedPosConnection = false;
    // The state the controllable connection starts in; an empty value means no such connection is
    // made. Later changes go through settablePos and not through this field.
    std::optional<pos::client::PosConnectionState> settablePosState;
    QPointer<testing_support::FakePosConnection> settablePos;
    std::shared_ptr<SseChannel> events;
    // Outlives the single shells of a test, so deleting a shell and opening another over the same
    // object acts as a restart of the program.
    core::MemoryPreferences prefs;
    // This width gives the desktop layout. Tests of the phone layout either set the compact option
    // or resize the root to about 400 pixels.
    uitest::Window window {QSize(1300, 800)};
    Json orders = Json::array();
    Json customers = Json::array();
    Json posConfig = Json::object();
};

// Follows a list of roles through landing page, side, rail and side switch. The expected rail
// comes from the same domain function the shell's rights are described with, so what this checks
// is that the shell shows that list in that order; the landing pages are written out by hand in
// the table.
TEST_F(DesktopShellTest, EachRoleSeesItsRailAndLandsOnItsPage)
{
    struct Case {
        const char* role;
        D landing;
        ShellSide side;
    };
    // The last entry is a role name the program does not know. It still has to open on a page, and
    // lands on the settings of the salon side instead of failing.
    const Case cases[] = {
        {"OWNER", D::orders, ShellSide::paket},  {"MANAGER", D::orders, ShellSide::paket},         {"CASHIER", D::tables, ShellSide::salon},
        {"WAITER", D::tables, ShellSide::salon}, {"KITCHEN", D::kitchen, ShellSide::salon},        {"DELIVERY_DESK", D::orders, ShellSide::paket},
        {"VIEWER", D::tables, ShellSide::salon}, {"SOMETHING_NEW", D::settings, ShellSide::salon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        signIn(c.role);
        auto* shell = open();
        const core::StaffAccess access(core::restaurantStaffRoleFromWire(QString::fromLatin1(c.role)));
        EXPECT_EQ(shell->selected(), c.landing);
        EXPECT_EQ(shell->side(), c.side);
        QStringList expected;
        for (D d : domain::railDestinations(access, c.side))
            expected << domain::navKey(d);
        EXPECT_EQ(railKeys(shell), expected);
        auto* page = window.root->findChild<QWidget*>(QStringLiteral("page-") + domain::destinationName(c.landing));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisibleTo(window.root.get()));
        // The side switch is there only for users with both sides.
        EXPECT_EQ(window.root->findChild<shell::SideSwitch*>(QStringLiteral("side-switch")) != nullptr, shell->hasBothSides());
        // The next role opens its shell in the same window, and the look-ups go by object name.
        // The old shell has to be gone first, or they could find the previous role's rail and
        // page.
        delete shell;
        window.settle();
    }
}

// The counterpart of the owner case in the role table: there the empty configuration leads to the
// orders page, here one active table in an area moves the landing to the tables on the salon side.
// The configuration comes with an answer of its own, hence the wait before the selection is read.
TEST_F(DesktopShellTest, OwnersLandOnTablesWhenTheConfigurationHasAnActiveTable)
{
    posConfig = {{"areas", Json::array({{{"id", "a"}}})}, {"tables", Json::array({{{"areaId", "a"}, {"active", true}}})}};
    signIn("OWNER");
    auto* shell = open();
    ASSERT_TRUE(waitUntil([&] { return shell->hasActiveTables(); }));
    EXPECT_EQ(shell->selected(), D::tables);
    EXPECT_EQ(shell->side(), ShellSide::salon);
    delete shell;
}

TEST_F(DesktopShellTest, UsersWithoutPointOfSaleRightsAskForNoConfiguration)
{
    // Only the shell's own read counts here: the point-of-sale connection stands by.
    fixedPosConnection = true;
    signIn("DELIVERY_DESK");
    auto* shell = open();
    // The workspace has loaded (open waits for it); past every timer that could still ask, and
    // past a marker sent after all of it, no read went out.
    clock.advance(kPastEveryTimerMs);
    // A count of zero proves something only if a request already on its way would have been
    // counted. The marker goes through the cloud after the clock was advanced, so what was sent
    // before it has arrived by the time it passes.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/pos/restaurants/rest-1/config"), 0);
    delete shell;
    // The opposite case keeps the zero above meaningful: with a role that may use the point of
    // sale, the same path is asked for, so the count does react to such a read.
    signIn("CASHIER");
    shell = open();
    EXPECT_TRUE(waitUntil([&] { return cloud.count("GET", "/pos/restaurants/rest-1/config") == 1; }));
    delete shell;
}

// A click on the side switch is stored under the user's id, and each new shell over the same
// preferences reads it back. The workspaces are not started, so no configuration answer can move
// the landing while the sides are compared.
TEST_F(DesktopShellTest, TheChosenSideSurvivesARestartPerUser)
{
    signIn("OWNER");
    auto* shell = open(false);
    EXPECT_EQ(shell->side(), ShellSide::paket);
    QTest::mouseClick(window.find<QAbstractButton>(QStringLiteral("side-salon")), Qt::LeftButton);
    EXPECT_EQ(shell->side(), ShellSide::salon);
    delete shell;

    shell = open(false);
    EXPECT_EQ(shell->side(), ShellSide::salon);
    delete shell;

    // Another user on the same computer keeps their own landing side.
    signIn("OWNER", "user-2");
    shell = open(false);
    EXPECT_EQ(shell->side(), ShellSide::paket);
    delete shell;
    // Reads the stored text directly: opening a shell for user-2 must leave the entry of user-1 in
    // place, since the sides of the users are kept together under one preference key.
    EXPECT_EQ(domain::storedSideOf(prefs.value(QStringLiteral("shell.side")).toString(), QStringLiteral("user-1")), ShellSide::salon);
}

// Goes through Qt's accessibility interface and not through mouse events, because screen readers
// act that way and checkable buttons offer a separate toggle action. The danger it covers is a
// toggle on the chosen segment unchecking it, which would leave no side marked.
TEST_F(DesktopShellTest, AnAssistiveToolSwitchesTheSideWithTheSegmentsToggleAction)
{
    signIn("OWNER");
    auto* shell = open(false);
    ASSERT_EQ(shell->side(), ShellSide::paket);
    // Finds the segment again at each call, since a change of side may rebuild the bar and leave
    // an earlier pointer dangling. Its assertions return from the lambda alone.
    const auto toggle = [&](const char* key) {
        QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(window.find<QAbstractButton>(QString::fromLatin1(key)));
        ASSERT_NE(segment, nullptr);
        ASSERT_NE(segment->actionInterface(), nullptr);
        ASSERT_TRUE(segment->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        segment->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        window.settle();
    };
    toggle("side-salon");
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_TRUE(window.find<QAbstractButton>(QStringLiteral("side-salon"))->isChecked());
    EXPECT_FALSE(window.find<QAbstractButton>(QStringLiteral("side-paket"))->isChecked());
    // Toggling the chosen side keeps it chosen and checked.
    toggle("side-salon");
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_TRUE(window.find<QAbstractButton>(QStringLiteral("side-salon"))->isChecked());
    // A click never unchecks the chosen side.
    QTest::mouseClick(window.find<QAbstractButton>(QStringLiteral("side-salon")), Qt::LeftButton);
    EXPECT_TRUE(window.find<QAbstractButton>(QStringLiteral("side-salon"))->isChecked());
    toggle("side-paket");
    EXPECT_EQ(shell->side(), ShellSide::paket);
    delete shell;
}

// Compares pointers, not just page names: the page of the hidden side has to be the same object on
// return, because form input and scroll positions live in its widgets and a page made anew would
// lose them.
TEST_F(DesktopShellTest, SwitchingSidesKeepsEachSidesPage)
{
    signIn("OWNER");
    auto* shell = open(false);
    QWidget* paketPage = shell->pageOf(ShellSide::paket);
    ASSERT_NE(paketPage, nullptr);
    shell->setSide(ShellSide::salon);
    window.settle();
    EXPECT_EQ(shell->pageOf(ShellSide::paket), paketPage);
    EXPECT_FALSE(paketPage->isVisibleTo(window.root.get()));
    shell->setSide(ShellSide::paket);
    window.settle();
    EXPECT_EQ(shell->pageOf(ShellSide::paket), paketPage);
    EXPECT_TRUE(paketPage->isVisibleTo(window.root.get()));
    delete shell;
}

// The orders carry no phone number, only a customer id, so the palette has to go through the saved
// customer to find them. The typed "111 22" occurs in "0532 111 22 33" but not in "0544 999 88
// 77", which leaves the first customer's order and the courier call for that customer.
TEST_F(DesktopShellTest, CtrlKOpensThePaletteFromAFocusedSearchFieldAndFindsOrdersByPhone)
{
    customers = Json::array({{{"id", "c1"}, {"fullName", "Şükrü Işık"}, {"phone", "0532 111 22 33"}, {"restaurantId", "rest-1"}},
                             {{"id", "c2"}, {"fullName", "Ayşe Çınar"}, {"phone", "0544 999 88 77"}, {"restaurantId", "rest-1"}}});
    orders = Json::array({{{"id", "o1"},
                           {"restaurantId", "rest-1"},
                           {"displayCode", "K-101"},
                           {"status", "CREATED"},
                           {"customerId", "c1"},
                           {"createdAt", "2025-03-05T08:00:00Z"}},
                          {{"id", "o2"},
                           {"restaurantId", "rest-1"},
                           {"displayCode", "K-102"},
                           {"status", "CREATED"},
                           {"customerId", "c2"},
                           {"createdAt", "2025-03-05T08:01:00Z"}}});
    signIn("OWNER");
    auto* shell = open();
    // Makes sure both orders were loaded, so that the two rows found below are the outcome of a
    // search and not of a missing second order.
    ASSERT_EQ(shell->workspace().orders().size(), 2u);

    // A search field of a page has the focus: Ctrl+K still reaches the shell.
    auto* field = new ui::AppSearchField(QStringLiteral("Ara"), {}, shell->pageOf(shell->side()));
    field->show();
    window.root->activateWindow();
    field->lineEdit()->setFocus();
    window.settle();
    press(field->lineEdit(), Qt::Key_K, Qt::ControlModifier);
    window.settle();
    // The key combination must be taken by the shell and must not leave a letter in the field it
    // was pressed in.
    EXPECT_TRUE(field->lineEdit()->text().isEmpty());
    auto* palette = window.find<shell::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);

    QTest::keyClicks(palette->searchField()->lineEdit(), QStringLiteral("111 22"));
    window.settle();
    const auto& rows = palette->rows();
    // The order comes first and the courier call for the customer second. The pick with Return
    // depends on this order, so a change in it changes what a quick search runs.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, QStringLiteral("Sipariş #K-101 · Şükrü Işık"));
    EXPECT_EQ(rows[1].label, QStringLiteral("Şükrü Işık için kurye çağır"));

    // While the palette is open the shell's own keys do not fire.
    press(palette->searchField()->lineEdit(), Qt::Key_F1);
    // With the palette closed F1 would switch to the salon side, as the shortcut test shows; the
    // unchanged side therefore means that the key was held back.
    EXPECT_EQ(shell->side(), ShellSide::paket);

    // Escape closes without running anything.
    press(palette->searchField()->lineEdit(), Qt::Key_Escape);
    window.settle();
    EXPECT_EQ(window.find<shell::CommandPalette>(QStringLiteral("command-palette")), nullptr);
    delete shell;
}

// Here there are no orders, so a phone search gives the customer row alone and Return runs it
// without any arrow key. The page must receive the customer's id as well as the name: the id is
// what ties the new courier call to the saved record instead of creating a look-alike from text.
TEST_F(DesktopShellTest, APalettesCustomerRowOpensTheCourierPageWithThatSavedCustomer)
{
    customers = Json::array({{{"id", "c1"}, {"fullName", "Şükrü Işık"}, {"phone", "0532 111 22 33"}, {"restaurantId", "rest-1"}},
                             {{"id", "c2"}, {"fullName", "Ayşe Çınar"}, {"phone", "0544 999 88 77"}, {"restaurantId", "rest-1"}}});
    signIn("OWNER");
    auto* shell = open();
    shell->commands().openPalette();
    window.settle();
    auto* palette = window.find<shell::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->searchField()->lineEdit(), QStringLiteral("0544"));
    window.settle();
    ASSERT_EQ(palette->rows().size(), 1u);
    ASSERT_EQ(palette->rows()[0].label, QStringLiteral("Ayşe Çınar için kurye çağır"));
    press(palette->searchField()->lineEdit(), Qt::Key_Return);
    window.settle();

    EXPECT_EQ(shell->selectedOn(ShellSide::paket), D::courier);
    auto* courier = shell->pageOf(ShellSide::paket)->findChild<features::manual_orders::ManualOrderView*>();
    ASSERT_NE(courier, nullptr);
    ASSERT_TRUE(courier->form().selectedCustomer.has_value());
    EXPECT_EQ(courier->form().selectedCustomer->id, QStringLiteral("c2"));
    EXPECT_EQ(courier->form().nameText, QStringLiteral("Ayşe Çınar"));
    delete shell;
}

// The typed text stays in the search field while a refresh brings new data. The rows must be
// worked out again from that text and the new orders and customers, without the user typing again
// or reopening the palette.
TEST_F(DesktopShellTest, AnOpenPaletteFollowsTheOrdersAndCustomersThatArrive)
{
    signIn("OWNER");
    auto* shell = open();
    shell->commands().openPalette();
    window.settle();
    auto* palette = window.find<shell::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->searchField()->lineEdit(), QStringLiteral("111 22"));
    window.settle();
    // Nothing matches yet because signIn served the empty arrays. This makes the two rows below
    // the effect of the refresh.
    EXPECT_TRUE(palette->rows().empty());

    // A saved customer and her order arrive while the palette is open: its rows show them.
    customers = Json::array({{{"id", "c1"}, {"fullName", "Şükrü Işık"}, {"phone", "0532 111 22 33"}, {"restaurantId", "rest-1"}}});
    orders = Json::array({{{"id", "o1"},
                           {"restaurantId", "rest-1"},
                           {"displayCode", "K-101"},
                           {"status", "CREATED"},
                           {"customerId", "c1"},
                           {"createdAt", "2025-03-05T08:00:00Z"}}});
    cloud.onJson("GET", "/orders", wrap(orders));
    cloud.onJson("GET", "/restaurants/rest-1/customers", wrap(customers));
    runTask(shell->workspace().refresh());
    window.settle();
    ASSERT_EQ(shell->workspace().orders().size(), 1u);
    const auto& rows = palette->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, QStringLiteral("Sipariş #K-101 · Şükrü Işık"));
    EXPECT_EQ(rows[1].label, QStringLiteral("Şükrü Işık için kurye çağır"));
    press(palette->searchField()->lineEdit(), Qt::Key_Escape);
    window.settle();
    delete shell;
}

// Amounts are held in kuruş, a hundredth of a lira: 4500 is shown as ₺45,00 and 5250 as ₺52,50.
// The dialog has to follow the restaurant record while open, so it may not keep a copy of the fee
// from the moment it was opened.
TEST_F(DesktopShellTest, TheOpenFeeTariffFollowsTheRestaurantRecord)
{
    signIn("OWNER");
    auto* shell = open();
    runTask(shell->go(D::settings));
    window.settle();
    auto* row = window.find<QWidget>(QStringLiteral("settings-row-fee-tariff"));
    ASSERT_NE(row, nullptr);
    click(row);
    window.settle();
    ASSERT_NE(window.find<QWidget>(QStringLiteral("fee-tariff-dialog")), nullptr);
    // Looks the line up again on each reading, because a refresh may replace the dialog's rows. A
    // missing row gives an empty string, so the comparison fails with a readable text instead of a
    // null access.
    const auto deliveryFee = [this] {
        auto* line = window.find<QWidget>(QStringLiteral("fee-tariff-delivery-0"));
        auto* value = line ? line->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
        return value ? value->text() : QString();
    };
    EXPECT_EQ(deliveryFee(), QStringLiteral("₺45,00"));

    // The center changes the fee while the dialog is open: the next reading shows in it.
    cloud.onJson(
        "GET", "/restaurants",
        wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi"}, {"deliveryFeeKurus", 5250}}})));
    runTask(shell->workspace().refresh());
    window.settle();
    EXPECT_EQ(deliveryFee(), QStringLiteral("₺52,50"));
    click(window.find<QWidget>(QStringLiteral("fee-tariff-close")));
    window.settle();
    delete shell;
}

// A pick that changes the side redraws the shell under the palette, so the palette has to be gone
// by the time the command has run; both are checked together.
TEST_F(DesktopShellTest, PalettePickRunsAfterClosing)
{
    signIn("OWNER");
    auto* shell = open(false);
    shell->commands().openPalette();
    window.settle();
    auto* palette = window.find<shell::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);
    // Typed with a plain "gec" where Turkish writes "geç": the search must match without the
    // special letters and still narrow down to a single row, which Return then runs.
    QTest::keyClicks(palette->searchField()->lineEdit(), QStringLiteral("salon'a gec"));
    ASSERT_EQ(palette->rows().size(), 1u);
    press(palette->searchField()->lineEdit(), Qt::Key_Return);
    window.settle();
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_EQ(window.find<shell::CommandPalette>(QStringLiteral("command-palette")), nullptr);
    delete shell;
}

// Walks through the keys in one shell, so the steps build on each other: the side and page left by
// one key are the starting point of the next. The page is looked up again before each press,
// because it changes with the side and the key event needs a widget that is on screen.
TEST_F(DesktopShellTest, ShortcutKeys)
{
    signIn("OWNER");
    auto* shell = open(false);
    QWidget* target = shell->pageOf(shell->side());
    // Shortcuts and focus depend on an active window; without this the key events may not take the
    // way they take for a user.
    window.root->activateWindow();

    press(target, Qt::Key_F1);
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_EQ(shell->selected(), D::tables);
    press(target, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shell->side(), ShellSide::paket);
    // Ctrl+3 goes to the third page of the paket rail (customers); Shift+F5 or Ctrl+Shift+K do nothing.
    press(shell->pageOf(shell->side()), Qt::Key_3, Qt::ControlModifier);
    window.settle();
    EXPECT_EQ(shell->selected(), D::customers);

    // Ctrl+N is taken but does nothing while the workspace is not online (it has not been
    // refreshed yet).
    ASSERT_FALSE(shell->workspace().online());
    press(shell->pageOf(shell->side()), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(shell->selected(), D::customers);

    // Reads of /auth/me serve as the sign of a workspace refresh. The count is taken before both
    // presses, so Shift+F5 has to leave it as it is and F5 has to raise it.
    const int refreshes = cloud.count("GET", "/auth/me");
    press(shell->pageOf(shell->side()), Qt::Key_F5, Qt::ShiftModifier);
    clock.advance(kPastEveryTimerMs);
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/auth/me"), refreshes);
    press(shell->pageOf(shell->side()), Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return cloud.count("GET", "/auth/me") > refreshes; }));
    // The refresh started by F5 may still be under way. Disposing of the workspace stops it from
    // changing the shell while the messages panel is checked.
    shell->workspace().dispose();

    // Ctrl+J opens the messages panel on the paket side, Escape closes it and stores the choice.
    press(shell->pageOf(shell->side()), Qt::Key_J, Qt::ControlModifier);
    window.settle();
    EXPECT_TRUE(shell->messages().open());
    EXPECT_NE(window.find<QWidget>(QStringLiteral("messages-side-panel")), nullptr);
    press(shell->pageOf(shell->side()), Qt::Key_Escape);
    window.settle();
    EXPECT_FALSE(shell->messages().open());
    EXPECT_FALSE(prefs.value(QStringLiteral("shell.messages.open")).toBool());
    delete shell;
}

// Hands the events straight to onKey and reads its answer: false means the shell did not take the
// key, so it remains for the control that has the focus. A user with one side has nothing to
// switch, and a shell that swallowed the key anyway would take it from that control for no effect.
TEST_F(DesktopShellTest, OneSidedUsersLeaveSideKeysToTheFocusedControl)
{
    signIn("WAITER");
    auto* shell = open(false);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    EXPECT_FALSE(shell->commands().onKey(f2));
    // Three pages in the rail: Ctrl+5 is not taken.
    QKeyEvent ctrl5(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier, QStringLiteral("5"));
    EXPECT_FALSE(shell->commands().onKey(ctrl5));
    // Key repeat is not taken, nor Escape without a panel.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QString(), true);
    // The last constructor argument marks the event as auto-repeat. A first press of Ctrl+K opens
    // the palette; a held key must not run the command again and again.
    EXPECT_FALSE(shell->commands().onKey(repeat));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(shell->commands().onKey(escape));
    delete shell;
}

// The same character has two meanings. In a text field it is input and must arrive there; with the
// focus on the shell itself it opens the shortcut help.
TEST_F(DesktopShellTest, QuestionMarkTypesIntoTextFieldsAndOpensHelpElsewhere)
{
    signIn("OWNER");
    auto* shell = open(false);
    auto* line = new QLineEdit(shell->pageOf(shell->side()));
    line->show();
    window.root->activateWindow();
    line->setFocus();
    window.settle();
    QTest::keyClick(line, '?');
    EXPECT_EQ(line->text(), QStringLiteral("?"));
    EXPECT_EQ(window.find<QWidget>(QStringLiteral("shortcut-help")), nullptr);
    // Takes the focus out of the field before the second half, since the shell's decision depends
    // on what has the focus and not on which widget got the last key.
    line->clearFocus();
    shell->setFocus();
    window.settle();
    QKeyEvent question(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"));
    EXPECT_TRUE(shell->commands().onKey(question));
    window.settle();
    EXPECT_NE(window.find<QWidget>(QStringLiteral("shortcut-help")), nullptr);
    delete shell;
}

// Follows a sign-out from the double press to the point where nothing of the shell is left. What
// could be left behind is checked separately: calls waiting on the clock, further polls and the
// open event stream.
TEST_F(DesktopShellTest, SignOutAsksOnceAndLeavesNothingOfTheOldShellRunning)
{
    cloud.onJson("POST", "/auth/logout", wrap(Json::object()));
    signIn("OWNER");
    auto* shell = open();
    ASSERT_TRUE(waitUntil([&] { return shell->workspace().live(); }));
    // The connection has to exist first; otherwise the zero connections expected at the end would
    // hold without the shell having closed anything.
    ASSERT_TRUE(events->waitForConnections(1));
    testing_support::AnsweringDialogs dialogs(true);
    shell->logout();
    shell->logout(); // a second press while the first runs opens nothing more
    ASSERT_TRUE(waitUntil([&] { return !cloud.api->session().has_value(); }));
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("Divavuda oturumunuz bu cihazda kapatılacak."));
    EXPECT_FALSE(dialogs.asked[0].danger);
    // The session ends before the sign-out task has quite finished. The shell is deleted only
    // after the task has let go, as the closing-window test covers the other case.
    EXPECT_TRUE(waitUntil([&] { return !shell->signOuts().signingOut(); }));

    // The root view replaces the shell when the session ends.
    delete shell;
    window.settle();
    EXPECT_EQ(clock.pendingCalls(), 0u);
    const int before = cloud.count("GET", "/auth/me");
    // Moves past the intervals at which a shell would have polled or reconnected. The unchanged
    // count afterwards shows that no timer of the deleted shell was left on the clock.
    clock.advance(kPastEveryTimerMs);
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/auth/me"), before);
    EXPECT_TRUE(waitUntil([&] { return events->connections() == 0; }));
}

// Sign-out passes two questions in a fixed order: the page with unsent input may refuse first, and
// the sign-out itself is asked about after that. A refusal ends the whole flow, which is why the
// first round sees one question and the second round two.
TEST_F(DesktopShellTest, SignOutAsksTheCourierPageWithUnsentInputFirst)
{
    cloud.onJson("POST", "/auth/logout", wrap(Json::object()));
    signIn("OWNER");
    auto* shell = open();
    runTask(shell->go(D::courier));
    window.settle();
    auto* amount = window.find<QLineEdit>(QStringLiteral("manual-order-amount"));
    ASSERT_NE(amount, nullptr);
    amount->setFocus();
    amount->insert(QStringLiteral("12,00"));
    window.settle();
    {
        // Staying on the form keeps the session, and no sign-out question follows.
        testing_support::AnsweringDialogs dialogs(false);
        // Awaits the complete flow, unlike logout(), which starts it and returns. Once this call
        // is back, the number of questions and the state of the session are final.
        runTask(shell->signOuts().signOut());
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Formdan Ayrıl"));
        EXPECT_FALSE(shell->signOuts().signingOut());
        EXPECT_TRUE(cloud.api->session().has_value());
    }
    // Made after the block above has closed, so the declining answers are out of the way before
    // the agreeing ones take their place.
    testing_support::AnsweringDialogs dialogs(true);
    runTask(shell->signOuts().signOut());
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Formdan Ayrıl"));
    EXPECT_EQ(dialogs.asked[1].title, QStringLiteral("Çıkış Yap"));
    EXPECT_TRUE(waitUntil([&] { return !cloud.api->session().has_value(); }));
    delete shell;
}

// An unstarted workspace counts as offline, which changes the question: it carries a warning text
// and is marked as dangerous. Declining has to leave both the session and the sign-out state as if
// nothing had been asked.
TEST_F(DesktopShellTest, OfflineSignOutWarnsAndDecliningKeepsTheSession)
{
    signIn("OWNER");
    auto* shell = open(false);
    testing_support::AnsweringDialogs dialogs(false);
    runTask(shell->signOuts().signOut());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.asked[0].danger);
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("İnternet yokken çıkış yaparsanız internet gelene kadar bu cihazda kimse giriş yapamaz."));
    EXPECT_TRUE(cloud.api->session().has_value());
    EXPECT_FALSE(shell->signOuts().signingOut());
    delete shell;
}

TEST_F(DesktopShellTest, EveryDestinationOnBothSidesAndAtPhoneWidthShowsItsOwnScreen)
{
    // The owner reaches every page but the waiters' ready list.
    QSet<QString> reached;
    // The two roles together must cover the list of destinations. The set is filled over roles and
    // layouts and compared at the end, so a new destination that neither role may open fails there
    // and asks for another role in this list.
    for (const char* role : {"OWNER", "WAITER"}) {
        signIn(role);
        for (const bool compact : {false, true}) {
            shell::DesktopShell::Options options = shellOptions(false);
            options.compact = compact;
            auto* shell = new shell::DesktopShell(*cloud.api, prefs, options);
            window.page->layout()->addWidget(shell);
            window.settle();
            for (const D d : domain::allDestinations()) {
                // Skips the pages this role has no right to; go() would not select them, and the
                // check after it would fail for a reason that has nothing to do with the screen.
                if (!shell->can(d))
                    continue;
                runTask(shell->go(d));
                window.settle();
                EXPECT_EQ(shell->selected(), d) << domain::destinationName(d).toStdString();
                for (QLabel* label : window.root->findChildren<QLabel*>()) {
                    // The Turkish text means "not available yet" and marks a page without a screen
                    // of its own. It is looked for in visible labels only, since hidden pages of
                    // the other side stay in the window.
                    EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("henüz kullanılamıyor")))
                        << role << " " << domain::destinationName(d).toStdString() << (compact ? " (phone)" : "");
                }
                reached.insert(domain::destinationName(d));
            }
            delete shell;
            window.settle();
        }
    }
    for (const D d : domain::allDestinations())
        EXPECT_TRUE(reached.contains(domain::destinationName(d))) << domain::destinationName(d).toStdString();
}

// The phone bar has room for four pages and the entry that opens the rest. The order is fixed by
// the expected list and does not follow the numbers in the names: nav-4 stands before nav-3.
TEST_F(DesktopShellTest, CompactLayoutBottomBarAndMoreSheet)
{
    signIn("DELIVERY_DESK");
    shell::DesktopShell::Options options = shellOptions(false);
    options.compact = true;
    auto* shell = new shell::DesktopShell(*cloud.api, prefs, options);
    window.page->layout()->addWidget(shell);
    window.settle();
    QStringList keys;
    for (QAbstractButton* b : window.find<QWidget>(QStringLiteral("compact-nav"))->findChildren<QAbstractButton*>())
        keys << b->objectName();
    EXPECT_EQ(keys, (QStringList {QStringLiteral("nav-0"), QStringLiteral("nav-1"), QStringLiteral("nav-4"), QStringLiteral("nav-3"),
                                  QStringLiteral("nav-more")}));
    QTest::mouseClick(window.find<QAbstractButton>(QStringLiteral("nav-more")), Qt::LeftButton);
    window.settle();
    auto* item = window.find<QAbstractButton>(QStringLiteral("more-nav-6"));
    ASSERT_NE(item, nullptr);
    expectMoreSheetOnItsOwnSurface(item, QStringLiteral("compact-more-sheet.png"));
    QTest::mouseClick(item, Qt::LeftButton);
    window.settle();
    EXPECT_EQ(shell->selected(), D::integrations);
    // The page now shown has no entry of its own in the bar, so the entry for the rest is the one
    // marked. Without that the bar would show no place for the current page.
    EXPECT_TRUE(window.find<QAbstractButton>(QStringLiteral("nav-more"))->isChecked());
    delete shell;
}

// A phone's bottom bar shows every entry's label whole ("Hesap Özeti" included): drawn smaller
// where an entry is narrow, never cut at the widths of a phone.
TEST_F(DesktopShellTest, ThePhoneBarShowsEveryLabelWhole)
{
    QStringList labels;
    for (const char* role : {"OWNER", "DELIVERY_DESK", "VIEWER"}) {
        SCOPED_TRACE(role);
        signIn(role);
        // Narrow enough to force the labels to shrink: five equal entries across 420 pixels would
        // be 84 pixels wide each.
        window.root->resize(420, 860);
        shell::DesktopShell::Options options = shellOptions(false);
        options.compact = true;
        auto* shell = new shell::DesktopShell(*cloud.api, prefs, options);
        window.page->layout()->addWidget(shell);
        window.settle();
        auto* bar = window.find<QWidget>(QStringLiteral("compact-nav"));
        ASSERT_NE(bar, nullptr);
        const auto entries = bar->findChildren<QAbstractButton*>();
        ASSERT_GE(entries.size(), 4);
        for (QAbstractButton* entry : entries) {
            const QString label = entry->accessibleName();
            labels << label;
            // The label gets the entry's width less 4 pixels, so an entry 84 wide leaves 80. The
            // font is asked for with that room and measured again here, which checks the chosen
            // size and not just that a size was chosen.
            const int room = entry->width() - 4;
            const QFont font = shell::bottomLabelFont(label, room, entry->isChecked());
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(label), room) << label.toStdString() << " in " << room;
            // Shrinking has a floor: below the 9 point app font a label would fit but could hardly
            // be read, so a longer label needs other room and not a smaller font.
            EXPECT_GE(font.pointSizeF(), ui::appFont(9.0, QFont::Medium).pointSizeF()) << label.toStdString();
        }
        delete shell;
        window.settle();
    }
    // Guards the test itself. If none of the roles had the longest label in its bar, the loop
    // would pass without having measured the difficult case.
    EXPECT_TRUE(labels.contains(QStringLiteral("Hesap Özeti"))) << labels.join(u',').toStdString();
    window.root->resize(1300, 800);
}

// Here the layout follows the window's width and not a fixed option: 400 pixels give the phone
// layout, 1024 the desktop one. The sheet belongs to the phone's bar, so it has to close when that
// bar goes.
TEST_F(DesktopShellTest, WideningThePhoneWindowClosesItsMoreSheet)
{
    signIn("DELIVERY_DESK");
    auto* shell = new shell::DesktopShell(*cloud.api, prefs, shellOptions(false));
    window.page->layout()->addWidget(shell);
    window.root->resize(400, 800);
    window.settle();
    QTest::mouseClick(window.find<QAbstractButton>(QStringLiteral("nav-more")), Qt::LeftButton);
    window.settle();
    ASSERT_NE(window.shown(QStringLiteral("nav-more-sheet")), nullptr);

    window.root->resize(1024, 800);
    ASSERT_TRUE(waitUntil([&] { return !shell->compact(); }));
    ASSERT_TRUE(waitUntil([&] { return window.shown(QStringLiteral("nav-more-sheet")) == nullptr; }))
        << "the phone's sheet does not stay over the desktop layout";
    // Besides the sheet being hidden, its route must have left the navigator; a route still on top
    // would catch keys and clicks meant for the page.
    EXPECT_EQ(window.navigator->top()->kind(), ui::RouteKind::page);
    delete shell;
}

// The marketplaces page has a stack of pages of its own. A click on its rail entry while it is
// already selected changes nothing in the shell's selection, yet it has to bring that inner stack
// back to its first page.
TEST_F(DesktopShellTest, MarketplacesInTheRailLeadsBackToTheirHomeFromAPageOpenedOverIt)
{
    signIn("OWNER");
    auto* shell = open();
    runTask(shell->go(D::integrations));
    window.settle();
    auto* view = window.root->findChild<features::marketplaces::IntegrationsView*>();
    ASSERT_NE(view, nullptr);
    auto* subPage = new QWidget();
    subPage->setObjectName(QStringLiteral("marketplace-sub-page"));
    // The push is started without waiting for its task, because the sub-page is meant to stay open
    // while the test goes on.
    core::fireAndForget(view->pages()->push(subPage));
    window.settle();
    // Two pages deep: the home and the sub-page over it. The click has to bring this down to one.
    ASSERT_EQ(view->pages()->depth(), 2);

    auto* rail = window.find<shell::NavRail>(QStringLiteral("nav-rail"));
    ASSERT_NE(rail, nullptr);
    QTest::mouseClick(rail->findChild<QAbstractButton*>(domain::navKey(D::integrations)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->pages()->depth() == 1; })) << "back on the marketplaces home";
    EXPECT_EQ(view->pages()->top(), view->home());
    EXPECT_EQ(shell->selected(), D::integrations);
    delete shell;
}

TEST_F(DesktopShellTest, AtPhoneWidthAnAssistiveToolOpensTheMoreSheetAndPicksFromIt)
{
    // Cards on the board behind the sheet, as at a till.
    orders = Json::array(
        {{{"id", "o1"}, {"restaurantId", "rest-1"}, {"displayCode", "K-101"}, {"status", "CREATED"}, {"createdAt", "2025-03-05T08:00:00Z"}},
         {{"id", "o2"}, {"restaurantId", "rest-1"}, {"displayCode", "K-102"}, {"status", "CREATED"}, {"createdAt", "2025-03-05T08:01:00Z"}}});
    signIn("DELIVERY_DESK");
    // Set before the shell is opened, so it comes up in the phone layout from the window's width
    // alone, without the compact option.
    window.root->resize(400, 800);
    window.settle();
    auto* shell = open();
    ASSERT_TRUE(shell->compact());
    // The bar's entry is a tab (it shows a page, it sets no value) and acts on "press"; the
    // sheet's rows act on their toggle action. Either must click.
    const auto toggle = [&](const QString& key, QAccessible::Role role, const QString& action) {
        auto* button = window.find<QAbstractButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), role) << key.toStdString();
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(action)) << key.toStdString();
        accessible->actionInterface()->doAction(action);
        window.settle();
    };
    // The name a screen reader speaks has to be set on the entry itself, since its visible text is
    // drawn by other means than a plain button text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.find<QAbstractButton>(QStringLiteral("nav-more")))->text(QAccessible::Name),
              QStringLiteral("Diğer"));
    toggle(QStringLiteral("nav-more"), QAccessible::PageTab, QAccessibleActionInterface::pressAction());
    auto* item = window.find<QAbstractButton>(QStringLiteral("more-nav-6"));
    ASSERT_NE(item, nullptr);
    // The sheet may still be opening when the entry already exists. The picture taken next needs
    // the entry on screen, not merely created.
    ASSERT_TRUE(waitUntil([&] { return item->isVisible(); }));
    expectMoreSheetOnItsOwnSurface(item, QStringLiteral("phone-more-sheet.png"));
    toggle(QStringLiteral("more-nav-6"), QAccessible::CheckBox, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitUntil([&] { return shell->selected() == D::integrations; }));
    EXPECT_TRUE(window.find<QAbstractButton>(QStringLiteral("nav-more"))->isChecked());
    delete shell;
}

// A suspended restaurant is treated differently on each side. Orders depend on the cloud, so a
// notice takes the place of the page there; the salon side keeps its page and gets a banner above
// it, because work at the tables can go on.
TEST_F(DesktopShellTest, RemovedAndPassiveRestaurantsReplaceTheRightPages)
{
    signIn("OWNER");
    // Comes after signIn, which served an active restaurant under the same path, and before the
    // refresh that reads it.
    cloud.onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "SUSPENDED"}}})));
    auto* shell = open(false);
    runTask(shell->workspace().refresh());
    window.settle();
    // The state is checked as a condition so that a workspace that did not read it gives one clear
    // failure, instead of several about missing notices.
    if (shell->workspace().accessState() == QStringLiteral("PASSIVE")) {
        EXPECT_NE(window.find<QWidget>(QStringLiteral("restaurant-access-notice")), nullptr); // orders need the cloud
        shell->setSide(ShellSide::salon);
        window.settle();
        EXPECT_NE(shell->pageOf(ShellSide::salon)->findChild<QWidget*>(QStringLiteral("restaurant-passive-banner")), nullptr);
        EXPECT_EQ(shell->pageOf(ShellSide::salon)->findChild<QWidget*>(QStringLiteral("restaurant-access-notice")), nullptr);
    } else {
        ADD_FAILURE() << "the workspace did not read the passive state";
    }
    delete shell;
}

TEST_F(DesktopShellTest, BothSidesDrawTheirOwnFrame)
{
    signIn("OWNER");
    // A connection that stands still: one that finds its state while the frames are grabbed
    // rebuilds the bar between the grab and the look-up of the segment.
    settablePosState = pos::client::PosConnectionState::hub;
    auto* shell = open();
    const QImage paket = window.root->grab().toImage();
    shell->setSide(ShellSide::salon);
    window.settle();
    const QImage salon = window.root->grab().toImage();
    ASSERT_FALSE(paket.isNull());
    EXPECT_NE(paket, salon);
    // The selected segment is drawn in its side's colour.
    auto* salonSegment = window.find<QWidget>(QStringLiteral("side-salon"));
    ASSERT_NE(salonSegment, nullptr);
    // Six pixels inside the segment's left edge at half its height, where its ground is visible
    // and not its text. As elsewhere, the logical position is scaled to the picture's device
    // pixels before the colour is read.
    const QPoint centre = salonSegment->mapTo(window.root.get(), QPoint(6, salonSegment->height() / 2));
    EXPECT_EQ(salon.pixelColor(centre * salon.devicePixelRatio()), QColor(0x0B, 0x7A, 0x57));
    // The pictures are written when the environment names a folder for them; with the variable
    // unset or empty the test leaves no files behind.
    const QByteArray dir = qgetenv("VELMORA_SHELL_SHOTS");
    if (!dir.isEmpty()) {
        paket.save(QString::fromLocal8Bit(dir) + QStringLiteral("/shell-paket.png"));
        salon.save(QString::fromLocal8Bit(dir) + QStringLiteral("/shell-salon.png"));
    }
    delete shell;
}

namespace {

/// Records the alert sounds instead of playing them.
class RecordedSounds {
public:
    // The current player is stored in the initialiser list, before the body replaces it, so the
    // destructor can put back what was there. The new player captures this object: create it
    // before the shell whose alerts it records, so it is destroyed after them.
    RecordedSounds()
        : m_previous(domain::deliveryAlertSoundPlayer())
    {
        domain::deliveryAlertSoundPlayer() = [this](const QString& asset) { played.push_back(asset); };
    }
    ~RecordedSounds() { domain::deliveryAlertSoundPlayer() = m_previous; }
    std::vector<QString> played;

private:
    domain::DeliveryAlertSoundPlayer m_previous;
};

// Makes an order that still waits for a decision. In the tests below such an order starts the
// ringing and counts in the orders badge, while the plain orders used elsewhere just fill the
// board. The id is free so that a test can open the order by it.
Json marketplaceOrder(const char* id, const char* createdAt)
{
    return {{"id", id},
            {"restaurantId", "rest-1"},
            {"source", "TRENDYOL"},
            {"status", "CREATED"},
            {"displayCode", "T-9"},
            {"marketplaceDecision", "PENDING"},
            {"createdAt", createdAt}};
}

} // namespace

// Runs the whole round through RestaurantApp, which swaps the shell for the sign-in screen and
// back by itself. The services are held by guarded pointers, so each must read as null after the
// sign-out, and the published alerts must be the new shell's after the second sign-in.
TEST_F(DesktopShellTest, SignOutAndANewSignInLeaveNothingOfTheOldShellRunning)
{
    RecordedSounds sounds;
    cloud.onJson("POST", "/auth/logout", wrap(Json::object()));
    signIn("OWNER");
    domain::InviteLinks links;
    shell::RestaurantApp::Options options;
    options.preferences = &prefs;
    options.shell = shellOptions();
    auto* app = new shell::RestaurantApp(*cloud.api, links, std::move(options));
    window.page->layout()->addWidget(app);
    ASSERT_TRUE(waitUntil([&] { return app->shell() && app->shell()->workspace().live(); }));
    // Guarded pointers instead of plain ones: the app deletes this shell during the test, and the
    // later checks ask exactly whether that has happened.
    QPointer<shell::DesktopShell> first = app->shell();

    // The services of the shell, published where pages and the alert overlay find them.
    QPointer<domain::DeliveryAlerts> alerts = first->alerts();
    QPointer<domain::NotificationAudio> audio = first->notificationAudio();
    QPointer<printing::ReceiptPrinting> printing = first->receiptPrinting();
    ASSERT_EQ(connections.size(), 1u);
    QPointer<pos::client::PosConnectionView> connection = connections[0];
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), alerts.data());
    EXPECT_TRUE(alerts->isStarted());
    ASSERT_NE(printing, nullptr);
    EXPECT_TRUE(printing->isStarted());
    ASSERT_NE(qobject_cast<pos::client::PosConnection*>(connection.data()), nullptr);
    EXPECT_EQ(widgets::PosConnectionScope::maybeOf(first->pageOf(first->side())), connection.data());
    EXPECT_EQ(first->posStore(), static_cast<pos::client::PosConnection*>(connection.data())->store());

    // A new marketplace order rings, and keeps ringing every 4 s.
    orders = Json::array({marketplaceOrder("o9", "2025-03-05T08:59:00Z")});
    cloud.onJson("GET", "/orders", wrap(orders));
    runTask(first->workspace().refresh());
    ASSERT_TRUE(alerts->ringing());
    ASSERT_EQ(sounds.played.size(), 1u);
    // The ringing repeats every 4000 ms of the test clock, so one step of that length adds one
    // sound: one before, two after. It also shows that a repeating timer is running which the
    // sign-out then has to stop.
    clock.advance(4000);
    EXPECT_EQ(sounds.played.size(), 2u);
    EXPECT_TRUE(events->waitForConnections(1));

    testing_support::AnsweringDialogs dialogs(true);
    runTask(first->signOuts().signOut());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<features::signin::LoginView*>(app->firstScreen()) != nullptr; }));
    window.settle();
    // Reads the old shell sent before it went are answered (and dropped) in their own time; each
    // holds its deadline on the clock until then. Once the client is quiet they have all ended.
    waitUntilQuiet(*cloud.client);

    // Nothing of the old shell is left: no object, timer, request, stream or sound.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(alerts.isNull());
    EXPECT_TRUE(audio.isNull());
    EXPECT_TRUE(printing.isNull());
    EXPECT_TRUE(connection.isNull());
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), nullptr);
    EXPECT_EQ(clock.pendingCalls(), 0u);
    // Counts are taken after the old shell is gone and compared after the clock has moved on. A
    // leftover ring timer would raise the sounds, a leftover poll the reads of /orders.
    const std::size_t played = sounds.played.size();
    const int polls = cloud.count("GET", "/orders");
    clock.advance(kPastEveryTimerMs);
    cloud.passMarker();
    EXPECT_EQ(sounds.played.size(), played);
    EXPECT_EQ(cloud.count("GET", "/orders"), polls);
    EXPECT_TRUE(waitUntil([&] { return events->connections() == 0; }));

    // A new session gets a new shell whose alerts are the live ones.
    signIn("OWNER");
    // The app notices the new session itself and makes the shell in its own time, hence the wait;
    // nothing here opens a shell by hand.
    ASSERT_TRUE(waitUntil([&] { return app->shell() != nullptr; }));
    shell::DesktopShell* second = app->shell();
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), second->alerts());
    // One entry per shell: the first stays in the list as a null pointer, and the second belongs
    // to the new session.
    EXPECT_EQ(connections.size(), 2u);
    delete app;
    window.settle();
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), nullptr);
}

// Opening an alerted order needs the place on screen. A dialog that refuses to close keeps it, and
// then neither the side nor the alert may change, or the user would lose the reminder without
// having seen the order.
TEST_F(DesktopShellTest, AnAlertedOrderOpensOnTheOrdersPageUnlessADialogKeepsItsPlace)
{
    RecordedSounds sounds;
    // Stores the side in advance for this user, so the shell opens on the salon side and the later
    // move to the orders page becomes visible as a change of side.
    prefs.setValue(QStringLiteral("shell.side"), QStringLiteral("{\"user-1\":\"salon\"}"));
    signIn("OWNER");
    auto* shell = open();
    ASSERT_EQ(shell->side(), ShellSide::salon);
    orders = Json::array({marketplaceOrder("o9", "2025-03-05T08:59:00Z")});
    cloud.onJson("GET", "/orders", wrap(orders));
    runTask(shell->workspace().refresh());
    ASSERT_TRUE(shell->alerts()->ringing());
    // Copies the set of actions out of the alerts, so it can be called below the way the alert
    // overlay calls it.
    const domain::DeliveryAlertActions actions = *shell->alerts()->actions();

    // A dialog that keeps its place (unsaved changes) is asked and the order waits.
    bool mayClose = false;
    ui::RouteOptions keep;
    keep.kind = ui::RouteKind::dialog;
    // Asked each time something wants to close the dialog. It reads a variable of the test by
    // reference, so the same dialog first refuses and later agrees; the variable has to outlive
    // the route.
    keep.canPop = [&mayClose] { return mayClose; };
    window.navigator->push(new QLabel(QStringLiteral("değişiklikler")), keep);
    window.settle();
    actions.openOrder(QStringLiteral("o9"));
    window.settle();
    // The depth counts the page and the dialog over it. Still two means that the request did not
    // push the dialog aside; after it lets go the depth is one.
    EXPECT_EQ(window.navigator->depth(), 2);
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_TRUE(shell->alerts()->ringing());

    // Once it lets go, the order opens on the orders page and its alert stops.
    mayClose = true;
    actions.openOrder(QStringLiteral("o9"));
    ASSERT_TRUE(waitUntil([&] { return shell->selected() == D::orders; }));
    window.settle();
    EXPECT_EQ(window.navigator->depth(), 1);
    EXPECT_EQ(shell->side(), ShellSide::paket);
    EXPECT_FALSE(shell->alerts()->ringing());
    auto* board = shell->pageOf(ShellSide::paket)->findChild<features::orders::OrdersView*>();
    ASSERT_NE(board, nullptr);
    // It is not enough for the board to show: the order named by the alert has to be selected on
    // it, which is how the detail comes to open.
    ASSERT_TRUE(board->state().selectedOrder.has_value());
    EXPECT_EQ(core::textAt(*board->state().selectedOrder, "id"), QStringLiteral("o9"));
    // This desktop session prints receipts, and the shell hands that to the detail it opened.
    ASSERT_NE(shell->receiptPrinting(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return window.root->findChild<ui::AppButton*>(QStringLiteral("order-print-receipt")) != nullptr; }));

    // An order that is no longer active is acknowledged and the board shows instead.
    shell->setSide(ShellSide::salon);
    actions.openOrder(QStringLiteral("gone"));
    ASSERT_TRUE(waitUntil([&] { return shell->side() == ShellSide::paket; }));
    EXPECT_EQ(shell->selected(), D::orders);
    delete shell;
}

// The frame around a page is redrawn often and for reasons the user does not cause. A redraw that
// took the page out of its parent would drop the focus, and the next typed letters would be lost
// or reach a shortcut.
TEST_F(DesktopShellTest, RebuildsLeaveTheKeyboardFocusWhereTheUserTypes)
{
    signIn("OWNER");
    auto* shell = open(false);
    auto* line = new QLineEdit(shell->pageOf(shell->side()));
    line->show();
    window.root->activateWindow();
    line->setFocus();
    window.settle();
    ASSERT_TRUE(line->hasFocus());
    QTest::keyClicks(line, QStringLiteral("ab"));
    // A poll, an alert or the point-of-sale connection redraws the frame around the page.
    for (const auto& [name, part] : testing_support::workspaceParts())
        (shell->workspace().*part)();
    Q_EMIT shell->alerts()->changed();
    window.settle();
    EXPECT_TRUE(line->hasFocus());
    // Typing goes on after the redraws: "ab" followed by "c" has to read "abc", so the text, the
    // cursor and the way of the keys must have survived, and not just the focus flag.
    QTest::keyClicks(line, QStringLiteral("c"));
    EXPECT_EQ(line->text(), QStringLiteral("abc"));
    delete shell;
}

// A change that arrives while the shell is building must neither start a build inside the build
// nor be lost. Expected are one build for the page change and one later build for the two alert
// changes together, so 2 and not 3.
TEST_F(DesktopShellTest, AnAlertChangeDuringABuildRebuildsOnceAfterIt)
{
    // Nothing else moves: no workspace start, no configuration read, a standing connection.
    fixedPosConnection = true;
    signIn("DELIVERY_DESK");
    auto* shell = open(false);
    // Lets the builds that belong to opening the shell finish before counting starts, since a late
    // one would be counted as an extra build.
    window.settle(5);
    int builds = 0;
    bool nested = false;
    bool building = false;
    // The handler runs inside a build and raises two changes during the first one. If that led
    // straight to another build, this handler would be entered again with building still set, and
    // nested would record it.
    QObject::connect(shell, &shell::DesktopShell::rebuilt, shell, [&] {
        if (building)
            nested = true;
        ++builds;
        if (builds == 1) {
            building = true;
            Q_EMIT shell->alerts()->changed(); // arrives while the shell is being built
            Q_EMIT shell->alerts()->changed();
            building = false;
        }
    });
    runTask(shell->go(D::customers));
    // Read before the event loop runs again: the changes raised during the build have been noted
    // but not yet acted on.
    EXPECT_EQ(builds, 1);
    window.settle();
    EXPECT_FALSE(nested);
    EXPECT_EQ(builds, 2);
    delete shell;
}

// The chip depends on two things, the side and the connection's state. The test changes the side
// first and then the state, to see the chip come, change its text in place of the old one and go.
TEST_F(DesktopShellTest, TheTopBarShowsTheHubConnectionOnTheSalonSideWhilePointOfSaleApplies)
{
    signIn("OWNER");
    settablePosState = pos::client::PosConnectionState::hub;
    auto* shell = open();
    ASSERT_EQ(shell->side(), ShellSide::paket);
    // Looked up anew on each call, because the bar may make another chip when the state changes
    // and a kept pointer would then be dangling.
    const auto chip = [&] { return window.find<pos::kit::PosConnectionChip>(QStringLiteral("pos-connection-chip")); };
    EXPECT_EQ(chip(), nullptr);

    shell->setSide(ShellSide::salon);
    window.settle();
    ASSERT_NE(chip(), nullptr);
    EXPECT_TRUE(chip()->isVisibleTo(window.root.get()));
    EXPECT_EQ(chip()->chip()->label(), QStringLiteral("Ana bilgisayara bağlı"));

    settablePos->setState(pos::client::PosConnectionState::offline);
    window.settle();
    ASSERT_NE(chip(), nullptr);
    EXPECT_EQ(chip()->chip()->label(), QStringLiteral("Bağlantı yok"));

    // Where point of sale does not apply the bar says nothing about it.
    settablePos->setState(pos::client::PosConnectionState::notApplicable);
    window.settle();
    EXPECT_EQ(chip(), nullptr);
    EXPECT_EQ(window.find<QWidget>(QStringLiteral("pos-connection-icon")), nullptr);
    delete shell;
}

// The phone's bar has no room for the chip's text beside the side switch. The icon therefore has
// to carry the same words as its tooltip and accessible name, or the state would be readable by
// its shape alone.
TEST_F(DesktopShellTest, TheCompactBarShowsOnlyTheConnectionIconBesideTheSideSwitch)
{
    signIn("OWNER");
    settablePosState = pos::client::PosConnectionState::cloudReadOnly;
    shell::DesktopShell::Options options = shellOptions(false);
    options.compact = true;
    auto* shell = new shell::DesktopShell(*cloud.api, prefs, options);
    window.page->layout()->addWidget(shell);
    window.settle();
    shell->setSide(ShellSide::salon);
    window.settle();
    ASSERT_NE(window.find<QWidget>(QStringLiteral("side-switch")), nullptr);
    EXPECT_EQ(window.find<QWidget>(QStringLiteral("pos-connection-chip")), nullptr);
    auto* icon = window.find<QWidget>(QStringLiteral("pos-connection-icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Yalnız görüntüleme"));
    EXPECT_EQ(icon->accessibleName(), QStringLiteral("Yalnız görüntüleme"));

    shell->setSide(ShellSide::paket);
    window.settle();
    EXPECT_EQ(window.find<QWidget>(QStringLiteral("pos-connection-icon")), nullptr);
    delete shell;
}

// Opens both pages with a connection that stands still, so their data comes from the answers the
// cloud serves here. Waiting for the loaded accounts and report shows that the pages are wired to
// the session, beyond having the right object names.
TEST_F(DesktopShellTest, TheAccountsAndReportsPagesAreTheirScreens)
{
    signIn("OWNER");
    fixedPosConnection = true;
    cloud.onJson("GET", "/pos/restaurants/rest-1/accounts",
                 wrap(Json {{"accounts", Json::array({{{"id", "a1"}, {"name", "Ahmet Yılmaz"}, {"balanceKurus", 12500}}})}}));
    cloud.onJson("GET", "/pos/restaurants/rest-1/reports/sales",
                 wrap(Json {{"from", "2025-03-05"}, {"to", "2025-03-05"}, {"totals", {{"checks", 3}, {"netKurus", 90000}}}}));
    auto* shell = open();
    runTask(shell->go(D::accounts));
    window.settle();
    auto* accounts = window.root->findChild<features::accounts::AccountsScreen*>(QStringLiteral("accounts-page"));
    ASSERT_NE(accounts, nullptr);
    ASSERT_TRUE(waitUntil([&] { return accounts->accounts().has_value(); }));
    EXPECT_EQ(accounts->shownIds(), QStringList {QStringLiteral("a1")});
    EXPECT_EQ(window.root->findChild<QWidget*>(QStringLiteral("page-unavailable")), nullptr);

    runTask(shell->go(D::reports));
    window.settle();
    auto* reports = window.root->findChild<features::pos_reports::ReportsScreen*>(QStringLiteral("reports-page"));
    ASSERT_NE(reports, nullptr);
    ASSERT_TRUE(waitUntil([&] { return reports->model()->report().has_value(); }));
    // Names where the figures came from. With no hub behind the connection the report has to say
    // that it is the cloud's.
    EXPECT_EQ(reports->model()->source(), features::pos_reports::ReportSource::cloud);
    EXPECT_EQ(reports->model()->report()->totals.netKurus, 90000);
    EXPECT_EQ(window.root->findChild<QWidget*>(QStringLiteral("page-unavailable")), nullptr);
    delete shell;
}

// Starts from a state in which the cloud can be read but the hub is out of reach. The page then
// needs both parts: the banner that names the state, and the plan's own text saying why no tables
// are drawn.
TEST_F(DesktopShellTest, TheTablesPageShowsThePlanUnderTheConnectionBanners)
{
    signIn("WAITER");
    settablePosState = pos::client::PosConnectionState::cloudReadOnly;
    auto* shell = open();
    ASSERT_EQ(shell->selected(), D::tables);
    window.settle();
    EXPECT_NE(window.root->findChild<features::table_plan::TablePlanScreen*>(QStringLiteral("tables")), nullptr);
    EXPECT_EQ(window.root->findChild<QWidget*>(QStringLiteral("page-unavailable")), nullptr);
    auto* banner = window.root->findChild<ui::InlineBanner*>(QStringLiteral("pos-banner-cloud-read-only"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisibleTo(window.root.get()));
    // No store behind this connection: the plan says what the connection allows.
    auto* placeholder = window.root->findChild<ui::EmptyState*>(QStringLiteral("tables-placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır."));

    settablePos->setState(pos::client::PosConnectionState::hub);
    window.settle();
    // Once the hub is connected the banner has to leave by itself; the page underneath is not
    // opened again for that.
    EXPECT_EQ(window.root->findChild<ui::InlineBanner*>(QStringLiteral("pos-banner-cloud-read-only")), nullptr);
    delete shell;
}

// The set-up banner above a point-of-sale page offers the hub administration to those who may
// manage the hub, and its action opens that page (not the settings).
TEST_F(DesktopShellTest, TheSetUpBannerOpensTheHubAdministration)
{
    signIn("OWNER");
    settablePosState = pos::client::PosConnectionState::setupRequired;
    auto* shell = open();
    shell->setSide(ShellSide::salon);
    runTask(shell->go(D::tables));
    window.settle();
    auto* banner = window.root->findChild<ui::InlineBanner*>(QStringLiteral("pos-banner-setup"));
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(window.shown(QStringLiteral("pos-banner-setup-action")), nullptr);
    window.press(QStringLiteral("pos-banner-setup-action"));
    ASSERT_TRUE(waitUntil([&] { return window.shown(QStringLiteral("settings-page-Ana bilgisayar ve cihazlar")) != nullptr; }));
    EXPECT_EQ(shell->selected(), D::tables) << "the page under it stays";
    delete shell;
}

namespace {

/// Holds every confirmation open until `answer` is called; one still held when the service goes
/// is answered no, so no question is left waiting when the test ends.
class HeldDialogs final : public ui::DialogService {
public:
    // setCurrent installs this object and returns the service it replaces, so storing the result
    // in the initialiser is both steps at once.
    HeldDialogs()
        : m_previous(ui::DialogService::setCurrent(this))
    {
    }
    ~HeldDialogs() override
    {
        // The former service is put back before the held question is answered. Code that goes on
        // after the answer and asks something further then reaches the former service and not this
        // object, which is about to end.
        ui::DialogService::setCurrent(m_previous);
        answer(false);
    }
    QCoro::Task<bool> confirm(QWidget*, ui::ConfirmRequest) override
    {
        // Counted before the wait starts, so a test can wait for the count to know that the
        // question is open and still unanswered.
        ++asked;
        // Kept as a local of the coroutine, so the value being awaited lives as long as the wait
        // itself, also when the answer is given from the destructor.
        const auto held = m_answer.wait();
        co_return co_await held;
    }
    QCoro::Task<std::optional<Json>> editFields(QWidget*, ui::FieldsRequest) override { co_return std::nullopt; }
    void answer(bool yes) { m_answer.give(yes); }
    int asked = 0;

private:
    testing_support::HeldValue<bool> m_answer;
    ui::DialogService* m_previous;
};

} // namespace

// The session owns the services without any widget: started in their order, and disposed of in
// one function in the order the shell relies on (the workspace quiet first, the point-of-sale
// connection last), then deleted.
TEST_F(DesktopShellTest, TheSessionStartsAndDisposesOfItsServicesInOrderWithoutAWidget)
{
    signIn("OWNER");
    const shell::DesktopShell::Options shell = shellOptions();
    shell::ShellSession::Options options;
    // Takes the workspace and connection settings from the shell's options and leaves the rest
    // aside, because no shell is made here; the session must work from these parts alone.
    options.workspace = shell.workspace;
    options.posConnection = shell.posConnection;
    options.desktopHost = true;
    auto session = std::make_unique<shell::ShellSession>(*cloud.api, prefs, options);
    // The connection exists as soon as the session is constructed, before any service is started.
    // The alerts, in contrast, come with startServices and the loading with startLoading.
    ASSERT_EQ(connections.size(), 1u);
    auto* connection = qobject_cast<pos::client::PosConnection*>(connections[0].data());
    ASSERT_NE(connection, nullptr);
    EXPECT_NE(session->printBridge(), nullptr);
    EXPECT_EQ(session->alerts(), nullptr) << "the alerts start in the second step";

    shell::ShellSession::Context context;
    int visibleAsked = 0;
    context.messagesVisible = [&] {
        ++visibleAsked;
        return false;
    };
    session->startServices(std::move(context));
    QPointer<domain::DeliveryAlerts> alerts = session->alerts();
    QPointer<domain::NotificationAudio> audio = session->notificationAudio();
    QPointer<printing::ReceiptPrinting> receipts = session->receiptPrinting();
    ASSERT_TRUE(alerts && audio && receipts);
    EXPECT_TRUE(alerts->isStarted());
    EXPECT_TRUE(receipts->isStarted());
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), alerts.data());
    EXPECT_FALSE(session->workspace().started()) << "the workspace loads only in the last step";

    QSignalSpy changes(session.get(), &shell::ShellSession::changed);
    session->startLoading();
    // Waits for the restaurant and for the end of the loading, as the restaurant may be known
    // while other reads are still running.
    ASSERT_TRUE(waitUntil([&] { return session->workspace().restaurant().loaded() && !session->workspace().loading(); }));
    EXPECT_GT(changes.count(), 0);
    EXPECT_TRUE(session->can(D::settings));

    // What was disposed of before the point-of-sale connection, the last service to go.
    struct Seen {
        bool ran = false;
        bool workspace = false;
        bool audio = false;
        bool alerts = false;
        bool receipts = false;
    };
    // Shared with the disposer instead of captured by reference, so the record stays valid
    // whenever the connection calls it.
    auto seen = std::make_shared<Seen>();
    cloud::Workspace* workspace = &session->workspace();
    // Runs while the connection is being disposed of and looks at the other services at that
    // moment. They have to be disposed of but not yet deleted: a deleted one would read as a null
    // pointer and give false. The field ran tells a disposer that was not called from one that
    // found a service still active.
    connection->addDisposer([seen, workspace, alerts, audio, receipts] {
        seen->ran = true;
        seen->workspace = workspace->disposed();
        seen->audio = audio && audio->isDisposed();
        seen->alerts = alerts && alerts->isDisposed();
        seen->receipts = receipts && receipts->isDisposed();
    });
    // Begins counting just before dispose(), so a signal sent by the workspace while it is taken
    // down would be seen.
    testing_support::WorkspaceSignals workspaceChanges(*workspace);
    changes.clear();
    session->dispose();
    EXPECT_TRUE(seen->ran);
    EXPECT_TRUE(seen->workspace);
    EXPECT_TRUE(seen->audio);
    EXPECT_TRUE(seen->alerts);
    EXPECT_TRUE(seen->receipts);
    EXPECT_EQ(workspaceChanges.total(), 0);
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), nullptr);
    session->dispose(); // twice is once
    for (const auto& [name, part] : testing_support::workspaceParts())
        (workspace->*part)();
    EXPECT_EQ(changes.count(), 0) << "a disposed session tells of no change";

    // A guarded copy taken before the session is destroyed. Disposing stops the services; their
    // objects go with the session, which the null checks after the reset show.
    QPointer<pos::client::PosConnectionView> view = connections[0];
    session.reset();
    EXPECT_TRUE(alerts.isNull());
    EXPECT_TRUE(audio.isNull());
    EXPECT_TRUE(receipts.isNull());
    EXPECT_TRUE(view.isNull());
    // What was under way ends on its next turns; then nothing is left waiting on the clock.
    EXPECT_TRUE(waitUntil([&] { return clock.pendingCalls() == 0; })) << clock.pendingCalls();
}

// The window closes around a shell with the settings open, a live point-of-sale connection and a
// sign-out waiting on its question: the services go in their order, nothing redraws into the
// closing window, and the sign-out answered afterwards ends quietly.
TEST_F(DesktopShellTest, ClosingTheWindowWhileASignOutRunsDisposesOfTheSessionInOrder)
{
    cloud.onJson("POST", "/auth/logout", wrap(Json::object()));
    signIn("OWNER");
    auto* shell = open();
    runTask(shell->go(D::settings));
    window.settle();
    ASSERT_NE(window.root->findChild<QWidget*>(QStringLiteral("settings-content")), nullptr);
    ASSERT_EQ(connections.size(), 1u);
    auto* connection = qobject_cast<pos::client::PosConnection*>(connections[0].data());
    ASSERT_NE(connection, nullptr);

    // Holds the sign-out at its question, so the window can be closed at a moment when a task of
    // the shell is suspended and expects to go on later.
    HeldDialogs dialogs;
    shell->logout();
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked == 1; }));
    ASSERT_TRUE(shell->signOuts().signingOut());

    QPointer<shell::DesktopShell> guard(shell);
    QPointer<domain::DeliveryAlerts> alerts = shell->alerts();
    QPointer<printing::ReceiptPrinting> receipts = shell->receiptPrinting();
    cloud::Workspace* workspace = &shell->workspace();
    // An optional in place of a plain bool separates three outcomes: the disposer did not run, the
    // page was still there, or the page was gone. A false default would hide the first behind the
    // second.
    auto pagesGone = std::make_shared<std::optional<bool>>();
    auto workspaceQuiet = std::make_shared<bool>(false);
    QPointer<QWidget> page = shell->pageOf(shell->side());
    connection->addDisposer([pagesGone, workspaceQuiet, workspace, page] {
        *workspaceQuiet = workspace->disposed();
        *pagesGone = page.isNull();
    });
    testing_support::WorkspaceSignals changes(*workspace);
    // Destroys the window with the shell inside it, as closing does, without the shell being
    // deleted by the test. From here on shell is a dangling pointer; the guarded copies above are
    // the ones to ask.
    window.root.reset();

    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(alerts.isNull());
    EXPECT_TRUE(receipts.isNull());
    EXPECT_TRUE(connections[0].isNull());
    EXPECT_EQ(changes.total(), 0);
    EXPECT_TRUE(*workspaceQuiet);
    ASSERT_TRUE(pagesGone->has_value());
    EXPECT_FALSE(**pagesGone) << "the connection is disposed of while the pages still stand; they go before it is deleted";
    EXPECT_EQ(domain::DeliveryAlerts::current().value(), nullptr);

    // The question answered after the shell went: no sign-out is made of it.
    dialogs.answer(true);
    // A logout request sent by the resumed task would be on its way by now. The marker makes the
    // count of zero below meaningful.
    cloud.passMarker();
    EXPECT_TRUE(cloud.api->session().has_value());
    EXPECT_EQ(cloud.count("POST", "/auth/logout"), 0);
}

// The messages badge follows the unread counts alone: a read of them that changes nothing else
// the shell shows still reaches the top bar, in place.
TEST_F(DesktopShellTest, TheMessagesBadgeFollowsTheUnreadCountsAlone)
{
    signIn("OWNER");
    auto* shell = open();
    runTask(shell->go(D::orders));
    window.settle();
    ASSERT_EQ(shell->side(), ShellSide::paket);
    auto* toggle = window.find<QWidget>(QStringLiteral("messages-toggle"));
    ASSERT_NE(toggle, nullptr);
    // Gives the text the user can see: a badge that does not exist and one that is hidden both
    // count as an empty string, so either way of showing no count is accepted.
    const auto shownBadge = [&]() -> QString {
        auto* badge = toggle->findChild<ui::CountBadge*>(QStringLiteral("badge"));
        return badge && badge->isVisible() ? badge->text() : QString();
    };
    EXPECT_EQ(shownBadge(), QString());
    // The number of times the frame has been made. An unchanged number, together with the same
    // toggle pointer, shows that the count was written into the existing bar.
    const int builds = shell->frame().builds();

    cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 3}}));
    // Reads the unread counts alone, without the full refresh, so no other part of the workspace
    // gives the shell a reason to redraw.
    runTask(shell->workspace().refreshUnread());
    ASSERT_TRUE(waitUntil([&] { return shownBadge() == QStringLiteral("3"); })) << shownBadge().toStdString();
    EXPECT_EQ(window.find<QWidget>(QStringLiteral("messages-toggle")), toggle);
    EXPECT_EQ(shell->frame().builds(), builds) << "no new frame for a count";
    delete shell;
}

// A poll that brings a new marketplace order changes counts, not structure: the rail, the bars and
// the page stay the same objects, the focus stays where the user types, and the badges follow.
TEST_F(DesktopShellTest, ANewOrderUpdatesTheFrameInPlace)
{
    signIn("OWNER");
    auto* shell = open();
    // Leaves the orders page first, so the new order has to show through the rail's badge and
    // cannot be taken for a change on the open page.
    runTask(shell->go(D::customers));
    window.settle();
    ASSERT_EQ(shell->side(), ShellSide::paket);
    auto* rail = window.find<shell::NavRail>(QStringLiteral("nav-rail"));
    auto* top = window.find<shell::TopBar>(QStringLiteral("top-bar"));
    auto* sideSwitch = window.find<shell::SideSwitch>(QStringLiteral("side-switch"));
    ASSERT_TRUE(rail && top && sideSwitch);
    auto* ordersItem = rail->findChild<QAbstractButton*>(domain::navKey(D::orders));
    ASSERT_NE(ordersItem, nullptr);
    const auto shownBadge = [&]() -> QString {
        auto* badge = ordersItem->findChild<ui::CountBadge*>(QStringLiteral("badge"));
        return badge && badge->isVisible() ? badge->text() : QString();
    };
    EXPECT_EQ(shownBadge(), QString());
    QWidget* page = shell->pageOf(shell->side());
    auto* line = new QLineEdit(page);
    line->show();
    window.root->activateWindow();
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("ab"));
    const int builds = shell->frame().builds();

    orders = Json::array({marketplaceOrder("o9", "2025-03-05T08:59:00Z")});
    cloud.onJson("GET", "/orders", wrap(orders));
    runTask(shell->workspace().refresh());
    ASSERT_TRUE(waitUntil([&] { return shownBadge() == QStringLiteral("1"); })) << shownBadge().toStdString();
    window.settle();

    // The pointer comparisons after this cover the single widgets; the count of builds covers a
    // frame that was made again and happened to look the same.
    EXPECT_EQ(shell->frame().builds(), builds) << "no new frame for a count";
    EXPECT_EQ(window.find<shell::NavRail>(QStringLiteral("nav-rail")), rail);
    EXPECT_EQ(window.find<shell::TopBar>(QStringLiteral("top-bar")), top);
    EXPECT_EQ(window.find<shell::SideSwitch>(QStringLiteral("side-switch")), sideSwitch);
    EXPECT_EQ(rail->findChild<QAbstractButton*>(domain::navKey(D::orders)), ordersItem);
    EXPECT_EQ(shell->pageOf(shell->side()), page);
    EXPECT_EQ(shell->selected(), D::customers);
    EXPECT_TRUE(line->hasFocus());
    QTest::keyClicks(line, QStringLiteral("c"));
    EXPECT_EQ(line->text(), QStringLiteral("abc"));
    // The side switch reads out the waiting order.
    auto* paket = sideSwitch->findChild<QAbstractButton*>(QStringLiteral("side-paket"));
    ASSERT_NE(paket, nullptr);
    EXPECT_TRUE(paket->accessibleName().contains(QStringLiteral("bekliyor"))) << paket->accessibleName().toStdString();

    // A change of structure still makes the frame again.
    runTask(shell->go(D::orders));
    window.settle();
    EXPECT_GT(shell->frame().builds(), builds);
    delete shell;
}

// A page exists in the shell from its registration alone: its entry follows the built-in pages on
// its side's rail with its badge, the entry and its Ctrl+N key open the page its factory makes, the
// palette offers it, and those without the right never see it.
TEST_F(DesktopShellTest, ARegisteredDestinationShowsOnTheRailAndOpens)
{
    domain::DestinationFacts facts;
    facts.name = QStringLiteral("probe");
    facts.label = QStringLiteral("Deneme");
    facts.side = ShellSide::salon;
    // Tied to an existing right and not to a role name. The owner has it and the kitchen does not,
    // which the two halves of the test rely on.
    facts.visible = [](const core::StaffAccess& access) { return access.can(core::RestaurantPermission::cashShift); };
    facts.pos = true;
    widgets::ShellDestinationEntry entry;
    entry.icon = widgets::ShellGlyph::receipt;
    int pagesMade = 0;
    // Counts its calls, because a page may be made when it is first shown and not along with the
    // rail. The returned label has no parent yet; the shell places it.
    entry.page = [&pagesMade](const widgets::DestinationContext& context) -> QWidget* {
        ++pagesMade;
        EXPECT_NE(context.workspace, nullptr);
        auto* label = new QLabel(QStringLiteral("Deneme sayfası"));
        label->setObjectName(QStringLiteral("probe-page"));
        return label;
    };
    entry.badge = [](const widgets::DestinationContext&) { return 3; };
    // The registration has to be there before the shell is opened, and as a local object it lasts
    // until the end of the test, after both shells have been deleted.
    const widgets::AddedDestination added(facts, entry);
    const D probe = added.id();

    signIn("OWNER");
    auto* shell = open();
    shell->setSide(ShellSide::salon);
    window.settle();
    const core::StaffAccess owner(core::RestaurantStaffRole::owner);
    QStringList expected;
    // The side's list may already contain the new page. It is taken out and put back by hand, so
    // that its place after the built-in pages and before the shared ones is stated by the test and
    // not copied from the function being checked.
    for (D d : domain::sideDestinations(owner, ShellSide::salon)) {
        if (d != probe)
            expected << domain::navKey(d);
    }
    expected << QStringLiteral("nav-probe");
    for (D d : domain::sharedDestinations(owner))
        expected << domain::navKey(d);
    EXPECT_EQ(railKeys(shell), expected);
    auto* rail = window.find<shell::NavRail>(QStringLiteral("nav-rail"));
    ASSERT_NE(rail, nullptr);
    auto* item = rail->findChild<QAbstractButton*>(QStringLiteral("nav-probe"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accessibleName(), QStringLiteral("Deneme"));
    auto* badge = item->findChild<ui::CountBadge*>(QStringLiteral("badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("3"));
    EXPECT_EQ(pagesMade, 0) << "made when first shown, not before";

    QTest::mouseClick(item, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shell->selected() == probe; }));
    window.settle();
    auto* page = window.find<QLabel>(QStringLiteral("probe-page"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisibleTo(window.root.get()));
    EXPECT_EQ(pagesMade, 1);

    // Its place on the rail is its key: Ctrl+<position> comes back to it from another page.
    runTask(shell->go(D::tables));
    window.settle();
    // The position on the rail counts from one while the list counts from zero: an index of 4 is
    // reached with Ctrl+5. Digits go up to nine, which the next line makes sure of.
    const int position = static_cast<int>(expected.indexOf(QStringLiteral("nav-probe"))) + 1;
    ASSERT_LE(position, 9);
    window.root->activateWindow();
    press(shell->pageOf(shell->side()), Qt::Key_0 + position, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shell->selected() == probe; }));
    delete shell;
    window.settle();

    // A role without the right sees neither its entry nor a way to it.
    signIn("KITCHEN");
    shell = open();
    EXPECT_FALSE(railKeys(shell).contains(QStringLiteral("nav-probe")));
    // Asks for the page directly, past the rail. The right has to be checked on this way too,
    // since hiding the entry alone would leave the page open to other callers.
    runTask(shell->go(probe));
    EXPECT_NE(shell->selected(), probe);
    delete shell;
}

// The rail's brand follows the center in place: a center record that changes nothing the frame
// shows makes no new frame, and a new center name is shown without one.
TEST_F(DesktopShellTest, ACenterChangeUpdatesTheRailsBrandInPlace)
{
    signIn("OWNER");
    auto* shell = open();
    window.settle();
    auto* rail = window.find<shell::NavRail>(QStringLiteral("nav-rail"));
    ASSERT_NE(rail, nullptr);
    // Returns the logo's tooltip, which carries the center's name, or an empty text if the logo is
    // missing or hidden. The rail is found once, as the test expects it to stay the same object.
    const auto shownCenter = [&] {
        auto* logo = rail->findChild<QWidget*>(QStringLiteral("nav-center-logo"));
        return logo && logo->isVisibleTo(rail) ? logo->toolTip() : QString();
    };
    ASSERT_EQ(shownCenter(), QStringLiteral("Kadıköy Takip"));
    const int builds = shell->frame().builds();

    const auto serveCenter = [&](Json center) {
        cloud.onJson("GET", "/centers", wrap(Json::array({std::move(center)})));
        runTask(shell->workspace().refresh());
        window.settle();
    };
    Json center = {{"id", "center-1"}, {"name", "Kadıköy Takip"}, {"operationsSetupStatus", "COMPLETED"}};
    // A field the frame does not show. It makes the record differ from the former one, so the
    // refresh brings a real change that still has to leave the frame alone.
    center["supportPhone"] = "+90 216 000 00 00";
    serveCenter(center);
    // Confirms that the new record has been read; otherwise the unchanged frame would prove
    // nothing.
    ASSERT_EQ(shell->workspace().center().supportPhone, QStringLiteral("+90 216 000 00 00"));
    EXPECT_EQ(shell->frame().builds(), builds) << "nothing the frame shows changed";
    EXPECT_EQ(window.find<shell::NavRail>(QStringLiteral("nav-rail")), rail);
    EXPECT_EQ(shownCenter(), QStringLiteral("Kadıköy Takip"));

    center["name"] = "Moda Takip";
    serveCenter(center);
    EXPECT_EQ(shell->frame().builds(), builds);
    EXPECT_EQ(window.find<shell::NavRail>(QStringLiteral("nav-rail")), rail);
    EXPECT_EQ(shownCenter(), QStringLiteral("Moda Takip"));
    delete shell;
}

// A change that keeps a side's page keeps its widgets: the center's set-up notice comes, changes
// its text and goes above the page while the page (and what is typed into it) stays.
TEST_F(DesktopShellTest, ASidePageKeepsItsPageWhileItsBannersComeAndGo)
{
    signIn("OWNER");
    auto* shell = open();
    window.settle();
    // Two levels are kept: the side's page, which may hold banners, and the shown page inside it.
    // The notice comes and goes in the outer one, and both have to remain the same objects.
    QWidget* page = shell->pageOf(shell->side());
    ASSERT_NE(page, nullptr);
    QWidget* shownPage = page->findChild<QWidget*>(QStringLiteral("page-") + domain::destinationName(shell->selected()));
    ASSERT_NE(shownPage, nullptr);
    auto* line = new QLineEdit(shownPage);
    QTest::keyClicks(line, QStringLiteral("kurye notu"));
    // Looks for the banner each time and treats a hidden one as absent, so the test does not
    // depend on whether the notice is removed or just hidden.
    const auto notice = [&]() -> ui::InlineBanner* {
        auto* banner = page->findChild<ui::InlineBanner*>(QStringLiteral("center-setup-notice"));
        return banner && banner->isVisibleTo(page) ? banner : nullptr;
    };
    ASSERT_EQ(notice(), nullptr);

    const auto serveCenter = [&](const char* name, const char* status) {
        cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", name}, {"operationsSetupStatus", status}}})));
        runTask(shell->workspace().refresh());
        window.settle();
    };
    serveCenter("Kadıköy Takip", "PENDING");
    ASSERT_NE(notice(), nullptr);
    // Compared with the text made for the center's name, so the second round shows that a notice
    // already on screen takes over a new name.
    EXPECT_EQ(notice()->text(), shell::centerSetupNotice(QStringLiteral("Kadıköy Takip")));
    serveCenter("Moda Takip", "PENDING");
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->text(), shell::centerSetupNotice(QStringLiteral("Moda Takip")));
    serveCenter("Moda Takip", "COMPLETED");
    EXPECT_EQ(notice(), nullptr);

    EXPECT_EQ(shell->pageOf(shell->side()), page);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("page-") + domain::destinationName(shell->selected())), shownPage);
    EXPECT_EQ(line->text(), QStringLiteral("kurye notu"));
    delete shell;
}

// The "Diğer" sheet lists its pages as the bottom bar would: each page's icon (filled for the page
// shown), its label in bold and its badge in the page's badge colour.
TEST_F(DesktopShellTest, TheMoreSheetShowsEachPagesIconBoldLabelAndBadge)
{
    domain::DestinationFacts facts;
    facts.name = QStringLiteral("probe");
    facts.label = QStringLiteral("Deneme");
    facts.side = ShellSide::paket;
    facts.visible = [](const core::StaffAccess& access) { return access.can(core::RestaurantPermission::customers); };
    widgets::ShellDestinationEntry entry;
    entry.icon = widgets::ShellGlyph::receipt;
    entry.page = [](const widgets::DestinationContext&) -> QWidget* { return new QLabel(QStringLiteral("Deneme sayfası")); };
    // Chosen above two digits: 150 has to be shown as "99+" and not in full, which would not fit
    // the badge.
    entry.badge = [](const widgets::DestinationContext&) { return 150; };
    entry.badgeTone = ui::StatusTone::warning;
    const widgets::AddedDestination added(facts, entry);

    signIn("DELIVERY_DESK");
    shell::DesktopShell::Options options = shellOptions(false);
    options.compact = true;
    auto* shell = new shell::DesktopShell(*cloud.api, prefs, options);
    window.page->layout()->addWidget(shell);
    window.settle();
    // Selects a page that is listed in the sheet and not in the bar, so that one row has to appear
    // as chosen and with its filled icon while the others do not.
    runTask(shell->go(D::integrations));
    window.settle();
    QTest::mouseClick(window.find<QAbstractButton>(QStringLiteral("nav-more")), Qt::LeftButton);
    window.settle();

    // What one row of the sheet has to show. A null badge means that the row must have no badge
    // widget at all, not one with an empty text.
    struct Row {
        const char* key;
        widgets::ShellGlyph glyph;
        bool selected;
        const char* badge; // none: no badge
    };
    const Row rows[] = {
        {"more-nav-6", widgets::glyphOf(D::integrations), true, nullptr},
        {"more-nav-probe", widgets::ShellGlyph::receipt, false, "99+"},
        {"more-nav-7", widgets::glyphOf(D::settings), false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        auto* item = window.find<QAbstractButton>(QString::fromLatin1(row.key));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isChecked(), row.selected);
        auto* icon = item->findChild<widgets::ShellGlyphView*>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->glyph(), row.glyph);
        EXPECT_EQ(icon->filled(), row.selected);
        auto* label = item->findChild<ui::ElidedLabel*>();
        ASSERT_NE(label, nullptr);
        // The accessible name holds the full label, so the comparison works without writing the
        // page names out again.
        EXPECT_EQ(label->text(), item->accessibleName());
        EXPECT_EQ(label->font().weight(), QFont::Bold);
        auto* badge = item->findChild<ui::CountBadge*>();
        if (!row.badge) {
            EXPECT_EQ(badge, nullptr);
            continue;
        }
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QString::fromLatin1(row.badge));
        // The badge is filled with the tone's foreground colour, the strong one of the pair. This
        // shows that the tone given at registration reaches the sheet.
        EXPECT_EQ(badge->shownBackground(), ui::toneColours(ui::StatusTone::warning).foreground);
    }
    delete shell;
}

// On a phone, an announcement opened while the courier page holds an unsent order waits for that
// page to give way, then shows the messages page on its announcements tab.
TEST_F(DesktopShellTest, APhoneAnnouncementOpensItsTabAfterTheCourierPageGaveWay)
{
    signIn("DELIVERY_DESK");
    shell::DesktopShell::Options options = shellOptions();
    options.compact = true;
    auto* shell = uitest::openShell(*cloud.api, prefs, window, options);
    ASSERT_TRUE(shell->compact());
    runTask(shell->go(D::courier));
    window.settle();
    auto* amount = window.find<QLineEdit>(QStringLiteral("manual-order-amount"));
    ASSERT_NE(amount, nullptr);
    amount->setFocus();
    amount->insert(QStringLiteral("12,00"));
    window.settle();

    // Keeps the question open, so the state between asking and answering can be looked at: the
    // courier page has to remain selected until the answer is there.
    HeldDialogs dialogs;
    // The tab is handed over before the page may change, so it has to be remembered across the
    // wait and applied once the messages page is shown.
    shell->openMessagesTab(std::nullopt, 1);
    window.settle();
    ASSERT_EQ(dialogs.asked, 1) << "the courier page asks before it goes";
    EXPECT_EQ(shell->selected(), D::courier);
    dialogs.answer(true);
    ASSERT_TRUE(waitUntil([&] { return shell->selected() == D::messages; }));
    window.settle();
    auto* messages = window.root->findChild<features::messages::MessagesView*>();
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->tab(), 1);
    delete shell;
}

// A courier call for a saved customer asks the courier page holding an unsent order first, also
// while the salon side is shown; declining leaves the form and the side as they were.
TEST_F(DesktopShellTest, ACourierCallForACustomerAsksTheHiddenCourierPageFirst)
{
    shell::DesktopShell* shell = nullptr;
    auto* amount = unsentCourierOrderBehindTheSalon(shell);
    ASSERT_NE(amount, nullptr);
    // Read back from the field instead of being written out, since the field may have put the
    // typed amount into its own form.
    const QString typed = amount->text();
    ASSERT_EQ(shell->side(), ShellSide::salon);

    testing_support::AnsweringDialogs dialogs(false);
    shell->callCourier(QStringLiteral("c1"));
    window.settle();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Formdan Ayrıl"));
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_EQ(amount->text(), typed);
    delete shell;
}

// The same question answered in the window a moment later, as a user answers it: leaving the
// form prefills the courier page with the customer and shows it.
TEST_F(DesktopShellTest, ACourierCallGoesOnOnceTheUserLetsTheFormGo)
{
    shell::DesktopShell* shell = nullptr;
    // No answering service is installed here, so the question appears as a real dialog in the
    // window and its button has to be found and clicked.
    ASSERT_NE(unsentCourierOrderBehindTheSalon(shell), nullptr);

    shell->callCourier(QStringLiteral("c1"));
    window.settle();
    auto* leave = window.find<QAbstractButton>(QStringLiteral("confirm-action"));
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(shell->side(), ShellSide::salon) << "nothing moves before the answer";
    click(leave);
    window.settle();
    EXPECT_EQ(shell->side(), ShellSide::paket);
    EXPECT_EQ(shell->selectedOn(ShellSide::paket), D::courier);
    delete shell;
}

// The palette stands above the middle of the window over a lighter veil than a question's.
TEST_F(DesktopShellTest, ThePaletteStandsAboveTheMiddleOverALighterVeil)
{
    signIn("OWNER");
    auto* shell = open();
    window.settle();
    // A corner six pixels in from the bottom right, well away from the palette's card. The same
    // spot is read before and after opening, so the difference comes from the veil alone.
    const QPoint spot(window.root->width() - 6, window.root->height() - 6);
    const QImage before = window.root->grab().toImage();
    const QColor beneath = before.pixelColor(spot * before.devicePixelRatio());
    shell->commands().openPalette();
    window.settle();
    auto* palette = window.find<shell::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);
    auto* card = window.find<QWidget>(QStringLiteral("modal-dialog"));
    ASSERT_NE(card, nullptr);
    auto* barrier = card->parentWidget();
    const int inset = ui::currentTheme().dialogInset;
    const int free = barrier->height() - 2 * inset - card->height();
    ASSERT_GT(free, 0);
    // The free height is what remains after the card and the inset above and below it. Of that,
    // 0.225 goes above the card, where a centred card would have 0.5. With 300 free and an inset
    // of 40 this gives 67.5, rounded down to 67, and a top edge at 107.
    EXPECT_EQ(card->y(), inset + static_cast<int>(std::floor(free * (1 - 0.55) / 2)));
    EXPECT_LT(card->geometry().center().y(), barrier->height() / 2);

    // A quarter of the ink over what lies beneath.
    const QImage after = window.root->grab().toImage();
    const QColor veiled = after.pixelColor(spot * after.devicePixelRatio());
    const QColor ink = ui::palette::ink;
    // Mixes one colour channel as a veil of a quarter's strength does: 240 beneath and 40 in the
    // ink give 240 - 200 * 0.25 = 190. The checks below allow 2 steps either way, since the
    // drawing rounds the channels.
    const auto blend = [](int under, int over) { return under + (over - under) * 0.25; };
    EXPECT_NEAR(veiled.red(), blend(beneath.red(), ink.red()), 2);
    EXPECT_NEAR(veiled.green(), blend(beneath.green(), ink.green()), 2);
    EXPECT_NEAR(veiled.blue(), blend(beneath.blue(), ink.blue()), 2);
    press(palette->searchField()->lineEdit(), Qt::Key_Escape);
    window.settle();
    delete shell;
}
