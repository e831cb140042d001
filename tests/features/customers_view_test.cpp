// The customers page in a phone-sized window (its compact layout: search row, count, cards, the
// customer's own page) and the row menu of touch-density themes on wide windows.

#include "board_fixture.h"

#include "features/customers/customers_view.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"

#include "ui/ui_fixture.h"
#include "support/utf8.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

using namespace board_testing;

namespace {

// Stands in for the shell so that a test can see which customers the page asked a courier for. The
// other operations do nothing, so reaching one of them leaves no trace in `called`.
class RecordingShell final : public ui::ShellOperations {
public:
    void navigate(int) override { }
    // A call that names no customer is recorded as an empty string, so it still adds an entry.
    // Comparing `called` with {"c1"} therefore checks both the number of calls and the id.
    void callCourier(std::optional<QString> customerId) override { called.push_back(customerId.value_or(QString())); }
    void openMessages(std::optional<QString>) override { }
    void openMarketplaceSettings(const QString&) override { }
    void logout() override { }
    QStringList called;
};

// The address list is taken by value and moved into the record. Left out, `defaultId` becomes a
// JSON null, which is a customer without a default address.
Json customer(const char* id, const char* name, const char* phone, Json addresses, Json defaultId = nullptr)
{
    return {{"id", id},
            {"restaurantId", "rest-1"},
            {"fullName", name},
            {"phone", phone},
            {"updatedAt", "2025-03-01T10:00:00.000Z"},
            {"defaultAddressId", defaultId},
            {"addresses", std::move(addresses)}};
}

Json address(const char* id, const char* label, const char* text, bool archived = false)
{
    // Both branches are made Json values before the choice. With a bare nullptr the expression
    // would become a null character pointer, not a JSON null.
    return {{"id", id}, {"label", label}, {"fullText", text}, {"archivedAt", archived ? Json("2025-01-01T00:00:00.000Z") : Json(nullptr)}};
}

/// The controls shown inside `area` that do not lie within the width of the area and its window.
QStringList cutControls(QWidget* area)
{
    QStringList cut;
    // Widgets at different depths have positions relative to different parents, so everything is
    // compared in global coordinates. Intersecting with the window also catches a control that
    // fits its area when the area itself runs past the window's edge.
    const QRect bounds = QRect(area->mapToGlobal(QPoint(0, 0)), area->size())
                             .intersected(QRect(area->window()->mapToGlobal(QPoint(0, 0)), area->window()->size()));
    for (QWidget* widget : area->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(area) || widget->width() == 0)
            continue;
        // Labels and plain containers are passed over; buttons, cards and the search field are
        // what a user has to reach.
        if (!qobject_cast<ui::AppButton*>(widget) && !qobject_cast<ui::PhoneListTile*>(widget) && !qobject_cast<ui::AppSearchField*>(widget))
            continue;
        const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        // Only the left and right edges count, so a card further down a scrolled list is not
        // reported. QRect::right() is left + width - 1 on both sides: a control 390 wide at 0 ends
        // at 389 and fits an area 390 wide. An unnamed control adds an empty string, which still
        // makes the result differ from an empty list.
        if (rect.left() < bounds.left() || rect.right() > bounds.right())
            cut.append(widget->objectName());
    }
    return cut;
}

// Puts the customers page in a real window over the fake cloud. SetUp() fills the served list,
// open() builds workspace, window and view in that order, and the helpers then act on the page and
// read back what it shows. Tests find customers by position in `customers`: 0 is c1, 1 is c2 and 2
// is c3.
class CustomersPageTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        customers = Json::array({customer("c1", "Ayşe Yılmaz", "0532 111 22 33",
                                          Json::array({address("a1", "Ev", "Moda Caddesi No: 12"), address("a2", "İş", "Bahariye Caddesi No: 34"),
                                                       address("a3", "Eski", "Eski adres", true)}),
                                          "a1"),
                                 customer("c2", "Mehmet Demir", "0533 444 55 66", Json::array()),
                                 customer("c3", "Zeynep Kaya", "0535 777 88 99", Json::array({address("a4", "Ev", "Caferağa")}))});
        // The handler reads the member when a request comes in, so a list put there by reload() is
        // served without registering the route again. Both sides take the mutex, so an answer
        // holds the old list or the new one and never a half-moved one.
        cloud.on("GET", "/restaurants/rest-1/customers", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(customers));
        });
    }

    void TearDown() override
    {
        // The view in this window was built on the workspace and the preferences, so the window
        // goes before the base fixture takes its own state down. After this `view` dangles. The
        // theme is put back because one test switches to touch density.
        window.reset();
        uitest::ensureTheme(false);
        BoardFixture::TearDown();
    }

    void open(QSize size)
    {
        makeWorkspace();
        window = std::make_unique<uitest::Window>(size);
        // The shell is in place before the view is made. `shell` is a member of the fixture, so it
        // is still there when TearDown() destroys the window.
        new ui::ShellScope(window->page, &shell);
        view = new features::customers::CustomersView(*workspace, preferences);
        // Adding the view to the layout makes the page its parent, so the fixture keeps a plain
        // pointer and must not delete it.
        window->page->layout()->addWidget(view);
        window->settle();
    }

    template <typename T = QWidget>
    T* shown(const QString& key) const
    {
        return window->shown<T>(key);
    }

    QStringList shownCards() const
    {
        QStringList names;
        // Tiles that are hidden are skipped, so the result is the same whether a filter hides a
        // card or deletes it. The names come in the order of the object tree, and the tests
        // compare that order too.
        for (auto* tile : window->root->findChildren<ui::PhoneListTile*>()) {
            if (tile->isVisibleTo(window->root.get()))
                names.append(tile->accessibleName() + q(" | ") + tile->accessibleDescription());
        }
        return names;
    }

    void search(const QString& text)
    {
        auto* field = shown<ui::AppSearchField>(QStringLiteral("customers-search"));
        // A failed ASSERT leaves this helper but not the test that called it, so the caller goes
        // on with its own checks.
        ASSERT_NE(field, nullptr);
        // As a user types: the field reports edits, not texts set by the program.
        QLineEdit* line = field->lineEdit();
        line->setFocus();
        line->selectAll();
        // The old text is removed as an edit of its own. Going from "ayş" to "0535" the field is
        // empty for a moment, and an empty `text` ends here, since there is nothing left to
        // insert.
        line->del();
        if (!text.isEmpty())
            line->insert(text);
        window->settle();
    }

    void reload(Json list)
    {
        {
            // The lock is held for the swap alone. The request handler needs the same mutex, so
            // keeping it during the refresh below would leave the refresh waiting for an answer
            // that cannot be given.
            std::lock_guard lock(mutex);
            customers = std::move(list);
        }
        runTask(workspace->refresh());
        window->settle();
    }

    Json customers;
    RecordingShell shell;
    std::unique_ptr<uitest::Window> window;
    features::customers::CustomersView* view = nullptr;
};

} // namespace

TEST_F(CustomersPageTest, OnAPhoneTheCustomersAreCardsThatTheSearchFilters)
{
    open({390, 844});
    ASSERT_TRUE(view->compactLayout());
    QWidget* column = shown(QStringLiteral("customers-phone"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(shown(QStringLiteral("customers-table")), nullptr) << "one layout at a time";
    EXPECT_NE(shown(QStringLiteral("customers-phone-list")), nullptr);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("customers-phone-count"))->text(), q("3 kayıtlı müşteri"));
    EXPECT_EQ(shown<ui::AppButton>(QStringLiteral("customer-add"))->label(), q("Ekle"));
    // Archived addresses are not counted: c1 has three, a3 is archived, and the card says "2
    // adres". A customer with none gets words instead of a zero.
    EXPECT_EQ(shownCards(), (QStringList {q("Ayşe Yılmaz | 0532 111 22 33 · 2 adres"), q("Mehmet Demir | 0533 444 55 66 · Adres yok"),
                                          q("Zeynep Kaya | 0535 777 88 99 · 1 adres")}));
    EXPECT_EQ(cutControls(column), QStringList());

    struct Case {
        const char* query;
        QStringList cards;
        const char* empty;
    };
    // The queries run one after another on the same field, so the last, empty one also shows that
    // clearing a search that found nobody brings the whole list back.
    for (const Case& c :
         {Case {"ayş", {q("Ayşe Yılmaz | 0532 111 22 33 · 2 adres")}, nullptr}, Case {"0535", {q("Zeynep Kaya | 0535 777 88 99 · 1 adres")}, nullptr},
          Case {"yok böyle", {}, "Müşteri bulunamadı."}, Case {"", {}, nullptr}}) {
        search(q(c.query));
        if (*c.query)
            EXPECT_EQ(shownCards(), c.cards) << c.query;
        else
            EXPECT_EQ(shownCards().size(), 3) << "an empty query lists everyone";
        // A missing empty state and a null `c.empty` both turn into an empty string, so one
        // comparison covers the queries that must show the message and those that must not.
        auto* empty = shown<ui::EmptyState>(QStringLiteral("customers-empty"));
        EXPECT_EQ(empty ? empty->title() : QString(), c.empty ? q(c.empty) : QString()) << c.query;
        EXPECT_EQ(shown<QLabel>(QStringLiteral("customers-phone-count"))->text(), q("3 kayıtlı müşteri")) << "the count stays the total";
    }

    // Widening the window brings the table back with the same query; narrowing brings the cards.
    search(q("mehmet"));
    window->root->resize(1280, 844);
    window->settle();
    EXPECT_FALSE(view->compactLayout());
    EXPECT_EQ(shown(QStringLiteral("customers-phone")), nullptr);
    ASSERT_NE(shown(QStringLiteral("customers-table")), nullptr);
    // Mehmet is second in the served list, so row 0 means that the table is filtered by the query
    // typed in the phone layout.
    EXPECT_EQ(view->table()->rowOfKey(q("customer-c2")), std::optional<int>(0));
    EXPECT_EQ(shown<ui::AppSearchField>(QStringLiteral("customers-search"))->text(), q("mehmet"));
    window->root->resize(390, 844);
    window->settle();
    EXPECT_TRUE(view->compactLayout());
    EXPECT_EQ(shownCards(), QStringList {q("Mehmet Demir | 0533 444 55 66 · Adres yok")});
}

// The cards are kept by customer: a search that keeps a customer keeps its card, and a reload
// that renames a customer updates the texts of the same card instead of making the list again.
TEST_F(CustomersPageTest, OnAPhoneTheSearchAndAReloadKeepTheCardsOfTheCustomersStillListed)
{
    open({390, 844});
    ASSERT_TRUE(view->compactLayout());
    // A QPointer turns null when its widget is destroyed. Had the list been made again, the old
    // pointer would be null and differ from the new card, even if the new card were allocated at
    // the same address.
    const auto card = [this](const char* id) { return QPointer<ui::PhoneListTile>(shown<ui::PhoneListTile>(QStringLiteral("customer-") + q(id))); };
    const QPointer<ui::PhoneListTile> ayse = card("c1");
    ASSERT_FALSE(ayse.isNull());
    // QApplication::focusWidget() reports a widget only while a window of the program is active,
    // and the focus check below depends on it.
    window->root->activateWindow();

    search(q("ayş"));
    EXPECT_EQ(shownCards(), QStringList {q("Ayşe Yılmaz | 0532 111 22 33 · 2 adres")});
    EXPECT_EQ(card("c1"), ayse) << "the card the search keeps is the same card";
    // Filtering must leave the focus in the line edit, or the user's next letter would go
    // elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), shown<ui::AppSearchField>(QStringLiteral("customers-search"))->lineEdit());
    search(QString());
    EXPECT_EQ(card("c1"), ayse);

    const QPointer<ui::PhoneListTile> mehmet = card("c2");
    ASSERT_FALSE(mehmet.isNull());
    Json changed = customers;
    changed[1]["fullName"] = "Mehmet Demirci";
    reload(changed);
    // This stops the test on failure because the next line reads through `mehmet`, which would be
    // null if the card had been replaced.
    ASSERT_EQ(card("c2"), mehmet) << "a renamed customer keeps its card";
    EXPECT_EQ(mehmet->title(), q("Mehmet Demirci"));
    EXPECT_EQ(shownCards(), (QStringList {q("Ayşe Yılmaz | 0532 111 22 33 · 2 adres"), q("Mehmet Demirci | 0533 444 55 66 · Adres yok"),
                                          q("Zeynep Kaya | 0535 777 88 99 · 1 adres")}));
    EXPECT_EQ(card("c1"), ayse);
}

TEST_F(CustomersPageTest, ACardOpensTheCustomersPageWhoseButtonClosesItThenCallsTheCourier)
{
    open({390, 844});
    uitest::click(shown(QStringLiteral("customer-c1")));
    window->settle();
    // Depth 1 is the customers page alone; the card puts the customer's own page on top of it.
    ASSERT_EQ(window->navigator->depth(), 2);
    QWidget* page = shown(QStringLiteral("customer-page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shown<ui::ElidedLabel>(QStringLiteral("phone-page-title"))->text(), q("Ayşe Yılmaz"));
    EXPECT_NE(shown(QStringLiteral("customer-edit")), nullptr);
    EXPECT_TRUE(shown(QStringLiteral("customer-edit"))->isEnabled());
    // The customer's body: its addresses, archived included; no panel header or panel buttons.
    for (const char* key : {"customer-address-a1", "customer-address-a2", "customer-address-a3", "customer-address-add"})
        EXPECT_NE(shown(q(key)), nullptr) << key;
    EXPECT_EQ(shown(QStringLiteral("customer-panel-call")), nullptr);
    EXPECT_EQ(cutControls(page), QStringList());

    auto* call = shown<ui::AppButton>(QStringLiteral("customer-call-courier"));
    ASSERT_NE(call, nullptr);
    // Half the page's width is a loose bound that tells a stretched button from one sized to its
    // text without depending on margins.
    EXPECT_GT(call->width(), page->width() / 2) << "a full-width button";
    uitest::click(call);
    // The call is waited for, so it may arrive after the click has returned. The depth is read
    // once the call is recorded, which shows that the page had closed by then.
    ASSERT_TRUE(waitUntil([&] { return !shell.called.isEmpty(); }));
    EXPECT_EQ(shell.called, QStringList {q("c1")});
    EXPECT_EQ(window->navigator->depth(), 1) << "the page closed first";
}

TEST_F(CustomersPageTest, TheCustomersPageFollowsTheWorkspaceUntilTheCustomerIsGone)
{
    open({390, 844});
    uitest::click(shown(QStringLiteral("customer-c3")));
    window->settle();
    ASSERT_NE(shown(QStringLiteral("customer-address-a4")), nullptr);

    Json changed = customers;
    changed[2]["addresses"].push_back(address("a5", "Yazlık", "Bodrum"));
    reload(changed);
    EXPECT_NE(shown(QStringLiteral("customer-address-a5")), nullptr) << "the page redraws with the workspace";

    // This drops c3 while its page is still open. The page stays, with an empty state and a
    // general title, and without the courier button, as there is no customer left to call for.
    reload(Json::array({customers[0], customers[1]}));
    auto* empty = shown<ui::EmptyState>(QStringLiteral("customer-page-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), q("Müşteri bulunamadı."));
    EXPECT_EQ(shown<ui::ElidedLabel>(QStringLiteral("phone-page-title"))->text(), q("Müşteri"));
    EXPECT_EQ(shown(QStringLiteral("customer-call-courier")), nullptr);
}

TEST_F(CustomersPageTest, OnTouchDensityEveryRowEndsInAMenuOfItsActions)
{
    // The steps of open() are repeated here because the touch theme has to be set between making
    // the window and making the view.
    makeWorkspace();
    window = std::make_unique<uitest::Window>(QSize(1280, 844));
    uitest::ensureTheme(true); // the window puts the desktop theme in force
    new ui::ShellScope(window->page, &shell);
    view = new features::customers::CustomersView(*workspace, preferences);
    window->page->layout()->addWidget(view);
    window->settle();
    ASSERT_FALSE(view->compactLayout());
    auto* menuButton = shown<ui::RowMenuButton>(QStringLiteral("row-menu-c2"));
    ASSERT_NE(menuButton, nullptr);
    // The menu is held in a QPointer because it may be deleted once an action has run; the check
    // before close() relies on that.
    const QPointer<QMenu> menu = menuButton->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    // A disabled action would carry a suffix, so the comparison below checks names, order and that
    // both entries can be used.
    for (QAction* action : menu->actions())
        entries.append(action->objectName() + (action->isEnabled() ? q("") : q(" (kapalı)")));
    EXPECT_EQ(entries, (QStringList {q("row-call-c2-action"), q("row-edit-c2-action")}));
    menu->actions().at(0)->trigger();
    window->settle();
    EXPECT_EQ(shell.called, QStringList {q("c2")});
    if (menu)
        menu->close();
}

// The page reads the customers and the online flag: a reload that brings new orders, unread
// counts and connections does not draw it again; one that brings another customer list does.
TEST_F(CustomersPageTest, ThePageIsDrawnAgainForItsCustomersAndNotForOtherRecords)
{
    open({1280, 800});
    // Requests still running from the opening could redraw the page later, so the count is taken
    // after they have ended.
    waitUntilQuiet(*cloud.client);
    window->settle();
    ASSERT_EQ(view->table()->rowCount(), 3);
    const int redraws = view->redraws();

    setActive(Json::array({order("o1")}));
    cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", 2}}));
    cloud.onJson("GET", "/integrations/restaurants/rest-1/connections", wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}}})));
    // The workspace is refreshed directly, since reload() is for a changed customer list and here
    // that list must stay equal.
    runTask(workspace->refresh());
    waitUntilQuiet(*cloud.client);
    window->settle();
    // These three checks prove that the new records arrived. Without them an unchanged redraw
    // count would also pass for a refresh that brought nothing.
    ASSERT_EQ(workspace->orders().size(), 1u);
    ASSERT_EQ(workspace->unreadMessages(), 2);
    ASSERT_EQ(workspace->connections().size(), 1u);
    EXPECT_EQ(view->redraws(), redraws);

    Json fewer = customers;
    fewer.erase(1);
    reload(fewer);
    EXPECT_GT(view->redraws(), redraws);
    EXPECT_EQ(view->table()->rowCount(), 2);
}

// The detail of the chosen customer is kept while the customer stays chosen: a reload that
// changes the record shows it on the same widgets, keeps the cards of the addresses still there,
// drops the card of an address that went and makes one for a new address in its place.
TEST_F(CustomersPageTest, TheChosenCustomersDetailIsShownInPlaceAcrossReloads)
{
    open({1280, 800});
    view->select(q("c1"));
    window->settle();
    const QPointer<QWidget> panel = shown(QStringLiteral("customer-panel"));
    ASSERT_FALSE(panel.isNull());
    const auto card = [this](const char* id) { return QPointer<QWidget>(shown(QStringLiteral("customer-address-") + q(id))); };
    const QPointer<QWidget> home = card("a1");
    const QPointer<QWidget> work = card("a2");
    const QPointer<QWidget> archived = card("a3");
    ASSERT_FALSE(home.isNull());
    ASSERT_FALSE(work.isNull());
    ASSERT_FALSE(archived.isNull());
    // Reads the value afresh at each call. findChild() returns the first InfoLine it meets in the
    // panel, so the phone line has to stay ahead of any other.
    const auto phone = [&] { return panel->findChild<ui::InfoLine*>()->shownValue(); };
    EXPECT_EQ(phone(), q("0532 111 22 33"));

    Json changed = customers;
    changed[0]["phone"] = "0532 999 00 00";
    // One reload covers all the cases: a1 has a new text, a2 is gone, a6 is new and a3 is
    // unchanged. The expected order is a1, a6, a3.
    changed[0]["addresses"] = Json::array(
        {address("a1", "Ev", "Moda Caddesi No: 14"), address("a6", "Yazlık", "Bodrum"), address("a3", "Eski", "Eski adres", true)});
    reload(changed);

    ASSERT_EQ(shown(QStringLiteral("customer-panel")), panel.data()) << "the same customer's panel is kept";
    EXPECT_EQ(phone(), q("0532 999 00 00"));
    EXPECT_EQ(card("a1"), home);
    EXPECT_EQ(card("a3"), archived);
    // Either outcome is accepted, since a removed card may be hidden first and deleted later.
    EXPECT_TRUE(work.isNull() || !work->isVisibleTo(window->root.get())) << "the card of the address that went is gone";
    EXPECT_EQ(shown(QStringLiteral("customer-address-a2")), nullptr);
    const QPointer<QWidget> summer = card("a6");
    ASSERT_FALSE(summer.isNull());
    // y() is relative to the parent widget, so these comparisons hold as long as the address cards
    // share one parent.
    EXPECT_GT(summer->y(), home->y());
    EXPECT_LT(summer->y(), archived->y()) << "the new address takes its place in the list";
    QStringList texts;
    for (auto* label : home->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(q("Moda Caddesi No: 14"))) << texts.join(q(", ")).toStdString();

    // The address menu acts on the address as it is now; the archived one still offers a restore.
    auto* menuButton = shown<ui::RowMenuButton>(QStringLiteral("address-menu-a3"));
    ASSERT_NE(menuButton, nullptr);
    const QPointer<QMenu> menu = menuButton->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->objectName());
    EXPECT_EQ(entries, QStringList {q("address-action-RESTORE-a3-action")});
    if (menu)
        menu->close();

    view->select(q("c3"));
    window->settle();
    // If the old panel is already destroyed, data() is null and the panel now shown still differs
    // from it.
    EXPECT_NE(shown(QStringLiteral("customer-panel")), panel.data()) << "another customer gets its own panel";
    EXPECT_NE(shown(QStringLiteral("customer-address-a4")), nullptr);
}

// The customer's own page keeps its widgets across reloads and shows the record anew on them.
TEST_F(CustomersPageTest, TheCustomersPageShowsAReloadOnTheSameWidgets)
{
    open({390, 844});
    uitest::click(shown(QStringLiteral("customer-c1")));
    window->settle();
    const QPointer<ui::PhonePage> page = shown<ui::PhonePage>(QStringLiteral("phone-page"));
    ASSERT_FALSE(page.isNull());
    const QPointer<QWidget> home = shown(QStringLiteral("customer-address-a1"));
    const QPointer<QWidget> call = shown(QStringLiteral("customer-call-courier"));
    ASSERT_FALSE(home.isNull());
    ASSERT_FALSE(call.isNull());

    Json changed = customers;
    changed[0]["fullName"] = "Ayşe Yılmaz Kaya";
    // Position 1 is a2, so the reload renames the customer and removes an address at once, while
    // the page, the card of a1 and the courier button must survive.
    changed[0]["addresses"].erase(1);
    reload(changed);
    EXPECT_EQ(shown<ui::PhonePage>(QStringLiteral("phone-page")), page.data());
    EXPECT_EQ(shown<ui::ElidedLabel>(QStringLiteral("phone-page-title"))->text(), q("Ayşe Yılmaz Kaya"));
    EXPECT_EQ(shown(QStringLiteral("customer-address-a1")), home.data());
    EXPECT_EQ(shown(QStringLiteral("customer-address-a2")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("customer-call-courier")), call.data());
}
