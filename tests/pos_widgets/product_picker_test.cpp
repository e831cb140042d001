// The product picker and browser: the quick row's best sellers (one request for rows made
// together, never another day's), categories and search, taps, and the send button.

#include "kit_support.h"
#include "pos/client/quick_sellers.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/product_picker.h"
#include "ui/buttons.h"
#include "ui/fields.h"

#include "support/run_task.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

using kit_test::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

Json configWith(Json quickIds)
{
    return Json {{"revision", 3},
                 {"settings", Json {{"quickProductIds", std::move(quickIds)}}},
                 {"productSettings", Json::array({Json {{"productId", "p-pilav"}, {"posHidden", true}}})}};
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub.hub.on("GET", "/hub/v1/reports/top-products", [](const RecordedRequest&) {
            return FakeResponse::json(Json {{"items", Json::array({Json {{"productId", "p-baklava"}}, Json {{"productId", "p-pilav"}},
                                                                   Json {{"productId", ""}}, Json {{"productId", "p-ayran"}}})}});
        });
        hub.connect(kit_test::bootstrapJson(kit_test::menu(), configWith(Json::array({"p-ayran"}))));
    }

    ProductActions actions()
    {
        ProductActions a;
        a.productCount = [this](const QString& id) { return counts.value(id, 0); };
        a.addProduct = [this](const PosMenuProduct& p) { added.append(p.id); };
        a.addWithOptions = [this](const PosMenuProduct& p) { withOptions.append(p.id); };
        return a;
    }

    kit_test::Window window;
    kit_test::HubStore hub;
    QHash<QString, qint64> counts;
    QStringList added;
    QStringList withOptions;
};

TEST_F(PickerTest, TwoQuickRowsMadeTogetherSendOneTopProductsRequest)
{
    PosCatalogCache cache;
    auto catalog = [&]() -> const PosCatalog& { return cache.of(hub.store.get()); };
    auto* first = new QuickProductsRow(hub.store.get(), catalog, actions(), window.page);
    auto* second = new QuickProductsRow(hub.store.get(), catalog, actions(), window.page);
    window.page->layout()->addWidget(first);
    window.page->layout()->addWidget(second);
    // Pinned products show at once.
    EXPECT_EQ(first->shownIds(), QStringList {q("p-ayran")});
    ASSERT_TRUE(waitUntil([&] { return second->shownIds().size() == 2; }));
    EXPECT_EQ(hub.hub.count("GET", "/hub/v1/reports/top-products"), 1);
    const auto request = hub.hub.requests("GET", "/hub/v1/reports/top-products").front();
    EXPECT_EQ(request.queryValue("businessDate"), "2025-03-05");
    EXPECT_EQ(request.queryValue("limit"), "8");
    // Pinned first, then sellers not pinned and not hidden.
    EXPECT_EQ(first->shownIds(), (QStringList {q("p-ayran"), q("p-baklava")}));
    EXPECT_EQ(second->shownIds(), (QStringList {q("p-ayran"), q("p-baklava")}));
    kit_test::click(window.find(q("quick-product-p-baklava")));
    EXPECT_EQ(added, QStringList {q("p-baklava")});
}

// The quick chips are kept by product: a refresh that shows the same products keeps the very
// chips, a product that changes is updated in its chip (a tap adds it as it is now), and a
// product that leaves the menu takes its chip with it.
TEST_F(PickerTest, QuickChipsAreKeptByProduct)
{
    PosCatalogCache cache;
    auto catalog = [&]() -> const PosCatalog& { return cache.of(hub.store.get()); };
    std::vector<qint64> prices;
    ProductActions withPrices = actions();
    withPrices.addProduct = [&](const PosMenuProduct& product) { prices.push_back(product.priceKurus); };
    auto* row = new QuickProductsRow(hub.store.get(), catalog, withPrices, window.page);
    window.page->layout()->addWidget(row);
    ASSERT_TRUE(waitUntil([&] { return row->shownIds().size() == 2; }));
    window.settle();
    const QPointer<QAbstractButton> ayran = window.shown<QAbstractButton>(q("quick-product-p-ayran"));
    const QPointer<QAbstractButton> baklava = window.shown<QAbstractButton>(q("quick-product-p-baklava"));
    ASSERT_TRUE(ayran && baklava);

    hub.store->applySync(false, false, 2);
    row->refresh();
    window.settle();
    EXPECT_EQ(window.shown<QAbstractButton>(q("quick-product-p-ayran")), ayran.data());
    EXPECT_EQ(window.shown<QAbstractButton>(q("quick-product-p-baklava")), baklava.data());

    // Baklava leaves the menu and ayran costs more.
    Json menu = Json::array();
    for (Json product : kit_test::menu()) {
        if (product["id"] == "p-baklava")
            continue;
        if (product["id"] == "p-ayran")
            product["priceKurus"] = 3000;
        menu.push_back(product);
    }
    hub.store->applyBootstrap(PosBootstrap::fromJson(kit_test::bootstrapJson(menu, configWith(Json::array({"p-ayran"})))));
    row->refresh();
    window.settle();
    EXPECT_EQ(row->shownIds(), QStringList {q("p-ayran")});
    EXPECT_EQ(window.shown<QAbstractButton>(q("quick-product-p-ayran")), ayran.data());
    EXPECT_TRUE(baklava.isNull()) << "the chip of the product gone is deleted";
    EXPECT_EQ(ayran->accessibleName(), productAccessibleText(*hub.store->product(q("p-ayran")), false, 0));
    kit_test::click(ayran);
    EXPECT_EQ(prices, std::vector<qint64> {3000});
}

TEST_F(PickerTest, SellersOfAnotherBusinessDayAreNeverShown)
{
    runTask(QuickSellers::refresh(hub.store.get()));
    EXPECT_EQ(QuickSellers::of(hub.store.get()), (QStringList {q("p-baklava"), q("p-pilav"), q("p-ayran")}));
    Json nextDay = kit_test::bootstrapJson(kit_test::menu(), configWith(Json::array()));
    nextDay["openBusinessDate"] = "2025-03-06";
    hub.store->applyBootstrap(PosBootstrap::fromJson(nextDay));
    EXPECT_TRUE(QuickSellers::of(hub.store.get()).isEmpty());
    // A failing refresh keeps what was there and shows no message.
    hub.hub.on("GET", "/hub/v1/reports/top-products", [](const RecordedRequest&) { return FakeResponse::text("down", 503); });
    runTask(QuickSellers::refresh(hub.store.get()));
    EXPECT_TRUE(QuickSellers::of(hub.store.get()).isEmpty());
    EXPECT_TRUE(window.toastTexts().isEmpty());
}

TEST_F(PickerTest, WithoutHubDataSellersAreNotAsked)
{
    PosStore cloudStore;
    runTask(QuickSellers::refresh(&cloudStore));
    EXPECT_EQ(hub.hub.count("GET", "/hub/v1/reports/top-products"), 0);
    EXPECT_FALSE(QuickSellers::isRefreshing(&cloudStore));
}

TEST_F(PickerTest, PageSearchesCategoriesTapsAndSendsThenCloses)
{
    counts.insert(q("p-cay"), 2);
    int fires = 0;
    qint64 unsent = 0;
    auto* page = new ProductPickerPage(
        hub.store.get(), q("Masa 5"), actions(), [&] { return unsent; },
        [&]() -> QCoro::Task<bool> {
            ++fires;
            co_return true;
        });
    window.navigator->push(page, {ui::RouteKind::page, q("pos-product-picker")});
    window.settle();
    auto* list = window.find<ProductListView>(q("picker-list"));
    ASSERT_NE(list, nullptr);
    // The first category by folded name: "ana yemek" < "içecekler" < "tatlı".
    EXPECT_EQ(page->finder().selected(), q("Ana yemek"));
    EXPECT_EQ(list->productModel()->rowCount(), 2); // Pilav is hidden by its setting
    // Choosing a chip selects its category.
    kit_test::click(window.find(q("category-İçecekler")));
    EXPECT_EQ(list->productModel()->rowCount(), 3);
    const int cay = list->productModel()->rowOfKey(q("picker-product-p-cay"));
    ASSERT_GE(cay, 0);
    EXPECT_EQ(list->productModel()->index(cay).data(ProductListModel::CountKeyRole).toString(), q("picker-count-p-cay"));
    EXPECT_EQ(list->productModel()->index(cay).data(Qt::AccessibleTextRole).toString(), q("Çay, 15,00 TL"));
    list->tapRow(cay);
    list->longPressRow(cay);
    EXPECT_EQ(added, QStringList {q("p-cay")});
    EXPECT_EQ(withOptions, QStringList {q("p-cay")});

    // Search in dotless lower case finds the capitals; a query that matches nothing says so.
    QTest::keyClicks(page->searchField()->lineEdit(), q("sp")); // typed: every keystroke filters
    EXPECT_EQ(list->productModel()->rowCount(), 1);
    page->searchField()->lineEdit()->setText(q("ıspanak"));
    EXPECT_EQ(list->productModel()->rowCount(), 1);
    EXPECT_FALSE(window.find(q("category-chips"))->isVisible());
    page->searchField()->setText(q("lahmacun"));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(window.find(q("picker-empty"))->findChild<QLabel*>()->text(), q("\"lahmacun\" ile eşleşen ürün yok."));
    page->searchField()->setText(q("   "));
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(window.find(q("category-chips"))->isVisible());

    // A sold-out product does nothing.
    hub.store->applyAfter(PosHubOpAfter::fromJson(Json {{"soldOut", Json::array({Json {{"productId", "p-cay"}, {"soldOut", true}}})}}), 12);
    hub.store->notify();
    ASSERT_EQ(list->productModel()->index(cay).data(ProductListModel::SoldOutRole).toBool(), true);
    list->tapRow(cay);
    EXPECT_EQ(added, QStringList {q("p-cay")});

    // The send button: disabled without unsent lines, then fires and closes the page.
    auto* send = window.find<ui::AppButton>(q("picker-fire"));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->label(), q("Gönder (0)"));
    unsent = 3;
    hub.store->notify();
    EXPECT_EQ(send->label(), q("Gönder (3)"));
    ASSERT_TRUE(send->isEnabled());
    kit_test::click(send);
    EXPECT_TRUE(waitUntil([&] { return window.navigator->depth() == 1; }));
    EXPECT_EQ(fires, 1);
}

// The rows keep their names' and prices' shaping from one paint to the next: after searches and
// a menu that renames and reprices, the list must look exactly as a picker made afresh for it.
TEST_F(PickerTest, RowsDrawnAfterSearchesAndARenameLookAsAFreshPickerDrawsThem)
{
    auto pageIn = [&](kit_test::Window& in, const QString& search) {
        auto* page = new ProductPickerPage(hub.store.get(), q("Masa 5"), actions(), [] { return qint64(0); }, {});
        page->searchField()->setText(search);
        in.navigator->push(page, {ui::RouteKind::page, q("pos-product-picker")});
        in.settle();
        return page;
    };
    auto rows = [](ProductPickerPage* page) { return page->list()->viewport()->grab().toImage(); };
    ProductPickerPage* used = pageIn(window, {});
    for (const char* query : {"a", "ba", "", "su", "ba"}) {
        used->searchField()->setText(q(query));
        (void)rows(used);
    }
    const QImage before = rows(used);

    Json renamed = kit_test::menu();
    // Long enough for two lines and a cut third at any width the window gives.
    std::string longName;
    for (int i = 0; i < 12; ++i)
        longName += "Fıstıklı Kaymaklı Antep Baklavası Dilim ";
    renamed[7]["name"] = longName;
    renamed[7]["priceKurus"] = 17550;
    renamed[8]["name"] = "Künefe Baklava";
    hub.store->applyBootstrap(PosBootstrap::fromJson(kit_test::bootstrapJson(renamed, configWith(Json::array({"p-ayran"})))));
    hub.store->notify();
    window.settle();
    (void)rows(used);
    // A narrower window lays the same names out again.
    const QSize narrower(760, 800);
    window.root->resize(narrower);
    window.settle();
    const QImage after = rows(used);
    EXPECT_NE(after, before);

    // Each row against the same product drawn alone by a picker that never drew anything else.
    const int rowHeight = used->list()->visualRect(used->list()->productModel()->index(0)).height();
    const QStringList alone {q("su b"), q("fıstıklı"), q("künefe")};
    ASSERT_EQ(used->list()->productModel()->rowCount(), alone.size());
    for (int row = 0; row < alone.size(); ++row) {
        kit_test::Window fresh(narrower);
        ProductPickerPage* made = pageIn(fresh, alone[row]);
        ASSERT_EQ(made->list()->productModel()->rowCount(), 1) << alone[row].toStdString();
        const QImage drawn = rows(made);
        ASSERT_EQ(drawn.width(), after.width());
        EXPECT_EQ(after.copy(0, row * rowHeight, after.width(), rowHeight), drawn.copy(0, 0, drawn.width(), rowHeight)) << alone[row].toStdString();
    }
}

TEST_F(PickerTest, CatalogIsRebuiltOnlyWhenTheMenuOrConfigurationIsReplaced)
{
    PosCatalogCache cache;
    (void)cache.of(hub.store.get());
    hub.store->notify();
    hub.store->applyAfter(PosHubOpAfter::fromJson(Json {{"soldOut", Json::array({Json {{"productId", "p-cay"}, {"soldOut", true}}})}}), 12);
    (void)cache.of(hub.store.get());
    EXPECT_EQ(cache.builds(), 1);
    hub.store->applyBootstrap(PosBootstrap::fromJson(kit_test::bootstrapJson(kit_test::menu(), configWith(Json::array()))));
    (void)cache.of(hub.store.get());
    EXPECT_EQ(cache.builds(), 2);
}

TEST_F(PickerTest, BrowserRailClearsTheSearchAndGridTilesCarryTheirKeys)
{
    auto* browser = new ProductBrowser(hub.store.get(), true, actions(), window.page);
    window.page->layout()->addWidget(browser);
    window.settle();
    ASSERT_NE(window.find(q("category-rail")), nullptr);
    EXPECT_EQ(window.find(q("category-chips")), nullptr);
    browser->searchField()->setText(q("ba"));
    EXPECT_TRUE(browser->finder().searching());
    kit_test::click(window.find(q("category-Tatlı")));
    EXPECT_FALSE(browser->finder().searching());
    EXPECT_EQ(browser->searchField()->text(), QString());
    EXPECT_EQ(browser->finder().selected(), q("Tatlı"));
    ProductListModel* model = browser->grid()->productModel();
    EXPECT_GE(model->rowOfKey(q("product-p-kunefe")), 0);
    EXPECT_EQ(productAccessibleText(model->productAt(0), true), model->productAt(0).name + q(", stokta yok"));
}

} // namespace

// The category strip in both of its shapes: a tap chooses once, the owner's answer shows the
// selection, and an update with the same names keeps the very entries (no rebuild) and the
// selection.
namespace {

class CategoryStripTest : public ::testing::TestWithParam<CategoryStrip::Shape> { };

// Whether the entry is drawn as chosen: a chip's selected look, or a rail entry's checked state.
bool shownSelected(QAbstractButton* entry)
{
    if (auto* chip = qobject_cast<PosChoiceChip*>(entry))
        return chip->isSelected();
    return entry && entry->isChecked();
}

} // namespace

TEST_P(CategoryStripTest, ChoosingCallsOnceAndTheSelectionSurvivesAnUpdateWithTheSameNames)
{
    kit_test::Window window;
    QStringList chosen;
    CategoryStrip* strip = nullptr;
    strip = new CategoryStrip(
        GetParam(),
        [&](const QString& name) {
            chosen.append(name);
            strip->setCategories({q("Çorbalar"), q("İçecekler"), q("Tatlılar")}, name);
        },
        window.page);
    window.page->layout()->addWidget(strip);
    const QStringList names {q("Çorbalar"), q("İçecekler"), q("Tatlılar")};
    strip->setCategories(names, std::nullopt);
    window.settle();

    auto* drinks = window.shown<QAbstractButton>(q("category-İçecekler"));
    ASSERT_NE(drinks, nullptr);
    EXPECT_FALSE(strip->selected().has_value());
    kit_test::click(drinks);
    EXPECT_EQ(chosen, QStringList {q("İçecekler")});
    EXPECT_EQ(strip->selected(), std::optional<QString>(q("İçecekler")));
    EXPECT_TRUE(shownSelected(drinks));
    EXPECT_FALSE(shownSelected(window.shown<QAbstractButton>(q("category-Tatlılar"))));

    // Another store update with the same categories keeps the entries and the choice.
    strip->setCategories(names, strip->selected());
    window.settle();
    EXPECT_EQ(window.shown<QAbstractButton>(q("category-İçecekler")), drinks);
    EXPECT_EQ(strip->selected(), std::optional<QString>(q("İçecekler")));
    EXPECT_TRUE(shownSelected(drinks));
    EXPECT_EQ(chosen.size(), 1);

    // A name that goes takes its selection with it; the other names are still offered.
    strip->setCategories({q("Çorbalar"), q("Tatlılar")}, q("İçecekler"));
    window.settle();
    EXPECT_EQ(window.shown<QAbstractButton>(q("category-İçecekler")), nullptr);
    EXPECT_NE(window.shown<QAbstractButton>(q("category-Çorbalar")), nullptr);
    EXPECT_FALSE(strip->selected().has_value());
}

TEST_P(CategoryStripTest, ARenamedOrAddedCategoryKeepsTheOtherEntriesTheFocusAndTheSelection)
{
    kit_test::Window window;
    auto* strip = new CategoryStrip(
        GetParam(), [](const QString&) {}, window.page);
    window.page->layout()->addWidget(strip);
    strip->setCategories({q("Çorbalar"), q("İçecekler"), q("Tatlılar")}, q("İçecekler"));
    window.settle();
    QPointer<QAbstractButton> soups = window.shown<QAbstractButton>(q("category-Çorbalar"));
    QPointer<QAbstractButton> drinks = window.shown<QAbstractButton>(q("category-İçecekler"));
    QPointer<QAbstractButton> sweets = window.shown<QAbstractButton>(q("category-Tatlılar"));
    ASSERT_TRUE(soups && drinks && sweets);
    window.root->activateWindow();
    drinks->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), drinks.data());

    // "Tatlılar" is renamed and "Kahvaltı" comes first: only those two entries change.
    const QStringList names {q("Kahvaltı"), q("Çorbalar"), q("İçecekler"), q("Tatlı ve pasta")};
    strip->setCategories(names, q("İçecekler"));
    window.settle();
    EXPECT_EQ(window.shown<QAbstractButton>(q("category-Çorbalar")), soups.data());
    EXPECT_EQ(window.shown<QAbstractButton>(q("category-İçecekler")), drinks.data());
    EXPECT_TRUE(sweets.isNull()) << "the renamed category's old entry is gone";
    EXPECT_EQ(strip->selected(), std::optional<QString>(q("İçecekler")));
    EXPECT_TRUE(shownSelected(drinks));
    EXPECT_EQ(QApplication::focusWidget(), drinks.data()) << "the focused entry keeps the focus";

    // The entries stand in the new order along the line.
    std::vector<int> positions;
    for (const QString& name : names) {
        const QWidget* entry = window.shown<QWidget>(q("category-") + name);
        ASSERT_NE(entry, nullptr) << name.toStdString();
        positions.push_back(GetParam() == CategoryStrip::Shape::chips ? entry->x() : entry->y());
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()) && std::adjacent_find(positions.begin(), positions.end()) == positions.end());
}

INSTANTIATE_TEST_SUITE_P(Shapes, CategoryStripTest, ::testing::Values(CategoryStrip::Shape::chips, CategoryStrip::Shape::rail),
                         [](const ::testing::TestParamInfo<CategoryStrip::Shape>& shape) {
                             return shape.param == CategoryStrip::Shape::chips ? std::string("chips") : std::string("rail");
                         });
