// The connection banners, the read-only gate and the hub-required stand-in.

#include "kit_support.h"
#include "pos/widgets/pos_banners.h"
#include "ui/buttons.h"
#include "ui/shell_scopes.h"
#include "widgets/pos_scopes.h"

#include "support/fake_pos_connection.h"

#include <gtest/gtest.h>

using kit_test::q;
using namespace pos::client;
using namespace pos::kit;
using testing_support::FakePosConnection;
using ui::StatusTone;

namespace {

// One connection state with its flags and the lines expected from it. The keys are compared in
// full and in order, while text, tone and action are compared for the first line alone.
struct BannerCase {
    const char* name;
    PosConnectionState state;
    bool hosted, online;
    qint64 pending;
    bool clock, push, canManage, withSetup;
    std::vector<const char*> keys;
    const char* firstText; // nullptr: no banner
    StatusTone firstTone;
    const char* firstAction; // nullptr: none
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of BannerCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const BannerCase& c, std::ostream* os)
{
    *os << c.name;
}

class BannerLines : public testing::TestWithParam<BannerCase> { };

TEST_P(BannerLines, ByStateAndFlags)
{
    const BannerCase& c = GetParam();
    FakePosConnection view;
    view.value = c.state;
    view.hosted = c.hosted;
    view.online = c.online;
    view.pending = c.pending;
    view.clock = c.clock;
    view.push = c.push;
    // Counts the calls of the setup action; retries are counted by the fake connection, so the two
    // can be added up further down.
    int setups = 0;
    // An empty function stands for a screen that offers no setup. The type is written out on both
    // sides because a conditional expression needs one common type.
    const auto lines = posBannerLines(view, c.canManage, c.withSetup ? std::function<void()>([&] { ++setups; }) : std::function<void()>());
    // An ASSERT, not an EXPECT: the loop and the reads of the first line below would run past the
    // end of a shorter list.
    ASSERT_EQ(lines.size(), qsizetype(c.keys.size()));
    for (std::size_t i = 0; i < c.keys.size(); ++i)
        EXPECT_EQ(lines[qsizetype(i)].key, q(c.keys[i]));
    // Cases without a banner end here, since there is no first line to read.
    if (!c.firstText)
        return;
    EXPECT_EQ(lines[0].text, q(c.firstText));
    EXPECT_EQ(lines[0].tone, c.firstTone);
    if (c.firstAction) {
        ASSERT_TRUE(lines[0].actionLabel.has_value());
        EXPECT_EQ(*lines[0].actionLabel, q(c.firstAction));
        ASSERT_TRUE(lines[0].onAction);
        lines[0].onAction();
        // An action is either a retry or a setup, so the sum must be 1: it shows that the action
        // ran once and did not trigger the other one as well.
        EXPECT_EQ(view.retries + setups, 1);
    } else {
        // A line counts as having no action when its label or its handler is missing; a label
        // alone is not treated as a failure.
        EXPECT_FALSE(lines[0].actionLabel.has_value() && lines[0].onAction);
    }
}

using S = PosConnectionState;
// The cases pin how flags combine. Offline with both flags set gives three lines, the connection
// first, then push, then the clock. Without internet the pending count goes into the text, as in
// "Bekleyen işlem: 3", and hosted changes the wording. Setup offers its action when the right and
// the callback are both there. With notApplicable even the clock and push flags give no line,
// while discovering still shows the clock.
INSTANTIATE_TEST_SUITE_P(
    Connection, BannerLines,
    testing::Values(BannerCase {"hostedReadOnly",
                                S::cloudReadOnly,
                                true,
                                true,
                                0,
                                false,
                                false,
                                false,
                                false,
                                {"pos-banner-cloud-read-only"},
                                "Bulut ana bilgisayara ulaşılamıyor. Salon ekranları yalnız görüntüleme modunda; değişiklik yapılamaz.",
                                StatusTone::warning,
                                "Yeniden dene"},
                    BannerCase {"localReadOnly",
                                S::cloudReadOnly,
                                false,
                                true,
                                0,
                                false,
                                false,
                                false,
                                false,
                                {"pos-banner-cloud-read-only"},
                                "Ana bilgisayara bağlanılamıyor. Salon ekranları yalnız görüntüleme modunda; değişiklik yapılamaz.",
                                StatusTone::warning,
                                "Yeniden dene"},
                    BannerCase {"offlinePushClock",
                                S::offline,
                                false,
                                false,
                                0,
                                true,
                                true,
                                false,
                                false,
                                {"pos-banner-offline", "pos-banner-push-blocked", "pos-banner-clock"},
                                "Bağlantı yok. Ana bilgisayara ve internete ulaşılamıyor.",
                                StatusTone::danger,
                                "Yeniden dene"},
                    BannerCase {"hostedOffline",
                                S::offline,
                                true,
                                false,
                                0,
                                false,
                                false,
                                false,
                                false,
                                {"pos-banner-offline"},
                                "İnternet bağlantısı yok. Salon ekranları bulut ana bilgisayarla çalışır; internet gelince açılır.",
                                StatusTone::danger,
                                "Yeniden dene"},
                    BannerCase {"hubWithoutInternet",
                                S::hub,
                                false,
                                false,
                                3,
                                false,
                                false,
                                false,
                                false,
                                {"pos-banner-no-internet"},
                                "İnternet yok; restoran çalışmaya devam ediyor. Bekleyen işlem: 3",
                                StatusTone::warning,
                                nullptr},
                    BannerCase {"hostedSyncDelayed",
                                S::hub,
                                true,
                                false,
                                5,
                                false,
                                false,
                                false,
                                false,
                                {"pos-banner-no-internet"},
                                "Bulut senkronu gecikiyor; salon çalışmaya devam ediyor. Bekleyen işlem: 5",
                                StatusTone::warning,
                                nullptr},
                    BannerCase {"hubOnline", S::hub, false, true, 0, false, false, false, false, {}, nullptr, StatusTone::neutral, nullptr},
                    BannerCase {"setupWithoutRight",
                                S::setupRequired,
                                false,
                                true,
                                0,
                                false,
                                false,
                                false,
                                true,
                                {"pos-banner-setup"},
                                "Ana bilgisayar kurulmamış; restoran yetkilinize haber verin.",
                                StatusTone::warning,
                                nullptr},
                    BannerCase {"setupRightNoAction",
                                S::setupRequired,
                                false,
                                true,
                                0,
                                false,
                                false,
                                true,
                                false,
                                {"pos-banner-setup"},
                                "Bu restoranın ana bilgisayarı henüz kurulmadı. Salon ekranları ana bilgisayar kurulunca çalışır.",
                                StatusTone::warning,
                                nullptr},
                    BannerCase {"setupRightAndAction",
                                S::setupRequired,
                                false,
                                true,
                                0,
                                false,
                                false,
                                true,
                                true,
                                {"pos-banner-setup"},
                                "Bu restoranın ana bilgisayarı henüz kurulmadı. Salon ekranları ana bilgisayar kurulunca çalışır.",
                                StatusTone::warning,
                                "Ana bilgisayarı kur"},
                    BannerCase {"pairing",
                                S::pairingRequired,
                                false,
                                true,
                                0,
                                false,
                                false,
                                false,
                                false,
                                {"pos-banner-pairing"},
                                "Bu cihaz ana bilgisayarla eşleştiriliyor.",
                                StatusTone::info,
                                nullptr},
                    BannerCase {
                        "notApplicableClock", S::notApplicable, false, true, 0, true, true, false, false, {}, nullptr, StatusTone::neutral, nullptr},
                    BannerCase {"discovering", S::discovering, false, true, 0, false, false, false, false, {}, nullptr, StatusTone::neutral, nullptr},
                    BannerCase {"discoveringClock",
                                S::discovering,
                                false,
                                true,
                                0,
                                true,
                                false,
                                false,
                                false,
                                {"pos-banner-clock"},
                                "Ana bilgisayarın saati yanlış görünüyor. İnternete bağlanın ya da yetkili saati onaylasın.",
                                StatusTone::warning,
                                nullptr}),
    [](const testing::TestParamInfo<BannerCase>& param) { return std::string(param.param.name); });

// Takes one PosBanners widget through three states without building it again: a banner with an
// action, no banner, and then another banner.
TEST(PosBannersTest, FollowTheConnectionAndRetry)
{
    kit_test::Window window;
    FakePosConnection view;
    view.value = S::cloudReadOnly;
    // The scope is a child of the page and is created before the banners, which are given no
    // connection of their own and have to find it from their place under the page.
    new widgets::PosConnectionScope(window.page, &view);
    auto* banners = new PosBanners();
    window.page->layout()->addWidget(banners);
    window.settle();
    EXPECT_EQ(banners->shownKeys(), QStringList {q("pos-banner-cloud-read-only")});
    auto* action = window.find<ui::AppButton>(q("pos-banner-cloud-read-only-action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->label(), q("Yeniden dene"));
    // The fake counts its retries, so 1 proves that the click reached the connection and did so
    // once.
    kit_test::click(action);
    EXPECT_EQ(view.retries, 1);

    view.setState(S::hub);
    window.settle();
    // With no lines left the widget hides itself as well, so an empty bar takes no room in the
    // layout. The next state change shows that it still follows the connection while hidden.
    EXPECT_TRUE(banners->shownKeys().isEmpty());
    EXPECT_FALSE(banners->isVisible());

    view.setState(S::setupRequired);
    window.settle();
    EXPECT_EQ(banners->shownKeys(), QStringList {q("pos-banner-setup")});
}

// Banners are kept by their line's key: a change that keeps the lines (another pending count)
// keeps every banner and its action, with the new text in place; a line that goes takes its
// banner with it.
TEST(PosBannersTest, BannersAreKeptByTheirLinesKey)
{
    kit_test::Window window;
    FakePosConnection view;
    view.value = S::offline;
    // online stays false for the whole test. That is why the move to the hub state further down
    // brings the no-internet line instead of no connection line at all.
    view.online = false;
    view.push = true;
    view.clock = true;
    new widgets::PosConnectionScope(window.page, &view);
    auto* banners = new PosBanners();
    window.page->layout()->addWidget(banners);
    window.settle();
    const QStringList keys {q("pos-banner-offline"), q("pos-banner-push-blocked"), q("pos-banner-clock")};
    ASSERT_EQ(banners->shownKeys(), keys);
    std::vector<QPointer<QWidget>> kept;
    // The action button is added as the fourth entry, so kept[3] below is the button that belongs
    // to the banner in kept[0].
    for (const QString& key : keys + QStringList {q("pos-banner-offline-action")}) {
        kept.emplace_back(window.shown<QWidget>(key));
        ASSERT_FALSE(kept.back().isNull()) << key.toStdString();
    }

    // The fields are written directly and then announced. The offline text does not contain the
    // count, so this change touches nothing on screen and no widget may be replaced for it.
    view.pending = 4;
    view.announce();
    window.settle();
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(window.shown<QWidget>(kept[i]->objectName()), kept[i].data()) << kept[i]->objectName().toStdString() << " was made again";

    // The hub comes back without internet: the offline banner goes, the others stay.
    view.value = S::hub;
    // State and count are both set before one announcement, so the banners never see the hub state
    // together with the old count of 4.
    view.pending = 3;
    view.announce();
    window.settle();
    // The new line takes the first place, ahead of the two kept banners, so the order follows the
    // list of lines and not the age of the widgets.
    EXPECT_EQ(banners->shownKeys(), (QStringList {q("pos-banner-no-internet"), q("pos-banner-push-blocked"), q("pos-banner-clock")}));
    // The QPointers must be null here: the banner and its button have to be deleted, not merely
    // hidden.
    EXPECT_TRUE(kept[0].isNull()) << "the offline banner is deleted";
    EXPECT_TRUE(kept[3].isNull()) << "its action with it";
    EXPECT_EQ(window.shown<QWidget>(keys[1]), kept[1].data());
    EXPECT_EQ(window.shown<QWidget>(keys[2]), kept[2].data());
    auto* noInternet = window.shown<ui::InlineBanner>(q("pos-banner-no-internet"));
    ASSERT_NE(noInternet, nullptr);
    EXPECT_EQ(noInternet->text(), PosBannerText::hubWithoutInternet(3));

    // Another count changes the text of the same banner.
    view.pending = 7;
    view.announce();
    window.settle();
    // The same pointer is expected with the new text, which proves an update in place when the
    // count goes from 3 to 7.
    EXPECT_EQ(window.shown<ui::InlineBanner>(q("pos-banner-no-internet")), noInternet);
    EXPECT_EQ(noInternet->text(), PosBannerText::hubWithoutInternet(7));
    // A screen reader takes the accessible name, so that has to change along with the visible
    // text; a stale one would still announce 3.
    EXPECT_EQ(noInternet->accessibleName(), PosBannerText::hubWithoutInternet(7));
}

// The callback is passed in both rounds, so the role alone decides: the owner gets the setup
// button, and for the waiter it must not exist at all.
TEST(PosBannersTest, SetupActionOnlyForThoseWhoManageTheHub)
{
    for (const bool owner : {true, false}) {
        kit_test::Window window;
        FakePosConnection view;
        view.value = S::setupRequired;
        new widgets::PosConnectionScope(window.page, &view);
        // A second scope on the same page supplies the role. The banners take the right to manage
        // from it and the state from the connection scope.
        new ui::StaffAccessScope(window.page, core::StaffAccess(owner ? core::RestaurantStaffRole::owner : core::RestaurantStaffRole::waiter));
        int setups = 0;
        auto* banners = new PosBanners([&] { ++setups; });
        window.page->layout()->addWidget(banners);
        window.settle();
        auto* action = window.find<ui::AppButton>(q("pos-banner-setup-action"));
        // Compares presence with the role, so one line covers both rounds; the click below then
        // runs in the owner's round alone.
        EXPECT_EQ(action != nullptr, owner);
        if (action) {
            kit_test::click(action);
            EXPECT_EQ(setups, 1);
        }
    }
}

// No PosConnectionScope is placed on the page. Both widgets must cope with that: the banners stay
// empty, and HubRequired covers its child with a reason instead of showing a screen that cannot
// work.
TEST(PosBannersTest, WithoutAConnectionNothingShowsAndHubRequiredSaysWhy)
{
    kit_test::Window window;
    auto* banners = new PosBanners();
    window.page->layout()->addWidget(banners);
    auto* child = new QWidget();
    auto* required = new HubRequired(child);
    window.page->layout()->addWidget(required);
    window.settle();
    EXPECT_TRUE(banners->shownKeys().isEmpty());
    ASSERT_NE(required->placeholder(), nullptr);
    EXPECT_EQ(required->placeholder()->title(), q("Salon ekranları bu hesapta kapalı."));
    EXPECT_EQ(required->placeholder()->icon(), ui::Icon::localNetwork);
    // The icon is checked twice, as the value the placeholder reports and on the view that draws
    // it, so a value that never reaches the screen would be noticed.
    auto* icon = required->placeholder()->findChild<ui::IconView*>(q("empty-icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon(), ui::Icon::localNetwork);
    // isVisibleTo() asks whether the child would show if the root did, so the answer depends on
    // the hiding done by HubRequired and not on the state of the test window.
    EXPECT_FALSE(child->isVisibleTo(window.root.get()));
}

// Runs the gate and HubRequired side by side on one connection through hub, cloudReadOnly and
// discovering. The gate keeps its content and passes the builder a flag, while HubRequired swaps
// its child for a placeholder.
TEST(PosBannersTest, GateAndHubRequiredFollowTheHub)
{
    kit_test::Window window;
    FakePosConnection view;
    view.value = S::hub;
    new widgets::PosConnectionScope(window.page, &view);
    // Records the flag of every call of the builder, which shows both the values it was given and
    // how often the gate built its content.
    QList<bool> built;
    auto* gate = new ReadOnlyGate([&](QWidget*, bool canWrite) {
        built.append(canWrite);
        // The button gets an empty handler when writing is not allowed, and the check on
        // isEnabled() below relies on an AppButton without a handler being disabled.
        auto* button = new ui::AppButton(q("Kaydet"), canWrite ? std::function<void()>([] {}) : std::function<void()>());
        button->setObjectName(q("gated-save"));
        return button;
    });
    window.page->layout()->addWidget(gate);
    auto* child = new QWidget();
    child->setObjectName(q("kitchen"));
    auto* required = new HubRequired(child);
    window.page->layout()->addWidget(required);
    window.settle();
    EXPECT_EQ(gate->shownCanWrite(), true);
    EXPECT_TRUE(child->isVisibleTo(window.root.get()));

    view.setState(S::cloudReadOnly);
    window.settle();
    EXPECT_EQ(gate->shownCanWrite(), false);
    // One build for each value of the flag: true at the start, then false after the change of
    // state.
    EXPECT_EQ(built, (QList<bool> {true, false}));
    // The button is looked up anew because the gate called its builder again and the one made for
    // the writable state is no longer the one in use.
    auto* save = window.find<ui::AppButton>(q("gated-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(child->isVisibleTo(window.root.get()));
    ASSERT_NE(required->placeholder(), nullptr);
    EXPECT_EQ(required->placeholder()->objectName(), q("hub-required"));
    // The title depends on the state: a lost hub is named here, while without any connection the
    // text was about the account.
    EXPECT_EQ(required->placeholder()->title(), q("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır."));

    view.setState(S::discovering);
    window.settle();
    // discovering is no more writable than cloudReadOnly, so the placeholder stays up and changes
    // its title alone.
    EXPECT_EQ(required->placeholder()->title(), q("Ana bilgisayar aranıyor…"));
    // A change that keeps the flag builds nothing again.
    EXPECT_EQ(built.size(), 2);
}

} // namespace
