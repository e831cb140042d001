// The marketplaces screens against a fake cloud: the connection operations and their toasts,
// the connect dialog's steps and results, the marketplaces home's actions and reloads, and the
// rules below them (supplier prefill, settings version, store words, result lines).

#include "base/api_exception.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_connections.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "domain/order_facts.h"
#include "features/marketplaces/marketplace_connect_dialog.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_operations.h"
#include "features/marketplaces/marketplace_settings_page.h"
#include "features/marketplaces/marketplaces_home.h"
#include "net/http_client.h"
#include "platform/desktop_launcher.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/icons.h"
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
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_workspace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace testing_support;
using domain::mpText;
using features::marketplaces::MarketplaceConnectResult;

namespace {

// The cloud's 409 answer to a write that carried an outdated settings version. The tests compare
// the resulting toast with domain::connectionConflictMessage(), not with the message text in here,
// so rewording that text alone does not change what they expect.
Json conflictBody()
{
    return {{"statusCode", 409}, {"code", "MARKETPLACE_CONNECTION_VERSION_CONFLICT"}, {"message", "Bağlantı başka bir yerde değişti."}};
}

// Runs the marketplaces screens in a real window against a fake HTTP cloud for the restaurant
// "rest-1". SetUp prepares the routes and the window but leaves the workspace to makeWorkspace(),
// so that a test can choose its connections and routes before the workspace first reads from the
// cloud. Views are added to the layout of the page and are destroyed together with the window.
class MarketplacesTest : public testing::Test {
protected:
    // The contracts come first because the texts read through mpText and the provider rules depend
    // on them. The session and the routes are in place before any test builds its workspace, whose
    // refresh has to find them.
    void SetUp() override
    {
        domain::MarketplaceContracts::load();
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/integrations/providers", wrap(providers()));
        // The list is read when the request arrives, not when the route is registered, so a later
        // setConnections() is what the next reading returns. The lock is needed because handlers
        // run off the test's thread: some of them block on a gate while the test carries on.
        cloud.on("GET", "/integrations/restaurants/rest-1/connections", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(connections));
        });
        // By default no connection has a settings entry. Tests that need reasons or the rows of
        // the schedule and common settings register this route again with their own entries before
        // they make the workspace.
        cloud.onJson("GET", "/integrations/restaurants/rest-1/marketplace-settings", wrap({{"connections", Json::array()}}));

        window = std::make_unique<AppWindow>(QSize(1200, 800));
        root = window->root.get();
        navigator = window->navigator;
        toasts = window->toasts;
        page = window->page;
        // The scope is set on the root, above the page that every view is added to, with the
        // owner's access. The tests below can then press each control without setting up staff
        // rights of their own.
        new ui::StaffAccessScope(root, core::StaffAccess::owner());
    }

    // The window goes first because the views inside it hold the workspace they were given by
    // reference or pointer. Resetting the workspace earlier would leave them pointing at a
    // destroyed object while they are still alive. The cloud is a plain member and outlives both.
    void TearDown() override
    {
        window.reset();
        workspace.reset();
    }

    // One provider for each case the home has to tell apart: a marketplace with a self-service
    // test, an active one without, one with a documentation address for its application, and a
    // retired one whose status sends the restaurant to Trendyol Go.
    static Json providers()
    {
        return Json::array(
            {{{"id", "UBER_EATS"}, {"status", "ACTIVE"}, {"selfServiceTest", true}},
             {{"id", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"selfServiceTest", false}},
             {{"id", "MIGROS_YEMEK"}, {"status", "ACTIVE"}, {"selfServiceTest", false}, {"documentation", "https://basvuru.example/migros"}},
             {{"id", "GETIR_YEMEK"}, {"status", "RETIRED_MIGRATE_TO_UBER"}}});
    }

    // A healthy, open Trendyol Go connection in which both key names are saved. Its default
    // displayName gives the label "Trendyol Go · Kadıköy" and its settingsVersion is the 3 that
    // the write bodies below are checked for. A test passes in extra only what makes its own
    // record different.
    static Json tgo(const std::string& id, Json extra = Json::object())
    {
        Json c = {{"id", id},
                  {"provider", "UBER_EATS"},
                  {"status", "ACTIVE"},
                  {"testStatus", "PASSED"},
                  {"storeOpen", true},
                  {"displayName", "Kadıköy"},
                  {"providerAccountId", "5550"},
                  {"externalStoreId", "555001"},
                  {"settingsVersion", 3},
                  {"credentialFields", Json::array({"apiKey", "apiSecretKey"})},
                  {"createdAt", "2025-01-01T10:00:00Z"}};
        // Extra keys replace the defaults one by one. A null value is written as null and does not
        // remove the key: {"testStatus", nullptr} gives a record whose testStatus is present but
        // null, which the conflict test uses to get the edit button.
        for (const auto& [key, value] : extra.items())
            c[key] = value;
        return c;
    }

    // Changes what the cloud holds, not what a screen shows: an open view learns of it only with
    // its next reading. Handlers call this too, to imitate another computer's save. The mutex is
    // not recursive, so the caller must not hold it already.
    void setConnections(Json list)
    {
        std::lock_guard lock(mutex);
        connections = std::move(list);
    }

    // Call this after the routes that the first refresh needs are set. The function returns void
    // because a gtest ASSERT requires it, and a failing ASSERT here leaves only this helper, not
    // the test that called it.
    void makeWorkspace()
    {
        workspace = refreshedWorkspace(*cloud.api);
        ASSERT_TRUE(workspace->online());
    }

    // Looks through the whole window by object name and gives the first match, or nullptr. Hidden
    // widgets are found as well, so a result says that the widget exists, not that the user sees
    // it; tests that care check isVisible() or use shownIn().
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return root->findChild<T*>(key);
    }

    // Looks the key up afresh at each poll instead of holding on to the first hit, because a
    // dialog or a row may be created or replaced while the screen is still loading.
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

    // Lets work that is already queued run. Tests call it before they check that something did not
    // happen, such as a reload or a rebuilt row, which would otherwise pass merely because the
    // event had not been handled yet.
    void settle() const { flushEvents(5); }

    /// The texts and icons of the toasts shown now, oldest first.
    std::vector<std::pair<QString, ui::Icon>> shownToasts() const
    {
        std::vector<std::pair<QString, ui::Icon>> shown;
        for (int id : toasts->visibleIds()) {
            // An id whose card cannot be found is skipped, so the result can be shorter than the
            // list of visible ids.
            if (ui::ToastCard* card = toasts->cardOf(id))
                shown.emplace_back(card->text(), card->icon());
        }
        return shown;
    }

    // Members are destroyed in reverse order of declaration, so the window goes before the
    // workspace, the workspace before the cloud, and the list and its mutex last. Handlers in the
    // cloud use that list and mutex, so both must stay declared above it.
    InstalledPreferences preferences;
    std::mutex mutex;
    Json connections = Json::array();
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::unique_ptr<cloud::Workspace> workspace;
    std::unique_ptr<AppWindow> window;
    // Borrowed from the window and set in SetUp. These four pointers are not owned here and dangle
    // once TearDown has reset the window.
    QWidget* root = nullptr;
    ui::Navigator* navigator = nullptr;
    ui::ToastHost* toasts = nullptr;
    QWidget* page = nullptr;
};

// ----- rules ---------------------------------------------------------------------------------------

TEST(MarketplaceRules, SupplierPrefillTakesTheNewestUsableTrendyolGoConnection)
{
    // Builds a record with just the fields the prefill rule is tested on: provider, status,
    // supplier id and creation time.
    auto row = [](const char* id, const char* provider, const char* status, const char* account, const char* created) {
        return Json {{"id", id}, {"provider", provider}, {"status", status}, {"providerAccountId", account}, {"createdAt", created}};
    };
    struct Case {
        const char* name;
        std::vector<Json> rows;
        const char* expected;
    };
    // Each pair puts the unusable record on the newer date, so plain "newest wins" would give the
    // wrong answer. In the third case the newer id is only blanks, and the older PENDING
    // connection supplies "1111", which shows that a connection need not be ACTIVE to be used. The
    // id " 2222 " comes back trimmed.
    const std::vector<Case> cases = {
        {"newer of one supplier wins",
         {row("a", "UBER_EATS", "ACTIVE", "1111", "2025-01-01T10:00:00Z"), row("b", "UBER_EATS", "ACTIVE", " 2222 ", "2025-03-01T10:00:00Z")},
         "2222"},
        {"a disabled connection is never used",
         {row("a", "UBER_EATS", "ACTIVE", "1111", "2025-01-01T10:00:00Z"), row("b", "UBER_EATS", "DISABLED", "2222", "2025-03-01T10:00:00Z")},
         "1111"},
        {"a blank supplier id is never used",
         {row("a", "UBER_EATS", "PENDING", "1111", "2025-01-01T10:00:00Z"), row("b", "UBER_EATS", "ACTIVE", "   ", "2025-03-01T10:00:00Z")},
         "1111"},
        {"other marketplaces do not count", {row("a", "YEMEKSEPETI", "ACTIVE", "9999", "2025-05-01T10:00:00Z")}, ""},
        {"nothing usable gives the empty text", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(domain::tgoAccountPrefill(c.rows), QString::fromUtf8(c.expected)) << c.name;
}

// The version sent with a write comes from the connection the user was looking at, so the cloud
// can refuse a write based on an older record. Anything but a positive integer cannot be such a
// version.
TEST(MarketplaceRules, SettingsVersionIsSentOnlyForPositiveIntegers)
{
    const std::vector<std::pair<Json, bool>> cases = {{Json(4), true},    {Json(0), false},   {Json(-2), false},
                                                      {Json(2.5), false}, {Json("3"), false}, {Json(), false}};
    for (const auto& [version, sent] : cases) {
        // The given body already carries 99, so "sent" means that the connection's own version
        // took its place: version 4 must turn 99 into 4. For an unusable version the check accepts
        // either a missing key or the old 99, and does not decide between them.
        const Json body = domain::connectionMutationBody(Json {{"settingsVersion", version}},
                                                         Json {{"reason", "x"}, {"expectedSettingsVersion", 99}});
        EXPECT_EQ(body.contains("expectedSettingsVersion") && body["expectedSettingsVersion"] != 99, sent) << version.dump();
        if (sent) {
            EXPECT_EQ(body["expectedSettingsVersion"], version);
        }
    }
    // Without a connection, as when a store is connected for the first time, no version is added
    // to the body.
    EXPECT_FALSE(domain::connectionMutationBody(std::nullopt, Json::object()).contains("expectedSettingsVersion"));
}

// Message and tone are decided separately. An answer without "passed" gets the same failure words
// as {"passed": false} but not the danger tone, which needs an explicit false.
TEST(MarketplaceRules, ConnectionTestOutcomeTone)
{
    domain::MarketplaceContracts::load();
    const auto passed = domain::marketplaceTestOutcome({{"passed", true}});
    EXPECT_EQ(passed.message, mpText(QStringLiteral("connected")));
    EXPECT_FALSE(passed.danger);
    const auto failed = domain::marketplaceTestOutcome({{"passed", false}});
    EXPECT_EQ(failed.message, QStringLiteral("Bağlantı kontrolü başarısız oldu."));
    EXPECT_TRUE(failed.danger);
    const auto unknown = domain::marketplaceTestOutcome(Json::object());
    EXPECT_EQ(unknown.message, QStringLiteral("Bağlantı kontrolü başarısız oldu."));
    EXPECT_FALSE(unknown.danger) << "only an answer that says it failed is told in the danger tone";
    // A message from the cloud is shown as it came and wins over the built-in words.
    EXPECT_EQ(domain::marketplaceTestOutcome({{"status", "PASSED"}, {"message", "Tamam, bağlantı çalışıyor."}}).message,
              QStringLiteral("Tamam, bağlantı çalışıyor."));
}

// The checks the connect dialog makes before it sends anything, and the words for a cloud that
// asks to wait. The preparation and key rules return an optional, and an empty one means different
// things: a refused number for the minutes, but no problem for the keys.
TEST(MarketplaceRules, ConnectDialogChecks)
{
    domain::MarketplaceContracts::load();
    // An empty field counts as 0 minutes and blanks around a number are ignored. Both ends of the
    // range pass: 0 and 240 are accepted, 241 and -1 are not.
    EXPECT_EQ(domain::marketplacePreparationMinutes(QString()), 0);
    EXPECT_EQ(domain::marketplacePreparationMinutes(QStringLiteral(" 0 ")), 0);
    EXPECT_EQ(domain::marketplacePreparationMinutes(QStringLiteral("240")), 240);
    for (const char* bad : {"241", "-1", "abc", "1.5"})
        EXPECT_FALSE(domain::marketplacePreparationMinutes(QString::fromLatin1(bad))) << bad;
    // The refusal tells the range the rule takes: empty and 0 pass, 241 does not.
    EXPECT_EQ(mpText(QStringLiteral("preparationInvalid")), QStringLiteral("Hazırlık süresi 0 ile 240 dakika arasında olmalı."));

    // The rule turns on whose keys are saved. With no saved connection a missing key or secret
    // gives keysTogether. With keys saved for supplier 5550, typing 6660 and no keys gives
    // keysRequired, since the saved ones belong to another supplier; typing 5550 and no keys is
    // accepted.
    const Json saved = {{"providerAccountId", "5550"}, {"credentialFields", Json::array({"apiKey", "apiSecretKey"})}};
    EXPECT_EQ(domain::tgoKeysProblem(std::nullopt, "1", {}, QStringLiteral("gizli")), mpText(QStringLiteral("keysTogether")));
    EXPECT_EQ(domain::tgoKeysProblem(std::nullopt, "1", {}, {}), mpText(QStringLiteral("keysTogether")));
    EXPECT_EQ(domain::tgoKeysProblem(saved, "6660", {}, {}), mpText(QStringLiteral("keysRequired")));
    EXPECT_FALSE(domain::tgoKeysProblem(saved, "5550", {}, {}));
    // Saved keys can be used when the supplier id matches after trimming and both key names are
    // listed in credentialFields. The next record lists apiKey alone and is refused.
    EXPECT_TRUE(domain::tgoSavedKeysUsable(saved, QStringLiteral(" 5550 ")));
    EXPECT_FALSE(domain::tgoSavedKeysUsable(Json {{"providerAccountId", "5550"}, {"credentialFields", Json::array({"apiKey"})}}, "5550"));

    // The key loses its surrounding blanks, but the secret keeps them, because a blank could be
    // part of it.
    const auto credentials = domain::tgoCredentials(QStringLiteral("  anahtar "), QStringLiteral(" gizli "));
    ASSERT_TRUE(credentials);
    EXPECT_EQ((*credentials)["apiKey"], "anahtar");
    EXPECT_EQ((*credentials)["apiSecretKey"], " gizli ") << "the secret is sent exactly as typed";

    // Waits are rounded up so the user is not told to return too early: 59.2 seconds becomes 60
    // and is told as 1 minute, and 61 seconds as 2 minutes. Zero, a negative number, the text "30"
    // and null give no usable time, so the message only asks to wait a little.
    const std::vector<std::pair<Json, QString>> waits = {
        {Json(30), QStringLiteral("Çok sık denendi; 30 saniye sonra tekrar deneyin.")},
        {Json(59.2), QStringLiteral("Çok sık denendi; 1 dakika sonra tekrar deneyin.")},
        {Json(61), QStringLiteral("Çok sık denendi; 2 dakika sonra tekrar deneyin.")},
        {Json(0), QStringLiteral("Çok sık denendi; biraz bekleyip tekrar deneyin.")},
        {Json(-3), QStringLiteral("Çok sık denendi; biraz bekleyip tekrar deneyin.")},
        {Json("30"), QStringLiteral("Çok sık denendi; biraz bekleyip tekrar deneyin.")},
        {Json(), QStringLiteral("Çok sık denendi; biraz bekleyip tekrar deneyin.")},
    };
    for (const auto& [after, text] : waits)
        EXPECT_EQ(domain::storeDiscoveryWaitMessage(Json {{"retryAfterSeconds", after}}), text) << after.dump();
}

// The same store record reads differently per marketplace, and these checks keep text, action,
// tone and passive line in step with each other for one record.
TEST(MarketplaceRules, StoreWordsAndResults)
{
    domain::MarketplaceContracts::load();
    // providerStatus INACTIVE closes a Yemeksepeti store, and no switch action is offered for it.
    // For Trendyol Go the same field does not count: with nothing else in the record the store is
    // open and can be closed.
    const Json inactive = {{"providerStatus", "INACTIVE"}};
    EXPECT_EQ(domain::marketplaceStoreStateText(inactive, "YEMEKSEPETI"), QStringLiteral("Kapalı"));
    EXPECT_EQ(domain::marketplaceStateAction(inactive, "YEMEKSEPETI"), domain::MarketplaceStateAction::none);
    EXPECT_EQ(domain::marketplaceStateTone(inactive, "YEMEKSEPETI"), core::StatusTone::danger);
    EXPECT_TRUE(domain::marketplacePassiveLine(inactive, "YEMEKSEPETI"));
    EXPECT_EQ(domain::marketplaceStoreStateText(inactive, "UBER_EATS"), QStringLiteral("Açık"));
    EXPECT_EQ(domain::marketplaceStateAction(inactive, "UBER_EATS"), domain::MarketplaceStateAction::close);
    EXPECT_EQ(domain::marketplaceStateTone(inactive, "UBER_EATS"), core::StatusTone::success);
    EXPECT_FALSE(domain::marketplacePassiveLine(inactive, "UBER_EATS"));

    // A closure by the center wins over both open = true and providerStatus OPEN. Reading either
    // of those first would show the store as open.
    const Json center = {{"closedBy", "CENTER"}, {"open", true}, {"providerStatus", "OPEN"}};
    EXPECT_EQ(domain::marketplaceStoreStateText(center, "YEMEKSEPETI"), QStringLiteral("Takip merkezi kapattı"));
    EXPECT_TRUE(domain::marketplaceStateClosed(center, "UBER_EATS"));
    // Outside its working hours a store still reads as open, but in the warning tone, because the
    // switch is on while no orders are expected.
    const Json outside = {{"inWorkingHours", false}};
    EXPECT_EQ(domain::marketplaceStoreStateText(outside, "UBER_EATS"), QStringLiteral("Açık · çalışma saatleri dışında"));
    EXPECT_EQ(domain::marketplaceStateTone(outside, "UBER_EATS"), core::StatusTone::warning);
    // Only an explicit false locks the state. A record that does not mention providerChangeable
    // stays changeable.
    EXPECT_TRUE(domain::marketplaceStateLocked({{"providerChangeable", false}}));
    EXPECT_FALSE(domain::marketplaceStateLocked(Json::object()));

    // The label is blank, so the line falls back to the marketplace's name, and the reason gets a
    // full stop because it has none. The next record ends in a question mark, which is kept
    // without a stop after it.
    const Json failed = {{"connectionId", " c1 "}, {"provider", "YEMEKSEPETI"}, {"label", "  "}, {"ok", false}, {"message", "Panel kapalı"}};
    EXPECT_EQ(domain::marketplaceResultText(failed),
              mpText(QStringLiteral("resultFailed"), Json {{"label", "Yemeksepeti"}, {"reason", "Panel kapalı."}}));
    const Json asked = {{"provider", "UBER_EATS"}, {"ok", false}, {"message", "Neden?"}};
    EXPECT_EQ(domain::marketplaceResultText(asked), mpText(QStringLiteral("resultFailed"), Json {{"label", "Trendyol Go"}, {"reason", "Neden?"}}));
    // An empty list of results is not a success: nothing was done, so nothing may be told as done.
    EXPECT_FALSE(domain::marketplaceResultsOk({}));
    EXPECT_TRUE(domain::marketplaceResultsOk({Json {{"ok", true}}}));
    // The done set leaves out the failed c1. A result with an empty connectionId is known by its
    // provider instead, hence MIGROS_YEMEK.
    EXPECT_EQ(domain::marketplaceResultsDone({failed, Json {{"connectionId", ""}, {"provider", "MIGROS_YEMEK"}, {"ok", true}}}),
              (std::set<QString> {QStringLiteral("MIGROS_YEMEK")}));
}

// The labels depend on the loaded contracts. A duration they do not know, here NEXT_WEEK, is shown
// as its own code instead of an empty label.
TEST(MarketplaceRules, PauseLabelsComeFromTheContracts)
{
    domain::MarketplaceContracts::load();
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral("ONE_HOUR"), QStringLiteral("1 saat durdur")},
        {QStringLiteral("FOUR_HOURS"), QStringLiteral("4 saat durdur")},
        {QStringLiteral("UNTIL_TOMORROW"), mpText(QStringLiteral("closeUntilMorning"))},
        {QStringLiteral("NEXT_WEEK"), QStringLiteral("NEXT_WEEK")},
    };
    for (const auto& [duration, label] : cases)
        EXPECT_EQ(domain::marketplacePauseLabel(duration), label) << duration.toStdString();
}

// A value of the wrong type must not switch a feature on: the text "true" is not true, and
// "toggle" in small letters is not the mode TOGGLE. A reading that is no object at all equals the
// default capabilities, with one slot a day and no delivery areas.
TEST(MarketplaceRules, CapabilitiesReadMalformedValuesAsAbsent)
{
    const auto none = domain::MarketplaceCapabilities::of(Json("x"));
    EXPECT_EQ(none, domain::MarketplaceCapabilities {});
    EXPECT_EQ(none.workingHourSlotsPerDay, 1);
    EXPECT_EQ(none.deliveryAreas, QStringLiteral("NONE"));
    const auto odd = domain::MarketplaceCapabilities::of(
        {{"workingHourSlotsPerDay", "3"}, {"deliveryAreas", "toggle"}, {"pause", "true"}, {"workingHoursBy", "VELMORA"}});
    // The slot count is handled apart from the others: the text "3" ends as 2, not as the default
    // 1 that an absent value gives, and -1 ends as 0.
    EXPECT_EQ(odd.workingHourSlotsPerDay, 2);
    EXPECT_EQ(odd.deliveryAreas, QStringLiteral("NONE"));
    EXPECT_FALSE(odd.pause);
    EXPECT_TRUE(odd.hoursByVelmora);
    EXPECT_EQ(domain::MarketplaceCapabilities::of({{"workingHourSlotsPerDay", -1}}).workingHourSlotsPerDay, 0);
    // A name becomes one segment of a request path, so the blank, the slash and letters outside
    // ASCII are percent-encoded as UTF-8. An unencoded slash in "a/b c" would split it into two
    // segments.
    EXPECT_EQ(domain::marketplaceSegment(QStringLiteral("Kredi Kartı")), QStringLiteral("Kredi%20Kart%C4%B1"));
    EXPECT_EQ(domain::marketplaceSegment(QStringLiteral("a/b c")), QStringLiteral("a%2Fb%20c"));
    EXPECT_EQ(domain::marketplaceSettingsLabel({{"label", " "}, {"provider", "GETIR_YEMEK"}}), QStringLiteral("GETIR_YEMEK"));
}

// ----- operations -----------------------------------------------------------------------------------

TEST_F(MarketplacesTest, OpeningAStoreNeverAsksAndClosingAsksWithTheConnectionLabel)
{
    // The return value tells the caller whether the write went through: true after opening or a
    // confirmed close, false after a declined one. AnsweringDialogs stands in for the
    // confirmation, recording each question and replying with its answer field.
    makeWorkspace();
    AnsweringDialogs dialogs;
    const std::string statusPath = "/integrations/restaurants/rest-1/connections/k1/store-status";
    cloud.onJson("POST", statusPath, wrap(Json::object()));
    const Json connection = tgo("k1");

    EXPECT_TRUE(runTask(features::marketplaces::setMarketplaceStoreOpen(page, workspace.get(), connection, true)));
    EXPECT_TRUE(dialogs.asked.empty()) << "opening asks nothing";
    ASSERT_EQ(cloud.count("POST", statusPath), 1);
    // The whole body is compared, so a version slipping into a store-status write fails here,
    // although tgo() carries settingsVersion 3.
    EXPECT_EQ(cloud.requests("POST", statusPath)[0].json(), (Json {{"open", true}})) << "no version with the store status";

    dialogs.answer = false;
    EXPECT_FALSE(runTask(features::marketplaces::setMarketplaceStoreOpen(page, workspace.get(), connection, false)));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // The title is checked twice: once against the literal label and once against
    // connectionLabel(), so the question cannot name the store differently from the rest of the
    // screens.
    EXPECT_EQ(dialogs.asked[0].title, mpText(QStringLiteral("closeOneTitle"), Json {{"label", "Trendyol Go · Kadıköy"}}));
    EXPECT_TRUE(dialogs.asked[0].title.contains(domain::connectionLabel(connection)));
    EXPECT_TRUE(dialogs.asked[0].danger);
    EXPECT_EQ(cloud.count("POST", statusPath), 1) << "a declined close sends nothing";

    dialogs.answer = true;
    EXPECT_TRUE(runTask(features::marketplaces::setMarketplaceStoreOpen(page, workspace.get(), connection, false)));
    EXPECT_EQ(cloud.requests("POST", statusPath).back().json(), (Json {{"open", false}}));
}

// The words and the icon of the toast are checked together, since a failure told with the success
// icon is the mistake to catch. The last case is the exception from the outcome rule: an answer
// that says nothing about "passed" has the failure words but not the danger icon.
TEST_F(MarketplacesTest, ConnectionTestThatDidNotPassIsToldInTheDangerTone)
{
    makeWorkspace();
    const std::string testPath = "/integrations/restaurants/rest-1/connections/k1/test";
    struct Case {
        Json answer;
        QString text;
        ui::StatusTone tone;
    };
    const std::vector<Case> cases = {
        {{{"passed", false}}, QStringLiteral("Bağlantı kontrolü başarısız oldu."), ui::StatusTone::danger},
        {{{"passed", false}, {"message", "Anahtar reddedildi."}}, QStringLiteral("Anahtar reddedildi."), ui::StatusTone::danger},
        {{{"passed", true}}, mpText(QStringLiteral("connected")), ui::StatusTone::success},
        {Json::object(), QStringLiteral("Bağlantı kontrolü başarısız oldu."), ui::StatusTone::success},
    };
    for (const Case& c : cases) {
        // Earlier toasts are removed first, so the count of exactly one toast below speaks for
        // this round alone.
        for (int id : toasts->visibleIds())
            toasts->removeToast(id);
        cloud.onJson("POST", testPath, wrap(c.answer));
        // The call returns true even when the check did not pass. The result says that the check
        // was carried out and the record should be read again; how it went is told only by the
        // toast.
        EXPECT_TRUE(runTask(features::marketplaces::checkMarketplaceConnection(page, workspace.get(), tgo("k1"))));
        const auto shown = shownToasts();
        ASSERT_EQ(shown.size(), 1u) << c.answer.dump();
        EXPECT_EQ(shown[0].first, c.text);
        EXPECT_EQ(shown[0].second, ui::toneIcon(c.tone)) << c.answer.dump();
    }
    EXPECT_EQ(cloud.requests("POST", testPath)[0].json(), (Json {{"expectedSettingsVersion", 3}}));

    for (int id : toasts->visibleIds())
        toasts->removeToast(id);
    // From here on the cloud refuses with a version conflict. The user must see the conflict text
    // in the danger tone, and the caller still gets true because the record it shows is now out of
    // date.
    cloud.onJson("POST", testPath, conflictBody(), 409);
    EXPECT_TRUE(runTask(features::marketplaces::checkMarketplaceConnection(page, workspace.get(), tgo("k1")))) << "a conflict reloads";
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, domain::connectionConflictMessage());
    EXPECT_EQ(shown[0].second, ui::toneIcon(ui::StatusTone::danger));
}

// The callback marks the start of the write, so it must run after the confirmation and not before:
// a caller would otherwise show itself as busy for a removal that the user declined.
TEST_F(MarketplacesTest, CancellingRemovalRunsNeitherTheCallbackNorTheWrite)
{
    makeWorkspace();
    AnsweringDialogs dialogs;
    dialogs.answer = false;
    int started = 0;
    // Removal is tried on a disabled connection. The settings page test further down expects no
    // remove button for an active one.
    const Json disabled = tgo("k1", {{"status", "DISABLED"}});
    EXPECT_FALSE(runTask(features::marketplaces::removeMarketplaceConnection(page, workspace.get(), disabled, [&] { ++started; })));
    EXPECT_EQ(started, 0);
    EXPECT_EQ(cloud.count("POST", "/integrations/restaurants/rest-1/connections/k1/remove"), 0);

    dialogs.answer = true;
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/k1/remove", wrap(Json::object()));
    EXPECT_TRUE(runTask(features::marketplaces::removeMarketplaceConnection(page, workspace.get(), disabled, [&] { ++started; })));
    EXPECT_EQ(started, 1);
    const Json body = cloud.requests("POST", "/integrations/restaurants/rest-1/connections/k1/remove")[0].json();
    // Comparing the complete body shows that the reason is its only field, although the connection
    // has a settingsVersion.
    EXPECT_EQ(body, (Json {{"reason", core::toStd(mpText(QStringLiteral("removeReason")))}})) << "removal sends no version";
}

// ----- connect dialog ---------------------------------------------------------------------------------

TEST_F(MarketplacesTest, EscapeAfterASaveReturnsTheSavedResult)
{
    makeWorkspace();
    // The cloud's record after the save. It is still PENDING, and its externalStoreId is the code
    // the dialog shows on the next step for passing on to Yemeksepeti.
    Json saved = {{"id", "y1"}, {"provider", "YEMEKSEPETI"}, {"status", "PENDING"}, {"externalStoreId", "VLM-100200"}, {"settingsVersion", 1}};
    cloud.onJson("PUT", "/integrations/restaurants/rest-1/connections", wrap(saved));
    std::optional<MarketplaceConnectResult> result;
    auto shown = features::marketplaces::openMarketplaceConnect(page, workspace.get(), QStringLiteral("YEMEKSEPETI"), std::nullopt);
    // The lambda captures nothing on purpose. The coroutine outlives the temporary lambda, so
    // captures would dangle, whereas parameters are kept in the coroutine's own frame. The result
    // it writes to is a local of the test, which therefore must wait for the dialog to close
    // before it returns.
    core::fireAndForget([](QCoro::Task<MarketplaceConnectResult> task, std::optional<MarketplaceConnectResult>* out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    }(std::move(shown), &result));
    auto* dialog = waitFor<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* vendor = find<QLineEdit>(QStringLiteral("connect-vendor-code"));
    ASSERT_NE(vendor, nullptr);
    QTest::keyClicks(vendor, QStringLiteral("moda-kofte"));
    EXPECT_TRUE(dialog->dirty());
    click(find(QStringLiteral("connect-primary")));
    // Both conditions are needed: the step must have changed and the save must be over before the
    // body and the dialog's state are checked.
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == 1 && !dialog->busy(); }));
    const Json body = cloud.requests("PUT", "/integrations/restaurants/rest-1/connections")[0].json();
    // The untouched preparation field is sent as 0, and there is no expectedSettingsVersion
    // because no earlier connection was given.
    EXPECT_EQ(body, (Json {{"provider", "YEMEKSEPETI"}, {"vendorCode", "moda-kofte"}, {"preparationMinutes", 0}}));
    EXPECT_TRUE(dialog->saved());
    // The save makes the typed values the saved ones, so the dialog no longer counts as dirty.
    // Escape below can then close it without a question about losing edits.
    EXPECT_FALSE(dialog->dirty());
    EXPECT_EQ(find<QLabel>(QStringLiteral("connect-ys-code-text"))->text(), QStringLiteral("VLM-100200"));
    EXPECT_TRUE(find(QStringLiteral("connect-ys-forwarded"))->isVisible());

    // Escape is sent to the view of the route that holds the dialog, which is where the closing
    // key is handled, and not to the dialog widget itself.
    QTest::keyClick(ui::enclosingRoute(dialog)->view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MarketplaceConnectResult::saved) << "the caller must hear of the save and reload";
}

// The captions have to stay readable from a desktop width down to 400 pixels, where they need more
// than one line. Each width opens its own dialog, since the layout has to be right from the start
// and not only after resizing.
TEST_F(MarketplacesTest, TheYemeksepetiDialogsStepCaptionsAreReadWhole)
{
    makeWorkspace();
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768), QSize(400, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px");
        window->root->resize(size);
        settle();
        auto shown = features::marketplaces::openMarketplaceConnect(page, workspace.get(), QStringLiteral("YEMEKSEPETI"), std::nullopt);
        core::fireAndForget(std::move(shown), QStringLiteral("test connect dialog"));
        auto* dialog = waitFor<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog"));
        ASSERT_NE(dialog, nullptr);
        settle();
        const QStringList titles {QStringLiteral("Bilgi"), mpText(QStringLiteral("yemeksepetiSendTitle")), mpText(QStringLiteral("waitingApproval"))};
        for (int i = 0; i < titles.size(); ++i) {
            auto* caption = dialog->findChild<ui::WrappedText*>(QStringLiteral("connect-step-") + QString::number(i));
            ASSERT_NE(caption, nullptr) << i;
            ASSERT_TRUE(caption->isVisible());
            // The lines as they would be painted at the present width are joined again and
            // compared with the full title. A caption cut short with an ellipsis would fail here,
            // even though its accessible name is complete.
            const QStringList lines = caption->linesAt(caption->width());
            EXPECT_EQ(lines.join(QLatin1Char(' ')), titles.at(i)) << "step " << i << " at width " << caption->width();
            EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << "every line has its room";
            EXPECT_EQ(caption->accessibleName(), titles.at(i));
        }
        QTest::keyClick(ui::enclosingRoute(dialog)->view(), Qt::Key_Escape);
        // The old dialog has to be gone or hidden before the next width is tried. Otherwise the
        // search by name could return the previous dialog and measure the wrong one.
        ASSERT_TRUE(waitUntil([&] {
            return find<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog")) == nullptr
                   || !find(QStringLiteral("marketplace-connect-dialog"))->isVisible();
        }));
        settle();
    }
}

// Typed but unsaved values make leaving a question. Declining keeps the dialog and its result
// open; agreeing ends it with none, which tells the caller that there is nothing to reload.
TEST_F(MarketplacesTest, EscapeWithoutASaveClosesWithNoResultAndEditsAreAskedAbout)
{
    makeWorkspace();
    AnsweringDialogs dialogs;
    dialogs.answer = false;
    std::optional<MarketplaceConnectResult> result;
    auto shown = features::marketplaces::openMarketplaceConnect(page, workspace.get(), QStringLiteral("MIGROS_YEMEK"), std::nullopt);
    core::fireAndForget([](QCoro::Task<MarketplaceConnectResult> task, std::optional<MarketplaceConnectResult>* out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    }(std::move(shown), &result));
    auto* dialog = waitFor<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("connect-migros-reference")), QStringLiteral("MY-77"));
    QTest::keyClick(ui::enclosingRoute(dialog)->view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked.size() == 1; }));
    EXPECT_EQ(dialogs.asked[0].title, mpText(QStringLiteral("discardChanges")));
    // Gives a wrongly closing dialog the time to deliver its result, so the check that there is
    // none means something.
    settle();
    EXPECT_FALSE(result) << "declining keeps the dialog";
    dialogs.answer = true;
    click(find(QStringLiteral("connect-cancel")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MarketplaceConnectResult::none);
}

// Follows the whole Trendyol Go path: keys, store list, choice, save and the failed check. Two
// things are kept apart at the end: the check failed and is shown as a failure, but the connection
// was written, so the caller still gets saved and has to reload.
TEST_F(MarketplacesTest, TrendyolGoConnectShowsAFailedCheckInTheDangerTone)
{
    makeWorkspace();
    // The stray 5 in the list is not a store. The dialog must pass over it and still offer 71 and
    // 72.
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/UBER_EATS/stores",
                 wrap(Json::array({{{"id", "71"}, {"name", "Moda Şube"}, {"address", "Caferağa"}}, {{"id", "72"}, {"name", "Ataşehir"}}, 5})));
    Json saved = tgo("t9", {{"testStatus", "FAILED"}, {"lastErrorMessage", "Anahtar reddedildi."}, {"externalStoreId", "71"}});
    cloud.onJson("PUT", "/integrations/restaurants/rest-1/connections", wrap(saved));
    std::optional<MarketplaceConnectResult> result;
    features::marketplaces::MarketplaceConnectOptions options;
    options.accountPrefill = QStringLiteral("5550");
    auto shown = features::marketplaces::openMarketplaceConnect(page, workspace.get(), QStringLiteral("UBER_EATS"), std::nullopt, options);
    core::fireAndForget([](QCoro::Task<MarketplaceConnectResult> task, std::optional<MarketplaceConnectResult>* out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    }(std::move(shown), &result));
    auto* dialog = waitFor<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* supplier = find<QLineEdit>(QStringLiteral("connect-supplier"));
    auto* key = find<QLineEdit>(QStringLiteral("connect-api-key"));
    auto* secret = find<QLineEdit>(QStringLiteral("connect-api-secret"));
    EXPECT_EQ(supplier->text(), QStringLiteral("5550")) << "a further store starts with the supplier id";
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);

    // A secret without its key is stopped in the dialog. The error appears on the first step and
    // no store request leaves.
    QTest::keyClicks(secret, QStringLiteral("s3cret"));
    click(find(QStringLiteral("connect-primary")));
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }));
    EXPECT_EQ(*dialog->error(), mpText(QStringLiteral("keysTogether")));
    // The marker is passed before counting, as at the other places that show a request was not
    // sent, so that the zero is not just a request that has yet to arrive.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/integrations/restaurants/rest-1/connections/UBER_EATS/stores"), 0);

    QTest::keyClicks(key, QStringLiteral(" anahtar "));
    click(find(QStringLiteral("connect-primary")));
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == 1 && !dialog->busy(); }));
    // The key was typed as " anahtar " and goes out trimmed. The same credentials are sent again
    // with the save below.
    EXPECT_EQ(cloud.requests("POST", "/integrations/restaurants/rest-1/connections/UBER_EATS/stores")[0].json(),
              (Json {{"providerAccountId", "5550"}, {"credentials", {{"apiKey", "anahtar"}, {"apiSecretKey", "s3cret"}}}}));
    ASSERT_NE(waitFor(QStringLiteral("connect-store-72")), nullptr);
    // Going on without a chosen store gives an error and stays on the store step. Neither of the
    // two offered stores is chosen for the user.
    click(find(QStringLiteral("connect-primary")));
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->busy(); }));
    EXPECT_EQ(*dialog->error(), mpText(QStringLiteral("store")) + QStringLiteral(" seçin."));
    click(find(QStringLiteral("connect-store-71")));
    click(find(QStringLiteral("connect-primary")));
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == 2 && !dialog->busy(); }));
    const Json body = cloud.requests("PUT", "/integrations/restaurants/rest-1/connections")[0].json();
    EXPECT_EQ(body, (Json {{"provider", "UBER_EATS"},
                           {"providerAccountId", "5550"},
                           {"credentials", {{"apiKey", "anahtar"}, {"apiSecretKey", "s3cret"}}},
                           {"externalStoreId", "71"},
                           {"preparationMinutes", 0}}))
        << "the store goes by its number alone (the cloud names it); nothing else rides along";
    EXPECT_TRUE(key->text().isEmpty() && secret->text().isEmpty()) << "keys are not kept after they were handed over";

    auto* failed = waitFor<ui::InlineBanner>(QStringLiteral("connect-failed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QStringLiteral("Anahtar reddedildi."));
    EXPECT_EQ(failed->shownIcon(), ui::toneIcon(ui::StatusTone::danger)) << "a check that did not pass is never told as a success";
    // The success view must be absent and not merely covered, since both outcomes belong to the
    // same step.
    EXPECT_EQ(find(QStringLiteral("connect-done")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("connect-retry"))->isVisible());
    QTest::keyClick(ui::enclosingRoute(dialog)->view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MarketplaceConnectResult::saved);
}

// Typing is never a rebuild: every keystroke in the account and key fields updates the dialog,
// and the steps, the error line and the store rows stay the same widgets, with the focus where the
// user types.
TEST_F(MarketplacesTest, TypingIntoTheConnectDialogKeepsTheFocusAndTheSameRows)
{
    makeWorkspace();
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/UBER_EATS/stores",
                 wrap(Json::array({{{"id", "71"}, {"name", "Moda Şube"}, {"address", "Caferağa"}}, {{"id", "72"}, {"name", "Ataşehir"}}})));
    auto shown = features::marketplaces::openMarketplaceConnect(page, workspace.get(), QStringLiteral("UBER_EATS"), std::nullopt, {});
    core::fireAndForget(std::move(shown), QStringLiteral("connect dialog"));
    auto* dialog = waitFor<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* supplier = find<QLineEdit>(QStringLiteral("connect-supplier"));
    auto* key = find<QLineEdit>(QStringLiteral("connect-api-key"));
    QTest::keyClicks(supplier, QStringLiteral("5550"));
    // Pressing on with a supplier id alone makes the error line appear, which puts it among the
    // widgets that must survive the typing below.
    click(find(QStringLiteral("connect-primary")));
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->busy(); })) << "keys are asked for";
    settle();

    // QPointer turns null when its widget is deleted. With a plain pointer a rebuilt widget could
    // land on the old address and the comparison would wrongly call it the same one.
    const auto shownNow = [&](const QString& name) { return QPointer<QWidget>(shownIn(dialog, name)); };
    const QStringList kept {QStringLiteral("connect-step-0"), QStringLiteral("connect-step-1"), QStringLiteral("connect-step-2"),
                            QStringLiteral("connect-error")};
    std::vector<QPointer<QWidget>> before;
    for (const QString& name : kept) {
        before.push_back(shownNow(name));
        ASSERT_TRUE(before.back()) << name.toStdString();
    }
    // QApplication::focusWidget() reports a widget only for the active window, so the window is
    // activated before the focus is checked.
    dialog->window()->activateWindow();
    // The supplier already holds "5550", so "9a" makes it "55509a", while the empty key field
    // becomes "9a". Neither value has to be valid: only the effect of typing is tested.
    for (QLineEdit* field : {key, supplier}) {
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("9a"));
        settle();
        EXPECT_EQ(QApplication::focusWidget(), field);
        for (int i = 0; i < kept.size(); ++i)
            EXPECT_EQ(shownNow(kept[i]), before[size_t(i)]) << kept[i].toStdString() << " was made again";
    }
    EXPECT_EQ(supplier->text(), QStringLiteral("55509a"));
    EXPECT_EQ(key->text(), QStringLiteral("9a"));

    // The store list filters as the search is typed: the rows that stay are the same ones.
    find<QLineEdit>(QStringLiteral("connect-api-secret"))->setText(QStringLiteral("gizli"));
    click(find(QStringLiteral("connect-primary")));
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == 1 && !dialog->busy(); }));
    // Store 72 is chosen before the search starts, so the last check can tell whether filtering
    // loses the choice.
    click(find(QStringLiteral("connect-store-72")));
    const QPointer<QWidget> moda = shownNow(QStringLiteral("connect-store-71"));
    const QPointer<QWidget> atasehir = shownNow(QStringLiteral("connect-store-72"));
    ASSERT_TRUE(moda && atasehir);
    auto* search = find<QLineEdit>(QStringLiteral("connect-store-search"));
    search->setFocus();
    // "a" occurs in the texts of both stores, so both rows stay. Adding "t" makes the search "at",
    // which only Ataşehir contains, and the Moda row goes while the other remains the same widget.
    QTest::keyClicks(search, QStringLiteral("a"));
    settle();
    EXPECT_EQ(shownNow(QStringLiteral("connect-store-71")), moda);
    EXPECT_EQ(shownNow(QStringLiteral("connect-store-72")), atasehir);
    QTest::keyClicks(search, QStringLiteral("t"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(shownNow(QStringLiteral("connect-store-71")), nullptr);
    EXPECT_EQ(shownNow(QStringLiteral("connect-store-72")), atasehir);
    EXPECT_TRUE(static_cast<QAbstractButton*>(atasehir.data())->isChecked()) << "the chosen store stays chosen";
}

// The application address reaches the dialog as data, so its scheme is checked before it is handed
// to the desktop. Of the three addresses only the https one may be opened; a script or a local
// file must not be.
TEST_F(MarketplacesTest, MigrosApplicationOpensOnlyWebAddresses)
{
    makeWorkspace();
    testing_support::FakeDesktopLauncher launcher;
    for (const auto& [address, opened] : std::vector<std::pair<QString, bool>> {{QStringLiteral("javascript:alert(1)"), false},
                                                                                {QStringLiteral("file:///etc/passwd"), false},
                                                                                {QStringLiteral("https://basvuru.example/migros"), true}}) {
        // The launcher is shared by all three rounds, so its record is emptied before each.
        launcher.opened.clear();
        features::marketplaces::MarketplaceConnectOptions options;
        options.applicationUrl = address;
        // The dialog is built directly, without a route, and is deleted at the end of each round.
        // The button is looked up inside this dialog and not in the whole window.
        auto* dialog = new features::marketplaces::MarketplaceConnectDialog(workspace.get(), QStringLiteral("MIGROS_YEMEK"), std::nullopt, options,
                                                                            page);
        dialog->show();
        click(dialog->findChild<QWidget*>(QStringLiteral("connect-migros-application")));
        EXPECT_EQ(launcher.opened.size(), opened ? 1u : 0u) << address.toStdString();
        delete dialog;
    }
}

TEST_F(MarketplacesTest, EveryConnectDialogKeepsItsFieldsInsideIt)
{
    makeWorkspace();
    for (const char* provider : {"UBER_EATS", "YEMEKSEPETI", "MIGROS_YEMEK"}) {
        auto* dialog = new features::marketplaces::MarketplaceConnectDialog(workspace.get(), QString::fromLatin1(provider), std::nullopt, {}, page);
        // A field the marketplace does not ask for still belongs to the dialog, so it goes with it.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() == QLatin1String("connect-preparation-field")) {
                EXPECT_TRUE(dialog->isAncestorOf(widget)) << provider;
            }
        }
        delete dialog;
    }
}

// ----- marketplaces home --------------------------------------------------------------------------------

TEST_F(MarketplacesTest, HomeConflictOfTheConnectDialogShowsItsToastAndReloads)
{
    // Covers the way from a refused save back to the home: the dialog closes, the conflict is told
    // in a toast, and the home reads the connections again so that the next edit starts from the
    // newer record.
    setConnections(Json::array({tgo("k1")}));
    makeWorkspace();
    AnsweringDialogs dialogs;
    // The layout gives the view to the page, so the window deletes it in TearDown. The same holds
    // for the other views that the tests create with new and add there.
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    features::marketplaces::MarketplacesHome* home = view->home();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 1; }));
    ASSERT_NE(waitFor(QStringLiteral("connection-k1")), nullptr);
    const int readsBefore = cloud.count("GET", "/integrations/restaurants/rest-1/connections");

    // Another computer saved the connection meanwhile: the write meets the conflict.
    cloud.onJson("PUT", "/integrations/restaurants/rest-1/connections", conflictBody(), 409);
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/k1/test", wrap({{"passed", true}}));
    // The record "NOT_CHECKED" offers the edit button.
    setConnections(Json::array({tgo("k1", {{"testStatus", nullptr}})}));
    home->refresh();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 2; }));
    auto* edit = waitFor(QStringLiteral("connection-edit-k1"));
    ASSERT_NE(edit, nullptr);
    click(edit);
    auto* dialog = waitFor<features::marketplaces::MarketplaceConnectDialog>(QStringLiteral("marketplace-connect-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Trendyol Go · Kadıköy"));
    auto* primary = find<ui::AppButton>(QStringLiteral("connect-primary"));
    // The saved record lists both key names and the supplier is unchanged, so the first step needs
    // no typing and its button says "next".
    EXPECT_EQ(primary->label(), mpText(QStringLiteral("next"))) << "saved keys of the same supplier are used";
    click(primary);
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == 1; }));
    // Without typed keys no store list is fetched. The step shows the saved store id in a plain
    // field instead, and the zero count below confirms that the cloud was not asked.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("connect-store-id"))->text(), QStringLiteral("555001"));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/integrations/restaurants/rest-1/connections/UBER_EATS/stores"), 0);
    click(find(QStringLiteral("connect-primary")));

    ASSERT_TRUE(waitUntil([&] { return !find(QStringLiteral("marketplace-connect-dialog")); }));
    // Polls all toasts for one with both the conflict text and the danger icon, because the toast
    // comes only after the dialog has closed and its result was handled.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& [text, icon] : shownToasts()) {
            if (text == domain::connectionConflictMessage() && icon == ui::toneIcon(ui::StatusTone::danger))
                return true;
        }
        return false;
    }));
    EXPECT_EQ(cloud.requests("PUT", "/integrations/restaurants/rest-1/connections")[0].json()["expectedSettingsVersion"], 3);
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 3; })) << "the home reloads after a conflict";
    // The refresh above accounts for one more reading than readsBefore. A count beyond that shows
    // the conflict really fetched the list again.
    EXPECT_GT(cloud.count("GET", "/integrations/restaurants/rest-1/connections"), readsBefore + 1);
}

// Follows the settings version through a conflict: the page first sends 3 and is refused because
// the cloud now holds 5, reads the record again, and the second try sends 5 and succeeds. Without
// the reload every further try would send 3 and be refused again.
TEST_F(MarketplacesTest, DisconnectingAsksSendsTheVersionAndAConflictReloadsSoTheNextTryCarriesTheNewerOne)
{
    setConnections(Json::array({tgo("k1")}));
    makeWorkspace();
    const std::string disablePath = "/integrations/restaurants/rest-1/connections/k1/disable";
    const std::string settingsPath = "/integrations/restaurants/rest-1/marketplace-settings/k1";
    cloud.onJson("GET", settingsPath,
                 wrap({{"provider", "UBER_EATS"}, {"label", "Kadıköy"}, {"state", {{"open", true}}}, {"capabilities", Json::object()}}));
    // Atomic because the handler raises it on the cloud's side while the test's thread waits on
    // it.
    std::atomic<int> disables = 0;
    // The first request stores version 5 before it answers with the conflict, so that the reload
    // it causes already finds the newer record. The second stores the disabled connection before
    // it confirms.
    cloud.on("POST", disablePath, [this, &disables](const RecordedRequest&) {
        if (++disables == 1) {
            // Another computer changed the connection: the cloud holds a newer version now.
            setConnections(Json::array({tgo("k1", {{"settingsVersion", 5}})}));
            return FakeResponse::json(conflictBody(), 409);
        }
        setConnections(Json::array({tgo("k1", {{"settingsVersion", 6}, {"status", "DISABLED"}})}));
        return FakeResponse::json(wrap(Json::object()));
    });
    AnsweringDialogs dialogs;
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    click(waitFor(QStringLiteral("marketplace-settings-k1")));
    auto* settingsPage = waitFor<features::marketplaces::MarketplaceSettingsPage>(QStringLiteral("marketplace-settings-page"));
    ASSERT_NE(settingsPage, nullptr);
    auto* disconnect = waitFor<ui::AppButton>(QStringLiteral("marketplace-connection-disable"));
    ASSERT_NE(disconnect, nullptr);
    EXPECT_EQ(disconnect->label(), mpText(QStringLiteral("disconnect")));
    for (int id : toasts->visibleIds())
        toasts->removeToast(id);
    const int connectionReads = cloud.count("GET", "/integrations/restaurants/rest-1/connections");
    const int settingsReads = cloud.count("GET", settingsPath);

    click(disconnect);
    // The counter rises when the request arrives, before the page has the answer. Waiting for busy
    // to end as well makes sure the page has dealt with it.
    ASSERT_TRUE(waitUntil([&] { return disables == 1 && !settingsPage->busy(); }));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, mpText(QStringLiteral("disconnectTitle")));
    EXPECT_EQ(dialogs.asked[0].body, mpText(QStringLiteral("disconnectBody")));
    EXPECT_EQ(dialogs.asked[0].action, mpText(QStringLiteral("disconnect")));
    EXPECT_TRUE(dialogs.asked[0].danger);
    EXPECT_EQ(cloud.requests("POST", disablePath)[0].json(),
              (Json {{"reason", core::toStd(mpText(QStringLiteral("disconnectReason")))}, {"expectedSettingsVersion", 3}}));
    // The conflict still counts as done: its text is shown and the page reads the newer record.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& [text, icon] : shownToasts()) {
            if (text == domain::connectionConflictMessage() && icon == ui::toneIcon(ui::StatusTone::danger))
                return true;
        }
        return false;
    }));
    // Both the connection list and the settings of this connection must be read again: the version
    // comes from the first, the page's sections from the second.
    ASSERT_TRUE(waitUntil([&] {
        return cloud.count("GET", "/integrations/restaurants/rest-1/connections") > connectionReads
               && cloud.count("GET", settingsPath) > settingsReads && !settingsPage->busy();
    })) << "a conflict reloads";
    settle();

    // Declined: nothing is sent.
    dialogs.answer = false;
    click(waitFor(QStringLiteral("marketplace-connection-disable")));
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked.size() == 2 && !settingsPage->busy(); }));
    settle();
    EXPECT_EQ(cloud.count("POST", disablePath), 1);

    dialogs.answer = true;
    // The button is looked up again and not reused from above, because the reload in between may
    // have replaced it.
    click(waitFor(QStringLiteral("marketplace-connection-disable")));
    ASSERT_TRUE(waitUntil([&] { return disables == 2 && !settingsPage->busy(); }));
    EXPECT_EQ(cloud.requests("POST", disablePath)[1].json()["expectedSettingsVersion"], 5) << "the newer record's version";
    ASSERT_TRUE(waitUntil([&] { return settingsPage->connection() && settingsPage->connection()->status == QStringLiteral("DISABLED"); }));
}

// The first resume is refused with a 502 and the second goes through. A failure shows only the
// cloud's message and leaves the row alone; a success reloads the home, and the row then loses its
// button.
TEST_F(MarketplacesTest, ResumingAPausedStoreSendsAnEmptyBodyWithoutAskingAndAFailureIsToldOnly)
{
    // The pause ends far in the future, so the store counts as paused on whatever day the test
    // runs.
    setConnections(Json::array({tgo("k1", {{"storePausedUntil", "2099-01-01T12:00:00Z"}})}));
    makeWorkspace();
    const std::string resumePath = "/integrations/restaurants/rest-1/marketplace-settings/k1/resume";
    std::atomic<int> resumes = 0;
    cloud.on("POST", resumePath, [&resumes](const RecordedRequest&) {
        if (++resumes == 1)
            return FakeResponse::json({{"statusCode", 502}, {"code", "PROVIDER"}, {"message", "Trendyol Go yanıt vermedi."}}, 502);
        return FakeResponse::json(wrap(Json::object()));
    });
    AnsweringDialogs dialogs;
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    features::marketplaces::MarketplacesHome* home = view->home();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 1; }));
    auto* resume = waitFor<ui::AppButton>(QStringLiteral("connection-open-now-k1"));
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->label(), QStringLiteral("Şimdi aç"));
    for (int id : toasts->visibleIds())
        toasts->removeToast(id);

    click(resume);
    // The three conditions together mean that the request arrived, its answer was handled and the
    // toast is up. Any one alone could be met too early.
    ASSERT_TRUE(waitUntil([&] { return resumes == 1 && !home->busy() && !shownToasts().empty(); }));
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, QStringLiteral("Trendyol Go yanıt vermedi."));
    EXPECT_EQ(shown[0].second, ui::toneIcon(ui::StatusTone::danger));
    settle();
    EXPECT_EQ(home->loads(), 1) << "a failed resume does not reload";

    // The cloud's record loses its pause before the second try, so the reload after it shows the
    // store as open and the button goes.
    setConnections(Json::array({tgo("k1")}));
    click(waitFor(QStringLiteral("connection-open-now-k1")));
    ASSERT_TRUE(waitUntil([&] { return resumes == 2 && home->loads() == 2; })) << "a resume reloads the home";
    EXPECT_TRUE(dialogs.asked.empty()) << "ending a pause asks nothing";
    for (const RecordedRequest& request : cloud.requests("POST", resumePath))
        EXPECT_EQ(request.body, "{}");
    ASSERT_TRUE(waitUntil([&] { return shownIn(root, QStringLiteral("connection-open-now-k1")) == nullptr; })) << "the store is open again";
}

// A click turns the switch over at once, but the store's state may change only after the user
// agrees. Declining therefore has to bring the switch back to the loaded value without a reading.
// Opening the other store takes the direct way: no question, one write, one reload.
TEST_F(MarketplacesTest, HomeStoreSwitchAsksBeforeClosingAndKeepsTheLoadedValueWhenDeclined)
{
    setConnections(Json::array({tgo("k1"), tgo("k2", {{"storeOpen", false}, {"displayName", "Moda"}})}));
    makeWorkspace();
    AnsweringDialogs dialogs;
    dialogs.answer = false;
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/k2/store-status", wrap(Json::object()));
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    features::marketplaces::MarketplacesHome* home = view->home();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 1; }));
    auto* on = waitFor<QAbstractButton>(QStringLiteral("connection-switch-k1"));
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->isChecked());
    click(on);
    // Waits for the question and for the home to be free again, since the switch is set back only
    // when the declined operation has ended.
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked.size() == 1 && !home->busy(); }));
    EXPECT_EQ(dialogs.asked[0].title, mpText(QStringLiteral("closeOneTitle"), Json {{"label", "Trendyol Go · Kadıköy"}}));
    settle();
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("connection-switch-k1"))->isChecked()) << "back on the loaded value";
    EXPECT_EQ(home->loads(), 1) << "no reload after a declined close";

    click(find(QStringLiteral("connection-switch-k2")));
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 2; }));
    EXPECT_EQ(dialogs.asked.size(), 1u) << "opening never asks";
    EXPECT_EQ(cloud.requests("POST", "/integrations/restaurants/rest-1/connections/k2/store-status")[0].json(), (Json {{"open", true}}));
    EXPECT_NE(find(QStringLiteral("marketplace-all-card")), nullptr);
    EXPECT_EQ(find(QStringLiteral("marketplace-schedule-row")), nullptr) << "pages of the frame without a slot are not shown";
}

namespace {

// Stands in for opening a page: it counts the call and ends at once, as if the page had been
// closed straight away. It is a function of its own so that the openers below stay ordinary
// lambdas; the coroutine keeps only the pointer it was given and needs no capture to stay alive.
QCoro::Task<void> recordOpening(int* openings)
{
    ++*openings;
    co_return;
}

} // namespace

// The rows that open the schedule and the common settings are buttons to a screen reader too:
// named, with the press action, which opens their page.
TEST_F(MarketplacesTest, ThePageRowsArePressableButtons)
{
    setConnections(Json::array({tgo("k1"), tgo("k2", {{"displayName", "Moda"}})}));
    // A settings entry for a ready store with pause and working hours, which gives the home
    // something to offer the schedule and common settings rows for.
    const auto ready = [](const char* id) {
        return Json {{"connectionId", id}, {"provider", "UBER_EATS"},   {"label", id},
                     {"ready", true},      {"state", {{"open", true}}}, {"capabilities", {{"pause", true}, {"workingHours", true}}}};
    };
    cloud.onJson("GET", "/integrations/restaurants/rest-1/marketplace-settings", wrap({{"connections", Json::array({ready("k1"), ready("k2")})}}));
    makeWorkspace();
    // The slots are returned by reference and shared by the whole process, so replacing an opener
    // here would reach later tests if it were not put back.
    features::marketplaces::MarketplacePageSlots& joined = features::marketplaces::marketplacePageSlots();
    // The pages' own openers come back whatever happens below.
    struct Restore {
        features::marketplaces::MarketplacePageSlots& joined;
        // A copy made before the openers are replaced. The destructor writes it back also when an
        // ASSERT leaves the test early, and before TearDown destroys the window, so no opener that
        // refers to the counters below outlives the test.
        const features::marketplaces::MarketplacePageSlots kept;
        ~Restore() { joined = kept; }
    } restore {joined, joined};
    int schedules = 0;
    int common = 0;
    joined.openSchedule = [&schedules](QWidget*, cloud::Workspace*) { return recordOpening(&schedules); };
    joined.openCommonSettings = [&common](QWidget*, cloud::Workspace*) { return recordOpening(&common); };
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    features::marketplaces::MarketplacesHome* home = view->home();
    const struct {
        const char* key;
        const char* title;
        ui::Icon icon;
        int* openings;
    } rows[] = {{"marketplace-schedule-row", "scheduleTitle", ui::Icon::clock, &schedules},
                {"marketplace-common-settings-row", "commonSettings", ui::Icon::tune, &common}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto* widget = waitFor(QString::fromLatin1(row.key));
        ASSERT_NE(widget, nullptr);
        // The hours read by their clock, the shared settings by their sliders.
        auto* icon = widget->findChild<ui::IconView*>(QString::fromLatin1(row.key) + QStringLiteral("-icon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->icon(), row.icon);
        // Back from a page the home reads again, its rows disabled meanwhile.
        ASSERT_TRUE(waitUntil([&] { return !home->loading() && widget->isEnabled(); }));
        // Goes through the accessibility interface, as a screen reader does, and not through a
        // mouse click. A row that only reacts to the mouse would fail here even if it looks like a
        // button.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), mpText(QString::fromLatin1(row.title)));
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Exactly one opening per press. The home reads again when the opened page ends, which is
        // why the next round waits for its row to be enabled before it presses.
        ASSERT_TRUE(waitUntil([&] { return *row.openings == 1; }));
    }
}

// A write without an answer has an unknown outcome: the cloud may still apply it. The row goes
// from pending to failed, shows the loaded value meanwhile, and the home remembers that it is
// waiting so it can read again on its own once the cloud responds.
TEST_F(MarketplacesTest, AStoreSwitchTheCloudLeavesUnansweredShowsPendingThenFailedAndTheCloudsStateOnceItAnswers)
{
    TestClock clock;
    setConnections(Json::array({tgo("k1"), tgo("k2", {{"displayName", "Moda"}}), tgo("k3", {{"storeOpen", false}, {"displayName", "Bostancı"}})}));
    makeWorkspace();
    AnsweringDialogs dialogs(true);
    // The cloud stops answering: the write and the workspace's reads are held until the gate
    // opens; the write is applied when the cloud comes back, as a late server does.
    auto gate = cloud.server.gate();
    const Json me = FakeCloud::session()["user"];
    cloud.on("GET", "/auth/me", [gate, me](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap(me));
    });
    // The write is applied only after the gate opens, long after the app gave up on it. The
    // reading that follows therefore finds k1 closed although its row said the write had failed.
    cloud.on("POST", "/integrations/restaurants/rest-1/connections/k1/store-status", [this, gate](const RecordedRequest&) {
        gate->wait();
        setConnections(Json::array({tgo("k1", {{"storeOpen", false}, {"storeClosedBy", "RESTAURANT"}}), tgo("k2", {{"displayName", "Moda"}}),
                                    tgo("k3", {{"storeOpen", false}, {"displayName", "Bostancı"}})}));
        return FakeResponse::json(wrap(Json::object()));
    });
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    features::marketplaces::MarketplacesHome* home = view->home();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 1; }));
    // Several widgets can carry the same object name while some of them are hidden, so this
    // returns the first visible one, where find() would return the first of any kind.
    const auto visible = [&](const QString& key) -> QWidget* {
        for (QWidget* widget : root->findChildren<QWidget*>(key)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    };
    const auto textOf = [&](const QString& key) {
        auto* label = qobject_cast<QLabel*>(visible(key));
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !textOf(QStringLiteral("marketplace-all-state")).isEmpty(); }));
    // At this point k1 and k2 are open and k3 is closed. The text is kept to show at the end that
    // the summary changed.
    const QString twoOpen = textOf(QStringLiteral("marketplace-all-state"));

    click(visible(QStringLiteral("connection-switch-k1")));
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; })) << "the write is on its way";
    settle();
    EXPECT_EQ(textOf(QStringLiteral("connection-switch-pending-k1")), QStringLiteral("Mağaza kapatılıyor…"));

    // No answer within the write's 20 s: the row says the write failed and stays so.
    clock.advance(cloud::Api::kWriteDeadlineMs);
    ASSERT_TRUE(waitUntil([&] { return !home->busy(); }));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("connection-switch-failed-k1")), core::apiText::timeout);
    EXPECT_EQ(visible(QStringLiteral("connection-switch-pending-k1")), nullptr);
    // The switch returns to open because that is the last state the cloud confirmed. The failed
    // line next to it tells that the change did not get an answer.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(visible(QStringLiteral("connection-switch-k1")))->isChecked()) << "the loaded value";
    EXPECT_TRUE(home->awaitingCloud());
    EXPECT_EQ(home->loads(), 1);

    // The cloud answers again: the page shows what it holds without the user pressing "Yenile".
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 2 && !home->loading(); })) << "the page loads once the cloud answers";
    settle();
    EXPECT_FALSE(home->awaitingCloud());
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(visible(QStringLiteral("connection-switch-k1")))->isChecked());
    EXPECT_EQ(visible(QStringLiteral("connection-switch-failed-k1")), nullptr);
    // One store is open, k2, and two are closed, k1 and k3. The summary comes from the new reading
    // and no longer counts k1 as open.
    EXPECT_EQ(textOf(QStringLiteral("marketplace-all-state")), domain::marketplaceOverallStatusText(1, 2));
    EXPECT_NE(textOf(QStringLiteral("marketplace-all-state")), twoOpen);
}

// The counterpart of the unanswered write: a 422 is an answer, so the state is known. The row
// keeps the cloud's reason, and the home neither waits for the cloud nor reloads.
TEST_F(MarketplacesTest, AStoreSwitchTheCloudRefusesStaysFailedOnItsRowWithoutReloading)
{
    setConnections(Json::array({tgo("k1")}));
    makeWorkspace();
    AnsweringDialogs dialogs(true);
    cloud.onJson("POST", "/integrations/restaurants/rest-1/connections/k1/store-status",
                 Json {{"statusCode", 422}, {"message", "Mağaza şu an kapatılamıyor."}}, 422);
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    features::marketplaces::MarketplacesHome* home = view->home();
    ASSERT_TRUE(waitUntil([&] { return home->loads() == 1; }));
    click(waitFor(QStringLiteral("connection-switch-k1")));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/integrations/restaurants/rest-1/connections/k1/store-status") == 1 && !home->busy(); }));
    settle();
    auto* failed = waitFor<QLabel>(QStringLiteral("connection-switch-failed-k1"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QStringLiteral("Mağaza şu an kapatılamıyor."));
    EXPECT_FALSE(home->awaitingCloud()) << "a refusal is a definite answer";
    EXPECT_EQ(home->loads(), 1);
}

// Each button shows a short label, while its accessible name adds the connection, as in "Şimdi aç:
// Trendyol Go · Kadıköy". Both are checked, since the short label alone would sound the same on
// every row.
TEST_F(MarketplacesTest, HomeActionButtonsShowTheirTurkishLabels)
{
    // The pause ends an hour from now by the app's own clock, so it is in force when the home
    // decides which buttons to offer.
    const QString until = core::Clock::current().now().toUTC().addSecs(3600).toString(Qt::ISODateWithMs);
    setConnections(Json::array({tgo("k1", {{"storePausedUntil", until.toStdString()}}), tgo("k2", {{"testStatus", "FAILED"}})}));
    makeWorkspace();
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    settle();
    const std::vector<std::pair<QString, QString>> buttons {
        {QStringLiteral("connection-open-now-k1"), QStringLiteral("Şimdi aç")},
        {QStringLiteral("connection-test-k2"), QStringLiteral("Bağlantıyı kontrol et")},
        {QStringLiteral("connection-edit-k2"), QStringLiteral("Bilgileri güncelle")},
    };
    for (const auto& [key, label] : buttons) {
        auto* button = find<ui::AppButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        EXPECT_EQ(button->label(), label) << key.toStdString();
        // Every row has such buttons: a screen reader hears the connection they act on.
        EXPECT_EQ(button->accessibleName(), label + QStringLiteral(": Trendyol Go · Kadıköy")) << key.toStdString();
    }
}

// Both stores are open but not ready. "Bağlı değil" would contradict the open state shown right
// above it and is left out, while a reason that tells what is missing stays visible.
TEST_F(MarketplacesTest, AnOpenStoreNotReadyShowsItsReasonUnlessItOnlySaysNotConnected)
{
    setConnections(Json::array({tgo("k1"), tgo("k2")}));
    cloud.onJson("GET", "/integrations/restaurants/rest-1/marketplace-settings",
                 wrap({{"connections", Json::array({{{"connectionId", "k1"}, {"ready", false}, {"reason", "Bağlı değil"}},
                                                    {{"connectionId", "k2"}, {"ready", false}, {"reason", "Menü eşleşmesi eksik."}}})}}));
    makeWorkspace();
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    settle();
    ASSERT_EQ(find<ui::StatusPill>(QStringLiteral("connection-state-k1"))->accessibleName(), QStringLiteral("Açık"));
    // Under an open store "Bağlı değil" is left out; any other reason is shown.
    EXPECT_EQ(find(QStringLiteral("marketplace-settings-reason-k1")), nullptr);
    auto* reason = find<QLabel>(QStringLiteral("marketplace-settings-reason-k2"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), QStringLiteral("Menü eşleşmesi eksik."));
}

// What the home offers per marketplace depends on the connections there are: Trendyol Go can have
// a further store, Yemeksepeti is still free, Migros Yemek is taken by m1 even though it is only
// PENDING, and the retired one offers the move to Trendyol Go.
TEST_F(MarketplacesTest, HomeProviderCardsFollowTheConnections)
{
    setConnections(Json::array({tgo("k1"), Json {{"id", "m1"}, {"provider", "MIGROS_YEMEK"}, {"status", "PENDING"}}}));
    makeWorkspace();
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    settle();
    EXPECT_NE(find(QStringLiteral("connection-add-UBER_EATS")), nullptr) << "a further Trendyol Go store";
    EXPECT_NE(find(QStringLiteral("connect-YEMEKSEPETI")), nullptr);
    EXPECT_EQ(find(QStringLiteral("provider-card-MIGROS_YEMEK")), nullptr) << "one Migros Yemek connection only";
    EXPECT_NE(find(QStringLiteral("connect-GETIR_YEMEK")), nullptr) << "the retired marketplace offers Trendyol Go";
    EXPECT_EQ(find(QStringLiteral("connection-add-UBER_EATS"))->accessibleName(), QStringLiteral("Mağaza ekle: Trendyol Go"));
    EXPECT_EQ(find(QStringLiteral("connect-YEMEKSEPETI"))->accessibleName(), QStringLiteral("Bağla: Yemeksepeti"));
    EXPECT_EQ(find(QStringLiteral("connect-GETIR_YEMEK"))->accessibleName(), QStringLiteral("Trendyol Go'ya bağlan: GetirYemek"));
    EXPECT_EQ(find(QStringLiteral("connection-test-m1")), nullptr) << "no self-service test for Migros Yemek";
}

// Opens the settings page from a request and not from a row. The request carries a blank label and
// a connection that is not an object; neither may stop the page, which goes by connectionId and
// takes its label from the settings it reads.
TEST_F(MarketplacesTest, OpenRequestShowsTheSettingsPageOfTheConnection)
{
    setConnections(Json::array({tgo("k1")}));
    makeWorkspace();
    cloud.onJson("GET", "/integrations/restaurants/rest-1/marketplace-settings/k1",
                 wrap({{"provider", "UBER_EATS"},
                       {"label", "Kadıköy Mağaza"},
                       {"readAt", "2025-03-05T09:30:00Z"},
                       {"capabilities", {{"deliveryTime", true}, {"paymentMethods", true}}},
                       {"state", {{"open", true}}},
                       {"deliveryTime", {{"minMinutes", 30}, {"maxMinutes", 45}}},
                       {"paymentMethods", Json::array({{{"name", "Kredi Kartı"}, {"online", false}, {"active", true}}})}}));
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    view->openRequested(Json {{"connectionId", "k1"}, {"label", ""}, {"connection", "not an object"}});
    auto* settingsPage = waitFor<features::marketplaces::MarketplaceSettingsPage>(QStringLiteral("marketplace-settings-page"));
    ASSERT_NE(settingsPage, nullptr);
    ASSERT_NE(waitFor(QStringLiteral("marketplace-section-delivery")), nullptr);
    EXPECT_EQ(settingsPage->label(), QStringLiteral("Kadıköy Mağaza"));
    EXPECT_NE(find(QStringLiteral("marketplace-section-payment")), nullptr);
    EXPECT_NE(find(QStringLiteral("marketplace-section-connection")), nullptr);
    EXPECT_EQ(find(QStringLiteral("marketplace-section-working-hours")), nullptr) << "no editor joined the frame";

    // Choosing 45 as the minimum of 30–45 is refused before anything is sent.
    ui::AppSelect* minimum = nullptr;
    // The name belongs to a widget inside the select, so the search climbs its parents until it
    // meets the AppSelect itself. It ends with null when there is none.
    for (QWidget* w = find(QStringLiteral("delivery-min")); w && !minimum; w = w->parentWidget())
        minimum = qobject_cast<ui::AppSelect*>(w);
    ASSERT_NE(minimum, nullptr);
    EXPECT_EQ(minimum->value(), QStringLiteral("30"));
    // The entry for 45 is looked up by its data and, if that finds nothing, by its shown text "45
    // dk".
    minimum->choose(minimum->comboBox()->findData(QStringLiteral("45")) >= 0 ? minimum->comboBox()->findData(QStringLiteral("45"))
                                                                             : minimum->comboBox()->findText(QStringLiteral("45 dk")));
    auto* problem = waitFor<ui::ErrorText>(QStringLiteral("delivery-time-problem"));
    ASSERT_NE(problem, nullptr);
    // The maximum stays at 45, so the choice makes both ends equal. Equal is refused too: the
    // minimum has to be smaller, and the save button is disabled for as long as it is not.
    EXPECT_EQ(problem->message(), QStringLiteral("En az süre en çok süreden küçük olmalı."));
    EXPECT_FALSE(find(QStringLiteral("delivery-time-save"))->isEnabled());
    auto* back = find(QStringLiteral("marketplace-page-back"));
    ASSERT_NE(back, nullptr);
    click(back);
    // The page may have changed the connection, so the home reads again when it closes, even
    // though nothing was saved here.
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 2; })) << "closing the page reloads the home";
}

// Yemeksepeti has no self-service test, so the check button reads the connection again and tells
// its present state. The record is still FAILED, and the toast therefore has the words of the
// connection's own presentation and the danger icon.
TEST_F(MarketplacesTest, SettingsPageChecksAYemeksepetiConnectionByReadingItAgain)
{
    const Json failed = {
        {"id", "y1"},          {"provider", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"testStatus", "FAILED"}, {"externalStoreId", "VLM-1"},
        {"settingsVersion", 2}};
    setConnections(Json::array({failed}));
    makeWorkspace();
    cloud.onJson("GET", "/integrations/restaurants/rest-1/marketplace-settings/y1",
                 wrap({{"provider", "YEMEKSEPETI"}, {"state", {{"providerStatus", "OPEN"}}}, {"capabilities", Json::object()}}));
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    click(waitFor(QStringLiteral("marketplace-settings-y1")));
    auto* settingsPage = waitFor<features::marketplaces::MarketplaceSettingsPage>(QStringLiteral("marketplace-settings-page"));
    ASSERT_NE(settingsPage, nullptr);
    ASSERT_NE(waitFor(QStringLiteral("marketplace-connection-check")), nullptr);
    // The empty capabilities object counts as nothing supported. The payment section then says so
    // in a place of its own instead of disappearing.
    EXPECT_NE(find(QStringLiteral("marketplace-section-payment-unsupported")), nullptr) << "capabilities all false";
    EXPECT_NE(find(QStringLiteral("marketplace-connection-disable")), nullptr);
    EXPECT_EQ(find(QStringLiteral("marketplace-connection-remove")), nullptr) << "an active connection is not removed";
    EXPECT_NE(find(QStringLiteral("marketplace-connection-copy-code")), nullptr);

    for (int id : toasts->visibleIds())
        toasts->removeToast(id);
    click(find(QStringLiteral("marketplace-connection-check")));
    ASSERT_TRUE(waitUntil([&] { return !shownToasts().empty() && !settingsPage->busy(); }));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/integrations/restaurants/rest-1/connections/y1/test"), 0) << "no test is sent for Yemeksepeti";
    const auto shown = shownToasts();
    EXPECT_EQ(shown[0].first, domain::marketplaceConnectionPresentation(QStringLiteral("YEMEKSEPETI"), failed).label);
    EXPECT_EQ(shown[0].second, ui::toneIcon(ui::StatusTone::danger));
}

} // namespace

// The home keeps its pieces by key: a reading that brings the same connections, or a changed
// one, shows itself on the rows already there (a row that went is dropped, a new one takes its
// place), and the workspace going offline only disables what cannot be done.
TEST_F(MarketplacesTest, HomeKeepsItsRowsAcrossReadingsAndTheOnlineFlag)
{
    setConnections(Json::array({tgo("k1"), tgo("k2", {{"displayName", "Moda"}})}));
    makeWorkspace();
    auto* view = new features::marketplaces::IntegrationsView(*workspace);
    page->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 1; }));
    settle();
    // Wraps each widget in a QPointer, so one that is deleted during a reload compares as null and
    // not as a stale address.
    const auto kept = [this](const char* key) { return QPointer<QWidget>(find(QString::fromUtf8(key))); };
    const QPointer<QWidget> first = kept("connection-k1");
    const QPointer<QWidget> second = kept("connection-k2");
    const QPointer<QWidget> toggle = kept("connection-switch-k1");
    const QPointer<QWidget> allCard = kept("marketplace-all-card");
    const QPointer<QWidget> providerCard = kept("provider-card-YEMEKSEPETI");
    const QPointer<QWidget> closeAll = kept("all-close");
    for (const QWidget* widget : {first.data(), second.data(), toggle.data(), allCard.data(), providerCard.data(), closeAll.data()})
        ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(closeAll->isEnabled());

    view->home()->refresh();
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 2; }));
    settle();
    EXPECT_EQ(kept("connection-k1"), first) << "a reading of the same connections keeps every row";
    EXPECT_EQ(kept("connection-k2"), second);
    EXPECT_EQ(kept("connection-switch-k1"), toggle);
    EXPECT_EQ(kept("marketplace-all-card"), allCard);
    EXPECT_EQ(kept("provider-card-YEMEKSEPETI"), providerCard);

    // One reading with all three changes: k1 is renamed, k2 is gone and k3 is new. The row of k1
    // must stay the same widget and only take the new name.
    setConnections(Json::array({tgo("k1", {{"displayName", "Kadıköy 2"}}), tgo("k3", {{"displayName", "Bostancı"}})}));
    view->home()->refresh();
    ASSERT_TRUE(waitUntil([&] { return view->home()->loads() == 3; }));
    settle();
    EXPECT_EQ(kept("connection-k1"), first);
    EXPECT_EQ(find<ui::ElidedLabel>(QStringLiteral("connection-name-k1"))->text(), QStringLiteral("Trendyol Go · Kadıköy 2"));
    // Either form is accepted: the row may be deleted already or only hidden while its deletion is
    // pending.
    EXPECT_TRUE(second.isNull() || !second->isVisible()) << "the row of the connection that went is gone";
    const QPointer<QWidget> third = kept("connection-k3");
    ASSERT_FALSE(third.isNull());
    EXPECT_TRUE(third->isVisible());
    EXPECT_GT(third->y(), first->y()) << "the new connection takes the place of the one that went";
    EXPECT_EQ(kept("marketplace-all-card"), allCard);

    ASSERT_TRUE(find(QStringLiteral("connection-switch-k1"))->isEnabled());
    // A 403 on this route makes the next refresh leave the workspace offline, without stopping the
    // fake cloud.
    cloud.onJson("GET", "/centers", wrap({{"message", "Yetkiniz yok."}}), 403);
    runTask(workspace->refresh());
    ASSERT_FALSE(workspace->online());
    settle();
    EXPECT_EQ(kept("connection-k1"), first) << "going offline keeps the rows";
    EXPECT_EQ(kept("connection-switch-k1"), toggle);
    EXPECT_EQ(kept("provider-card-YEMEKSEPETI"), providerCard);
    EXPECT_EQ(kept("all-close"), closeAll) << "going offline keeps the controls for every store";
    EXPECT_FALSE(closeAll->isEnabled());
    EXPECT_FALSE(toggle->isEnabled()) << "offline the store cannot be switched";
    EXPECT_FALSE(find(QStringLiteral("marketplace-settings-k1"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("connect-YEMEKSEPETI"))->isEnabled());
}

namespace {

/// A settings reading of a Trendyol Go store with every section that has a list: the week's
/// hours, the payment methods, switched delivery areas, a delivery time and the pause controls.
Json settingsReading(Json payments, Json areas, int minMinutes = 30, int maxMinutes = 45)
{
    // The same single slot for all seven days, in keeping with the one slot a day in the
    // capabilities below.
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"})
        week.push_back({{"day", day}, {"open", true}, {"slots", Json::array({{{"opensAt", "10:00"}, {"closesAt", "22:00"}}})}});
    return {{"provider", "UBER_EATS"},
            {"label", "Kadıköy Mağaza"},
            {"storeName", "Kadıköy Köfte Evi"},
            {"readAt", "2025-03-05T09:30:00Z"},
            {"capabilities",
             {{"pause", true},
              {"indefiniteClose", true},
              {"deliveryTime", true},
              {"deliveryAreas", "TOGGLE"},
              {"paymentMethods", true},
              {"products", true},
              {"workingHours", true},
              {"workingHourSlotsPerDay", 1}}},
            {"state", {{"open", true}}},
            {"workingHours", week},
            {"deliveryTime", {{"minMinutes", minMinutes}, {"maxMinutes", maxMinutes}}},
            {"deliveryAreas", std::move(areas)},
            {"paymentMethods", std::move(payments)}};
}

// The name is the method's key: it forms the switch's object name, as in "payment-CARD", and the
// path of its write. The title is only what the user reads, so it can change without the row
// becoming another one.
Json payment(const char* name, const char* title, bool online, bool active = true)
{
    return {{"name", name}, {"title", title}, {"online", online}, {"active", active}};
}

// The id is the key of the row, as in "area-row-a1", and available is the state of its switch. The
// basket and minute values are the same for every area because the tests do not look at them.
Json area(const char* id, const char* name, bool available = true)
{
    return {{"id", id}, {"name", name}, {"available", available}, {"minBasketKurus", 15000}, {"deliveryMinutes", {{"min", 20}, {"max", 35}}}};
}

// Widgets that must outlive every change on the page. The Monday switch is among them to show that
// the parts inside a section stay too, not only its frame.
const QStringList kSettingsSections = {QStringLiteral("marketplace-section-status"),    QStringLiteral("marketplace-section-working-hours"),
                                       QStringLiteral("working-open-MONDAY"),           QStringLiteral("marketplace-section-delivery"),
                                       QStringLiteral("marketplace-section-menu"),      QStringLiteral("marketplace-section-payment"),
                                       QStringLiteral("marketplace-section-connection")};

} // namespace

// What changes on the settings page without changing its structure (a write starting, the
// workspace going offline, a new reading of the same lists) shows itself on the widgets already
// there: every section and the control that has the focus stay, with the new texts and states.
TEST_F(MarketplacesTest, SettingsSectionsStayAcrossBusyOfflineAndNewReadings)
{
    setConnections(Json::array({tgo("k1")}));
    makeWorkspace();
    const std::string settingsPath = "/integrations/restaurants/rest-1/marketplace-settings/k1";
    // The key is built from the first duration in the contracts, so the test follows them instead
    // of naming a duration of its own.
    const QString pauseKey = QStringLiteral("pause-") + domain::marketplacePauseDurations().front().first;
    const Json first = settingsReading(Json::array({payment("CARD", "Kredi Kartı", true), payment("CASH", "Nakit", false)}),
                                       Json::array({area("a1", "Moda"), area("a2", "Fenerbahçe", false)}));

    // change brings the page into the new state and check looks at it while the writes are still
    // held. focus names the control that must keep the focus throughout. An ASSERT that fails
    // inside one of these functions leaves only that function.
    struct Case {
        const char* name;
        const char* focus;
        std::function<void(features::marketplaces::MarketplaceSettingsPage&)> change;
        std::function<void(features::marketplaces::MarketplaceSettingsPage&)> check;
    };
    const std::vector<Case> cases = {
        {"a payment switch's write under way", "payment-CARD",
         [&](features::marketplaces::MarketplaceSettingsPage& settings) {
             click(find(QStringLiteral("payment-CARD")));
             // The write is held by the gate, so the switch stays in the pending state for as long
             // as the case needs to look at it.
             ASSERT_TRUE(waitUntil([&] { return !settings.live().pending().empty(); }));
         },
         [&](features::marketplaces::MarketplaceSettingsPage&) {
             EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("payment-CARD"))->isChecked()) << "the pending value shows";
         }},
        {"a pause being saved", "payment-CARD",
         [&](features::marketplaces::MarketplaceSettingsPage& settings) {
             find<ui::AppButton>(pauseKey)->click();
             ASSERT_TRUE(waitUntil([&] { return settings.busy().has_value(); }));
         },
         [&](features::marketplaces::MarketplaceSettingsPage&) {
             // A pause occupies the page as a whole: its button shows the loading state and the
             // store and connection controls are disabled. The payment switches have their own
             // pending state and stay usable.
             EXPECT_TRUE(find<ui::AppButton>(pauseKey)->isLoading());
             EXPECT_FALSE(find(QStringLiteral("store-close"))->isEnabled()) << "nothing else starts meanwhile";
             EXPECT_FALSE(find(QStringLiteral("marketplace-connection-check"))->isEnabled());
             EXPECT_TRUE(find(QStringLiteral("payment-CARD"))->isEnabled()) << "a switch does not wait for the page";
         }},
        {"a new reading of the same lists", "payment-CARD",
         [&](features::marketplaces::MarketplaceSettingsPage& settings) {
             // The keys are the same as in the first reading, but one title, one area name, one
             // area's state and the delivery time differ. The page must bring all of them onto the
             // existing widgets.
             cloud.onJson("GET", settingsPath,
                          wrap(settingsReading(Json::array({payment("CARD", "Kart", true), payment("CASH", "Nakit", false, true)}),
                                               Json::array({area("a1", "Moda Sahil"), area("a2", "Fenerbahçe", true)}), 35, 50)));
             runTask(settings.live().load());
         },
         [&](features::marketplaces::MarketplaceSettingsPage&) {
             EXPECT_EQ(find<QAbstractButton>(QStringLiteral("payment-CARD"))->accessibleName(), QStringLiteral("Kart"));
             EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("payment-CASH"))->isChecked());
             EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("area-a2"))->isChecked());
             EXPECT_EQ(find(QStringLiteral("area-row-a1"))->findChild<ui::ElidedLabel*>()->text(), QStringLiteral("Moda Sahil"));
             ui::AppSelect* minimum = nullptr;
             for (QWidget* w = find(QStringLiteral("delivery-min")); w && !minimum; w = w->parentWidget())
                 minimum = qobject_cast<ui::AppSelect*>(w);
             ASSERT_NE(minimum, nullptr);
             EXPECT_EQ(minimum->value(), QStringLiteral("35"));
         }},
        {"going offline", "open-menu",
         [&](features::marketplaces::MarketplaceSettingsPage&) {
             cloud.onJson("GET", "/centers", wrap({{"message", "Yetkiniz yok."}}), 403);
             runTask(workspace->refresh());
             ASSERT_FALSE(workspace->online());
         },
         [&](features::marketplaces::MarketplaceSettingsPage&) {
             EXPECT_FALSE(find(QStringLiteral("payment-CARD"))->isEnabled());
             EXPECT_FALSE(find(QStringLiteral("area-a1"))->isEnabled());
             EXPECT_FALSE(find(QStringLiteral("delivery-min"))->isEnabled());
             EXPECT_FALSE(find(pauseKey)->isEnabled());
             EXPECT_FALSE(find(QStringLiteral("marketplace-connection-update"))->isEnabled());
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writes are held until the case has looked at the page.
        auto gate = cloud.server.gate();
        for (const std::string write : {"/pause", "/payment-methods/CARD/status"}) {
            cloud.on("POST", settingsPath + write, [gate](const RecordedRequest&) {
                gate->wait();
                return FakeResponse::json(wrap(Json::object()));
            });
        }
        // Puts the first reading back, since the case with a new reading replaces this route.
        cloud.onJson("GET", settingsPath, wrap(first));
        auto* settings = new features::marketplaces::MarketplaceSettingsPage(*workspace, QStringLiteral("k1"), std::nullopt, std::nullopt);
        page->layout()->addWidget(settings);
        ASSERT_NE(waitFor(QStringLiteral("marketplace-section-payment")), nullptr);
        settle();
        std::map<QString, QPointer<QWidget>> kept;
        for (const QString& key : kSettingsSections
                                      + QStringList {QStringLiteral("payment-CARD"), QStringLiteral("payment-CASH"), QStringLiteral("area-row-a1"),
                                                     QStringLiteral("delivery-time-save"), pauseKey})
            kept[key] = find(key);
        QWidget* focus = find(QString::fromLatin1(c.focus));
        ASSERT_NE(focus, nullptr);
        focus->setFocus();
        ASSERT_TRUE(waitUntil([&] { return focus->hasFocus(); }));

        c.change(*settings);
        settle();
        // A key that was missing from the start fails the first check, and a widget deleted
        // meanwhile is null there as well. The comparison then catches one that was replaced while
        // the old one is still around.
        for (const auto& [key, widget] : kept) {
            ASSERT_NE(widget, nullptr) << key.toStdString();
            EXPECT_EQ(find(key), widget.data()) << key.toStdString() << " is the same widget";
            EXPECT_TRUE(widget->isVisible()) << key.toStdString();
        }
        EXPECT_TRUE(focus->hasFocus()) << c.focus << " keeps the focus";
        c.check(*settings);

        gate->open();
        // The held writes have to finish before the page is deleted, so that no answer arrives for
        // a page that is gone or runs into the next case.
        ASSERT_TRUE(waitUntil([&] { return !settings->busy() && settings->live().pending().empty(); }));
        // Deleted at once and not left to the window. Otherwise find() in the next case could
        // return the widgets of this page.
        delete settings;
    }
}

// A payment method or a delivery area that comes or goes adds or drops its own row; the rows
// that stay keep their switches.
TEST_F(MarketplacesTest, SettingsListRowsComeAndGoByKey)
{
    setConnections(Json::array({tgo("k1")}));
    makeWorkspace();
    const std::string settingsPath = "/integrations/restaurants/rest-1/marketplace-settings/k1";
    cloud.onJson("GET", settingsPath,
                 wrap(settingsReading(Json::array({payment("CARD", "Kredi Kartı", true), payment("CASH", "Nakit", false)}),
                                      Json::array({area("a1", "Moda"), area("a2", "Fenerbahçe")}))));
    auto* settings = new features::marketplaces::MarketplaceSettingsPage(*workspace, QStringLiteral("k1"), std::nullopt, std::nullopt);
    page->layout()->addWidget(settings);
    ASSERT_NE(waitFor(QStringLiteral("marketplace-section-payment")), nullptr);
    settle();
    // Held as QPointers because two of these rows are expected to go and may be deleted while the
    // test still refers to them.
    const QPointer<QWidget> section = find(QStringLiteral("marketplace-section-payment"));
    const QPointer<QWidget> delivery = find(QStringLiteral("marketplace-section-delivery"));
    const QPointer<QWidget> card = find(QStringLiteral("payment-CARD"));
    const QPointer<QWidget> cash = find(QStringLiteral("payment-CASH"));
    const QPointer<QWidget> moda = find(QStringLiteral("area-row-a1"));
    const QPointer<QWidget> fenerbahce = find(QStringLiteral("area-row-a2"));
    ASSERT_TRUE(section && delivery && card && cash && moda && fenerbahce);

    // In each list one key stays, one goes and one is new: CASH gives way to TICKET, and a2 to a3.
    // Both sections must stay the same widgets while their rows change.
    cloud.onJson("GET", settingsPath,
                 wrap(settingsReading(Json::array({payment("CARD", "Kredi Kartı", true), payment("TICKET", "Yemek Kartı", false)}),
                                      Json::array({area("a1", "Moda"), area("a3", "Bostancı")}))));
    runTask(settings->live().load());
    settle();
    EXPECT_EQ(find(QStringLiteral("marketplace-section-payment")), section.data());
    EXPECT_EQ(find(QStringLiteral("marketplace-section-delivery")), delivery.data());
    EXPECT_EQ(find(QStringLiteral("payment-CARD")), card.data());
    EXPECT_EQ(find(QStringLiteral("area-row-a1")), moda.data());
    // A row counts as dropped when it is deleted or no longer visible, so the check does not
    // depend on when the deletion happens.
    EXPECT_TRUE(!cash || !cash->isVisible()) << "the method that went is dropped";
    EXPECT_TRUE(!fenerbahce || !fenerbahce->isVisible()) << "the area that went is dropped";
    QWidget* ticket = waitFor(QStringLiteral("payment-TICKET"));
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->accessibleName(), QStringLiteral("Yemek Kartı"));
    QWidget* bostanci = waitFor(QStringLiteral("area-row-a3"));
    ASSERT_NE(bostanci, nullptr);
    EXPECT_GT(bostanci->y(), moda->y()) << "the new area follows the one that stayed";
}
