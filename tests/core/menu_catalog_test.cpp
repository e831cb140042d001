/*
 * Checks the menu's ordering, texts, filters and write requests as plain functions, then the
 * catalog that loads the products through a fake cloud. The fixture signs in and brings a
 * workspace online, and each catalog is built on that workspace. Handlers registered on the fake
 * cloud answer the reads; some wait on a gate, which holds a read open while the test looks at the
 * catalog, refreshes the workspace or disposes the catalog. Such a gate must be opened before the
 * test waits for the reload to end.
 */
#include "domain/menu/menu_catalog.h"
#include "domain/menu/menu_products.h"
#include "domain/marketplaces/marketplace_settings.h"

#include "base/api_exception.h"
#include "cloud/workspace.h"
#include "net/http_client.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>

using namespace core;
using namespace cloud;
using namespace domain;
using namespace testing_support;

namespace {

// Extra fields are set last, so they can replace the defaults, for example to place a product in
// rest-2.
Json product(const std::string& id, const std::string& name, Json extra = Json::object())
{
    Json p = {{"id", id}, {"restaurantId", "rest-1"}, {"name", name}};
    for (const auto& [key, value] : extra.items())
        p[key] = value;
    return p;
}

std::vector<QString> names(const std::vector<Json>& products)
{
    std::vector<QString> out;
    for (const Json& p : products)
        out.push_back(textAt(p, "name"));
    return out;
}

/// Answers a paged list of `rows` as the cloud does.
FakeResponse page(const std::vector<Json>& rows, const RecordedRequest& request)
{
    // A request without these parameters gets the first 200 rows.
    const qint64 offset = std::stoll(request.queryValue("offset").empty() ? "0" : request.queryValue("offset"));
    const qint64 limit = std::stoll(request.queryValue("limit").empty() ? "200" : request.queryValue("limit"));
    Json items = Json::array();
    // The slice stops at the end of the rows: with 452 rows, offset 400 and limit 200 give the
    // last 52, while the total stays 452.
    for (qint64 i = offset; i < qint64(rows.size()) && i < offset + limit; ++i)
        items.push_back(rows[std::size_t(i)]);
    return FakeResponse::json({{"data", {{"items", items}, {"total", rows.size()}, {"offset", offset}, {"limit", limit}}}});
}

class MenuCatalogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the session and the quiet restaurant's answers must be in place
        // before the refresh, which is what brings the workspace online.
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        workspace = std::make_unique<Workspace>(*cloud.api);
        runTask(workspace->refresh());
        ASSERT_TRUE(workspace->online());
    }

    // Declared before the workspace, so the workspace, which is built on the cloud's api, is
    // destroyed first.
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::unique_ptr<Workspace> workspace;
};

} // namespace

TEST(MenuOrder, CategoriesPositionsAndFoldedNames)
{
    // Su and Ayran share category position 3, one as a number and one as text. Ayran comes first
    // because it has a product position and Su has none. Baklava's category position 0 does not
    // lift it, since its category goes last whatever its position.
    const std::vector<Json> products = {
        product("1", "Su", {{"category", "İçecek"}, {"categoryPosition", 3}}),
        product("2", "Künefe", {{"category", "  "}}),
        product("3", "Ayran", {{"category", "İçecek"}, {"categoryPosition", "3"}, {"productPosition", 1}}),
        product("4", "Baklava", {{"category", "DİĞER"}, {"categoryPosition", 0}}),
        product("5", "Köfte", {{"category", "Izgara"}, {"categoryPosition", 2.9}}),
        product("6", "Çorba", {{"category", "Çorba"}, {"categoryPosition", 999999}}),
        product("7", "Pilav", {{"category", "Yan"}}),
    };
    // "Diğer" (any case, dotted capital İ included) goes last; 2.9 counts as 2; a product
    // without a position sorts after one at 999999.
    EXPECT_EQ(names(sortedMenu(products)),
              (std::vector<QString> {q("Köfte"), q("Ayran"), q("Su"), q("Çorba"), q("Pilav"), q("Baklava"), q("Künefe")}));
    EXPECT_EQ(productCategory(product("x", "x", {{"category", "  "}})), q("Diğer"));
    // A product without a source counts as the restaurant's own.
    EXPECT_TRUE(isVelmoraMenuProduct(product("x", "x")));
    EXPECT_FALSE(isVelmoraMenuProduct(product("x", "x", {{"source", "YEMEKSEPETI"}})));
    // The restaurant path arrives already encoded and must not be encoded again, or %20 would
    // become %2520.
    EXPECT_EQ(velmoraMenuPath(q("/restaurants/r%201")), q("/restaurants/r%201/products?source=MANUAL"));
    // The id is encoded, slash included, so that it stays one segment of the path.
    EXPECT_EQ(productPath(q("/restaurants/r"), Json("a/b c")), q("/restaurants/r/products/a%2Fb%20c"));
}

TEST(MenuOrder, CopyResultText)
{
    EXPECT_EQ(menuCopyResultText({{"createdCount", 5}}), q("5 ürün eklendi"));
    EXPECT_EQ(menuCopyResultText({{"createdCount", 0}, {"skippedCount", 3}}), q("0 ürün eklendi, 3 ürün zaten vardı"));
}

TEST(MenuPrepTime, FormTextsAndChanges)
{
    // 90 seconds are 1.5 minutes and show as 2, and 150 are 2.5 and show as 3; the field holds
    // whole minutes. Extra seconds are shown as they are.
    EXPECT_EQ(prepTimeInitial({{"baseSeconds", 90}}), (PrepTimeTexts {q("2"), QString()}));
    EXPECT_EQ(prepTimeInitial({{"baseSeconds", 600}, {"extraSeconds", 30}}), (PrepTimeTexts {q("10"), q("30")}));
    EXPECT_EQ(prepTimeInitial({{"baseSeconds", 150}}), (PrepTimeTexts {q("3"), QString()}));
    EXPECT_EQ(prepTimeInitial(Json()), PrepTimeTexts {});

    try {
        (void)productPrepTimeChange(std::nullopt, 30, std::nullopt);
        // Reached only if the call above did not throw.
        FAIL() << "extra seconds without minutes";
    } catch (const ApiException& failure) {
        EXPECT_EQ(failure.message(), q("Önce hazırlık süresi girin."));
    }
    const Json tenMinutes = {{"prepTime", {{"baseSeconds", 600}, {"extraSeconds", 0}}}};
    EXPECT_EQ(productPrepTimeChange(10, std::nullopt, tenMinutes).dump(), "{}");
    // Clearing the minutes of a product that has a stored time sends an explicit null to remove
    // it. With nothing stored there is nothing to remove, and the change is empty.
    EXPECT_EQ(productPrepTimeChange(std::nullopt, std::nullopt, tenMinutes).dump(), R"({"prepTime":null})");
    // Zero minutes is a value and is sent, unlike an empty field.
    EXPECT_EQ(productPrepTimeChange(0, std::nullopt, std::nullopt).dump(), R"({"prepTime":{"baseSeconds":0,"extraSeconds":0}})");
    EXPECT_EQ(productPrepTimeChange(std::nullopt, std::nullopt, std::nullopt).dump(), "{}");
    // 150 s shows as 3 minutes; saving it unchanged sends nothing.
    EXPECT_EQ(productPrepTimeChange(3, std::nullopt, Json {{"prepTime", {{"baseSeconds", 150}}}}).dump(), "{}");
}

TEST(MenuProductForm, WritesOnlyWhatChanged)
{
    const Json stored = {{"id", "p-1"},      {"name", "Çay"}, {"category", "İçecekler"}, {"priceKurus", 1500}, {"prepTime", {{"baseSeconds", 120}}},
                         {"updatedAt", "t1"}};
    // Two minutes equal the stored 120 seconds, so no field differs and there is no write at all.
    const Json unchanged = {{"name", "Çay"}, {"category", "İçecekler"}, {"priceKurus", 1500}, {"prepBase", 2}};
    EXPECT_FALSE(menuProductWrite(q("/restaurants/r"), unchanged, stored, q("t1")));

    // The form has no category, which counts as Diğer and so differs from the stored İçecekler.
    // The unchanged name is left out. The expected time in the body is the t2 passed in, not the
    // t1 of the stored product.
    const Json edited = {{"name", "Çay"}, {"priceKurus", 2000}, {"prepBase", 2}, {"prepExtra", 15}};
    const auto write = menuProductWrite(q("/restaurants/r"), edited, stored, q("t2"));
    ASSERT_TRUE(write);
    EXPECT_EQ(write->method, q("PATCH"));
    EXPECT_EQ(write->path, q("/restaurants/r/products/p-1"));
    EXPECT_EQ(write->body.dump(),
              R"({"priceKurus":2000,"category":"Diğer","prepTime":{"baseSeconds":120,"extraSeconds":15},"expectedUpdatedAt":"t2"})");

    // Without a stored product the write is a creation: missing fields get their defaults, and no
    // expected time is sent.
    const auto created = menuProductWrite(q("/restaurants/r"), {{"name", "Su"}, {"priceKurus", 1000}}, std::nullopt, {});
    ASSERT_TRUE(created);
    EXPECT_EQ(created->method, q("POST"));
    EXPECT_EQ(created->path, q("/restaurants/r/products"));
    EXPECT_EQ(created->body.dump(), R"({"name":"Su","priceKurus":1000,"category":"Diğer","description":""})");
}

TEST(MenuFilters, SearchFoldsTurkishAndCategoriesFilter)
{
    const std::vector<Json> products = sortedMenu({
        product("1", "Çay", {{"category", "İçecekler"}, {"active", true}}),
        product("2", "Ayran", {{"category", "İçecekler"}, {"active", false}}),
        product("3", "Izgara Köfte", {{"category", "Izgaralar"}, {"active", true}, {"description", "Közlenmiş biber"}}),
    });
    MenuFilter filter;
    filter.search = q("cay");
    EXPECT_EQ(names(menuShownProducts(products, filter)), (std::vector<QString> {q("Çay")}));
    // Neither name contains this text; both products are found through their category.
    filter.search = q("içecek");
    EXPECT_EQ(menuShownProducts(products, filter).size(), 2u);
    // Found through the description, with ö, ş and case folded away.
    filter.search = q("KOZLENMIS");
    EXPECT_EQ(names(menuShownProducts(products, filter)), (std::vector<QString> {q("Izgara Köfte")}));
    filter.search.clear();
    filter.status = q("INACTIVE");
    EXPECT_EQ(names(menuShownProducts(products, filter)), (std::vector<QString> {q("Ayran")}));
    filter.status = q("ALL");
    // A chosen category that the menu does not have is ignored, so all three products show and not
    // an empty list.
    filter.category = q("Gone");
    EXPECT_EQ(menuEffectiveCategory(filter, menuCategories(products)), std::nullopt);
    EXPECT_EQ(menuShownProducts(products, filter).size(), 3u);
    EXPECT_EQ(menuCategories(products), (QStringList {q("Izgaralar"), q("İçecekler")}));
    EXPECT_EQ(menuActiveCount(products), 2);
}

TEST(MenuSources, ReadyConnectionsWithProductsOnly)
{
    // c1 and c5 remain. For c2 the capability is the text "true" and not a boolean, the third
    // connection's id is blank, and c4 is not ready.
    const Json answer = parseJson(R"({"connections":[
        {"connectionId":"c1","provider":"UBER_EATS","label":"  ","ready":true,"capabilities":{"products":true}},
        {"connectionId":"c2","provider":"YEMEKSEPETI","label":"Şube","ready":true,"capabilities":{"products":"true"}},
        {"connectionId":" ","provider":"YEMEKSEPETI","ready":true,"capabilities":{"products":true}},
        {"connectionId":"c4","provider":"GETIR_YEMEK","ready":false,"capabilities":{"products":true}},
        {"connectionId":"c5","provider":"GETIR_YEMEK","ready":true,"capabilities":{"products":true}}]})");
    const std::vector<Json> connections = menuMarketplaceConnections(answer);
    ASSERT_EQ(connections.size(), 2u);
    // A blank label falls back to a name taken from the provider; for c5 that is the plain
    // provider code.
    EXPECT_EQ(marketplaceSettingsLabel(connections[0]), q("Trendyol Go"));
    EXPECT_EQ(marketplaceSettingsLabel(connections[1]), q("GETIR_YEMEK"));
}

TEST_F(MenuCatalogTest, ReadsEveryPageAndKeepsOnlyThisRestaurantsOwnProducts)
{
    // 450 products of this restaurant and two that do not belong. The handler ignores the source
    // parameter and returns all 452, so the catalog itself has to drop the last two.
    std::vector<Json> rows;
    for (int i = 0; i < 450; ++i)
        rows.push_back(product("p" + std::to_string(i), "Ürün " + std::to_string(i), {{"productPosition", i}}));
    rows.push_back(product("other", "Başka", {{"restaurantId", "rest-2"}}));
    rows.push_back(product("market", "Pazar", {{"source", "YEMEKSEPETI"}}));
    cloud.on("GET", "/restaurants/rest-1/products", [rows](const RecordedRequest& request) { return page(rows, request); });

    MenuCatalog catalog(*workspace);
    QSignalSpy changes(&catalog, &MenuCatalog::changed);
    // Two reloads in a row share one paged read.
    auto first = SharedResult<void>::start(catalog.reload());
    auto second = SharedResult<void>::start(catalog.reload());
    // Already true here: starting the reload runs it up to its first wait, before any answer is
    // handled.
    EXPECT_TRUE(catalog.loading());
    runTask(first.task());
    runTask(second.task());
    const auto requests = cloud.requests("GET", "/restaurants/rest-1/products");
    ASSERT_EQ(requests.size(), 3u) << "452 rows in pages of 200";
    EXPECT_EQ(requests[0].queryValue("source"), "MANUAL");
    EXPECT_EQ(requests[2].queryValue("offset"), "400");
    EXPECT_EQ(catalog.products().size(), 450u);
    EXPECT_FALSE(catalog.loading());
    EXPECT_EQ(changes.count(), 2) << "one notification when the reload starts, one when it ends";
}

TEST_F(MenuCatalogTest, FailureKeepsTheProductsAndTheNextReloadClearsIt)
{
    std::atomic<int> status {200};
    cloud.on("GET", "/restaurants/rest-1/products", [&status](const RecordedRequest& request) {
        if (status == 200)
            return page({product("p1", "Çay")}, request);
        return FakeResponse::json({{"statusCode", 503}, {"code", "UNAVAILABLE"}, {"message", "Hizmet şu an kullanılamıyor."}}, 503);
    });
    MenuCatalog catalog(*workspace);
    runTask(catalog.reload());
    ASSERT_EQ(catalog.products().size(), 1u);
    status = 503;
    // The failed reload ends normally; the failure is kept in error() and the products read
    // earlier stay.
    runTask(catalog.reload());
    EXPECT_EQ(catalog.products().size(), 1u);
    ASSERT_TRUE(catalog.error());
    status = 200;
    runTask(catalog.reload());
    EXPECT_FALSE(catalog.error());
}

// A failed read stays reported while the next read runs: a loader taking the failure's place
// and then the failure again would move what lies under it on every workspace change.
TEST_F(MenuCatalogTest, AFailureStaysReportedUntilTheNextReadAnswers)
{
    auto gate = std::make_shared<Gate>();
    std::atomic<int> reads {0};
    cloud.on("GET", "/restaurants/rest-1/products", [gate, &reads](const RecordedRequest& request) {
        // The first read fails at once; later ones wait at the gate, which keeps the second reload
        // open for the checks below.
        if (++reads == 1)
            return FakeResponse::json({{"statusCode", 503}, {"code", "UNAVAILABLE"}, {"message", "Hizmet şu an kullanılamıyor."}}, 503);
        gate->wait();
        return page({product("p1", "Çay")}, request);
    });
    MenuCatalog catalog(*workspace);
    runTask(catalog.reload());
    ASSERT_TRUE(catalog.error());
    auto again = SharedResult<void>::start(catalog.reload());
    // Waits until the second request has reached the cloud, so the checks run in the middle of a
    // read.
    ASSERT_TRUE(waitUntil([&] { return reads == 2; }));
    EXPECT_TRUE(catalog.loading());
    EXPECT_TRUE(catalog.error()) << "the failure is still what the user has";
    gate->open();
    runTask(again.task());
    EXPECT_FALSE(catalog.error());
    EXPECT_EQ(catalog.products().size(), 1u);
}

TEST_F(MenuCatalogTest, WorkspaceRefreshesDuringAReloadCauseExactlyOneMore)
{
    auto gate = std::make_shared<Gate>();
    std::atomic<int> reads {0};
    cloud.on("GET", "/restaurants/rest-1/products", [gate, &reads](const RecordedRequest& request) {
        // Only the first read is held, so the refreshes below all fall within it.
        if (++reads == 1)
            gate->wait();
        return page({product("p1", "Çay")}, request);
    });
    MenuCatalog catalog(*workspace);
    auto started = SharedResult<void>::start(catalog.start());
    ASSERT_TRUE(waitUntil([&] { return reads == 1; }));
    for (int i = 0; i < 3; ++i)
        runTask(workspace->refresh());
    gate->open();
    runTask(started.task());
    // The follow-up read starts by itself after the first, so the test has to wait for it to
    // arrive and finish.
    ASSERT_TRUE(waitUntil([&] { return reads == 2 && !catalog.loading(); }));
    // Settle: no third read follows.
    runTask(catalog.reload());
    // A further read queued by the refreshes would raise this to 4.
    EXPECT_EQ(reads, 3) << "the first read, one for all three refreshes, and this explicit one";
}

TEST_F(MenuCatalogTest, ADisposedCatalogChangesNothing)
{
    auto gate = std::make_shared<Gate>();
    cloud.on("GET", "/restaurants/rest-1/products", [gate](const RecordedRequest& request) {
        gate->wait();
        return page({product("p1", "Çay")}, request);
    });
    MenuCatalog catalog(*workspace);
    QSignalSpy changes(&catalog, &MenuCatalog::changed);
    auto running = SharedResult<void>::start(catalog.reload());
    // Disposed while the request is still open, so the answer arrives at a catalog that must
    // ignore it.
    catalog.dispose();
    gate->open();
    runTask(running.task());
    EXPECT_TRUE(catalog.products().empty());
    // The one notification is from the start of the reload; its end sends none after disposal.
    EXPECT_EQ(changes.count(), 1);
    runTask(catalog.reload());
    // Still the request from before the disposal: reloading a disposed catalog asks the cloud for
    // nothing.
    EXPECT_EQ(cloud.count("GET", "/restaurants/rest-1/products"), 1);
}
