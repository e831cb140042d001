// The announcement popup over the shell's pages: the newest unread announcement, "Tamam" that
// hides it at once and marks it read at the cloud (failures ignored), the center line, and the
// popup's place in the shell.

#include "shell/broadcast_popup.h"

#include "base/preferences.h"
#include "cloud/workspace.h"
#include "shell/desktop_shell.h"
#include "ui/buttons.h"
#include "ui/text.h"

#include "support/app_window.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_workspace.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include <mutex>

using namespace testing_support;

namespace {

// Builds an announcement as the cloud would send it, unread because readAt is null. The keys of
// extra are written last, so they add to the defaults or replace them: a readAt with a time turns
// it into a read one, and a body key swaps the generated body for the test's own.
Json announcement(const std::string& id, const std::string& title, const std::string& publishedAt, Json extra = Json::object())
{
    Json a = {{"id", id}, {"title", title}, {"body", "Ayrıntılar: " + title}, {"publishedAt", publishedAt}, {"readAt", nullptr}};
    for (const auto& [key, value] : extra.items())
        a[key] = value;
    return a;
}

class BroadcastPopupTest : public testing::Test {
protected:
    // The ids must agree across the answers: /auth/me names rest-1 and center-1, and /restaurants
    // and /centers serve exactly those. Registering a route again replaces its answer, which the
    // tests use to change the restaurant's status or the center's name before the next refresh.
    void SetUp() override
    {
        uitest::ensureTheme();
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me",
                     wrap({{"id", "user-1"},
                           {"role", "RESTAURANT_STAFF"},
                           {"restaurantId", "rest-1"},
                           {"centerId", "center-1"},
                           {"restaurantStaffRole", "OWNER"}}));
        setRestaurantStatus("ACTIVE");
        setCenterName("Kadıköy  Takip");
        // The count is worked out from the list at request time, so a test changes broadcasts
        // alone and both routes stay in step. With the first test's three entries, one of which
        // has a readAt, it is 2. The lock keeps the list from being swapped while a server thread
        // reads it.
        cloud.on("GET", "/broadcast-notifications/unread-summary", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            int unread = 0;
            for (const Json& a : broadcasts)
                unread += a["readAt"].is_null() ? 1 : 0;
            return FakeResponse::json(wrap({{"unreadCount", unread}}));
        });
        // Read entries are served too, so leaving them out is up to the code under test. A POST
        // that marks one read does not change this list: the entry keeps coming back with a null
        // readAt.
        cloud.on("GET", "/broadcast-notifications", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(broadcasts));
        });
        events = cloud.server.stream("/v1/realtime/events");
    }

    // The area goes first because it owns the popup, which was built on the workspace and follows
    // its changes. Both are gone before the fake cloud is destroyed.
    void TearDown() override
    {
        area.reset();
        workspace.reset();
    }

    void setBroadcasts(Json list)
    {
        std::lock_guard lock(mutex);
        broadcasts = std::move(list);
    }

    void setRestaurantStatus(const std::string& status)
    {
        cloud.onJson("GET", "/restaurants",
                     wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", status}, {"name", "Köfte Evi"}}})));
    }

    // Takes Json and not a string, so that a test can serve a null name as well as an empty one.
    void setCenterName(const Json& name)
    {
        cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", name}, {"operationsSetupStatus", "COMPLETED"}}})));
    }

    /// A loaded workspace and a popup over a 900 × 600 page area.
    shell::BroadcastPopup* open(bool compact = false)
    {
        workspace = refreshedWorkspace(*cloud.api);
        runTask(workspace->refreshUnread());
        area = std::make_unique<QWidget>();
        area->resize(900, 600);
        // The area owns the popup, so the returned pointer is good until the area is replaced or
        // torn down. The lambda copies compact because the popup may ask for it after open() has
        // returned.
        auto* popup = new shell::BroadcastPopup(*workspace, area.get(), [compact] { return compact; });
        area->show();
        settle();
        return popup;
    }

    void settle() const { flushEvents(); }

    static QString shownId(const shell::BroadcastPopup* popup) { return popup->shown() ? popup->shown()->id : QString(); }

    template <typename T = QWidget>
    static T* visibleChild(const QWidget* root, const QString& key)
    {
        return shownIn<T>(root, key);
    }

    static QString centerLine(const shell::BroadcastPopup* popup)
    {
        auto* row = visibleChild<shell::CenterBrandRow>(popup, QStringLiteral("broadcast-popup-center"));
        return row ? row->name() : QStringLiteral("<none>");
    }

    TestClock clock;
    InstalledPreferences prefs;
    // What the fake cloud's threads read: declared before the cloud, so it outlives them.
    std::mutex mutex;
    Json broadcasts = Json::array();
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    std::unique_ptr<cloud::Workspace> workspace;
    std::unique_ptr<QWidget> area;
};

} // namespace

TEST_F(BroadcastPopupTest, TamamShowsTheNextAnnouncementAtOnceThenMarksTheFirstRead)
{
    // Listed out of order on purpose. b-read is the newest but already read, so b?1 of 5 March
    // comes first and b-old of 1 March is next in line.
    setBroadcasts(Json::array({
        announcement("b-old", "Eski duyuru", "2025-03-01T10:00:00Z"),
        announcement("b?1", "Bayram mesaisi", "2025-03-05T08:00:00Z", {{"centerName", "Moda Kurye Merkezi"}}),
        announcement("b-read", "Okunmuş", "2025-03-06T08:00:00Z", {{"readAt", "2025-03-06T09:00:00Z"}}),
    }));
    cloud.on("POST", "/broadcast-notifications/b?1/read", [](const RecordedRequest&) { return FakeResponse::json(wrap(Json::object())); });
    shell::BroadcastPopup* popup = open();

    // The newest unread one, under its own center's name, at the top centre of the area.
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(shownId(popup), QStringLiteral("b?1"));
    EXPECT_EQ(visibleChild<ui::WrappedText>(popup, QStringLiteral("broadcast-popup-title"))->text(), QStringLiteral("Bayram mesaisi"));
    EXPECT_EQ(visibleChild<QLabel>(popup, QStringLiteral("broadcast-popup-body"))->text(), QStringLiteral("Ayrıntılar: Bayram mesaisi"));
    EXPECT_EQ(centerLine(popup), QStringLiteral("Moda Kurye Merkezi"));
    EXPECT_EQ(popup->geometry().topLeft(), QPoint((900 - 560) / 2, 12));
    EXPECT_EQ(popup->width(), 560);

    auto* ok = visibleChild<ui::AppButton>(popup, QStringLiteral("broadcast-popup-ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->label(), QStringLiteral("Tamam"));
    // open() may already have caused such reads, so a new one is recognised by the count rising
    // above this value, taken before the click.
    const int unreadReadsBefore = cloud.count("GET", "/broadcast-notifications/unread-summary");
    uitest::click(ok);
    // Before any answer of the cloud: the next one is on screen.
    EXPECT_EQ(shownId(popup), QStringLiteral("b-old"));
    EXPECT_EQ(popup->dismissed(), (std::set<QString> {QStringLiteral("b?1")}));

    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/broadcast-notifications/b?1/read") == 1; }));
    const RecordedRequest read = cloud.requests("POST", "/broadcast-notifications/b?1/read").front();
    EXPECT_EQ(core::parseJson(read.body), Json::object());
    EXPECT_FALSE(read.header("Idempotency-Key").empty());
    // (Recorded paths are decoded: an id sent unencoded would have cut the path at "?".)
    // The unread list is read again afterwards.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/broadcast-notifications/unread-summary") > unreadReadsBefore; }));
    settle();
    // The list read again still holds b?1, unread and newer than b-old, because the fake cloud
    // does not record the POST. The popup's own dismissed set is what keeps it off the screen.
    EXPECT_EQ(shownId(popup), QStringLiteral("b-old"));

    // A second press acts on the next announcement; then nothing is left and nothing shows.
    uitest::click(visibleChild<ui::AppButton>(popup, QStringLiteral("broadcast-popup-ok")));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->shown());
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/broadcast-notifications/b-old/read") == 1; }));
}

// Hiding is local to the popup and does not wait for the request: a 500 on the read mark must not
// bring the announcement back, even after the unread list has been read again.
TEST_F(BroadcastPopupTest, FailedReadMarkIsIgnoredAndTheAnnouncementStaysHidden)
{
    setBroadcasts(Json::array({announcement("b1", "Duyuru", "2025-03-05T08:00:00Z")}));
    cloud.onJson("POST", "/broadcast-notifications/b1/read", {{"statusCode", 500}, {"code", "INTERNAL"}, {"message", "Hata"}}, 500);
    shell::BroadcastPopup* popup = open();
    ASSERT_EQ(shownId(popup), QStringLiteral("b1"));
    const int unreadReadsBefore = cloud.count("GET", "/broadcast-notifications/unread-summary");

    popup->acknowledge();
    EXPECT_FALSE(popup->isVisible());
    // At least one and not exactly one, so the check also holds if the failed request is sent
    // again.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/broadcast-notifications/b1/read") >= 1; }));
    // Whatever the outcome, the unread state is read again; the cloud still counts it unread.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/broadcast-notifications/unread-summary") > unreadReadsBefore; }));
    settle();
    // The workspace still holds b1 as unread, so the next check proves that the popup hides it by
    // its own memory and not because the list ran empty.
    EXPECT_EQ(workspace->unreadBroadcasts().size(), 1u);
    EXPECT_FALSE(popup->isVisible());

    // A new popup (a new shell) shows it again.
    auto* again = new shell::BroadcastPopup(*workspace, area.get());
    settle();
    EXPECT_EQ(shownId(again), QStringLiteral("b1"));
}

TEST_F(BroadcastPopupTest, CenterLineFallsBackToTheWorkspaceCenter)
{
    struct Case {
        Json centerName;
        Json announcementCenter;
        const char* shown;
    };
    // In the first row the announcement names no center, and the double space in the workspace
    // center's name is shown as one. In the second a name of three spaces counts as missing. In
    // the third both names are missing, so a fixed text stands in. In the fourth the
    // announcement's own name is enough although the center's is null.
    const Case cases[] = {
        {"Kadıköy  Takip", nullptr, "Kadıköy Takip"},
        {"Kadıköy Takip", "   ", "Kadıköy Takip"},
        {"", nullptr, "Takip merkezi"},
        {nullptr, "Moda", "Moda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centerName.dump() + " / " + c.announcementCenter.dump());
        setCenterName(c.centerName);
        Json extra = Json::object();
        if (!c.announcementCenter.is_null())
            extra["centerName"] = c.announcementCenter;
        setBroadcasts(Json::array({announcement("b1", "Duyuru", "2025-03-05T08:00:00Z", extra)}));
        shell::BroadcastPopup* popup = open();
        EXPECT_EQ(centerLine(popup), QString::fromUtf8(c.shown));
    }
}

TEST_F(BroadcastPopupTest, BodyIsSelectablePlainTextAndNothingShowsWithoutUnreadOrAccess)
{
    setBroadcasts(Json::array({announcement("b1", "<b>Kalın</b>", "2025-03-05T08:00:00Z", {{"body", "<i>uzun</i> metin"}})}));
    shell::BroadcastPopup* popup = open(true);
    auto* body = visibleChild<QLabel>(popup, QStringLiteral("broadcast-popup-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    EXPECT_TRUE(body->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(body->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_EQ(popup->geometry().top(), 8); // the compact layout's margin

    // A poll that brings the same announcement back keeps the very same body (and selection).
    body->setSelection(0, 4);
    runTask(workspace->refreshUnread());
    settle();
    EXPECT_EQ(visibleChild<QLabel>(popup, QStringLiteral("broadcast-popup-body")), body);
    // The first four characters are "<i>u": the tags count as ordinary characters, so the body is
    // shown literally and not as markup.
    EXPECT_EQ(body->selectedText(), QStringLiteral("<i>u"));

    // A passive restaurant shows no popup; nor does an empty unread list.
    setRestaurantStatus("SUSPENDED");
    runTask(workspace->refresh());
    settle();
    // With the access state known, the popup is hidden because of the restaurant's status and not
    // because nothing was loaded. b1 was not dismissed, so it returns once the status is active
    // again.
    ASSERT_TRUE(workspace->accessState());
    EXPECT_FALSE(popup->isVisible());
    setRestaurantStatus("ACTIVE");
    runTask(workspace->refresh());
    settle();
    EXPECT_TRUE(popup->isVisible());
    setBroadcasts(Json::array());
    runTask(workspace->refreshUnread());
    settle();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->shown());
}

TEST_F(BroadcastPopupTest, TheShellFloatsItOverItsPageArea)
{
    setBroadcasts(Json::array({announcement("b1", "Hoş geldiniz", "2025-03-05T08:00:00Z")}));
    uitest::Window window {QSize(1300, 800)};
    shell::DesktopShell::Options options;
    // The shell does not start its workspace itself; the two runTask calls below load it, so the
    // data is in before the popup is looked for.
    options.startWorkspace = false;
    options.workspace = testWorkspaceOptions();
    auto* shell = new shell::DesktopShell(*cloud.api, prefs, options);
    window.page->layout()->addWidget(shell);
    runTask(shell->workspace().refresh());
    runTask(shell->workspace().refreshUnread());
    window.settle();

    auto* popup = shell->findChild<shell::BroadcastPopup*>(QStringLiteral("broadcast-popup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parentWidget()->objectName(), QStringLiteral("shell-sides"));
    ASSERT_TRUE(popup->isVisibleTo(window.root.get()));
    EXPECT_EQ(shownId(popup), QStringLiteral("b1"));
    const QWidget* pages = popup->parentWidget();
    EXPECT_EQ(popup->geometry().top(), 12);
    EXPECT_EQ(popup->geometry().center().x(), pages->rect().center().x());
    // Above the page shown there.
    const QWidget* page = pages->childAt(popup->geometry().center());
    EXPECT_TRUE(page == popup || popup->isAncestorOf(page)) << (page ? page->objectName().toStdString() : "none");

    // Assistive tools reach it from the page area, by its title, and press its "Tamam".
    QAccessibleInterface* stack = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(pages));
    ASSERT_NE(stack, nullptr);
    QAccessibleInterface* floating = nullptr;
    for (int i = 0; i < stack->childCount(); ++i) {
        if (stack->child(i) && stack->child(i)->object() == popup)
            floating = stack->child(i);
    }
    ASSERT_NE(floating, nullptr) << "the popup is in the accessibility tree";
    EXPECT_EQ(stack->indexOfChild(floating), stack->childCount() - 1);
    EXPECT_EQ(floating->parent()->object(), pages);
    EXPECT_EQ(floating->text(QAccessible::Name), QStringLiteral("Hoş geldiniz"));
    // Searches depth first by role and name, passing over null children. It is a std::function and
    // not auto because the lambda calls itself through the captured reference.
    const std::function<QAccessibleInterface*(QAccessibleInterface*)> findOk = [&](QAccessibleInterface* node) -> QAccessibleInterface* {
        if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == QStringLiteral("Tamam"))
            return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = node->child(i) ? findOk(node->child(i)) : nullptr)
                return found;
        }
        return nullptr;
    };
    QAccessibleInterface* ok = findOk(floating);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(ok->actionInterface(), nullptr);
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The toolkit presses a button for assistive tools with an animated click.
    EXPECT_TRUE(waitUntil([&] {
        // The events are run on every try, since the animated click needs them to finish before
        // the popup can hide.
        window.settle(1);
        return !popup->isVisible();
    }));
    // Deleted while the window, the preferences and the fake cloud it was given still exist. Qt
    // takes a deleted widget out of its parent, so the window does not delete it again.
    delete shell;
}
