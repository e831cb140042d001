// The point-of-sale settings pages over a fake cloud: the frame's revisioned write and its
// conflict banner, the settings page's PATCH of the changed keys, the stations page's two-step
// save, its limit of twenty stations, the category order it writes and its rows kept across a new
// configuration, the option group form's rules, and the settings hub's rows outside any scope.

#include "workspace_page_fixture.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "features/pos_settings/option_groups_screen.h"
#include "features/pos_settings/pos_settings_screen.h"
#include "features/pos_settings/settings_editors.h"
#include "features/pos_settings/stations_screen.h"
#include "features/settings/settings_view.h"
#include "net/http_client.h"
#include "pos/models/config_edits.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/served_pos_config.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <QAccessible>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>

using namespace testing_support;

namespace {

// Each call builds the whole document afresh, and revision is the one value that varies, so a test
// may overwrite keys in the result without touching another test's data. Category and product
// settings start empty, which means that a routing entry in a stations write can only come from a
// choice made on the page. The default station is st-hot, so choosing st-bar is a real change.
Json configAt(qint64 revision)
{
    // Lists are spelled with Json::array because a braced list whose elements are all pairs
    // starting with a string would be read as an object. The nested braces for a station or a
    // group rely on that same reading to become objects.
    return {{"restaurantId", "rest-1"},
            {"centerId", "center-1"},
            {"revision", revision},
            {"stations", Json::array({{{"id", "st-hot"}, {"name", "Sıcak"}, {"sortOrder", 0}, {"active", true}, {"printerId", nullptr}},
                                      {{"id", "st-bar"}, {"name", "Bar"}, {"sortOrder", 1}, {"active", true}, {"printerId", nullptr}}})},
            {"printers", Json::array()},
            {"optionGroups", Json::array({{{"id", "g-1"},
                                           {"name", "Pişirme"},
                                           {"minSelect", 1},
                                           {"maxSelect", 1},
                                           {"options", Json::array({{{"id", "o-1"}, {"name", "Az"}, {"priceDeltaKurus", 0}, {"active", true}}})}}})},
            {"productSettings", Json::array()},
            {"categorySettings", Json::array()},
            {"settings", {{"defaultStationId", "st-hot"}, {"receiptFooter", "Teşekkürler"}}}};
}

// The body of the refusal that means someone else saved first. The page tells it from other
// refusals by its code, not by the 409 alone: a 409 with a different code ends in a toast instead
// of the banner. The HTTP status is passed separately where this body is served.
Json conflict()
{
    return {{"statusCode", 409}, {"code", "POS_CONFIG_REVISION_CONFLICT"}, {"message", "Ayarlar başka bir yerde değişti."}};
}

// Gives each test a signed-in workspace, a configuration at revision 7 and a small menu. Tests
// steer the cloud by changing the served document or replacing a route's answer. Handlers run
// apart from the test's own thread, as the gated PATCH shows, so the served document is touched
// under its mutex.
class PosSettingsPages : public WorkspacePageTest {
protected:
    // The session and the answers are put in place before the workspace starts, so requests made
    // at startup already find them. The window comes last, because the pages are added to what it
    // shows.
    void SetUp() override
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        served.serveOn(cloud);
        // The three products cover the ways a product can state its source: p-1 says MANUAL, p-2
        // has no source and still counts as the restaurant's own, and p-3 comes from a marketplace
        // and is left out by the stations page. That leaves two categories to route, one product
        // in each.
        cloud.onJson("GET", "/restaurants/rest-1/products",
                     wrap(Json::array({{{"id", "p-1"}, {"name", "Adana Kebap"}, {"category", "Izgara"}, {"source", "MANUAL"}, {"active", true}},
                                       {{"id", "p-2"}, {"name", "Ayran"}, {"category", "İçecek"}, {"active", true}},
                                       {{"id", "p-3"}, {"name", "Pazaryeri"}, {"category", "Izgara"}, {"source", "GETIR"}}})));
        startWorkspace();
        openWindow({1100, 900});
    }

    // Adding the page to the layout hands its ownership to the surrounding widget, so tests never
    // delete it. This suits only a page whose first load succeeds; the load failure test builds
    // its screen by hand because no configuration would arrive here. Products load separately, so
    // tests that need them wait for them afterwards.
    template <typename Page>
    Page* open()
    {
        auto* screen = new Page(*workspace);
        page->layout()->addWidget(screen);
        // EXPECT instead of ASSERT, since ASSERT returns without a value and this function has to
        // return the page. A failed wait is therefore reported but does not end the test.
        EXPECT_TRUE(waitUntil([screen] { return screen->config().has_value(); }));
        settle();
        return screen;
    }

    // Revision 7 is what first writes must name in expectedRevision. GoogleTest builds a new
    // fixture for each test, so changes to this document do not carry over.
    ServedPosConfig served {configAt(7)};
};

} // namespace

TEST_F(PosSettingsPages, ASaveAtRevisionSevenSendsOnePatchOfTheChangedKeyWithThatRevision)
{
    // Shared ownership lets the handler's copy keep the gate alive, whichever of the test body and
    // the handler finishes first.
    auto gate = std::make_shared<Gate>();
    cloud.on("PATCH", "/pos/restaurants/rest-1/config/settings", [this, gate](const RecordedRequest&) {
        // Blocking here keeps the PATCH in flight while the test looks at the busy button. The
        // wait comes before the lock: the other way round, the mutex would be held for the whole
        // wait and stall whatever else needs the served document.
        gate->wait();
        std::lock_guard lock(served.mutex);
        // The answer is a full configuration, not just the changed key. The page adopts it, which
        // is how its revision moves from 7 to 8 without another read.
        Json next = configAt(8);
        next["settings"]["receiptFooter"] = "Yine bekleriz";
        return FakeResponse::json(wrap(next));
    });
    auto* screen = open<features::pos_settings::PosSettingsScreen>();
    EXPECT_EQ(shown("settings-save-bar"), nullptr) << "a clean page shows no save bar";
    // The blanks around the text are deliberate: the body checked below holds the footer trimmed.
    type("pos-settings-receipt-footer", "  Yine bekleriz ");
    ASSERT_NE(shown("settings-save-bar"), nullptr);
    press("settings-save");
    QWidget* busy = shown("settings-save");
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isEnabled()) << "the save control is busy while the write runs";
    QTest::mouseClick(busy, Qt::LeftButton); // a second press while saving sends nothing more
    // Gives a wrongly sent second request the chance to go out before the gate opens; otherwise
    // the count of one below would prove little.
    settle();
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    settle();
    const auto patches = cloud.requests("PATCH", "/pos/restaurants/rest-1/config/settings");
    ASSERT_EQ(patches.size(), 1u);
    const Json body = Json::parse(patches[0].body);
    EXPECT_EQ(body["expectedRevision"], 7);
    // Compares the whole settings object, so an unchanged key sent along, such as
    // defaultStationId, would fail the test.
    EXPECT_EQ(body["settings"], Json({{"receiptFooter", "Yine bekleriz"}}));
    EXPECT_EQ(shown("settings-save-bar"), nullptr);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("POS ayarları kaydedildi.")));
}

// A payment method this program does not know (a newer hub's) is written back when the owner
// turns one of ours off, and is not lost by reading the settings either.
TEST_F(PosSettingsPages, TurningAMethodOffKeepsTheMethodsThisProgramDoesNotKnow)
{
    {
        // The braces end the lock before the page opens. Holding it any longer would block a
        // handler that needs the same mutex while the test waits for that handler's answer.
        std::lock_guard lock(served.mutex);
        // Two kinds of unknown entry: a string the program has no method for, and a number where a
        // string is expected. Both must survive the round trip from reading to writing.
        served.config["settings"]["paymentMethods"] = Json::array({"CASH", "CRYPTO", "CARD", 7});
    }
    cloud.on("PATCH", "/pos/restaurants/rest-1/config/settings", [this](const RecordedRequest&) {
        std::lock_guard lock(served.mutex);
        return FakeResponse::json(wrap(configAt(8)));
    });
    auto* screen = open<features::pos_settings::PosSettingsScreen>();
    // CARD is in the served list, so this press turns it off.
    press("pos-settings-method-CARD");
    settle();
    press("settings-save");
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    const auto patches = cloud.requests("PATCH", "/pos/restaurants/rest-1/config/settings");
    ASSERT_EQ(patches.size(), 1u);
    // Only CARD is gone, and the other entries keep their order. The check is on the request,
    // because the handler's answer is the plain document and carries no payment methods at all.
    EXPECT_EQ(Json::parse(patches[0].body)["settings"]["paymentMethods"], Json::array({"CASH", "CRYPTO", 7}));
}

TEST_F(PosSettingsPages, AStaleRevisionShowsTheBannerAndReloadKeepsNothingStale)
{
    // This answer stands for every PATCH in the test, so the save cannot succeed and the page has
    // to leave the conflict by reloading.
    cloud.onJson("PATCH", "/pos/restaurants/rest-1/config/settings", conflict(), 409);
    auto* screen = open<features::pos_settings::PosSettingsScreen>();
    type("pos-settings-receipt-footer", "Benim notum");
    press("settings-save");
    // Waits for the conflict flag, as a refused write leaves the revision at 7 and gives no new
    // configuration to wait for.
    ASSERT_TRUE(waitUntil([&] { return screen->conflict(); }));
    settle();
    ASSERT_NE(shown("settings-conflict"), nullptr);
    EXPECT_TRUE(toastTexts().isEmpty()) << "a conflict shows the banner, no toast";
    EXPECT_TRUE(screen->dirty()) << "the edits stay";

    {
        // Plays the other person's save. Both the revision and the footer differ from what the
        // page holds, so the checks after the reload can tell the served values from the typed
        // ones.
        std::lock_guard lock(served.mutex);
        served.config = configAt(9);
        served.config["settings"]["receiptFooter"] = "Başkasının notu";
    }
    press("settings-reload");
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 9; }));
    settle();
    EXPECT_EQ(shown("settings-conflict"), nullptr);
    EXPECT_FALSE(screen->dirty());
    // Reloading gives up the local edit: the typed "Benim notum" is replaced by the served footer,
    // which is also why the page is no longer dirty and the save bar goes.
    EXPECT_EQ(QString::fromStdString(screen->editedSettings()["receiptFooter"].get<std::string>()), QStringLiteral("Başkasının notu"));
    EXPECT_EQ(shown("settings-save-bar"), nullptr);
}

// Same status as a revision conflict, different code. The banner offers a reload, which would not
// help here, so the server's own message is shown instead.
TEST_F(PosSettingsPages, AConflictWithAnotherCodeIsADangerToastNotTheBanner)
{
    cloud.onJson("PATCH", "/pos/restaurants/rest-1/config/settings",
                 {{"statusCode", 409}, {"code", "SOMETHING_ELSE"}, {"message", "Bu işlem şu an yapılamıyor."}}, 409);
    auto* screen = open<features::pos_settings::PosSettingsScreen>();
    type("pos-settings-receipt-footer", "Not");
    press("settings-save");
    // The end of saving is the signal to wait for, since this refusal changes neither the revision
    // nor the conflict flag.
    ASSERT_TRUE(waitUntil([&] { return !screen->saving(); }));
    settle();
    EXPECT_FALSE(screen->conflict());
    EXPECT_EQ(shown("settings-conflict"), nullptr);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Bu işlem şu an yapılamıyor.")));
}

TEST_F(PosSettingsPages, AFirstLoadFailureShowsTheErrorAndRetryLoads)
{
    {
        // The refusal is set before the screen exists, so its very first read fails and it has no
        // configuration to fall back on.
        std::lock_guard lock(served.mutex);
        served.refusal = Json {{"statusCode", 503}, {"message", "Servis şu anda yanıt veremiyor."}};
    }
    // Built by hand because open() waits for a configuration, and none comes while the refusal
    // stands.
    auto* screen = new features::pos_settings::OptionGroupsScreen(*workspace);
    page->layout()->addWidget(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    settle();
    ASSERT_NE(shown("settings-load-error"), nullptr);
    {
        std::lock_guard lock(served.mutex);
        // With the refusal cleared, the next read gets the served document again. The screen does
        // not read by itself here; the retry button below starts it.
        served.refusal.reset();
    }
    auto* line = qobject_cast<ui::ErrorLine*>(shown("settings-load-error"));
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line->retryButton(), Qt::LeftButton);
    // The same screen object must recover, without being built again. Its group card g-1, checked
    // next, shows that the list was filled from the late configuration.
    ASSERT_TRUE(waitUntil([&] { return screen->config().has_value(); }));
    settle();
    EXPECT_NE(shown("option-group-g-1"), nullptr);
}

// One press of save covers two writes: a PUT for stations and routing, then a PATCH for the
// default station. Here the first succeeds and the second fails, so the page must adopt revision
// 8, treat the routing as saved and keep just the default station as an open edit.
TEST_F(PosSettingsPages, TwoStepStationSaveTakesThePutRevisionAndKeepsOnlyTheDefaultDirtyWhenThePatchFails)
{
    AnsweringDialogs dialogs;
    cloud.on("PUT", "/pos/restaurants/rest-1/config/stations", [](const RecordedRequest& request) {
        const Json body = Json::parse(request.body);
        // Echoes the three lists it was sent on top of a fresh revision 8. The default station in
        // that answer is still st-hot, so the choice of st-bar remains different from the saved
        // value after this step.
        Json next = configAt(8);
        next["stations"] = body["stations"];
        next["categorySettings"] = body["categorySettings"];
        next["productSettings"] = body["productSettings"];
        return FakeResponse::json(wrap(next));
    });
    cloud.onJson("PATCH", "/pos/restaurants/rest-1/config/settings", {{"statusCode", 500}, {"message", "Sunucu hatası oluştu."}}, 500);
    auto* screen = open<features::pos_settings::StationsScreen>();
    // The category and product rows are built from the menu, which arrives apart from the
    // configuration, so the selects used below need this wait.
    ASSERT_TRUE(waitUntil([&] { return screen->draft().products().has_value(); }));
    settle();
    // These two edits belong to different writes: the default station travels in the settings
    // PATCH, the category choice in the stations PUT.
    choose("stations-default", "st-bar");
    choose("category-station-0", "__none__");
    ASSERT_TRUE(screen->dirty());
    press("settings-save");
    ASSERT_TRUE(waitUntil([&] { return !screen->saving(); }));
    settle();

    const auto puts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/stations");
    const auto patches = cloud.requests("PATCH", "/pos/restaurants/rest-1/config/settings");
    ASSERT_EQ(puts.size(), 1u);
    // At least one, because the test does not fix how many times a write answered with 500 is
    // tried. The checks look at the first attempt.
    ASSERT_GE(patches.size(), 1u);
    EXPECT_EQ(Json::parse(puts[0].body)["expectedRevision"], 7);
    EXPECT_EQ(Json::parse(patches[0].body)["expectedRevision"], 8) << "the second step uses the revision the first returned";
    EXPECT_EQ(Json::parse(patches[0].body)["settings"], Json({{"defaultStationId", "st-bar"}}));

    EXPECT_EQ(screen->config()->revision, 8) << "the page stands on the saved stations' revision";
    EXPECT_TRUE(screen->dirty());
    EXPECT_TRUE(screen->draft().defaultStationChanged());
    // The draft's routing equals the configuration adopted from the PUT, so nothing of it counts
    // as changed, although the save as a whole failed.
    EXPECT_EQ(screen->draft().categoryInput(), screen->config()->categorySettings) << "the category route is saved, not dirty";
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Sunucu hatası oluştu.")));

    // The next save sends the default station alone on top of revision 8.
    cloud.on("PATCH", "/pos/restaurants/rest-1/config/settings", [](const RecordedRequest& request) {
        // Revision 10 cannot be mistaken for the PUT's answer, which is again 8. Waiting for 10
        // therefore shows that the PATCH went through as well.
        Json next = configAt(10);
        next["settings"]["defaultStationId"] = Json::parse(request.body)["settings"]["defaultStationId"];
        return FakeResponse::json(wrap(next));
    });
    press("settings-save");
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 10; }));
    const auto laterPuts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/stations");
    // Two in total: the repeated save goes through the stations PUT again before the PATCH. Its
    // expectedRevision is 8, taken from the first PUT, not the 7 the page was opened with.
    ASSERT_EQ(laterPuts.size(), 2u);
    EXPECT_EQ(Json::parse(laterPuts[1].body)["expectedRevision"], 8);
}

// Covers three outcomes in one write: a product sent to a station, a product with no station that
// is also hidden, and categories left alone.
TEST_F(PosSettingsPages, ProductRoutingIsWrittenAsTheChoicesSay)
{
    cloud.on("PUT", "/pos/restaurants/rest-1/config/stations", [](const RecordedRequest& request) {
        const Json body = Json::parse(request.body);
        Json next = configAt(8);
        next["stations"] = body["stations"];
        next["categorySettings"] = body["categorySettings"];
        next["productSettings"] = body["productSettings"];
        return FakeResponse::json(wrap(next));
    });
    auto* screen = open<features::pos_settings::StationsScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->draft().products().has_value(); }));
    settle();
    ASSERT_NE(shown("product-p-1"), nullptr);
    EXPECT_EQ(shown("product-p-3"), nullptr) << "marketplace copies are not part of the own menu";
    // "st-bar" is written as that id and "__none__" as a null stationId. Null is a choice of its
    // own and differs from leaving the product on the default, which writes no entry.
    choose("product-station-p-1", "st-bar");
    choose("product-station-p-2", "__none__");
    press("product-hidden-p-2");
    press("settings-save");
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    const auto puts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/stations");
    ASSERT_EQ(puts.size(), 1u);
    const Json body = Json::parse(puts[0].body);
    // Entries hold what was chosen and no more: p-1 has no posHidden key because its hide control
    // was not pressed. Writing it as false would fail this comparison.
    EXPECT_EQ(body["productSettings"], Json::parse(R"([{"productId":"p-1","stationId":"st-bar"},
                                                      {"productId":"p-2","stationId":null,"posHidden":true}])"));
    EXPECT_EQ(body["categorySettings"], Json::array()) << "categories left on the default write nothing";
    // Revision 8 shows merely that the PUT was answered, and a PATCH could still follow it. The
    // marker comes first so that the empty list below means something.
    cloud.passMarker();
    EXPECT_TRUE(cloud.requests("PATCH", "/pos/restaurants/rest-1/config/settings").empty());
}

/// A stations write that the cloud takes as it comes, at revision 8.
static FakeResponse takeStations(const RecordedRequest& request)
{
    // Does not look at expectedRevision; tests check that in the recorded request. Whatever lies
    // outside the three lists comes from configAt(8), so the answer's default station is st-hot
    // even where another one was served.
    const Json body = Json::parse(request.body);
    Json next = configAt(8);
    next["stations"] = body["stations"];
    next["categorySettings"] = body["categorySettings"];
    next["productSettings"] = body["productSettings"];
    return FakeResponse::json(wrap(next));
}

TEST_F(PosSettingsPages, TheTwentiethStationIsAddedAndTheTwentyFirstIsRefusedWithTheLimit)
{
    Json stations = Json::array();
    // Nineteen stations with indexes 0 to 18, one below the limit. The first press of the add
    // button then makes index 19, the twentieth, and the second press is the one refused.
    for (int i = 0; i < 19; ++i) {
        stations.push_back({{"id", "st-" + std::to_string(i)},
                            {"name", "İstasyon " + std::to_string(i + 1)},
                            {"sortOrder", i},
                            {"active", true},
                            {"printerId", nullptr}});
    }
    {
        std::lock_guard lock(served.mutex);
        served.config["stations"] = stations;
        // The seeded list no longer holds st-hot, so the default has to point at a station that
        // exists in it.
        served.config["settings"]["defaultStationId"] = "st-0";
    }
    cloud.on("PUT", "/pos/restaurants/rest-1/config/stations", takeStations);
    auto* screen = open<features::pos_settings::StationsScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->draft().products().has_value(); }));
    settle();

    press(QStringLiteral("stations-add"));
    settle();
    ASSERT_NE(shown(QStringLiteral("station-name-19")), nullptr);
    auto message = [&] {
        auto* label = qobject_cast<ui::WrappedText*>(shown(QStringLiteral("settings-save-message")));
        return label ? label->text() : QStringLiteral("<none>");
    };
    EXPECT_NE(message(), QStringLiteral("En fazla 20 istasyon olabilir."));
    press(QStringLiteral("stations-add"));
    settle();
    EXPECT_EQ(shown(QStringLiteral("station-name-20")), nullptr) << "no twenty-first station";
    // The row check above covers the page and this one the draft: a twenty-first station kept in
    // the draft without a row would still be sent by the save.
    EXPECT_EQ(screen->draft().stations.size(), 20);
    EXPECT_EQ(message(), QStringLiteral("En fazla 20 istasyon olabilir."));

    // Typing a name clears the message; the save writes all twenty in page order.
    type(QStringLiteral("station-name-19"), QStringLiteral("  Tatlı "));
    EXPECT_NE(message(), QStringLiteral("En fazla 20 istasyon olabilir."));
    press(QStringLiteral("settings-save"));
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    const auto puts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/stations");
    ASSERT_EQ(puts.size(), 1u);
    const Json body = Json::parse(puts[0].body);
    EXPECT_EQ(body["expectedRevision"], 7);
    ASSERT_EQ(body["stations"].size(), 20u);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(body["stations"][i]["id"], "st-" + std::to_string(i));
    // Read from the request, not from the answer, so the id is one the page made itself. The
    // station was added at the end, hence sortOrder 19, and its typed name arrives trimmed.
    const Json added = body["stations"][19];
    ASSERT_TRUE(added["id"].is_string());
    EXPECT_FALSE(added["id"].get<std::string>().empty());
    EXPECT_EQ(added["name"], "Tatlı");
    EXPECT_EQ(added["sortOrder"], 19);
    EXPECT_EQ(added["active"], true);
    // The key must be there with a null value. contains() is asked first because reading an absent
    // key from a const Json is not allowed.
    EXPECT_TRUE(added.contains("printerId") && added["printerId"].is_null());
    EXPECT_TRUE(cloud.requests("PATCH", "/pos/restaurants/rest-1/config/settings").empty()) << "the default station did not change";
}

// A category's sortOrder is its place in the full list, capped at 999, even though categories left
// on the default write no entry. The test needs more than a thousand categories to get past the
// cap.
TEST_F(PosSettingsPages, CategoryPositionsCountSkippedCategoriesAndStopAtNineHundredNinetyNine)
{
    Json products = Json::array();
    for (int i = 0; i < 1002; ++i) {
        char category[16];
        // The zero padding makes alphabetical order match numerical order: K0999 comes before
        // K1001, while an unpadded K999 would come after it. List index and number therefore
        // agree, which the two checks on categoryList rely on.
        std::snprintf(category, sizeof category, "K%04d", i);
        products.push_back({{"id", "p-" + std::to_string(i)},
                            {"name", std::string("Ürün ") + category},
                            {"category", category},
                            {"sortOrder", i},
                            {"source", "MANUAL"},
                            {"active", true}});
    }
    // Replaces the fixture's three products before the page is opened, so the page builds its
    // category list from these.
    cloud.onJson("GET", "/restaurants/rest-1/products", wrap(products));
    cloud.on("PUT", "/pos/restaurants/rest-1/config/stations", takeStations);
    auto* screen = open<features::pos_settings::StationsScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->draft().products().has_value(); }));
    settle();
    ASSERT_EQ(screen->draft().categoryList().size(), 1002);
    ASSERT_EQ(screen->draft().categoryList()[1001], QStringLiteral("K1001"));

    // Picks one index well below the cap, one exactly on it and one beyond it: 3 is written as 3,
    // 999 as 999, and 1001 is held at 999.
    choose(QStringLiteral("category-station-3"), QStringLiteral("st-hot"));
    choose(QStringLiteral("category-station-999"), QStringLiteral("__none__"));
    choose(QStringLiteral("category-station-1001"), QStringLiteral("st-bar"));
    press(QStringLiteral("settings-save"));
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    const auto puts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/stations");
    ASSERT_EQ(puts.size(), 1u);
    // K0003 is the first entry written yet keeps sortOrder 3, so the three unrouted categories
    // before it were counted. K0999 and K1001 share 999, which leaves the order of the entries as
    // the only thing telling them apart.
    EXPECT_EQ(Json::parse(puts[0].body)["categorySettings"], Json::parse(R"([{"category":"K0003","stationId":"st-hot","sortOrder":3},
                                                                             {"category":"K0999","stationId":null,"sortOrder":999},
                                                                             {"category":"K1001","stationId":"st-bar","sortOrder":999}])"));
}

// Follows one row through four events: an unrelated change, a replaced neighbour, a rename on the
// server and a discard. The name field must stay the same widget throughout, since rebuilding it
// would take the focus away in the middle of typing.
TEST_F(PosSettingsPages, ANewConfigurationKeepsTheStationRowsAndTheNameBeingTyped)
{
    auto* screen = open<features::pos_settings::StationsScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->draft().products().has_value(); }));
    settle();
    // Changes the served document and raises its revision by one under the lock, then has the page
    // read it. Called three times, it leads from 7 to 8, 9 and 10. The ASSERT inside leaves just
    // this lambda, so after a failed wait the test itself goes on.
    const auto reload = [&](const std::function<void(Json&)>& change) {
        qint64 revision = 0;
        {
            std::lock_guard lock(served.mutex);
            change(served.config);
            revision = served.config["revision"].get<qint64>() + 1;
            served.config["revision"] = revision;
        }
        screen->loadConfig();
        ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == revision; }));
        settle();
    };
    // Uses the index in the layout as the row's place, which does not depend on pixel positions or
    // scrolling.
    const auto position = [](const QWidget* card) { return card->parentWidget()->layout()->indexOf(const_cast<QWidget*>(card)); };
    // QPointer turns null when its widget is deleted, so a row that was destroyed and rebuilt
    // cannot pass for the old one, and the later checks never reach into a deleted object.
    const QPointer<QWidget> hot = shown(QStringLiteral("station-st-hot"));
    const QPointer<QWidget> bar = shown(QStringLiteral("station-st-bar"));
    const QPointer<QWidget> category = shown(QStringLiteral("category-station-0"));
    const QPointer<QWidget> product = shown(QStringLiteral("product-p-1"));
    ASSERT_TRUE(hot && bar && category && product);
    type(QStringLiteral("station-name-1"), QStringLiteral("Bar 2"));
    const QPointer<QLineEdit> typing = qobject_cast<QLineEdit*>(shown(QStringLiteral("station-name-1")));
    ASSERT_TRUE(typing);
    // Focus has to be there before the reload; without this wait, the later focus checks could
    // fail for reasons unrelated to the reload.
    ASSERT_TRUE(waitUntil([&] { return typing->hasFocus(); }));

    // An unrelated change (the receipt footer) touches no row and leaves the typing alone.
    reload([](Json& config) { config["settings"]["receiptFooter"] = "Yine bekleriz"; });
    EXPECT_EQ(shown(QStringLiteral("station-st-hot")), hot.data());
    EXPECT_EQ(shown(QStringLiteral("station-st-bar")), bar.data());
    EXPECT_EQ(shown(QStringLiteral("category-station-0")), category.data());
    EXPECT_EQ(shown(QStringLiteral("product-p-1")), product.data());
    ASSERT_TRUE(typing);
    EXPECT_TRUE(typing->hasFocus());
    EXPECT_EQ(typing->text(), QStringLiteral("Bar 2"));
    // The saved name was "Bar" before and after the reload, so the typed "Bar 2" is the only
    // change and stays. Compare the third reload, where the saved name changes too and wins.
    EXPECT_EQ(screen->draft().stations[1].name, QStringLiteral("Bar 2")) << "what is typed is still what a save writes";
    EXPECT_TRUE(screen->dirty());
    EXPECT_FALSE(screen->message().has_value());

    // Another station goes and a new one comes in its place: the typed row stays as it is.
    reload([](Json& config) {
        // Puts st-grill at index 0 and leaves st-bar at index 1. Rows are named by station id but
        // name fields by index, so station-name-0 now belongs to the new station while
        // station-name-1 is untouched.
        config["stations"][0] = {{"id", "st-grill"}, {"name", "Izgara"}, {"sortOrder", 0}, {"active", true}, {"printerId", nullptr}};
    });
    EXPECT_EQ(shown(QStringLiteral("station-st-hot")), nullptr);
    EXPECT_TRUE(!hot || hot->isHidden()) << "the removed station's row is gone";
    QWidget* grill = shown(QStringLiteral("station-st-grill"));
    ASSERT_NE(grill, nullptr);
    EXPECT_EQ(shown(QStringLiteral("station-st-bar")), bar.data());
    // The new row has to be placed before the kept one, not simply added at the end.
    EXPECT_LT(position(grill), position(bar));
    EXPECT_EQ(qobject_cast<QLineEdit*>(shown(QStringLiteral("station-name-0")))->text(), QStringLiteral("Izgara"));
    EXPECT_EQ(shown(QStringLiteral("station-name-1")), typing.data());
    ASSERT_TRUE(typing);
    EXPECT_TRUE(typing->hasFocus());
    EXPECT_EQ(typing->text(), QStringLiteral("Bar 2"));

    // The name being typed was renamed elsewhere: the newer saved name shows, in the same field.
    reload([](Json& config) { config["stations"][1]["name"] = "Meyhane"; });
    EXPECT_EQ(shown(QStringLiteral("station-name-1")), typing.data());
    EXPECT_EQ(typing->text(), QStringLiteral("Meyhane"));
    // The typed name was the sole local edit and has given way to "Meyhane", so nothing is left to
    // save.
    EXPECT_FALSE(screen->dirty());

    // Dropping new typing takes the saved name again, into the same field.
    type(QStringLiteral("station-name-1"), QStringLiteral("Bar 3"));
    ASSERT_TRUE(screen->dirty());
    // Discard goes back to the latest saved name, "Meyhane" from revision 10, not to the "Bar" the
    // page first loaded.
    press(QStringLiteral("settings-discard"));
    settle();
    EXPECT_EQ(shown(QStringLiteral("station-name-1")), typing.data());
    EXPECT_EQ(typing->text(), QStringLiteral("Meyhane"));
    EXPECT_FALSE(screen->dirty());
}

// The settings page takes a configuration read again into the controls it has: a chip of an
// entry still listed stays (moving to its new place and key), an entry gone takes its chip, a new
// entry's chip comes where the list puts it, the menu names of the quick products stay on their
// chips, and the text being typed into a list's field keeps the field and its focus.
TEST_F(PosSettingsPages, ARereadConfigurationKeepsTheListChipsTheSelectsAndTheTextBeingTyped)
{
    // Pairs a settings key with the prefix of its widgets' names, so four plain text lists can run
    // through the same checks.
    struct ListCase {
        const char* setting;
        const char* prefix;
    };
    const std::vector<ListCase> lists {{"mealVoucherBrands", "pos-settings-brands"},
                                       {"voidReasons", "pos-settings-void"},
                                       {"discountReasons", "pos-settings-discount"},
                                       {"complimentaryReasons", "pos-settings-complimentary"}};
    // staff and staffMore share the id d-2 and differ in value, 20 against 25. They stand for one
    // preset that was edited, so its chip must be kept and shown with a new text, while d-1
    // disappears and d-3 is new.
    const Json student = {{"id", "d-1"}, {"name", "Öğrenci"}, {"kind", "PERCENT"}, {"value", 10}};
    const Json staff = {{"id", "d-2"}, {"name", "Personel"}, {"kind", "PERCENT"}, {"value", 20}};
    const Json staffMore = {{"id", "d-2"}, {"name", "Personel"}, {"kind", "PERCENT"}, {"value", 25}};
    const Json neighbour = {{"id", "d-3"}, {"name", "Komşu"}, {"kind", "AMOUNT"}, {"value", 1500}};
    {
        std::lock_guard lock(served.mutex);
        for (const ListCase& list : lists)
            served.config["settings"][list.setting] = Json::array({"Bir", "İki"});
        served.config["settings"]["discountPresets"] = Json::array({student, staff});
        served.config["settings"]["quickProductIds"] = Json::array({"p-1"});
    }
    auto* screen = open<features::pos_settings::PosSettingsScreen>();
    const auto chip = [&](const QString& key) { return qobject_cast<features::pos_settings::RemovableChip*>(shown(key)); };
    // The setting stores just product ids; the names come from the menu, which loads on its own.
    // The chip exists before it can show "Adana Kebap", so the text is waited for too.
    ASSERT_TRUE(waitUntil([&] {
        return chip(QStringLiteral("pos-settings-quick-chip-0"))
               && chip(QStringLiteral("pos-settings-quick-chip-0"))->text() == QStringLiteral("Adana Kebap");
    }));

    // Keyed by entry, not by position, because positions change below. The keys must be repeated
    // exactly: operator[] adds a null pointer for an unknown key, and the "gone" checks further
    // down would accept that null.
    std::map<std::string, QPointer<features::pos_settings::RemovableChip>> kept;
    for (const ListCase& list : lists) {
        const QString prefix = QString::fromLatin1(list.prefix);
        kept[std::string(list.prefix) + "/Bir"] = chip(prefix + QStringLiteral("-chip-0"));
        kept[std::string(list.prefix) + "/İki"] = chip(prefix + QStringLiteral("-chip-1"));
    }
    kept["preset/d-1"] = chip(QStringLiteral("pos-settings-preset-chip-0"));
    kept["preset/d-2"] = chip(QStringLiteral("pos-settings-preset-chip-1"));
    kept["quick/p-1"] = chip(QStringLiteral("pos-settings-quick-chip-0"));
    for (const auto& [name, widget] : kept)
        ASSERT_TRUE(widget) << name;
    const QPointer<QComboBox> station = shownIn<QComboBox>(window, QStringLiteral("pos-settings-default-station"));
    ASSERT_TRUE(station);
    // The text is typed but not added to the list. It must survive the reload, yet it is not an
    // edit: the page is still expected to be clean afterwards.
    type(QStringLiteral("pos-settings-brands-field"), QStringLiteral("Ticket"));
    const QPointer<QLineEdit> typing = shownIn<QLineEdit>(window, QStringLiteral("pos-settings-brands-field"));
    ASSERT_TRUE(typing);
    ASSERT_TRUE(waitUntil([&] { return typing->hasFocus(); }));

    {
        std::lock_guard lock(served.mutex);
        for (const ListCase& list : lists)
            served.config["settings"][list.setting] = Json::array({"Üç", "İki"});
        // Presets and quick products supply the moves: d-2 goes from place 1 to 0, and p-1 from 0
        // to 1. In the text lists "İki" stays at 1 while its neighbour is replaced.
        served.config["settings"]["discountPresets"] = Json::array({staffMore, neighbour});
        served.config["settings"]["quickProductIds"] = Json::array({"p-2", "p-1"});
        served.config["stations"].push_back({{"id", "st-cold"}, {"name", "Soğuk"}, {"sortOrder", 2}, {"active", true}, {"printerId", nullptr}});
        served.config["revision"] = 8;
    }
    screen->loadConfig();
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    // The revision alone is not enough here, since the chip for p-2 needs its name from the menu
    // before the texts can be compared.
    ASSERT_TRUE(waitUntil([&] {
        return chip(QStringLiteral("pos-settings-quick-chip-0"))
               && chip(QStringLiteral("pos-settings-quick-chip-0"))->text() == QStringLiteral("Ayran");
    }));
    settle();

    for (const ListCase& list : lists) {
        SCOPED_TRACE(list.setting);
        const QString prefix = QString::fromLatin1(list.prefix);
        EXPECT_TRUE(kept[std::string(list.prefix) + "/Bir"].isNull() || kept[std::string(list.prefix) + "/Bir"]->isHidden())
            << "a gone entry's chip goes";
        features::pos_settings::RemovableChip* first = chip(prefix + QStringLiteral("-chip-0"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(), QStringLiteral("Üç"));
        EXPECT_EQ(chip(prefix + QStringLiteral("-chip-1")), kept[std::string(list.prefix) + "/İki"].data())
            << "the kept entry's chip moves to its place";
        EXPECT_EQ(shown(prefix + QStringLiteral("-chip-2")), nullptr);
        // The widget names show just the numbering. Comparing x shows that the new chip really
        // stands before the kept one on screen.
        EXPECT_LT(first->x(), chip(prefix + QStringLiteral("-chip-1"))->x());
    }
    EXPECT_TRUE(kept["preset/d-1"].isNull() || kept["preset/d-1"]->isHidden());
    // Stops the test before the pointers below are followed, in case a chip or the select was
    // deleted by the reload.
    ASSERT_TRUE(kept["preset/d-2"] && kept["quick/p-1"] && kept["pos-settings-brands/İki"] && station) << "a kept entry's chip was deleted";
    EXPECT_EQ(chip(QStringLiteral("pos-settings-preset-chip-0")), kept["preset/d-2"].data());
    // The expected text comes from the program's own formatter, so the test depends on the value
    // having changed to 25 and not on how a preset is worded.
    EXPECT_EQ(kept["preset/d-2"]->text(), pos::discountPresetText(pos::PosDiscountPreset::fromJson(staffMore)))
        << "the kept chip shows the new value";
    ASSERT_NE(chip(QStringLiteral("pos-settings-preset-chip-1")), nullptr);
    EXPECT_EQ(chip(QStringLiteral("pos-settings-preset-chip-1"))->text(), pos::discountPresetText(pos::PosDiscountPreset::fromJson(neighbour)));
    EXPECT_EQ(chip(QStringLiteral("pos-settings-quick-chip-1")), kept["quick/p-1"].data());
    EXPECT_EQ(kept["quick/p-1"]->text(), QStringLiteral("Adana Kebap"));

    EXPECT_EQ(shownIn<QComboBox>(window, QStringLiteral("pos-settings-default-station")), station.data());
    // findData gives -1 for a missing entry, so 0 or more means the new station was added to the
    // existing select. The selection must stay on st-hot while the items change.
    EXPECT_GE(station->findData(QStringLiteral("st-cold")), 0);
    EXPECT_EQ(station->currentData().toString(), QStringLiteral("st-hot"));
    ASSERT_TRUE(typing);
    EXPECT_EQ(shownIn<QLineEdit>(window, QStringLiteral("pos-settings-brands-field")), typing.data());
    EXPECT_TRUE(typing->hasFocus());
    EXPECT_EQ(typing->text(), QStringLiteral("Ticket"));
    EXPECT_FALSE(screen->dirty());

    // Removing a kept chip from its new place removes its own entry.
    QTest::mouseClick(kept["pos-settings-brands/İki"]->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->editedSettings()["mealVoucherBrands"], Json::array({"Üç"}));
    EXPECT_TRUE(screen->dirty());
}

// The rule is checked in the form, before any request. Name and option are filled in properly, so
// the minimum of 3 above the maximum of 2 is the one thing left to refuse.
TEST_F(PosSettingsPages, OptionGroupFormRefusesAMinimumAboveTheMaximum)
{
    auto* screen = open<features::pos_settings::OptionGroupsScreen>();
    press("option-groups-add");
    ASSERT_TRUE(screen->editing().has_value());
    type("option-group-name", "Sos");
    type("option-group-min", "3");
    type("option-group-max", "2");
    type("option-name-0", "Acı");
    press("option-group-save");
    ASSERT_NE(shown("option-group-error"), nullptr);
    EXPECT_EQ(qobject_cast<ui::WrappedText*>(shown("option-group-error"))->text(), QStringLiteral("En az seçim en çok seçimden büyük olamaz."));
    cloud.passMarker();
    EXPECT_TRUE(cloud.requests("PUT", "/pos/restaurants/rest-1/config/option-groups").empty());

    // Registered after the check that no PUT was sent, so the first request recorded on this route
    // belongs to the corrected form.
    cloud.on("PUT", "/pos/restaurants/rest-1/config/option-groups", [](const RecordedRequest& request) {
        Json next = configAt(8);
        next["optionGroups"] = Json::parse(request.body)["optionGroups"];
        return FakeResponse::json(wrap(next));
    });
    type("option-group-min", "0");
    type("option-group-max", "1");
    // Prices are typed in lira and written in kuruş: "5" becomes 500.
    type("option-price-0", "5");
    press("option-group-save");
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    settle();
    const Json body = Json::parse(cloud.requests("PUT", "/pos/restaurants/rest-1/config/option-groups")[0].body);
    EXPECT_EQ(body["expectedRevision"], 7);
    // The write carries the whole list of groups, not just the new one. The existing g-1 stays at
    // index 0 and the new group follows at index 1.
    ASSERT_EQ(body["optionGroups"].size(), 2u) << "a new group is appended";
    EXPECT_EQ(body["optionGroups"][1]["name"], "Sos");
    EXPECT_EQ(body["optionGroups"][1]["options"][0]["priceDeltaKurus"], 500);
    EXPECT_FALSE(screen->editing().has_value()) << "a successful save closes the form";
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Seçenek grubu kaydedildi.")));
}

// The option rows are kept by option: adding one leaves the rows there, their typed text and
// the focus alone; removing one drops its row and numbers the rest again in place.
TEST_F(PosSettingsPages, AddingAndRemovingOptionsKeepsTheOtherRows)
{
    auto* screen = open<features::pos_settings::OptionGroupsScreen>();
    press("option-groups-add");
    ASSERT_TRUE(screen->editing().has_value());
    type("option-name-0", "Acı");
    const QPointer<QLineEdit> first = testing_support::shownIn<QLineEdit>(window, QStringLiteral("option-name-0"));
    ASSERT_TRUE(first);
    // Puts the focus in the first row on purpose, so that adding an option would visibly lose it
    // if the rows were rebuilt.
    first->setFocus();
    ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); }));

    // Pressed as from the keyboard, so the focus stays where it was.
    qobject_cast<ui::AppButton*>(shown("option-group-add-option"))->click();
    settle();
    EXPECT_EQ(testing_support::shownIn<QLineEdit>(window, QStringLiteral("option-name-0")), first.data());
    EXPECT_EQ(first->text(), QStringLiteral("Acı"));
    EXPECT_TRUE(first->hasFocus()) << "the typed row keeps the focus";
    // Remembered under index 1. After the first option is removed, this same field must answer to
    // option-name-0 with its text intact, which shows that rows are renumbered and not refilled.
    const QPointer<QLineEdit> second = testing_support::shownIn<QLineEdit>(window, QStringLiteral("option-name-1"));
    ASSERT_TRUE(second);
    type("option-name-1", "Tatlı");

    press("option-remove-0");
    settle();
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "the removed option's row is gone";
    EXPECT_EQ(testing_support::shownIn<QLineEdit>(window, QStringLiteral("option-name-0")), second.data());
    EXPECT_EQ(second->text(), QStringLiteral("Tatlı"));
    EXPECT_EQ(shown("option-remove-0"), nullptr) << "a single option cannot be removed";
}

// Counterpart to the new group test: here an existing group is replaced in place, the list keeps
// its length, and the focus returns to the card the user came from.
TEST_F(PosSettingsPages, EditingAGroupFillsTheFormAndSavingBringsBackItsOwnCardSelected)
{
    auto* screen = open<features::pos_settings::OptionGroupsScreen>();
    // Gives "(none)" when the field is missing, so a failure reads as a wrong text and the test
    // does not crash on a null pointer.
    const auto fieldText = [this](const char* key) {
        auto* line = testing_support::shownIn<QLineEdit>(window, QString::fromUtf8(key));
        return line ? line->text() : QStringLiteral("(none)");
    };
    // Kept across the whole edit for comparison after the save. The card therefore has to outlive
    // the time the form is shown, hidden and not deleted.
    QWidget* card = shown("option-group-g-1");
    ASSERT_NE(card, nullptr);
    press("option-group-edit-g-1");
    ASSERT_NE(shown("option-group-form-g-1"), nullptr);
    EXPECT_EQ(fieldText("option-group-name"), QStringLiteral("Pişirme"));
    EXPECT_EQ(fieldText("option-group-min"), QStringLiteral("1"));
    EXPECT_EQ(fieldText("option-group-max"), QStringLiteral("1"));
    EXPECT_EQ(fieldText("option-name-0"), QStringLiteral("Az"));
    EXPECT_EQ(shown("option-group-g-1"), nullptr) << "the form stands in the list's place";

    cloud.on("PUT", "/pos/restaurants/rest-1/config/option-groups", [](const RecordedRequest& request) {
        Json next = configAt(8);
        next["optionGroups"] = Json::parse(request.body)["optionGroups"];
        return FakeResponse::json(wrap(next));
    });
    type("option-group-name", "Pişirme derecesi");
    press("option-group-save");
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 8; }));
    settle();
    // The list is back with the very card of the group, updated in place and holding the focus.
    EXPECT_EQ(shown("option-group-g-1"), card);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Pişirme derecesi"));
    QWidget* edit = shown("option-group-edit-g-1");
    ASSERT_NE(edit, nullptr);
    // Asks the window which widget holds its focus instead of calling hasFocus(), which would also
    // require the window to be the active one.
    EXPECT_EQ(edit->window()->focusWidget(), edit);
    EXPECT_EQ(qobject_cast<ui::WrappedText*>(shown("option-groups-count"))->text(), QStringLiteral("1 seçenek grubu"));
}

TEST_F(PosSettingsPages, TheSettingsHubOutsideAnyScopeOffersNoPointOfSaleRows)
{
    core::MemoryPreferences preferences;
    auto* hub = new features::settings::SettingsView(*workspace, preferences);
    // Has no parent, so it stands outside the page and any access scope there. For the same reason
    // nothing else deletes it, and the test does so itself.
    auto* holder = new QWidget();
    new QVBoxLayout(holder);
    holder->layout()->addWidget(hub);
    holder->resize(800, 800);
    holder->show();
    settle();
    // findChild also finds hidden widgets, so a null result means the row was not created at all.
    EXPECT_EQ(holder->findChild<QWidget*>(QStringLiteral("settings-row-pos-settings")), nullptr);
    EXPECT_EQ(holder->findChild<QWidget*>(QStringLiteral("settings-row-pos-stations")), nullptr);
    delete holder;

    // With the right the rows open the pages the shell hands in.
    auto* scoped = new QWidget();
    // The scope is attached to the holder before the view is built beneath it, and the view gets
    // that holder as its parent in the constructor, so the access is already in reach during
    // construction.
    new ui::StaffAccessScope(scoped, core::StaffAccess::owner());
    page->layout()->addWidget(scoped);
    new QVBoxLayout(scoped);
    auto* view = new features::settings::SettingsView(*workspace, preferences, nullptr, scoped);
    scoped->layout()->addWidget(view);
    bool opened = false;
    // The coroutine has no point at which it suspends, so the flag is set as soon as the row
    // starts it. That is why the check at the end needs no wait.
    view->setPage(QStringLiteral("settings-row-pos-settings"), {.open = [&opened](QWidget*) -> QCoro::Task<void> {
                                                                    opened = true;
                                                                    co_return;
                                                                },
                                                                .summary = {}});
    settle();
    auto* row = qobject_cast<features::settings::SettingsRow*>(window->findChild<QWidget*>(QStringLiteral("settings-row-pos-settings")));
    ASSERT_NE(row, nullptr);
    // Assistive tools see the row as a button named by its title and press it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("POS ayarları"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(opened);
}

// The settings hub keeps its groups and rows by key: rights that change add and take away whole
// groups and rows, while every row still offered stays the same widget with its new texts, and
// the switch in focus keeps the focus.
TEST_F(PosSettingsPages, TheSettingsHubKeepsItsRowsWhileTheRightsChange)
{
    core::MemoryPreferences preferences;
    auto* scoped = new QWidget();
    auto* scope = new ui::StaffAccessScope(scoped, core::StaffAccess(core::RestaurantStaffRole::waiter));
    page->layout()->addWidget(scoped);
    new QVBoxLayout(scoped);
    auto* view = new features::settings::SettingsView(*workspace, preferences, nullptr, scoped);
    scoped->layout()->addWidget(view);
    view->setPage(QStringLiteral("settings-row-pos-settings"), {.open = [](QWidget*) -> QCoro::Task<void> { co_return; }, .summary = {}});
    settle();
    // Lists the groups in the order they appear on screen. findChildren knows nothing of that
    // order, so the groups are sorted by their y within the view, and those hidden after a change
    // of rights are left out by isVisibleTo.
    const auto groupKeys = [&] {
        std::vector<std::pair<int, QString>> placed;
        for (auto* group : view->findChildren<features::settings::SettingsGroup*>()) {
            if (group->isVisibleTo(view))
                placed.emplace_back(group->mapTo(view, QPoint()).y(), group->objectName());
        }
        std::sort(placed.begin(), placed.end());
        QStringList keys;
        for (const auto& [y, key] : placed)
            keys.append(key);
        return keys;
    };
    const auto row = [&](const char* key) { return testing_support::shownIn<features::settings::SettingsRow>(view, QString::fromLatin1(key)); };
    EXPECT_EQ(shown("settings-row-pos-settings"), nullptr);
    EXPECT_EQ(groupKeys().first(), QStringLiteral("settings-group-account"));
    const QPointer<features::settings::SettingsRow> user = row("settings-row-user");
    const QPointer<features::settings::SettingsRow> version = row("settings-row-version");
    const QPointer<QWidget> account = shown("settings-group-account");
    const QPointer<QCheckBox> sound = shownIn<QCheckBox>(view, QStringLiteral("settings-sound-switch"));
    ASSERT_TRUE(user && version && account && sound);
    // A copy of the text, taken because the row is expected to stay the same widget and change its
    // value. It serves twice: the owner's text must differ from it, and the waiter's must match it
    // again.
    const QString waiterLine = user->value();
    sound->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return sound->hasFocus(); }));

    // Changes the access in the existing scope, and the view has to follow without being built
    // again. Three groups come in above the account group, which moves from first to fourth place
    // as the same widget.
    scope->setAccess(core::StaffAccess::owner());
    settle();
    const QStringList ownerGroups = groupKeys();
    // Makes sure there are four groups before the first four are compared. Further groups may
    // follow and are not checked here.
    ASSERT_GE(ownerGroups.size(), 4);
    EXPECT_EQ(ownerGroups.mid(0, 4), (QStringList {QStringLiteral("settings-group-restaurant"), QStringLiteral("settings-group-orders"),
                                                   QStringLiteral("settings-group-pos"), QStringLiteral("settings-group-account")}));
    ASSERT_NE(row("settings-row-pos-settings"), nullptr) << "a new right's rows come";
    EXPECT_EQ(shown("settings-group-account"), account.data());
    EXPECT_EQ(row("settings-row-user"), user.data());
    EXPECT_EQ(row("settings-row-version"), version.data());
    ASSERT_TRUE(user && sound);
    EXPECT_NE(user->value(), waiterLine) << "the kept row shows the new role";
    EXPECT_EQ(shownIn<QCheckBox>(view, QStringLiteral("settings-sound-switch")), sound.data());
    EXPECT_TRUE(sound->hasFocus());
    // Taken while the row exists, so the step below can tell that it was deleted or hidden and not
    // merely given another name.
    const QPointer<features::settings::SettingsRow> posSettings = row("settings-row-pos-settings");

    scope->setAccess(core::StaffAccess(core::RestaurantStaffRole::waiter));
    settle();
    EXPECT_EQ(row("settings-row-pos-settings"), nullptr);
    EXPECT_TRUE(!posSettings || posSettings->isHidden()) << "a right gone takes its rows";
    EXPECT_EQ(groupKeys().first(), QStringLiteral("settings-group-account"));
    EXPECT_EQ(row("settings-row-user"), user.data());
    ASSERT_TRUE(user && sound);
    EXPECT_EQ(user->value(), waiterLine);
    EXPECT_TRUE(sound->hasFocus());
}

// A long title beside a value or a control is cut at 45 % of the row (or less when the row's
// controls need more room), so the value and the switch stay in sight; without either it takes
// the free width.
TEST(SettingsRowLayout, ALongTitleIsCutToLeaveTheValueAndControlsInSight)
{
    // Must be too long for the widest bounded case; a title that fits would never be cut, and the
    // check on its shown text would fail.
    const QString longTitle = QStringLiteral("Yeni sipariş alarmı tekrarlı olarak çalsın mı ve kaç kez çalsın");
    // bounded states the expected outcome and not an input: true where a value or a trailing
    // control shares the row with the title.
    struct Case {
        const char* name;
        int width;
        bool value;
        bool help;
        bool trailing;
        bool bounded;
    };
    const Case cases[] = {
        {"value", 360, true, false, false, true},
        {"switch and help", 420, false, true, true, true},
        {"switch at a very narrow width", 260, false, false, true, true},
        {"title alone", 360, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        features::settings::SettingsRowOptions options;
        options.title = longTitle;
        if (c.value)
            options.value = QStringLiteral("Kısa");
        if (c.help)
            options.help = new ui::AppIconButton(ui::Icon::help, QStringLiteral("Yardım"), [] {});
        if (c.trailing)
            options.trailing = new QCheckBox();
        features::settings::SettingsRow row(options);
        row.resize(c.width, 48);
        row.show();
        // The row is a window of its own here. Its widths are measured only once it is exposed,
        // when the layout has been applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        auto* title = row.findChild<ui::ElidedLabel*>(QStringLiteral("settings-row-title"));
        ASSERT_NE(title, nullptr);
        // The space the title must leave free. Of the two limits checked below, the smaller one
        // decides. At width 360 with a value: 162 from 45 % against 360 - 78 = 282. At 420 with
        // help and switch: 189 against 420 - 258 = 162. At 260 with a switch: 117 against 260 -
        // 202 = 58.
        const int reserve = 18 + 32 + 12 + 16 + (c.help ? 56 : 0) + (c.trailing ? 124 : 0);
        if (c.bounded) {
            EXPECT_LE(title->width(), c.width * 45 / 100);
            // The lower bound of 0 keeps the limit meaningful should the reserve ever exceed the
            // row's width.
            EXPECT_LE(title->width(), std::max(0, c.width - reserve));
            EXPECT_NE(title->shownText(), longTitle) << "the title is cut with an ellipsis";
            if (c.trailing) {
                // Checks the purpose of the cut: the control's right edge stays inside the row
                // even at the narrow width.
                EXPECT_LE(options.trailing->geometry().right(), row.contentsRect().right());
            }
        } else {
            // At width 360 the title must be wider than 162, which shows that the 45 % limit is
            // not applied when nothing shares the row.
            EXPECT_GT(title->width(), c.width * 45 / 100) << "alone the title takes the free width";
        }
    }
}
