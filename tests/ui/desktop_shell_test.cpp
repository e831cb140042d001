#include "ui/shell/desktop_shell.h"

#include "core/net/http_client.h"
#include "core/delivery_alerts.h"
#include "core/notification_audio.h"
#include "core/preferences.h"
#include "core/printing/receipt_printing.h"
#include "core/shell_destinations.h"
#include "core/workspace.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_connection_scope.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/shell/command_palette.h"
#include "ui/shell/shell_frame.h"
#include "ui/side_panel.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;
using core::ShellDestination;
using core::ShellSide;
using D = core::ShellDestination;

namespace {

Json wrap(const Json& data)
{
    return {{"data", data}};
}

std::shared_ptr<core::HttpClient> plainClient()
{
    core::HttpClientOptions options;
    options.useEnvironmentProxy = false;
    return std::make_shared<core::HttpClient>(options);
}

/// Answers every confirmation with a fixed choice and counts the questions.
class AnsweringDialogs final : public ui::DialogService {
public:
    explicit AnsweringDialogs(bool answer)
        : m_answer(answer)
        , m_previous(ui::DialogService::setCurrent(this))
    {
    }
    ~AnsweringDialogs() override { ui::DialogService::setCurrent(m_previous); }
    QCoro::Task<bool> confirm(QWidget*, ui::ConfirmRequest request) override
    {
        asked.push_back(request);
        co_return m_answer;
    }
    QCoro::Task<std::optional<Json>> editFields(QWidget*, ui::FieldsRequest) override { co_return std::nullopt; }
    std::vector<ui::ConfirmRequest> asked;

private:
    bool m_answer;
    ui::DialogService* m_previous;
};

} // namespace

class DesktopShellTest : public testing::Test {
protected:
    void signIn(const std::string& role, const std::string& userId = "user-1")
    {
        SessionFields fields;
        fields.userId = userId;
        Json session = FakeCloud::session(fields);
        session["user"]["restaurantStaffRole"] = role;
        cloud.signIn(session);
        Json me = session["user"];
        cloud.onJson("GET", "/auth/me", wrap(me));
        cloud.onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"},
                                                              {"name", "Köfte Evi"}, {"deliveryFeeKurus", 4500}}})));
        cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Kadıköy Takip"}, {"operationsSetupStatus", "COMPLETED"}}})));
        cloud.onJson("GET", "/orders", wrap(orders));
        cloud.onJson("GET", "/restaurants/rest-1/customers", wrap(customers));
        cloud.onJson("GET", "/couriers", wrap(Json::array()));
        cloud.onJson("GET", "/orders/courier-arrivals", wrap(Json::array()));
        cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 0}}));
        cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 0}}));
        cloud.onJson("GET", "/broadcast-notifications", wrap(Json::array()));
        cloud.onJson("GET", "/restaurants/rest-1/courier-availability", wrap(Json::object()));
        cloud.onJson("GET", "/integrations/restaurants/rest-1/connections", wrap(Json::array()));
        cloud.onJson("GET", "/pos/restaurants/rest-1/config", wrap(posConfig));
        events = cloud.server.stream("/v1/realtime/events");
    }

    /// The shell's outside facilities, kept on this machine: the fake cloud's stream, a memory
    /// secret store and a host without local hub candidates for the point-of-sale connection.
    ui::DesktopShell::Options shellOptions(bool start = true)
    {
        ui::DesktopShell::Options options;
        options.startWorkspace = start;
        options.workspace.eventClientFactory = [] { return plainClient(); };
        options.posConnection = [this](core::Preferences& preferences, pos::PosWorkspace* workspace, QObject* parent) {
            if (fixedPosConnection)
                return static_cast<pos::PosConnectionView*>(new pos::FixedPosConnectionView(parent));
            pos::PosConnection::Environment environment;
            environment.secureStore = secrets;
            environment.hostOs = platform::HostOs::android;
            environment.hostName = QStringLiteral("KASA-1");
            pos::PosConnectionView* view = pos::createPosConnection(preferences, workspace, std::move(environment), parent);
            connections.emplace_back(view);
            return view;
        };
        return options;
    }

    ui::DesktopShell* open(bool start = true)
    {
        auto* shell = new ui::DesktopShell(*cloud.api, prefs, shellOptions(start));
        window.page->layout()->addWidget(shell);
        window.settle();
        if (start) {
            EXPECT_TRUE(waitUntil([&] { return !shell->workspace().restaurant().empty() && !shell->workspace().loading(); }));
        }
        window.settle();
        return shell;
    }

    QStringList railKeys(ui::DesktopShell* shell) const
    {
        QStringList keys;
        auto* rail = window.root->findChild<ui::NavRail*>(QStringLiteral("nav-rail"));
        if (!rail)
            return keys;
        for (QAbstractButton* button : rail->findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(QStringLiteral("nav-")) && button->objectName() != QStringLiteral("nav-wide"))
                keys << button->objectName();
        }
        Q_UNUSED(shell);
        return keys;
    }

    static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<platform::MemorySecureStore> secrets = std::make_shared<platform::MemorySecureStore>();
    std::vector<QPointer<pos::PosConnectionView>> connections;
    bool fixedPosConnection = false;
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1300, 800)};
    Json orders = Json::array();
    Json customers = Json::array();
    Json posConfig = Json::object();
};

TEST_F(DesktopShellTest, EachRoleSeesItsRailAndLandsOnItsPage)
{
    struct Case {
        const char* role;
        D landing;
        ShellSide side;
    };
    const Case cases[] = {
        {"OWNER", D::orders, ShellSide::paket},       {"MANAGER", D::orders, ShellSide::paket},
        {"CASHIER", D::tables, ShellSide::salon},     {"WAITER", D::tables, ShellSide::salon},
        {"KITCHEN", D::kitchen, ShellSide::salon},    {"DELIVERY_DESK", D::orders, ShellSide::paket},
        {"VIEWER", D::tables, ShellSide::salon},      {"SOMETHING_NEW", D::settings, ShellSide::salon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        signIn(c.role);
        auto* shell = open();
        const core::StaffAccess access(core::restaurantStaffRoleFromWire(QString::fromLatin1(c.role)));
        EXPECT_EQ(shell->selected(), c.landing);
        EXPECT_EQ(shell->side(), c.side);
        QStringList expected;
        for (D d : core::railDestinations(access, c.side))
            expected << core::navKey(d);
        EXPECT_EQ(railKeys(shell), expected);
        auto* page = window.root->findChild<QWidget*>(QStringLiteral("page-") + core::destinationName(c.landing));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisibleTo(window.root.get()));
        // The side switch is there only for users with both sides.
        EXPECT_EQ(window.root->findChild<ui::SideSwitch*>(QStringLiteral("side-switch")) != nullptr, shell->hasBothSides());
        delete shell;
        window.settle();
    }
}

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
    window.settle(5);
    EXPECT_EQ(cloud.count("GET", "/pos/restaurants/rest-1/config"), 0);
    delete shell;
    signIn("CASHIER");
    shell = open();
    EXPECT_TRUE(waitUntil([&] { return cloud.count("GET", "/pos/restaurants/rest-1/config") == 1; }));
    delete shell;
}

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
    EXPECT_EQ(core::storedSideOf(prefs.value(QStringLiteral("shell.side")).toString(), QStringLiteral("user-1")), ShellSide::salon);
}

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

TEST_F(DesktopShellTest, CtrlKOpensThePaletteFromAFocusedSearchFieldAndFindsOrdersByPhone)
{
    customers = Json::array({{{"id", "c1"}, {"fullName", "Şükrü Işık"}, {"phone", "0532 111 22 33"}, {"restaurantId", "rest-1"}},
                             {{"id", "c2"}, {"fullName", "Ayşe Çınar"}, {"phone", "0544 999 88 77"}, {"restaurantId", "rest-1"}}});
    orders = Json::array({{{"id", "o1"}, {"restaurantId", "rest-1"}, {"displayCode", "K-101"}, {"status", "CREATED"}, {"customerId", "c1"},
                           {"createdAt", "2025-03-05T08:00:00Z"}},
                          {{"id", "o2"}, {"restaurantId", "rest-1"}, {"displayCode", "K-102"}, {"status", "CREATED"}, {"customerId", "c2"},
                           {"createdAt", "2025-03-05T08:01:00Z"}}});
    signIn("OWNER");
    auto* shell = open();
    ASSERT_EQ(shell->workspace().orders().size(), 2u);

    // A search field of a page has the focus: Ctrl+K still reaches the shell.
    auto* field = new ui::AppSearchField(QStringLiteral("Ara"), {}, shell->pageOf(shell->side()));
    field->show();
    window.root->activateWindow();
    field->lineEdit()->setFocus();
    window.settle();
    press(field->lineEdit(), Qt::Key_K, Qt::ControlModifier);
    window.settle();
    EXPECT_TRUE(field->lineEdit()->text().isEmpty());
    auto* palette = window.find<ui::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);

    QTest::keyClicks(palette->searchField()->lineEdit(), QStringLiteral("111 22"));
    window.settle();
    const auto& rows = palette->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, QStringLiteral("Sipariş #K-101 · Şükrü Işık"));
    EXPECT_EQ(rows[1].label, QStringLiteral("Şükrü Işık için kurye çağır"));

    // While the palette is open the shell's own keys do not fire.
    press(palette->searchField()->lineEdit(), Qt::Key_F1);
    EXPECT_EQ(shell->side(), ShellSide::paket);

    // Escape closes without running anything.
    press(palette->searchField()->lineEdit(), Qt::Key_Escape);
    window.settle();
    EXPECT_EQ(window.find<ui::CommandPalette>(QStringLiteral("command-palette")), nullptr);
    delete shell;
}

TEST_F(DesktopShellTest, PalettePickRunsAfterClosing)
{
    signIn("OWNER");
    auto* shell = open(false);
    shell->openPalette();
    window.settle();
    auto* palette = window.find<ui::CommandPalette>(QStringLiteral("command-palette"));
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->searchField()->lineEdit(), QStringLiteral("salon'a gec"));
    ASSERT_EQ(palette->rows().size(), 1u);
    press(palette->searchField()->lineEdit(), Qt::Key_Return);
    window.settle();
    EXPECT_EQ(shell->side(), ShellSide::salon);
    EXPECT_EQ(window.find<ui::CommandPalette>(QStringLiteral("command-palette")), nullptr);
    delete shell;
}

TEST_F(DesktopShellTest, ShortcutKeys)
{
    signIn("OWNER");
    auto* shell = open(false);
    QWidget* target = shell->pageOf(shell->side());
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
    const int refreshes = cloud.count("GET", "/auth/me");
    press(shell->pageOf(shell->side()), Qt::Key_F5, Qt::ShiftModifier);
    window.settle();
    EXPECT_EQ(cloud.count("GET", "/auth/me"), refreshes);
    press(shell->pageOf(shell->side()), Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return cloud.count("GET", "/auth/me") > refreshes; }));

    // Ctrl+N is taken but does nothing while the workspace is not online.
    shell->workspace().dispose();
    press(shell->pageOf(shell->side()), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(shell->selected(), D::customers);

    // Ctrl+J opens the messages panel on the paket side, Escape closes it and stores the choice.
    press(shell->pageOf(shell->side()), Qt::Key_J, Qt::ControlModifier);
    window.settle();
    EXPECT_TRUE(shell->messagesOpen());
    EXPECT_NE(window.find<QWidget>(QStringLiteral("messages-side-panel")), nullptr);
    press(shell->pageOf(shell->side()), Qt::Key_Escape);
    window.settle();
    EXPECT_FALSE(shell->messagesOpen());
    EXPECT_FALSE(prefs.value(QStringLiteral("shell.messages.open")).toBool());
    delete shell;
}

TEST_F(DesktopShellTest, OneSidedUsersLeaveSideKeysToTheFocusedControl)
{
    signIn("WAITER");
    auto* shell = open(false);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    EXPECT_FALSE(shell->onKey(f2));
    // Three pages in the rail: Ctrl+5 is not taken.
    QKeyEvent ctrl5(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier, QStringLiteral("5"));
    EXPECT_FALSE(shell->onKey(ctrl5));
    // Key repeat is not taken, nor Escape without a panel.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QString(), true);
    EXPECT_FALSE(shell->onKey(repeat));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(shell->onKey(escape));
    delete shell;
}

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
    line->clearFocus();
    shell->setFocus();
    window.settle();
    QKeyEvent question(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"));
    EXPECT_TRUE(shell->onKey(question));
    window.settle();
    EXPECT_NE(window.find<QWidget>(QStringLiteral("shortcut-help")), nullptr);
    delete shell;
}

TEST_F(DesktopShellTest, SignOutAsksOnceAndLeavesNothingOfTheOldShellRunning)
{
    cloud.onJson("POST", "/auth/logout", wrap(Json::object()));
    signIn("OWNER");
    auto* shell = open();
    ASSERT_TRUE(waitUntil([&] { return shell->workspace().live(); }));
    AnsweringDialogs dialogs(true);
    shell->logout();
    shell->logout(); // a second press while the first runs opens nothing more
    ASSERT_TRUE(waitUntil([&] { return !cloud.api->session().has_value(); }));
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("Divavuda oturumunuz bu cihazda kapatılacak."));
    EXPECT_FALSE(dialogs.asked[0].danger);
    EXPECT_TRUE(waitUntil([&] { return !shell->signingOut(); }));

    // The root view replaces the shell when the session ends.
    delete shell;
    window.settle();
    EXPECT_EQ(clock.pendingCalls(), 0u);
    const int before = cloud.count("GET", "/auth/me");
    clock.advance(5 * 60 * 1000);
    window.settle(5);
    EXPECT_EQ(cloud.count("GET", "/auth/me"), before);
    EXPECT_TRUE(events->waitForConnections(1));
}

TEST_F(DesktopShellTest, OfflineSignOutWarnsAndDecliningKeepsTheSession)
{
    signIn("OWNER");
    auto* shell = open(false);
    AnsweringDialogs dialogs(false);
    runTask(shell->signOut());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.asked[0].danger);
    EXPECT_EQ(dialogs.asked[0].body,
              QStringLiteral("İnternet yokken çıkış yaparsanız internet gelene kadar bu cihazda kimse giriş yapamaz."));
    EXPECT_TRUE(cloud.api->session().has_value());
    EXPECT_FALSE(shell->signingOut());
    delete shell;
}

TEST_F(DesktopShellTest, CompactLayoutBottomBarAndMoreSheet)
{
    signIn("DELIVERY_DESK");
    ui::DesktopShell::Options options = shellOptions(false);
    options.compact = true;
    auto* shell = new ui::DesktopShell(*cloud.api, prefs, options);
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
    QTest::mouseClick(item, Qt::LeftButton);
    window.settle();
    EXPECT_EQ(shell->selected(), D::integrations);
    EXPECT_TRUE(window.find<QAbstractButton>(QStringLiteral("nav-more"))->isChecked());
    delete shell;
}

TEST_F(DesktopShellTest, RemovedAndPassiveRestaurantsReplaceTheRightPages)
{
    signIn("OWNER");
    cloud.onJson("GET", "/restaurants", wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "SUSPENDED"}}})));
    auto* shell = open(false);
    runTask(shell->workspace().refresh());
    window.settle();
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
    const QPoint centre = salonSegment->mapTo(window.root.get(), QPoint(6, salonSegment->height() / 2));
    EXPECT_EQ(salon.pixelColor(centre * salon.devicePixelRatio()), QColor(0x0B, 0x7A, 0x57));
    const QByteArray dir = qgetenv("VELMORA_SHELL_SHOTS");
    if (!dir.isEmpty()) {
        paket.save(QString::fromLocal8Bit(dir) + QStringLiteral("/shell-paket.png"));
        salon.save(QString::fromLocal8Bit(dir) + QStringLiteral("/shell-salon.png"));
    }
    delete shell;
}
