// The staff page: the list as the cloud keeps it, who may change whom, the row actions with
// their questions, `expectedUpdatedAt` and its 409, the add and edit form, realtime reloads and
// the hub's devices.

#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/staff/staff_rules.h"
#include "features/staff/staff_form.h"
#include "features/staff/staff_screen.h"
#include "net/http_client.h"
#include "pos/client/hub_api.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include "workspace_page_fixture.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace testing_support;
using features::staff::StaffScreen;

namespace {

// Builds one staff record in the JSON shape the fake cloud lists. Each record starts with the same
// `updatedAt`, so a test can write the expected `expectedUpdatedAt` as a literal and see a change
// as a newer stamp. Without `stations` the record carries an empty array.
Json member(const std::string& id, const std::string& name, const std::string& email, const std::string& role, const std::string& status,
            Json stations = Json::array())
{
    return {{"id", id},
            {"email", email},
            {"fullName", name},
            {"restaurantStaffRole", role},
            {"kitchenStationIds", stations},
            {"status", status},
            {"updatedAt", "2025-03-01T10:00:00.000Z"}};
}

/// Answers the kit's questions as the test says, and remembers them.
class StaffPage : public WorkspacePageTest {
protected:
    // Tests edit these records by position, so their order matters: index 2 is m-3, 3 is m-4, 4 is
    // m-5 and 6 is m-7. m-6 is archived and does not appear on the page. Since it stands after
    // m-5, positions 0 to 4 are the same in the model's list.
    void SetUp() override
    {
        members = Json::array({
            member("user-1", "Ayşe Sahip", "sahip@kofte.com", "OWNER", "ACTIVE"),
            member("m-2", "Mehmet Müdür", "mudur@kofte.com", "MANAGER", "ACTIVE"),
            member("m-3", "Gül Garson", "gul@kofte.com", "WAITER", "ACTIVE"),
            member("m-4", "Kemal Mutfak", "kemal@kofte.com", "KITCHEN", "SUSPENDED", Json::array({"station-hot", "station-gone"})),
            member("m-5", "", "yeni@kofte.com", "CASHIER", "PENDING"),
            member("m-6", "Eski Çalışan", "eski@kofte.com", "VIEWER", "ARCHIVED"),
            member("m-7", "Mine Müdür", "mine@kofte.com", "MANAGER", "ACTIVE"),
        });
        // The answer is built from `members` at the moment of each request. A test therefore
        // changes the list under the lock and causes a reload, without registering the route
        // again.
        cloud.on("GET", "/restaurants/rest-1/staff", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(members));
        });
        events = cloud.server.stream("/v1/realtime/events");
    }

    // Brings the page up in a fixed order: session and cloud answers first, then the workspace,
    // the window and the screen. Routes a test needs during loading have to be registered before
    // this call. Without `access` no scope is placed on the page, and the default session then
    // acts as the owner. `live` is passed on to the workspace and is needed only for realtime
    // events.
    void open(std::optional<core::StaffAccess> access = std::nullopt, const SessionFields& session = {}, QSize size = {1200, 800}, bool live = false)
    {
        cloud.signIn(FakeCloud::session(session));
        cloud.serveQuietRestaurant();
        // The stations are deliberately out of order: Bar has sortOrder 2 and comes before Sıcak
        // Mutfak with 1, so a sorted result proves that the model sorts. station-old is inactive,
        // and station-gone, which m-4 carries, is not listed here, so its name cannot be found.
        cloud.onJson("GET", "/pos/restaurants/rest-1/config",
                     wrap({{"stations", Json::array({{{"id", "station-bar"}, {"name", "Bar"}, {"sortOrder", 2}, {"active", true}},
                                                     {{"id", "station-hot"}, {"name", "Sıcak Mutfak"}, {"sortOrder", 1}, {"active", true}},
                                                     {{"id", "station-old"}, {"name", "Eski Tezgâh"}, {"sortOrder", 3}, {"active", false}}})}}));
        startWorkspace(live);
        // A failed ASSERT inside a helper returns only from that helper. The check stops here
        // instead of building a window on a workspace that did not start.
        if (HasFatalFailure())
            return;
        openWindow(size);
        // The scope goes on the page before the screen is created and added, so the screen meets
        // the restricted rights from its first build and not as a later change.
        if (access)
            new ui::StaffAccessScope(page, *access);
        screen = new StaffScreen(*workspace);
        page->layout()->addWidget(screen);
        // The list arrives asynchronously and `staff()` stays empty until then. Waiting here lets
        // the tests look for rows straight after open().
        ASSERT_TRUE(waitUntil([this] { return screen->model()->staff().has_value(); }));
        settle();
    }

    /// Chooses a row's menu entry as the user does: opens the menu and triggers the entry.
    void choose(const QString& memberId, const QString& action)
    {
        // The button is found by the member's id. qobject_cast gives null both for a row without a
        // menu and for another widget type, so choosing on a locked or busy row fails here with
        // the id in the message.
        auto* menuButton = qobject_cast<ui::RowMenuButton*>(shown(QStringLiteral("staff-actions-") + memberId));
        ASSERT_NE(menuButton, nullptr) << memberId.toStdString();
        QMenu* menu = menuButton->openMenu();
        ASSERT_NE(menu, nullptr);
        auto* entry = menu->findChild<QWidgetAction*>(QStringLiteral("staff-action-") + action + QStringLiteral("-action"));
        ASSERT_NE(entry, nullptr) << action.toStdString();
        // The entry is looked up first and the menu closed before the trigger, so whatever the
        // action opens, a question or an editor, does not come up beneath an open popup.
        menu->close();
        entry->trigger();
        settle();
    }

    // Returns the action names in menu order, so a comparison with a list checks order as well as
    // content. A row without a menu gives an empty list, not a failure.
    [[nodiscard]] QStringList actionsOf(const QString& memberId) const
    {
        auto* menuButton = qobject_cast<ui::RowMenuButton*>(shown(QStringLiteral("staff-actions-") + memberId));
        QStringList names;
        if (!menuButton)
            return names;
        QMenu* menu = menuButton->openMenu();
        // Strips the fixed ends of the object name. From "staff-action-suspend-action", chopped(7)
        // removes "-action" and mid(13) skips "staff-action-", which leaves "suspend". The two
        // numbers must follow any change in the naming that choose() also uses.
        for (QAction* action : menu->actions())
            names << action->objectName().chopped(7).mid(13);
        menu->close();
        return names;
    }

    /// The screen reaches `hub` as this computer ("this-pc") with its pairing token.
    void reachHub(const FakeHttpServer& hub)
    {
        // The fake hub runs inside the test process. A proxy set in the environment must not get
        // between the client and it, or the result would depend on the machine.
        net::HttpClientOptions clientOptions;
        clientOptions.useEnvironmentProxy = false;
        auto hubApi = std::make_shared<const pos::client::HubApi>(hub.baseUrl(), std::make_shared<net::HttpClient>(clientOptions),
                                                                  QStringLiteral("this-pc"), QStringLiteral("token-1"));
        // The lambda holds its own shared pointer, so the hub client lives as long as the model
        // keeps the source. hubChanged() follows because the model has to be told that the source
        // now gives a different answer.
        screen->model()->setHubSource([hubApi] { return features::staff::StaffHub {pos::client::PosConnectionState::hub, hubApi}; });
        screen->model()->hubChanged();
    }

    // Takes the last visible id as the current toast. With no toast it returns an empty string,
    // which a test can use to check that nothing was announced.
    [[nodiscard]] QString toastText() const
    {
        const auto ids = toasts->visibleIds();
        return ids.empty() ? QString() : toasts->cardOf(ids.back())->text();
    }

    // Each kit widget keeps its words behind its own accessor, so the types are tried in turn. Any
    // other widget answers with its tooltip. A key that is not shown gives an empty string,
    // because qobject_cast accepts null and the last line checks for it.
    [[nodiscard]] QString text(const QString& key) const
    {
        QWidget* widget = shown(key);
        if (auto* elided = qobject_cast<ui::ElidedLabel*>(widget))
            return elided->text();
        if (auto* wrapped = qobject_cast<ui::WrappedText*>(widget))
            return wrapped->text();
        if (auto* pill = qobject_cast<ui::StatusPill*>(widget))
            return pill->label();
        return widget ? widget->toolTip() : QString();
    }

    TestClock clock;
    // Guards `members`: the fake cloud's handlers run on another thread while the test body edits
    // the records. Handlers and test bodies both take it before touching them.
    std::mutex mutex;
    Json members;
    // Null until open() has run. Adding the screen to the page's layout makes it a child of the
    // page, so this pointer only observes and must not be deleted.
    StaffScreen* screen = nullptr;
};

} // namespace

// Covers the owner's view of each status. Seven records are served and one is archived, so the
// heading must count six. A count taken from the raw answer would say seven.
TEST_F(StaffPage, ListsTheStaffWithoutRemovedMembers)
{
    open();
    EXPECT_NE(shown("staff-table"), nullptr);
    for (const char* id : {"user-1", "m-2", "m-3", "m-4", "m-5", "m-7"})
        EXPECT_NE(shown(QStringLiteral("staff-row-") + id), nullptr) << id;
    EXPECT_EQ(shown("staff-row-m-6"), nullptr) << "archived members never appear";
    auto* heading = window->findChild<ui::ElidedLabel*>(QStringLiteral("page-heading-subtitle"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("6 kişi"));
    // m-4 has two station ids. station-hot is in the configuration and shows its name, while
    // station-gone is not and shows the text for an unknown station instead of vanishing. m-3 has
    // none and shows a dash.
    EXPECT_EQ(text("staff-stations-m-4"), QStringLiteral("Sıcak Mutfak, Bilinmeyen istasyon"));
    EXPECT_EQ(text("staff-stations-m-3"), QStringLiteral("—"));
    EXPECT_EQ(text("staff-status-m-3"), QStringLiteral("Aktif"));
    EXPECT_EQ(text("staff-status-m-4"), QStringLiteral("Askıda"));
    EXPECT_EQ(text("staff-status-m-5"), QStringLiteral("Davet bekliyor"));
    EXPECT_EQ(text("staff-help"), QStringLiteral("Personel, Velmora Divavuda'a kendi e-postasıyla girer. Uygulamanın eski sürümleri yalnız "
                                                 "sahip hesabıyla çalışır."));
    // The owner row (the signed-in user's own) is locked; the others offer their actions.
    EXPECT_EQ(text("staff-readonly-user-1"), QStringLiteral("Sahip hesabı buradan değiştirilemez."));
    // The offered actions follow the status: an active member can be suspended, a suspended one
    // activated. A pending one has only the invitation to resend or the removal, with no edit.
    EXPECT_EQ(actionsOf("m-3"), (QStringList {"edit", "suspend", "remove"}));
    EXPECT_EQ(actionsOf("m-4"), (QStringList {"edit", "activate", "remove"}));
    EXPECT_EQ(actionsOf("m-5"), (QStringList {"resend", "remove"}));
    EXPECT_EQ(actionsOf("m-2"), (QStringList {"edit", "suspend", "remove"})) << "an owner manages managers";
    EXPECT_NE(shown("staff-tab-devices"), nullptr) << "owners administer the hub";
    // A review image of the page.
    EXPECT_TRUE(window->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-staff.png"))));
}

TEST_F(StaffPage, ManagerSeesLocksThatSayWhy)
{
    SessionFields self;
    // Signing in as m-2 separates two reasons for a lock. m-2 is locked as the user's own account,
    // and m-7, with the same role, is locked because only the owner may change a manager. The
    // owner's row has its own text as well.
    self.userId = "m-2";
    open(core::StaffAccess(core::RestaurantStaffRole::manager), self);
    EXPECT_EQ(text("staff-readonly-user-1"), QStringLiteral("Sahip hesabı buradan değiştirilemez."));
    EXPECT_EQ(text("staff-readonly-m-2"), QStringLiteral("Kendi hesabınızı buradan değiştiremezsiniz."));
    EXPECT_EQ(text("staff-readonly-m-7"), QStringLiteral("Bu kişiyi yalnız restoran sahibi değiştirebilir."));
    EXPECT_NE(shown("staff-actions-m-3"), nullptr);
    // Relies on the name being the first elided label in the row. A label placed before it would
    // make this check read the wrong text.
    auto* name = qobject_cast<ui::ElidedLabel*>(shown("staff-row-m-2")->findChildren<ui::ElidedLabel*>().front());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Mehmet Müdür (siz)"));
}

// Restricts only what can be done, not what can be seen: the waiter still gets all six rows, but
// no row menu, no add button and no devices tab.
TEST_F(StaffPage, MemberWithoutManageableRolesOnlyReads)
{
    open(core::StaffAccess(core::RestaurantStaffRole::waiter));
    EXPECT_EQ(shown("staff-add"), nullptr);
    EXPECT_EQ(shown("staff-tab-devices"), nullptr);
    for (const char* id : {"user-1", "m-2", "m-3", "m-4", "m-5", "m-7"}) {
        EXPECT_NE(shown(QStringLiteral("staff-row-") + id), nullptr) << id;
        EXPECT_EQ(shown(QStringLiteral("staff-actions-") + id), nullptr) << id;
    }
}

TEST_F(StaffPage, SuspendingSendsExpectedUpdatedAtAndAConflictReloads)
{
    // Stands in for the question dialogs from here on, recording each in `asked`. Its answer is
    // yes unless the test sets `answer` to false, so choosing "suspend" goes straight on to the
    // request.
    AnsweringDialogs dialogs;
    // The fake cloud answers on its own thread, possibly after this body: the handlers own the list.
    auto patches = std::make_shared<std::vector<std::string>>();
    cloud.on("PATCH", "/restaurants/rest-1/staff/m-3", [this, patches](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        patches->push_back(request.body);
        // Someone else changed the member in the meantime.
        members[2]["updatedAt"] = "2025-03-02T08:00:00.000Z";
        // The error body goes out without wrap(), unlike the successful answers. Its `message` is
        // the text the toast is expected to show word for word.
        return FakeResponse::json(
            {{"statusCode", 409}, {"code", "STAFF_VERSION_CONFLICT"}, {"message", "Personel bilgileri başka bir yerde değişti. Yenileyin."}}, 409);
    });
    open();
    // Counted after open() has loaded the list, so the later comparison with `loads + 1` measures
    // only the reload that the conflict causes.
    const int loads = cloud.count("GET", "/restaurants/rest-1/staff");
    choose("m-3", "suspend");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Gül Garson askıya alınsın mı?"));
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("Askıya alınan personel giriş yapamaz ve açık oturumları kapanır. İstediğiniz zaman "
                                                    "yeniden etkinleştirebilirsiniz."));
    EXPECT_EQ(dialogs.asked[0].action, QStringLiteral("Askıya al"));
    EXPECT_TRUE(dialogs.asked[0].danger);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Personel bilgileri başka bir yerde değişti. Yenileyin."); }));
    ASSERT_EQ(patches->size(), 1u);
    // The request repeats the member's other fields and changes only the status. It carries the
    // stamp of the list the user was looking at, although the handler has already moved the record
    // on. m-3 has no stations, so `kitchenStationIds` is left out.
    EXPECT_EQ(patches->at(0), R"({"fullName":"Gül Garson","email":"gul@kofte.com","restaurantStaffRole":"WAITER","status":"SUSPENDED",)"
                              R"("expectedUpdatedAt":"2025-03-01T10:00:00.000Z"})");
    const auto sent = cloud.requests("PATCH", "/restaurants/rest-1/staff/m-3");
    EXPECT_FALSE(sent[0].header("Idempotency-Key").empty());
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/staff") == loads + 1; })) << "the 409 reloads the list";
    ASSERT_TRUE(waitUntil([&] { return shown("staff-actions-m-3") != nullptr; })) << "the row is usable again";
    auto toastIds = toasts->visibleIds();
    EXPECT_EQ(toasts->cardOf(toastIds.back())->icon(), ui::toneIcon(ui::StatusTone::danger));

    // The retry carries the newer updatedAt of the reload.
    cloud.on("PATCH", "/restaurants/rest-1/staff/m-3", [this, patches](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        patches->push_back(request.body);
        members[2]["status"] = "SUSPENDED";
        return FakeResponse::json(wrap(members[2]));
    });
    // The request count rises when the GET arrives, which is before the model has taken in the
    // answer. Choosing again before the new stamp is in the model would send the old one and spoil
    // the check below.
    ASSERT_TRUE(waitUntil([&] { return screen->model()->staff()->at(2).updatedAt == QStringLiteral("2025-03-02T08:00:00.000Z"); }));
    settle();
    choose("m-3", "suspend");
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Gül Garson askıya alındı."); }));
    ASSERT_EQ(patches->size(), 2u);
    EXPECT_NE(patches->at(1).find(R"("expectedUpdatedAt":"2025-03-02T08:00:00.000Z")"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return text("staff-status-m-3") == QStringLiteral("Askıda"); }));
}

// Puts a declined question and an action without one in the same test. With `answer` false, an
// unexpected question on activating would also be declined and the PATCH for m-4 would not go out.
TEST_F(StaffPage, DeclinedQuestionSendsNothingAndActivatingAsksNothing)
{
    AnsweringDialogs dialogs;
    dialogs.answer = false;
    cloud.on("PATCH", "/restaurants/rest-1/staff/m-4", [&](const RecordedRequest&) {
        std::lock_guard lock(mutex);
        members[3]["status"] = "ACTIVE";
        return FakeResponse::json(wrap(members[3]));
    });
    open();
    choose("m-3", "suspend");
    settle();
    // A count of zero means something only after a stray request has had time to arrive. Settling
    // and passing the marker come first for that reason.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PATCH", "/restaurants/rest-1/staff/m-3"), 0);

    choose("m-4", "activate");
    // The one question is the declined suspension from above, so the count must still be 1 after
    // activating.
    EXPECT_EQ(dialogs.asked.size(), 1u) << "activating asks nothing";
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Kemal Mutfak yeniden etkin."); }));
    const auto sent = cloud.requests("PATCH", "/restaurants/rest-1/staff/m-4");
    ASSERT_EQ(sent.size(), 1u);
    // station-gone is sent back although the configuration does not know it. Activating changes
    // the status alone and must not drop a station that this client cannot name.
    EXPECT_EQ(sent[0].body,
              R"({"fullName":"Kemal Mutfak","email":"kemal@kofte.com","restaurantStaffRole":"KITCHEN",)"
              R"("kitchenStationIds":["station-hot","station-gone"],"status":"ACTIVE","expectedUpdatedAt":"2025-03-01T10:00:00.000Z"})");
}

TEST_F(StaffPage, RemovingNeedsAReasonAndCancellingSendsNothing)
{
    // The record is marked as archived and stays in the answer. That the row disappears afterwards
    // is therefore the work of the page's own filter, as with m-6.
    cloud.on("POST", "/restaurants/rest-1/staff/m-3/remove", [&](const RecordedRequest&) {
        std::lock_guard lock(mutex);
        members[2]["status"] = "ARCHIVED";
        return FakeResponse::json(wrap({{"removed", true}}));
    });
    open();
    choose("m-3", "remove");
    ASSERT_NE(shown("staff-remove"), nullptr);
    auto* title = window->findChild<QLabel*>(QStringLiteral("dialog-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Gül Garson hesabı kaldırılsın mı?"));
    // Trimmed, the text has two characters and the rule asks for three. The spaces around it show
    // that the length is taken after trimming, since the raw text has four.
    type("staff-remove-reason", " ab ");
    press("staff-remove-confirm");
    ASSERT_NE(shown("staff-remove"), nullptr) << "two letters are not a reason";
    press("staff-remove-cancel");
    ASSERT_TRUE(waitUntil([&] { return shown("staff-remove") == nullptr; }));
    settle();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/staff/m-3/remove"), 0);

    // The removal is started again from the menu after the cancel, so it also shows that the row
    // stays usable. The reason is typed with spaces on both sides and is expected without them in
    // the request.
    choose("m-3", "remove");
    type("staff-remove-reason", "  işten ayrıldı  ");
    press("staff-remove-confirm");
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Gül Garson hesabı kaldırıldı."); }));
    const auto sent = cloud.requests("POST", "/restaurants/rest-1/staff/m-3/remove");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"expectedUpdatedAt":"2025-03-01T10:00:00.000Z","reason":"işten ayrıldı"})");
    ASSERT_TRUE(waitUntil([&] { return shown("staff-row-m-3") == nullptr; })) << "the removed member leaves the list";
}

TEST_F(StaffPage, QuickSecondChoiceSendsOneRequestWhileTheRowWaits)
{
    // The gate holds the server's answer back, which keeps the request running for as long as the
    // test needs to look at the waiting row. The handler has its own copy, so it stays valid on
    // the server's thread.
    auto gate = cloud.server.gate();
    cloud.on("POST", "/restaurants/rest-1/staff/m-5/invitation", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap({{"id", "m-5"}}));
    });
    open();
    choose("m-5", "resend");
    // Waits for the request itself, not for an answer, because the gate is still closed. The
    // server sees the full path with "/v1", which the `cloud` helpers leave out.
    ASSERT_TRUE(cloud.server.waitForRequests("POST", "/v1/restaurants/rest-1/staff/m-5/invitation", 1));
    EXPECT_EQ(shown("staff-actions-m-5"), nullptr);
    EXPECT_NE(shown("staff-busy-m-5"), nullptr) << "the menu turns into a loader";
    // A second request for the same member is refused while the first runs.
    screen->runAction(screen->model()->staff()->at(4), features::staff::StaffAction::resend);
    settle();
    EXPECT_NE(shown("staff-actions-m-3"), nullptr) << "other members stay usable";
    // Only now can the request finish. The toast and the returned menu prove that it did, and the
    // count after them must still be one although the action was started twice.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Davet e-postası yeniden gönderildi: yeni@kofte.com"); }));
    ASSERT_TRUE(waitUntil([&] { return shown("staff-actions-m-5") != nullptr; }));
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/staff/m-5/invitation"), 1);
}

// Runs with `live` set, as the reload has to come from the event stream. m-8 is added before
// anything is sent, so the reload finds it.
TEST_F(StaffPage, StaffUpdatedEventReloadsTheListAndOtherEventsDoNot)
{
    open(std::nullopt, {}, {1200, 800}, true);
    const int loads = cloud.count("GET", "/restaurants/rest-1/staff");
    {
        std::lock_guard lock(mutex);
        members.push_back(member("m-8", "Nur Yeni", "nur@kofte.com", "VIEWER", "ACTIVE"));
    }
    // The unrelated event goes first. By the time the staff event has brought m-8 onto the page, a
    // reload wrongly caused by the order event would show up as `loads + 2`.
    events->send(R"({"id":"e-1","type":"order.status.updated","payload":{}})", {}, "1");
    events->send(R"({"id":"e-2","type":"restaurant.staff.updated","payload":{"staffId":"m-8"}})", {}, "2");
    ASSERT_TRUE(waitUntil([&] { return shown("staff-row-m-8") != nullptr; }));
    EXPECT_EQ(cloud.count("GET", "/restaurants/rest-1/staff"), loads + 1) << "only the staff event reloads";
}

TEST_F(StaffPage, AReloadedListKeepsTheRowsTheirMenusAndTheFocus)
{
    open();
    // A QPointer turns null when its widget is destroyed. Comparing against it later tells a row
    // that was kept from one that was deleted and built again.
    const QPointer<QWidget> garson = shown("staff-row-m-3");
    const QPointer<QWidget> mine = shown("staff-row-m-7");
    auto* menu = qobject_cast<ui::RowMenuButton*>(shown("staff-actions-m-3"));
    ASSERT_TRUE(garson && mine && menu);
    const QPointer<QWidget> menuButton = menu->button();
    menuButton->setFocus();
    ASSERT_TRUE(waitUntil([&] { return menuButton->hasFocus(); }));

    // Gül's name changes, Mine leaves the list and Nur comes after the manager.
    {
        std::lock_guard lock(mutex);
        members[2]["fullName"] = "Gül Garson Yılmaz";
        members[2]["updatedAt"] = "2025-03-02T10:00:00.000Z";
        // Order matters for the positions. Index 6 is m-7 only before the insertion; with m-8
        // already at 2, the same index would be m-6. After both steps m-8 stands between m-2 and
        // m-3.
        members.erase(members.begin() + 6);
        members.insert(members.begin() + 2, member("m-8", "Nur Yeni", "nur@kofte.com", "VIEWER", "ACTIVE"));
    }
    screen->model()->load();
    ASSERT_TRUE(waitUntil([&] { return shown("staff-row-m-8") != nullptr; }));
    settle();

    EXPECT_EQ(shown("staff-row-m-3"), garson.data()) << "the row is kept";
    // Checked before the pointers are used again: if the reload had replaced the row or its
    // button, they would be null and the lines below would crash instead of failing.
    ASSERT_TRUE(garson && menuButton);
    EXPECT_TRUE(garson->accessibleName().startsWith(QStringLiteral("Gül Garson Yılmaz, "))) << garson->accessibleName().toStdString();
    EXPECT_EQ(menu->button(), menuButton.data()) << "the menu is kept while the member's actions stay";
    EXPECT_EQ(menuButton->accessibleName(), QStringLiteral("İşlemler: Gül Garson Yılmaz"));
    EXPECT_TRUE(menuButton->hasFocus());
    // The row may already be deleted or only hidden while it waits for deletion. Either one counts
    // as gone, so the test does not depend on when the deletion runs.
    EXPECT_TRUE(!mine || !mine->isVisible()) << "the row of a member who left goes";
    QWidget* nur = shown("staff-row-m-8");
    EXPECT_LT(shown("staff-row-m-2")->y(), nur->y());
    EXPECT_LT(nur->y(), garson->y()) << "the new member's row stands in its place";
    EXPECT_EQ(actionsOf("m-3"), (QStringList {"edit", "suspend", "remove"}));
}

TEST_F(StaffPage, AddingWithAnInvitationSendsNoPassword)
{
    // Adds the new member to the served list as well as answering the request, so the reload after
    // saving can show the row for m-9.
    cloud.on("POST", "/restaurants/rest-1/staff", [&](const RecordedRequest&) {
        std::lock_guard lock(mutex);
        members.push_back(member("m-9", "Ali Veli", "ali@kofte.com", "WAITER", "PENDING"));
        return FakeResponse::json(wrap(members.back()));
    });
    open();
    press("staff-add");
    ASSERT_NE(shown("staff-editor"), nullptr);
    EXPECT_EQ(shown("staff-password"), nullptr) << "the invitation needs no password";
    auto* save = qobject_cast<ui::AppButton*>(shown("staff-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->label(), QStringLiteral("Davet gönder"));
    auto* role = window->findChild<QComboBox*>(QStringLiteral("staff-role"));
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->currentText(), QStringLiteral("Garson")) << "waiter first when offered";
    EXPECT_EQ(role->count(), 6) << "an owner gives every role but owner";
    // Name and address are typed with surrounding spaces, and the address with capitals. The body
    // is expected with both trimmed and the address in lower case. It has neither a password nor
    // stations.
    type("staff-name", " Ali Veli ");
    type("staff-email", " Ali@Kofte.com ");
    press("staff-save");
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Davet e-postası gönderildi: ali@kofte.com"); }));
    const auto sent = cloud.requests("POST", "/restaurants/rest-1/staff");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"fullName":"Ali Veli","email":"ali@kofte.com","restaurantStaffRole":"WAITER"})");
    ASSERT_TRUE(waitUntil([&] { return shown("staff-editor") == nullptr; })) << "the dialog closes after saving";
    ASSERT_TRUE(waitUntil([&] { return shown("staff-row-m-9") != nullptr; }));
}

// Goes through two refusals. The first comes from the form and sends nothing; the second is the
// server's 409, whose message has to appear in the form while what the user typed stays there.
TEST_F(StaffPage, FailedSaveStaysInTheFormWithTheServersText)
{
    cloud.onJson("POST", "/restaurants/rest-1/staff", {{"message", "Bu e-posta adresi zaten kayıtlı."}}, 409);
    open();
    press("staff-add");
    window->findChild<QRadioButton*>(QStringLiteral("staff-method-password"))->click();
    settle();
    ASSERT_NE(shown("staff-password"), nullptr);
    // The button's words follow the chosen method: with a password the member is saved at once, so
    // it no longer speaks of sending an invitation.
    EXPECT_EQ(qobject_cast<ui::AppButton*>(shown("staff-save"))->label(), QStringLiteral("Kaydet"));
    type("staff-name", "Ali Veli");
    type("staff-email", "ali@kofte.com");
    type("staff-password", "1234567");
    type("staff-password-repeat", "1234567");
    press("staff-save");
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/staff"), 0) << "seven characters are refused";
    // type() replaces the field's content. The body further down holds only the new password,
    // without the seven digits typed earlier, and the repetition is not sent.
    type("staff-password", "gizli-parola");
    type("staff-password-repeat", "gizli-parola");
    press("staff-save");
    ASSERT_TRUE(waitUntil([&] { return shown("staff-form-error") != nullptr; }));
    EXPECT_EQ(qobject_cast<ui::InlineBanner*>(shown("staff-form-error"))->text(), QStringLiteral("Bu e-posta adresi zaten kayıtlı."));
    EXPECT_NE(shown("staff-editor"), nullptr);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("staff-name"))->text(), QStringLiteral("Ali Veli"));
    const auto sent = cloud.requests("POST", "/restaurants/rest-1/staff");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"fullName":"Ali Veli","email":"ali@kofte.com","restaurantStaffRole":"WAITER","password":"gizli-parola"})");
    EXPECT_EQ(toastText(), QString()) << "a failed save has no toast of its own";
}

// No hub source is set at first, so the tab explains why it is empty. The add button and the table
// belong to the staff tab and must be gone while this one is open.
TEST_F(StaffPage, DevicesTabWithoutAHubSaysSo)
{
    open();
    press("staff-tab-devices");
    auto* offline = qobject_cast<ui::EmptyState*>(shown("staff-devices-offline"));
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->title(), QStringLiteral("Cihazlar yalnız ana bilgisayara bağlıyken görünür."));
    EXPECT_EQ(shown("staff-add"), nullptr);
    EXPECT_EQ(shown("staff-table"), nullptr);
    // While the hub is being searched for there is no client, so the source gives a null pointer
    // with that state. The page has to choose its text by the state, without needing a client.
    screen->model()->setHubSource([] { return features::staff::StaffHub {pos::client::PosConnectionState::discovering, nullptr}; });
    screen->model()->hubChanged();
    settle();
    EXPECT_EQ(qobject_cast<ui::EmptyState*>(shown("staff-devices-offline"))->title(), QStringLiteral("Ana bilgisayar aranıyor…"));
}

TEST_F(StaffPage, DevicesLoadOnceTheHubIsThereAndRevokedOnesSortLast)
{
    AnsweringDialogs dialogs;
    FakeHttpServer hub;
    // The answer lists the revoked device first and the newest last, the exact reverse of what is
    // expected on the page. Showing the devices in the order received could not pass.
    hub.onJson("GET", "/hub/v1/devices",
               Json::array({{{"id", "d-1"},
                             {"deviceId", "old-tablet"},
                             {"deviceName", "Eski tablet"},
                             {"platform", "android"},
                             {"createdAt", "2025-01-01T09:00:00Z"},
                             {"lastSeenAt", "2025-03-04T09:00:00Z"},
                             {"revokedAt", "2025-03-04T10:00:00Z"}},
                            {{"id", "d-2"},
                             {"deviceId", "this-pc"},
                             {"deviceName", "Kasa"},
                             {"fullName", "Ayşe Sahip"},
                             {"platform", "windows"},
                             {"createdAt", "2025-01-02T09:00:00Z"},
                             {"lastSeenAt", "2025-03-05T06:30:00Z"}},
                            {{"id", "d-3"}, {"deviceId", "phone"}, {"deviceName", ""}, {"platform", "ios"}, {"createdAt", "2025-03-05T07:00:00Z"}}}));
    hub.on("POST", "/hub/v1/devices/d-3/revoke", [](const RecordedRequest&) { return FakeResponse::json(Json::object()); });
    open();
    press("staff-tab-devices");
    // The hub is connected only after the tab was opened, so the list has to load because of the
    // hub's change and not because the tab was chosen.
    reachHub(hub);
    ASSERT_TRUE(waitUntil([&] { return shown("device-d-2") != nullptr; })) << "the list loads once the hub is reachable";
    const auto devices = *screen->model()->devices();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].id, QStringLiteral("d-3"));
    EXPECT_EQ(devices[1].id, QStringLiteral("d-2"));
    EXPECT_EQ(devices[2].id, QStringLiteral("d-1")) << "revoked after every active device";
    // A device counts as the user's own when its `deviceId` equals the one the hub client was
    // given. reachHub() uses "this-pc", which is d-2.
    EXPECT_NE(shown("device-own-d-2"), nullptr);
    EXPECT_EQ(shown("device-own-d-3"), nullptr);
    EXPECT_NE(shown("device-revoked-d-1"), nullptr);
    EXPECT_EQ(shown("device-revoke-d-1"), nullptr);
    // The hub reports 06:30 UTC and the card shows 09:30, so the time is converted to a zone three
    // hours ahead. d-3 has no `lastSeenAt` and gets a text instead of a date.
    EXPECT_EQ(text("device-seen-d-2"), QStringLiteral("Son görülme: 05 Mar 2025 · 09:30"));
    EXPECT_EQ(text("device-seen-d-3"), QStringLiteral("Henüz görülmedi"));

    press("device-revoke-d-3");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // d-3 has an empty device name, so the question and the toast use "Bu cihaz" in its place.
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Bu cihaz cihazının bağlantısı kesilsin mi?"));
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("Kullanıcı bu cihazda ana bilgisayara yeniden bağlanmak için internetle tekrar giriş yapmalı."));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Bu cihaz cihazının bağlantısı kesildi."); }));
    // One read is the first load and the other follows the disconnect. The fake answer is the same
    // both times, so only the number of requests shows that the list was read again.
    ASSERT_TRUE(waitUntil([&] { return hub.count("GET", "/hub/v1/devices") == 2; })) << "the list is read again";
    EXPECT_EQ(hub.requests("POST", "/hub/v1/devices/d-3/revoke")[0].header("Authorization"), "Bearer token-1");

    // The next question is declined, as only its wording matters. d-2 has a name, yet the question
    // must speak of this device and not use that name.
    dialogs.answer = false;
    // The list read again is shown before its rows can be pressed (the request arriving is not enough).
    ASSERT_TRUE(waitUntil([&] { return shown("device-revoke-d-2") != nullptr; }));
    press("device-revoke-d-2");
    EXPECT_EQ(dialogs.asked.back().title, QStringLiteral("Bu cihazın bağlantısı kesilsin mi?")) << "the own device is named so";
}

// The device cards are kept by device: a disconnect and the list read after it change the
// disconnected card in place and leave every other card (and its button) as it was; the tabs
// are the same widgets after a tab is chosen.
TEST_F(StaffPage, ADisconnectKeepsTheDeviceCardsAndChangesOnlyTheDisconnectedOne)
{
    AnsweringDialogs dialogs;
    // Read by the server's threads: it outlives the server.
    std::atomic<bool> revoked = false;
    FakeHttpServer hub;
    // Builds the answer anew for each request. Before the disconnect the phone has no `revokedAt`;
    // the read that follows it carries one, so the page sees the change as it would from a real
    // hub.
    const auto devices = [&revoked] {
        Json phone = {
            {"id", "d-3"}, {"deviceId", "phone"}, {"deviceName", "Garson telefonu"}, {"platform", "ios"}, {"createdAt", "2025-03-05T07:00:00Z"}};
        if (revoked)
            phone["revokedAt"] = "2025-03-05T08:00:00Z";
        return Json::array({{{"id", "d-2"},
                             {"deviceId", "this-pc"},
                             {"deviceName", "Kasa"},
                             {"fullName", "Ayşe Sahip"},
                             {"platform", "windows"},
                             {"createdAt", "2025-01-02T09:00:00Z"},
                             {"lastSeenAt", "2025-03-05T06:30:00Z"}},
                            phone});
    };
    hub.on("GET", "/hub/v1/devices", [devices](const RecordedRequest&) { return FakeResponse::json(devices()); });
    hub.on("POST", "/hub/v1/devices/d-3/revoke", [&revoked](const RecordedRequest&) {
        revoked = true;
        return FakeResponse::json(Json::object());
    });
    open();
    const QPointer<ui::FilterTabs> tabs = window->findChild<ui::FilterTabs*>();
    ASSERT_FALSE(tabs.isNull());
    press("staff-tab-devices");
    EXPECT_EQ(window->findChild<ui::FilterTabs*>(), tabs.data()) << "choosing a tab keeps the tabs";
    reachHub(hub);
    ASSERT_TRUE(waitUntil([&] { return shown("device-d-3") != nullptr; }));
    // Both cards and the other device's button are remembered before the disconnect. If the list
    // were rebuilt after the second read, the pointers would be null or differ from what is shown.
    const QPointer<QWidget> kasa = shown("device-d-2");
    const QPointer<QWidget> kasaRevoke = shown("device-revoke-d-2");
    const QPointer<QWidget> phone = shown("device-d-3");
    ASSERT_FALSE(kasa.isNull());
    ASSERT_FALSE(kasaRevoke.isNull());

    press("device-revoke-d-3");
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return shown("device-revoked-d-3") != nullptr;
    }));
    EXPECT_EQ(shown("device-d-3"), phone.data()) << "the disconnected device keeps its card";
    // The card stays the same widget, but its button has to go, since a revoked device cannot be
    // disconnected again.
    EXPECT_EQ(shown("device-revoke-d-3"), nullptr);
    EXPECT_EQ(shown("device-d-2"), kasa.data());
    EXPECT_EQ(shown("device-revoke-d-2"), kasaRevoke.data());
    // Guards against the other device's button staying disabled once the disconnect of d-3 is
    // over.
    EXPECT_TRUE(kasaRevoke->isEnabled());
    EXPECT_NE(shown("device-own-d-2"), nullptr);
    EXPECT_EQ(text("device-seen-d-2"), QStringLiteral("Son görülme: 05 Mar 2025 · 09:30"));
}

TEST_F(StaffPage, CompactLayoutEditsInPlaceOfTheCards)
{
    // Set before open() so that the page is built in the compact layout from the start. The
    // override belongs to the whole process and not to the fixture, which is why it is taken back
    // at the end.
    ui::setLayoutOverrideText(QStringLiteral("compact"));
    open(std::nullopt, {}, {420, 800});
    EXPECT_NE(shown("staff-compact"), nullptr);
    EXPECT_NE(shown("staff-card-m-3"), nullptr);
    EXPECT_EQ(shown("staff-table"), nullptr);
    // The cards put the role in front of the stations. In the table the same key holds only the
    // stations.
    EXPECT_EQ(text("staff-stations-m-4"), QStringLiteral("Mutfak · Sıcak Mutfak, Bilinmeyen istasyon"));
    choose("m-3", "edit");
    ASSERT_NE(shown("staff-inline-editor"), nullptr);
    // While the editor is open it stands where the member's card was. Closing it must bring the
    // card back.
    EXPECT_EQ(shown("staff-card-m-3"), nullptr);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("staff-name"))->text(), QStringLiteral("Gül Garson"));
    EXPECT_EQ(screen->model()->stations().front().id, QStringLiteral("station-hot")) << "stations sorted by their order";
    press("staff-editor-close");
    EXPECT_EQ(shown("staff-inline-editor"), nullptr);
    EXPECT_NE(shown("staff-card-m-3"), nullptr);
    ui::setLayoutOverrideText(QString());
}

// The form alone: roles, stations and their limits.

namespace {

// Shows a StaffForm in a bare window, without a cloud, workspace or page. Whatever the form would
// save ends up in `drafts`, so an empty vector after submit() means that the form refused.
struct FormHost {
    explicit FormHost(std::optional<pos::RestaurantStaffMember> member, std::vector<core::RestaurantStaffRole> roles, QList<pos::PosStation> stations)
    {
        ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(false));
        // The callback holds the host's address, so a host has to stay where it was created while
        // its form is in use. Adding the form to the layout makes it a child of `window`, which
        // deletes it.
        form = new features::staff::StaffForm(
            std::move(member), std::move(roles), std::move(stations),
            [this](features::staff::StaffDraft draft) { return record(this, std::move(draft)); }, [] {});
        window.setLayout(new QVBoxLayout());
        window.layout()->addWidget(form);
        window.resize(520, 800);
        window.show();
    }
    // A separate static coroutine, called by the lambda, because parameters are copied into the
    // coroutine's frame while the captures of a lambda live only as long as the lambda. It records
    // the draft and ends at once, so saving succeeds.
    static QCoro::Task<void> record(FormHost* host, features::staff::StaffDraft draft)
    {
        host->drafts.push_back(std::move(draft));
        co_return;
    }
    // An absent banner and a hidden one both give an empty string. isVisibleTo() asks about
    // visibility within the window, so the answer does not depend on whether the window itself is
    // on screen.
    [[nodiscard]] QString banner() const
    {
        auto* error = window.findChild<ui::InlineBanner*>(QStringLiteral("staff-form-error"));
        return error && error->isVisibleTo(&window) ? error->text() : QString();
    }
    QWidget window;
    features::staff::StaffForm* form;
    std::vector<features::staff::StaffDraft> drafts;
};

pos::PosStation station(const QString& id, bool active = true)
{
    pos::PosStation s;
    s.id = id;
    s.name = QStringLiteral("İstasyon ") + id;
    s.active = active;
    return s;
}

// Name, address and status are valid throughout, so only the role and the stations under test can
// make the form refuse.
pos::RestaurantStaffMember staffMember(core::RestaurantStaffRole role, QStringList stations)
{
    pos::RestaurantStaffMember m;
    m.id = QStringLiteral("m-1");
    m.fullName = QStringLiteral("Kemal Usta");
    m.email = QStringLiteral("kemal@kofte.com");
    m.restaurantStaffRole = role;
    m.kitchenStationIds = std::move(stations);
    m.status = pos::RestaurantStaffStatus::active;
    m.updatedAt = QStringLiteral("2025-03-01T10:00:00.000Z");
    return m;
}

} // namespace

TEST(StaffFormStations, TheLimitOfEightCountsOnlyForTheKitchenRole)
{
    // Nine stations are one more than the limit of eight, and the same nine ids are chosen in both
    // cases. Only the role differs.
    QList<pos::PosStation> nine;
    QStringList ids;
    for (int i = 1; i <= 9; ++i) {
        nine.append(station(QString::number(i)));
        ids << QString::number(i);
    }
    using core::RestaurantStaffRole;
    {
        // A waiter who once was a kitchen member still carries nine stations: they limit nothing.
        FormHost host(staffMember(RestaurantStaffRole::waiter, ids), {RestaurantStaffRole::waiter, RestaurantStaffRole::kitchen}, nine);
        host.form->submit();
        // Lets a save that the form has started run to its end before the drafts are counted.
        QApplication::processEvents();
        EXPECT_EQ(host.banner(), QString());
        ASSERT_EQ(host.drafts.size(), 1u);
        // The nine old stations neither block the save nor go with it: the draft for a waiter
        // leaves them out.
        EXPECT_TRUE(host.drafts[0].kitchenStationIds.isEmpty());
    }
    {
        FormHost host(staffMember(RestaurantStaffRole::kitchen, ids), {RestaurantStaffRole::kitchen}, nine);
        host.form->submit();
        EXPECT_EQ(host.banner(), QStringLiteral("En fazla 8 istasyon seçilebilir."));
        EXPECT_TRUE(host.drafts.empty());
        // Taking away one of nine leaves eight, the highest number allowed. The pair of submits
        // therefore checks both sides of the limit on the same form.
        host.form->toggleStation(QStringLiteral("9"), false);
        host.form->submit();
        QApplication::processEvents();
        ASSERT_EQ(host.drafts.size(), 1u) << "eight pass";
        EXPECT_EQ(host.drafts[0].kitchenStationIds.size(), 8);
    }
    // The second argument is the number of stations that exist and the third the number chosen.
    // Twelve chosen are no problem for a cashier. For the kitchen, none chosen is refused when
    // three exist but accepted when there are none to choose from.
    EXPECT_EQ(domain::staffStationsProblem(RestaurantStaffRole::cashier, 3, 12), std::nullopt);
    EXPECT_EQ(domain::staffStationsProblem(RestaurantStaffRole::kitchen, 3, 0),
              std::optional<QString>(QStringLiteral("Mutfak personeli için en az bir istasyon seçin.")));
    EXPECT_EQ(domain::staffStationsProblem(RestaurantStaffRole::kitchen, 0, 0), std::nullopt) << "no stations defined at all";
}

TEST(StaffFormStations, InactiveStationsShowOnlyWhileChosen)
{
    using core::RestaurantStaffRole;
    // Three cases in one list: "hot" is active, "old" is inactive but still chosen by the member,
    // and "closed" is inactive and not chosen. Only the last must have no chip.
    FormHost host(staffMember(RestaurantStaffRole::kitchen, {QStringLiteral("old")}), {RestaurantStaffRole::kitchen},
                  {station(QStringLiteral("hot")), station(QStringLiteral("old"), false), station(QStringLiteral("closed"), false)});
    auto* old = host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-old"));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->text(), QStringLiteral("İstasyon old (kapalı)"));
    EXPECT_TRUE(old->isChecked());
    EXPECT_EQ(host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-closed")), nullptr);
    old->click();
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater(). Without sending these events explicitly, a
    // chip already given up could still be found as a child of the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-old")), nullptr) << "un-chosen, it disappears";
    host.form->submit();
    // With "old" gone nothing is chosen any more, while "hot" is still on offer, so the rule for
    // at least one station applies.
    EXPECT_EQ(host.banner(), QStringLiteral("Mutfak personeli için en az bir istasyon seçin."));
}

TEST(StaffFormStations, ChoosingAStationKeepsEveryChipAndTheFocus)
{
    using core::RestaurantStaffRole;
    FormHost host(staffMember(RestaurantStaffRole::kitchen, {QStringLiteral("hot")}), {RestaurantStaffRole::kitchen},
                  {station(QStringLiteral("hot")), station(QStringLiteral("bar")), station(QStringLiteral("grill"))});
    const QPointer<QAbstractButton> hot = host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-hot"));
    const QPointer<QAbstractButton> bar = host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-bar"));
    const QPointer<QAbstractButton> grill = host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-grill"));
    ASSERT_TRUE(hot && bar && grill);
    // Keyboard focus needs an active window. Without this the wait for the focus below could run
    // out.
    host.window.activateWindow();
    bar->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == bar.data(); }));
    bar->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Pending deletions have been carried out by now, so a chip that was replaced would be null
    // here even if a new one with the same name had taken its place.
    for (const QPointer<QAbstractButton>& chip : {hot, bar, grill})
        ASSERT_TRUE(chip) << "every chip stays";
    EXPECT_EQ(host.window.findChild<QAbstractButton*>(QStringLiteral("staff-station-bar")), bar.data());
    EXPECT_TRUE(hot->isChecked());
    EXPECT_TRUE(bar->isChecked());
    EXPECT_FALSE(grill->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), bar.data()) << "the chip pressed keeps the focus";
}

TEST(StaffFormRoles, RoleListsAndPasswordsFollowTheRules)
{
    using core::RestaurantStaffRole;
    {
        FormHost host(std::nullopt, {}, {});
        EXPECT_FALSE(host.form->role()) << "no role offered, none chosen";
        // Name and address are filled in correctly so that the missing role is the only thing left
        // for the form to refuse.
        host.window.findChild<QLineEdit*>(QStringLiteral("staff-name"))->setText(QStringLiteral("Ali Veli"));
        host.window.findChild<QLineEdit*>(QStringLiteral("staff-email"))->setText(QStringLiteral("ali@kofte.com"));
        host.form->submit();
        EXPECT_EQ(host.banner(), QStringLiteral("Bir rol seçin."));
        EXPECT_TRUE(host.drafts.empty());
    }
    {
        FormHost host(std::nullopt, {RestaurantStaffRole::cashier, RestaurantStaffRole::viewer}, {});
        EXPECT_EQ(host.form->role(), RestaurantStaffRole::cashier) << "without waiter the first role";
    }
    {
        // Editing: an empty pair of password fields keeps the old password; the repetition alone asks for one.
        FormHost host(staffMember(RestaurantStaffRole::viewer, {}), {RestaurantStaffRole::viewer}, {});
        auto* repeat = host.window.findChild<QLineEdit*>(QStringLiteral("staff-password-repeat"));
        ASSERT_NE(repeat, nullptr);
        repeat->setText(QStringLiteral("gizli-parola"));
        host.form->submit();
        QApplication::processEvents();
        // The member's other fields are valid, so the lone repetition is what stops the save. Once
        // it is cleared the same form passes, and the draft has no password at all, which is not
        // the same as an empty one.
        EXPECT_TRUE(host.drafts.empty());
        repeat->clear();
        host.form->submit();
        QApplication::processEvents();
        ASSERT_EQ(host.drafts.size(), 1u);
        EXPECT_FALSE(host.drafts[0].password);
    }
    // The member's present role is put in front when the offered roles do not include it.
    // Otherwise the form could not show the role the member has now.
    EXPECT_EQ(domain::staffFormRoles({RestaurantStaffRole::cashier, RestaurantStaffRole::waiter}, RestaurantStaffRole::manager),
              (std::vector<RestaurantStaffRole> {RestaurantStaffRole::manager, RestaurantStaffRole::cashier, RestaurantStaffRole::waiter}));
    // Length is measured after trimming: " A " has three characters but counts as one, below the
    // minimum of two, while "Al" just meets it.
    EXPECT_EQ(domain::staffNameError(" A "), std::optional<QString>(QStringLiteral("Ad soyad en az 2 karakter olmalı.")));
    EXPECT_FALSE(domain::staffNameError("Al"));
    EXPECT_EQ(domain::staffEmailError("ali@kofte"), std::optional<QString>(QStringLiteral("Geçerli bir e-posta girin.")));
    // Same rule as in the removal dialog: six characters with the spaces, two without them, and
    // three are needed.
    EXPECT_EQ(domain::staffRemovalReasonError("  ab  "), std::optional<QString>(QStringLiteral("Nedeni en az 3 karakterle yazın.")));
}
