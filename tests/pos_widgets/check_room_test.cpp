// A check page at the window sizes a restaurant uses (a 1366 px till, a 1024 × 768 tablet, a
// 420 px phone): its totals, the table's check chips and the action bar show their whole texts;
// a waiter sees the payment button greyed and the refused menu entries with their reasons; the
// check's chips and menu entries carry the icons of their meaning.

#include "base/async.h"
#include "check_support.h"
#include "features/check/check_screen.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "support/text_fits.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using kit_test::CheckHub;
using kit_test::q;
using testing_support::cutTexts;
using testing_support::waitUntil;
using features::check::CheckScreen;

namespace {

/// The hub's event that brings `check` as it is after an operation elsewhere.
pos::PosHubOpEvent opEvent(const Json& check)
{
    pos::PosHubOpEvent event;
    event.cursor = pos::PosCursor::fromJson(Json {{"hubEpoch", 1}, {"seq", 30}});
    event.after = pos::PosHubOpAfter::fromJson(Json {{"checks", Json::array({check})}});
    return event;
}

/// Three köfte and an ayran: 745,00 TL, the amount that was cut.
Json linesOf745()
{
    return Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 24000, 3, "FIRED"), CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 1)});
}

Json waiter()
{
    return Json {
        {"userId", "user-2"}, {"fullName", "Mert"}, {"restaurantStaffRole", "WAITER"}, {"permissions", Json::array({"POS_VIEW", "POS_ORDER_ENTRY"})}};
}

CheckScreen* openScreen(kit_test::CheckWorld& world, const char* id)
{
    core::fireAndForget(features::check::openCheckScreen(world.window.page, q(id)));
    world.window.settle();
    return world.window.find<CheckScreen>(q("check-screen-page"));
}

class CheckRoomTest : public ::testing::TestWithParam<QSize> { };

TEST_P(CheckRoomTest, TotalsTableChipsAndButtonsShowTheirWholeTexts)
{
    kit_test::CheckWorld world(GetParam());
    world.addCheck("c-1", 1, linesOf745());
    world.addCheck("c-2", 2, Json::array({CheckHub::line("l-9", "p-cay", "Çay", 1500, 2)}));
    world.start();
    CheckScreen* screen = openScreen(world, "c-1");
    ASSERT_NE(screen, nullptr);
    world.window.settle();

    auto* total = world.window.find<QWidget>(q("check-total"));
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(total->isVisible());
    EXPECT_EQ(cutTexts(world.window.find<QWidget>(q("check-totals"))), QStringList());
    auto* strip = world.window.find<QWidget>(q("table-checks-strip"));
    ASSERT_TRUE(strip && strip->isVisible());
    EXPECT_EQ(cutTexts(strip), QStringList());
    auto* selected = world.window.find<pos::kit::PosChoiceChip>(q("table-checks-strip-c-1"));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->label(), q("#1 · 745,00 TL"));
    EXPECT_TRUE(testing_support::textFits(selected));
    EXPECT_EQ(cutTexts(world.window.find<QWidget>(q("check-action-bar"))), QStringList());
    EXPECT_EQ(cutTexts(world.window.find<QWidget>(q("check-lines"))), QStringList());
    // Beside the panel, the product browser's categories keep their whole names.
    if (QWidget* categories = world.window.shown(q("category-chips"))) {
        EXPECT_EQ(cutTexts(categories), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, CheckRoomTest, ::testing::Values(QSize(1366, 800), QSize(1024, 768), QSize(420, 800)),
                         [](const ::testing::TestParamInfo<QSize>& size) {
                             return std::to_string(size.param.width()) + "x" + std::to_string(size.param.height());
                         });

TEST(CheckRoom, ANarrowActionBarDropsItsIconsAndSharesTheWidthEvenly)
{
    kit_test::CheckWorld world(QSize(420, 800));
    world.addCheck("c-1", 1, linesOf745());
    world.start();
    ASSERT_NE(openScreen(world, "c-1"), nullptr);
    world.window.settle();
    auto* add = world.window.find<ui::AppButton>(q("check-add-products"));
    auto* fire = world.window.find<ui::AppButton>(q("check-fire"));
    auto* pay = world.window.find<ui::AppButton>(q("check-pay"));
    ASSERT_TRUE(add && fire && pay);
    ASSERT_TRUE(add->isVisible() && fire->isVisible() && pay->isVisible());
    EXPECT_EQ(add->leadingIcon(), ui::Icon::none);
    EXPECT_EQ(pay->leadingIcon(), ui::Icon::none);
    EXPECT_LE(std::abs(add->width() - pay->width()), 1);
    EXPECT_LE(std::abs(add->width() - fire->width()), 1);
    // The send button keeps its own state: one line unsent, so it can be pressed.
    EXPECT_TRUE(fire->isEnabled());
}

// A member who may order but not take payments gets no payment button (nor a word about it):
// the panel's row holds only what they may do.
TEST(CheckRoom, AWaiterWhoMayNotTakePaymentsHasNoPaymentButton)
{
    kit_test::CheckWorld world(QSize(1366, 800));
    world.addCheck("c-1", 1, linesOf745());
    world.start(Json::object(), waiter());
    ASSERT_NE(openScreen(world, "c-1"), nullptr);
    auto* fire = world.window.find<ui::AppButton>(q("check-fire"));
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->isVisible());
    auto* pay = world.window.find<ui::AppButton>(q("check-pay"));
    EXPECT_TRUE(pay == nullptr || !pay->isVisible());
    EXPECT_EQ(world.window.find<QWidget>(q("check-pay-reason")), nullptr);
}

// The menu holds only what is offered: a waiter's has no discount and no void (and no merge
// without another open check), neither greyed nor with a reason; an owner's has them all.
TEST(CheckRoom, TheMenuHoldsOnlyTheEntriesOffered)
{
    struct Case {
        const char* name;
        bool owner;
        bool secondCheck;
        QStringList shown;
    };
    const Case cases[] = {
        {"waiter, one check", false, false, {q("bill"), q("moveTable"), q("moveLines"), q("note"), q("guests")}},
        {"owner, two checks",
         true,
         true,
         {q("bill"), q("discount"), q("moveTable"), q("moveLines"), q("merge"), q("note"), q("guests"), q("voidCheck")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::CheckWorld world(QSize(1366, 800));
        world.addCheck("c-1", 1, linesOf745());
        if (c.secondCheck)
            world.addCheck("c-2", 2);
        if (c.owner)
            world.start();
        else
            world.start(Json::object(), waiter());
        CheckScreen* screen = openScreen(world, "c-1");
        ASSERT_NE(screen, nullptr);
        screen->openMenu();
        world.window.settle();
        QWidget* popup = world.window.find<QWidget>(q("check-menu-popup"));
        ASSERT_NE(popup, nullptr);
        QStringList shown;
        for (auto* item : popup->findChildren<ui::AppButton*>()) {
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
            shown << item->objectName().mid(QStringLiteral("check-menu-").size());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(popup->findChildren<ui::WrappedText*>().isEmpty()) << "no reasons under the entries";
    }
}

TEST(CheckRoom, MenuEntriesAndChipsCarryTheIconsOfTheirMeaning)
{
    kit_test::CheckWorld world(QSize(1366, 800));
    world.addCheck("c-1", 1, linesOf745());
    world.checkHub.touch("c-1", [](Json& c) {
        c["orderType"] = "TAKEAWAY";
        c["tableId"] = nullptr;
        c["tableName"] = nullptr;
        c["billRequestedAt"] = "2025-03-05T10:00:00.000Z";
        c["discount"] = Json {{"kind", "PERCENT"}, {"value", 1000}, {"reason", "Öğrenci"}};
    });
    world.start();
    CheckScreen* screen = openScreen(world, "c-1");
    ASSERT_NE(screen, nullptr);
    const struct {
        const char* key;
        ui::Icon icon;
    } chips[] = {{"check-bill-requested", ui::Icon::receipt}, {"check-discount-chip", ui::Icon::sell}};
    for (const auto& chip : chips) {
        auto* shown = world.window.find<pos::kit::StatusChip>(q(chip.key));
        ASSERT_NE(shown, nullptr) << chip.key;
        EXPECT_EQ(shown->icon(), chip.icon) << chip.key;
    }
    // The guests chip carries the people icon before its count.
    auto* guests = world.window.find<pos::kit::PosChoiceChip>(q("check-guests"));
    ASSERT_NE(guests, nullptr);
    EXPECT_EQ(guests->leadingIcon(), ui::Icon::people);
    screen->openMenu();
    world.window.settle();
    const struct {
        const char* key;
        ui::Icon icon;
    } entries[] = {{"check-menu-bill", ui::Icon::receipt}, {"check-menu-discount", ui::Icon::sell}, {"check-menu-tag", ui::Icon::shoppingBag}};
    for (const auto& entry : entries) {
        auto* item = world.window.find<ui::AppButton>(q(entry.key));
        ASSERT_NE(item, nullptr) << entry.key;
        EXPECT_EQ(item->leadingIcon(), entry.icon) << entry.key;
    }
}

TEST(CheckRoom, AnEmojiInAVoidReasonIsDrawnFromTheEmojiFont)
{
    if (!QFontDatabase::families().contains(QString::fromLatin1(ui::kEmojiFamily)))
        GTEST_SKIP() << "the colour emoji font is not installed (scripts/setup installs it)";
    const QString reason = q("İptal: Müşteri vazgeçti 🍕");
    QTextLayout layout(reason, ui::appFont(ui::TextStyle::bodySmall));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families.append(run.rawFont().familyName());
    EXPECT_TRUE(families.contains(QString::fromLatin1(ui::kEmojiFamily))) << families.join(q(", ")).toStdString();
}

} // namespace

// With the hub away the check is read-only: the panel stands alone, as wide as it is allowed
// (560, or the page where narrower) and in the middle, not shrunk to its size hint with names and
// amounts cut; above it the connection's own banner offers "Yeniden dene".
TEST(CheckRoom, AReadOnlyCheckShowsItsPanelWholeWithTheConnectionsRetry)
{
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px");
        kit_test::CheckWorld world(size);
        world.addCheck("c-1", 1, linesOf745());
        world.start();
        ASSERT_NE(openScreen(world, "c-1"), nullptr);
        world.view.setState(pos::client::PosConnectionState::cloudReadOnly);
        world.window.settle();
        auto* panel = world.window.find<QWidget>(q("check-panel"));
        auto* body = world.window.find<QWidget>(q("check-body"));
        ASSERT_TRUE(panel && body);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(world.window.find<QWidget>(q("check-product-browser")), nullptr);
        EXPECT_EQ(panel->width(), std::min(560, body->width()));
        EXPECT_LE(std::abs(panel->geometry().center().x() - body->rect().center().x()), 1) << "the panel stands in the middle";
        EXPECT_EQ(cutTexts(world.window.find<QWidget>(q("check-lines"))), QStringList());
        EXPECT_EQ(cutTexts(world.window.find<QWidget>(q("check-totals"))), QStringList());
        auto* retry = world.window.find<ui::AppButton>(q("pos-banner-cloud-read-only-action"));
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->isVisible());
        EXPECT_EQ(retry->label(), q("Yeniden dene"));
        kit_test::click(retry);
        EXPECT_EQ(world.view.retries, 1);

        // The hub back: the banner goes, the browser and the narrow panel come back.
        world.view.setState(pos::client::PosConnectionState::hub);
        world.window.settle();
        EXPECT_FALSE(world.window.find<QWidget>(q("check-connection-banner"))->isVisible());
        EXPECT_LE(panel->width(), 380);
    }
}

// A line's detail takes up to three lines and its name two, as wide as the row allows, instead
// of being cut after one; a row read out by a screen reader says what it shows now.
TEST(CheckRoom, ALineShowsItsWholeDetailAndIsReadAsItShows)
{
    kit_test::CheckWorld world(QSize(1366, 800));
    Json kofte = CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 24000, 1);
    kofte["note"] = "Soğansız, yağsız, az pişmiş, bol maydanozlu, acısız ve ekmeği ayrı gelsin";
    world.addCheck("c-1", 1, Json::array({kofte}));
    world.start();
    CheckScreen* screen = openScreen(world, "c-1");
    ASSERT_NE(screen, nullptr);
    world.window.settle();
    features::check::CheckLineRow* row = screen->rowOf(q("l-1"));
    ASSERT_NE(row, nullptr);
    const QStringList detail = row->detailLinesAt(row->width());
    EXPECT_GE(detail.size(), 2) << "the detail wraps";
    EXPECT_LE(detail.size(), 3);
    EXPECT_EQ(detail.join(u' ').simplified(), row->detailText().simplified()) << "nothing of it is cut";
    EXPECT_GE(row->height(), row->heightForWidth(row->width()));
    EXPECT_EQ(row->accessibleName(), q("1 × Izgara Köfte, ") + row->amountText());

    // Another till raises the köfte to six: the row is read as six, as it shows.
    world.checkHub.touch("c-1", [](Json& c) {
        c["lines"][0]["quantity"] = 6;
        c["lines"][0]["grossKurus"] = 144000;
    });
    world.hub.store->applyEvent(opEvent(world.checkHub.check("c-1")));
    world.window.settle();
    EXPECT_EQ(row->quantityText(), q("6×"));
    EXPECT_EQ(row->accessibleName(), q("6 × Izgara Köfte, ") + row->amountText());
    EXPECT_EQ(row->accessibleDescription(), row->detailText());
}
