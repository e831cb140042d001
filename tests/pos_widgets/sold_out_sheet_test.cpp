// The sold-out sheet: which products it lists under which station, its search, and the switch
// that sends one command per product at a time.

#include "base/async.h"
#include "kit_support.h"
#include "pos/widgets/sold_out_sheet.h"
#include "ui/fields.h"
#include "widgets/model_switch.h"

#include "support/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using kit_test::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::kit;

namespace {

Json config()
{
    return Json {{"stations", Json::array({Json {{"id", "st-bar"}, {"name", "içecek"}, {"sortOrder", 2}, {"active", true}},
                                           Json {{"id", "st-hot"}, {"name", "Sıcak"}, {"sortOrder", 1}, {"active", true}}})},
                 {"categorySettings", Json::array({Json {{"category", "İçecekler"}, {"stationId", "st-bar"}, {"sortOrder", 0}},
                                                   Json {{"category", "Ana yemek"}, {"stationId", "st-hot"}, {"sortOrder", 1}}})},
                 // The product's own entry decides, even when it names no station.
                 {"productSettings", Json::array({Json {{"productId", "p-su"}, {"stationId", nullptr}}})},
                 {"settings", Json {{"defaultStationId", nullptr}}}};
}

QStringList ids(const QList<SoldOutEntry>& entries)
{
    QStringList result;
    for (const SoldOutEntry& e : entries)
        result.append(e.product.id);
    return result;
}

/// The sheet in `window` over `hub`, whose answer to the sold-out command (for "p-cay") waits
/// until `gate` opens.
SoldOutSheet* openSheetWaitingOn(kit_test::Window& window, kit_test::HubStore& hub, const std::shared_ptr<testing_support::Gate>& gate)
{
    hub.connect(kit_test::bootstrapJson(kit_test::menu(), config()));
    hub.hub.on("POST", "/hub/v1/commands", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(Json {{"seq", 11}, {"soldOut", Json::array({Json {{"productId", "p-cay"}, {"soldOut", true}}})}});
    });
    auto* sheet = new SoldOutSheet(hub.store.get(), nullptr, std::nullopt);
    window.page->layout()->addWidget(sheet);
    window.settle();
    return sheet;
}

} // namespace

TEST(SoldOutSheetTest, EntriesByStationRankThenName)
{
    const auto cfg = PosRestaurantConfig::fromJson(config());
    QList<PosMenuProduct> products;
    for (const Json& p : kit_test::menu())
        products.append(PosMenuProduct::fromJson(p));
    products.append(PosMenuProduct::fromJson(kit_test::product("p-off", "Kapalı", "İçecekler", 100, false)));
    const auto all = soldOutEntries(cfg, products, std::nullopt);
    // Sıcak (rank 1) first, içecek (rank 2), then the products without a station (su and the desserts).
    EXPECT_EQ(ids(all), (QStringList {q("p-ispanak"), q("p-kofte"), q("p-pilav"), q("p-ayran"), q("p-cay"), q("p-baklava"), q("p-kunefe"), q("p-su"),
                                      q("p-sutlac")}));
    EXPECT_EQ(ids(soldOutEntries(cfg, products, QSet<QString> {q("st-bar")})), (QStringList {q("p-ayran"), q("p-cay")}));
    EXPECT_TRUE(soldOutEntries(std::nullopt, products, QSet<QString> {q("st-bar")}).isEmpty());
}

TEST(SoldOutSheetTest, OneCommandPerProductAndReadOnlyWithoutTheHub)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    auto gate = hub.hub.gate();
    SoldOutSheet* sheet = openSheetWaitingOn(window, hub, gate);
    EXPECT_EQ(sheet->title(), q("Stokta yok"));
    EXPECT_NE(window.find<QWidget>(q("sold-out-row-p-cay")), nullptr);
    // The station header is upper-cased the Turkish way.
    bool header = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        header = header || label->text() == q("İÇECEK");
    EXPECT_TRUE(header);

    auto* toggle = window.find<widgets::ModelSwitch>(q("sold-out-switch-p-cay"));
    ASSERT_NE(toggle, nullptr);
    kit_test::click(toggle);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(sheet->pending(q("p-cay")));
    sheet->toggle(*hub.store->product(q("p-cay")), true);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !sheet->pending(q("p-cay")); }));
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 1);
    const Json body = hub.hub.requests("POST", "/hub/v1/commands")[0].json();
    EXPECT_EQ(body["type"], "PRODUCT_SOLD_OUT_SET");
    EXPECT_EQ(body["payload"]["productId"], "p-cay");
    EXPECT_EQ(body["payload"]["soldOut"], true);

    // Without a hub client nothing is sent and the line says why.
    hub.store->detachHub();
    window.settle();
    EXPECT_FALSE(sheet->canWrite());
    sheet->toggle(*hub.store->product(q("p-ayran")), true);
    window.settle();
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 1);
    EXPECT_EQ(window.toastTexts(), QStringList {q("Ana bilgisayara bağlı değilsiniz; değişiklik yapılamaz.")});
    EXPECT_FALSE(window.find<widgets::ModelSwitch>(q("sold-out-switch-p-ayran"))->isEnabled());
}

// The rows are kept by product: a switch pressed keeps its row while its command runs and after
// it, the other rows stay the same widgets, and the switch the user moved on to keeps the focus
// when the answer comes.
TEST(SoldOutSheetTest, ASwitchPressedKeepsTheRowsAndTheFocusMovesNowhere)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    auto gate = hub.hub.gate();
    SoldOutSheet* sheet = openSheetWaitingOn(window, hub, gate);
    window.root->activateWindow();
    const QPointer<QWidget> row = window.find<QWidget>(q("sold-out-row-p-cay"));
    const QPointer<widgets::ModelSwitch> toggle = window.find<widgets::ModelSwitch>(q("sold-out-switch-p-cay"));
    const QPointer<QWidget> other = window.find<QWidget>(q("sold-out-row-p-ayran"));
    const QPointer<widgets::ModelSwitch> otherToggle = window.find<widgets::ModelSwitch>(q("sold-out-switch-p-ayran"));
    ASSERT_FALSE(row.isNull());
    ASSERT_FALSE(toggle.isNull());
    ASSERT_FALSE(other.isNull());
    ASSERT_FALSE(otherToggle.isNull());

    kit_test::click(toggle);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    window.settle();
    EXPECT_TRUE(sheet->pending(q("p-cay")));
    EXPECT_FALSE(toggle->isEnabled()) << "the switch waits for its command";
    EXPECT_EQ(window.find<QWidget>(q("sold-out-row-p-cay")), row.data());
    otherToggle->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), otherToggle.data());

    gate->open();
    ASSERT_TRUE(waitUntil([&] {
        window.settle();
        return !sheet->pending(q("p-cay"));
    }));
    EXPECT_EQ(window.find<QWidget>(q("sold-out-row-p-cay")), row.data()) << "the row is the same row";
    EXPECT_EQ(window.find<widgets::ModelSwitch>(q("sold-out-switch-p-cay")), toggle.data());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(window.find<QWidget>(q("sold-out-row-p-ayran")), other.data());
    EXPECT_EQ(QApplication::focusWidget(), otherToggle.data()) << "the answer leaves the focus where the user put it";
}

// A store change that keeps the products keeps every row and leaves the marked switch's style
// alone (setting a style sheet again polishes the switch again); a product that leaves the menu
// takes its row with it.
TEST(SoldOutSheetTest, AStoreChangeKeepsTheRowsAndTheirStyleAndAProductGoneTakesItsRow)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    Json bootstrap = kit_test::bootstrapJson(kit_test::menu(), config());
    bootstrap["soldOut"] = Json::array(
        {Json {{"productId", "p-cay"}, {"soldOut", true}, {"at", "2025-03-05T09:00:00.000Z"}, {"byUserId", "user-1"}}});
    hub.connect(bootstrap);
    auto* sheet = new SoldOutSheet(hub.store.get(), nullptr, std::nullopt);
    window.page->layout()->addWidget(sheet);
    window.settle();
    const QStringList keys {q("sold-out-row-p-cay"), q("sold-out-row-p-ayran"), q("sold-out-row-p-kofte"), q("sold-out-switch-p-cay")};
    std::vector<QPointer<QWidget>> kept;
    for (const QString& key : keys) {
        kept.emplace_back(window.find<QWidget>(key));
        ASSERT_FALSE(kept.back().isNull()) << key.toStdString();
    }
    auto* marked = static_cast<widgets::ModelSwitch*>(kept.back().data());
    ASSERT_TRUE(marked->value());
    const QString style = marked->styleSheet();
    EXPECT_FALSE(style.isEmpty());
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::StyleChange)
                ++count;
            return false;
        }
    } restyles;
    marked->installEventFilter(&restyles);

    // A change of the store that is not about the menu.
    hub.store->applySync(false, false, 3);
    window.settle();
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(window.find<QWidget>(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
    EXPECT_EQ(restyles.count, 0) << "the marked switch was restyled";

    // Ayran leaves the menu: only its row goes.
    Json menu = Json::array();
    for (const Json& product : kit_test::menu()) {
        if (product["id"] != "p-ayran")
            menu.push_back(product);
    }
    Json without = kit_test::bootstrapJson(menu, config());
    without["soldOut"] = bootstrap["soldOut"];
    hub.store->applyBootstrap(pos::PosBootstrap::fromJson(without));
    window.settle();
    EXPECT_TRUE(kept[1].isNull()) << "the row of the product gone is deleted";
    EXPECT_EQ(window.find<QWidget>(keys[0]), kept[0].data());
    EXPECT_EQ(window.find<QWidget>(keys[2]), kept[2].data());
    EXPECT_EQ(window.find<QWidget>(keys[3]), kept[3].data());
    EXPECT_EQ(restyles.count, 0);
    EXPECT_EQ(marked->styleSheet(), style);
    EXPECT_TRUE(marked->value());
    marked->removeEventFilter(&restyles);
}

TEST(SoldOutSheetTest, SearchIsTurkishFoldedAndSaysWhenNothingMatches)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    hub.connect(kit_test::bootstrapJson(kit_test::menu(), config()));
    auto* sheet = new SoldOutSheet(hub.store.get(), nullptr, std::nullopt);
    window.page->layout()->addWidget(sheet);
    window.settle();
    auto* editor = window.find<QLineEdit>(q("sold-out-search"));
    ASSERT_NE(editor, nullptr);
    const auto type = [&](const QString& text) {
        // Typed as the user does (an edit, not a programmatic set), letters beyond ASCII included.
        editor->selectAll();
        editor->insert(text);
    };
    type(q("SUTLAC"));
    window.settle();
    EXPECT_NE(window.find<QWidget>(q("sold-out-row-p-sutlac")), nullptr);
    EXPECT_EQ(window.find<QWidget>(q("sold-out-row-p-cay")), nullptr);
    type(q("ıspanak"));
    window.settle();
    EXPECT_NE(window.find<QWidget>(q("sold-out-row-p-ispanak")), nullptr);
    type(q("yok böyle"));
    window.settle();
    auto* empty = window.find<ui::EmptyState>(q("sold-out-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), q("Aramaya uyan ürün yok."));
}

// Opened as a sheet it takes 0.88 of the window's height, at least 240 and never more than the
// window, and follows the window when it is resized.
TEST(SoldOutSheetTest, TheSheetTakesMostOfTheWindowsHeight)
{
    kit_test::Window window(QSize(1200, 800));
    kit_test::HubStore hub;
    hub.connect(kit_test::bootstrapJson(kit_test::menu(), config()));
    bool closed = false;
    auto open = [](QWidget* context, client::PosStore* store, bool* done) -> QCoro::Task<void> {
        co_await showSoldOutSheet(context, nullptr, std::nullopt, store);
        *done = true;
    };
    core::fireAndForget(open(window.page, hub.store.get(), &closed), q("sold-out sheet"));
    window.settle();
    auto* sheet = window.find<SoldOutSheet>(q("sold-out-sheet"));
    ASSERT_NE(sheet, nullptr);
    struct Case {
        int windowHeight;
        int sheetHeight;
    };
    for (const Case c : {Case {800, 704}, Case {600, 528}, Case {260, 240}, Case {200, 200}}) {
        SCOPED_TRACE(c.windowHeight);
        window.root->resize(1200, c.windowHeight);
        window.settle();
        EXPECT_EQ(sheet->height(), c.sheetHeight);
        EXPECT_LE(sheet->window()->mapFromGlobal(sheet->mapToGlobal(QPoint(0, sheet->height()))).y(), c.windowHeight);
    }
    window.press(q("sold-out-close"));
    window.settle();
    EXPECT_TRUE(closed);
}
