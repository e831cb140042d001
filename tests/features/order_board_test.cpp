/*
 * Drives the orders page, its order detail, cash return widgets and layout arithmetic against a
 * scripted cloud and a test clock. A typical test registers the cloud's answers, then builds the
 * workspace, then the view, because the view is constructed from the workspace. It then acts
 * through widget keys or the view's state, waits for a condition and compares labels, request
 * bodies or stored preferences. Many tests save widget pointers before a change and compare them
 * afterwards, which proves an update in place. Since replaced widgets linger until the event loop
 * deletes them, such checks deliver the deferred deletions first or look at visible widgets alone.
 */
#include "board_fixture.h"

#include "support/accessible_tree.h"
#include "support/app_window.h"
#include "support/log_capture.h"

#include "domain/order_board.h"
#include "features/orders/cash_return_views.h"
#include "features/orders/order_card.h"
#include "features/orders/order_cells.h"
#include "features/orders/order_dialog.h"
#include "features/orders/orders_view.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <QTest>

using namespace board_testing;

namespace {

/// Answers the editors and confirmations the way a user would, and keeps what was asked.
class ScriptedDialogs final : public ui::DialogService {
public:
    // The request is kept before the answer is given, so a test can read what was asked even when
    // it was declined. The answer comes from `confirmAnswer` at that moment; a test changes it
    // between two clicks to play both a refusal and an agreement.
    QCoro::Task<bool> confirm(QWidget*, ui::ConfirmRequest request) override
    {
        confirms.push_back(request);
        co_return confirmAnswer;
    }
    // Plays one press of the save button for each entry of `saves`, in order, and ends at the
    // first save that succeeds, returning its result. When every entry has failed, or `saves` is
    // empty, it returns nullopt, which is how a user closing the editor looks to the caller.
    QCoro::Task<std::optional<Json>> editFields(QWidget*, ui::FieldsRequest request) override
    {
        // The request is copied rather than moved away, because `onSave` is still called on the
        // local one in the loop below.
        requests.push_back(request);
        // The editor stays open while a save fails: the failure is kept and the editor "shows" it.
        for (const auto& values : saves) {
            try {
                // Calling `onSave` and awaiting its task both stand inside the try, so a refusal
                // is caught whether it is thrown during the call or comes out of the awaited task.
                auto save = request.onSave(values);
                auto result = co_await std::move(save);
                co_return result;
            } catch (const core::ApiException& failure) {
                // Just `core::ApiException` counts as a refused save that leaves the editor open.
                // An exception of another kind leaves the coroutine and reaches whoever awaits the
                // editor.
                shownErrors.push_back(failure.message());
            }
        }
        co_return std::nullopt;
    }

    // One set of field values per attempt to save. Two equal entries mean that the user presses
    // save again after the first failure without changing anything.
    std::vector<Json> saves;
    bool confirmAnswer = true;
    // Requests in the order they were asked. References into this vector or into `requests` hold
    // until the next dialog is recorded, since growing may move the elements.
    std::vector<ui::ConfirmRequest> confirms;
    std::vector<ui::FieldsRequest> requests;
    // The messages of refused saves, one per failed attempt, so its size also tells how many
    // attempts failed.
    std::vector<QString> shownErrors;
};

// Adds the page under test and the scripted dialogs to the board fixture. The body of a test calls
// `makeWorkspace` before `makeView`, as the view takes a reference to the workspace; answers that
// the first load should see have to be registered before that.
class OrderBoardTest : public BoardFixture {
protected:
    void SetUp() override
    {
        // The base is set up first. `setCurrent` hands back the service that was current until
        // now, and it must be kept to be put back in `TearDown`, because the current service is
        // shared state that outlives a single test.
        BoardFixture::SetUp();
        previousDialogs = ui::DialogService::setCurrent(&dialogs);
    }
    void TearDown() override
    {
        // The view goes first: it holds references to the workspace and the preferences, and it
        // may still ask for dialogs. After that the previous dialog service is restored, and the
        // base is taken down last, in the reverse order of `SetUp`.
        view.reset();
        ui::DialogService::setCurrent(previousDialogs);
        BoardFixture::TearDown();
    }

    // Builds and shows the page at a wide size of 1400 by 900. Calling it again replaces the view;
    // tests that imitate a restart reset the old one first, so that the new page starts from the
    // stored preferences with no other page alive.
    void makeView()
    {
        // Dereferences `workspace`, so `makeWorkspace` must have run before.
        view = std::make_unique<features::orders::OrdersView>(*workspace, preferences, nullptr);
        view->resize(1400, 900);
        view->show();
        // What the first show posted (layouts, the columns' heights, shown cards) is delivered.
        flushEvents();
    }

    /// The visible widget with that key on the page, or null.
    [[nodiscard]] QWidget* shown(const QString& key) const { return shownIn(view.get(), key); }

    // Looks through all descendants by object name and type, hidden ones included, and gives null
    // when the name exists on a widget of another type. A widget waiting for its deferred deletion
    // is still found, unlike with `shown`, which asks for a visible one.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return view->findChild<T*>(key);
    }

    // Reads the number in a column's header badge. It gives -1 when there is no badge, as with a
    // collapsed column, so that a missing badge is told apart from an open column that shows 0.
    int countOf(const QString& columnId) const
    {
        auto* badge = find<ui::CountBadge>(QStringLiteral("column-count-") + columnId);
        return badge ? badge->text().toInt() : -1;
    }

    // A member of the fixture, so it stays alive until after `TearDown` has taken it out of
    // service.
    ScriptedDialogs dialogs;
    ui::DialogService* previousDialogs = nullptr;
    std::unique_ptr<features::orders::OrdersView> view;
};

// Answers one page of at most ten delivered orders named by their position. With a total of 25 and
// an offset of 20 the loop runs from 20 to 24 and gives h20 to h24; with a total of 12 and the
// same offset it gives no items but still reports the total. The offset has to be a number, or
// `std::stoi` throws.
Json history(const RecordedRequest& request, int total)
{
    const int offset = std::stoi(request.queryValue("offset"));
    Json items = Json::array();
    for (int i = offset; i < std::min(total, offset + 10); ++i)
        items.push_back(order("h" + std::to_string(i), 1, {{"status", "DELIVERED"}}));
    return wrap({{"items", items}, {"total", total}, {"offset", offset}});
}

} // namespace

// Fourteen orders go in and twelve are counted: 3 pending, 5 preparing, 2 ready and 2 in transit.
// The delivered order and the one of another restaurant are left out of the columns and of the
// total.
TEST_F(OrderBoardTest, TwelveActiveOrdersLandInTheirColumns)
{
    Json list = Json::array();
    // A marketplace order whose decision is open belongs in the pending column, where its card
    // offers the approval checked further down.
    const Json pending = {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}};
    for (int i = 0; i < 3; ++i)
        list.push_back(order("p" + std::to_string(i), 1, pending));
    for (int i = 0; i < 4; ++i)
        list.push_back(order("c" + std::to_string(i))); // preparing
    list.push_back(order("auto", 1, {{"readyAt", "2025-03-05T08:00:00Z"}})); // only automatically ready: still preparing
    // `preparedAt` is what puts an order into the ready column. The order above carries just
    // `readyAt` and must stay with the preparing ones.
    for (int i = 0; i < 2; ++i)
        list.push_back(order("r" + std::to_string(i), 1, {{"preparedAt", "2025-03-05T08:58:00Z"}}));
    // Two different ways into the transit column: this order has been picked up, and the next one
    // is merely assigned but has a requested return.
    list.push_back(order("t0", 1, {{"status", "PICKED_UP"}, {"pickedUpAt", "2025-03-05T08:59:00Z"}}));
    list.push_back(order("ret", 1, {{"status", "ASSIGNED"}, {"returnFlow", {{"status", "RETURN_REQUESTED"}}}}));
    // The last two must not reach the board: one is finished, the other belongs to rest-2 while
    // the workspace stands on rest-1.
    list.push_back(order("gone", 1, {{"status", "DELIVERED"}}));
    list.push_back(order("foreign", 1, {{"restaurantId", "rest-2"}}));
    setActive(list);
    makeWorkspace();
    makeView();

    EXPECT_EQ(countOf(QStringLiteral("PENDING")), 3);
    // The four plain orders and the one that is ready merely by its time: 4 + 1 = 5.
    EXPECT_EQ(countOf(QStringLiteral("PREPARING")), 5);
    EXPECT_EQ(countOf(QStringLiteral("READY")), 2);
    EXPECT_EQ(countOf(QStringLiteral("TRANSIT")), 2);
    // The header's total has to agree with the columns: 3 + 5 + 2 + 2 = 12.
    EXPECT_EQ(find<QLabel>(QStringLiteral("orders-active-count"))->text(), QStringLiteral("12 aktif"));
    auto* preparing = find(QStringLiteral("column-PREPARING"));
    ASSERT_NE(preparing, nullptr);
    // Counts alone would not show a card in the wrong column, so single cards and their buttons
    // are looked up inside the column they belong to.
    EXPECT_NE(preparing->findChild<QWidget*>(QStringLiteral("order-auto")), nullptr);
    EXPECT_NE(preparing->findChild<QWidget*>(QStringLiteral("ready-c0")), nullptr);
    auto* pendingColumn = find(QStringLiteral("column-PENDING"));
    EXPECT_NE(pendingColumn->findChild<QWidget*>(QStringLiteral("approve-p0")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-gone")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-foreign")), nullptr);
    EXPECT_NE(find(QStringLiteral("column-TRANSIT"))->findChild<QWidget*>(QStringLiteral("order-ret")), nullptr);
    // The columns run down to the foot of the page, however late the page settled its height.
    auto* board = find<QScrollArea>(QStringLiteral("orders-board"));
    ASSERT_NE(board, nullptr);
    EXPECT_GT(board->viewport()->height(), 600);
    // Equal heights mean that a column fills the visible part of the board even though its few
    // cards need less. The check above makes sure the viewport itself did not collapse, which
    // would let this comparison pass for nothing.
    EXPECT_EQ(preparing->height(), board->viewport()->height());

    // A picture of the board for a person to look at (not compared).
    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOTS"); !folder.isEmpty())
        view->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/order_board.png"));
}

// Measures the header of an empty and of a filled column under both themes. The expected heights
// are 44 on the desktop and 51 with touch, and the header has to begin at the very top of its
// column.
TEST_F(OrderBoardTest, OpenColumnHeadersKeepTheirHeightOnEitherDensity)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    // The theme is applied to the whole application and not to one view. It therefore outlasts
    // this test's widgets, which is why it is put back when the scope ends, even after a failed
    // assertion.
    auto& application = *static_cast<QApplication*>(QCoreApplication::instance());
    // The next test starts on the desktop theme whatever this one meets.
    const std::shared_ptr<void> desktopAfter(nullptr, [&application](void*) { ui::applyAppTheme(application, ui::appTheme(false)); });
    const struct {
        bool touch;
        int height;
    } cases[] = {{false, 44}, {true, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.touch ? "touch" : "desktop");
        // The theme is applied before the view is built, so that the page is made and laid out
        // with the density under test.
        ui::applyAppTheme(application, ui::appTheme(c.touch));
        makeView();
        // An empty column and one with a card: the header is the same height in both.
        for (const QString& id : {QStringLiteral("PENDING"), QStringLiteral("PREPARING")}) {
            auto* header = find(QStringLiteral("column-header-") + id);
            ASSERT_NE(header, nullptr) << id.toStdString();
            EXPECT_EQ(header->height(), c.height) << id.toStdString();
            EXPECT_EQ(header->y(), 0) << id.toStdString();
        }
        // The page goes before the other theme is applied, so the next round measures a newly
        // built page and not one restyled while standing.
        view.reset();
    }
}

// Folds two columns, destroys the page and builds another on the same preferences, which plays a
// restart of the application. The layout is stored under a key that holds the restaurant and the
// user, so others keep theirs.
TEST_F(OrderBoardTest, CollapsedColumnsSurviveARestartPerRestaurantAndUser)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    makeView();
    view->state().toggleColumn(QStringLiteral("READY"));
    view->state().toggleColumn(QStringLiteral("PENDING"));
    // The columns are stored in the order they were folded, READY before PENDING, and not in board
    // order. The view mode has a key of its own ending in ".view", next to the layout's key.
    EXPECT_EQ(preferences.value(QStringLiteral("orders.board.v2.rest-1.user-1")).toString(), QStringLiteral(R"({"collapsed":["READY","PENDING"]})"));
    EXPECT_EQ(preferences.value(QStringLiteral("orders.board.v2.rest-1.user-1.view")).toString(), QStringLiteral("board"));
    view.reset();

    makeView();
    // The restored list keeps the stored order too, which is why the vector is compared and not a
    // set.
    EXPECT_EQ(view->state().collapsedColumns, (std::vector<QString> {QStringLiteral("READY"), QStringLiteral("PENDING")}));
    ASSERT_NE(find(QStringLiteral("column-READY")), nullptr);
    // State restored alone would not be enough: the column has to be built as a narrow strip from
    // the first show.
    EXPECT_EQ(find(QStringLiteral("column-READY"))->width(), features::orders::OrdersView::kCollapsedWidth);
    EXPECT_EQ(find(QStringLiteral("column-count-READY")), nullptr); // a strip, not an open column
    EXPECT_NE(find(QStringLiteral("column-count-PREPARING")), nullptr);
}

// Builds the state without a view, as reading the stored layout happens in its constructor.
// Entries that make no sense are dropped one by one, while text that cannot be parsed gives an
// empty layout instead of an error.
TEST_F(OrderBoardTest, StoredLayoutIsReadStrictly)
{
    // Of these five entries two survive. The number 7 is not text, "NOPE" is no column, and the
    // second "READY" is a duplicate; what remains is READY and TRANSIT in their stored order.
    preferences.setValue(QStringLiteral("orders.board.v2.rest-1.user-1"), QStringLiteral(R"({"collapsed":["READY",7,"NOPE","READY","TRANSIT"]})"));
    preferences.setValue(QStringLiteral("orders.board.v2.rest-1.user-1.view"), QStringLiteral("LIST"));
    // Another user's layout in the same restaurant. PENDING must not turn up in the result for
    // user-1.
    preferences.setValue(QStringLiteral("orders.board.v2.rest-1.user-2"), QStringLiteral(R"({"collapsed":["PENDING"]})"));
    makeWorkspace();
    domain::OrderBoardState state(*workspace, preferences);
    EXPECT_TRUE(state.boardMode); // "LIST" in capitals means board
    EXPECT_EQ(state.collapsedColumns, (std::vector<QString> {QStringLiteral("READY"), QStringLiteral("TRANSIT")}));

    // The first state has already read its value, so changing the preference now affects just the
    // state constructed next.
    preferences.setValue(QStringLiteral("orders.board.v2.rest-1.user-1"), QStringLiteral("not json"));
    domain::OrderBoardState broken(*workspace, preferences);
    EXPECT_TRUE(broken.collapsedColumns.empty());
}

// Folds a column once with a settings file that can be written and once with one that cannot.
// Either way the column stays folded on screen; in the second case a toast tells that the choice
// will not be remembered.
TEST_F(OrderBoardTest, ALayoutThisComputerCannotKeepIsToldAndStaysAsChosen)
{
    // A settings file whose folder cannot be made: a plain file stands where the folder would be.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile blocker(scratch.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The file has to exist as a plain file, as its path is then used as the folder of the second
    // case. A folder of that name cannot be made while it stands there.
    blocker.close();
    struct Case {
        QString file;
        QStringList toasts;
    };
    // The folder of the first case does not exist yet either, but it can be made, so no toast is
    // expected. This separates a folder that is merely absent from one that is impossible.
    const std::vector<Case> cases {
        {scratch.filePath(QStringLiteral("kept/velmora.ini")), {}},
        {scratch.filePath(QStringLiteral("blocker/velmora.ini")), {QStringLiteral("Görünüm bu cihazda kaydedilemedi.")}},
    };
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Declared before the window, so it is destroyed after it. The page inside the window
        // refers to this store and must not outlive it.
        core::SettingsPreferences store(c.file);
        AppWindow window(QSize(1400, 900));
        // The raw pointer is not deleted here: adding the page to the layout gives it a parent
        // widget, and it goes with the window at the end of each round.
        auto* page = new features::orders::OrdersView(*workspace, store, nullptr);
        window.page->layout()->addWidget(page);
        window.settle();
        pressIn(page, QStringLiteral("column-toggle-READY"));
        EXPECT_EQ(window.toastTexts(), c.toasts);
        // Checked in both cases: a failed write must not take the user's choice back.
        EXPECT_TRUE(page->state().isCollapsed(QStringLiteral("READY")));
    }
}

// Walks the page over the width at which the search moves under the title. The page's width is 32
// more than the header's, so 752 gives a header of 720 and 751 one of 719, the two sides of the
// limit.
TEST_F(OrderBoardTest, TheSearchTakesARowOfItsOwnInANarrowHeader)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    makeView();
    // The search and the refresh button may have different parents, so their positions are
    // comparable only after mapping both to the view.
    const auto top = [this](const QWidget* w) { return w->mapTo(view.get(), QPoint(0, 0)).y(); };
    // The assertions inside return from this lambda and not from the test; the following widths
    // are still checked after a failure.
    const auto check = [&](int width, bool ownRow) {
        SCOPED_TRACE(width);
        view->resize(width, 900);
        flushEvents();
        auto* search = shown(QStringLiteral("orders-search"));
        auto* refresh = shown(QStringLiteral("orders-refresh"));
        ASSERT_NE(search, nullptr);
        ASSERT_NE(refresh, nullptr);
        if (ownRow) {
            // On a row of its own the search begins at or below the lower edge of the refresh
            // button. Beside the title it begins above that edge, and its width stays within the
            // limit that the own row is allowed to exceed.
            EXPECT_GE(top(search), top(refresh) + refresh->height());
            EXPECT_GT(search->width(), features::orders::OrdersView::kSearchMaxWidth); // the header's whole width
        } else {
            EXPECT_LT(top(search), top(refresh) + refresh->height());
            EXPECT_LE(search->width(), features::orders::OrdersView::kSearchMaxWidth);
        }
    };
    check(1400, false);
    check(752, false); // a header of 720 keeps the search beside the title
    check(751, true); // one of 719 gives it a row of its own
    check(700, true);
    // Back to the first width after the narrow ones: the search has to return beside the title, so
    // the change works in both directions.
    check(1400, false);
}

// Checks the arithmetic of the columns without a window or workspace. A folded column takes 44,
// the open ones share what is left after three gaps of 12, and an open column never gets less than
// 230; when the sum exceeds the body, the row scrolls.
TEST(BoardLayout, ColumnWidthsFollowTheBody)
{
    struct Case {
        double width;
        std::vector<bool> collapsed;
        std::vector<int> widths;
        int row;
        bool scrolls;
    };
    // At 1000 with four open columns, (1000 - 36) / 4 = 241. At 900 the share would be 216, so 230
    // is used and the row becomes 4 * 230 + 36 = 956, which scrolls. At 600 with three folded, 600
    // - 3 * 44 - 36 = 432 is left for the open one. At 300 that remainder is 132, so 230 applies
    // and the row is 132 + 230 + 36 = 398.
    const Case cases[] = {
        {1000, {false, false, false, false}, {241, 241, 241, 241}, 1000, false},
        {900, {false, false, false, false}, {230, 230, 230, 230}, 956, true},
        {1000, {true, true, true, true}, {44, 44, 44, 44}, 1000, false},
        {3000, {false, false, false, false}, {741, 741, 741, 741}, 3000, false},
        {600, {true, false, true, true}, {44, 432, 44, 44}, 600, false},
        {300, {true, false, true, true}, {44, 230, 44, 44}, 398, true},
    };
    for (const auto& c : cases) {
        const auto layout = features::orders::boardLayout(c.width, c.collapsed);
        EXPECT_EQ(layout.widths, c.widths) << c.width;
        // When the columns fit, the row is as wide as the body, even if all are folded and fill
        // little of it; it exceeds the body just in the scrolling cases.
        EXPECT_EQ(layout.rowWidth, c.row) << c.width;
        EXPECT_EQ(layout.scrolls, c.scrolls) << c.width;
    }
}

// Follows the paging of the list: page 1 is loaded on switching to the list, page 3 on request,
// and a page that no longer exists falls back to the last one that does.
TEST_F(OrderBoardTest, ListAllTabPagesThroughHistoryWithTheExactQuery)
{
    setActive(Json::array({order("c0")}));
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(history(request, 25)); });
    makeWorkspace();
    makeView();
    view->state().setView(false);
    // Both conditions are needed: `loading` being false could also mean that no load has begun,
    // while `lastQuery` holds a value once there has been one.
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    EXPECT_EQ(view->state().historyTotal, 25);
    EXPECT_NE(find(QStringLiteral("orders-list")), nullptr);

    // Page 3 starts at offset (3 - 1) * 10 = 20, so a total of 25 leaves 5 items for it.
    view->state().setPage(QStringLiteral("ALL"), 3);
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery->page == 3 && !view->state().loading; }));
    ASSERT_EQ(view->state().historyItems.size(), 5u);
    const auto requests = cloud.requests("GET", "/orders");
    std::vector<std::string> queries;
    for (const auto& r : requests) {
        // The workspace reads its active orders from the same path. Those requests carry the scope
        // ACTIVE and are left out, so that what remains are the list's own.
        if (r.queryValue("scope") != "ACTIVE")
            queries.push_back(r.queryValue("scope") + "|" + r.queryValue("limit") + "|" + r.queryValue("offset") + "|" + r.queryValue("q"));
    }
    // Scope, limit, offset and search text, the last one empty. There is no entry for offset 10:
    // jumping from page 1 to page 3 must not load page 2 on the way.
    EXPECT_EQ(queries, (std::vector<std::string> {"ALL|10|0|", "ALL|10|20|"}));
    EXPECT_EQ(preferences.value(QStringLiteral("orders.board.v2.rest-1.user-1.view")).toString(), QStringLiteral("list"));

    // A page past the end moves to the last page and loads that.
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(history(request, 12)); });
    // The total has meanwhile shrunk to 12. Offset 20 gives no items, the last page is now 2, and
    // offset 10 gives h10 and h11, hence the two items expected below.
    view->state().setPage(QStringLiteral("ALL"), 3);
    ASSERT_TRUE(
        waitUntil([&] { return view->state().pageOf(QStringLiteral("ALL")) == 2 && view->state().lastQuery->page == 2 && !view->state().loading; }));
    EXPECT_EQ(view->state().historyItems.size(), 2u);
}

// Types seven characters 120 ms apart and expects a single request, sent 350 ms after the last
// key. The typing lasts 840 ms in all, so a wait that was not started again by each key would have
// fired in the middle of it.
TEST_F(OrderBoardTest, FastTypingSendsOneSearchRequest)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    makeView();
    view->state().setView(false);
    ASSERT_TRUE(waitUntil([&] { return !view->state().loading && view->state().lastQuery.has_value(); }));
    // The workspace and the first list load have already asked for orders, so the test counts from
    // here instead of from zero.
    const int before = static_cast<int>(cloud.requests("GET", "/orders").size());
    auto* search = find<ui::AppSearchField>(QStringLiteral("orders-search"));
    ASSERT_NE(search, nullptr);
    // The keys go to the line edit inside the search field, which is the widget that handles them.
    search->lineEdit()->setFocus();
    // QTest::keyClicks only types ASCII (it asserts on "ö"): each key is sent with its text.
    for (const QChar c : QStringLiteral("köfte 1")) {
        QTest::sendKeyEvent(QTest::Click, search->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        clock.advance(120);
    }
    EXPECT_EQ(static_cast<int>(cloud.requests("GET", "/orders").size()), before);
    // The loop has already let 120 ms pass since the last key. Adding 349 - 120 = 229 brings that
    // to 349, one millisecond before the search is due.
    clock.advance(349 - 120);
    // A count that has not changed proves nothing while a request could still be on its way. The
    // marker is sent after it, so once the marker has passed, an earlier request would have been
    // recorded.
    cloud.passMarker();
    EXPECT_EQ(static_cast<int>(cloud.requests("GET", "/orders").size()), before);
    // The 350th millisecond since the last key: now the one search goes out.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return static_cast<int>(cloud.requests("GET", "/orders").size()) == before + 1; }));
    // And no second search follows, however long the clock runs on (once the search is answered:
    // the clock also times its deadline).
    waitUntilQuiet(*cloud.client);
    clock.advance(60'000);
    cloud.passMarker();
    const auto requests = cloud.requests("GET", "/orders");
    EXPECT_EQ(static_cast<int>(requests.size()), before + 1);
    // The query arrives whole and with its non-ASCII letter intact, so it was encoded for the
    // request and decoded again without loss.
    EXPECT_EQ(requests.back().queryValue("q"), "köfte 1");
    EXPECT_EQ(view->state().query, QStringLiteral("köfte 1"));
}

// Holds back the first load until a second one has been answered, then lets the older answer
// arrive late. After that it makes loads fail, once in the background and once in the foreground,
// to see which of them is shown.
TEST_F(OrderBoardTest, NewestLoadWinsAndABackgroundFailureKeepsRows)
{
    setActive(Json::array({order("c0")}));
    auto gate = cloud.server.gate();
    // Counted on the cloud's thread and read on this one, hence atomic.
    std::atomic<int> calls {0};
    setHistory([&, gate](const RecordedRequest& request) {
        // Just the first call waits. The totals tell the answers apart: 3 belongs to the search
        // for "yeni", 30 to the load without a search text.
        if (++calls == 1)
            gate->wait(); // the first answer comes after the second
        return FakeResponse::json(history(request, request.queryValue("q") == "yeni" ? 3 : 30));
    });
    makeWorkspace();
    makeView();
    view->state().setView(false);
    // The first request must have reached the handler before the second is started; otherwise the
    // new search could be counted as the first call and be the one held at the gate.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    domain::OrderFiltersChange change;
    change.query = QStringLiteral("yeni");
    view->state().filtersChanged(change);
    // The newer answer is taken in while the older one still waits, so the total of 3 is in place
    // before the gate opens.
    ASSERT_TRUE(waitUntil([&] { return view->state().historyTotal == 3; }));
    gate->open();
    // The older answer has come back and been handed over by then.
    waitUntilQuiet(*cloud.client);
    EXPECT_EQ(view->state().historyTotal, 3); // the older answer was dropped

    setHistory([](const RecordedRequest&) { return FakeResponse::json(wrap({{"error", "x"}}), 500); });
    // Passing true loads in the background: the failure leaves `loadError` empty and the three
    // rows stay. The same failure with false, further down, does set `loadError`.
    runTask(view->state().loadPage(true));
    EXPECT_FALSE(view->state().loadError.has_value());
    EXPECT_EQ(view->state().historyItems.size(), 3u);
    runTask(view->state().loadPage(false));
    EXPECT_TRUE(view->state().loadError.has_value());
}

// Walks through an acceptance from the editor to the request and the reload that follows. The
// editor's answer is scripted, so the test sees both what the editor was offered and what was
// sent.
TEST_F(OrderBoardTest, AcceptingSendsTheDecisionOnceAndTheDialogReloads)
{
    Json pending = order("p1", 3, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}, {"orderAmountKurus", 60000}});
    setActive(Json::array({pending}));
    cloud.onJson("GET", "/orders/p1", wrap(pending));
    cloud.onJson("GET", "/orders/p1/customer-summary", wrap({{"orderId", "p1"}}));
    Json accepted = pending;
    // The answer carries the order with the decision made and the version raised from 3 to 4. The
    // save succeeds when the feedback is confirmed and the returned order is no longer pending.
    accepted["marketplaceDecision"] = "ACCEPTED";
    accepted["version"] = 4;
    cloud.onJson("POST", "/integrations/restaurants/rest-1/orders/p1/decision",
                 wrap({{"marketplaceFeedback", {{"status", "CONFIRMED"}}}, {"order", accepted}}));
    makeWorkspace();
    features::orders::OrderDialog dialog(*workspace, nullptr, pending);
    // The dialog's first load is over once its customer summary is in.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/p1") == 1 && dialog.summary().has_value(); }));

    // One scripted save is enough: the cloud confirms it, so the editor closes with the first
    // attempt.
    dialogs.saves = {{{"preparationMinutes", 15}}};
    runTask(dialog.decide(true));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const auto& editor = dialogs.requests[0];
    EXPECT_EQ(editor.title, QStringLiteral("Siparişi Onayla"));
    // The editor proposes minutes that depend on the amount: 60000 kuruş are 600 lira, and the
    // proposal for that is 15.
    EXPECT_EQ(editor.fields.at(0).initial, QStringLiteral("15")); // 600 lira
    EXPECT_EQ(editor.detail, QStringLiteral("#K-p1 · Yemeksepeti"));
    const auto posts = cloud.requests("POST", "/integrations/restaurants/rest-1/orders/p1/decision");
    ASSERT_EQ(posts.size(), 1u);
    // The whole body is compared as text, which fixes the order of the keys too and shows that
    // nothing else was sent.
    EXPECT_EQ(posts[0].body, R"({"decision":"ACCEPT","preparationMinutes":15})");
    // The key's value changes from run to run, so it is merely required to be there.
    EXPECT_FALSE(posts[0].header("Idempotency-Key").empty());
    // One read when the dialog opened and one after the decision.
    EXPECT_EQ(cloud.count("GET", "/orders/p1"), 2); // reloaded after the decision
    EXPECT_TRUE(dialogs.shownErrors.empty());
}

namespace {

/// An editor that cannot even open: a fault of the program, not a refused write.
class BrokenEditors final : public ui::DialogService {
public:
    // Installs itself on construction and remembers the service it displaces, so the scope of the
    // object is the scope of the broken editor. It may stand on top of the fixture's scripted
    // dialogs, which are current again afterwards.
    BrokenEditors()
        : m_previous(ui::DialogService::setCurrent(this))
    {
    }
    ~BrokenEditors() override { ui::DialogService::setCurrent(m_previous); }
    // A copy would put the previous service back a second time when destroyed, possibly while the
    // first object is still meant to be current.
    BrokenEditors(const BrokenEditors&) = delete;
    BrokenEditors& operator=(const BrokenEditors&) = delete;

    QCoro::Task<bool> confirm(QWidget*, ui::ConfirmRequest) override { co_return false; }
    QCoro::Task<std::optional<Json>> editFields(QWidget*, ui::FieldsRequest) override
    {
        throw std::logic_error("editor layout broken");
        // Never reached, but the `co_return` makes this body a coroutine. The exception is
        // therefore stored in the returned task and thrown where the task is awaited; a plain
        // function would throw out of the call itself.
        co_return std::nullopt;
    }

private:
    // Not owned, merely put back; it has to outlive this object.
    ui::DialogService* m_previous;
};

} // namespace

// An exception that is no `ApiException` comes out of the editor itself. The user sees a general
// message on the order, the exact text goes to the log, and the order is read again as after a
// normal decision.
TEST_F(OrderBoardTest, AnEditorThatFailsItselfIsShownOnTheOrderAsTheGenericMessage)
{
    Json pending = order("p1", 3, {{"source", "UBER_EATS"}, {"marketplaceDecision", "PENDING"}});
    setActive(Json::array({pending}));
    cloud.onJson("GET", "/orders/p1", wrap(pending));
    cloud.onJson("GET", "/orders/p1/customer-summary", wrap({{"orderId", "p1"}}));
    makeWorkspace();
    features::orders::OrderDialog dialog(*workspace, nullptr, pending);
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/p1") == 1 && dialog.summary().has_value(); }));

    // Installed after the dialog has loaded. Being a later local than the dialog, it is destroyed
    // first, so the fixture's service is back before the dialog goes.
    BrokenEditors broken;
    // The capture has to begin before the decision runs, as it is the decision that writes the
    // message.
    testing_support::LogCapture log;
    runTask(dialog.decide(true));
    EXPECT_EQ(cloud.count("GET", "/orders/p1"), 2) << "the order is read again all the same";
    EXPECT_EQ(dialog.error(), std::optional<QString>(QStringLiteral("Bir sorun oluştu.")));
    const QStringList logged = log.messagesOf(QStringLiteral("velmora.failure"));
    // Exactly one entry: the fault is logged once and not again by an outer layer. The entry names
    // the step and the exception's own text, neither of which appears in the message on the order.
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_EQ(logged[0], QStringLiteral("order editor failed: editor layout broken"));
}

// A decision counts as done when the marketplace confirms it and the order is no longer pending.
// Here each attempt misses one of the two, so both end as a shown error and the editor stays open
// until the script runs out.
TEST_F(OrderBoardTest, UnconfirmedMarketplaceAnswerKeepsTheEditorOpenWithItsFeedback)
{
    Json pending = order("p1", 3, {{"source", "UBER_EATS"}, {"marketplaceDecision", "PENDING"}});
    setActive(Json::array({pending}));
    cloud.onJson("GET", "/orders/p1", wrap(pending));
    cloud.onJson("GET", "/orders/p1/customer-summary", wrap(Json::object()));
    // The fake cloud answers on its own thread, possibly after this body: the handler owns what it reads.
    auto posts = std::make_shared<std::atomic<int>>(0);
    cloud.on("POST", "/integrations/restaurants/rest-1/orders/p1/decision", [posts, pending](const RecordedRequest&) {
        // The first answer is not confirmed and brings a message of its own, which is shown. The
        // second is confirmed, yet the order it returns is still PENDING; without a message from
        // the cloud the dialog shows a text of its own.
        if (++*posts == 1)
            return FakeResponse::json(
                wrap({{"marketplaceFeedback", {{"status", "PENDING"}, {"message", "Trendyol yanıt vermedi."}}}, {"order", pending}}));
        return FakeResponse::json(wrap({{"marketplaceFeedback", {{"status", "CONFIRMED"}}}, {"order", pending}}));
    });
    makeWorkspace();
    features::orders::OrderDialog dialog(*workspace, nullptr, pending);
    // The same values twice: the user tries again without changing the form. After the second
    // failure there is no entry left and the editor returns nullopt, as if closed.
    dialogs.saves = {{{"tgoReasonId", "622"}}, {{"tgoReasonId", "622"}}};
    runTask(dialog.decide(false));
    ASSERT_EQ(dialogs.shownErrors.size(), 2u);
    EXPECT_EQ(dialogs.shownErrors[0], QStringLiteral("Trendyol yanıt vermedi."));
    EXPECT_EQ(dialogs.shownErrors[1], QStringLiteral("Pazaryeri işlemi doğrulamadı. Yeniden deneyin.")); // still PENDING
    const auto sent = cloud.requests("POST", "/integrations/restaurants/rest-1/orders/p1/decision");
    // One request per attempt: a failed attempt is not repeated behind the user's back.
    ASSERT_EQ(sent.size(), 2u);
    // The script gave the reason's id as the text "622"; the body carries it as a number. The
    // reason's wording was not typed by the script either, but added to the request.
    EXPECT_EQ(sent[0].body, R"({"decision":"REJECT","tgoReasonId":622,"reason":"Mağaza kapalı"})");
    const auto& fields = dialogs.requests.at(0).fields;
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].key, QStringLiteral("tgoReasonId"));
    // The free field may stay empty, which is why the scripted values could leave it out.
    EXPECT_TRUE(fields[1].optional);
}

// Clicks the ready button of one order twice while the first request is held at the gate. The
// second click must send nothing, and the order is released once the answer is in.
TEST_F(OrderBoardTest, QuickActionsRunOncePerOrderAndFailuresShowAndClear)
{
    Json ready = order("c1", 5);
    setActive(Json::array({ready}));
    // Registered before the workspace and the view, and closed until the test opens it, so the
    // first step stays under way for as long as the test needs.
    auto gate = holdReadyStep("c1");
    makeWorkspace();
    makeView();
    auto* button = find<ui::AppButton>(QStringLiteral("ready-c1"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(waitUntil([&] { return view->state().busyOrderIds.count(QStringLiteral("c1")) == 1; }));
    // The first request has reached the server (busy is set before it leaves): the marker below
    // travels on a connection of its own and could otherwise overtake it.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/orders/c1/prepared") == 1; }));
    // The button is looked up again by its key, so the second click goes to whatever button the
    // card has while busy.
    auto* busyButton = find<ui::AppButton>(QStringLiteral("ready-c1"));
    ASSERT_NE(busyButton, nullptr);
    busyButton->click();
    // What the click posted has run, and a marker sent after it has passed: a second request
    // would have been recorded by now (its answer waits at the gate like the first one's).
    passPostedMarker();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/orders/c1/prepared"), 1);
    gate->open();
    // The order leaves the busy set when its answer has been handled. The count is taken once more
    // after that, as a click that had been queued instead of dropped would be sent now.
    ASSERT_TRUE(waitUntil([&] { return view->state().busyOrderIds.empty(); }));
    EXPECT_EQ(cloud.count("POST", "/orders/c1/prepared"), 1);
    // The step sends the version the card was showing, here the 5 given to the order above, so the
    // cloud can notice a change made in between.
    EXPECT_EQ(cloud.requests("POST", "/orders/c1/prepared")[0].body, R"({"expectedVersion":5})");
}

// Confirms money the courier has brought back. The cloud's record changes with the POST, and the
// section has to read it again to replace the button by the text that the cash was received.
TEST_F(OrderBoardTest, CashReturnIsConfirmedWithTheExactBody)
{
    makeWorkspace();
    const Json delivered = order("d1", 2, {{"status", "DELIVERED"}, {"activeCourierId", "c1"}, {"collectionMethod", "CASH"}});
    // The amounts are in kuruş, so 15000 appears on the button as ₺150,00.
    Json record = {{"collectedKurus", 15000},
                   {"pendingKurus", 15000},
                   {"courierName", "Mehmet"},
                   {"restaurantCanConfirm", true},
                   {"returns", Json::array({{{"status", "APPLIED"},
                                             {"destination", "RESTAURANT"},
                                             {"amountKurus", 15000},
                                             {"appliedKurus", 15000},
                                             {"recordedAt", "2025-03-05T08:40:00Z"}}})}};
    // The fake cloud answers on its own thread, possibly after this body: the handlers share the record they own.
    struct Served {
        // Guards `record`: the GET handler reads it and the POST handler changes it, on the
        // cloud's thread.
        std::mutex mutex;
        Json record;
    };
    auto served = std::make_shared<Served>();
    served->record = record;
    cloud.on("GET", "/restaurants/rest-1/orders/d1/cash-return", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        return FakeResponse::json(wrap(served->record));
    });
    // Settles the record before answering, so the next GET already shows it settled. The answer
    // itself is empty, which means that the section can learn the new state just by reading the
    // record again.
    cloud.on("POST", "/restaurants/rest-1/orders/d1/cash-return", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        served->record["restaurantCanConfirm"] = false;
        served->record["pendingKurus"] = 0;
        served->record["returnedToRestaurantKurus"] = 15000;
        return FakeResponse::json(wrap(Json::object()));
    });
    features::orders::CashReturnSection section(*workspace, orderRecord(delivered));
    ASSERT_TRUE(waitUntil([&] { return section.record().has_value(); }));
    auto* confirm = section.findChild<ui::AppButton*>(QStringLiteral("cash-return-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->label(), QStringLiteral("₺150,00 Aldım"));
    confirm->click();
    // The second GET proves the reload after the confirmation; the first one was made when the
    // section was created.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/orders/d1/cash-return") == 2; }));
    const auto posts = cloud.requests("POST", "/restaurants/rest-1/orders/d1/cash-return");
    ASSERT_EQ(posts.size(), 1u);
    // The amount is sent along with the decision, so it is the sum shown on the button that gets
    // confirmed.
    EXPECT_EQ(posts[0].body, R"({"decision":"RECEIVED","amountKurus":15000})");
    EXPECT_FALSE(posts[0].header("Idempotency-Key").empty());
    // The replaced content waits for the event loop to delete it; what counts is what is shown.
    ASSERT_TRUE(waitUntil([&] {
        // The section itself is never shown in this test, so `isVisible` would be false for all
        // its children. `isVisibleTo` tells whether a button would be seen if the section were.
        for (auto* button : section.findChildren<ui::AppButton*>(QStringLiteral("cash-return-confirm")))
            if (button->isVisibleTo(&section))
                return false;
        return true;
    }));
    // Gathers the visible texts into a list, so the comparison fails both when the new text is
    // absent and when an older one still stands beside it.
    QStringList leads;
    for (auto* lead : section.findChildren<ui::WrappedText*>(QStringLiteral("cash-return-lead")))
        if (lead->isVisibleTo(&section))
            leads << lead->text();
    EXPECT_EQ(leads, QStringList {QStringLiteral("Kuryeden ₺150,00 nakit alındı.")});
}

// The strip asks the question a decision answers: the decision reads the strip's list again at
// once, not only at its next poll or after a change of the orders (neither comes here: the test
// clock stands still), so the answered question is not offered a second time.
TEST_F(OrderBoardTest, ACashReturnDecisionRefreshesTheStripAtOnce)
{
    // The strip and the section are separate widgets with a common workspace. The test makes the
    // decision in the section and waits for the strip to read its list again, without moving the
    // clock.
    makeWorkspace();
    const Json delivered = order("d1", 2, {{"status", "DELIVERED"}, {"activeCourierId", "c1"}, {"collectionMethod", "CASH"}});
    // The detail and the list are two views of the same return. Both stand under one mutex and are
    // changed together, so no GET can see one settled and the other still open.
    struct Served {
        std::mutex mutex;
        Json record;
        Json list;
    };
    auto served = std::make_shared<Served>();
    // The courier owes 84000, or ₺840,00, and reports handing over 83500, or ₺835,00. The
    // difference of 500 stays open after the decision, so the order does not vanish from the
    // strip.
    served->record = {{"collectedKurus", 84000},
                      {"pendingKurus", 84000},
                      {"courierName", "Mehmet"},
                      {"restaurantCanReceive", true},
                      {"restaurantCanDispute", true},
                      {"returns", Json::array({{{"status", "PENDING_CONFIRMATION"},
                                                {"destination", "RESTAURANT"},
                                                {"amountKurus", 83500},
                                                {"appliedKurus", 0},
                                                {"dueKurus", 84000},
                                                {"recordedAt", "2025-03-05T08:40:00Z"}}})}};
    served->list = {{"pendingKurus", 84000},
                    {"items", Json::array({{{"orderId", "d1"},
                                            {"displayCode", "GY-1006"},
                                            {"pendingKurus", 84000},
                                            {"restaurantCanConfirm", false},
                                            {"returns", served->record["returns"]}}})}};
    cloud.on("GET", "/restaurants/rest-1/cash-returns", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        return FakeResponse::json(wrap(served->list));
    });
    cloud.on("GET", "/restaurants/rest-1/orders/d1/cash-return", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        return FakeResponse::json(wrap(served->record));
    });
    // Applies the reported return in the record and rebuilds the list from it: 84000 - 83500 = 500
    // remain pending, and the return is no longer waiting for an answer.
    cloud.on("POST", "/restaurants/rest-1/orders/d1/cash-return", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        served->record["returns"][0]["status"] = "APPLIED";
        served->record["returns"][0]["appliedKurus"] = 83500;
        served->record["pendingKurus"] = 500;
        served->record["restaurantCanDispute"] = false;
        served->list = {{"pendingKurus", 500},
                        {"items", Json::array({{{"orderId", "d1"},
                                                {"displayCode", "GY-1006"},
                                                {"pendingKurus", 500},
                                                {"restaurantCanConfirm", false},
                                                {"returns", served->record["returns"]}}})}};
        return FakeResponse::json(wrap(Json::object()));
    });

    features::orders::CashReturnStrip strip(*workspace, {});
    ASSERT_TRUE(waitUntil([&] { return strip.findChild<ui::AppButton*>(QStringLiteral("cash-return-d1")) != nullptr; }));
    auto* chip = strip.findChild<ui::AppButton*>(QStringLiteral("cash-return-d1"));
    // The chip names both sums: the whole pending amount, and the part the courier says was left,
    // put as a question.
    EXPECT_EQ(chip->label(), QStringLiteral("#GY-1006 · ₺840,00 · Kurye ₺835,00 bıraktı mı?"));
    // The strip has read its list exactly once so far. This makes the second read below
    // attributable to the decision.
    ASSERT_EQ(cloud.count("GET", "/restaurants/rest-1/cash-returns"), 1);

    features::orders::CashReturnSection section(*workspace, orderRecord(delivered));
    ASSERT_TRUE(waitUntil([&] { return section.record().has_value(); }));
    auto* receive = section.findChild<ui::AppButton*>(QStringLiteral("cash-return-receive"));
    ASSERT_NE(receive, nullptr);
    EXPECT_EQ(receive->label(), QStringLiteral("835 TL iade alındı"));
    receive->click();

    // The clock is not advanced and the orders are not refreshed, so neither a poll nor a change
    // of orders can have caused this read.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/cash-returns") == 2; }));
    EXPECT_EQ(cloud.requests("POST", "/restaurants/rest-1/orders/d1/cash-return")[0].body, R"({"decision":"RECEIVED","amountKurus":83500})");
    // The label is read through the pointer taken before the decision, which works because the
    // strip updates an existing chip instead of replacing it. The remaining 500 kuruş read as
    // ₺5,00, and the question is gone.
    ASSERT_TRUE(waitUntil([&] { return chip->label() == QStringLiteral("#GY-1006 · ₺5,00 · Nakit kuryede"); })) << chip->label().toStdString();
}

// Reads the strip's list twice with different content. A chip whose order is in both answers must
// stay the same widget with a new amount, a settled order's chip must go, and a new one must take
// its place in the order of the list.
TEST_F(OrderBoardTest, TheCashReturnStripKeepsItsChipsAcrossPolls)
{
    makeWorkspace();
    // Builds one row of the list. The pending amount is in kuruş.
    const auto item = [](const char* id, const char* code, qint64 pending) {
        return Json {{"orderId", id}, {"displayCode", code}, {"pendingKurus", pending}, {"restaurantCanConfirm", false}};
    };
    struct Served {
        std::mutex mutex;
        Json answer;
    };
    auto served = std::make_shared<Served>();
    served->answer = {{"pendingKurus", 25000}, {"items", Json::array({item("o1", "A1", 15000), item("o2", "A2", 10000)})}};
    cloud.on("GET", "/restaurants/rest-1/cash-returns", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        return FakeResponse::json(wrap(served->answer));
    });
    features::orders::CashReturnStrip strip(*workspace, {});
    ASSERT_TRUE(waitUntil([&] { return core::rowsAt(strip.answer(), "items").size() == 2; }));
    // `QPointer` turns null when its widget is deleted, so the same variables later tell a kept
    // chip from a removed one without touching freed memory.
    const QPointer<ui::AppButton> first = strip.findChild<ui::AppButton*>(QStringLiteral("cash-return-o1"));
    const QPointer<ui::AppButton> second = strip.findChild<ui::AppButton*>(QStringLiteral("cash-return-o2"));
    const QPointer<QWidget> card = strip.findChild<QWidget*>(QStringLiteral("cash-return-strip"));
    ASSERT_TRUE(first && second && card);

    // The next poll: the first order's pending amount changed, the second's cash came back, a
    // third order came first.
    {
        // The lock is confined to this block. Held any longer, it would make the handler wait
        // while this thread waits for the handler's answer.
        std::lock_guard lock(served->mutex);
        served->answer = {{"pendingKurus", 20000}, {"items", Json::array({item("o3", "A3", 8000), item("o1", "A1", 12000)})}};
    }
    // Loads at once in place of waiting for the poll's interval on the test clock.
    strip.load();
    // Both answers have two rows, so the count alone would be true before the new one arrives. The
    // chip of o3 exists just after the second answer was taken in.
    ASSERT_TRUE(
        waitUntil([&] { return core::rowsAt(strip.answer(), "items").size() == 2 && strip.findChild<QWidget*>(QStringLiteral("cash-return-o3")); }));
    flushEvents();
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("cash-return-strip")), card.data());
    EXPECT_EQ(strip.findChild<ui::AppButton*>(QStringLiteral("cash-return-o1")), first.data());
    ASSERT_TRUE(first);
    // 12000 kuruş, down from 15000: the kept chip shows the new amount.
    EXPECT_TRUE(first->label().startsWith(QStringLiteral("#A1 · ₺120,00"))) << first->label().toStdString();
    EXPECT_TRUE(second.isNull()) << "the chip of a settled order goes";
    auto* third = strip.findChild<ui::AppButton*>(QStringLiteral("cash-return-o3"));
    ASSERT_NE(third, nullptr);
    // Relies on the card's structure: the second item of its layout is the grid with the chips. A
    // widget added before the grid would require another index here.
    auto* grid = static_cast<QGridLayout*>(card->layout()->itemAt(1)->layout());
    // The column starts at -1, and `getItemPosition` leaves it alone for an index that is not in
    // the grid, so a chip placed elsewhere fails the checks below. `span` takes both spans, as
    // neither is of interest.
    int row = -1, column = -1, span = 0;
    grid->getItemPosition(grid->indexOf(third), &row, &column, &span, &span);
    EXPECT_EQ(column, 0) << "the new chip stands first";
    grid->getItemPosition(grid->indexOf(first.data()), &row, &column, &span, &span);
    EXPECT_EQ(column, 1);
}

// One order turns from preparing to ready while the rest stay the same. Just its card may move;
// the board and the other cards are compared by address.
TEST_F(OrderBoardTest, ARealtimeChangeMovesOneCardAndKeepsTheOthers)
{
    setActive(Json::array({order("c0"), order("c1"), order("r0", 1, {{"preparedAt", "2025-03-05T08:58:00Z"}})}));
    makeWorkspace();
    makeView();
    QWidget* keptBefore = find(QStringLiteral("order-c1"));
    QWidget* readyBefore = find(QStringLiteral("order-r0"));
    ASSERT_NE(keptBefore, nullptr);
    QWidget* boardBefore = find(QStringLiteral("orders-board"));

    setActive(Json::array(
        {order("c0", 2, {{"preparedAt", "2025-03-05T08:59:00Z"}}), order("c1"), order("r0", 1, {{"preparedAt", "2025-03-05T08:58:00Z"}})}));
    refreshOrders();
    // Waits for the card to be inside the ready column and visible, since a card being there is
    // not yet a card being laid out and shown.
    ASSERT_TRUE(waitUntil([&] {
        auto* moved = find(QStringLiteral("column-READY"))->findChild<QWidget*>(QStringLiteral("order-c0"));
        return moved && moved->isVisible();
    }));
    // Delivers the pending deletions explicitly. Without this the replaced card of c0 could still
    // be found in the preparing column and spoil the check that it has left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find(QStringLiteral("orders-board")), boardBefore); // taken in place, not built again
    EXPECT_EQ(find(QStringLiteral("order-c1")), keptBefore);
    EXPECT_EQ(find(QStringLiteral("order-r0")), readyBefore);
    // c1 is left in preparing, and ready now holds r0 and c0.
    EXPECT_EQ(countOf(QStringLiteral("PREPARING")), 1);
    EXPECT_EQ(countOf(QStringLiteral("READY")), 2);
    auto* ready = find(QStringLiteral("column-READY"));
    ASSERT_NE(ready->findChild<QWidget*>(QStringLiteral("order-c0")), nullptr);
    EXPECT_TRUE(ready->findChild<QWidget*>(QStringLiteral("order-c0"))->isVisible());
    EXPECT_EQ(find(QStringLiteral("column-PREPARING"))->findChild<QWidget*>(QStringLiteral("order-c0")), nullptr);

    // An order that leaves the board takes its card along.
    setActive(Json::array({order("c1"), order("r0", 1, {{"preparedAt", "2025-03-05T08:58:00Z"}})}));
    refreshOrders();
    // The card disappears from the screen before it is deleted. The deletion is delivered next,
    // after which `find`, which sees hidden widgets too, must give null.
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("order-c0")); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find(QStringLiteral("order-c0")), nullptr);
    EXPECT_EQ(countOf(QStringLiteral("READY")), 1);
}

// The order of the cards in a column is the order in which the workspace lists them, filtered by
// column. The test reads the cards from the column's layout after moving, changing and reordering
// orders.
TEST_F(OrderBoardTest, ARealtimeChangeKeepsEachColumnInTheWorkspacesOrder)
{
    // The cards of a column top to bottom, as its list lays them out.
    const auto columnCards = [&](const QString& columnId) {
        QStringList ids;
        auto* column = find(QStringLiteral("column-") + columnId);
        if (!column)
            return ids;
        // The list that holds the cards has no key of its own, so it is reached as the parent of
        // the first card found. A missing or empty column gives an empty list, which the non-empty
        // expectations turn into a failure.
        auto* first = column->findChild<features::orders::OrderCard*>();
        if (!first || !first->parentWidget()->layout())
            return ids;
        QLayout* list = first->parentWidget()->layout();
        // The layout may hold items that are no cards, such as spacers; the cast skips them.
        // `mid(6)` cuts off "order-", so "order-c0" becomes "c0".
        for (int i = 0; i < list->count(); ++i)
            if (auto* card = qobject_cast<features::orders::OrderCard*>(list->itemAt(i)->widget()))
                ids << card->objectName().mid(6);
        return ids;
    };
    const Json ready = {{"preparedAt", "2025-03-05T08:58:00Z"}};
    const auto refreshTo = [&](Json active) {
        setActive(std::move(active));
        refreshOrders();
        flushEvents(); // the columns' lists lay out the cards that came or moved
    };
    // The two columns are interleaved on purpose: r0, c0, c1, r1, c2 splits into c0, c1, c2 and
    // r0, r1.
    setActive(Json::array({order("r0", 1, ready), order("c0"), order("c1"), order("r1", 1, ready), order("c2")}));
    makeWorkspace();
    makeView();
    ASSERT_EQ(columnCards(QStringLiteral("PREPARING")), (QStringList {"c0", "c1", "c2"}));
    ASSERT_EQ(columnCards(QStringLiteral("READY")), (QStringList {"r0", "r1"}));
    QWidget* boardBefore = find(QStringLiteral("orders-board"));

    // A card moving between columns lands where the workspace has it, between the cards that stay.
    refreshTo(Json::array({order("r0", 1, ready), order("c0"), order("c1", 2, ready), order("r1", 1, ready), order("c2")}));
    EXPECT_EQ(columnCards(QStringLiteral("PREPARING")), (QStringList {"c0", "c2"}));
    // c1 stands between r0 and r1 in the workspace, so it has to land between them and not at the
    // end, where a plain append would put it.
    EXPECT_EQ(columnCards(QStringLiteral("READY")), (QStringList {"r0", "c1", "r1"}));
    EXPECT_EQ(find(QStringLiteral("orders-board")), boardBefore);

    // A changed card is made again in its place and shows its new state.
    refreshTo(Json::array(
        {order("r0", 1, ready), order("c0", 2, {{"orderAmountKurus", 34500}}), order("c1", 2, ready), order("r1", 1, ready), order("c2")}));
    EXPECT_EQ(columnCards(QStringLiteral("PREPARING")), (QStringList {"c0", "c2"}));
    auto* changed = find<features::orders::OrderCard>(QStringLiteral("order-c0"));
    ASSERT_NE(changed, nullptr);
    // The amount is 34500 kuruş. The card must hold the new order and also draw it, hence the look
    // at its labels for ₺345,00.
    EXPECT_EQ(changed->order().orderAmountKurus, 34500);
    QStringList texts;
    for (auto* label : changed->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("₺345,00"))) << texts.join(QLatin1Char('|')).toStdString();

    // The workspace reordering cards that stay: the column follows it.
    refreshTo(Json::array(
        {order("r1", 1, ready), order("c2"), order("c1", 2, ready), order("r0", 1, ready), order("c0", 2, {{"orderAmountKurus", 34500}})}));
    // From r1, c2, c1, r0, c0 the preparing column takes c2, c0 and the ready one r1, c1, r0. No
    // order changed its state, so the position alone has to be noticed.
    EXPECT_EQ(columnCards(QStringLiteral("PREPARING")), (QStringList {"c2", "c0"}));
    EXPECT_EQ(columnCards(QStringLiteral("READY")), (QStringList {"r1", "c1", "r0"}));
    EXPECT_EQ(countOf(QStringLiteral("READY")), 3);
    EXPECT_EQ(countOf(QStringLiteral("PREPARING")), 2);
}

// The courier's line depends on data outside the order: the arrival estimate and the courier's
// name. Both change here while the order keeps its version, and the same card has to show them.
TEST_F(OrderBoardTest, AKeptCardTakesNewCourierArrivalsAndNames)
{
    setActive(Json::array({order("c0", 1, {{"status", "ASSIGNED"}, {"activeCourierId", "k1"}}), order("c1")}));
    // Registers the answer anew with another duration; it takes effect at the next refresh. 600
    // seconds read as 10 minutes and 120 as 2.
    const auto serveArrival = [&](int seconds) {
        cloud.onJson("GET", "/orders/courier-arrivals",
                     wrap(Json::array({{{"orderId", "c0"},
                                        {"courierId", "k1"},
                                        {"status", "AVAILABLE"},
                                        {"target", "RESTAURANT"},
                                        {"durationSeconds", seconds},
                                        {"generatedAt", "2025-03-05T08:59:30Z"}}})));
    };
    cloud.onJson("GET", "/couriers", wrap(Json::array({{{"id", "k1"}, {"fullName", "Ali Kurye"}}})));
    serveArrival(600);
    makeWorkspace();
    makeView();
    auto* card = find<features::orders::OrderCard>(QStringLiteral("order-c0"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(find<QLabel>(QStringLiteral("courier-line-c0")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("courier-line-c0"))->text(), QStringLiteral("Ali Kurye · 10 dk içinde"));

    // The orders come back unchanged; only the courier's estimate moved.
    serveArrival(120);
    // Brings back the same orders, so a card that was updated just when its order differs would go
    // on showing 10 minutes.
    refreshOrders();
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("courier-line-c0"))->text() == QStringLiteral("Ali Kurye · 2 dk içinde"); }));
    EXPECT_EQ(find<features::orders::OrderCard>(QStringLiteral("order-c0")), card);
    EXPECT_EQ(find<QLabel>(QStringLiteral("courier-line-c0"))->text(), QStringLiteral("Ali Kurye · 2 dk içinde"));

    // A courier renamed in a full reload reaches the card as well.
    cloud.onJson("GET", "/couriers", wrap(Json::array({{{"id", "k1"}, {"fullName", "Ali Yıldız"}}})));
    runTask(workspace->refresh());
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("courier-line-c0"))->text() == QStringLiteral("Ali Yıldız · 2 dk içinde"); }));
    // The card is still the same widget after a full refresh, so taking the new name did not need
    // a new card.
    EXPECT_EQ(find<features::orders::OrderCard>(QStringLiteral("order-c0")), card);
    EXPECT_EQ(find<QLabel>(QStringLiteral("courier-line-c0"))->text(), QStringLiteral("Ali Yıldız · 2 dk içinde"));
}

// Needs no page, just the two widgets and a clock. They are made without a parent, checked, then
// placed in a parent and given orders with and without something to show.
TEST(OrderCells, ACellMadeWithoutAParentNeverOpensAsAWindow)
{
    // The card makes its timer and countdown before placing them; showing them then would open
    // each as a window of its own for a moment.
    const Json pending = order(
        "p0", 1, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}, {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"}});
    // Stands before the widgets, since their readings depend on the time; being declared first it
    // is also destroyed last.
    TestClock clock;
    QWidget parent;
    auto* timer = new features::orders::TimerChip(orderRecord(pending));
    auto* countdown = new features::orders::DecisionCountdown(orderRecord(pending));
    // Both have something to show, so their being invisible in the next checks comes from having
    // no parent and not from being empty.
    ASSERT_FALSE(timer->text().isEmpty());
    ASSERT_TRUE(countdown->hasReading());
    EXPECT_FALSE(timer->isVisible());
    EXPECT_FALSE(countdown->isVisible());

    // Placed in a shown parent they show; an order without a reading hides them.
    timer->setParent(&parent);
    countdown->setParent(&parent);
    // Showing the parent is what brings them up. That works for children that were not hidden
    // explicitly before, so a cell with a reading must not hide itself merely for lack of a
    // parent.
    parent.show();
    EXPECT_TRUE(timer->isVisible());
    EXPECT_TRUE(countdown->isVisible());
    // Without a creation time and already delivered, the order gives the timer nothing to count.
    // The plain order on the next line has no open decision, so the countdown is empty as well.
    timer->setOrder(orderRecord(order("p0", 1, {{"status", "DELIVERED"}, {"createdAt", nullptr}})));
    countdown->setOrder(orderRecord(order("p0", 1)));
    EXPECT_FALSE(timer->isVisible());
    EXPECT_FALSE(countdown->isVisible());
    // With the first order back, both appear again, so hiding for lack of a reading is not final.
    timer->setOrder(orderRecord(pending));
    countdown->setOrder(orderRecord(pending));
    EXPECT_TRUE(timer->isVisible());
    EXPECT_TRUE(countdown->isVisible());
}

// Puts a card at the top of a column of thirty. The others have to move down, but their size must
// stay, because resizing every card makes the insertion costlier the longer the column is.
TEST_F(OrderBoardTest, ACardComingIntoALongColumnMovesTheOthersWithoutResizingThem)
{
    const Json ready = {{"preparedAt", "2025-03-05T08:58:00Z"}};
    Json list = Json::array({order("c0"), order("c1")}); // c1 keeps the preparing column open
    for (int i = 0; i < 30; ++i)
        list.push_back(order("r" + std::to_string(i), 1, ready));
    setActive(list);
    makeWorkspace();
    makeView();
    QWidget* boardBefore = find(QStringLiteral("orders-board"));

    // Counts the resizes of the cards that were already there.
    struct Spy final : QObject {
        // Sees the events of the whole application and counts resizes by object name. The prefix
        // "order-r" leaves out the incoming card c0, which naturally gets its size. Returning
        // false lets each event go on to its receiver.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize && watched->objectName().startsWith(QLatin1String("order-r")))
                ++resizes;
            return false;
        }
        int resizes = 0;
    } spy;
    // Installed after the first layout, so the resizes of the initial build are not counted.
    qApp->installEventFilter(&spy);
    list[0] = order("c0", 2, ready); // lands first in the long column
    setActive(list);
    refreshOrders();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-c0")) != nullptr; }));
    flushEvents(); // the long column lays out its cards again while the spy counts
    // Taken off before the checks, so that nothing later is counted and the application keeps no
    // filter once the local spy is gone.
    qApp->removeEventFilter(&spy);
    ASSERT_NE(find(QStringLiteral("column-READY"))->findChild<QWidget*>(QStringLiteral("order-c0")), nullptr);
    // The thirty from before and the newcomer.
    EXPECT_EQ(countOf(QStringLiteral("READY")), 31);
    EXPECT_EQ(find(QStringLiteral("orders-board")), boardBefore); // taken in place
    EXPECT_EQ(spy.resizes, 0);
}

namespace {

/// Counts the paints a widget gets.
class PaintCounter final : public QObject {
public:
    // Watches without changing anything. Qt drops the filter by itself when either object is
    // destroyed, so the counter may go before the widget does.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts paint events as delivered. Several requests that Qt merged into one event count
        // once, so a test should ask whether there were paints and not how many.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

// Goes through the life of the list's table: its cells, tooltip, accessible text and drawing, the
// tick of the countdown, a change of the orders, and the switch to condensed rows. Data changes
// must keep the same table, while the change of width replaces it.
TEST_F(OrderBoardTest, TheListTicksEachSecondShowsItsShortLabelsAndKeepsItsTable)
{
    const Json pending = order("p1", 1,
                               {{"source", "YEMEKSEPETI"},
                                {"marketplaceDecision", "PENDING"},
                                {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"},
                                {"marketplaceOutboundIssue", {{"state", "FAILED"}}},
                                {"collectionMethod", "POS"},
                                {"collectionAmountKurus", 12000}});
    const Json manual = order("c1"); // waits for the restaurant: an active order with no timer
    const Json delivered = order("d1", 1, {{"status", "DELIVERED"}});
    setActive(Json::array({pending, manual}));
    // The orders are copied into the answer: the list's next reload can reach the fake cloud's
    // thread after this body has ended, while the fixture is being taken down.
    setHistory([pending, manual, delivered](const RecordedRequest&) {
        return FakeResponse::json(wrap({{"items", Json::array({pending, manual, delivered})}, {"total", 3}, {"offset", 0}}));
    });
    makeWorkspace();
    makeView();
    view->state().setView(false);
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    // The state is done loading before the table necessarily has its rows, so the rows are awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] {
        auto* shownTable = find<ui::DataTableLite>(QStringLiteral("orders-list"));
        return shownTable && shownTable->rowCount() == 3;
    }));
    auto* table = find<ui::DataTableLite>(QStringLiteral("orders-list"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    // Rows are found by key and not by position, as their order is the table's affair. -1 stands
    // for a missing row and is caught by the assertions below.
    const int p1 = table->rowOfKey(QStringLiteral("order-p1")).value_or(-1);
    const int c1 = table->rowOfKey(QStringLiteral("order-c1")).value_or(-1);
    const int d1 = table->rowOfKey(QStringLiteral("order-d1")).value_or(-1);
    ASSERT_GE(p1, 0);
    ASSERT_GE(c1, 0);
    ASSERT_GE(d1, 0);

    // Wide rows: the countdown and the marketplace issue's badge (error icon, danger colours)
    // both; the short collection label with the full text as its tooltip; the timer column empty
    // for an active order without a timer.
    const auto cells = table->cellsOf(p1);
    // Six columns in the wide form. The checks use 2 for the state, 4 for the timer or date and 5
    // for the amount.
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_TRUE(cells[2].secondary.contains(QStringLiteral("içinde karar verin"))) << cells[2].secondary.toStdString();
    ASSERT_TRUE(cells[2].badge.has_value());
    EXPECT_EQ(cells[2].badge->text, QStringLiteral("Pazaryeri güncellenemedi"));
    EXPECT_EQ(cells[2].badge->icon, ui::Icon::error);
    EXPECT_EQ(cells[2].badge->tone, ui::StatusTone::danger);
    // The badge belongs to the order with the failed update and must not spill over to a row
    // without an issue.
    EXPECT_FALSE(table->cellsOf(c1)[2].badge.has_value());
    EXPECT_EQ(cells[5].secondary, QStringLiteral("Kapıda POS"));
    EXPECT_TRUE(cells[5].tooltip.startsWith(QStringLiteral("Kapıda Kredi Kartı (POS) · "))) << cells[5].tooltip.toStdString();
    EXPECT_EQ(table->cellsOf(c1)[4].text, QString());
    EXPECT_FALSE(table->cellsOf(d1)[4].text.isEmpty()) << "a finished order shows its creation date";

    // The tooltip is shown where the pointer rests on the amount.
    const QRect rowRect = table->rowRect(p1);
    // Twenty pixels in from the right edge lies within the last column, index 5, where the tooltip
    // of the amount belongs.
    const QPoint onAmount(rowRect.right() - 20, rowRect.center().y());
    ASSERT_EQ(table->cellAt(onAmount), (std::optional<std::pair<int, int>>(std::pair {p1, 5})));

    // Assistive tools hear the order number, state and issue, not the control key.
    const QString name = table->list()->model()->index(p1, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(name.startsWith(QStringLiteral("#K-p1"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QStringLiteral("Onay bekliyor"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QStringLiteral("Pazaryeri güncellenemedi"))) << name.toStdString();

    // The badge is drawn under the status pill, in the danger colours, on that row alone.
    const auto dangerPixels = [&](int row) {
        const QImage drawn = table->list()->viewport()->grab(table->rowRect(row)).toImage();
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                count += QColor(drawn.pixel(x, y)) == ui::toneColours(ui::StatusTone::danger).background ? 1 : 0;
        return count;
    };
    EXPECT_GT(dangerPixels(p1), 200);
    EXPECT_EQ(dangerPixels(c1), 0);

    // Each second of the clock repaints the rows with a new reading, and only then.
    PaintCounter counter(table->list()->viewport());
    flushEvents(); // the paints already asked for
    // Set to zero after the outstanding paints were delivered. The marker then shows that with the
    // clock standing still no repaint is requested.
    counter.paints = 0;
    passPostedMarker(); // a repaint asked for meanwhile would have been delivered before it
    EXPECT_EQ(counter.paints, 0);
    // The text is kept too, because a repaint alone could draw the same reading again.
    const QString before = table->cellsOf(p1)[2].secondary;
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return counter.paints > 0; }));
    EXPECT_GT(counter.paints, 0) << "the countdown ticks";
    EXPECT_NE(table->cellsOf(p1)[2].secondary, before);

    // A change of the orders updates the table standing on screen.
    Json changed = pending;
    changed["version"] = 2;
    changed["marketplaceOutboundIssue"] = nullptr;
    setActive(Json::array({changed, manual}));
    refreshOrders();
    ASSERT_TRUE(waitUntil([&] { return !table->cellsOf(table->rowOfKey(QStringLiteral("order-p1")).value_or(0))[2].badge.has_value(); }));
    // Delivers pending deletions, so that a table replaced in the meantime would be gone and the
    // count of one below would refer to the table on screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find<ui::DataTableLite>(QStringLiteral("orders-list")), table);
    EXPECT_EQ(view->findChildren<ui::DataTableLite*>().size(), 1);
    EXPECT_FALSE(table->cellsOf(table->rowOfKey(QStringLiteral("order-p1")).value_or(0))[2].badge.has_value());

    // Condensed rows: the issue's badge comes in place of the countdown.
    view->resize(900, 900);
    // 900 pixels are too few for the wide columns, so a second kind of table with a key of its own
    // appears.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("orders-list-condensed")) != nullptr; }));
    // The wide table is replaced here, not kept hidden. After this line `table` must not be used
    // any more; the checks go on with `condensed`.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* condensed = find<ui::DataTableLite>(QStringLiteral("orders-list-condensed"));
    ASSERT_NE(condensed, nullptr);
    EXPECT_EQ(view->findChildren<ui::DataTableLite*>().size(), 1);
    // Copied from the first order, so the issue is back; version 3 is above the 2 sent before.
    Json again = pending;
    again["version"] = 3;
    setActive(Json::array({again, manual}));
    refreshOrders();
    ASSERT_TRUE(waitUntil([&] {
        const auto row = condensed->rowOfKey(QStringLiteral("order-p1"));
        return row && condensed->cellsOf(*row)[2].badge.has_value();
    }));
    const int row = condensed->rowOfKey(QStringLiteral("order-p1")).value_or(-1);
    ASSERT_GE(row, 0);
    EXPECT_EQ(condensed->cellsOf(row)[2].badge->text, QStringLiteral("Pazaryeri güncellenemedi"));
    EXPECT_EQ(condensed->cellsOf(row)[2].badge->icon, ui::Icon::error);
    // The condensed state cell has one line under the state. The issue takes it, and the countdown
    // that the wide row showed as well has to give way.
    EXPECT_EQ(condensed->cellsOf(row)[2].secondary, QString()) << "no countdown beside the issue";
    EXPECT_TRUE(condensed->cellsOf(row)[3].secondary.endsWith(QStringLiteral("bekliyor"))) << "the timer under the amount";
}

namespace {

/// The first widget above `widget` (up to `top`) that cuts it off at its left or right edge.
QWidget* clipperOf(const QWidget* widget, const QWidget* top)
{
    // Walks up parent by parent and compares in each parent's own coordinates, so a scroll area's
    // viewport counts as a limit too. Height is left out, as columns may scroll vertically. A
    // QRect's right edge is left + width - 1: a widget 100 wide at 0 has 99 and just fits a parent
    // of 100.
    for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        const QRect r(widget->mapTo(above, QPoint(0, 0)), widget->size());
        if (r.left() < 0 || r.right() > above->width() - 1)
            return above;
        // `top` itself has already been checked at this point; what lies above it is not looked
        // at.
        if (above == top)
            break;
    }
    return nullptr;
}

QString describe(const QWidget* widget)
{
    // Accepts the null that `clipperOf` returns for an uncut widget, so both calls can be nested
    // in a failure message.
    return widget ? widget->objectName() + QLatin1Char('(') + QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')')
                  : QStringLiteral("none");
}

} // namespace

// A card never asks for more width than its column or the phone gives it: its buttons and tags
// stay whole inside the card, and the card inside the list.
TEST_F(OrderBoardTest, CardsFitAPhoneAndAColumnBesideTheOrderPanel)
{
    // With self delivery enabled a card gets one more button and so needs the most room. This has
    // to be registered before the workspace loads.
    cloud.onJson("GET", "/restaurants",
                 wrap(Json::array(
                     {{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi"}, {"selfDeliveryEnabled", true}}})));
    const Json pending = order("p1", 1,
                               {{"source", "YEMEKSEPETI"},
                                {"marketplaceDecision", "PENDING"},
                                {"marketplaceStoreName", "Köfte Evi Kadıköy Moda Caddesi Şubesi"},
                                {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"},
                                {"marketplaceOutboundIssue", {{"state", "FAILED"}}},
                                {"customerName", "Ayşe Yılmaz"},
                                {"dropoffAddress", {{"fullText", "Caferağa Mahallesi, Moda Caddesi No: 125 Daire 7, Kadıköy"}}}});
    const Json manual = order("m1", 1, {{"collectionMethod", "POS"}, {"collectionAmountKurus", 12000}});
    // The owner sees the marketplaces: four of them and the automatic acceptance make a status
    // strip wider than a phone.
    Json session = FakeCloud::session();
    // The role decides whether the marketplaces are visible, so the changed session is signed in
    // before the workspace is made.
    session["user"]["restaurantStaffRole"] = "OWNER";
    cloud.signIn(session);
    Json connections = Json::array();
    for (const auto& [id, provider] : {std::pair {"c-ys", "YEMEKSEPETI"}, std::pair {"c-gy", "GETIR_YEMEK"}, std::pair {"c-ue", "UBER_EATS"},
                                       std::pair {"c-my", "MIGROS_YEMEK"}}) {
        connections.push_back(
            {{"id", id}, {"provider", provider}, {"displayName", "Köfte Evi Kadıköy Moda"}, {"status", "ACTIVE"}, {"storeOpen", true}});
    }
    cloud.onJson("GET", "/integrations/restaurants/rest-1/connections", wrap(connections));
    setActive(Json::array({pending, manual}));
    makeWorkspace();
    ASSERT_TRUE(workspace->selfDeliveryOffered());
    // The connections come with the lookups, which the refresh starts but does not wait for.
    ASSERT_TRUE(waitUntil([&] { return workspace->connections().size() == 4u; }));

    // Several widgets may share a key while an old one waits for deletion, hence the search for a
    // visible one. A missing widget ends this lambda but not the test.
    const auto checkWhole = [&](const QStringList& keys, const char* where) {
        for (const QString& key : keys) {
            QWidget* widget = nullptr;
            for (QWidget* candidate : view->findChildren<QWidget*>(key)) {
                if (candidate->isVisible())
                    widget = candidate;
            }
            ASSERT_NE(widget, nullptr) << where << ": " << key.toStdString();
            EXPECT_EQ(clipperOf(widget, view.get()), nullptr)
                << where << ": " << key.toStdString() << " is cut off by " << describe(clipperOf(widget, view.get())).toStdString();
        }
    };
    // Writes pictures for a person to look at. Nothing is compared with them, and the result of
    // saving is ignored.
    const auto shot = [&](const char* name) {
        const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../ui-review"));
        QDir().mkpath(dir.path());
        view->grab().save(dir.filePath(QString::fromLatin1(name)));
    };

    // Built by hand and not with `makeView`, as the page has to have the phone's width from its
    // first show on.
    view = std::make_unique<features::orders::OrdersView>(*workspace, preferences, nullptr);
    view->resize(400, 800);
    view->show();
    // The last marketplace and a button of the pending card stand for the two things awaited: the
    // connections and the orders are both on screen.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("marketplace-c-my")) && shown(QStringLiteral("approve-p1")); }));
    flushEvents(); // laid out
    shot("orders-phone-400.png");
    checkWhole({QStringLiteral("approve-p1"), QStringLiteral("reject-p1"), QStringLiteral("source-p1"), QStringLiteral("source-m1"),
                QStringLiteral("marketplace-c-ys"), QStringLiteral("marketplace-c-gy"), QStringLiteral("marketplace-c-ue"),
                QStringLiteral("marketplace-c-my")},
               "phone");

    // A 1552 px window less the wide navigation rail: with the panel docked the columns overflow.
    view->resize(1312, 900);
    ASSERT_TRUE(waitUntil([&] { return !view->state().phone && shown(QStringLiteral("orders-board")); }));
    view->open(manual);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-panel")) != nullptr; }));
    flushEvents(); // laid out beside the panel
    ASSERT_NE(find(QStringLiteral("order-panel")), nullptr);
    shot("orders-board-1552-panel.png");
    checkWhole({QStringLiteral("approve-p1"), QStringLiteral("reject-p1"), QStringLiteral("source-p1"), QStringLiteral("self-delivery-m1")},
               "beside the panel");
    auto* own = find<ui::AppButton>(QStringLiteral("self-delivery-m1"));
    ASSERT_NE(own, nullptr);
    // `clipperOf` finds a widget cut off by its parents but not one squeezed by its layout.
    // Comparing with the size hint covers that second case.
    EXPECT_GE(own->width(), own->sizeHint().width()) << "\"KG\" is shown whole";
}

// A column holding more cards than it shows scrolls, and its scroll bar takes room of its own:
// on the page of a 1024 px window (and of the narrowest window before the phone layout) every
// card's buttons stay whole beside the bar, never under it.
TEST_F(OrderBoardTest, AColumnThatScrollsKeepsItsCardsWholeBesideItsScrollBar)
{
    // Eight pending cards are more than a height of 700 can show, so the column gets its scroll
    // bar. Odd numbers have four minutes more or so to decide, even ones are past their deadline
    // and carry the longer text.
    Json active = Json::array();
    for (int i = 0; i < 8; ++i) {
        // Half of them past their deadline: "Süre doldu · Trendyol Go iptal edebilir".
        active.push_back(order("p" + std::to_string(i), 1,
                               {{"source", i % 2 ? "YEMEKSEPETI" : "UBER_EATS"},
                                {"marketplaceDecision", "PENDING"},
                                {"marketplaceStoreName", "Trendyol Go Kadıköy"},
                                {"marketplaceDecisionDeadlineAt", i % 2 ? "2025-03-05T09:04:00Z" : "2025-03-05T08:00:00Z"},
                                {"customerName", "İsmail Çelik"}}));
    }
    setActive(active);
    makeWorkspace();
    makeView();
    for (const int width : {952, 784}) {
        SCOPED_TRACE(std::to_string(width));
        view->resize(width, 700);
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("reject-p0")) != nullptr; }));
        flushEvents();
        // Climbs from a button to the nearest scroll area around it, which is the one of its
        // column and not the board's.
        auto* scroll = shown(QStringLiteral("reject-p0"))->parentWidget();
        while (scroll && !qobject_cast<QScrollArea*>(scroll))
            scroll = scroll->parentWidget();
        ASSERT_NE(scroll, nullptr);
        // Without a visible bar the rest would prove nothing, since it is the bar that takes width
        // from the cards.
        ASSERT_TRUE(static_cast<QScrollArea*>(scroll)->verticalScrollBar()->isVisible()) << "the column scrolls";
        for (int i = 0; i < 8; ++i) {
            for (const QString& key :
                 {QStringLiteral("approve-p%1").arg(i), QStringLiteral("reject-p%1").arg(i), QStringLiteral("order-p%1").arg(i)}) {
                QWidget* button = find(key);
                ASSERT_NE(button, nullptr) << key.toStdString();
                EXPECT_EQ(clipperOf(button, view.get()), nullptr)
                    << key.toStdString() << " is cut off by " << describe(clipperOf(button, view.get())).toStdString();
            }
            auto* reject = find(QStringLiteral("reject-p%1").arg(i));
            // A button may lie inside its card and still be too narrow for its text, so its width
            // is compared with what it asks for.
            EXPECT_GE(reject->width(), reject->sizeHint().width()) << "\"Reddet\" is shown whole";
        }
    }
}

// Runs a step that the cloud refuses. While it runs the tapped button stays in place but disabled;
// afterwards the message appears and the button can be used again.
TEST_F(OrderBoardTest, OrderDetailKeepsTheTappedButtonWhileBusyAndShowsTheFailure)
{
    Json ready = order("c1", 5);
    setActive(Json::array({ready}));
    cloud.onJson("GET", "/orders/c1", wrap(ready));
    cloud.onJson("GET", "/orders/c1/customer-summary", wrap({{"orderId", "c1"}}));
    // The held answer is a refusal with status 422, so opening the gate later makes the step fail.
    auto gate = holdReadyStep("c1", 422, false);
    makeWorkspace();
    features::orders::OrderDialog dialog(*workspace, nullptr, ready);
    // The dialog's first load is over once its customer summary is in.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/c1") == 1 && !dialog.busy() && dialog.summary().has_value(); }));
    QPointer<ui::AppButton> button = dialog.findChild<ui::AppButton*>(QStringLiteral("order-detail-ready"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    QPointer<QWidget> close = dialog.findChild<QWidget*>(QStringLiteral("order-detail-close"));
    ASSERT_TRUE(close);

    // While the write runs, the very same button stays, disabled, and the header shows the busy mark.
    button->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.busy(); }));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    // The close button gives its place to the busy mark, so the dialog offers no way out through
    // it while the write runs. The dialog is not shown as a window, hence `isVisibleTo`.
    EXPECT_FALSE(close->isVisibleTo(&dialog));
    auto* busyMark = dialog.findChild<QWidget*>(QStringLiteral("order-detail-busy"));
    ASSERT_NE(busyMark, nullptr);
    EXPECT_TRUE(busyMark->isVisibleTo(&dialog));
    gate->open();

    ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
    EXPECT_EQ(dialog.error(), std::optional<QString>(QStringLiteral("Sipariş güncellenemedi.")));
    ASSERT_TRUE(waitUntil([&] { return shownIn(&dialog, QStringLiteral("order-detail-error")) != nullptr; }));
    QWidget* banner = nullptr;
    // Looks for the visible one among all widgets with this key, because replaced content may
    // still exist until the event loop deletes it. The same goes for the button below.
    for (auto* candidate : dialog.findChildren<QWidget*>(QStringLiteral("order-detail-error"))) {
        if (candidate->isVisibleTo(&dialog)) {
            banner = candidate;
        }
    }
    EXPECT_NE(banner, nullptr);
    ui::AppButton* shownReady = nullptr;
    for (auto* candidate : dialog.findChildren<ui::AppButton*>(QStringLiteral("order-detail-ready"))) {
        if (candidate->isVisibleTo(&dialog)) {
            shownReady = candidate;
        }
    }
    ASSERT_NE(shownReady, nullptr);
    EXPECT_TRUE(shownReady->isEnabled());
    // The refused step is not sent again by itself.
    EXPECT_EQ(cloud.count("POST", "/orders/c1/prepared"), 1);
}

// Goes through the three outcomes of blocking a number: declined in the confirmation, accepted by
// the cloud, and refused by it. The request carries the order's id and never the phone number.
TEST_F(OrderBoardTest, BlockingAnOrderSitePhoneAsksFirstAndSendsOnlyTheOrderId)
{
    const std::string blockPath = "/restaurants/rest-1/order-site/blocked-phones";
    Json siteOrder = order("s1", 2, {{"source", "ORDER_SITE"}, {"customerPhone", "+905551112233"}});
    setActive(Json::array({siteOrder}));
    cloud.onJson("GET", "/orders/s1", wrap(siteOrder));
    cloud.onJson("GET", "/orders/s1/customer-summary", wrap({{"orderId", "s1"}}));
    std::atomic<int> blocks = 0;
    // The first request succeeds and the following ones are refused with 409, so the same button
    // can be used for both outcomes.
    cloud.on("POST", blockPath, [&blocks](const RecordedRequest&) {
        if (++blocks == 1)
            return FakeResponse::json(wrap({{"id", "b1"}}));
        return FakeResponse::json({{"statusCode", 409}, {"code", "ALREADY_BLOCKED"}, {"message", "Bu numara zaten engelli."}}, 409);
    });
    makeWorkspace();
    // The dialog sits in a window with the application's toasts.
    AppWindow window(QSize(1200, 900));
    // Owned by the window through the layout that takes it in, hence no delete here.
    auto* shownDialog = new features::orders::OrderDialog(*workspace, nullptr, siteOrder);
    window.page->layout()->addWidget(shownDialog);
    window.settle();
    features::orders::OrderDialog& dialog = *shownDialog;
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/s1") == 1 && !dialog.busy() && dialog.summary().has_value(); }));
    // Looks the button up at each use, as the dialog may have built its content anew after a step.
    const auto blockButton = [&dialog] { return qobject_cast<ui::AppButton*>(shownIn(&dialog, QStringLiteral("order-block-phone"))); };
    ASSERT_NE(blockButton(), nullptr);
    EXPECT_EQ(blockButton()->label(), QStringLiteral("Numarayı engelle"));

    // Declined: nothing is sent and nothing is shown.
    dialogs.confirmAnswer = false;
    blockButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialogs.confirms.size() == 1 && !dialog.busy(); }));
    // A reference into the recorded confirmations. It is good until the next click records another
    // one, so its use ends before that.
    const ui::ConfirmRequest& asked = dialogs.confirms[0];
    EXPECT_EQ(asked.title, QStringLiteral("Numarayı engelle"));
    EXPECT_EQ(asked.body,
              QString::fromUtf8("Bu numara Sipariş Sitesi\u2019nden sipariş veremez. Ayarlar \u203a Sipariş Sitesi\u2019nden kaldırabilirsiniz."));
    EXPECT_EQ(asked.action, QStringLiteral("Engelle"));
    EXPECT_TRUE(asked.danger);
    // Gives a request or a toast time to appear, as the checks that follow are about things that
    // must not happen.
    window.settle();
    EXPECT_EQ(cloud.count("POST", blockPath), 0);
    EXPECT_EQ(dialog.error(), std::nullopt);
    EXPECT_TRUE(window.toastTexts().isEmpty()) << "a declined block says nothing";

    // Agreed: one block with the order's id alone, under an idempotency key.
    dialogs.confirmAnswer = true;
    ASSERT_TRUE(blockButton()->isEnabled());
    blockButton()->click();
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", blockPath) == 1 && !dialog.busy(); }));
    const auto sent = cloud.requests("POST", blockPath);
    EXPECT_EQ(sent[0].body, R"({"orderId":"s1"})");
    EXPECT_FALSE(sent[0].header("Idempotency-Key").empty());
    // The second click asked again; having declined once is not remembered.
    EXPECT_EQ(dialogs.confirms.size(), 2u);
    EXPECT_EQ(dialog.error(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return window.toastTexts() == QStringList {QStringLiteral("Numara engellendi")}; }));

    // A refusal reaches the dialog, which shows the cloud's text.
    blockButton()->click();
    // Also confirmed first, as `confirmAnswer` is still true. This time the cloud answers with
    // 409.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", blockPath) == 2 && !dialog.busy(); }));
    EXPECT_EQ(dialog.error(), std::optional<QString>(QStringLiteral("Bu numara zaten engelli.")));
    EXPECT_TRUE(waitUntil([&] { return shownIn(&dialog, QStringLiteral("order-detail-error")) != nullptr; }));
}

// The counterpart to the test above: an order from a marketplace has no such button. It is looked
// for with `findChild`, which would find a hidden one too, so the button must not exist at all.
TEST_F(OrderBoardTest, OnlyAnOrderSiteOrderOffersToBlockItsPhone)
{
    Json marketplace = order("y1", 1, {{"source", "YEMEKSEPETI"}});
    setActive(Json::array({marketplace}));
    cloud.onJson("GET", "/orders/y1", wrap(marketplace));
    cloud.onJson("GET", "/orders/y1/customer-summary", wrap({{"orderId", "y1"}}));
    makeWorkspace();
    features::orders::OrderDialog dialog(*workspace, nullptr, marketplace);
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/y1") == 1 && !dialog.busy() && dialog.summary().has_value(); }));
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("order-block-phone")), nullptr);
}

namespace {

/// The scroll area of a board column's cards.
QScrollArea* columnScroll(QWidget* column)
{
    // A null column gives null, so the result of `find` can be passed on unchecked and the caller
    // needs a single check.
    return column ? column->findChild<QScrollArea*>() : nullptr;
}

} // namespace

// The board takes a change in place: the columns, the cards that stay, the scroll positions and
// the keyboard focus survive it; a column that changes its shape is made again alone.
TEST_F(OrderBoardTest, ABoardChangeKeepsItsWidgetsScrollPositionsAndFocus)
{
    const Json ready = {{"preparedAt", "2025-03-05T08:58:00Z"}};
    const Json pending = {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}};
    // Two preparing, one pending, then thirty ready orders. The positions matter: index 0 is
    // changed later, and everything from index 3 on is cut off.
    Json list = Json::array({order("c0"), order("c1"), order("p0", 1, pending)});
    for (int i = 0; i < 30; ++i)
        list.push_back(order("r" + std::to_string(i), 1, ready));
    setActive(list);
    makeWorkspace();
    makeView();
    // A widget gets the keyboard focus just in an active window, so the focus checks need this
    // first.
    view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return view->isActiveWindow(); }));
    QPointer<QWidget> board = find(QStringLiteral("orders-board"));
    ASSERT_TRUE(board);
    const QStringList ids {QStringLiteral("PENDING"), QStringLiteral("PREPARING"), QStringLiteral("READY"), QStringLiteral("TRANSIT")};
    // Guarded pointers, so a column made again shows up as null or as a different address.
    std::map<QString, QPointer<QWidget>> columns;
    for (const auto& id : ids)
        columns[id] = find(QStringLiteral("column-") + id);
    QScrollArea* readyScroll = columnScroll(columns[QStringLiteral("READY")]);
    ASSERT_NE(readyScroll, nullptr);
    // The range must reach beyond 300, otherwise the value set next would be clamped and the later
    // comparison with 300 would fail for the wrong reason.
    ASSERT_GT(readyScroll->verticalScrollBar()->maximum(), 300);
    readyScroll->verticalScrollBar()->setValue(300);
    std::vector<QPointer<QWidget>> readyCards;
    for (int i = 0; i < 30; ++i)
        readyCards.emplace_back(find(QStringLiteral("order-r%1").arg(i)));
    QPointer<QWidget> keptCard = find(QStringLiteral("order-c1"));
    QPointer<QWidget> focused = find(QStringLiteral("ready-c1"));
    ASSERT_TRUE(focused);
    focused->setFocus();
    ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }));

    // Compares everything that has to survive a step: the board, the columns not named in
    // `madeAgain`, the ready cards, the card of c1, the scroll position and the focus. The set
    // names the columns that are allowed to be new.
    const auto expectKept = [&](const std::set<QString>& madeAgain, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(find(QStringLiteral("orders-board")), board.data());
        for (const auto& id : ids) {
            if (!madeAgain.count(id)) {
                EXPECT_EQ(find(QStringLiteral("column-") + id), columns[id].data()) << id.toStdString();
            }
        }
        for (std::size_t i = 0; i < readyCards.size(); ++i)
            EXPECT_EQ(find(QStringLiteral("order-r%1").arg(i)), readyCards[i].data()) << i;
        EXPECT_EQ(find(QStringLiteral("order-c1")), keptCard.data());
        EXPECT_EQ(columnScroll(find(QStringLiteral("column-READY"))), readyScroll);
        EXPECT_EQ(readyScroll->verticalScrollBar()->value(), 300);
        ASSERT_TRUE(focused);
        EXPECT_TRUE(focused->hasFocus());
    };

    // A changed order and a new one in other columns.
    list[0] = order("c0", 2, {{"orderAmountKurus", 34500}});
    // Appended at the end, index 33, after the thirty ready orders.
    list.push_back(order("p1", 1, pending));
    setActive(list);
    refreshOrders();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-p1")) != nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Neither a changed card nor an added one justifies a new column, so the set is empty here.
    expectKept({}, "cards changed and came");
    EXPECT_EQ(countOf(QStringLiteral("PENDING")), 2);

    // A column collapsed and one filled: those two are made again, the others stay.
    view->state().toggleColumn(QStringLiteral("PENDING"));
    ASSERT_TRUE(waitUntil([&] {
        // An open column has the same key, so the width is what shows that the strip has taken its
        // place.
        QWidget* strip = shown(QStringLiteral("column-PENDING"));
        return strip && strip->width() == features::orders::OrdersView::kCollapsedWidth;
    }));
    // Cutting from index 3 removes the thirty ready orders and p1 behind them. The same ready
    // orders are appended again unchanged, so in effect just p1 is gone and their cards must stay.
    list.erase(list.begin() + 3, list.end()); // the ready orders stay, the last pending goes
    for (int i = 0; i < 30; ++i)
        list.push_back(order("r" + std::to_string(i), 1, ready));
    Json transit = order("t0", 1, {{"status", "PICKED_UP"}, {"pickedUpAt", "2025-03-05T08:59:00Z"}});
    list.push_back(transit);
    setActive(list);
    refreshOrders();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-t0")) != nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // PENDING turned into a strip and TRANSIT went from empty to filled. Both change their shape,
    // while the ready column keeps its scroll position beside them.
    expectKept({QStringLiteral("PENDING"), QStringLiteral("TRANSIT")}, "a column collapsed and one filled");
    EXPECT_EQ(find(QStringLiteral("column-PENDING"))->width(), features::orders::OrdersView::kCollapsedWidth);
    EXPECT_NE(find(QStringLiteral("column-TRANSIT"))->findChild<QWidget*>(QStringLiteral("order-t0")), nullptr);
    // The old transit column must be gone and not merely hidden behind the new one.
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("column-TRANSIT")).size(), 1);
}

// The history filters read whole at the common window widths: every choice fits its box.
TEST_F(OrderBoardTest, HistoryFiltersShowTheirChoicesWhole)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    makeView();
    view->state().setView(false);
    // The two widths are tried on the same page, so the second also covers a page that became
    // narrower.
    for (const int width : {1366, 1024}) {
        view->resize(width, 700);
        ASSERT_TRUE(waitUntil([&] { return find<QComboBox>(QStringLiteral("history-status")) != nullptr; }));
        flushEvents(5);
        for (const QString& key : {QStringLiteral("history-status"), QStringLiteral("history-source")}) {
            auto* box = find<QComboBox>(key);
            ASSERT_NE(box, nullptr) << key.toStdString();
            // Asks the style for the part of the box that holds the text. The box's own width
            // would be too generous, as the frame and the arrow take some of it.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            // All choices are measured and not just the current one, because any of them can be
            // selected and then has to fit.
            for (int i = 0; i < box->count(); ++i) {
                EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(i)))
                    << key.toStdString() << " at " << width << " px: " << box->itemText(i).toStdString();
            }
        }
        EXPECT_EQ(find<QComboBox>(QStringLiteral("history-status"))->currentText(), QStringLiteral("Tüm sonuçlar"));
    }
}

// The history's drop-downs stand captionless in the controls row: a screen reader still hears
// what each one filters ("Sonuç", "Kaynak") and the choice as its value, never a bare value.
TEST_F(OrderBoardTest, HistoryFiltersAreNamedForAScreenReaderByWhatTheyFilter)
{
    setActive(Json::array({order("c0")}));
    makeWorkspace();
    makeView();
    view->resize(1366, 700);
    view->state().setView(false);
    ASSERT_TRUE(waitUntil([&] { return find<QComboBox>(QStringLiteral("history-source")) != nullptr; }));
    flushEvents(5);
    // The key of the control, what it filters, and its present choice. The last two have to reach
    // the screen reader separately, as name and as value.
    const struct {
        const char* key;
        const char* name;
        const char* value;
    } filters[] = {{"history-status", "Sonuç", "Tüm sonuçlar"}, {"history-source", "Kaynak", "Tüm kaynaklar"}};
    for (const auto& filter : filters) {
        const QString key = QString::fromLatin1(filter.key);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(find<QComboBox>(key));
        ASSERT_NE(box, nullptr) << filter.key;
        EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8(filter.name)) << filter.key;
        EXPECT_EQ(box->text(QAccessible::Value), QString::fromUtf8(filter.value)) << filter.key;
        // The general check covers the whole page; filtering by the key keeps this test to the two
        // drop-downs.
        const QStringList problems = testing_support::accessibleProblems(view.get()).filter(key);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// The list takes a change in place: the tabs, the filters, the table, its scroll position and
// the keyboard focus survive a realtime change and a change of tab.
TEST_F(OrderBoardTest, AListChangeKeepsItsWidgetsScrollPositionAndFocus)
{
    // Two active orders and a history of 25, of which the first page shows ten. Both feed the list
    // view: the active ones give the count on a tab, the history gives the rows.
    setActive(Json::array({order("c0"), order("c1")}));
    setHistory([](const RecordedRequest& request) { return FakeResponse::json(history(request, 25)); });
    makeWorkspace();
    makeView();
    // Low enough that ten rows do not fit, so the table can scroll.
    view->resize(1400, 560);
    view->activateWindow();
    view->state().setView(false);
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    ASSERT_TRUE(waitUntil([&] {
        auto* shownTable = find<ui::DataTableLite>(QStringLiteral("orders-list"));
        return shownTable && shownTable->rowCount() == 10;
    }));
    QPointer<ui::DataTableLite> table = find<ui::DataTableLite>(QStringLiteral("orders-list"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 10);
    QScrollBar* bar = table->list()->verticalScrollBar();
    // The scroll range follows the rows once their posted layout has run: a loaded machine runs it later.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    // Read back and not assumed, so the later comparison uses the position the bar really took.
    const int scrolled = bar->value();
    const QStringList keys {QStringLiteral("filter-ALL"),    QStringLiteral("filter-PREPARING"), QStringLiteral("filter-FINISHED"),
                            QStringLiteral("history-dates"), QStringLiteral("history-status"),   QStringLiteral("history-source")};
    std::map<QString, QPointer<QWidget>> controls;
    for (const auto& key : keys) {
        controls[key] = find(key);
        ASSERT_TRUE(controls[key]) << key.toStdString();
    }
    auto* status = find<QComboBox>(QStringLiteral("history-status")); // the key names the drop-down
    ASSERT_NE(status, nullptr);
    // The focus is placed on a control that would lose it if the row of filters were built again.
    status->setFocus();
    ASSERT_TRUE(waitUntil([&] { return status->hasFocus(); }));
    ASSERT_TRUE(status->hasFocus());
    // The number on the tab comes from the active orders c0 and c1, not from the 25 of the
    // history.
    EXPECT_EQ(find<ui::ChoiceChip>(QStringLiteral("filter-PREPARING"))->countText(), std::optional<QString>(QStringLiteral("2")));

    // Called after each step once the deletions have been delivered; then a replaced control or a
    // second table would show.
    const auto expectKept = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const auto& key : keys)
            EXPECT_EQ(find(key), controls[key].data()) << key.toStdString();
        EXPECT_EQ(view->findChildren<ui::DataTableLite*>().size(), 1);
        EXPECT_EQ(find<ui::DataTableLite>(QStringLiteral("orders-list")), table.data());
        EXPECT_TRUE(status->hasFocus());
    };

    // A realtime change: a new active order counts on its tab, in the table standing on screen.
    setActive(Json::array({order("c0", 2, {{"orderAmountKurus", 34500}}), order("c1"), order("c2")}));
    refreshOrders();
    ASSERT_TRUE(waitUntil(
        [&] { return find<ui::ChoiceChip>(QStringLiteral("filter-PREPARING"))->countText() == std::optional<QString>(QStringLiteral("3")); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectKept("a realtime change");
    // The reload ran while the table was scrolled to its end, and it must not throw the reader
    // back to the top.
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(find<ui::ChoiceChip>(QStringLiteral("filter-PREPARING"))->countText(), std::optional<QString>(QStringLiteral("3")));

    // Another tab: the same tabs show it selected.
    find<ui::ChoiceChip>(QStringLiteral("filter-PREPARING"))->click();
    ASSERT_TRUE(waitUntil([&] { return view->state().filter == QLatin1String("PREPARING") && !view->state().loading; }));
    // The tab lists the active orders c0, c1 and c2. The scroll position is not compared after
    // this step, as three rows have another range than ten.
    ASSERT_TRUE(waitUntil([&] { return table->rowCount() == 3; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectKept("another tab");
    EXPECT_TRUE(find<ui::ChoiceChip>(QStringLiteral("filter-PREPARING"))->isSelected());
    EXPECT_FALSE(find<ui::ChoiceChip>(QStringLiteral("filter-ALL"))->isSelected());
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_TRUE(find(QStringLiteral("history-clear"))->isVisibleTo(view.get())) << "a tab other than all is a filter to clear";
}

// A selection, a busy step or the connection changes how a card looks, not the card: the same
// cards take them in place.
TEST_F(OrderBoardTest, SelectionBusyStepsAndTheConnectionUpdateTheSameCards)
{
    // Takes the same three cards through a selection, a running step and a lost connection. These
    // belong to the page and not to the orders, so no order changes its version.
    const Json c0 = order("c0", 5);
    const Json c1 = order("c1", 5);
    const Json p0 = order("p0", 1, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}});
    setActive(Json::array({c0, c1, p0}));
    for (const std::string id : {"c0", "c1"}) {
        cloud.onJson("GET", "/orders/" + id, wrap(order(id, 5)));
        cloud.onJson("GET", "/orders/" + id + "/customer-summary", wrap({{"orderId", id}}));
    }
    // Keeps the step of c1 under way until the gate is opened, which leaves time to look at the
    // busy card.
    auto gate = holdReadyStep("c1");
    makeWorkspace();
    makeView();
    const QStringList ids {QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("p0")};
    std::map<QString, QPointer<features::orders::OrderCard>> cards;
    for (const auto& id : ids) {
        cards[id] = find<features::orders::OrderCard>(QStringLiteral("order-") + id);
        ASSERT_TRUE(cards[id]) << id.toStdString();
    }
    QPointer<ui::AppButton> ready = find<ui::AppButton>(QStringLiteral("ready-c1"));
    ASSERT_TRUE(ready);
    // Lets the posted updates run and then checks that each card is alive and is the one found
    // under its key, so neither a replacement nor a duplicate in front of it passes.
    const auto expectSameCards = [&](const char* step) {
        SCOPED_TRACE(step);
        flushEvents();
        for (const auto& id : ids) {
            EXPECT_TRUE(cards[id]) << id.toStdString();
            EXPECT_EQ(find<features::orders::OrderCard>(QStringLiteral("order-") + id), cards[id].data()) << id.toStdString();
        }
    };
    // Collects all selected cards, so a card that kept its mark after the selection moved on would
    // appear here as well.
    const auto selectedIds = [&] {
        QStringList out;
        for (const auto& id : ids)
            if (cards[id] && cards[id]->selected())
                out << id;
        return out;
    };

    // The selection moves from card to card; the panel shows the selected order.
    view->open(c0);
    expectSameCards("c0 selected");
    EXPECT_EQ(selectedIds(), QStringList {QStringLiteral("c0")});
    view->open(c1);
    expectSameCards("c1 selected");
    EXPECT_EQ(selectedIds(), QStringList {QStringLiteral("c1")});
    // Closing the detail also takes the mark off the card.
    view->state().closeSelected();
    expectSameCards("none selected");
    EXPECT_EQ(selectedIds(), QStringList {});

    // A step running on an order: the tapped button itself waits, and is ready again after.
    ready->click();
    ASSERT_TRUE(waitUntil([&] { return view->state().busyOrderIds.count(QStringLiteral("c1")) == 1; }));
    expectSameCards("c1 busy");
    ASSERT_TRUE(ready);
    ASSERT_TRUE(cards[QStringLiteral("c1")]);
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("ready-c1")), ready.data());
    EXPECT_TRUE(cards[QStringLiteral("c1")]->busy());
    // Loading and disabled are two properties: the first shows that this button is the one
    // waiting, the second keeps further clicks out.
    EXPECT_TRUE(ready->isLoading());
    EXPECT_FALSE(ready->isEnabled());
    // The busy state belongs to one order id, so the buttons of the other cards stay usable.
    EXPECT_TRUE(find<ui::AppButton>(QStringLiteral("ready-c0"))->isEnabled()) << "only the busy order waits";
    EXPECT_TRUE(find<ui::AppButton>(QStringLiteral("approve-p0"))->isEnabled());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return view->state().busyOrderIds.empty(); }));
    expectSameCards("c1 done");
    ASSERT_TRUE(ready);
    ASSERT_TRUE(cards[QStringLiteral("c1")]);
    EXPECT_FALSE(cards[QStringLiteral("c1")]->busy());
    EXPECT_FALSE(ready->isLoading());
    EXPECT_TRUE(ready->isEnabled());

    // Offline the cards offer no step, at once (going offline moves no data revision); online
    // again they do.
    cloud.onJson("GET", "/centers", wrap({{"message", "Yetkiniz yok."}}), 403);
    // The refusal of the centers registered above is what makes the refresh end offline, as the
    // next line makes sure.
    runTask(workspace->refresh());
    ASSERT_FALSE(workspace->online());
    expectSameCards("offline");
    for (const char* key : {"ready-c0", "ready-c1", "approve-p0", "reject-p0"})
        EXPECT_EQ(shown(QString::fromLatin1(key)), nullptr) << key;
    // Looking at an order needs no step, so cards can still be selected offline.
    view->open(c0);
    expectSameCards("offline, c0 selected");
    EXPECT_EQ(selectedIds(), QStringList {QStringLiteral("c0")});
    cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Kadıköy Takip"}, {"operationsSetupStatus", "COMPLETED"}}})));
    // With the centers answered again the refresh succeeds and the actions return. c0 remains
    // selected throughout.
    runTask(workspace->refresh());
    ASSERT_TRUE(workspace->online());
    expectSameCards("online again");
    for (const char* key : {"ready-c0", "ready-c1", "approve-p0", "reject-p0"})
        EXPECT_NE(shown(QString::fromLatin1(key)), nullptr) << key;
}

// Going offline and online again hides and shows a card's actions: the same buttons come back,
// not new ones.
TEST_F(OrderBoardTest, TheConnectionHidesAndShowsTheSameActionButtonsOfACard)
{
    const Json c0 = order("c0", 5);
    const Json p0 = order("p0", 1, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}});
    setActive(Json::array({c0, p0}));
    makeWorkspace();
    makeView();
    const QStringList keys {QStringLiteral("ready-c0"), QStringLiteral("approve-p0"), QStringLiteral("reject-p0")};
    // Guarded pointers to the buttons as shown at the start. They serve twice: to see that the
    // hidden buttons still exist, and to compare them with those shown later.
    std::map<QString, QPointer<QWidget>> buttons;
    for (const QString& key : keys) {
        buttons[key] = shown(key);
        ASSERT_TRUE(buttons[key]) << key.toStdString();
    }
    cloud.onJson("GET", "/centers", wrap({{"message", "Yetkiniz yok."}}), 403);
    runTask(workspace->refresh());
    ASSERT_FALSE(workspace->online());
    flushEvents();
    for (const QString& key : keys) {
        // Hidden and alive are checked together: `shown` gives null for a hidden button, while the
        // pointer is still set because the button was not deleted.
        EXPECT_EQ(shown(key), nullptr) << key.toStdString();
        EXPECT_TRUE(buttons[key]) << key.toStdString() << " is kept while hidden";
    }
    cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Kadıköy Takip"}, {"operationsSetupStatus", "COMPLETED"}}})));
    runTask(workspace->refresh());
    ASSERT_TRUE(workspace->online());
    flushEvents();
    // The same address as before going offline, which a newly made button would not have while the
    // old one is still alive.
    for (const QString& key : keys)
        EXPECT_EQ(shown(key), buttons[key].data()) << key.toStdString();
}

// Board cards at common widths, with and without the detail panel: the order code and the
// customer's name read whole; a long marketplace tag shortens first.
TEST_F(OrderBoardTest, CardsKeepTheCodeAndTheCustomersNameWholeAndShortenTheSourceTagFirst)
{
    const Json store = {{"source", "UBER_EATS"}, {"marketplaceStoreName", "Kadıköy Moda Caddesi Şubesi"}};
    // Builds an order from the store's fields and then sets what differs. The code replaces the
    // one `order` gives, and the customer is named by id, so the name has to be found in the
    // customers registered below.
    const auto marketplaceOrder = [&](const std::string& id, const std::string& status, const std::string& code, const std::string& customer) {
        Json o = order(id, 1, store);
        o["status"] = status;
        o["displayCode"] = code;
        o["customerId"] = customer;
        return o;
    };
    setActive(Json::array({marketplaceOrder("a1", "ACCEPTED", "TGO-1048576", "m1"), marketplaceOrder("a2", "PREPARED", "WEB-2048", "m2"),
                           marketplaceOrder("a3", "ACCEPTED", "TGO-1048577", "m3"), marketplaceOrder("a4", "PICKED_UP", "TGO-1048578", "m1")}));
    cloud.onJson("GET", "/restaurants/rest-1/customers",
                 wrap(Json::array({{{"id", "m1"}, {"restaurantId", "rest-1"}, {"fullName", "İsmail Karaosmanoğlu"}},
                                   {{"id", "m2"}, {"restaurantId", "rest-1"}, {"fullName", "Zeynep Ertuğrul"}},
                                   {{"id", "m3"}, {"restaurantId", "rest-1"}, {"fullName", "Mehmet Öztürk"}}})));
    // The detail and the summary of all four orders are served, although just a1 is opened later.
    for (const std::string id : {"a1", "a2", "a3", "a4"}) {
        cloud.onJson("GET", "/orders/" + id, wrap(order(id, 1, store)));
        cloud.onJson("GET", "/orders/" + id + "/customer-summary", wrap({{"orderId", id}}));
    }
    makeWorkspace();
    makeView();
    // Checks the four cards at the present width. The code and the name must not be shortened,
    // while the tag may be.
    const auto expectWhole = [&](const char* step) {
        flushEvents(5);
        for (const char* id : {"a1", "a2", "a3", "a4"}) {
            SCOPED_TRACE(std::string(step) + " " + id);
            auto* code = find<ui::ElidedLabel>(QStringLiteral("code-") + QString::fromLatin1(id));
            auto* customer = find<ui::ElidedLabel>(QStringLiteral("customer-") + QString::fromLatin1(id));
            ASSERT_TRUE(code && customer);
            if (!code->isVisible())
                continue; // a collapsed column
            // `shownText` is what is drawn after shortening, so it equals `text` just when nothing
            // was cut.
            EXPECT_EQ(code->shownText(), code->text());
            EXPECT_EQ(customer->shownText(), customer->text());
            auto* tag = find<QLabel>(QStringLiteral("source-") + QString::fromLatin1(id));
            ASSERT_NE(tag, nullptr);
            EXPECT_GE(tag->width(), tag->minimumSizeHint().width()) << "the tag shortens, down to its least width";
        }
    };
    for (const int width : {1366, 1146}) {
        view->resize(width, 800);
        expectWhole(width == 1366 ? "1366 px" : "1146 px (beside the rail)");
    }
    view->resize(1146, 800);
    // The panel takes its width from the board, which is the tightest case: the same 1146 pixels
    // now hold both.
    view->open(order("a1", 1, store));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-panel")) != nullptr; }));
    expectWhole("with the detail panel");
}

// The side panel shows the selected order: a newer copy of that order reaches the same detail in
// place; another order gets a panel of its own, and the one before goes at once.
TEST_F(OrderBoardTest, ThePanelFollowsItsOrderInPlaceAndChangesWithTheSelection)
{
    // Follows one detail through a change of its order and then a change of the selection. The
    // first has to keep the widgets, the second has to replace them.
    const Json c0 = order("c0", 1);
    const Json c1 = order("c1", 1);
    setActive(Json::array({c0, c1}));
    for (const std::string id : {"c0", "c1"}) {
        cloud.onJson("GET", "/orders/" + id, wrap(order(id, 1)));
        cloud.onJson("GET", "/orders/" + id + "/customer-summary", wrap({{"orderId", id}}));
    }
    makeWorkspace();
    makeView();
    view->open(c0);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-panel")) != nullptr; }));
    QPointer<QWidget> panel = shown(QStringLiteral("order-panel"));
    QPointer<features::orders::OrderDialog> detail = find<features::orders::OrderDialog>(QStringLiteral("detail-c0"));
    ASSERT_TRUE(detail);
    // Waits until the first load is complete, so that its late answer cannot be mistaken for the
    // effect of the refresh below.
    ASSERT_TRUE(waitUntil([&] { return detail->summary().has_value(); }));

    // A realtime change of the shown order.
    setActive(Json::array({order("c0", 2, {{"orderAmountKurus", 34500}}), c1}));
    refreshOrders();
    flushEvents();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(detail);
    EXPECT_EQ(shown(QStringLiteral("order-panel")), panel.data());
    EXPECT_EQ(view->findChildren<features::orders::OrderDialog*>().size(), 1);
    // The order held by the detail itself is compared, as the unchanged widget alone would not
    // prove that the new copy reached it.
    EXPECT_EQ(core::integerAt(detail->order(), "version"), 2);
    EXPECT_EQ(core::integerAt(detail->order(), "orderAmountKurus"), 34500);

    // Another order selected: a new panel, and the old one is gone from the screen at once.
    view->open(c1);
    // Checked before the event loop runs again. The old panel may still exist, but it must not
    // stand on screen beside the new one.
    EXPECT_FALSE(panel && panel->isVisible()) << "hidden before the event loop deletes it";
    // Now the deletions are carried out, after which both guarded pointers have to be null.
    flushEvents();
    EXPECT_FALSE(panel);
    EXPECT_FALSE(detail);
    ASSERT_NE(shown(QStringLiteral("order-panel")), nullptr);
    EXPECT_NE(find(QStringLiteral("detail-c1")), nullptr);
    EXPECT_EQ(view->findChildren<features::orders::OrderDialog*>().size(), 1);
}

// Beside the order panel of a wide window the list has about the room of a medium window: it
// takes the condensed columns there, so that the state and the amount are not cut or pushed out
// of sight, and the wide ones again when the panel closes.
TEST_F(OrderBoardTest, TheListBesideTheOrderPanelTakesTheColumnsThatFit)
{
    // The list's columns depend on the room the list has and not on the window's width. Opening
    // the panel takes room away and closing it gives the room back, while the window keeps its
    // size.
    const Json pending = order("p1", 1,
                               {{"source", "YEMEKSEPETI"},
                                {"marketplaceDecision", "PENDING"},
                                {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"},
                                {"orderAmountKurus", 25000}});
    const Json manual = order("c1", 1, {{"orderAmountKurus", 125000}});
    setActive(Json::array({pending, manual}));
    // The orders are copied into the handler, which may still be called on the cloud's thread when
    // this body has ended.
    setHistory([pending, manual](const RecordedRequest&) {
        return FakeResponse::json(wrap({{"items", Json::array({pending, manual})}, {"total", 2}, {"offset", 0}}));
    });
    for (const Json& o : {pending, manual}) {
        const std::string id = o["id"];
        cloud.onJson("GET", "/orders/" + id, wrap(o));
        cloud.onJson("GET", "/orders/" + id + "/customer-summary", wrap({{"orderId", id}}));
    }
    makeWorkspace();
    makeView();
    view->resize(1230, 740); // the page of a 1366 px window, beside the rail
    view->state().setView(false);
    ASSERT_TRUE(waitUntil([&] { return view->state().lastQuery.has_value() && !view->state().loading; }));
    // Gives the table with this key once it is visible and has both rows, and null until then, so
    // it can serve as the condition of a wait. A table that is hidden or still empty does not
    // count.
    const auto table = [&](const char* key) {
        flushEvents(5);
        auto* shownTable = qobject_cast<ui::DataTableLite*>(shown(QString::fromLatin1(key)));
        return shownTable && shownTable->rowCount() == 2 ? shownTable : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return table("orders-list") != nullptr; }));
    // The starting point: without the panel the wide columns fit the room, so a later change is
    // due to the panel.
    EXPECT_FALSE(table("orders-list")->scrollsSideways());

    view->open(manual);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-panel")) != nullptr && table("orders-list-condensed") != nullptr; }));
    auto* beside = table("orders-list-condensed");
    // `scrollsSideways` being false means that the narrowest width of the columns fits the table.
    // The message gives both numbers in case it does not.
    EXPECT_FALSE(beside->scrollsSideways()) << "narrowest " << beside->narrowestWidth() << " in " << beside->width();
    EXPECT_EQ(shown(QStringLiteral("orders-list")), nullptr);
    const int row = beside->rowOfKey(QStringLiteral("order-p1")).value_or(-1);
    ASSERT_GE(row, 0);
    // In the condensed form the amount stands in column 3; 25000 kuruş read as ₺250,00, uncut.
    EXPECT_EQ(beside->cellsOf(row)[3].text, QStringLiteral("₺250,00"));
    view->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-orders-list-beside-panel.png")));

    // Closes the panel through its own button, as a user would, and not through the state.
    testing_support::pressIn(view.get(), QStringLiteral("order-detail-close"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-panel")) == nullptr && table("orders-list") != nullptr; }));
}

// Every card offers the same few controls: a screen reader hears each with its order's code, so
// that sixteen "Onayla" are told apart.
TEST_F(OrderBoardTest, CardControlsCarryTheirOrdersCode)
{
    // Two orders with the same controls are needed: with a single card, a name without the code
    // would still be unique.
    const auto pending = [](const std::string& id) {
        return order(id, 1,
                     {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}, {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"}});
    };
    setActive(Json::array({pending("p1"), pending("p2"), order("c1"), order("c2")}));
    makeWorkspace();
    makeView();
    flushEvents(5);
    // Each name is the button's label, a colon and the order's code, which the helper `order`
    // forms from the id: p1 becomes #K-p1.
    const std::pair<const char*, const char*> expected[] = {
        {"approve-p1", "Onayla: #K-p1"}, {"reject-p1", "Reddet: #K-p1"}, {"approve-p2", "Onayla: #K-p2"},
        {"reject-p2", "Reddet: #K-p2"},  {"ready-c1", "Hazır: #K-c1"},   {"ready-c2", "Hazır: #K-c2"},
    };
    for (const auto& [key, name] : expected) {
        QWidget* control = shown(QString::fromLatin1(key));
        ASSERT_NE(control, nullptr) << key;
        // Asks Qt's accessibility layer, so the name is checked as a screen reader would receive
        // it and not as the widget's label, which stays short on the card.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr) << key;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(name)) << key;
    }
}
