/*
 * Drives the orders page at phone width against a scripted cloud and checks what ends up on
 * screen. A test sets the answers with setActive and setHistory, builds the workspace, then the
 * view on top of it, acts through clicks, keys or the view's state, and lets the window settle
 * before it looks up widgets by object name. The cloud also records its requests, so the tests can
 * tell a reload from a mere redraw by counting GET /orders calls. Several tests hold QPointers to
 * widgets across a change, to prove that the page updates them in place. The last part of the
 * suite also covers the history date limits and the range picker.
 */
#include "board_fixture.h"

#include "domain/order_board.h"
#include "features/orders/order_card.h"
#include "features/orders/order_dialog.h"
#include "features/orders/order_history_dates.h"
#include "features/orders/orders_phone_view.h"
#include "features/orders/orders_view.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/pull_to_refresh.h"
#include "ui/status.h"
#include "ui/text.h"
#include "widgets/statement_period.h"

#include "ui/ui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>

using namespace board_testing;

namespace {

/// The orders page inside a phone-sized window with a navigator, as the compact shell holds it.
class OrderPhoneTest : public BoardFixture {
protected:
    // The view was built on the workspace and preferences of the base fixture, so the window that
    // holds it goes first and the base fixture is torn down last. The plain pointer is cleared
    // beforehand because the widget dies with the window.
    void TearDown() override
    {
        view = nullptr;
        window.reset();
        BoardFixture::TearDown();
    }

    // Needs makeWorkspace to have run, since the workspace is dereferenced here. Answers the page
    // should show from the start have to be scripted earlier still. Adding the view to the page's
    // layout gives it a Qt parent, which then deletes it.
    void makeView(QSize size = {390, 800})
    {
        window = std::make_unique<uitest::Window>(size);
        view = new features::orders::OrdersView(*workspace, preferences, nullptr);
        window->page->layout()->addWidget(view);
        window->settle();
    }

    // Searches the whole tree below the window's root, so the filter sheet and pushed pages are
    // found as well. The result is null when no widget has that name or when the one that has it
    // is of another type. A hidden widget is still found, so a null check means "not built" and
    // isVisible has to be asked separately.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window->root->findChild<T*>(key);
    }

    // Keeps three cases apart: the count's text, nullopt for a tab that shows no count, and
    // "missing" for a tab that does not exist. Without the last one, an absent tab would pass a
    // check for nullopt.
    std::optional<QString> tabCount(const QString& key) const
    {
        auto* tab = find<ui::ChoiceChip>(QStringLiteral("orders-tab-") + key);
        return tab ? tab->countText() : std::optional<QString>(QStringLiteral("missing"));
    }

    // An empty string stands for both "no such widget" and "there but hidden", so comparing with a
    // real title also proves that the message is shown.
    QString emptyTitle() const
    {
        auto* empty = find<ui::EmptyState>(QStringLiteral("orders-empty"));
        return empty && empty->isVisibleTo(window->root.get()) ? empty->title() : QString();
    }

    void chooseTab(const QString& key)
    {
        uitest::click(find(QStringLiteral("orders-tab-") + key));
        window->settle();
    }

    // Lists each recorded read whose scope is not ACTIVE, in the order recorded, as
    // "scope|offset|q|status". A search for "ali" on the first page without a status gives
    // "HISTORY|0|ali|". The source filter is not part of the string, so a test that needs it reads
    // the request itself.
    std::vector<std::string> historyQueries() const
    {
        std::vector<std::string> out;
        for (const auto& r : cloud.requests("GET", "/orders")) {
            if (r.queryValue("scope") != "ACTIVE")
                out.push_back(r.queryValue("scope") + "|" + r.queryValue("offset") + "|" + r.queryValue("q") + "|" + r.queryValue("status"));
        }
        return out;
    }

    // Owns the widget tree, including the view once that is in the page's layout.
    std::unique_ptr<uitest::Window> window;
    features::orders::OrdersView* view = nullptr;
};

// Answers one history page of up to ten orders, cut out of a list of the given total. With a total
// of 12, offset 0 gives h0 to h9 and offset 10 gives h10 and h11; a total of 0 gives an empty
// list. The request must carry a numeric offset, because std::stoi throws otherwise.
Json finished(const RecordedRequest& request, int total)
{
    const int offset = std::stoi(request.queryValue("offset"));
    Json items = Json::array();
    for (int i = offset; i < std::min(total, offset + 10); ++i)
        items.push_back(order("h" + std::to_string(i), 1,
                              {{"status", "DELIVERED"}, {"source", "YEMEKSEPETI"}, {"marketplaceStoreName", "Moda"}, {"orderAmountKurus", 4550}}));
    return wrap({{"items", items}, {"total", total}, {"offset", offset}});
}

// Builds thirteen orders, of which twelve count: 3 pending, 5 in preparation, 2 ready, and 2 in
// transit (t0, which was picked up, and ret, which has a return requested). The thirteenth belongs
// to restaurant rest-2 and must not appear. The dish name is set on the five c orders alone, which
// is what the search test relies on.
Json twelveActive()
{
    Json list = Json::array();
    const Json pending = {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}};
    for (int i = 0; i < 3; ++i)
        list.push_back(order("p" + std::to_string(i), 1, pending));
    for (int i = 0; i < 5; ++i)
        list.push_back(order("c" + std::to_string(i), 1, {{"items", Json::array({{{"name", "Çiğ Köfte"}}})}}));
    for (int i = 0; i < 2; ++i)
        list.push_back(order("r" + std::to_string(i), 1, {{"preparedAt", "2025-03-05T08:58:00Z"}}));
    list.push_back(order("t0", 1, {{"status", "PICKED_UP"}, {"pickedUpAt", "2025-03-05T08:59:00Z"}}));
    list.push_back(order("ret", 1, {{"status", "ASSIGNED"}, {"returnFlow", {{"status", "RETURN_REQUESTED"}}}}));
    list.push_back(order("foreign", 1, {{"restaurantId", "rest-2"}}));
    return list;
}

} // namespace

// Walks one page through its tabs and then through a search, so the later steps depend on the tab
// chosen before them. The counts are read from the tab chips, the grouping from which group and
// card widgets exist.
TEST_F(OrderPhoneTest, ActiveTabsGroupTheCardsByColumnAndCountTheSearch)
{
    setActive(twelveActive());
    makeWorkspace();
    makeView();
    ASSERT_NE(find(QStringLiteral("orders-phone")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("orders-phone"))->isVisible());
    EXPECT_TRUE(view->state().phone);
    EXPECT_EQ(find(QStringLiteral("orders-board")), nullptr);

    // The four column counts add up to the ACTIVE count: 3 + 5 + 2 + 2 = 12. The foreign order
    // would make it 13.
    const std::vector<std::pair<QString, QString>> counts = {{QStringLiteral("ACTIVE"), QStringLiteral("12")},
                                                             {QStringLiteral("PENDING"), QStringLiteral("3")},
                                                             {QStringLiteral("PREPARING"), QStringLiteral("5")},
                                                             {QStringLiteral("READY"), QStringLiteral("2")},
                                                             {QStringLiteral("TRANSIT"), QStringLiteral("2")}};
    for (const auto& [key, count] : counts)
        EXPECT_EQ(tabCount(key), std::optional<QString>(count)) << key.toStdString();
    EXPECT_EQ(tabCount(QStringLiteral("HISTORY")), std::nullopt); // no count before the history has loaded

    // The ACTIVE tab shows every group with its phone label; a column tab only its own.
    for (const char* id : {"PENDING", "PREPARING", "READY", "TRANSIT"})
        EXPECT_NE(find(QStringLiteral("orders-group-") + QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(find<ui::CountBadge>(QStringLiteral("orders-group-count-PREPARING"))->text(), QStringLiteral("5"));
    EXPECT_NE(find(QStringLiteral("orders-group-PENDING"))->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(find(QStringLiteral("orders-group-PENDING"))->findChild<QLabel*>()->text(), QStringLiteral("Onay bekliyor"));
    EXPECT_NE(find(QStringLiteral("approve-p0")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-foreign")), nullptr);
    chooseTab(QStringLiteral("PREPARING"));
    EXPECT_EQ(view->state().phoneTab, QStringLiteral("PREPARING"));
    // The groups and cards of the other columns are gone from the tree, not just hidden.
    EXPECT_EQ(find(QStringLiteral("orders-group-PENDING")), nullptr);
    EXPECT_NE(find(QStringLiteral("orders-group-PREPARING")), nullptr);
    EXPECT_NE(find(QStringLiteral("order-c4")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-p0")), nullptr);

    // The search toggle opens the field; a search without Turkish letters finds "Çiğ Köfte".
    EXPECT_EQ(find<ui::AppIconButton>(QStringLiteral("orders-search-toggle"))->toolTip(), QStringLiteral("Ara"));
    EXPECT_FALSE(find(QStringLiteral("orders-search"))->isVisible());
    uitest::click(find(QStringLiteral("orders-search-toggle")));
    window->settle();
    auto* search = find<ui::AppSearchField>(QStringLiteral("orders-search"));
    ASSERT_TRUE(search->isVisible());
    EXPECT_EQ(search->lineEdit()->placeholderText(), QStringLiteral("Kod, müşteri, telefon veya ürün"));
    EXPECT_EQ(find<ui::AppIconButton>(QStringLiteral("orders-search-toggle"))->toolTip(), QStringLiteral("Aramayı kapat"));
    QTest::keyClicks(search->lineEdit(), QStringLiteral("cig"));
    window->settle();
    // The PREPARING tab is still the chosen one, so this also shows that the search recounts tabs
    // that are not on screen. The five matches are c0 to c4.
    EXPECT_EQ(tabCount(QStringLiteral("ACTIVE")), std::optional<QString>(QStringLiteral("5")));
    EXPECT_EQ(tabCount(QStringLiteral("PENDING")), std::optional<QString>(QStringLiteral("0")));
    EXPECT_TRUE(find<ui::AppIconButton>(QStringLiteral("orders-search-toggle"))->isSelected());

    // A search that matches nothing leaves every active tab empty with "Sonuç yok.".
    search->lineEdit()->clear();
    // Typed into the field just cleared; otherwise the keys would be appended to the earlier
    // search text.
    QTest::keyClicks(search->lineEdit(), QStringLiteral("bulunmayan"));
    window->settle();
    EXPECT_EQ(tabCount(QStringLiteral("ACTIVE")), std::optional<QString>(QStringLiteral("0")));
    // Checked on PREPARING first and then on ACTIVE, since a search without matches must give the
    // same message on a column tab and on the overall one.
    EXPECT_EQ(emptyTitle(), QStringLiteral("Sonuç yok."));
    chooseTab(QStringLiteral("ACTIVE"));
    EXPECT_EQ(emptyTitle(), QStringLiteral("Sonuç yok."));

    // Closing the search drops the typed text.
    uitest::click(find(QStringLiteral("orders-search-toggle")));
    window->settle();
    // The field is hidden and the query dropped together. A query left behind would go on
    // filtering the cards with nothing on screen to show it, and the count would not return to 12.
    EXPECT_TRUE(view->state().query.isEmpty());
    EXPECT_FALSE(find(QStringLiteral("orders-search"))->isVisible());
    EXPECT_EQ(tabCount(QStringLiteral("ACTIVE")), std::optional<QString>(QStringLiteral("12")));
}

// Tells two kinds of emptiness apart. With c0 in preparation the PENDING tab is empty while
// another column is not, so the text speaks of this state alone and offers no courier. With no
// active order left, the column tab and the ACTIVE tab both say so and show the call button.
TEST_F(OrderPhoneTest, EmptyActiveTabsSayWhy)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    makeView();
    chooseTab(QStringLiteral("PENDING"));
    EXPECT_EQ(emptyTitle(), QStringLiteral("Bu durumda sipariş yok."));
    EXPECT_EQ(find(QStringLiteral("orders-call-courier")), nullptr);

    // The answer now holds one order that is already delivered and no longer lists c0. A finished
    // order in the active answer must not count as active, so the page ends up empty.
    setActive(Json::array({order("gone", 2, {{"status", "DELIVERED"}})}));
    refreshOrders();
    window->settle();
    for (const char* tab : {"PENDING", "ACTIVE"}) {
        chooseTab(QString::fromLatin1(tab));
        EXPECT_EQ(emptyTitle(), QStringLiteral("Aktif sipariş yok.")) << tab;
        auto* call = find<ui::AppButton>(QStringLiteral("orders-call-courier"));
        ASSERT_NE(call, nullptr) << tab;
        EXPECT_FALSE(call->isEnabled()); // no call-courier action was given
    }
}

// Follows one history tab through loading, paging and the filter sheet. The counts of recorded
// queries build on each other, so a superfluous or missing reload in one step breaks a later one.
TEST_F(OrderPhoneTest, HistoryTabPagesThroughFinishedOrdersWithItsFilters)
{
    setActive(Json::array({order("c0")}));
    // Twelve finished orders fill one page of ten and leave two for the second.
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(finished(request, 12)); });
    makeWorkspace();
    makeView();
    EXPECT_EQ(find(QStringLiteral("orders-filters")), nullptr); // only on the history tab

    chooseTab(QStringLiteral("HISTORY"));
    // Not loading is also true before the first request has started, so the wait asks for a last
    // query as well.
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    window->settle();
    EXPECT_EQ(view->state().filter, QStringLiteral("FINISHED"));
    EXPECT_EQ(tabCount(QStringLiteral("HISTORY")), std::optional<QString>(QStringLiteral("12")));
    ASSERT_NE(find(QStringLiteral("orders-phone-history")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("orders-phone-history"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("orders-phone-list"))->isVisible());
    // h9 is the tenth and last row of the first page; h10 must wait for the second.
    ASSERT_NE(find(QStringLiteral("order-h9")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-h10")), nullptr);
    auto* caption = find<ui::ElidedLabel>(QStringLiteral("history-caption-h0"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("05 Mar 2025 · 11:55 · Yemeksepeti · Moda"));
    // The amount is sent in hundredths: 4550 is shown as 45,50.
    EXPECT_EQ(find<QLabel>(QStringLiteral("history-amount-h0"))->text(), QStringLiteral("₺45,50"));
    EXPECT_NE(find(QStringLiteral("orders-filters")), nullptr);
    EXPECT_EQ(find(QStringLiteral("orders-filters-dot")), nullptr);

    // The second page.
    view->state().setPage(QStringLiteral("FINISHED"), 2);
    // Page 2 is read with offset 10, which the scripted answer turns into h10 and h11. Waiting for
    // the page number too keeps the finished first load from ending the wait early.
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery->page == 2 && !view->state().loading; }));
    window->settle();
    EXPECT_NE(find(QStringLiteral("order-h11")), nullptr);

    // The sheet: "Temizle" changes only the working copies, "Uygula" applies them.
    view->state().dateRange = domain::DayRange {QDate(2025, 3, 1), QDate(2025, 3, 3)};
    // The range was put straight into the state before the sheet opens, so the date button has
    // something to show and "Temizle" has something to clear.
    auto* filters = find<features::orders::OrdersPhoneView>(QStringLiteral("orders-phone"));
    filters->openPhoneFilters();
    window->settle();
    auto* status = find<QComboBox>(QStringLiteral("orders-filter-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("orders-filter-dates"))->label(), QStringLiteral("01.03.2025 – 03.03.2025"));
    uitest::click(find(QStringLiteral("orders-filter-clear")));
    window->settle();
    EXPECT_TRUE(view->state().dateRange.has_value()); // nothing applied yet
    // Looked up again, so that this check does not depend on the control having survived the
    // clearing.
    status = find<QComboBox>(QStringLiteral("orders-filter-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("orders-filter-dates"))->label(), QStringLiteral("Tarih seçin"));
    status->setCurrentIndex(status->findText(QStringLiteral("Teslim edildi")));
    auto* source = find<QComboBox>(QStringLiteral("orders-filter-source"));
    source->setCurrentIndex(source->findText(QStringLiteral("Trendyol Go")));
    // Taken after the controls were changed and before "Uygula". The exact count of one more then
    // shows that status, source and the cleared dates go out in a single request.
    const auto before = historyQueries().size();
    uitest::click(find(QStringLiteral("orders-filter-apply")));
    ASSERT_TRUE(waitUntil([&] { return historyQueries().size() == before + 1 && !view->state().loading; }));
    window->settle();
    // The offset is 0 although page 2 was open: applying filters starts again from the first page,
    // as the old page number may not exist in the new result.
    EXPECT_EQ(historyQueries().back(), "HISTORY|0||DELIVERED");
    // The combo box shows a display name while the request carries the internal source value, so
    // the mapping between the two is checked here.
    EXPECT_EQ(cloud.requests("GET", "/orders").back().queryValue("source"), "UBER_EATS");
    // The range cleared in the sheet leaves the state with the apply step, not before it.
    EXPECT_FALSE(view->state().dateRange.has_value());
    EXPECT_EQ(find(QStringLiteral("orders-filter-apply")), nullptr); // the sheet closed
    EXPECT_NE(find(QStringLiteral("orders-filters-dot")), nullptr);
    EXPECT_EQ(find<ui::WrappedText>(QStringLiteral("orders-filters-summary"))->text(), QStringLiteral("Teslim edildi · Trendyol Go"));

    // "Temizle" under the summary clears the history filters and reloads.
    uitest::click(find(QStringLiteral("orders-filters-clear")));
    // Counted from the same starting point as the apply step: one reload for applying, one for
    // clearing.
    ASSERT_TRUE(waitUntil([&] { return historyQueries().size() == before + 2 && !view->state().loading; }));
    window->settle();
    EXPECT_EQ(historyQueries().back(), "HISTORY|0||");
    EXPECT_EQ(find(QStringLiteral("orders-filters-dot")), nullptr);
    EXPECT_EQ(find(QStringLiteral("orders-filters-summary")), nullptr);

    // Closing the sheet any other way discards the working copies.
    filters->openPhoneFilters();
    window->settle();
    status = find<QComboBox>(QStringLiteral("orders-filter-status"));
    status->setCurrentIndex(status->findText(QStringLiteral("İptal edildi")));
    // Closes the sheet through the navigator, without touching either of its buttons.
    window->navigator->top()->close();
    window->settle();
    EXPECT_TRUE(view->state().statusFilter.isEmpty());
    // The count has not moved since the clear step, so discarding the sheet sent nothing.
    EXPECT_EQ(historyQueries().size(), before + 2);
}

// Takes the history tab from a rejected answer through a retry to an empty list, then through a
// search and back. The same place on the page shows an error, "no history" or "no result",
// depending on the load and the query.
TEST_F(OrderPhoneTest, HistoryFailuresAndSearchClosingReload)
{
    setActive(Json::array({order("c0")}));
    // The status is 200, so the error has to come from reading the body: it claims 3 orders in
    // total, lists none and carries no offset.
    setHistory([](const RecordedRequest&) { return FakeResponse::json(wrap({{"items", Json::array()}, {"total", 3}}), 200); });
    makeWorkspace();
    makeView();
    chooseTab(QStringLiteral("HISTORY"));
    ASSERT_TRUE(waitUntil([&] { return view->state().loadError.has_value() && !view->state().loading; }));
    window->settle();
    // The error line and the empty state share this object name. The type given to find tells them
    // apart, so this lookup gives null if the page shows an empty state instead.
    auto* error = find<ui::ErrorLine>(QStringLiteral("orders-history-empty"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), QStringLiteral("Sunucudan geçerli bir liste alınamadı."));

    // The new answer must be in place before the click, because the retry sends its request with
    // whatever is scripted by then.
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(finished(request, 0)); });
    uitest::click(error->retryButton());
    ASSERT_TRUE(waitUntil([&] { return !view->state().loadError && !view->state().loading; }));
    window->settle();
    EXPECT_EQ(find<ui::EmptyState>(QStringLiteral("orders-history-empty"))->title(), QStringLiteral("Geçmiş sipariş yok."));

    // A search on the history tab is sent after the typing pause; closing the search reloads
    // the history without it.
    uitest::click(find(QStringLiteral("orders-search-toggle")));
    window->settle();
    auto* search = find<ui::AppSearchField>(QStringLiteral("orders-search"));
    EXPECT_EQ(search->lineEdit()->placeholderText(), QStringLiteral("Geçmişte kod, müşteri veya telefon"));
    QTest::keyClicks(search->lineEdit(), QStringLiteral("ali"));
    // Read after the typing but before the test clock moves. The pause has not run out yet, so the
    // three letters are expected to lead to one request, sent once the clock has advanced by the
    // full debounce time.
    const auto typed = historyQueries().size();
    clock.advance(domain::OrderBoardState::kSearchDebounceMs);
    ASSERT_TRUE(waitUntil([&] { return historyQueries().size() == typed + 1 && !view->state().loading; }));
    EXPECT_EQ(historyQueries().back(), "HISTORY|0|ali|");
    window->settle();
    // The list is as empty as before the search, but the text now blames the search and not the
    // history.
    EXPECT_EQ(find<ui::EmptyState>(QStringLiteral("orders-history-empty"))->title(), QStringLiteral("Sonuç yok."));
    uitest::click(find(QStringLiteral("orders-search-toggle")));
    // The clock is not advanced here: closing the search reloads at once, without the typing
    // pause.
    ASSERT_TRUE(waitUntil([&] { return historyQueries().size() == typed + 2 && !view->state().loading; }));
    EXPECT_EQ(historyQueries().back(), "HISTORY|0||");
}

// Pulling a phone list down past its top reloads what it shows: the live orders on the active
// tabs, the page of finished orders on the history tab.
TEST_F(OrderPhoneTest, PullingAListDownReloadsWhatItShows)
{
    setActive(Json::array({order("c0")}));
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(finished(request, 3)); });
    makeWorkspace();
    makeView();
    // The counterpart of historyQueries: counts the reads of the live orders, so each kind of list
    // can be checked for its own reload.
    const auto activeReads = [&] {
        int n = 0;
        for (const auto& r : cloud.requests("GET", "/orders"))
            n += r.queryValue("scope") == "ACTIVE" ? 1 : 0;
        return n;
    };
    // Time stamp in milliseconds for the simulated touches. It lives outside the lambda so that
    // the second pull continues after the first; gesture times must not run backwards.
    qint64 at = 0;
    // A finger on the list moves down by 320 px and lets go once the list shows the pull.
    const auto pull = [&](const QString& key) {
        // A failed ASSERT in here leaves the lambda but not the test, so the request counts after
        // each pull are checked as well.
        auto* list = find<QAbstractScrollArea>(key);
        ASSERT_NE(list, nullptr);
        auto* pulling = list->findChild<ui::PullToRefresh*>();
        ASSERT_NE(pulling, nullptr);
        QScroller* scroller = QScroller::scroller(list->viewport());
        const QPointF from(list->viewport()->width() / 2.0, 60);
        scroller->handleInput(QScroller::InputPress, from, at += 16);
        // Eight moves of 40 px, 16 ms apart, take the finger from y = 60 to y = 380, like a drag
        // and not a single jump.
        for (int step = 1; step <= 8; ++step)
            scroller->handleInput(QScroller::InputMove, from + QPointF(0, 320.0 * step / 8.0), at += 16);
        // The pull is shown some time after the input. Letting go earlier could end the gesture
        // before the list has registered any pull.
        ASSERT_TRUE(waitUntil([&] { return pulling->pulled() > 0; }));
        scroller->handleInput(QScroller::InputRelease, from + QPointF(0, 320), at += 16);
        window->settle();
        // Ends whatever movement the scroller still has after the release, so it cannot run on
        // into the next step.
        scroller->stop();
        ASSERT_TRUE(waitUntil([&] { return !pulling->refreshing(); }));
    };

    // The page has read the active orders before, so the pull is measured against the count so
    // far.
    const int before = activeReads();
    pull(QStringLiteral("orders-phone-list"));
    EXPECT_TRUE(waitUntil([&] { return activeReads() == before + 1; }));

    chooseTab(QStringLiteral("HISTORY"));
    // Opening the tab accounts for the first history read; the second one below can then come from
    // the pull.
    ASSERT_TRUE(waitUntil([&] { return historyQueries().size() == 1 && !view->state().loading; }));
    window->settle();
    pull(QStringLiteral("orders-phone-history"));
    EXPECT_TRUE(waitUntil([&] { return historyQueries().size() == 2 && !view->state().loading; }));
}

// Checks that an order opens as a pushed page on the phone and in the side panel on a wide window,
// judged by the navigator's depth: 1 is the orders page alone, 2 is the detail on top of it.
TEST_F(OrderPhoneTest, OrdersOpenAsOnePageAndAnEarlyRequestWaitsForTheFirstBuild)
{
    const Json c0 = order("c0", 1);
    setActive(Json::array({c0}));
    // Scripted before anything opens, so the detail page finds answers for the order and for its
    // customer summary.
    cloud.onJson("GET", "/orders/c0", wrap(c0));
    cloud.onJson("GET", "/orders/c0/customer-summary", wrap(Json::object()));
    makeWorkspace();

    // The request comes before the page is on screen: it opens once the page is built there.
    window = std::make_unique<uitest::Window>(QSize(390, 800));
    // Built by hand and not with makeView, because the test needs a moment in which the view
    // exists but is not yet in the window. The request made then must survive a settle without
    // pushing a page.
    view = new features::orders::OrdersView(*workspace, preferences, nullptr);
    view->openRequested(c0);
    window->settle();
    EXPECT_EQ(window->navigator->depth(), 1);
    window->page->layout()->addWidget(view);
    window->settle();
    // Fatal on failure, since the next lines read the pushed page from the top of the navigator.
    ASSERT_EQ(window->navigator->depth(), 2);
    EXPECT_EQ(window->navigator->top()->name(), QStringLiteral("order-detail"));
    EXPECT_NE(find(QStringLiteral("detail-c0")), nullptr);
    // On the phone the order is not also selected; a leftover selection would open the side panel
    // once the window gets wide.
    EXPECT_FALSE(view->state().selectedOrder.has_value());

    // A second open while the page is up pushes nothing.
    view->open(c0);
    // Both ways of opening, by order and by id, must notice that the detail is already up.
    view->openById(QStringLiteral("c0"));
    window->settle();
    EXPECT_EQ(window->navigator->depth(), 2);
    window->navigator->top()->close();
    window->settle();
    EXPECT_EQ(window->navigator->depth(), 1);

    // Tapping the card opens it again.
    uitest::click(find(QStringLiteral("order-c0")));
    window->settle();
    EXPECT_EQ(window->navigator->depth(), 2);
    window->navigator->top()->close();
    window->settle();

    // A wider window is the desktop again: the same request selects the order in the side panel.
    window->root->resize(1300, 800);
    window->settle();
    EXPECT_FALSE(view->state().phone);
    EXPECT_EQ(find(QStringLiteral("orders-phone")), nullptr); // one layout at a time
    EXPECT_NE(find(QStringLiteral("orders-board")), nullptr);
    view->openRequested(c0);
    window->settle();
    // The depth stays at 1: the wide layout selects the order and pushes no page.
    EXPECT_EQ(window->navigator->depth(), 1);
    ASSERT_TRUE(view->state().selectedOrder.has_value());
    EXPECT_NE(find(QStringLiteral("order-panel")), nullptr);
}

// The phone page takes a change in place: the tabs, the group headings, the cards of orders that
// did not change (in their order), the scroll position and the keyboard focus survive a realtime
// change and a busy step.
TEST_F(OrderPhoneTest, ARealtimeChangeKeepsTheTabsCardsScrollPositionAndFocus)
{
    Json list = Json::array();
    // Version 5 leaves room for a later version 6 of c0 to count as newer.
    for (int i = 0; i < 20; ++i)
        list.push_back(order("c" + std::to_string(i), 5));
    list.push_back(order("r0", 1, {{"preparedAt", "2025-03-05T08:58:00Z"}}));
    setActive(list);
    // Holds back the answer to the ready step of c12, so the busy state lasts until the test opens
    // the gate.
    auto gate = holdReadyStep("c12");
    makeWorkspace();
    makeView();
    // A widget gets the keyboard focus only in an active window, so the focus checks below need
    // this first.
    window->root->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->root->isActiveWindow(); }));

    const QStringList tabKeys {QStringLiteral("orders-tab-ACTIVE"),      QStringLiteral("orders-tab-PREPARING"),
                               QStringLiteral("orders-tab-HISTORY"),     QStringLiteral("orders-search-toggle"),
                               QStringLiteral("orders-group-PREPARING"), QStringLiteral("orders-group-READY")};
    // A QPointer turns null when its widget is deleted. A raw pointer could match a new widget
    // that happens to sit at the old address.
    std::map<QString, QPointer<QWidget>> kept;
    for (const auto& key : tabKeys) {
        kept[key] = find(key);
        ASSERT_TRUE(kept[key]) << key.toStdString();
    }
    std::map<int, QPointer<QWidget>> cards;
    // Starts at 1, because c0 is the order that changes and its card may be made again.
    for (int i = 1; i < 20; ++i) {
        cards[i] = find(QStringLiteral("order-c%1").arg(i));
        ASSERT_TRUE(cards[i]) << i;
    }
    auto* page = find<QScrollArea>(QStringLiteral("orders-phone-list"));
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->verticalScrollBar();
    // The list must be longer than the position set next; a shorter one would clamp the value and
    // make the scroll checks meaningless.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(1000);
    QPointer<QWidget> focused = find(QStringLiteral("ready-c12"));
    ASSERT_TRUE(focused);
    focused->setFocus();
    ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }));

    // Run after a change to compare the page with what was noted before it: the same widgets,
    // visible cards in the same order, the same scroll value and the same focus. The trace adds
    // the step's name to a failure.
    const auto expectKept = [&](const char* step) {
        SCOPED_TRACE(step);
        window->settle();
        for (const auto& [key, widget] : kept)
            EXPECT_EQ(find(key), widget.data()) << key.toStdString();
        for (const auto& [i, card] : cards) {
            EXPECT_EQ(find(QStringLiteral("order-c%1").arg(i)), card.data()) << i;
            EXPECT_TRUE(card && card->isVisible()) << i;
        }
        // The cards stay in the workspace's order down the page.
        for (int i = 2; i < 20; ++i) {
            // Skips cards that are gone; their loss has already been reported by the loop above.
            if (cards[i - 1] && cards[i]) {
                EXPECT_LT(cards[i - 1]->y(), cards[i]->y()) << i;
            }
        }
        EXPECT_EQ(bar->value(), 1000);
        ASSERT_TRUE(focused);
        EXPECT_TRUE(focused->hasFocus());
    };

    // A changed order, a new one and one that leaves.
    list[0] = order("c0", 6, {{"orderAmountKurus", 34500}});
    // Index 20 held r0, so p0 takes its place in the list. The total stays 21 while READY drops
    // from 1 to 0 and PENDING rises to 1.
    list[20] = order("p0", 1, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}});
    setActive(list);
    refreshOrders();
    // The new group is the sign that the change has reached the page.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("orders-group-PENDING")) != nullptr; }));
    kept.erase(QStringLiteral("orders-group-READY")); // the group went with its only order
    expectKept("a realtime change");
    EXPECT_EQ(find(QStringLiteral("orders-group-READY")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-r0")), nullptr);
    EXPECT_EQ(tabCount(QStringLiteral("ACTIVE")), std::optional<QString>(QStringLiteral("21")));
    EXPECT_EQ(tabCount(QStringLiteral("READY")), std::optional<QString>(QStringLiteral("0")));
    EXPECT_EQ(tabCount(QStringLiteral("PENDING")), std::optional<QString>(QStringLiteral("1")));
    auto* changed = find<features::orders::OrderCard>(QStringLiteral("order-c0"));
    ASSERT_NE(changed, nullptr);
    // Whether the card was updated or replaced is left open; what counts is that it holds version
    // 6.
    EXPECT_EQ(changed->order().version, 6);
    EXPECT_TRUE(find<ui::ChoiceChip>(QStringLiteral("orders-tab-ACTIVE"))->isSelected());

    // A busy step on the focused card's order.
    uitest::click(focused);
    // The gate is still closed, so the order stays busy long enough to see the loading button.
    ASSERT_TRUE(waitUntil([&] { return view->state().busyOrderIds.count(QStringLiteral("c12")) == 1; }));
    EXPECT_TRUE(static_cast<ui::AppButton*>(focused.data())->isLoading());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return view->state().busyOrderIds.empty(); }));
    window->settle();
    ASSERT_TRUE(focused);
    // The button that showed the loading state is the one that returns to normal; it was not
    // swapped for a new one.
    EXPECT_EQ(find(QStringLiteral("ready-c12")), focused.data());
    EXPECT_FALSE(static_cast<ui::AppButton*>(focused.data())->isLoading());
    // Checks the identity of the widgets alone, without the scroll position and focus that
    // expectKept would also demand.
    for (const auto& [key, widget] : kept)
        EXPECT_EQ(find(key), widget.data()) << key.toStdString();
    for (const auto& [i, card] : cards)
        EXPECT_EQ(find(QStringLiteral("order-c%1").arg(i)), card.data()) << i;

    // Another tab: the same tabs show it checked, and the cards of its column stay.
    chooseTab(QStringLiteral("PREPARING"));
    EXPECT_TRUE(find<ui::ChoiceChip>(QStringLiteral("orders-tab-PREPARING"))->isSelected());
    EXPECT_FALSE(find<ui::ChoiceChip>(QStringLiteral("orders-tab-ACTIVE"))->isSelected());
    EXPECT_EQ(find(QStringLiteral("orders-tab-ACTIVE")), kept[QStringLiteral("orders-tab-ACTIVE")].data());
    EXPECT_EQ(find(QStringLiteral("order-c5")), cards[5].data());
    EXPECT_EQ(find(QStringLiteral("order-p0")), nullptr);
}

// The history tab keeps its rows, its scroll position and the focus while a change elsewhere
// comes in; a change of what it shows makes the rows again and still keeps the scroll position.
TEST_F(OrderPhoneTest, TheHistoryKeepsItsRowsScrollPositionAndFocusAcrossAChange)
{
    setActive(Json::array({order("c0")}));
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(finished(request, 12)); });
    makeWorkspace();
    // A low window makes the ten rows overflow, so there is something to scroll.
    makeView(QSize(390, 500));
    window->root->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->root->isActiveWindow(); }));
    chooseTab(QStringLiteral("HISTORY"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("order-h9")) != nullptr && !view->state().loading; }));
    window->settle();
    auto* page = find<QScrollArea>(QStringLiteral("orders-phone-history"));
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    QPointer<QWidget> row = find(QStringLiteral("order-h3"));
    QPointer<QWidget> tabs = find(QStringLiteral("orders-tab-HISTORY"));
    QPointer<QWidget> filters = find(QStringLiteral("orders-filters"));
    ASSERT_TRUE(row && tabs && filters);
    const QString nextKey = QStringLiteral("page-FINISHED-next");
    // Twelve orders make two pages, so the first one has a button to the next. It is used for the
    // focus because it lies outside the rows.
    QPointer<QWidget> focused = find(nextKey);
    ASSERT_TRUE(focused);
    focused->setFocus();
    ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }));

    // A change of the active orders: the history shows the same, nothing of it is made again.
    setActive(Json::array({order("c0", 2, {{"orderAmountKurus", 34500}}), order("c1")}));
    refreshOrders();
    // The tab's count going to 2 proves that the change has arrived; without it the checks below
    // could pass before anything happened.
    ASSERT_TRUE(waitUntil([&] { return tabCount(QStringLiteral("ACTIVE")) == std::optional<QString>(QStringLiteral("2")); }));
    window->settle();
    EXPECT_EQ(find(QStringLiteral("order-h3")), row.data());
    EXPECT_EQ(find(QStringLiteral("orders-tab-HISTORY")), tabs.data());
    EXPECT_EQ(find(QStringLiteral("orders-filters")), filters.data());
    EXPECT_EQ(bar->value(), 200);
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->hasFocus());

    // A history row that changed live: the rows are made again, the scroll position and the
    // focus stay.
    setActive(Json::array(
        {order("c0", 2, {{"orderAmountKurus", 34500}}), order("c1"),
         order("h3", 2, {{"status", "DELIVERED"}, {"source", "YEMEKSEPETI"}, {"marketplaceStoreName", "Moda"}, {"orderAmountKurus", 9900}})}));
    refreshOrders();
    // While the rows are being replaced, old and new labels can exist under the same name. The
    // wait therefore looks through all of them for a visible one with the new amount, which came
    // with the live version 2 of h3 and not from the scripted history.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* label : window->root->findChildren<QLabel*>(QStringLiteral("history-amount-h3")))
            if (label->isVisible() && label->text() == QStringLiteral("₺99,00"))
                return true;
        return false;
    }));
    window->settle();
    EXPECT_EQ(bar->value(), 200);
    // The button may be a new widget by now, so the focus is compared by object name and not by
    // pointer.
    QWidget* focusNow = QApplication::focusWidget();
    ASSERT_NE(focusNow, nullptr);
    EXPECT_EQ(focusNow->objectName(), nextKey);
    EXPECT_TRUE(focusNow->isVisible());
}

// 22:30 UTC on 31 December 2025 is 01:30 on 1 January 2026 in Istanbul. The next year is therefore
// 2027; counting in UTC would end the range a year too early.
TEST(OrderHistoryFilters, SelectableDaysRunToTheEndOfNextIstanbulYear)
{
    const auto days = features::orders::historySelectableDays(QDateTime::fromString(QStringLiteral("2025-12-31T22:30:00Z"), Qt::ISODate));
    EXPECT_EQ(days.first, QDate(2020, 1, 1));
    EXPECT_EQ(days.last, QDate(2027, 12, 31)); // already 2026 in Istanbul
}

// Replaces the global range picker with one that records the request and answers "nothing chosen",
// so the initial range can be checked without a dialog.
TEST(OrderHistoryFilters, ThePickerOpensOnTheCurrentRangeOrOnToday)
{
    testing_support::TestClock clock(QDateTime::fromString(QStringLiteral("2025-12-31T22:30:00Z"), Qt::ISODate));
    std::vector<widgets::StatementRangeRequest> requests;
    const widgets::StatementRangePicker saved = widgets::statementRangePicker();
    // The outer lambda is no coroutine itself: it records the request at the call and returns the
    // task of an inner lambda without captures. No suspended coroutine then depends on captured
    // references.
    widgets::statementRangePicker() = [&](QWidget*, widgets::StatementRangeRequest request) -> QCoro::Task<std::optional<domain::DayRange>> {
        requests.push_back(request);
        return []() -> QCoro::Task<std::optional<domain::DayRange>> { co_return std::nullopt; }();
    };
    QWidget page;
    EXPECT_EQ(runTask(features::orders::pickHistoryRange(&page, std::nullopt)), std::nullopt);
    EXPECT_EQ(runTask(features::orders::pickHistoryRange(&page, domain::DayRange {QDate(2025, 3, 1), QDate(2025, 3, 9)})), std::nullopt);
    // Restored before the ASSERT below, which could leave the test early and pass the stub on to
    // later tests.
    widgets::statementRangePicker() = saved;
    ASSERT_EQ(requests.size(), 2u);
    // Not on the last selectable day (end of next year) but on today in Istanbul.
    EXPECT_EQ(requests[0].initial, (domain::DayRange {QDate(2026, 1, 1), QDate(2026, 1, 1)}));
    EXPECT_EQ(requests[1].initial, (domain::DayRange {QDate(2025, 3, 1), QDate(2025, 3, 9)}));
}

// The filter sheet is made once: "Temizle" shows the cleared working copies on the same
// controls, and the list that had the focus keeps it.
TEST_F(OrderPhoneTest, TheFilterSheetShowsClearedFiltersOnTheSameControls)
{
    setActive(Json::array({order("c0")}));
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(finished(request, 3)); });
    makeWorkspace();
    makeView();
    chooseTab(QStringLiteral("HISTORY"));
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    window->settle();
    view->state().dateRange = domain::DayRange {QDate(2025, 3, 1), QDate(2025, 3, 3)};
    view->state().statusFilter = QStringLiteral("DELIVERED");
    find<features::orders::OrdersPhoneView>(QStringLiteral("orders-phone"))->openPhoneFilters();
    window->settle();
    // Tracked so that a rebuilt sheet shows up as a different or deleted control further down.
    const QPointer<QComboBox> status = find<QComboBox>(QStringLiteral("orders-filter-status"));
    const QPointer<ui::AppButton> dates = find<ui::AppButton>(QStringLiteral("orders-filter-dates"));
    ASSERT_TRUE(status);
    ASSERT_TRUE(dates);
    EXPECT_EQ(status->currentText(), QStringLiteral("Teslim edildi"));
    window->root->activateWindow();
    status->setFocus();
    // Fatal on failure, as the focus check after clearing says nothing if the list did not have
    // the focus to begin with.
    ASSERT_EQ(QApplication::focusWidget(), status.data());

    // As a keyboard user presses it, so the focus stays where it was.
    find<ui::AppButton>(QStringLiteral("orders-filter-clear"))->click();
    window->settle();
    EXPECT_EQ(find<QComboBox>(QStringLiteral("orders-filter-status")), status.data());
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("orders-filter-dates")), dates.data());
    EXPECT_EQ(dates->label(), QStringLiteral("Tarih seçin"));
    // The list shows the cleared working copy while the state below still holds DELIVERED, which
    // keeps the two apart.
    EXPECT_NE(status->currentText(), QStringLiteral("Teslim edildi"));
    EXPECT_EQ(view->state().statusFilter, QStringLiteral("DELIVERED")) << "nothing applied yet";
    EXPECT_EQ(QApplication::focusWidget(), status.data()) << "the list keeps the focus";
    window->navigator->top()->close();
    window->settle();
}

// A new reading of the history page keeps the rows of the orders still on it and shows their new
// texts; the row of an order that left goes and a new order's row takes its place.
TEST_F(OrderPhoneTest, AHistoryReadingKeepsTheRowsOfTheOrdersStillListed)
{
    // Guards the listed orders, which the test replaces and the history handler reads. The handler
    // keeps the lock while it copies the items and their count, so both come from the same list.
    std::mutex listMutex;
    Json listed = Json::array();
    const auto finishedOrder = [](const char* id, qint64 amount) {
        return order(id, 1, {{"status", "DELIVERED"}, {"source", "YEMEKSEPETI"}, {"marketplaceStoreName", "Moda"}, {"orderAmountKurus", amount}});
    };
    const auto list = [&](Json items) {
        std::lock_guard lock(listMutex);
        listed = std::move(items);
    };
    list(Json::array({finishedOrder("h0", 4550), finishedOrder("h1", 1000), finishedOrder("h2", 2000)}));
    setActive(Json::array({order("c0")}));
    setHistory([&](const RecordedRequest&) {
        std::lock_guard lock(listMutex);
        return FakeResponse::json(wrap({{"items", listed}, {"total", listed.size()}, {"offset", 0}}));
    });
    makeWorkspace();
    makeView();
    chooseTab(QStringLiteral("HISTORY"));
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    window->settle();
    // Looks the row up afresh at each call. The pointer is null if no such row exists and turns
    // null once the row is deleted.
    const auto row = [this](const char* id) { return QPointer<QWidget>(find(QStringLiteral("order-") + QString::fromLatin1(id))); };
    const QPointer<QWidget> first = row("h0");
    const QPointer<QWidget> second = row("h1");
    const QPointer<QWidget> third = row("h2");
    ASSERT_TRUE(first && second && third);

    list(Json::array({finishedOrder("h0", 9900), finishedOrder("h3", 3000), finishedOrder("h2", 2000)}));
    // Noted after the list was swapped, so the one further query is the one that reads the new
    // list.
    const auto before = historyQueries().size();
    // Reads the current page again directly, with no change of filter, search or page number.
    runTask(view->state().loadPage());
    ASSERT_TRUE(waitUntil([&] { return historyQueries().size() == before + 1 && !view->state().loading; }));
    window->settle();
    EXPECT_EQ(row("h0"), first);
    EXPECT_EQ(find<QLabel>(QStringLiteral("history-amount-h0"))->text(), QStringLiteral("₺99,00"));
    EXPECT_EQ(row("h2"), third);
    // The old row may be deleted already or merely hidden until it is; both count as gone.
    EXPECT_TRUE(second.isNull() || !second->isVisible()) << "the row of the order that left is gone";
    const QPointer<QWidget> fourth = row("h3");
    ASSERT_TRUE(fourth);
    // Top to bottom the page must now show h0, h3, h2, as in the answer. A row added at the end
    // would come after h2.
    EXPECT_GT(fourth->y(), first->y());
    EXPECT_LT(fourth->y(), third->y()) << "the new order's row takes its place";
}
