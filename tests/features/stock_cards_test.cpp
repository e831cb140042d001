// The stock cards and recipes editor over a fake cloud: every change is one write of the whole
// stock part with the loaded revision (a deleted card also leaves the recipes), a revision
// conflict keeps the dialog and its input, a counted product of a card kept in kilograms is
// refused with a warning, the menu rows become products, and a failed load offers a retry.

#include "workspace_page_fixture.h"
#include "cloud/workspace.h"
#include "features/stock/stock_cards_screen.h"
#include "net/http_client.h"
#include "pos/client/pos_store.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/served_pos_config.h"
#include "support/utf8.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <mutex>

using namespace testing_support;
using features::stock::StockCardsScreen;

namespace {

// The one configuration that the read and the write answers start from. Only the revision differs,
// so a test tells the loaded state (5) from the saved one (6). The recipes are chosen for deleting
// "kiyma": p-durum also uses "lavas" and must survive shortened, while p-kofte has nothing else
// and must go. Quantities are in thousandths, so 150 is 0,15 kg and 1000 is one piece.
Json stockConfig(qint64 revision)
{
    return {{"restaurantId", "rest-1"},
            {"revision", revision},
            {"stockItems",
             Json::array({{{"id", "kiyma"}, {"name", "Dana kıyma"}, {"unit", "KG"}, {"autoSoldOut", true}, {"active", true}, {"sortOrder", 0}},
                          {{"id", "lavas"}, {"name", "Lavaş"}, {"unit", "PIECE"}, {"autoSoldOut", false}, {"active", true}, {"sortOrder", 1}},
                          {{"id", "kola"}, {"name", "kola"}, {"unit", "KG"}, {"autoSoldOut", false}, {"active", true}, {"sortOrder", 2}}})},
            {"recipes", Json::array({{{"productId", "p-durum"},
                                      {"components", Json::array({{{"stockItemId", "kiyma"}, {"quantityMilli", 150}},
                                                                  {{"stockItemId", "lavas"}, {"quantityMilli", 1000}}})}},
                                     {{"productId", "p-kofte"}, {"components", Json::array({{{"stockItemId", "kiyma"}, {"quantityMilli", 180}}})}}})},
            {"settings", Json::object()}};
}

class StockCardsEditor : public WorkspacePageTest {
protected:
    // The session and the answers are registered before the workspace starts and before a screen
    // can exist, so no read finds its route missing.
    void SetUp() override
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        served.serveOn(cloud);
        // Each row takes a different path into the menu: a complete manual product, one with a
        // blank category and neither source nor "active", and one from another source that the
        // menu must leave out.
        cloud.onJson("GET", "/restaurants/rest-1/products",
                     wrap(Json::array({{{"id", "p-durum"}, {"name", "Adana Dürüm"}, {"category", "Dürüm"}, {"source", "MANUAL"}, {"active", true}},
                                       {{"id", "p-kola"}, {"name", "Kola"}, {"category", "  "}},
                                       {{"id", "p-getir"}, {"name", "Pazaryeri"}, {"category", "Dürüm"}, {"source", "GETIR"}}})));
        startWorkspace();
        openWindow({1100, 900});
    }

    // Puts a new screen on the page and waits until both the configuration and the menu have
    // arrived. A test whose load must fail passes false, because that wait would only run out. A
    // failed wait is reported but does not end the test, so the caller still gets its screen.
    StockCardsScreen* open(bool loaded = true)
    {
        auto* screen = new StockCardsScreen(*workspace, &store, [this](const pos::PosRestaurantConfig& config) { saved.append(config.revision); });
        page->layout()->addWidget(screen);
        if (loaded) {
            EXPECT_TRUE(waitUntil([screen] { return screen->config().has_value() && screen->menu().has_value(); }));
        }
        settle();
        return screen;
    }

    // Starts at revision 5, the number the writes must send back as expectedRevision.
    ServedPosConfig served {stockConfig(5)};
    pos::client::PosStore store;
    // The revisions handed to the screen's callback, in order. An empty list means that no save
    // was reported.
    QList<qint64> saved;
};

} // namespace

TEST_F(StockCardsEditor, DeletingACardWritesTheWholeStockPartWithoutIt)
{
    // Has to exist before the delete button is pressed, since the confirmation is answered through
    // it. It also records the question that was asked.
    AnsweringDialogs dialogs;
    // Echoes the cards and recipes of the request under revision 6, so the screen ends up with
    // exactly what it sent.
    cloud.on("PUT", "/pos/restaurants/rest-1/config/stock", [](const RecordedRequest& request) {
        Json next = stockConfig(6);
        const Json body = Json::parse(request.body);
        next["stockItems"] = body["stockItems"];
        next["recipes"] = body["recipes"];
        return FakeResponse::json(wrap(next));
    });
    StockCardsScreen* screen = open();
    // Every card row carries its recipe count.
    auto* lavas = window->findChild<ui::WrappedText*>(q("stock-card-lavas-subtitle"));
    ASSERT_NE(lavas, nullptr);
    EXPECT_EQ(lavas->text(), q("adet · 1 reçete"));
    EXPECT_EQ(window->findChild<ui::WrappedText*>(q("stock-card-kiyma-subtitle"))->text(), q("kg · Bitince Stokta yok · 2 reçete"));
    press(q("stock-card-kiyma"));
    press(q("stock-item-delete"));
    // The revision turns 6 only when the answer has been taken over, so this waits for the whole
    // round trip and not just for the request to leave.
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 6; }));
    settle();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, q("Dana kıyma silinsin mi?"));
    EXPECT_EQ(dialogs.asked[0].body, q("Stok kartı silinir ve 2 reçeteden çıkarılır."));

    const auto puts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/stock");
    ASSERT_EQ(puts.size(), 1u);
    const Json body = Json::parse(puts[0].body);
    EXPECT_EQ(body["expectedRevision"], 5);
    ASSERT_EQ(body["stockItems"].size(), 2u);
    EXPECT_EQ(body["stockItems"][0]["id"], "lavas");
    // The dürüm keeps its other component; the köfte, made of that card alone, is dropped.
    EXPECT_EQ(body["recipes"],
              Json::array({{{"productId", "p-durum"}, {"components", Json::array({{{"stockItemId", "lavas"}, {"quantityMilli", 1000}}})}}}));
    EXPECT_TRUE(toastTexts().contains(q("Stok kartı silindi.")));
    // Exactly one report, and it carries the revision of the answer, not the loaded 5.
    EXPECT_EQ(saved, QList<qint64> {6});
    EXPECT_EQ(window->findChild<QWidget*>(q("stock-item-dialog")), nullptr);
}

TEST_F(StockCardsEditor, ASavedChangeKeepsTheRowsOfTheCardsThatStay)
{
    AnsweringDialogs dialogs;
    // The answer of the write: the deleted card is gone, Lavaş was renamed elsewhere and an
    // inactive card came between it and the cola.
    cloud.on("PUT", "/pos/restaurants/rest-1/config/stock", [](const RecordedRequest&) {
        Json next = stockConfig(6);
        next["stockItems"] = Json::array(
            {{{"id", "lavas"}, {"name", "Lavaş ekmeği"}, {"unit", "PIECE"}, {"autoSoldOut", false}, {"active", true}, {"sortOrder", 0}},
             {{"id", "ayran"}, {"name", "Ayran"}, {"unit", "PIECE"}, {"autoSoldOut", false}, {"active", false}, {"sortOrder", 1}},
             {{"id", "kola"}, {"name", "kola"}, {"unit", "KG"}, {"autoSoldOut", false}, {"active", true}, {"sortOrder", 2}}});
        next["recipes"] = Json::array(
            {{{"productId", "p-durum"}, {"components", Json::array({{{"stockItemId", "lavas"}, {"quantityMilli", 1000}}})}}});
        return FakeResponse::json(wrap(next));
    });
    StockCardsScreen* screen = open();
    // A QPointer turns null when its widget is deleted. A row that was rebuilt under the same name
    // therefore fails the comparisons below instead of passing by its name alone.
    const QPointer<QWidget> lavas = shown(q("stock-card-lavas"));
    const QPointer<QWidget> kola = shown(q("stock-card-kola"));
    const QPointer<QWidget> kiyma = shown(q("stock-card-kiyma"));
    const QPointer<QWidget> tab = shown(q("stock-cards-tab-items"));
    ASSERT_TRUE(lavas && kola && kiyma && tab);
    press(q("stock-card-kiyma"));
    press(q("stock-item-delete"));
    ASSERT_TRUE(waitUntil([&] { return screen->config()->revision == 6; }));
    settle();

    EXPECT_EQ(shown(q("stock-card-lavas")), lavas.data());
    EXPECT_EQ(shown(q("stock-card-kola")), kola.data());
    EXPECT_EQ(shown(q("stock-cards-tab-items")), tab.data()) << "the tabs stay";
    ASSERT_TRUE(lavas);
    EXPECT_EQ(lavas->accessibleName(), q("Lavaş ekmeği"));
    EXPECT_EQ(lavas->findChild<ui::WrappedText*>(q("stock-card-lavas-subtitle"))->text(), q("adet · 1 reçete"));
    // Both ends are accepted: the row may be deleted already or only hidden.
    EXPECT_TRUE(!kiyma || !kiyma->isVisible()) << "the deleted card's row goes";
    QWidget* ayran = shown(q("stock-card-ayran"));
    ASSERT_NE(ayran, nullptr);
    EXPECT_NE(ayran->findChild<ui::StatusPill*>(), nullptr) << "an inactive card is marked";
    EXPECT_LT(lavas->y(), ayran->y());
    EXPECT_LT(ayran->y(), kola->y()) << "the new card's row stands in its place";
}

TEST_F(StockCardsEditor, ARevisionConflictKeepsTheDialogAndItsInput)
{
    cloud.onJson("PUT", "/pos/restaurants/rest-1/config/stock",
                 Json {{"statusCode", 409}, {"code", "POS_CONFIG_REVISION_CONFLICT"}, {"message", "Ayarlar başka bir yerde değişti."}}, 409);
    StockCardsScreen* screen = open();
    press(q("stock-card-add"));
    auto* name = window->findChild<QLineEdit*>(q("stock-item-name"));
    ASSERT_NE(name, nullptr);
    name->setText(q("  Dökme çay "));
    window->findChild<QLineEdit*>(q("stock-item-critical"))->setText(q("0,5"));
    press(q("stock-item-save"));
    // The configuration stays as loaded on a refusal, so the wait is on the conflict flag and not
    // on a new revision.
    ASSERT_TRUE(waitUntil([&] { return screen->conflict(); }));
    settle();
    const Json body = Json::parse(cloud.requests("PUT", "/pos/restaurants/rest-1/config/stock").at(0).body);
    ASSERT_EQ(body["stockItems"].size(), 4u);
    // The new card comes after the three loaded ones. Its name is trimmed, the unit is the
    // untouched default, "0,5" becomes 500 thousandths even for pieces, and the sort order is the
    // highest one, 2, plus 1.
    const Json& added = body["stockItems"][3];
    EXPECT_EQ(added["name"], "Dökme çay");
    EXPECT_EQ(added["unit"], "PIECE");
    EXPECT_EQ(added["criticalLevelMilli"], 500);
    EXPECT_EQ(added["sortOrder"], 3);
    // The banner shows, the dialog stays editable with what was typed, nothing was saved.
    EXPECT_TRUE(window->findChild<QWidget*>(q("settings-conflict"))->isVisibleTo(window));
    ASSERT_NE(window->findChild<QWidget*>(q("stock-item-dialog")), nullptr);
    // The spaces are still there: trimming applies to the value that is sent, never to the text in
    // the field.
    EXPECT_EQ(window->findChild<QLineEdit*>(q("stock-item-name"))->text(), q("  Dökme çay "));
    EXPECT_TRUE(window->findChild<QWidget*>(q("stock-item-save"))->isEnabled());
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(StockCardsEditor, MenuRowsBecomeProductsAndACountedProductOfAKilogramCardIsRefused)
{
    StockCardsScreen* screen = open();
    // Only the restaurant's own rows; a row without source, with a blank category and without
    // "active" is an active product in "Diğer".
    QStringList ids;
    for (const pos::PosMenuProduct& product : *screen->menu())
        ids.append(product.id);
    EXPECT_EQ(ids, (QStringList {q("p-durum"), q("p-kola")}));
    const pos::PosMenuProduct kola = screen->productOf(q("p-kola"));
    EXPECT_EQ(kola.category, q("Diğer"));
    EXPECT_TRUE(kola.active);
    // An id that the menu does not know gives a product with a placeholder name, so a recipe of a
    // removed product can still be shown.
    EXPECT_EQ(screen->productOf(q("p-gone")).name, q("Menüde yok"));

    // Starts as true, so the check below passes only if makeCounted really returned false.
    bool ok = true;
    // The lambda captures nothing and gets everything as parameters. A coroutine keeps its
    // parameters in its own frame, while captures would live in the lambda object and could be
    // gone after a suspension.
    runTask([](StockCardsScreen* s, pos::PosMenuProduct product, bool* out) -> QCoro::Task<void> {
        auto counting = s->makeCounted(product);
        *out = co_await std::move(counting);
    }(screen, kola, &ok));
    settle();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(toastTexts().contains(q("kola stok kartı kg ile tutuluyor; reçeteyi elle bağlayın.")));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PUT", "/pos/restaurants/rest-1/config/stock"), 0);
}

// A read that fails at once (the session is gone) still reaches the page's own view, not the
// frame's default one.
TEST_F(StockCardsEditor, AReadThatFailsAtOnceShowsThePagesOwnOfflineView)
{
    // The session is cleared to the end before the screen exists, so its first read already runs
    // without one.
    runTask(cloud.api->clear());
    StockCardsScreen* screen = open(false);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    settle();
    // Both checks are needed: the page's own view must be there and the frame's must not, or the
    // two could show together.
    EXPECT_NE(window->findChild<QWidget*>(q("stock-cards-offline")), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(q("settings-load-error")), nullptr);
}

TEST_F(StockCardsEditor, AFailedLoadOffersARetry)
{
    // Set before the screen opens, so that its first read is the one refused.
    served.refusal = Json {{"statusCode", 503}, {"code", "UNAVAILABLE"}, {"message", "Servis yok."}};
    StockCardsScreen* screen = open(false);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    settle();
    ASSERT_NE(window->findChild<QWidget*>(q("stock-cards-offline")), nullptr);
    {
        // The inner block gives the mutex back before the retry is pressed. Held longer, it could
        // block an answer that needs it while this thread waits for that same answer.
        std::lock_guard lock(served.mutex);
        served.refusal.reset();
    }
    press(q("stock-cards-retry"));
    // Loading has already ended once with the failure, so the retry is judged by the configuration
    // arriving and not by the loading flag.
    ASSERT_TRUE(waitUntil([&] { return screen->config().has_value(); }));
    settle();
    EXPECT_NE(window->findChild<QWidget*>(q("stock-card-kiyma")), nullptr);
}
