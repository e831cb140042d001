// The marketplace pages of the menu, the common settings and the schedule against a fake cloud:
// the menu panel's switches and price writes (with the own product's version conflict), the
// common products' folded search and status writes, the schedule's hours rows and the closure
// dialog's defaults and body on the test clock.

#include "base/api_exception.h"
#include "base/async.h"
#include "base/json.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "features/marketplaces/marketplace_common_page.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_menu_panel.h"
#include "features/marketplaces/marketplace_schedule_page.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include "support/answering_dialogs.h"
#include "support/app_window.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace testing_support;

namespace {

// Common prefix of the marketplace routes that the fake cloud answers. Tests append "/common",
// "/closures" or a connection id such as "/k1", so a handler and the count that checks it must be
// built from the same suffix to meet.
const std::string kSettings = "/integrations/restaurants/rest-1/marketplace-settings";

// Fixture that gives each test a fake cloud, an online workspace and a shown window with a
// navigator in it. A test registers its answers on `cloud`, builds a panel or page on
// `*workspace`, waits until the reading has arrived, then looks widgets up by key under `root`.
// Answers have to be registered before the page that reads them is built.
class MarketplacePagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        domain::MarketplaceContracts::load();
        applyTestTheme();
        // Session and default answers are in place before `refreshedWorkspace` below makes its
        // requests against the same cloud; the assertion at the end of the set-up depends on them.
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        // `root` is the one owner of the window. Everything created below with a plain `new` ends
        // up under it through Qt parenting, which is also why `find` can reach it. Deleting `root`
        // therefore leaves `navigator`, `pages` and `first` dangling.
        root = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new ui::Navigator();
        auto* toasts = new ui::ToastHost(navigator);
        layout->addWidget(toasts);
        pages = new features::marketplaces::MarketplacePages();
        first = new QWidget();
        // Gives the first page a layout, because tests hang their panel or page in with
        // `first->layout()->addWidget(...)`, which would dereference null otherwise.
        new QVBoxLayout(first);
        pages->setFirst(first);
        navigator->push(pages, {ui::RouteKind::page, QStringLiteral("marketplaces")});
        new ui::StaffAccessScope(root.get(), core::StaffAccess::owner());
        root->resize(1200, 900);
        // The window must be shown: `isVisible()` is true for a child only when its ancestors are
        // shown too, and `waitFor` and many checks ask for it. The size above matters as well,
        // since the closure dialog's test expects room for the whole form without scrolling.
        root->show();
        workspace = refreshedWorkspace(*cloud.api);
        // A fatal failure here skips the test body, so no test runs its checks against a workspace
        // that never came online.
        ASSERT_TRUE(workspace->online());
    }

    void TearDown() override
    {
        // Widgets go before the workspace they were built on. After `closePagesOn` the root is
        // already gone and this reset does nothing.
        root.reset();
        workspace.reset();
    }

    /// Closes the pages, then runs what they left waiting on `clock`, a clock of the test that
    /// goes before the fixture: nothing stays parked on it.
    void closePagesOn(TestClock& clock)
    {
        // The pages are destroyed first and the clock moves afterwards, so what wakes up finds
        // them closed. Call this as the last statement of a test: afterwards `root` is null and
        // `find` can no longer be used. It cannot wait for `TearDown`, because the test's local
        // clock is destroyed before that runs.
        root.reset();
        clock.advance(1000);
    }

    // Looks through the whole tree under `root` for an object with this name and type. It gives
    // null when there is none and does not ask whether the widget is visible, so a row that is
    // hidden but not yet deleted is still found.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return root->findChild<T*>(key);
    }

    // Polls `find` until the widget exists and is visible. The result is the last lookup, so null
    // means the key was not there when the wait ran out.
    template <typename T = QWidget>
    T* waitFor(const QString& key) const
    {
        T* found = nullptr;
        waitUntil([&] {
            found = find<T>(key);
            return found && found->isVisible();
        });
        return found;
    }

    // Lets queued events run so that layouts, rebuilt rows and deferred deletions catch up with
    // the data. Tests wait for the data first and settle second; looking at widgets straight after
    // a data change can show the state before it.
    void settle() const { flushEvents(5); }

    /// Moves the test clock on by the real time gone since the last call, never further: the
    /// schedule page polls on the clock while its reads run over loopback with their deadlines on
    /// the same clock, and a busy wait that moved the clock faster timed those reads out.
    void followRealTime(TestClock& clock)
    {
        // Starts counting at the first call, so the time a test spent on its preparation is not
        // pushed into the clock in one jump.
        if (!realTime.isValid())
            realTime.start();
        // `followed` is the number of milliseconds already handed to the clock, and only the
        // difference is added. A call at 40 ms moves the clock by 40, the next one at 55 ms by 15,
        // and a second call within the same millisecond by nothing.
        const qint64 elapsed = realTime.elapsed();
        if (elapsed > followed) {
            clock.advance(elapsed - followed);
            followed = elapsed;
        }
    }

    // The menu that the panel tests start from, built anew on each call so a test may change its
    // copy. The details carry the cases: p1 is linked to the own product own-1 and p2 is not, p3
    // is off sale with a hold, the sections have no "active" key, and the capabilities name no
    // options.
    static Json menuDocument()
    {
        return {{"label", "Kadıköy"},
                {"provider", "UBER_EATS"},
                {"readAt", "2025-03-05T09:30:00Z"},
                {"capabilities", {{"products", true}, {"prices", true}, {"sections", true}}},
                {"sections",
                 Json::array(
                     {{{"id", "s1"},
                       {"name", "Izgaralar"},
                       {"products",
                        Json::array({{{"id", "p1"}, {"name", "Izgara Köfte"}, {"active", true}, {"priceKurus", 28000}, {"velmoraProductId", "own-1"}},
                                     {{"id", "p2"}, {"name", "Tavuk Şiş"}, {"active", true}, {"priceKurus", 24000}}})}},
                      {{"id", "s2"},
                       {"name", "İçecekler"},
                       {"products",
                        Json::array({{{"id", "p3"}, {"name", "Çay"}, {"active", false}, {"priceKurus", 1500}, {"holdUntil", "UNTIL_DAY_END"}}})}}})}};
    }

    // Opens the menu panel for connection k1 inside the first page and returns it once its reading
    // is in. It registers the menu answer itself, so a test that wants another menu must register
    // that after this call. The panel belongs to the first page's layout; the pointer is good
    // while `root` lives.
    features::marketplaces::MarketplaceMenuPanel* openPanel()
    {
        cloud.onJson("GET", kSettings + "/k1/menu", wrap(menuDocument()));
        auto* panel = new features::marketplaces::MarketplaceMenuPanel(*workspace, QStringLiteral("k1"), QStringLiteral("Kadıköy"));
        first->layout()->addWidget(panel);
        waitUntil([&] { return panel->live().data().has_value(); });
        settle();
        return panel;
    }

    // The order of these members is a lifetime rule: they are destroyed from the bottom up. The
    // widgets go before the workspace, the workspace before the cloud whose `api` it was made
    // from, and the installed preferences last.
    InstalledPreferences preferences;
    QElapsedTimer realTime;
    // Milliseconds of `realTime` already passed on by `followRealTime`. The fixture is new for
    // each test, so the count starts at zero with each test's own clock.
    qint64 followed = 0;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::unique_ptr<cloud::Workspace> workspace;
    std::unique_ptr<QWidget> root;
    // These three pointers do not own anything; the widgets live and die with `root`.
    ui::Navigator* navigator = nullptr;
    features::marketplaces::MarketplacePages* pages = nullptr;
    QWidget* first = nullptr;
};

// ----- menu panel ------------------------------------------------------------------------------------

TEST_F(MarketplacePagesTest, MenuPanelShowsRowsAndSwitchesASectionWithOneWrite)
{
    // The answer carries the section's new state. The panel has to take "active": false into its
    // reading, which started without that key.
    cloud.onJson("POST", kSettings + "/k1/sections/s2/status", wrap({{"id", "s2"}, {"active", false}}));
    AnsweringDialogs dialogs;
    features::marketplaces::MarketplaceMenuPanel* panel = openPanel();
    ASSERT_NE(waitFor(QStringLiteral("menu-product-p1")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("marketplace-menu-scope"))->text(), QStringLiteral("Değişiklikler yalnız Kadıköy menüsüne gider."));
    EXPECT_NE(find(QStringLiteral("menu-hold-p3")), nullptr) << "held and not on sale";
    EXPECT_EQ(find(QStringLiteral("menu-tab-options")), nullptr) << "no options capability, no tab";

    // Collapsing a section hides its products while no search is typed.
    click(find(QStringLiteral("menu-section-s1")));
    settle();
    EXPECT_EQ(find(QStringLiteral("menu-product-p1")), nullptr);
    // The plain "kofte" must find "Izgara Köfte", so the search compares folded text. It also has
    // to look into the section that was just collapsed: p1 shows up again although s1 is still
    // closed, and p2, "Tavuk Şiş", stays out.
    panel->setSearch(QStringLiteral("kofte"));
    settle();
    EXPECT_NE(find(QStringLiteral("menu-product-p1")), nullptr);
    EXPECT_EQ(find(QStringLiteral("menu-product-p2")), nullptr);
    panel->setSearch(QString());
    // Emptying the search brings the collapsed state back into force, so the section is opened
    // again here before the test goes on with the next one.
    panel->toggleCollapsed(QStringLiteral("s1"));
    settle();

    auto* sectionSwitch = find<QAbstractButton>(QStringLiteral("section-s2"));
    ASSERT_NE(sectionSwitch, nullptr);
    EXPECT_TRUE(sectionSwitch->isChecked()) << "a missing active counts as on sale";
    click(sectionSwitch);
    // Both conditions are needed. Nothing is pending before the click takes effect either, and the
    // count alone rises when the request reaches the cloud, which is before the panel has its
    // answer.
    ASSERT_TRUE(waitUntil([&] { return panel->live().pending().empty() && cloud.count("POST", kSettings + "/k1/sections/s2/status") == 1; }));
    settle();
    EXPECT_EQ(cloud.requests("POST", kSettings + "/k1/sections/s2/status")[0].json(), Json({{"active", false}}));
    // Index 1 is s2. The reading itself has to hold the new value, not just the switch on screen.
    EXPECT_EQ((*panel->live().data())["sections"][1]["active"], false);
    // The switch is looked up again instead of reusing `sectionSwitch`, so the check does not
    // depend on whether the change kept the row or rebuilt it.
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("section-s2"))->isChecked());
}

// Typing and re-reading must update the rows in place. The test remembers the widgets, changes the
// search and then the reading, and compares the widgets found by key with the remembered ones. A
// full rebuild would show the same texts and still fail here, as it would cost the user the focus
// and the scroll position.
TEST_F(MarketplacePagesTest, TypingAndANewReadingKeepTheMenuRowsAndTheSearch)
{
    features::marketplaces::MarketplaceMenuPanel* panel = openPanel();
    ASSERT_NE(waitFor(QStringLiteral("menu-product-p1")), nullptr);
    // Guarded pointers, because they become null when the widget is deleted. A raw pointer could
    // by chance equal a new row allocated at the old address, and the comparison would then pass
    // for a rebuilt row.
    const QPointer<QWidget> kofte = find(QStringLiteral("menu-product-p1"));
    const QPointer<QWidget> sis = find(QStringLiteral("menu-product-p2"));
    const QPointer<QWidget> grills = find(QStringLiteral("menu-section-s1"));
    const QPointer<QWidget> price = find(QStringLiteral("price-p1"));
    auto* search = find<QLineEdit>(QStringLiteral("menu-search"));
    ASSERT_TRUE(kofte && sis && grills && price && search);
    search->setFocus();
    // Focus can arrive some events after `setFocus`, and the key presses and the later focus
    // checks mean something only once it is there.
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));

    // Each keystroke keeps the rows that still match.
    QTest::keyClicks(search, QStringLiteral("kof"));
    settle();
    EXPECT_EQ(panel->search(), QStringLiteral("kof"));
    EXPECT_EQ(find(QStringLiteral("menu-product-p1")), kofte.data());
    EXPECT_EQ(find(QStringLiteral("menu-section-s1")), grills.data());
    // Either outcome is accepted: the row may be deleted already or only hidden. The null check
    // has to come first, since the guarded pointer empties itself on deletion.
    EXPECT_TRUE(!sis || !sis->isVisible()) << "the row the search leaves out goes";
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->text(), QStringLiteral("kof"));

    // Emptied again: the left-out product comes back between its neighbours.
    search->clear();
    settle();
    EXPECT_EQ(find(QStringLiteral("menu-product-p1")), kofte.data());
    QWidget* back = find(QStringLiteral("menu-product-p2"));
    ASSERT_NE(back, nullptr);
    // Rows and section headers may have different parents, so their own `y()` values are not
    // comparable. Mapping to the panel gives heights on one scale.
    const auto top = [panel](QWidget* widget) { return widget->mapTo(panel, QPoint()).y(); };
    EXPECT_LT(top(kofte), top(back));
    EXPECT_LT(top(back), top(find(QStringLiteral("menu-section-s2"))));

    // A new reading with another price shows it on the kept row.
    Json changed = menuDocument();
    // Only p1's price differs from the first reading, 29000 instead of 28000 kuruş. The button
    // must go to "₺290,00", while nothing else about the row gives a reason to replace it.
    changed["sections"][0]["products"][0]["priceKurus"] = 29000;
    cloud.onJson("GET", kSettings + "/k1/menu", wrap(changed));
    // Starts a second read without waiting for it; the wait below sees it arrive. That wait
    // dereferences `data()` all along, so it relies on the earlier reading staying in place while
    // the new one is under way.
    core::fireAndForget(panel->live().load(), QStringLiteral("test read"));
    ASSERT_TRUE(waitUntil([&] { return (*panel->live().data())["sections"][0]["products"][0]["priceKurus"] == 29000; }));
    settle();
    EXPECT_EQ(find(QStringLiteral("menu-product-p1")), kofte.data());
    // Not just the row but the price button within it must be the same widget, with a new label.
    EXPECT_EQ(find(QStringLiteral("price-p1")), price.data());
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("price-p1"))->label(), QStringLiteral("₺290,00"));
    EXPECT_TRUE(search->hasFocus());
}

// The stored value of p2 is on sale, and the click asks for off sale. When the cloud answers 409,
// the switch has to fall back to the stored value, and the cloud's own message has to reach both
// `failure()` and the error line of the panel.
TEST_F(MarketplacePagesTest, AFailedProductSwitchReturnsAndShowsTheMessage)
{
    cloud.onJson("POST", kSettings + "/k1/products/p2/status",
                 Json {{"statusCode", 409}, {"code", "MARKETPLACE_UNSUPPORTED"}, {"message", "Pazaryeri reddetti."}}, 409);
    features::marketplaces::MarketplaceMenuPanel* panel = openPanel();
    click(waitFor(QStringLiteral("product-p2")));
    // The failure alone is not enough to look at the switch: while the write is still listed as
    // pending, the switch may show the wanted value instead of the stored one.
    ASSERT_TRUE(waitUntil([&] { return panel->live().failure().has_value() && panel->live().pending().empty(); }));
    settle();
    EXPECT_EQ(*panel->live().failure(), QStringLiteral("Pazaryeri reddetti."));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("product-p2"))->isChecked()) << "back to the stored value";
    EXPECT_EQ(find<ui::ErrorText>(QStringLiteral("marketplace-menu-failure"))->message(), QStringLiteral("Pazaryeri reddetti."));
}

// Follows one price from the dialog to the button: the stored 24000 kuruş is offered as "240,00",
// the typed "265,50" is sent as the whole number 26550, and the answer's 26550 is shown as
// "₺265,50". The body is compared as text, so an extra key or a decimal value would fail.
TEST_F(MarketplacePagesTest, APriceChangeIsSavedWithTheExactBody)
{
    cloud.onJson("POST", kSettings + "/k1/products/p2/price", wrap({{"id", "p2"}, {"priceKurus", 26550}}));
    AnsweringDialogs dialogs;
    // Two attempts in the same dialog. The "0" is refused with a message and must not lead to a
    // write; the second value is taken. That is why one editor, one error and one request are
    // expected below.
    dialogs.fieldValues = {Json {{"price", "0"}}, Json {{"price", "265,50"}}};
    features::marketplaces::MarketplaceMenuPanel* panel = openPanel();
    click(waitFor(QStringLiteral("price-p2")));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", kSettings + "/k1/products/p2/price") == 1; }));
    ASSERT_EQ(dialogs.editors.size(), 1u);
    EXPECT_EQ(dialogs.editors[0].title, QStringLiteral("Tavuk Şiş"));
    // One field only: p2 has no linked own product, so there are no preparation times to offer.
    // The linked p1 gets three fields in the conflict test.
    ASSERT_EQ(dialogs.editors[0].fields.size(), 1u);
    EXPECT_EQ(dialogs.editors[0].fields[0].initial, QStringLiteral("240,00"));
    EXPECT_EQ(dialogs.errors, (std::vector<QString> {QStringLiteral("Fiyat 0'dan büyük olmalı.")}));
    EXPECT_EQ(cloud.requests("POST", kSettings + "/k1/products/p2/price")[0].body, R"({"priceKurus":26550})");
    // The request's arrival was counted above; this waits for the answer to land in the reading.
    // Section 0, product 1 is p2.
    ASSERT_TRUE(waitUntil([&] { return (*panel->live().data())["sections"][0]["products"][1]["priceKurus"] == 26550; }));
    settle();
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("price-p2"))->label(), QStringLiteral("₺265,50"));
}

// One dialog writes to two places: the price goes to the marketplace and the preparation time to
// the own product, which is guarded by its version. When the second write meets a conflict, the
// panel must fetch the new version, keep what was typed, and on the next save repeat only the part
// that has not been done.
TEST_F(MarketplacePagesTest, ALinkedProductConflictReloadsTheOwnProductAndKeepsTheEdit)
{
    // The fake cloud answers on its own thread, possibly after this body: the handlers own their counts.
    struct Served {
        // The lock makes counting a request and choosing its answer one step. The counters are
        // atomic as well because the test body reads them from its own thread without taking the
        // lock.
        std::mutex mutex;
        std::atomic<int> reads = 0;
        std::atomic<int> patches = 0;
    };
    auto served = std::make_shared<Served>();
    cloud.on("GET", "/restaurants/rest-1/products", [served](const RecordedRequest& request) {
        std::lock_guard lock(served->mutex);
        EXPECT_EQ(request.queryValue("source"), "MARKETPLACE");
        // The first read gives the 08:00 version and later reads give 08:30, as if somebody had
        // saved the product in between. The two stamps let the checks below tell which read a
        // PATCH was based on.
        const std::string stamp = ++served->reads == 1 ? "2025-03-05T08:00:00Z" : "2025-03-05T08:30:00Z";
        return FakeResponse::json(wrap(
            {{"items",
              Json::array(
                  {{{"id", "own-1"}, {"name", "Izgara Köfte"}, {"updatedAt", stamp}, {"prepTime", {{"baseSeconds", 600}, {"extraSeconds", 0}}}}})},
             {"total", 1},
             {"offset", 0},
             {"limit", 200}}));
    });
    cloud.on("PATCH", "/restaurants/rest-1/products/own-1", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        // Refuses the first PATCH and accepts the second, whose answer brings the 09:00 version
        // that the panel's copy must hold in the end.
        if (++served->patches == 1)
            return FakeResponse::json({{"statusCode", 409}, {"code", "PRODUCT_VERSION_CONFLICT"}, {"message", "Çakışma"}}, 409);
        return FakeResponse::json(wrap({{"id", "own-1"}, {"updatedAt", "2025-03-05T09:00:00Z"}, {"prepTime", {{"baseSeconds", 900}}}}));
    });
    cloud.onJson("POST", kSettings + "/k1/products/p1/price", wrap({{"id", "p1"}, {"priceKurus", 29000}}));
    AnsweringDialogs dialogs;
    // Minutes in the dialog, seconds on the wire: the stored 600 seconds are shown as "10", and
    // the typed 15 is sent as 900. The same draft is given twice, once for the save that conflicts
    // and once for the save after it.
    const Json typed = {{"price", "290,00"}, {"prepBase", 15}};
    dialogs.fieldValues = {typed, typed};
    features::marketplaces::MarketplaceMenuPanel* panel = openPanel();
    // The expected course: the first save sends the price and a PATCH with the 08:00 version,
    // which gets the 409. The panel reads the products again, shows the message in the dialog that
    // is still open, and the second save sends only a PATCH, now with 08:30.
    click(waitFor(QStringLiteral("price-p1")));
    ASSERT_TRUE(waitUntil([&] { return served->patches == 2; }))
        << "patches " << served->patches << " reads " << served->reads << " editors " << dialogs.editors.size() << " errors " << dialogs.errors.size()
        << " " << (dialogs.errors.empty() ? std::string() : dialogs.errors[0].toStdString()) << " failure "
        << panel->live().failure().value_or(QString()).toStdString();
    // The conflict is handled inside the open dialog. A second editor would mean it had been
    // closed and opened again, and with it the typed draft lost.
    ASSERT_EQ(dialogs.editors.size(), 1u);
    const auto& fields = dialogs.editors[0].fields;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].label, QStringLiteral("Fiyat (₺)"));
    EXPECT_EQ(fields[1].label, QStringLiteral("Hazırlık süresi (dk)"));
    EXPECT_EQ(fields[1].initial, QStringLiteral("10"));
    EXPECT_EQ(dialogs.errors,
              (std::vector<QString> {QStringLiteral("Ürün başka bir yerde değişti. Taslağınız korundu; kontrol edip yeniden kaydedin.")}));

    EXPECT_EQ(cloud.count("POST", kSettings + "/k1/products/p1/price"), 1) << "the price is not sent a second time";
    EXPECT_EQ(cloud.requests("POST", kSettings + "/k1/products/p1/price")[0].body, R"({"priceKurus":29000})");
    const auto sent = cloud.requests("PATCH", "/restaurants/rest-1/products/own-1");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].json()["expectedUpdatedAt"], "2025-03-05T08:00:00Z");
    EXPECT_EQ(sent[1].json()["expectedUpdatedAt"], "2025-03-05T08:30:00Z") << "the fresh version after the reload";
    EXPECT_EQ(sent[1].json()["prepTime"]["baseSeconds"], 900);
    EXPECT_EQ(served->reads, 2);
    // The fake counts the second write when it arrives; the panel takes its answer a moment later.
    EXPECT_TRUE(waitUntil(
        [&] { return panel->copies().has_value() && panel->copies()->at(QStringLiteral("own-1"))["updatedAt"] == "2025-03-05T09:00:00Z"; }));
}

// ----- common settings -------------------------------------------------------------------------------

TEST_F(MarketplacePagesTest, CommonProductsFilterByFoldingAndAClosedForTodayWrite)
{
    // Each product stands for a case: "kofte" is sold by both connections, "cay" only by a, and
    // "sis" only by b and is marked as not matched. Connection b has no "prices" capability, and
    // the null "workingHours" leads to the notice that the hours cannot be read.
    const Json answer = {
        {"readAt", "2025-03-05T09:30:00Z"},
        {"connections", Json::array({{{"connectionId", "a"},
                                      {"provider", "UBER_EATS"},
                                      {"label", "Kadıköy"},
                                      {"ready", true},
                                      {"state", {{"open", true}}},
                                      {"capabilities", {{"products", true}, {"prices", true}}}},
                                     {{"connectionId", "b"},
                                      {"provider", "MIGROS_YEMEK"},
                                      {"label", ""},
                                      {"ready", true},
                                      {"state", {{"open", true}}},
                                      {"capabilities", {{"products", true}}}}})},
        {"workingHours", nullptr},
        {"workingHourSlotsPerDay", 1},
        {"products",
         Json::array({{{"key", "kofte"},
                       {"name", "Izgara Köfte"},
                       {"entries", Json::array({{{"connectionId", "a"}, {"label", "Kadıköy"}, {"active", true}, {"priceKurus", 28000}},
                                                {{"connectionId", "b"}, {"provider", "MIGROS_YEMEK"}, {"active", true}, {"priceKurus", 28500}}})}},
                      {{"key", "cay"},
                       {"name", "Çay"},
                       {"entries", Json::array({{{"connectionId", "a"}, {"label", "Kadıköy"}, {"active", true}, {"priceKurus", 1500}}})}},
                      {{"key", "sis"},
                       {"name", "Tavuk Şiş"},
                       {"matched", false},
                       {"entries", Json::array({{{"connectionId", "b"}, {"active", false}, {"priceKurus", 24000}}})}}})}};
    cloud.onJson("GET", kSettings + "/common", wrap(answer));
    // A write to several marketplaces can succeed in part: here a is done and b timed out. The
    // page has to apply the result connection by connection instead of treating the answer as one
    // success.
    cloud.onJson(
        "POST", kSettings + "/common/products/kofte/status",
        wrap({{"results", Json::array({{{"connectionId", "a"}, {"provider", "UBER_EATS"}, {"label", "Kadıköy"}, {"ok", true}},
                                       {{"connectionId", "b"}, {"provider", "MIGROS_YEMEK"}, {"ok", false}, {"message", "Zaman aşımı"}}})}}));
    auto* page = new features::marketplaces::MarketplaceCommonSettingsPage(*workspace);
    first->layout()->addWidget(page);
    ASSERT_NE(waitFor(QStringLiteral("common-product-row-kofte")), nullptr);
    EXPECT_NE(find(QStringLiteral("common-hours-unreadable")), nullptr);
    // An unmatched product belongs to its own list. Both lists are searched separately because a
    // lookup from the root would not tell which of them holds the row.
    EXPECT_NE(find(QStringLiteral("common-unmatched-list"))->findChild<QWidget*>(QStringLiteral("common-product-row-sis")), nullptr);
    EXPECT_EQ(find(QStringLiteral("common-product-list"))->findChild<QWidget*>(QStringLiteral("common-product-row-sis")), nullptr);
    EXPECT_EQ(find(QStringLiteral("common-product-list"))->height(), 128) << "two products";
    // Whether a price can be edited is decided for each connection: "cay" at a has the prices
    // capability, "kofte" at b does not.
    EXPECT_TRUE(find(QStringLiteral("common-price-cay-a"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("common-price-kofte-b"))->isEnabled()) << "Migros Yemek takes no price here";

    auto* search = find<QLineEdit>(QStringLiteral("common-product-search"));
    ASSERT_NE(search, nullptr);
    // Upper case and without the cedilla, yet it must find "Çay"; "sis" further down must find
    // "Şiş" in the same way. Both the typed text and the name have to be folded before they are
    // compared.
    QTest::keyClicks(search, QStringLiteral("CAY"));
    settle();
    EXPECT_NE(find(QStringLiteral("common-product-row-cay")), nullptr);
    EXPECT_EQ(find(QStringLiteral("common-product-row-kofte")), nullptr);
    // Selects and deletes with a key press, so the field is emptied the way a user would do it
    // before the next word is typed.
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, QStringLiteral("sis"));
    settle();
    EXPECT_NE(find(QStringLiteral("common-product-row-sis")), nullptr);
    EXPECT_EQ(find(QStringLiteral("common-product-row-cay")), nullptr);
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, QStringLiteral("pizza"));
    settle();
    ASSERT_NE(find(QStringLiteral("common-no-products")), nullptr);
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    settle();

    // Off sale for today: asked, then written with the day's end; only the done connection changes.
    ASSERT_NE(waitFor(QStringLiteral("common-product-row-kofte")), nullptr);
    ASSERT_NE(find(QStringLiteral("common-product-kofte")), nullptr);
    click(find(QStringLiteral("common-product-kofte")));
    click(waitFor(QStringLiteral("product-close-today")));
    // Waits for the request and for the end of the pending write, because the checks below read
    // the merged result and not just what was sent.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", kSettings + "/common/products/kofte/status") == 1 && page->live().pending().empty(); }));
    settle();
    EXPECT_EQ(cloud.requests("POST", kSettings + "/common/products/kofte/status")[0].body, R"({"active":false,"until":"UNTIL_DAY_END"})");
    // A reference into the page's own reading. It is good for the checks that follow because no
    // further read is started in this test.
    const Json& product = (*page->live().data())["products"][0];
    EXPECT_EQ(product["entries"][0]["active"], false);
    EXPECT_EQ(product["entries"][0]["holdUntil"], "UNTIL_DAY_END");
    EXPECT_EQ(product["entries"][1]["active"], true) << "the failed marketplace keeps its state";
    // Neither answer contains "onSaleCount", so the page works it out itself: of the two entries a
    // is now off sale and b still on, which leaves 1.
    EXPECT_EQ(product["onSaleCount"], 1);
    ASSERT_NE(find(QStringLiteral("common-product-results")), nullptr) << "the failure is listed";
    EXPECT_NE(find(QStringLiteral("common-hold-kofte")), nullptr);
}

// The counterpart of the menu panel's test for the common products: rows and price chips are
// remembered, then the search and the reading change. Rows that still belong must be the same
// widgets, the others must go, and new ones must come in at their place in the order.
TEST_F(MarketplacePagesTest, CommonProductRowsStayWhileTypingAndAcrossReadings)
{
    const auto product = [](const char* key, const char* name, qint64 price) {
        return Json {{"key", key},
                     {"name", name},
                     {"entries", Json::array({{{"connectionId", "a"}, {"label", "Kadıköy"}, {"active", true}, {"priceKurus", price}}})}};
    };
    // Wraps a product list into a complete reading with one connection, so that the two readings
    // of this test differ in their products alone.
    const auto reading = [](Json products) {
        return Json {{"readAt", "2025-03-05T09:30:00Z"},
                     {"connections", Json::array({{{"connectionId", "a"},
                                                   {"provider", "UBER_EATS"},
                                                   {"label", "Kadıköy"},
                                                   {"ready", true},
                                                   {"state", {{"open", true}}},
                                                   {"capabilities", {{"products", true}, {"prices", true}}}}})},
                     {"workingHours", nullptr},
                     {"workingHourSlotsPerDay", 1},
                     {"products", std::move(products)}};
    };
    cloud.onJson("GET", kSettings + "/common",
                 wrap(reading(Json::array({product("kofte", "Izgara Köfte", 28000), product("kola", "Kola", 4000), product("cay", "Çay", 1500)}))));
    auto* page = new features::marketplaces::MarketplaceCommonSettingsPage(*workspace);
    first->layout()->addWidget(page);
    ASSERT_NE(waitFor(QStringLiteral("common-product-row-kofte")), nullptr);
    const QPointer<QWidget> kofte = find(QStringLiteral("common-product-row-kofte"));
    const QPointer<QWidget> kola = find(QStringLiteral("common-product-row-kola"));
    const QPointer<QWidget> cay = find(QStringLiteral("common-product-row-cay"));
    // Chips are keyed by product and connection, here "kofte" at a, so a chip can be followed on
    // its own within a kept row.
    const QPointer<QWidget> chip = find(QStringLiteral("common-price-kofte-a"));
    auto* search = find<QLineEdit>(QStringLiteral("common-product-search"));
    ASSERT_TRUE(kofte && kola && cay && chip && search);
    search->setFocus();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));

    // Each keystroke keeps the rows that still match, and the field keeps its focus and text.
    QTest::keyClicks(search, QStringLiteral("ko"));
    settle();
    EXPECT_EQ(page->search(), QStringLiteral("ko"));
    EXPECT_EQ(find(QStringLiteral("common-product-row-kofte")), kofte.data());
    EXPECT_EQ(find(QStringLiteral("common-product-row-kola")), kola.data());
    EXPECT_TRUE(!cay || !cay->isVisible()) << "the row the search leaves out goes";
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->text(), QStringLiteral("ko"));
    // The list is as tall as the rows it shows: three products were read, two match "ko", and the
    // height equals that of a list holding two products.
    EXPECT_EQ(find(QStringLiteral("common-product-list"))->height(), 128) << "two products";
    search->clear();
    settle();
    EXPECT_EQ(find(QStringLiteral("common-product-row-kofte")), kofte.data());
    EXPECT_TRUE(search->hasFocus());

    // A new reading: the kept row shows the new price on its kept chip, the gone product's row
    // goes and the new one appears in its place in the order.
    cloud.onJson("GET", kSettings + "/common",
                 wrap(reading(Json::array({product("kofte", "Izgara Köfte", 29000), product("ayran", "Ayran", 3000), product("cay", "Çay", 1500)}))));
    core::fireAndForget(page->live().load(), QStringLiteral("test read"));
    // The second place held "kola" before, so "ayran" there proves that the new reading has
    // replaced the old one.
    ASSERT_TRUE(waitUntil([&] { return (*page->live().data())["products"][1]["key"] == "ayran"; }));
    settle();
    EXPECT_EQ(find(QStringLiteral("common-product-row-kofte")), kofte.data());
    EXPECT_EQ(find(QStringLiteral("common-price-kofte-a")), chip.data());
    // 29000 kuruş is 290 lira. Only the digits are looked for, since the chip's text may hold more
    // than the price.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("common-price-kofte-a"))->text().contains(QStringLiteral("290")));
    EXPECT_TRUE(!kola || !kola->isVisible()) << "the product the reading no longer has goes";
    QWidget* ayran = find(QStringLiteral("common-product-row-ayran"));
    ASSERT_NE(ayran, nullptr);
    // Looked up afresh: "ko" filtered this row out, so the one that came back may be another
    // widget than the `cay` remembered at the start.
    const QPointer<QWidget> cayNow = find(QStringLiteral("common-product-row-cay"));
    ASSERT_NE(cayNow, nullptr);
    const auto top = [page](QWidget* widget) { return widget->mapTo(page, QPoint()).y(); };
    // Positions are known only after the layout has run, so the order is waited for. Kofte, ayran,
    // cay is the order of the products in the new reading.
    ASSERT_TRUE(waitUntil([&] { return top(kofte) < top(ayran) && top(ayran) < top(cayNow); }));
    EXPECT_TRUE(search->hasFocus());
}

// A page whose first read fails shows an error in place of its content. When a further read fails
// with the same message, that error must stay the same widget, otherwise it would flicker with
// each failed attempt.
TEST_F(MarketplacePagesTest, TheCommonFirstReadKeepsItsErrorLineWhenTheSameFailureComesAgain)
{
    cloud.onJson("GET", kSettings + "/common", {{"statusCode", 503}, {"code", "DOWN"}, {"message", "Servis şu an yanıt vermiyor."}}, 503);
    auto* page = new features::marketplaces::MarketplaceCommonSettingsPage(*workspace);
    first->layout()->addWidget(page);
    const QPointer<QWidget> error = waitFor(QStringLiteral("marketplace-common-first-read-error"));
    ASSERT_NE(error, nullptr);
    core::fireAndForget(page->live().load(), QStringLiteral("test read"));
    // The second request being counted says only that the cloud received it. The read must also
    // have ended before the error widget is compared, or the check would run before the page had
    // reacted.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", kSettings + "/common") >= 2 && !page->live().loading(); }));
    settle();
    EXPECT_EQ(find(QStringLiteral("marketplace-common-first-read-error")), error.data());
    EXPECT_TRUE(error && error->isVisible());
}

// Saving the same hours to all marketplaces removes the reason for the banner that says they
// differ. The page has to conclude that from the results of the write, which report each
// connection as done, so the number of reads stays at one.
TEST_F(MarketplacePagesTest, CommonHoursSaveAsksAndDropsTheDifferBannerWithoutAReload)
{
    Json week = Json::array();
    // The days run from Monday to Sunday, so in the body that is sent index 6 is Sunday, the day
    // the test switches off.
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"})
        week.push_back({{"day", day}, {"open", true}, {"slots", Json::array({{{"opensAt", "10:00"}, {"closesAt", "22:00"}}})}});
    const Json answer = {{"connections", Json::array({{{"connectionId", "a"},
                                                       {"provider", "UBER_EATS"},
                                                       {"ready", true},
                                                       {"state", {{"open", true}}},
                                                       {"capabilities", {{"workingHours", true}}}}})},
                         {"workingHours", week},
                         {"workingHoursDiffer", true},
                         {"workingHourSlotsPerDay", 5}};
    cloud.onJson("GET", kSettings + "/common", wrap(answer));
    cloud.onJson("PUT", kSettings + "/common/working-hours",
                 wrap({{"results", Json::array({{{"connectionId", "a"}, {"provider", "UBER_EATS"}, {"ok", true}}})}}));
    AnsweringDialogs dialogs;
    auto* page = new features::marketplaces::MarketplaceCommonSettingsPage(*workspace);
    first->layout()->addWidget(page);
    ASSERT_NE(waitFor(QStringLiteral("common-hours-differ")), nullptr);
    // Sunday is open in the reading, so one click closes it. The save then has a change to send.
    click(waitFor(QStringLiteral("working-open-SUNDAY")));
    settle();
    click(find(QStringLiteral("working-save")));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", kSettings + "/common/working-hours") == 1; }));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, domain::mpText(QStringLiteral("workingHoursConfirm")));
    // The whole week is sent, not only the changed day. Sunday goes out as closed with its 10:00
    // to 22:00 slot, so opening it again later does not lose the times.
    const Json sent = cloud.requests("PUT", kSettings + "/common/working-hours")[0].json();
    EXPECT_EQ(sent["days"][6]["open"], false);
    EXPECT_EQ(sent["days"][6]["slots"].size(), 1u) << "a closed day keeps its slots";
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("common-hours-differ")) == nullptr; }));
    EXPECT_EQ(cloud.count("GET", kSettings + "/common"), 1) << "no reload";
}

// The common page keeps its places: a new reading shows itself on the chips, status lines and
// controls already there (a connection that goes or comes drops or adds only its own), and
// going offline only disables what cannot be done; the search keeps its focus throughout.
TEST_F(MarketplacePagesTest, CommonSectionsStayAcrossReadingsAndTheOnlineFlag)
{
    // A readable week this time, so that the hours section has its day switches and one of them
    // can be followed through the changes.
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"})
        week.push_back({{"day", day}, {"open", true}, {"slots", Json::array({{{"opensAt", "10:00"}, {"closesAt", "22:00"}}})}});
    // The connections differ in id, label and readiness. Each reports its store as open, ready or
    // not, which is what makes the overall count further down meaningful.
    const auto connection = [](const char* id, const char* label, bool ready) {
        return Json {{"connectionId", id}, {"provider", "UBER_EATS"},   {"label", label},
                     {"ready", ready},     {"state", {{"open", true}}}, {"capabilities", {{"products", true}, {"prices", true}, {"pause", true}}}};
    };
    const auto reading = [&](Json connections) {
        return Json {
            {"readAt", "2025-03-05T09:30:00Z"},
            {"connections", std::move(connections)},
            {"workingHours", week},
            {"workingHourSlotsPerDay", 1},
            {"products",
             Json::array({{{"key", "kofte"},
                           {"name", "Izgara Köfte"},
                           {"entries", Json::array({{{"connectionId", "a"}, {"label", "Kadıköy"}, {"active", true}, {"priceKurus", 28000}}})}}})}};
    };
    cloud.onJson("GET", kSettings + "/common",
                 wrap(reading(Json::array({connection("a", "Kadıköy", true), connection("b", "Moda", true), connection("c", "Bostancı", false)}))));
    auto* page = new features::marketplaces::MarketplaceCommonSettingsPage(*workspace);
    first->layout()->addWidget(page);
    ASSERT_NE(waitFor(QStringLiteral("common-section-status")), nullptr);
    settle();
    const QStringList keys = {QStringLiteral("common-section-status"),   QStringLiteral("common-section-working-hours"),
                              QStringLiteral("common-section-products"), QStringLiteral("common-connection-a"),
                              QStringLiteral("common-state-a"),          QStringLiteral("common-close"),
                              QStringLiteral("working-open-MONDAY"),     QStringLiteral("common-product-row-kofte")};
    // Guarded pointers by key, so that the same comparison can be run after each change. The Moda
    // chip is kept apart below because it is expected to go.
    std::map<QString, QPointer<QWidget>> kept;
    for (const QString& key : keys) {
        kept[key] = find(key);
        ASSERT_NE(kept[key], nullptr) << key.toStdString();
    }
    const QPointer<QWidget> moda = find(QStringLiteral("common-connection-b"));
    ASSERT_NE(moda, nullptr);
    auto* search = find<QLineEdit>(QStringLiteral("common-product-search"));
    search->setFocus();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    // Run after each step of the test: each remembered key must still lead to the same visible
    // widget, and the search must not have lost its focus.
    const auto expectKept = [&] {
        for (const auto& [key, widget] : kept) {
            EXPECT_EQ(find(key), widget.data()) << key.toStdString() << " is the same widget";
            EXPECT_TRUE(widget && widget->isVisible()) << key.toStdString();
        }
        EXPECT_TRUE(search->hasFocus());
    };

    // Against the first reading a has a new label, b is gone, c is unchanged and d is new: a
    // rename, a removal and an addition in one reading.
    cloud.onJson(
        "GET", kSettings + "/common",
        wrap(reading(Json::array({connection("a", "Kadıköy Sahil", true), connection("c", "Bostancı", false), connection("d", "Ataşehir", true)}))));
    runTask(page->live().load());
    settle();
    expectKept();
    // The new label has to arrive on the chip that was already there, since `expectKept` has just
    // shown that it was not replaced.
    EXPECT_EQ(kept[QStringLiteral("common-connection-a")]->accessibleName(), QStringLiteral("Kadıköy Sahil"));
    EXPECT_TRUE(!moda || !moda->isVisible()) << "the chip of the connection that went goes";
    EXPECT_NE(waitFor(QStringLiteral("common-connection-d")), nullptr);
    EXPECT_NE(waitFor(QStringLiteral("common-state-d")), nullptr);
    // The 2 is a and d. Connection c reports an open store as well but is not ready, so it is left
    // out; counting it would give 3.
    EXPECT_EQ(find<QLabel>(QStringLiteral("common-all-state"))->text(), domain::marketplaceOverallStatusText(2, 0));
    EXPECT_TRUE(kept[QStringLiteral("common-close")]->isEnabled());

    // Refusing the centers with a 403 makes the next refresh take the workspace offline. The page
    // is not read again in this step, so what changes on it comes from the online flag alone.
    cloud.onJson("GET", "/centers", wrap({{"message", "Yetkiniz yok."}}), 403);
    runTask(workspace->refresh());
    ASSERT_FALSE(workspace->online());
    settle();
    expectKept();
    EXPECT_FALSE(kept[QStringLiteral("common-close")]->isEnabled()) << "offline the stores cannot be closed";
    EXPECT_FALSE(kept[QStringLiteral("working-open-MONDAY")]->isEnabled()) << "nor the hours changed";
}

// ----- schedule and closures -------------------------------------------------------------------------

TEST_F(MarketplacePagesTest, ScheduleReadsTheHoursOfEachMarketplaceAndSchedulesAClosure)
{
    // 23:50 in Istanbul.
    TestClock clock(QDateTime::fromString(QStringLiteral("2025-05-18T20:50:00Z"), Qt::ISODate));
    // Connection a takes working hours and b, with empty capabilities, does not, so only a's
    // settings should be read. The closure spans midnight in local time, and its note has spaces
    // at both ends that must not be shown.
    const Json schedule = {
        {"readAt", "2025-05-18T20:49:00Z"},
        {"connections",
         Json::array(
             {{{"connectionId", "a"},
               {"provider", "UBER_EATS"},
               {"label", "Kadıköy"},
               {"state", {{"open", true}}},
               {"capabilities", {{"workingHours", true}, {"workingHourSlotsPerDay", 2}}}},
              {{"connectionId", "b"}, {"provider", "YEMEKSEPETI"}, {"label", ""}, {"state", {{"open", true}}}, {"capabilities", Json::object()}}})},
        {"closures", Json::array({{{"id", "c1"},
                                   {"startsAt", "2025-05-18T20:00:00Z"},
                                   {"endsAt", "2025-05-18T22:00:00Z"},
                                   {"active", true},
                                   {"note", " Bakım "},
                                   {"connections", Json::array({{{"label", "Kadıköy"}, {"provider", "UBER_EATS"}}})}}})}};
    cloud.onJson("GET", kSettings + "/closures", wrap(schedule));
    cloud.onJson(
        "GET", kSettings + "/a",
        wrap({{"connectionId", "a"},
              {"provider", "UBER_EATS"},
              {"label", "Kadıköy"},
              {"workingHours",
               Json::array({{{"day", "MONDAY"}, {"open", true}, {"slots", Json::array({{{"opensAt", "18:00"}, {"closesAt", "02:00"}}})}}})}}));
    cloud.onJson("POST", kSettings + "/closures",
                 wrap({{"results", Json::array({{{"connectionId", "b"}, {"provider", "YEMEKSEPETI"}, {"ok", true}}})}}));
    auto* page = new features::marketplaces::MarketplaceSchedulePage(*workspace);
    pages->push(page);
    // The clock is moved inside the condition, so it keeps pace for as long as the wait lasts.
    // Both parts are asked for: a's settings must be there and no other read may still be running.
    ASSERT_TRUE(waitUntil([&] {
        followRealTime(clock);
        return page->stores().count(QStringLiteral("a")) && !page->readingStores();
    }));
    settle();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", kSettings + "/b"), 0) << "only marketplaces that take hours are read";
    auto* summary = find<ui::WrappedText>(QStringLiteral("schedule-hours-text-a"));
    ASSERT_NE(summary, nullptr);
    // Monday's slot runs past midnight and is shown as it is. The reading has no Tuesday at all,
    // and a day that is missing counts as closed.
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("Pzt 18:00–02:00 · Sal Kapalı")));
    EXPECT_EQ(find(QStringLiteral("schedule-hours-everywhere")), nullptr) << "one marketplace with hours";
    // The times are UTC in the reading and Istanbul time on the page: 20:00 becomes 23:00 on
    // Sunday the 18th, and 22:00 becomes 01:00 on Monday the 19th.
    EXPECT_EQ(find<QLabel>(QStringLiteral("schedule-closure-range-c1"))->text(), QStringLiteral("18 May Paz 23:00 – 19 May Pzt 01:00"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("schedule-closure-detail-c1"))->text(), QStringLiteral("Bakım · Kadıköy"));

    click(find(QStringLiteral("schedule-add-closure")));
    auto* dialog = waitFor<features::marketplaces::MarketplaceClosureDialog>(QStringLiteral("marketplace-closure-dialog"));
    ASSERT_NE(dialog, nullptr);
    // As tall as its form, the window having the room: "Kaydet" is in sight without scrolling.
    settle();
    auto* form = dialog->findChild<QScrollArea*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->verticalScrollBar()->maximum(), 0);
    QWidget* save = find(QStringLiteral("closure-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(form->viewport()->rect().contains(QRect(save->mapTo(form->viewport(), QPoint()), save->size())));
    // The defaults from a clock at 23:50 on the 18th: the start is midnight, which is already the
    // 19th, and the end is exactly one day later.
    EXPECT_EQ(dialog->startDay(), QDate(2025, 5, 19));
    EXPECT_EQ(dialog->startClock(), QStringLiteral("00:00"));
    EXPECT_EQ(dialog->endDay(), QDate(2025, 5, 20));
    EXPECT_EQ(dialog->endClock(), QStringLiteral("00:00"));
    EXPECT_EQ(dialog->problem(), std::nullopt);

    // Moving the start three days moves the end with it; an end before the start is refused.
    dialog->setStartDay(QDate(2025, 5, 22));
    EXPECT_EQ(dialog->endDay(), QDate(2025, 5, 23));
    // The start is now the 22nd at 00:00, so the 21st at 00:00 lies before it. The dialog reports
    // the problem and locks the save button instead of correcting the day.
    dialog->setEndDay(QDate(2025, 5, 21));
    EXPECT_EQ(dialog->problem(), domain::mpText(QStringLiteral("closureEndBeforeStart")));
    EXPECT_FALSE(find(QStringLiteral("closure-save"))->isEnabled());
    // Back on the start's own day the end time is still 00:00, the same moment as the start, so a
    // later time has to be chosen too.
    dialog->setEndDay(QDate(2025, 5, 22));
    auto* endTime = find<QComboBox>(QStringLiteral("closure-end-time"));
    ASSERT_EQ(endTime->count(), 97);
    endTime->setCurrentIndex(endTime->findText(QStringLiteral("23:59")));
    // `setCurrentIndex` does not emit `activated`, which Qt keeps for a choice made by the user.
    // The test emits it by hand so that the dialog reacts as it would to a real choice.
    Q_EMIT endTime->activated(endTime->currentIndex());
    // The click takes the tick off a, which leaves b as the only connection in the body. No tick
    // was set by the test, so both were chosen from the start.
    find<QCheckBox>(QStringLiteral("closure-connection-a"))->click();
    EXPECT_EQ(dialog->problem(), std::nullopt);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("closure-note")), QStringLiteral("  Bayram "));
    click(find(QStringLiteral("closure-save")));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", kSettings + "/closures") == 1; }));
    // The local start, 22 May 00:00, is sent as 21 May 21:00 UTC, and the end, 22 May 23:59, as
    // 20:59 UTC on the same day. The typed note loses its outer spaces. As the text is compared,
    // the order of the keys and the milliseconds count too.
    EXPECT_EQ(cloud.requests("POST", kSettings + "/closures")[0].body,
              R"({"startsAt":"2025-05-21T21:00:00.000Z","endsAt":"2025-05-22T20:59:00.000Z","connectionIds":["b"],"note":"Bayram"})");
    ASSERT_TRUE(waitUntil(
        [&] {
            followRealTime(clock);
            return page->results().has_value() && cloud.count("GET", kSettings + "/closures") == 2;
        },
        15000)); // a loaded machine answers slowly; the wait ends as soon as the reload is in
    EXPECT_EQ(page->results()->size(), 1u);
    closePagesOn(clock);
}

// The shared hours editor opened from the schedule. The button needs two marketplaces that take
// hours and at least one whose settings were read; the editor starts from those settings, asks
// before saving, and sends one request to the common route in place of one for each marketplace.
TEST_F(MarketplacePagesTest, TheSameHoursEverywhereTakeTheSmallestSlotLimitAskFirstAndGoInOneWrite)
{
    TestClock clock(QDateTime::fromString(QStringLiteral("2025-05-18T10:00:00Z"), Qt::ISODate));
    // Connection a allows two slots a day, b states 0, and c does not take hours. The smallest
    // limit among those that do is b's 0, which has to be raised to 1 so that a day can still have
    // hours.
    const Json schedule = {{"readAt", "2025-05-18T09:59:00Z"},
                           {"connections", Json::array({{{"connectionId", "a"},
                                                         {"provider", "UBER_EATS"},
                                                         {"label", "Kadıköy"},
                                                         {"state", {{"open", true}}},
                                                         {"capabilities", {{"workingHours", true}, {"workingHourSlotsPerDay", 2}}}},
                                                        {{"connectionId", "b"},
                                                         {"provider", "YEMEKSEPETI"},
                                                         {"label", "Moda"},
                                                         {"state", {{"open", true}}},
                                                         {"capabilities", {{"workingHours", true}, {"workingHourSlotsPerDay", 0}}}},
                                                        {{"connectionId", "c"},
                                                         {"provider", "MIGROS_YEMEK"},
                                                         {"label", "Bostancı"},
                                                         {"state", {{"open", true}}},
                                                         {"capabilities", {{"workingHours", false}, {"workingHourSlotsPerDay", 1}}}}})},
                           {"closures", Json::array()}};
    cloud.onJson("GET", kSettings + "/closures", wrap(schedule));
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"})
        week.push_back({{"day", day}, {"open", true}, {"slots", Json::array({{{"opensAt", "11:00"}, {"closesAt", "23:00"}}})}});
    // The first marketplace's settings wait until the test lets them through; the second's fail.
    auto gate = cloud.server.gate();
    // Hides the fixture's member of the same name within this test; here it is the settings
    // document of connection a.
    const Json first = {
        {"connectionId", "a"},  {"provider", "UBER_EATS"},
        {"label", "Kadıköy"},   {"capabilities", {{"workingHours", true}, {"workingHourSlotsPerDay", 2}, {"workingHoursBy", "VELMORA"}}},
        {"workingHours", week}, {"workingHoursSet", true}};
    cloud.on("GET", kSettings + "/a", [gate, answer = wrap(first)](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(answer);
    });
    cloud.onJson("GET", kSettings + "/b", Json {{"statusCode", 502}, {"code", "PROVIDER"}, {"message", "Yemeksepeti yanıt vermedi."}}, 502);
    cloud.onJson(
        "PUT", kSettings + "/common/working-hours",
        wrap({{"results",
               Json::array(
                   {{{"connectionId", "a"}, {"provider", "UBER_EATS"}, {"label", "Kadıköy"}, {"ok", true}},
                    {{"connectionId", "b"}, {"provider", "YEMEKSEPETI"}, {"label", "Moda"}, {"ok", false}, {"message", "Saatler reddedildi."}}})}}));
    AnsweringDialogs dialogs;
    // The first question will be declined, so the test can show that a refusal writes nothing and
    // leaves the editor open.
    dialogs.answer = false;
    auto* page = new features::marketplaces::MarketplaceSchedulePage(*workspace);
    pages->push(page);

    // Two marketplaces take hours: the button is there, but nothing to start from yet.
    ASSERT_TRUE(waitUntil([&] {
        // One request waiting at the gate proves that a's read has reached the cloud and has no
        // answer yet. Without that, the disabled button could simply mean that reading had not
        // started.
        followRealTime(clock);
        return gate->waiting() == 1 && find(QStringLiteral("schedule-hours-everywhere")) != nullptr;
    }));
    settle();
    EXPECT_FALSE(find(QStringLiteral("schedule-hours-everywhere"))->isEnabled());
    EXPECT_EQ(find(QStringLiteral("schedule-hours-c")), nullptr) << "a marketplace without hours has no row";
    gate->open();
    // After the gate opens, a's record is in and b's read has ended with its failure. Both must be
    // over before the rows are checked.
    ASSERT_TRUE(waitUntil([&] {
        followRealTime(clock);
        return page->stores().count(QStringLiteral("a")) && !page->readingStores();
    }));
    settle();
    EXPECT_EQ(cloud.count("GET", kSettings + "/c"), 0);
    auto* everywhere = find<ui::AppButton>(QStringLiteral("schedule-hours-everywhere"));
    ASSERT_NE(everywhere, nullptr);
    EXPECT_EQ(everywhere->label(), domain::mpText(QStringLiteral("sameHoursEverywhere")));
    EXPECT_TRUE(everywhere->isEnabled()) << "one record read is enough";
    EXPECT_FALSE(find(QStringLiteral("schedule-edit-hours-b"))->isEnabled()) << "its settings could not be read";
    // The failure line is not looked up by a key of its own, so the texts in b's row are collected
    // and searched for the cloud's message.
    QStringList rowTexts;
    for (auto* text : find(QStringLiteral("schedule-hours-b"))->findChildren<ui::WrappedText*>())
        rowTexts << text->text();
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("Yemeksepeti yanıt vermedi."))) << rowTexts.join(u'|').toStdString();

    click(everywhere);
    ASSERT_NE(waitFor(QStringLiteral("marketplace-hours-page")), nullptr);
    settle();
    auto* title = find(QStringLiteral("marketplace-hours-page-view"))->findChild<QLabel*>(QStringLiteral("marketplace-page-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), domain::mpText(QStringLiteral("sameHoursEverywhere")));
    // With a limit of one and a slot already in place there is no room for a second, so Monday
    // offers no button to add one. Taking a's limit of two would have shown it.
    EXPECT_EQ(find(QStringLiteral("working-add-MONDAY")), nullptr) << "one slot a day: the smallest limit, never below one";
    EXPECT_NE(find(QStringLiteral("working-MONDAY-0-opens")), nullptr) << "the editor starts from the first marketplace's hours";

    // Closes Sunday in the draft. The change is made once, before the declined save, and must
    // still be there for the accepted one.
    click(waitFor(QStringLiteral("working-open-SUNDAY")));
    settle();
    click(find(QStringLiteral("working-save")));
    // The question is waited for before the zero count further down; checking the count earlier
    // would pass simply because the save had not got that far.
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked.size() == 1; }));
    settle();
    EXPECT_EQ(dialogs.asked[0].title, domain::mpText(QStringLiteral("sameHoursEverywhere")));
    EXPECT_EQ(dialogs.asked[0].body, domain::mpText(QStringLiteral("workingHoursConfirm")));
    EXPECT_EQ(dialogs.asked[0].action, QStringLiteral("Kaydet"));
    EXPECT_EQ(cloud.count("PUT", kSettings + "/common/working-hours"), 0) << "declined: nothing written";
    EXPECT_NE(waitFor(QStringLiteral("marketplace-hours-page")), nullptr) << "declined: the page stays";

    dialogs.answer = true;
    // The same editor is saved again without any new input, so what is sent shows that declining
    // did not discard the draft.
    click(find(QStringLiteral("working-save")));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", kSettings + "/common/working-hours") == 1; }));
    // The body has a single key, "days", with all seven of them. Monday goes out exactly as it was
    // read and Sunday is the one that changed.
    const Json sent = cloud.requests("PUT", kSettings + "/common/working-hours")[0].json();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent["days"].size(), 7u);
    EXPECT_EQ(sent["days"][0], week[0]);
    EXPECT_EQ(sent["days"][6]["day"], "SUNDAY");
    EXPECT_EQ(sent["days"][6]["open"], false);
    EXPECT_EQ(cloud.count("PUT", kSettings + "/a/working-hours"), 0);
    EXPECT_EQ(cloud.count("PUT", kSettings + "/b/working-hours"), 0);

    // Back on the schedule: the result lines and a fresh read of everything.
    ASSERT_TRUE(waitUntil(
        [&] {
            followRealTime(clock);
            // The end of several steps that need not finish together: the editor has closed, the
            // results are there, and closures and settings have each been read a second time.
            return find(QStringLiteral("marketplace-hours-page")) == nullptr && page->results().has_value()
                   && cloud.count("GET", kSettings + "/closures") == 2 && cloud.count("GET", kSettings + "/a") == 2 && !page->readingStores();
        },
        15000));
    settle();
    auto* results = waitFor(QStringLiteral("schedule-results"));
    ASSERT_NE(results, nullptr);
    // The results have to sit within the closures section; a lookup from the root would be
    // satisfied with any place.
    ASSERT_NE(find(QStringLiteral("schedule-section-closures"))->findChild<QWidget*>(QStringLiteral("schedule-results")), nullptr);
    QStringList lines;
    for (auto* text : results->findChildren<ui::ElidedLabel*>(QStringLiteral("marketplace-result-text")))
        lines << text->text();
    // One line for each marketplace in the order of the answer: the first for a, which took the
    // hours, the second for b with its reason for refusing.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Saatler reddedildi."))) << lines.join(u'|').toStdString();
    EXPECT_EQ(cloud.count("GET", kSettings + "/b"), 2);
    EXPECT_EQ(dialogs.asked.size(), 2u);
    closePagesOn(clock);
}

// The editor for a single marketplace differs from the shared one in three ways shown here: it
// uses that marketplace's own slot limit, it writes to that marketplace's route, and it does not
// ask first. A refused write must leave the editor open with its draft, and the schedule is read
// again only after a success.
TEST_F(MarketplacePagesTest, OneMarketplacesHoursAreSavedWithoutAQuestionAndAFailureStaysInTheEditor)
{
    TestClock clock(QDateTime::fromString(QStringLiteral("2025-05-18T10:00:00Z"), Qt::ISODate));
    cloud.onJson("GET", kSettings + "/closures",
                 wrap({{"connections", Json::array({{{"connectionId", "a"},
                                                     {"provider", "UBER_EATS"},
                                                     {"label", "Kadıköy"},
                                                     {"capabilities", {{"workingHours", true}, {"workingHourSlotsPerDay", 2}}}}})},
                       {"closures", Json::array()}}));
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"})
        week.push_back({{"day", day}, {"open", true}, {"slots", Json::array({{{"opensAt", "11:00"}, {"closesAt", "23:00"}}})}});
    cloud.onJson("GET", kSettings + "/a",
                 wrap({{"connectionId", "a"},
                       {"provider", "UBER_EATS"},
                       {"label", "Kadıköy"},
                       {"capabilities", {{"workingHours", true}, {"workingHourSlotsPerDay", 2}}},
                       {"workingHours", week}}));
    // Counts the writes to choose the answer: the first is refused with a 422 and a message, the
    // second is accepted. It is atomic because the handler runs on the fake cloud's thread while
    // the test polls it.
    std::atomic<int> writes = 0;
    cloud.on("PUT", kSettings + "/a/working-hours", [&writes](const RecordedRequest&) {
        if (++writes == 1)
            return FakeResponse::json({{"statusCode", 422}, {"code", "HOURS"}, {"message", "Pazaryeri saatleri kabul etmedi."}}, 422);
        return FakeResponse::json(wrap(Json::object()));
    });
    AnsweringDialogs dialogs;
    auto* page = new features::marketplaces::MarketplaceSchedulePage(*workspace);
    pages->push(page);
    ASSERT_TRUE(waitUntil([&] {
        followRealTime(clock);
        return page->stores().count(QStringLiteral("a")) && !page->readingStores();
    }));
    settle();
    EXPECT_EQ(find(QStringLiteral("schedule-hours-everywhere")), nullptr);
    auto* editHours = waitFor<ui::AppButton>(QStringLiteral("schedule-edit-hours-a"));
    ASSERT_NE(editHours, nullptr);
    EXPECT_EQ(editHours->leadingIcon(), ui::Icon::schedule) << "the working-hours button shows the schedule icon";
    click(editHours);
    ASSERT_NE(waitFor(QStringLiteral("marketplace-hours-page")), nullptr);
    // The limit is two and Monday has one slot, so another can be added, unlike in the shared
    // editor with its limit of one.
    EXPECT_NE(find(QStringLiteral("working-add-MONDAY")), nullptr) << "this marketplace takes two slots a day";
    click(waitFor(QStringLiteral("working-open-SATURDAY")));
    settle();
    click(find(QStringLiteral("working-save")));
    ASSERT_TRUE(waitUntil([&] { return writes == 1; }));
    auto* message = waitFor<ui::WrappedText>(QStringLiteral("working-message"));
    ASSERT_NE(message, nullptr);
    // The message line is found first and its text waited for separately, since the write being
    // counted does not mean that its answer has been shown.
    ASSERT_TRUE(waitUntil([&] { return message->text() == QStringLiteral("Pazaryeri saatleri kabul etmedi."); }));
    EXPECT_NE(find(QStringLiteral("marketplace-hours-page")), nullptr) << "a failed write stays in the editor";
    EXPECT_EQ(cloud.count("GET", kSettings + "/closures"), 1) << "and nothing is read again";

    // Saves again without touching the form. The second request can carry the closed Saturday only
    // if the draft outlived the failure.
    click(find(QStringLiteral("working-save")));
    ASSERT_TRUE(waitUntil(
        [&] {
            followRealTime(clock);
            return writes == 2 && find(QStringLiteral("marketplace-hours-page")) == nullptr && cloud.count("GET", kSettings + "/a") == 2;
        },
        15000));
    EXPECT_TRUE(dialogs.asked.empty()) << "one marketplace is saved without a question";
    // Index 1 is the second request, the accepted one, and day 5 is Saturday.
    const Json sent = cloud.requests("PUT", kSettings + "/a/working-hours")[1].json();
    EXPECT_EQ(sent["days"][5]["open"], false);
    EXPECT_EQ(cloud.count("PUT", kSettings + "/common/working-hours"), 0);
    EXPECT_EQ(cloud.count("GET", kSettings + "/closures"), 2);
    closePagesOn(clock);
}

// Removing a closure takes a confirmation, and a failed removal leaves the list as it was. The
// closure's id contains a space to show that it is encoded when it becomes part of the address.
TEST_F(MarketplacePagesTest, RemovingAClosureAsksAndAFailureStaysOnThePage)
{
    TestClock clock(QDateTime::fromString(QStringLiteral("2025-05-18T10:00:00Z"), Qt::ISODate));
    // The only connection takes no hours, so there are no settings to read and the waits in this
    // test leave the clock standing. The start "x" is not a time, and the row has to cope with
    // that by showing a dash for the range.
    cloud.onJson("GET", kSettings + "/closures",
                 wrap({{"connections", Json::array({{{"connectionId", "a"}, {"provider", "UBER_EATS"}, {"capabilities", Json::object()}}})},
                       {"closures", Json::array({{{"id", "c 1"}, {"startsAt", "x"}, {"endsAt", "2025-05-20T10:00:00Z"}}})}}));
    cloud.onJson("DELETE", kSettings + "/closures/c 1", Json {{"statusCode", 500}, {"code", "FAILED"}, {"message", "Kapanış silinemedi."}}, 500);
    AnsweringDialogs dialogs;
    dialogs.answer = false;
    auto* page = new features::marketplaces::MarketplaceSchedulePage(*workspace);
    pages->push(page);
    ASSERT_NE(waitFor(QStringLiteral("schedule-closure-c 1")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("schedule-closure-range-c 1"))->text(), QStringLiteral("—"));
    click(find(QStringLiteral("schedule-remove-c 1")));
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked.size() == 1; }));
    settle();
    EXPECT_TRUE(dialogs.asked[0].danger);
    // The question names the closure by its range, followed by the explanation on a new line. With
    // the unreadable start the range is the same dash as in the row.
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("—\n") + domain::mpText(QStringLiteral("removeClosureBody")));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("DELETE", kSettings + "/closures/c 1"), 0) << "declined";
    dialogs.answer = true;
    click(find(QStringLiteral("schedule-remove-c 1")));
    // The failure and the end of the removal are both waited for, so the checks below see the page
    // at rest.
    ASSERT_TRUE(waitUntil([&] { return page->live().failure().has_value() && !page->busy(); }));
    EXPECT_EQ(*page->live().failure(), QStringLiteral("Kapanış silinemedi."));
    const auto removals = cloud.requests("DELETE", kSettings + "/closures/c 1");
    ASSERT_EQ(removals.size(), 1u);
    // The handler is registered with the plain id, while `target` holds the address as it was
    // sent, where the space has to appear as %20.
    EXPECT_NE(removals[0].target.find("/closures/c%201"), std::string::npos) << "the id is sent as one encoded segment";
    EXPECT_EQ(removals[0].body, "{}");
    EXPECT_NE(waitFor(QStringLiteral("marketplace-schedule-failure")), nullptr);
    EXPECT_NE(find(QStringLiteral("schedule-closure-c 1")), nullptr) << "the list stays as it was";
    closePagesOn(clock);
}

// Re-reading the schedule must not disturb the user: rows that remain keep their widgets and the
// focus, a changed note appears on the existing row, and a new closure is put in at its place. The
// second reading changes the note of c1 and has c4 where c2 was.
TEST_F(MarketplacePagesTest, ANewScheduleReadingKeepsTheRowsThatStayAndShowsTheirNewTexts)
{
    TestClock clock(QDateTime::fromString(QStringLiteral("2025-05-18T10:00:00Z"), Qt::ISODate));
    const auto closure = [](const char* id, const char* note) {
        return Json {{"id", id}, {"startsAt", "x"}, {"endsAt", "2025-05-20T10:00:00Z"}, {"note", note}};
    };
    const auto schedule = [](Json closures) {
        return Json {
            {"connections",
             Json::array({{{"connectionId", "a"}, {"provider", "UBER_EATS"}, {"label", "Kadıköy"}, {"capabilities", {{"workingHours", true}}}}})},
            {"closures", std::move(closures)}};
    };
    cloud.onJson("GET", kSettings + "/closures",
                 wrap(schedule(Json::array({closure("c1", "Bakım"), closure("c2", "Tatil"), closure("c3", "Bayram")}))));
    // An empty list of hours is still a successful read, so the row gets an enabled edit button,
    // which the test then uses to hold the focus.
    cloud.onJson("GET", kSettings + "/a", wrap({{"connectionId", "a"}, {"workingHours", Json::array()}}));
    auto* page = new features::marketplaces::MarketplaceSchedulePage(*workspace);
    pages->push(page);
    ASSERT_TRUE(waitUntil([&] {
        followRealTime(clock);
        return page->stores().count(QStringLiteral("a")) > 0 && !page->readingStores();
    }));
    settle();
    const QPointer<QWidget> hours = find(QStringLiteral("schedule-hours-a"));
    const QPointer<QWidget> edit = find(QStringLiteral("schedule-edit-hours-a"));
    // A local name that hides the fixture's `first` page for the rest of this test.
    const QPointer<QWidget> first = find(QStringLiteral("schedule-closure-c1"));
    const QPointer<QWidget> gone = find(QStringLiteral("schedule-closure-c2"));
    const QPointer<QWidget> last = find(QStringLiteral("schedule-closure-c3"));
    ASSERT_TRUE(hours && edit && first && gone && last);
    EXPECT_TRUE(edit->isEnabled());
    edit->setFocus();

    cloud.onJson("GET", kSettings + "/closures",
                 wrap(schedule(Json::array({closure("c1", "Bakım sonrası"), closure("c4", "Yenileme"), closure("c3", "Bayram")}))));
    // Reads the closures and also the settings of each marketplace that takes hours, which is why
    // the wait below looks for a second request for a.
    page->reloadAll();
    ASSERT_TRUE(waitUntil([&] {
        followRealTime(clock);
        // Three conditions, because the closures and the marketplace settings are read separately;
        // the rows are at rest only when both have finished.
        return cloud.count("GET", kSettings + "/a") == 2 && !page->readingStores() && !page->live().loading();
    }));
    settle();
    EXPECT_EQ(find(QStringLiteral("schedule-hours-a")), hours.data());
    EXPECT_EQ(find(QStringLiteral("schedule-edit-hours-a")), edit.data());
    EXPECT_TRUE(edit->hasFocus()) << "a reading leaves the focused button in place";
    EXPECT_EQ(find(QStringLiteral("schedule-closure-c1")), first.data());
    EXPECT_EQ(find(QStringLiteral("schedule-closure-c3")), last.data());
    EXPECT_EQ(find<QLabel>(QStringLiteral("schedule-closure-detail-c1"))->text(), QStringLiteral("Bakım sonrası"));
    EXPECT_TRUE(!gone || !gone->isVisible()) << "the closure the reading no longer has goes";
    QWidget* added = find(QStringLiteral("schedule-closure-c4"));
    ASSERT_NE(added, nullptr);
    const auto top = [page](QWidget* widget) { return widget->mapTo(page, QPoint()).y(); };
    // The new row must stand between the two kept ones, as in the reading, and not at the end
    // where a simple append would put it. The order is waited for because the layout may need
    // another pass.
    ASSERT_TRUE(waitUntil([&] { return top(first) < top(added) && top(added) < top(last); }));
    closePagesOn(clock);
}

// The hours are read from the connections that the closures' answer lists. If that first read
// fails there is nothing to read them for, so the retry button has to start the whole sequence
// again and not just the list of closures.
TEST_F(MarketplacePagesTest, RetryingAFailedFirstReadAlsoReadsTheHours)
{
    TestClock clock(QDateTime::fromString(QStringLiteral("2025-05-18T10:00:00Z"), Qt::ISODate));
    auto reads = std::make_shared<std::atomic<int>>(0); // owned by the handler, which may answer after this body
    cloud.on("GET", kSettings + "/closures", [reads](const RecordedRequest&) {
        // Fails once and works from then on, so the content can only come from a read made after
        // the first failure.
        if (++*reads == 1)
            return FakeResponse::json({{"statusCode", 503}, {"code", "DOWN"}, {"message", "Servis şu an yanıt vermiyor."}}, 503);
        return FakeResponse::json(wrap(
            {{"connections",
              Json::array({{{"connectionId", "a"}, {"provider", "UBER_EATS"}, {"label", "Kadıköy"}, {"capabilities", {{"workingHours", true}}}}})},
             {"closures", Json::array()}}));
    });
    cloud.onJson("GET", kSettings + "/a", wrap({{"connectionId", "a"}, {"workingHours", Json::array()}}));
    auto* page = new features::marketplaces::MarketplaceSchedulePage(*workspace);
    pages->push(page);
    auto* error = waitFor(QStringLiteral("marketplace-schedule-first-read-error"));
    ASSERT_NE(error, nullptr);
    ui::AppButton* retry = nullptr;
    // The retry button is found by its label among the buttons of the error view.
    for (ui::AppButton* button : error->findChildren<ui::AppButton*>()) {
        if (button->label() == QStringLiteral("Tekrar dene"))
            retry = button;
    }
    ASSERT_NE(retry, nullptr);
    click(retry);
    // The settings of a being there is the actual proof: reading the closures alone would leave
    // `stores()` without it, and the wait would run out.
    ASSERT_TRUE(waitUntil([&] {
        followRealTime(clock);
        return page->stores().count(QStringLiteral("a")) > 0 && !page->readingStores();
    }));
    settle();
    EXPECT_NE(find(QStringLiteral("schedule-no-closures")), nullptr);
    // The settings came with an empty list of hours, so Monday, the first day of the summary, is
    // shown as closed.
    EXPECT_TRUE(find<ui::WrappedText>(QStringLiteral("schedule-hours-text-a"))->text().startsWith(QStringLiteral("Pzt Kapalı")));
    closePagesOn(clock);
}

} // namespace
