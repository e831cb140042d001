// The menu page against the fake cloud: the own menu read in pages, filters and folded search,
// sale switches without optimistic changes, the product form with its conflict, and the copy.

#include "board_fixture.h"

#include "base/api_exception.h"
#include "features/menu/menu_view.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/pull_to_refresh.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/toasts.h"
#include "widgets/model_switch.h"

#include "ui/ui_fixture.h"
#include "support/utf8.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QScroller>
#include <QTest>

using namespace board_testing;

namespace {

// Runs the menu page against a fake cloud and checks what it shows and which requests it sends.
// menuProduct() builds the i-th generated product, its category, sale state and version all
// derived from i so that expected counts can be worked out by hand. The fixture keeps the products
// and connections as the cloud's state, and its handlers answer from them under one mutex. A test
// registers any extra handlers or connections first, then calls open(), which builds the view and
// waits for the whole catalog. After that it drives widgets by object name and compares visible
// rows, texts and recorded request bodies.
Json menuProduct(int i)
{
    return {{"id", "p" + std::to_string(i)},
            {"restaurantId", "rest-1"},
            {"source", "MANUAL"},
            {"name", "Ürün " + std::to_string(i)},
            {"category", i % 2 ? "Izgaralar" : "Tatlılar"},
            {"priceKurus", 10000 + i},
            {"active", i % 3 != 0},
            {"productPosition", i},
            {"updatedAt", "u" + std::to_string(i)}};
}

// Holds the cloud's data, the window and the view for one test. The helpers that look up widgets
// dereference the window, so they work only after open().
class MenuViewTest : public BoardFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before any handler is registered on the cloud.
        BoardFixture::SetUp();
        // The counts in the tests come from i = 0..448: 224 odd values are "Izgaralar" and 225
        // even ones "Tatlılar"; 150 multiples of 3 are off sale and 299 are on sale. Changing the
        // 449 or either modulus changes these expectations.
        for (int i = 0; i < 449; ++i)
            products.push_back(menuProduct(i));
        // Çay goes in last, so the handlers that change it can reach it as products.back(). It is
        // the one product on sale with an id outside the "p" series, which brings the totals to
        // 450 products and 300 on sale.
        products.push_back({{"id", "cay"},
                            {"restaurantId", "rest-1"},
                            {"name", "Çay"},
                            {"category", "İçecekler"},
                            {"priceKurus", 1500},
                            {"active", true},
                            {"updatedAt", "c1"},
                            {"prepTime", {{"baseSeconds", 120}}}});
        cloud.on("GET", "/restaurants/rest-1/products", [this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            // std::stoll throws on text that is not a number, so each read of the products must
            // carry both offset and limit.
            const qint64 offset = std::stoll(request.queryValue("offset"));
            const qint64 limit = std::stoll(request.queryValue("limit"));
            Json items = Json::array();
            // The last page is cut at the end of the list: with 450 products, offset 400 and limit
            // 200 it holds 50 items, while total still says 450.
            for (qint64 i = offset; i < qint64(products.size()) && i < offset + limit; ++i)
                items.push_back(products[std::size_t(i)]);
            return FakeResponse::json(wrap({{"items", items}, {"total", products.size()}, {"offset", offset}, {"limit", limit}}));
        });
        // The connections are read at request time, so a test that fills them before open() gets
        // them in the first answer.
        cloud.on("GET", "/integrations/restaurants/rest-1/marketplace-settings", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap({{"connections", connections}}));
        });
    }

    void TearDown() override
    {
        // The view belongs to the window's page and dies with it, so the plain pointer is cleared
        // rather than deleted. The window goes before the base fixture is torn down because the
        // view was built on the fixture's workspace.
        view = nullptr;
        window.reset();
        BoardFixture::TearDown();
    }

    // Shows the view in a window of the given size and returns once all 450 products are loaded.
    // Handlers for the first load must be in place before the call. A failed wait ends only this
    // function, not the calling test.
    void open(QSize size = {1280, 900})
    {
        makeWorkspace();
        window = std::make_unique<uitest::Window>(size);
        view = new features::menu::MenuView(*workspace);
        // Adding the view to the layout gives it the page as parent, which then owns it.
        window->page->layout()->addWidget(view);
        window->settle();
        // The size alone is not enough: loading must also have ended, or a test could act while
        // the catalog is still being read.
        ASSERT_TRUE(waitUntil([&] { return view->catalog().products().size() == 450 && !view->catalog().loading(); }));
        window->settle();
    }

    /// The cloud takes "Çay" off sale when asked and answers with the product's new version.
    void answerCayTakenOffSale()
    {
        cloud.on("PATCH", "/restaurants/rest-1/products/cay", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            // Changes the stored product and not just the reply, so a later read of the catalog
            // returns the same state and version "c2".
            products.back()["active"] = false;
            products.back()["updatedAt"] = "c2";
            return FakeResponse::json(wrap(products.back()));
        });
    }

    // Finds a descendant of the window by object name and type, and gives nullptr when there is
    // none. Tests use that null to tell that a dialog has not opened yet or has closed.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window->root->findChild<T*>(key);
    }

    // A row that does not exist and a row that is hidden both count as not shown.
    bool shown(const QString& id) const
    {
        QWidget* row = find(QStringLiteral("product-") + id);
        return row && row->isVisibleTo(window->root.get());
    }

    // Counts the visible rows of the generated products only. Çay's row is "product-cay", which
    // lacks the "product-p" prefix, so an unfiltered menu of 450 products gives 449 here.
    int shownRows() const
    {
        int count = 0;
        for (QWidget* row : window->root->findChildren<QWidget*>()) {
            if (row->objectName().startsWith(QStringLiteral("product-p")) && !row->objectName().startsWith(QStringLiteral("product-active"))
                && !row->objectName().startsWith(QStringLiteral("product-edit")) && row->isVisibleTo(window->root.get()))
                ++count;
        }
        return count;
    }

    // Replaces the whole text of a dialog field named "field-" plus the key. A missing field fails
    // the test but ends only this helper.
    void setField(const QString& key, const QString& text)
    {
        auto* edit = find<QLineEdit>(QStringLiteral("field-") + key);
        ASSERT_NE(edit, nullptr) << key.toStdString();
        edit->setText(text);
    }

    // The cloud's product list, read and changed by the request handlers under the mutex. Its
    // order is the paging order, not the order the view sorts into.
    std::vector<Json> products;
    // Empty unless a test fills it, so by default the restaurant has no marketplace connection.
    Json connections = Json::array();
    std::unique_ptr<uitest::Window> window;
    // Not owned: valid from open() until the window is destroyed.
    features::menu::MenuView* view = nullptr;
};

} // namespace

TEST_F(MenuViewTest, FourHundredFiftyProductsComeInThreePagesAndCayFindsCay)
{
    open();
    const auto requests = cloud.requests("GET", "/restaurants/rest-1/products");
    // 450 products in steps of 200 need offsets 0, 200 and 400; a fourth request would mean the
    // view does not stop at the total.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].queryValue("source"), "MANUAL");
    EXPECT_EQ(requests[1].queryValue("offset"), "200");
    EXPECT_EQ(requests[2].queryValue("offset"), "400");
    EXPECT_EQ(shownRows(), 449);
    EXPECT_TRUE(shown(QStringLiteral("cay")));
    // 300 is the 299 generated products on sale plus Çay.
    EXPECT_EQ(find<ui::PageHeading>(QStringLiteral("menu-heading"))->subtitleLabel()->text(), q("450 ürün · 300 satışa açık"));

    auto* search = find<QLineEdit>(QStringLiteral("menu-search"));
    search->setFocus();
    search->insert(QStringLiteral("cay"));
    window->settle();
    EXPECT_TRUE(shown(QStringLiteral("cay")));
    // Plain "cay" has to match "Çay", so the search folds letters; none of the "Ürün" rows may
    // remain.
    EXPECT_EQ(shownRows(), 0);
    EXPECT_EQ(search, QApplication::focusWidget()) << "typing keeps the search field";

    // With everything selected, insert() replaces the old search text instead of adding to it.
    search->selectAll();
    search->insert(QStringLiteral("ızgara"));
    window->settle();
    // The 224 odd products are in "Izgaralar"; their names do not contain the search text, so the
    // match comes from the category.
    EXPECT_EQ(shownRows(), 224) << "a category name finds every product of it";
    EXPECT_FALSE(shown(QStringLiteral("cay")));

    search->clear();
    // Resets the filter on the view directly, so the next count does not depend on how the view
    // learns of the cleared field.
    view->setSearch(QString());
    uitest::click(find(QStringLiteral("menu-filter-INACTIVE")));
    window->settle();
    // The multiples of 3 from 0 to 447 make 150 products off sale.
    EXPECT_EQ(shownRows(), 150);
}

// The filters are made once and follow the catalog in place: a status tab chosen from the
// keyboard keeps the focus, and a product taken off sale changes the counts on the same tabs.
TEST_F(MenuViewTest, ChoosingAStatusKeepsTheFiltersAndTheFocusAndASaleSwitchUpdatesTheCounts)
{
    answerCayTakenOffSale();
    open();
    // QApplication::focusWidget() reports a widget only in the active window, so the focus checks
    // below need this.
    window->root->activateWindow();
    // A QPointer turns null when its widget is destroyed, so comparing it later with a fresh
    // lookup shows whether the view kept the widget or built a new one.
    const QPointer<ui::ChoiceChip> inactive = find<ui::ChoiceChip>(QStringLiteral("menu-filter-INACTIVE"));
    const QPointer<ui::ChoiceChip> onSale = find<ui::ChoiceChip>(QStringLiteral("menu-filter-ACTIVE"));
    const QPointer<QComboBox> category = find<QComboBox>(QStringLiteral("menu-category"));
    ASSERT_FALSE(inactive.isNull());
    ASSERT_FALSE(onSale.isNull());
    ASSERT_FALSE(category.isNull());
    EXPECT_EQ(onSale->countText(), std::optional<QString>(q("300")));

    inactive->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inactive, Qt::Key_Space);
    window->settle();
    EXPECT_EQ(shownRows(), 150);
    EXPECT_TRUE(inactive->isSelected());
    EXPECT_EQ(find<ui::ChoiceChip>(QStringLiteral("menu-filter-INACTIVE")), inactive.data()) << "the tabs are the same tabs";
    EXPECT_EQ(QApplication::focusWidget(), inactive.data()) << "the tab chosen keeps the focus";
    EXPECT_EQ(find<QComboBox>(QStringLiteral("menu-category")), category.data());

    // Çay is still on sale and so hidden under the off-sale filter; going back to all products
    // makes its switch clickable.
    QTest::keyClick(find<ui::ChoiceChip>(QStringLiteral("menu-filter-ALL")), Qt::Key_Space);
    window->settle();
    uitest::click(find(QStringLiteral("product-active-cay")));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/products/cay"), 1));
    ASSERT_TRUE(waitUntil([&] {
        window->settle();
        // One product leaves the sale: 300 becomes 299 here, and the off-sale count goes from 150
        // to 151.
        return !view->busy() && onSale->countText() == std::optional<QString>(q("299"));
    }));
    EXPECT_EQ(inactive->countText(), std::optional<QString>(q("151")));
    EXPECT_EQ(find<ui::ChoiceChip>(QStringLiteral("menu-filter-ACTIVE")), onSale.data());
    EXPECT_EQ(find<QComboBox>(QStringLiteral("menu-category")), category.data()) << "the same categories keep the select";
}

TEST_F(MenuViewTest, AGoneCategoryFilterShowsAllAgain)
{
    open();
    view->setCategoryFilter(q("Tatlılar"));
    window->settle();
    // The even values of i from 0 to 448 make 225 products.
    EXPECT_EQ(shownRows(), 225);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("menu-category"))->currentText(), q("Tatlılar"));
    view->setCategoryFilter(q("Yok Böyle"));
    window->settle();
    // A category that no product has does not give an empty list: the filter falls back to all
    // categories.
    EXPECT_EQ(shownRows(), 449);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("menu-category"))->currentText(), q("Tüm kategoriler"));
}

TEST_F(MenuViewTest, ASaleSwitchSendsTheVersionAndShowsTheCatalogsValue)
{
    answerCayTakenOffSale();
    open();
    auto* sale = find<widgets::ModelSwitch>(QStringLiteral("product-active-cay"));
    ASSERT_TRUE(sale->isChecked());
    uitest::click(sale);
    // Checked before waiting for the answer: the switch keeps the catalog's value until the write
    // has gone through.
    EXPECT_TRUE(sale->isChecked()) << "no optimistic change";
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/products/cay"), 1));
    // The body is compared as text, so extra fields or another field order fail too. "c1" is the
    // version that Çay was loaded with.
    EXPECT_EQ(cloud.requests("PATCH", "/restaurants/rest-1/products/cay").back().json().dump(), R"({"active":false,"expectedUpdatedAt":"c1"})");
    ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
    window->settle();
    EXPECT_FALSE(find<widgets::ModelSwitch>(QStringLiteral("product-active-cay"))->isChecked());
    // Three pages from open() and three from the reading after the write make at least 6.
    EXPECT_GE(cloud.count("GET", "/restaurants/rest-1/products"), 6) << "the catalog was read again after the write";
}

TEST_F(MenuViewTest, AFailedSaleSwitchShowsADangerToast)
{
    // The refusal leaves the stored product alone, so the switch must still be on at the end.
    cloud.on("PATCH", "/restaurants/rest-1/products/cay", [](const RecordedRequest&) {
        return FakeResponse::json({{"statusCode", 409}, {"code", "PRODUCT_VERSION_CONFLICT"}, {"message", "Ürün başka bir yerde değişti."}}, 409);
    });
    open();
    uitest::click(find(QStringLiteral("product-active-cay")));
    ASSERT_TRUE(waitUntil([&] { return !window->toasts->visibleIds().empty(); }));
    // The toast shows the message from the cloud's answer word for word.
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().back())->text(), q("Ürün başka bir yerde değişti."));
    EXPECT_TRUE(find<widgets::ModelSwitch>(QStringLiteral("product-active-cay"))->isChecked());
}

TEST_F(MenuViewTest, AConflictKeepsTheDraftAndTheNextSaveUsesTheNewerVersion)
{
    // Atomic because the request handler increments it while the test polls it.
    std::atomic<int> patches {0};
    cloud.on("PATCH", "/restaurants/rest-1/products/cay", [this, &patches](const RecordedRequest&) {
        std::lock_guard lock(mutex);
        // The first save is refused and moves the stored version from "c1" to "c9"; the second is
        // accepted.
        if (++patches == 1) {
            // Someone else changed it: the cloud now holds a newer version.
            products.back()["updatedAt"] = "c9";
            return FakeResponse::json({{"statusCode", 409}, {"code", "PRODUCT_VERSION_CONFLICT"}, {"message", "Çakışma"}}, 409);
        }
        products.back()["priceKurus"] = 2000;
        products.back()["updatedAt"] = "c10";
        return FakeResponse::json(wrap(products.back()));
    });
    open();
    view->edit(view->catalog().products().front());
    // "Çay" sorts first: "İçecekler" folds before "ızgaralar"… and "tatlılar".
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fields-save")) != nullptr; }));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field-name"))->text(), q("Çay"));
    // The form turns stored units into typed ones: 1500 kuruş shows as 15,00 and 120 base seconds
    // as 2.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field-priceKurus"))->text(), q("15,00"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field-prepBase"))->text(), q("2"));
    setField(QStringLiteral("priceKurus"), q("20"));
    uitest::click(find(QStringLiteral("fields-save")));
    ASSERT_TRUE(waitUntil([&] { return find<ui::ErrorText>(QStringLiteral("fields-error")) != nullptr; }));
    // The form puts its own text here, not the "Çakışma" sent by the cloud.
    EXPECT_EQ(find<ui::ErrorText>(QStringLiteral("fields-error"))->message(),
              q("Ürün başka bir yerde değişti. Taslağınız korundu; kontrol edip yeniden kaydedin."));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field-priceKurus"))->text(), q("20")) << "the draft stays";
    // Only the changed field is sent, with the version the draft began from; "20" becomes 2000
    // kuruş.
    EXPECT_EQ(cloud.requests("PATCH", "/restaurants/rest-1/products/cay")[0].json().dump(), R"({"priceKurus":2000,"expectedUpdatedAt":"c1"})");

    uitest::click(find(QStringLiteral("fields-save")));
    ASSERT_TRUE(waitUntil([&] { return patches == 2; }));
    // The refusal did not carry the new version, so "c9" can only come from reading the product
    // again after the conflict.
    EXPECT_EQ(cloud.requests("PATCH", "/restaurants/rest-1/products/cay")[1].json().dump(), R"({"priceKurus":2000,"expectedUpdatedAt":"c9"})");
    // The save button disappearing shows that the dialog closed after the accepted save.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fields-save")) == nullptr; }));
}

TEST_F(MenuViewTest, AnEditorWhoseWorkspaceIsGoneSavesNothingAndSaysSo)
{
    open();
    view->edit(view->catalog().products().front());
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fields-save")) != nullptr; }));
    setField(QStringLiteral("priceKurus"), q("20"));
    // The session ends while the editor is open: its workspace goes.
    workspace.reset();
    uitest::click(find(QStringLiteral("fields-save")));
    ASSERT_TRUE(waitUntil([&] { return find<ui::ErrorText>(QStringLiteral("fields-error")) != nullptr; }));
    EXPECT_EQ(find<ui::ErrorText>(QStringLiteral("fields-error"))->message(), core::apiText::sessionChanged);
    EXPECT_NE(find(QStringLiteral("fields-save")), nullptr) << "the editor stays open: nothing was saved";
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field-priceKurus"))->text(), q("20")) << "the draft stays";
    // A request that must not happen cannot be waited for, so the marker goes through before the
    // list of saves is checked for emptiness.
    cloud.passMarker();
    EXPECT_TRUE(cloud.requests("PATCH", "/restaurants/rest-1/products/cay").empty());
}

TEST_F(MenuViewTest, ANewProductWithoutCategoryIsOther)
{
    // Echoes the posted product back as the created one; the stored list does not change.
    cloud.on("POST", "/restaurants/rest-1/products", [](const RecordedRequest& request) { return FakeResponse::json(wrap(request.json())); });
    open();
    uitest::click(find(QStringLiteral("menu-add")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fields-save")) != nullptr; }));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field-priceKurus"))->text(), q("0,00"));
    setField(QStringLiteral("name"), q("Su"));
    setField(QStringLiteral("priceKurus"), q("10"));
    // An extra preparation time without a base time is invalid, so this save must stop at the
    // form's own check.
    setField(QStringLiteral("prepExtra"), q("30"));
    uitest::click(find(QStringLiteral("fields-save")));
    ASSERT_TRUE(waitUntil([&] { return find<ui::ErrorText>(QStringLiteral("fields-error")) != nullptr; }));
    EXPECT_EQ(find<ui::ErrorText>(QStringLiteral("fields-error"))->message(), q("Önce hazırlık süresi girin."));
    setField(QStringLiteral("prepExtra"), QString());
    uitest::click(find(QStringLiteral("fields-save")));
    ASSERT_TRUE(cloud.server.waitForRequests("POST", FakeCloud::full("/restaurants/rest-1/products"), 1));
    // With the extra time cleared, no preparation time is sent at all. The category left blank
    // goes out as "Diğer", and "10" becomes 1000 kuruş.
    EXPECT_EQ(cloud.requests("POST", "/restaurants/rest-1/products").back().json().dump(),
              R"({"name":"Su","priceKurus":1000,"category":"Diğer","description":""})");
}

TEST_F(MenuViewTest, CopyFromTheOnlyConnectionIsPreselected)
{
    // Set before open() so that the view's first read of the settings finds it. The outer braces
    // list the array's elements, here a single object.
    connections = Json::array(
        {{{"connectionId", "c1"}, {"provider", "YEMEKSEPETI"}, {"label", "Moda Şube"}, {"ready", true}, {"capabilities", {{"products", true}}}}});
    cloud.on("POST", "/integrations/restaurants/rest-1/marketplace-settings/c1/menu/copy", [](const RecordedRequest&) {
        return FakeResponse::json(wrap({{"createdCount", 2}, {"skippedCount", 3}}));
    });
    open();
    // open() waits only for the products; the connections arrive by a separate request and need
    // their own wait.
    ASSERT_TRUE(waitUntil([&] { return view->connections().size() == 1; }));
    window->settle();
    auto* copy = find<ui::AppButton>(QStringLiteral("menu-copy"));
    ASSERT_TRUE(copy->isVisible());
    uitest::click(copy);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fields-save")) != nullptr; }));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("field-connectionId"))->currentText(), q("Moda Şube"));
    uitest::click(find(QStringLiteral("fields-save")));
    ASSERT_TRUE(waitUntil([&] { return !window->toasts->visibleIds().empty(); }));
    // The two numbers are createdCount and skippedCount from the cloud's answer.
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().back())->text(), q("2 ürün eklendi, 3 ürün zaten vardı"));
    // The connection is named in the path, so the body is an empty object.
    EXPECT_EQ(cloud.requests("POST", "/integrations/restaurants/rest-1/marketplace-settings/c1/menu/copy").back().json().dump(), "{}");
}

TEST_F(MenuViewTest, PhoneLayoutSearchAndEmptyTexts)
{
    // A width of 390 puts the view in its phone layout, which has its own summary line and a
    // search field opened by a button.
    open({390, 800});
    ASSERT_TRUE(view->phone());
    EXPECT_FALSE(find(QStringLiteral("menu-source"))->isVisibleTo(window->root.get())) << "no connections, no selector";
    EXPECT_EQ(find<QLabel>(QStringLiteral("menu-summary"))->text(), q("450 ürün · 300 satışta"));
    uitest::click(find(QStringLiteral("menu-search-toggle")));
    auto* search = find<QLineEdit>(QStringLiteral("menu-search"));
    ASSERT_TRUE(search->isVisibleTo(window->root.get()));
    search->insert(QStringLiteral("yok böyle bir şey"));
    window->settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("menu-empty-text"))->text(), q("Sonuç yok."));
    uitest::click(find(QStringLiteral("menu-search-toggle")));
    window->settle();
    EXPECT_EQ(view->filter().search, QString()) << "closing the search clears it";
    EXPECT_EQ(shownRows(), 449);
}

// On the phone, the list pulled down past its top and let go reloads the menu and the
// marketplace connections; a short pull does not.
TEST_F(MenuViewTest, PullingThePhoneListDownRefreshesThePage)
{
    open({390, 800});
    ASSERT_TRUE(view->phone());
    auto* list = find<QAbstractScrollArea>(QStringLiteral("menu-phone-list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    // Counts the reads of both sources, since a refresh has to repeat the products and the
    // connections alike.
    const auto reads = [&] {
        return std::pair(cloud.count("GET", "/restaurants/rest-1/products"),
                         cloud.count("GET", "/integrations/restaurants/rest-1/marketplace-settings"));
    };
    auto* pulling = list->findChild<ui::PullToRefresh*>();
    ASSERT_NE(pulling, nullptr);
    QScroller* scroller = QScroller::scroller(list->viewport());
    // The scroller derives speed from these millisecond times, so they keep rising across both
    // pulls instead of starting again at zero.
    qint64 at = 0;
    // A finger on the list moves down by `distance` and lets go once the list shows the pull.
    const auto pull = [&](int distance) {
        const QPointF from(list->viewport()->width() / 2.0, 60);
        scroller->handleInput(QScroller::InputPress, from, at += 16);
        // Eight equal steps make a drag and not a jump: a pull of 40 moves 5 pixels a step, one of
        // 320 moves 40.
        for (int step = 1; step <= 8; ++step)
            scroller->handleInput(QScroller::InputMove, from + QPointF(0, distance * step / 8.0), at += 16);
        // The release is sent only once the pull has registered; otherwise the short pull could
        // pass without having tested anything.
        EXPECT_TRUE(waitUntil([&] { return pulling->pulled() > 0; }));
        scroller->handleInput(QScroller::InputRelease, from + QPointF(0, distance), at += 16);
        window->settle();
        // The list glides back to its top on its own; the next finger finds it at rest.
        scroller->stop();
    };

    const auto before = reads();
    pull(40);
    cloud.passMarker();
    EXPECT_EQ(reads(), before) << "a short pull refreshes nothing";
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);

    pull(320);
    // Both counts must grow; reloading the products alone would not be enough.
    ASSERT_TRUE(waitUntil([&] { return reads().first > before.first && reads().second > before.second; }));
    ASSERT_TRUE(waitUntil([&] { return !view->catalog().loading(); }));
    window->settle();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "the rows stay at the top: the pull moved the spinner";
}

TEST_F(MenuViewTest, EveryLayoutKeepsItsButtonsInsideThePage)
{
    open({390, 800});
    // Goes from phone to wide and back, so each layout is built after the other has placed or
    // dropped the shared buttons.
    window->root->resize(1280, 900);
    ASSERT_TRUE(waitUntil([&] { return !view->phone(); }));
    window->root->resize(390, 800);
    ASSERT_TRUE(waitUntil([&] { return view->phone(); }));
    window->settle();
    // A button the layout does not place still belongs to the page, so it goes with it.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QLatin1String("menu-refresh") || widget->objectName() == QLatin1String("menu-copy")) {
            EXPECT_TRUE(view->isAncestorOf(widget)) << widget->objectName().toStdString();
        }
    }
}

TEST_F(MenuViewTest, ReviewImages)
{
    open();
    // Saves the picture next to the test program. The test checks that the file was written, not
    // what it looks like.
    EXPECT_TRUE(window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-menu.png"))));
    window->root->resize(390, 800);
    window->settle();
    // The layout follows the resize, so the second picture waits until the view reports the phone
    // layout.
    ASSERT_TRUE(waitUntil([&] { return view->phone(); }));
    window->settle();
    EXPECT_NE(find(QStringLiteral("menu-phone-list")), nullptr);
    EXPECT_TRUE(window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-menu-phone.png"))));
}
