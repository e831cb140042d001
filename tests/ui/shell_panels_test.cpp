/*
 * Exercises the building blocks of the shell without a full shell: scopes that hand rights and
 * shell operations down the widget tree, phone pages on a navigator, list cards, side panels,
 * centre names and logos, and scrolling above an on-screen keyboard. Tests that measure or
 * navigate place their widgets in uitest::Window and call settle() first. Pushing a page gives a
 * task that ends when the page closes, so it is kept and run after the pop. The keyboard inset and
 * the logo loader are shared by the whole process, and the tests that set them put them back.
 */
#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "ui/side_panel.h"
#include "ui/text.h"

#include "support/run_task.h"

#include <QLineEdit>
#include <QPainterPath>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

using namespace ui;
using core::RestaurantPermission;
using core::RestaurantStaffRole;
using core::StaffAccess;

namespace {

// The tests compare this object's address to see which shell a scope hands out, so the operations
// need no real effect.
struct RecordingShell final : ShellOperations {
    void navigate(int page) override { pages.push_back(page); }
    void callCourier(std::optional<QString>) override { }
    void openMessages(std::optional<QString>) override { }
    void openMarketplaceSettings(const QString&) override { }
    void logout() override { }
    std::vector<int> pages;
};

} // namespace

// Without a scope above the widget, of() falls back to an unknown role that may do nothing, so a
// view never gains rights by accident. maybeOf() lets a caller tell a missing scope from an empty
// one.
TEST(ShellScopes, MissingScopeGivesNoRights)
{
    QWidget loose;
    const StaffAccess access = StaffAccessScope::of(&loose);
    EXPECT_EQ(access.role(), RestaurantStaffRole::unknown);
    EXPECT_TRUE(access.permissions().isEmpty());
    EXPECT_FALSE(access.can(RestaurantPermission::settings));
    EXPECT_FALSE(access.hasPos());
    EXPECT_EQ(StaffAccessScope::maybeOf(&loose), std::nullopt);
    EXPECT_EQ(ShellScope::maybeOf(&loose), nullptr);
}

// The search goes upwards from the widget and stops at the first scope of the wanted type. From
// `deep` the page's kitchen role hides the shell's cashier role, while the shell operations, which
// the page does not override, are still found further up.
TEST(ShellScopes, ViewsBelowFindTheNearestScope)
{
    QWidget shell;
    RecordingShell operations;
    new ShellScope(&shell, &operations);
    new StaffAccessScope(&shell, StaffAccess(RestaurantStaffRole::cashier));
    auto* page = new QWidget(&shell);
    auto* deep = new QWidget(page);
    new StaffAccessScope(page, StaffAccess(RestaurantStaffRole::kitchen, {QStringLiteral("grill")}));
    EXPECT_EQ(StaffAccessScope::of(deep).role(), RestaurantStaffRole::kitchen);
    EXPECT_EQ(StaffAccessScope::of(&shell).role(), RestaurantStaffRole::cashier);
    EXPECT_EQ(ShellScope::maybeOf(deep), &operations);
}

TEST(ShellScopes, PushedPageCarriesTheScopesAndFollowsThem)
{
    uitest::Window window;
    RecordingShell operations;
    auto* shellView = new QWidget();
    window.page->layout()->addWidget(shellView);
    new ShellScope(shellView, &operations);
    auto* accessScope = new StaffAccessScope(shellView, StaffAccess(RestaurantStaffRole::waiter));
    auto* inside = new QWidget(shellView);

    auto* page = new QWidget();
    // The context is `inside`, which lies below both scopes; what is found from there is carried
    // over to the new page.
    auto task = pushPhonePage(inside, page, QStringLiteral("receipt-settings"));
    window.settle();
    ASSERT_EQ(window.navigator->depth(), 2);
    EXPECT_EQ(window.navigator->top()->name(), QStringLiteral("receipt-settings"));
    // The pushed page lies beside the shell's route, yet sees the same rights and shell.
    EXPECT_FALSE(shellView->isAncestorOf(page));
    EXPECT_EQ(StaffAccessScope::of(page).role(), RestaurantStaffRole::waiter);
    EXPECT_EQ(ShellScope::maybeOf(page), &operations);
    // The carried rights stay linked to their source: a role changed after the push reaches the
    // open page too, so it does not go on with the old rights.
    accessScope->setAccess(StaffAccess(RestaurantStaffRole::manager));
    EXPECT_EQ(StaffAccessScope::of(page).role(), RestaurantStaffRole::manager);
    // The value passed to maybePop becomes the task's result. A pop without a value, as for `bare`
    // below, ends the task with nullopt.
    window.navigator->maybePop(QVariant(5));
    EXPECT_EQ(testing_support::runTask(std::move(task), 2000), QVariant(5));

    // Pushed from a context without a shell: no scopes, and the page still works.
    auto* bare = new QWidget();
    auto bareTask = pushPhonePage(window.page, bare, QStringLiteral("bare"));
    window.settle();
    EXPECT_EQ(ShellScope::maybeOf(bare), nullptr);
    EXPECT_EQ(StaffAccessScope::of(bare).role(), RestaurantStaffRole::unknown);
    // With nothing to carry, the call returns the very widget it was given.
    EXPECT_EQ(carryShellScopes(window.page, bare), bare);
    window.navigator->maybePop();
    EXPECT_EQ(testing_support::runTask(std::move(bareTask), 2000), std::nullopt);
}

TEST(ShellScopes, DependantsHearOnlyOfRealChanges)
{
    QWidget host;
    auto* scope = new StaffAccessScope(&host, StaffAccess(RestaurantStaffRole::kitchen, {QStringLiteral("a"), QStringLiteral("b")}));
    int changes = 0;
    QObject::connect(scope, &CarriedScope::changed, [&] { ++changes; });
    // Equal access in a new object is compared by value and stays silent, so dependants have
    // nothing to redo.
    scope->setAccess(StaffAccess(RestaurantStaffRole::kitchen, {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(changes, 0);
    // The ids are compared in order: the same two, swapped, count as a change.
    scope->setAccess(StaffAccess(RestaurantStaffRole::kitchen, {QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(changes, 1);
    // From here one part changes at a time, first the third argument, then the role; each alone is
    // enough to announce a change.
    scope->setAccess(StaffAccess(RestaurantStaffRole::kitchen, {QStringLiteral("b"), QStringLiteral("a")}, {true, false}));
    EXPECT_EQ(changes, 2);
    scope->setAccess(StaffAccess(RestaurantStaffRole::owner, {QStringLiteral("b"), QStringLiteral("a")}, {true, false}));
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(sameIds({QStringLiteral("x")}, {QStringLiteral("x")}));
    // A list that merely begins like the other is still different, so the lengths must match as
    // well.
    EXPECT_FALSE(sameIds({QStringLiteral("x")}, {QStringLiteral("x"), QStringLiteral("y")}));

    RecordingShell a, b;
    auto* shell = new ShellScope(&host, &a);
    int shellChanges = 0;
    QObject::connect(shell, &CarriedScope::changed, [&] { ++shellChanges; });
    // Shells are compared by address: setting `a` again is silent, while `b` is announced although
    // it holds the same empty state.
    shell->setShell(&a);
    EXPECT_EQ(shellChanges, 0);
    shell->setShell(&b);
    EXPECT_EQ(shellChanges, 1);
}

TEST(Navigator, RouteThatRefusesStaysAndPhonePageBackButton)
{
    uitest::Window window({420, 760});
    // The layout follows the window's width: 420 px is a phone, 600 px is not. The window goes
    // back to 420 px before the page is pushed.
    EXPECT_TRUE(phoneLayout(window.page));
    window.root->resize(600, 760);
    EXPECT_FALSE(phoneLayout(window.page));
    window.root->resize(420, 760);

    bool mayLeave = false;
    PhonePage::Options options;
    options.title = QStringLiteral("Fiş ayarları");
    auto* page = new PhonePage(options);
    EXPECT_FALSE(page->showsSubtitle());
    auto task = pushPhonePage(window.page, page, QStringLiteral("receipt-settings"));
    window.settle();
    // The guard belongs to the top route, so it is set once the push has settled. It is asked at
    // each attempt and reads mayLeave by reference, so the same button is first refused and later
    // closes the page.
    window.navigator->top()->setCanPop([&] { return mayLeave; });
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(window.page->isVisible()); // the page below is covered
    uitest::click(window.find(QStringLiteral("phone-page-back")));
    window.settle();
    // The depth counts the window's own first page, so 2 means that the pushed page is still
    // there. Its task is still waiting as well.
    EXPECT_EQ(window.navigator->depth(), 2);
    mayLeave = true;
    uitest::click(window.find(QStringLiteral("phone-page-back")));
    EXPECT_EQ(testing_support::runTask(std::move(task), 2000), std::nullopt);
    window.settle();
    EXPECT_EQ(window.navigator->depth(), 1);
    EXPECT_TRUE(window.page->isVisible());
    EXPECT_FALSE(window.navigator->maybePop()); // the first route never closes this way
}

TEST(PhoneKit, CardRowsRoundOnlyTheEnds)
{
    uitest::ensureTheme();
    PhoneListCardRow first(true, false, nullptr), middle(false, false, nullptr), last(false, true, nullptr);
    for (auto* row : {&first, &middle, &last})
        row->resize(200, 56);
    // A corner is rounded when a point just inside the row's box falls outside its outline. In a
    // row of 200 by 56, {1, 1} is the top left corner, {1, 54} the bottom left and {198, 54} the
    // bottom right.
    auto rounded = [](const PhoneListCardRow& row, QPointF corner) { return !row.outline().contains(corner); };
    EXPECT_TRUE(rounded(first, {1, 1}));
    EXPECT_FALSE(rounded(first, {1, 54}));
    EXPECT_FALSE(rounded(middle, {1, 1}));
    EXPECT_FALSE(rounded(middle, {198, 54}));
    EXPECT_TRUE(rounded(last, {198, 54}));
    EXPECT_FALSE(rounded(last, {1, 1}));

    int taps = 0;
    PhoneListCard card({new PhoneListTile(QStringLiteral("A"), QStringLiteral("a"), [&] { ++taps; }),
                        new PhoneListTile(QStringLiteral("B"), QStringLiteral("b"), {})});
    // Dividers lie between tiles and not after the last one, so two tiles have one.
    EXPECT_EQ(card.findChildren<QWidget*>(QStringLiteral("phone-list-divider")).size(), 1);
    // This finds the first tile, "A", the one with a tap callback; "B" was given an empty one.
    auto* tile = card.findChild<PhoneListTile*>();
    card.resize(300, 130);
    card.show();
    uitest::click(tile);
    EXPECT_EQ(taps, 1);
    EXPECT_GE(tile->height(), 56);
}

TEST(SidePanels, WidthIsClampedRememberedAndNeverOverflows)
{
    QTemporaryDir dir;
    QSettings preferences(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    // The stored 900 is above the widest allowed width, so the panel starts at 520. Reading it
    // does not correct the store, which keeps 900 until a drag ends. The settings are declared
    // before the window so that they outlive the panel that points to them.
    preferences.setValue(QStringLiteral("customers.panel.width"), 900);
    SidePanel::Options options;
    options.preferences = &preferences;
    options.widthKey = QStringLiteral("customers.panel.width");
    options.floating = true;
    auto* panel = new SidePanel(options);
    EXPECT_EQ(panel->panelWidth(), 520);

    uitest::Window window({1000, 600});
    auto* layout = new PanelLayout(new QWidget(), panel);
    // Without margins the layout gets the window's whole width, so the widths below can be
    // compared with the window's exactly.
    window.page->layout()->setContentsMargins(0, 0, 0, 0);
    window.page->layout()->addWidget(layout);
    window.settle();
    EXPECT_EQ(panel->width(), 520);
    // A narrow window limits the shown width and not the chosen one: at 400 px the panel fills the
    // window, and at 1000 px it is back at 520.
    window.root->resize(400, 600);
    window.settle();
    EXPECT_EQ(panel->width(), 400);
    window.root->resize(1000, 600);
    window.settle();
    EXPECT_EQ(panel->width(), 520);

    // Dragging the handle to the right narrows it; the width is written when the drag ends.
    QWidget* handle = panel->handle();
    // From x = 3 to x = 63 the pointer moves 60 px, which leaves 520 - 60 = 460.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(3, 100));
    QTest::mouseMove(handle, QPoint(63, 100));
    EXPECT_EQ(preferences.value(QStringLiteral("customers.panel.width")).toInt(), 900);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(63, 100));
    window.settle();
    EXPECT_EQ(panel->panelWidth(), 460);
    EXPECT_EQ(panel->width(), 460);
    EXPECT_EQ(preferences.value(QStringLiteral("customers.panel.width")).toInt(), 460);
    // A negative distance widens the panel. 460 + 500 would be 960 and stops at 520; then 520 -
    // 1000 would be below zero and stops at 320.
    panel->dragBy(-500);
    EXPECT_EQ(panel->panelWidth(), 520);
    panel->dragBy(1000);
    EXPECT_EQ(panel->panelWidth(), 320);

    // Docked, the body takes what the panel and the gap leave.
    layout->setDocked(true);
    window.settle();
    EXPECT_EQ(layout->body()->width(), 1000 - 320);
}

TEST(SidePanels, EscapeClosesTheNewestFirst)
{
    // The list of open panels is shared by all of them, so this check also fails if an earlier
    // test left one open.
    EXPECT_FALSE(SidePanel::closeTop());
    std::vector<std::unique_ptr<SidePanel>> panels;
    std::vector<QString> closed;
    for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")}) {
        SidePanel::Options options;
        // The name is captured by value, because the loop variable is gone by the time closeTop()
        // runs the callback.
        options.onClose = [&, name] {
            // Noted before the erase, which destroys the panel being closed.
            closed.push_back(name);
            // The owner removes its panel; it leaves the list when its view goes.
            std::erase_if(panels, [&](const auto& p) { return p->objectName() == name; });
        };
        panels.push_back(std::make_unique<SidePanel>(options));
        // The callback finds its panel by this name; without it the panel would stay in the list
        // and the second closeTop() would meet it again.
        panels.back()->setObjectName(name);
    }
    EXPECT_TRUE(SidePanel::closeTop());
    EXPECT_TRUE(SidePanel::closeTop());
    EXPECT_FALSE(SidePanel::closeTop());
    EXPECT_EQ(closed, (std::vector<QString> {QStringLiteral("second"), QStringLiteral("first")}));

    PanelHeader header(QStringLiteral("Müşteri"), {}, [] {});
    EXPECT_NE(header.findChild<AppIconButton*>(QStringLiteral("panel-close")), nullptr);
    EXPECT_EQ(header.findChild<AppIconButton*>(QStringLiteral("panel-close"))->toolTip(), QStringLiteral("Kapat"));
}

TEST(CenterBrand, NamesInitialsAndLogoAddresses)
{
    // The empty object has no name, so the built-in default is shown, and its initials come from
    // that default.
    EXPECT_EQ(centerDisplayName(Json::object()), QStringLiteral("Takip merkezi"));
    EXPECT_EQ(centerInitials(centerDisplayName(Json::object())), QStringLiteral("TM"));
    // Inner runs of spaces and tabs shrink to one space and the ends are trimmed. A name of blanks
    // alone counts as missing and takes the caller's fallback.
    EXPECT_EQ(centerDisplayName(Json {{"name", "  Deniz \t  Kurye "}}), QStringLiteral("Deniz Kurye"));
    EXPECT_EQ(centerDisplayName(Json {{"name", "   "}}, QStringLiteral("Merkez")), QStringLiteral("Merkez"));
    // Common words such as "Kurye", "Merkezi" and "lojistik" are left out while another word
    // remains: "Hızlı Kurye Merkezi" gives H, but "Kurye Merkezi" has nothing else and gives KM.
    // Upper case follows Turkish rules, so i becomes İ and ı becomes I. A letter with a combining
    // accent stays one initial, and a blank name gives T.
    const std::pair<QString, QString> initials[] = {
        {QStringLiteral("Deniz Kurye"), QStringLiteral("D")},
        {QStringLiteral("Hızlı Kurye Merkezi"), QStringLiteral("H")},
        {QStringLiteral("Kurye Merkezi"), QStringLiteral("KM")},
        {QStringLiteral("ada lojistik"), QStringLiteral("A")},
        {QStringLiteral("ilk ışık"), QStringLiteral("İI")},
        {QStringLiteral("   "), QStringLiteral("T")},
        {QString(), QStringLiteral("T")},
        {QStringLiteral("e\u0301lan Yol"), QStringLiteral("E\u0301Y")},
    };
    for (const auto& [name, expected] : initials)
        EXPECT_EQ(centerInitials(name), expected) << name.toStdString();

    const QString base = QStringLiteral("https://api.example.test/v1");
    const QString id24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
    struct Case {
        QString base;
        Json value;
        std::optional<QString> url;
    };
    // The value must be a string that, once trimmed, is exactly /center-logos/ and an id of the
    // expected length. A query, another folder, a full address, dot segments, a number or null
    // give no address. The base may end in a slash, but one under /v2 or without a version is
    // refused, even with a good path.
    const Case cases[] = {
        {base, Json("/center-logos/" + id24.toStdString()), QStringLiteral("https://api.example.test/v1/center-logos/") + id24},
        {base + QStringLiteral("/"), Json(" /center-logos/" + id24.toStdString() + " "),
         QStringLiteral("https://api.example.test/v1/center-logos/") + id24},
        {base, Json("/center-logos/abc"), std::nullopt},
        {base, Json("/center-logos/" + id24.toStdString() + "?x=1"), std::nullopt},
        {base, Json("/avatars/" + id24.toStdString()), std::nullopt},
        {base, Json("https://evil.test/center-logos/" + id24.toStdString()), std::nullopt},
        {base, Json("/center-logos/../../" + id24.toStdString()), std::nullopt},
        {base, Json(42), std::nullopt},
        {base, Json(), std::nullopt},
        {QStringLiteral("https://api.example.test/v2"), Json("/center-logos/" + id24.toStdString()), std::nullopt},
        {QStringLiteral("https://api.example.test"), Json("/center-logos/" + id24.toStdString()), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centerLogoUrl(c.base, c.value), c.url) << c.base.toStdString() << " " << c.value.dump();
}

TEST(CenterBrand, LogoShowsInitialsUntilTheImageArrives)
{
    uitest::ensureTheme();
    // Loaded logos are kept beyond a single widget; an entry left by an earlier test would make
    // the request counts below wrong.
    clearCenterLogoCache();
    QStringList requested;
    bool failing = false;
    // The outer lambda is no coroutine itself: it notes the request at once and passes `failing`
    // by value to an inner coroutine without captures. The outcome is thus fixed at the time of
    // the request, and the coroutine does not depend on the lambda's lifetime.
    setCenterLogoLoader([&](QUrl url, int width) -> QCoro::Task<QImage> {
        requested << url.toString() + QStringLiteral(" @") + QString::number(width);
        return [](bool fail) -> QCoro::Task<QImage> {
            if (fail)
                throw std::runtime_error("404");
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            co_return image;
        }(failing);
    });
    const Json center = {{"name", "Ada Lojistik"}, {"logoUrl", "/center-logos/abcdefghijklmnopqrstuvwx"}};
    failing = true;
    CenterLogo broken(center, QStringLiteral("https://api.example.test/v1"), 30);
    // Gives the failed load a chance to be handled; the exception must end there and leave the
    // initials in place.
    QApplication::processEvents();
    EXPECT_FALSE(broken.showsImage());
    EXPECT_EQ(broken.initials(), QStringLiteral("A"));
    EXPECT_EQ(broken.accessibleName(), QStringLiteral("Ada Lojistik logosu"));
    failing = false;
    // The failure was not remembered: the same address is asked for again and now succeeds, which
    // makes this the second request.
    CenterLogo logo(center, QStringLiteral("https://api.example.test/v1"), 30);
    EXPECT_TRUE(testing_support::waitUntil([&] { return logo.showsImage(); }, 2000));
    EXPECT_EQ(requested.last(), QStringLiteral("https://api.example.test/v1/center-logos/abcdefghijklmnopqrstuvwx @51"));
    // A logo already loaded shows at once.
    CenterLogo cached(center, QStringLiteral("https://api.example.test/v1"), 22);
    // This logo has size 22 instead of 30 and still reuses the loaded image, so the request count
    // stays at 2.
    EXPECT_TRUE(cached.showsImage());
    EXPECT_EQ(requested.size(), 2);
    // Outside the API's own path no image is ever asked for.
    CenterLogo other(center, QStringLiteral("https://api.example.test/v2"), 30);
    EXPECT_EQ(requested.size(), 2);
    // The loader refers to `requested` and `failing`, locals of this test, so it must be removed
    // before they go out of scope.
    setCenterLogoLoader({});
}

TEST(KeyboardSafeScroll, RevealsTheFocusedFieldAboveTheKeyboard)
{
    uitest::Window window({420, 400});
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    std::vector<QLineEdit*> fields;
    for (int i = 0; i < 20; ++i) {
        auto* field = new QLineEdit();
        // Twenty fields of 40 px without spacing make at least 800 px of content in a 400 px
        // window, so there is always something to scroll.
        field->setFixedHeight(40);
        column->addWidget(field);
        fields.push_back(field);
    }
    auto* scroll = new KeyboardSafeScroll(content, {}, 208);
    window.page->layout()->setContentsMargins(0, 0, 0, 0);
    window.page->layout()->addWidget(scroll);
    auto* outside = new QLineEdit();
    window.page->layout()->addWidget(outside);
    window.settle();
    QScrollBar* bar = scroll->verticalScrollBar();
    const int viewHeight = scroll->viewport()->height();

    // Keyboard closed: the field's bottom edge meets the view's bottom edge, no clearance.
    fields[12]->setFocus();
    window.settle();
    const QRect closedField(fields[12]->mapTo(scroll->viewport(), QPoint()), fields[12]->size());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the - 1.
    EXPECT_EQ(closedField.bottom(), viewHeight - 1);
    const int afterClosed = bar->value();
    fields[2]->setFocus(); // above the visible part: no scroll
    window.settle();
    EXPECT_EQ(bar->value(), afterClosed);
    outside->setFocus(); // a focus change outside the view does not scroll it
    window.settle();
    EXPECT_EQ(bar->value(), afterClosed);

    // Keyboard open: 208 px stay below the field, but its top never leaves the view.
    KeyboardMetrics::instance().setInset(300);
    window.settle();
    // The space asked for at construction counts now that the keyboard is open; with it closed the
    // value is 0, as the end of the test shows.
    EXPECT_EQ(scroll->bottomSpace(), 208);
    fields[10]->setFocus();
    window.settle(6);
    const QRect openField(fields[10]->mapTo(scroll->viewport(), QPoint()), fields[10]->size());
    // bottom() + 1 is the first row below the field, and the 208 px of clearance reach from there
    // to the view's edge.
    EXPECT_EQ(openField.bottom() + 1 + 208, viewHeight);
    // A field whose clearance cannot fit stops with its top at the view's top edge.
    auto* tall = fields[14];
    // The field is 50 px shorter than the view, so with 208 px below it the two exceed the view by
    // 158 px. The top edge wins and the clearance gives way.
    tall->setFixedHeight(viewHeight - 50);
    window.settle();
    tall->setFocus();
    window.settle(6);
    EXPECT_EQ(tall->mapTo(scroll->viewport(), QPoint()).y(), 0);
    // The metrics are one shared instance, so the inset is taken back here; otherwise later tests
    // would start with an open keyboard.
    KeyboardMetrics::instance().setInset(-1);
    window.settle();
    EXPECT_EQ(scroll->bottomSpace(), 0);
    EXPECT_FALSE(keyboardOpen(scroll));
}

TEST(KeyboardSafeScroll, TabBarInsetAndClearanceDoNotAdd)
{
    uitest::ensureTheme();
    TabBarInset inset(true);
    auto* scroll = new KeyboardSafeScroll(new QWidget(), {}, 16);
    inset.setChild(scroll);
    // The larger of the two spaces counts, not their sum: 92 for the tab bar beats the clearance
    // of 16, so opening the keyboard changes nothing.
    EXPECT_EQ(scroll->bottomSpace(), 92);
    KeyboardMetrics::instance().setInset(250);
    EXPECT_EQ(scroll->bottomSpace(), 92);
    auto* big = new KeyboardSafeScroll(new QWidget(), {}, 208);
    inset.setChild(big);
    // The keyboard is still open when `big` takes the place of `scroll`. Its 208 px now exceed the
    // tab bar's 92, and the result is 208, not 300.
    EXPECT_EQ(big->bottomSpace(), 208);
    KeyboardMetrics::instance().setInset(-1);
}
