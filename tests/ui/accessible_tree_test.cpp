// What a screen reader meets on the delivery side, read from the accessible tree as the AT-SPI
// bridge reads it: every interactive control of each page has a name, controls repeated once per
// row carry the row they act on, and a modal dialog leaves nothing under it to reach or press.

#include "shell/desktop_shell.h"

#include "base/async.h"
#include "base/preferences.h"
#include "domain/invite_links.h"
#include "domain/shell_destinations.h"
#include "features/signin/signin_view.h"
#include "support/recording_spooler.h"
#include "support/accessible_tree.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/utf8.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A product as the cloud lists it. The id returns in the widget keys the tests look up, so "adana"
// is found under product-edit-adana; the price is in kuruş, 32000 being 320 TL.
Json product(const std::string& id, const std::string& name, bool active)
{
    return {{"id", id},         {"restaurantId", "rest-1"}, {"name", name}, {"category", "Kebaplar"}, {"priceKurus", 32000},
            {"active", active}, {"updatedAt", "u-" + id}};
}

Json member(const std::string& id, const std::string& name, const std::string& role)
{
    return {{"id", id},
            {"email", id + "@kofte.com"},
            {"fullName", name},
            {"restaurantStaffRole", role},
            {"kitchenStationIds", Json::array()},
            {"status", "ACTIVE"},
            {"updatedAt", "2025-03-01T10:00:00.000Z"}};
}

// Asks for confirmation over `context` and stores the answer in `out`, which stays empty until the
// dialog is answered; a test can therefore poll it. `out` is written after the coroutine resumes,
// so it must outlive the dialog. The title and body are locals of the coroutine and last while it
// is suspended.
QCoro::Task<void> askOver(QWidget* context, std::optional<bool>* out)
{
    const QString title = q("Emin misiniz?");
    const QString body = q("Bir soru.");
    auto asking = ui::confirm(context, title, body);
    *out = co_await std::move(asking);
}

// Sets up a restaurant owner signed in to a fake cloud with three products and three staff
// members, and a recording spooler in place of real printers. The routes are registered in SetUp,
// before a test calls open(), so the shell finds its data from its first request.
class AccessibleTree : public testing::Test {
protected:
    void SetUp() override
    {
        spooler = testing_support::RecordingSpooler::install();
        // The receipt settings test waits for a printer list of more than two entries, a limit
        // that depends on there being two printers here.
        spooler->printers = {{q("Kasa"), q("EPSON TM-T20")}, {q("Mutfak"), q("Local Raw Printer")}};
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        // Returns the same user as the session, so both agree on the OWNER role.
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        const Json products = Json::array(
            {product("adana", "Adana Kebap", true), product("urfa", "Urfa Kebap", false), product("ayran", "Ayran", true)});
        // The handler runs after SetUp has returned, so it captures the products by value. The
        // total is taken from the list, and all three fit within the one page of 200.
        cloud.on("GET", "/restaurants/rest-1/products", [products](const RecordedRequest&) {
            return FakeResponse::json(wrap({{"items", products}, {"total", products.size()}, {"offset", 0}, {"limit", 200}}));
        });
        cloud.onJson("GET", "/restaurants/rest-1/staff",
                     wrap(Json::array(
                         {member("user-1", "Ayşe Sahip", "OWNER"), member("m-2", "Gül Garson", "WAITER"), member("m-3", "Cem Kasa", "CASHIER")})));
        events = cloud.server.stream("/v1/realtime/events");
    }

    // Runs even when an ASSERT ended the test early, so the recording spooler does not carry over
    // into the next test.
    void TearDown() override { platform::setSpoolerFactory({}); }

    // Opens the shell in the fixture's window as a desktop host. The tests delete the returned
    // shell themselves as their last step, while the cloud and the preferences it was given still
    // exist.
    shell::DesktopShell* open()
    {
        shell::DesktopShell::Options options = uitest::quietShellOptions();
        options.desktopHost = true;
        return uitest::openShell(*cloud.api, prefs, window, options);
    }

    // Members are destroyed in reverse order, so the window goes first and the cloud and
    // preferences behind its widgets go after it. Keep the window last when adding members.
    TestClock clock;
    std::shared_ptr<testing_support::RecordingSpooler::State> spooler;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1400, 900)};
};

} // namespace

// Walks seven destinations in one shell and reads the accessible tree of the whole window on each.
// A page that never loads or has problems is recorded with EXPECT, so the remaining pages are
// still checked and the output names each failing one.
TEST_F(AccessibleTree, EveryPageNamesItsControlsAndTheRowTheyActOn)
{
    struct Page {
        D destination;
        /// A control that shows once the page has its content.
        const char* loadedKey;
        // Beginnings of the keys of controls that repeat once per row: "product-edit-" stands for
        // product-edit-adana, product-edit-urfa and so on. The check receives them for the page;
        // an empty list means the page has no such controls to declare.
        QStringList rowKeyPrefixes;
    };
    const Page pages[] = {
        {D::orders, "search-input", {}},
        {D::menu, "product-active-adana", {q("product-active-"), q("product-edit-")}},
        {D::staff, "staff-row-m-2", {q("staff-actions-")}},
        {D::integrations, "marketplaces-list", {q("connect-"), q("connection-add-")}},
        {D::messages, "messages-tab-1", {}},
        {D::statement, "statement-sales", {}},
        {D::settings, "settings-row-receipt", {}},
    };
    shell::DesktopShell* shell = open();
    for (const Page& page : pages) {
        const QString name = domain::destinationName(page.destination);
        runTask(shell->go(page.destination));
        window.settle();
        // Without this wait the tree could be read before the page's content has arrived, and a
        // page with few controls would pass for the wrong reason.
        EXPECT_TRUE(waitUntil([&] { return testing_support::shownAnywhere(q(page.loadedKey)) != nullptr; })) << name.toStdString();
        // Content may have arrived during the wait, after the first settle, so the window settles
        // again before the tree is read.
        window.settle();
        AccessibleCheck check;
        check.rowKeyPrefixes = page.rowKeyPrefixes;
        const QStringList problems = accessibleProblems(window.root.get(), check);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n  " << problems.join(q("\n  ")).toStdString();
    }
    delete shell;
}

// Covers two forms that the page walk does not open: the receipt settings and the editor of one
// product. The first must be closed before the second is reached through the menu page.
TEST_F(AccessibleTree, TheReceiptSettingsAndTheProductFormNameEveryControl)
{
    shell::DesktopShell* shell = open();
    runTask(shell->go(D::settings));
    window.settle();
    uitest::click(window.root->findChild<QWidget*>(q("settings-row-receipt")));
    // The form can be on screen before its printers are listed, so the wait is for a filled list:
    // the two printers from SetUp and at least one more entry.
    ASSERT_TRUE(waitUntil([&] {
        auto* combo = qobject_cast<QComboBox*>(testing_support::shownAnywhere(q("receipt-printer")));
        return combo && combo->count() > 2;
    }));
    window.settle();
    QWidget* receipt = testing_support::shownAnywhere(q("receipt-settings-form"));
    ASSERT_NE(receipt, nullptr);
    // Checks the top-level window that holds the form, so controls around the form are included.
    QStringList problems = accessibleProblems(receipt->window());
    EXPECT_TRUE(problems.isEmpty()) << "receipt settings:\n  " << problems.join(q("\n  ")).toStdString();
    for (const char* key : {"receipt-auto-print", "receipt-extend", "receipt-show-timing", "receipt-show-distance"}) {
        QWidget* toggle = testing_support::shownAnywhere(q(key));
        ASSERT_NE(toggle, nullptr) << key;
        // Reads the name through the accessible interface, as a screen reader gets it. That name
        // may come from the widget's own text, so the widget's accessibleName property could be
        // empty and the name still be right.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(access, nullptr) << key;
        EXPECT_FALSE(access->text(QAccessible::Name).isEmpty()) << key;
    }
    // Leaves the receipt form before moving on, so that it does not lie over the menu page.
    ui::enclosingRoute(receipt)->close();
    window.settle();

    runTask(shell->go(D::menu));
    ASSERT_TRUE(waitUntil([&] { return testing_support::shownAnywhere(q("product-edit-adana")) != nullptr; }));
    // The name joins the action with its row: without the product, the edit buttons of three rows
    // would all be read out alike. The inactive product is checked as well, on its sale switch.
    EXPECT_EQ(testing_support::shownAnywhere(q("product-edit-adana"))->accessibleName(), q("Düzenle: Adana Kebap"));
    EXPECT_EQ(testing_support::shownAnywhere(q("product-active-urfa"))->accessibleName(), q("Satışta: Urfa Kebap"));
    uitest::click(testing_support::shownAnywhere(q("product-edit-adana")));
    // The price field appearing is the sign that the editor has opened.
    ASSERT_TRUE(waitUntil([&] { return testing_support::shownAnywhere(q("field-priceKurus")) != nullptr; }));
    window.settle();
    problems = accessibleProblems(window.root.get());
    EXPECT_TRUE(problems.isEmpty()) << "product form:\n  " << problems.join(q("\n  ")).toStdString();
    // The six fields of the form, each by the caption a sighted user reads above it.
    const std::pair<const char*, const char*> fields[] = {
        {"field-name", "Ürün Adı"},
        {"field-category", "Kategori"},
        {"field-description", "Açıklama"},
        {"field-priceKurus", "Fiyat (TL)"},
        {"field-prepBase", "Hazırlık süresi (dk)"},
        {"field-prepExtra", "Ek adet süresi (sn)"},
    };
    for (const auto& [key, label] : fields) {
        QWidget* field = testing_support::shownAnywhere(q(key));
        ASSERT_NE(field, nullptr) << key;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), q(label)) << key;
    }
    delete shell;
}

// Follows one button of the menu page through three states: pressable at first, out of reach while
// a confirmation lies over it, and pressable again once the dialog is dismissed.
TEST_F(AccessibleTree, AModalDialogLeavesNothingUnderItToReachOrPress)
{
    shell::DesktopShell* shell = open();
    runTask(shell->go(D::menu));
    ASSERT_TRUE(waitUntil([&] { return testing_support::shownAnywhere(q("product-active-adana")) != nullptr; }));
    window.settle();
    auto* behind = qobject_cast<QAbstractButton*>(testing_support::shownAnywhere(q("product-active-adana")));
    ASSERT_NE(behind, nullptr);
    const QString behindName = behind->accessibleName();
    // The starting point: the button is listed before the dialog opens, so its absence later is
    // due to the dialog and not to a wrong name.
    ASSERT_TRUE(pressableControls(window.root.get()).contains(behindName));

    std::optional<bool> answer;
    // Started without waiting for it, because the click that answers the dialog comes later in
    // this same test; waiting here would never end. The test continues once the dialog is on
    // screen.
    core::fireAndForget(askOver(behind, &answer));
    ASSERT_TRUE(waitUntil([&] { return testing_support::shownAnywhere(q("confirm-dialog")) != nullptr; }));
    window.settle();
    const QStringList pressable = pressableControls(window.root.get());
    EXPECT_FALSE(pressable.contains(behindName)) << "the page under the dialog is not pressable";
    EXPECT_TRUE(pressable.contains(q("Onayla"))) << pressable.join(q(", ")).toStdString();
    // Pressed over the bus anyway (a tool that kept the object), it does nothing.
    const bool before = behind->isChecked();
    QAccessible::queryAccessibleInterface(behind)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QAccessible::queryAccessibleInterface(behind)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(behind->isChecked(), before);

    uitest::click(testing_support::shownAnywhere(q("confirm-cancel")));
    // Waits only for an answer to have been stored; which one it was is not checked. It also
    // ensures the coroutine no longer needs `answer` when the test ends.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    window.settle();
    EXPECT_TRUE(pressableControls(window.root.get()).contains(behindName)) << "the page comes back when the dialog goes";
    EXPECT_TRUE(behind->isEnabled());
    delete shell;
}

// Needs no fixture, as nobody is signed in. The window is declared after the cloud and the invite
// links, so it is destroyed before them and the view does not outlive what it was given.
TEST(AccessibleSignIn, TheSignInFormNamesItsFields)
{
    testing_support::FakeCloud cloud;
    domain::InviteLinks links;
    uitest::Window window {QSize(1000, 800)};
    auto* view = new features::signin::LoginView(*cloud.api, std::nullopt, links);
    // Adding the view to the layout makes the page its parent, so the test does not delete it.
    window.page->layout()->addWidget(view);
    window.settle();
    const QStringList problems = accessibleProblems(window.root.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(q("\n  ")).toStdString();
    EXPECT_EQ(window.root->findChild<QLineEdit*>(q("login-email"))->accessibleName(), q("E-posta"));
    EXPECT_EQ(window.root->findChild<QLineEdit*>(q("login-password"))->accessibleName(), q("Parola"));
}
