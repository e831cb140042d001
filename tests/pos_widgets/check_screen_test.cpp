// The check screen against a hub that carries out its commands: quick taps raise one line,
// the send button fires the unsent lines, a merge moves the page to the surviving check, the
// table's checks strip opens a separate check, and the line sheet keeps paid units.

#include "check_support.h"
#include "features/check/check_screen.h"
#include "features/check/line_sheet.h"
#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "base/async.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "pos/widgets/product_picker.h"
#include "ui/buttons.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using kit_test::CheckHub;
using kit_test::q;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;
using features::check::CheckScreen;

namespace {

/// The hub's event that brings `checks` (an array) as they are after an operation elsewhere.
PosHubOpEvent opEventOf(const Json& checks)
{
    // Every event built here has the same cursor, seq 30. The line row test applies two in a row
    // and expects both to take effect, so the store has to accept a second event whose seq has not
    // moved on.
    PosHubOpEvent event;
    event.cursor = PosCursor::fromJson(Json {{"hubEpoch", 1}, {"seq", 30}});
    event.after = PosHubOpAfter::fromJson(Json {{"checks", checks}});
    return event;
}

// The event carries a list of checks, so a single check is wrapped in an array of one.
PosHubOpEvent opEvent(const Json& check)
{
    return opEventOf(Json::array({check}));
}

// A test adds its checks, and touches them if need be, before world.start(), and calls open()
// after it. Later changes are made on checkHub and handed to the store with applyEvent.
class CheckScreenTest : public ::testing::Test {
protected:
    // The opening task is left running instead of awaited, and settle gives the page time to come
    // up before it is looked up by name. The result can be null, so a test that goes on to use the
    // page asserts it first.
    CheckScreen* open(const QString& id)
    {
        auto task = features::check::openCheckScreen(world.window.page, id);
        core::fireAndForget(std::move(task));
        world.window.settle();
        auto* screen = world.window.find<CheckScreen>(QStringLiteral("check-screen-page"));
        return screen;
    }

    // A missing button gives an empty text, so a comparison fails, or a wait goes on polling,
    // instead of the test crashing on a null pointer.
    [[nodiscard]] QString buttonLabel(const char* key) const
    {
        auto* button = world.window.find<ui::AppButton>(q(key));
        return button ? button->label() : QString();
    }

    // GoogleTest builds a new fixture for each test, so recorded commands, toasts and store
    // contents do not carry over from one test to the next.
    kit_test::CheckWorld world;
};

// The second tap has to find the line the first one made while that line is still unconfirmed, and
// raise it. The hub therefore sees one command that adds a line and one that updates it, not two
// that add.
TEST_F(CheckScreenTest, TwoQuickTapsOnOneProductGiveOneLineOfTwo)
{
    world.addCheck("c-1", 12);
    world.start();
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(world.window.find<ProductBrowser>(q("check-product-browser")), nullptr);
    const std::optional<PosMenuProduct> ayran = world.hub.store->product(q("p-ayran"));
    ASSERT_TRUE(ayran);
    // Both taps land before the hub has answered the first.
    screen->addProduct(*ayran);
    screen->addProduct(*ayran);
    // Both conditions matter: two recorded commands show what was sent, and an idle runner shows
    // that nothing is still under way when the store is read below.
    ASSERT_TRUE(waitUntil([&] { return world.checkHub.commands().size() == 2 && screen->runner()->pending() == 0; }));

    const std::vector<Json> commands = world.checkHub.commands();
    EXPECT_EQ(commands[0]["type"], "CHECK_LINES_ADDED");
    EXPECT_EQ(commands[1]["type"], "CHECK_LINE_UPDATED");
    // The update carries the resulting quantity, 2, not a step of one more.
    EXPECT_EQ(commands[1]["payload"]["quantity"], 2);
    // The line's id is already in the command that adds it, which is how the second command can
    // name the line before the first is answered.
    EXPECT_EQ(commands[1]["payload"]["lineId"], commands[0]["payload"]["lines"][0]["lineId"]);
    const std::optional<PosCheck> check = world.hub.store->check(q("c-1"));
    ASSERT_TRUE(check);
    ASSERT_EQ(check->lines.size(), 1);
    EXPECT_EQ(check->lines[0].quantity, 2);
    world.window.settle();
    // The number on the button counts lines, not units: one line of two ayran gives 1.
    EXPECT_EQ(buttonLabel("check-fire"), q("Gönder (1)"));
    ASSERT_NE(screen->rowOf(check->lines[0].id), nullptr);
    EXPECT_EQ(screen->rowOf(check->lines[0].id)->quantityText(), q("2×"));
}

TEST_F(CheckScreenTest, SendButtonFiresTheUnsentLineAndShowsTheKitchenText)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1)}));
    world.start();
    open(q("c-1"));
    EXPECT_EQ(buttonLabel("check-fire"), q("Gönder (1)"));
    auto* fire = world.window.find<ui::AppButton>(q("check-fire"));
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->isEnabled());
    kit_test::click(fire);
    // The click returns before the command is known to have reached the hub, and front() below
    // needs at least one entry, so the test waits for it here.
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_LINES_FIRED").empty(); }));
    const Json fired = world.checkHub.commandsOf("CHECK_LINES_FIRED").front();
    // Without a line list the command covers every unsent line.
    EXPECT_FALSE(fired["payload"].contains("lineIds") && !fired["payload"]["lineIds"].is_null());
    // The command's arrival does not yet mean the page has changed. Each poll lets the window work
    // and looks the button up again, until the fired line has left the count and 1 has become 0.
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return buttonLabel("check-fire") == q("Gönder (0)");
    }));
    // With no unsent line left the button stays on the page but cannot be pressed.
    EXPECT_FALSE(world.window.find<ui::AppButton>(q("check-fire"))->isEnabled());
    EXPECT_TRUE(world.window.toastTexts().contains(q("Mutfağa gönderildi.")));
    EXPECT_NE(world.window.find<QLabel>(q("check-group-fired")), nullptr);
    EXPECT_NE(world.window.find<QWidget>(q("line-kitchen-l-1")), nullptr);
}

// The two checks are at different tables: c-2 is put at t-9, while a check added without a table
// is at t-5, as the strip test below shows. The merge therefore works across tables.
TEST_F(CheckScreenTest, AMergeMovesThePageToTheSurvivingCheck)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1)}));
    world.addCheck("c-2", 14, Json::array(), "t-9");
    world.start();
    // Answers yes to the confirmation and records it in asked. It is set up before the merge is
    // started, so the question finds it in place.
    kit_test::AnsweringDialogs dialogs(true);
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    screen->runMenu(features::check::CheckMenuEntry::merge);
    world.window.settle();
    ASSERT_NE(world.window.find<QWidget>(q("check-picker-sheet")), nullptr);
    kit_test::click(world.window.find<QWidget>(q("pick-check-c-2")));
    // The page changes over only after the confirmation and the hub's answer, so this one wait
    // covers the whole merge, and the question and the command can be read without further
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return screen->shownCheckId() == q("c-2"); }));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked.front().title, q("Adisyonlar birleştirilsin mi?"));
    const Json merged = world.checkHub.commandsOf("CHECK_MERGED").front();
    EXPECT_EQ(merged["payload"]["targetCheckId"], "c-2");
    // A merge touches two checks, so the command names an expected version for each. Both are 1
    // because neither check has changed since it was added.
    EXPECT_EQ(merged["expectedVersion"], 1);
    EXPECT_EQ(merged["targetExpectedVersion"], 1);
    world.window.settle();
    // The page stays open and shows the surviving check with the moved line.
    EXPECT_TRUE(screen->isVisible());
    EXPECT_NE(screen->rowOf(q("l-1")), nullptr);
    EXPECT_TRUE(world.window.toastTexts().contains(q("Adisyonlar birleştirildi.")));
}

TEST_F(CheckScreenTest, ACheckMergedElsewhereIntoAnOpenCheckIsFollowed)
{
    world.addCheck("c-1", 12);
    world.addCheck("c-2", 14);
    world.start();
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    // Another device merges c-1 into c-2; the event brings both checks.
    world.checkHub.touch("c-1", [](Json& c) {
        c["status"] = "MERGED";
        c["mergedIntoCheckId"] = "c-2";
    });
    // The event carries c-1 alone, with its new status and mergedIntoCheckId. c-2 was added before
    // the start and is not changed, and the page finds its way there from the id in c-1.
    world.hub.store->applyEvent(opEvent(world.checkHub.check("c-1")));
    ASSERT_TRUE(waitUntil([&] { return screen->shownCheckId() == q("c-2"); }));
}

TEST_F(CheckScreenTest, AClosedCheckClosesThePage)
{
    world.addCheck("c-1", 12);
    world.start();
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    // The page is deleted when it closes. QPointer turns null at that moment, so the wait below
    // can watch for the deletion without touching a dangling pointer.
    const QPointer<CheckScreen> guard(screen);
    world.checkHub.touch("c-1", [](Json& c) { c["status"] = "CLOSED"; });
    world.hub.store->applyEvent(opEvent(world.checkHub.check("c-1")));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return guard.isNull();
    }));
    // Depth 1 means the check page has been taken off the navigator's stack as well, not just
    // deleted or hidden.
    EXPECT_EQ(world.window.navigator->depth(), 1);
}

// The new check's label counts places at the table, not check numbers: c-1 and c-2 are both at
// t-5, so the next is "Müşteri 3", although their numbers are 12 and 13.
TEST_F(CheckScreenTest, TheTableStripOpensASeparateCheckLabelledByItsPlace)
{
    world.addCheck("c-1", 12);
    world.addCheck("c-2", 13);
    world.start();
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(world.window.find<QWidget>(q("table-checks-strip-c-2")), nullptr);
    kit_test::click(world.window.find<QWidget>(q("table-checks-strip-new")));
    // The command is recorded before the page is sure to have moved on, so both are awaited; the
    // last checks compare the page's id with the one in the command.
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_OPENED").empty() && screen->shownCheckId() != q("c-1"); }));
    const Json opened = world.checkHub.commandsOf("CHECK_OPENED").front();
    EXPECT_EQ(opened["payload"]["label"], "Müşteri 3");
    EXPECT_EQ(opened["payload"]["tableId"], "t-5");
    EXPECT_EQ(opened["payload"]["orderType"], "DINE_IN");
    // The id of the new check is chosen on this side and sent in the command, so the page can be
    // matched against the payload.
    EXPECT_EQ(screen->shownCheckId().toStdString(), opened["payload"]["checkId"].get<std::string>());
    EXPECT_TRUE(world.window.toastTexts().contains(q("Ayrı hesap açıldı: Müşteri 3.")));
}

// A change from elsewhere that keeps the table's checks (another device set the guest count and
// named the other check) updates the texts on the same chips and leaves the focus where it was.
TEST_F(CheckScreenTest, AChangeFromElsewhereKeepsTheStripAndHeaderChipsAndTheFocus)
{
    // The guard pointers matter here: a chip that was deleted and made again would leave a null in
    // kept, whereas a plain pointer could by chance equal the address of the new chip.
    world.addCheck("c-1", 12);
    world.addCheck("c-2", 13);
    world.start();
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    const QStringList keys {q("check-guests"), q("table-checks-strip-c-1"), q("table-checks-strip-c-2"), q("table-checks-strip-new")};
    std::vector<QPointer<QWidget>> kept;
    for (const QString& key : keys) {
        kept.emplace_back(world.window.find<QWidget>(key));
        ASSERT_FALSE(kept.back().isNull()) << key.toStdString();
    }
    // QApplication::focusWidget() reports a widget only in the active window, so the window is
    // activated before the focus is set and compared.
    world.window.root->activateWindow();
    // Index 0 is the guests chip because keys lists it first; index 2 is the strip's chip for c-2.
    // Changing the order of keys means changing these indexes.
    QWidget* guests = kept[0];
    guests->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), guests);

    world.checkHub.touch("c-1", [](Json& c) { c["guestCount"] = 4; });
    world.checkHub.touch("c-2", [](Json& c) { c["label"] = "Bahçe"; });
    // Both checks travel in one event, so once the guests chip shows its new text the strip's chip
    // for c-2 is read without a wait of its own.
    world.hub.store->applyEvent(opEventOf(Json::array({world.checkHub.check("c-1"), world.checkHub.check("c-2")})));
    auto* chip = qobject_cast<PosChoiceChip*>(guests);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return chip->label() == q("4 kişi ✎");
    }));
    EXPECT_EQ(qobject_cast<PosChoiceChip*>(kept[2].data())->label(), q("#13 Bahçe"));
    // Looking each name up again must give the same widget, which rules out both a replaced chip
    // and a second one found in its place.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(world.window.find<QWidget>(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
    EXPECT_EQ(QApplication::focusWidget(), guests) << "the focus stays on the guests chip";
}

// The line list is kept by line and group: a change that keeps the lines keeps every row and
// heading; a line sent moves its own row under the sent heading; a line that goes takes its row
// with it, and a new line gets a row of its own.
TEST_F(CheckScreenTest, LineRowsAreKeptByLineAcrossChangesFromElsewhere)
{
    // Two unsent lines and one sent line put both headings on the page from the start, so each can
    // be followed through the changes.
    world.addCheck("c-1", 12,
                   Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1), CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 1),
                                CheckHub::line("l-3", "p-kofte", "Izgara Köfte", 24000, 1, "FIRED")}));
    world.start();
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    const QStringList lines {q("l-1"), q("l-2"), q("l-3")};
    // Rows are stored in the order of lines, so rows[0] is the tea, rows[1] the ayran and rows[2]
    // the köfte, whatever happens later to the order in the check.
    std::vector<QPointer<QWidget>> rows;
    for (const QString& id : lines) {
        rows.emplace_back(screen->rowOf(id));
        ASSERT_FALSE(rows.back().isNull()) << id.toStdString();
    }
    const QPointer<QLabel> unsent = world.window.shown<QLabel>(q("check-group-unsent"));
    const QPointer<QLabel> fired = world.window.shown<QLabel>(q("check-group-fired"));
    ASSERT_TRUE(unsent && fired);
    // Sends the hub's present state of c-1 to the store and lets the page redraw. It is called
    // after each touch, which by itself is only the hub's side of the change.
    const auto apply = [&] {
        world.hub.store->applyEvent(opEvent(world.checkHub.check("c-1")));
        world.window.settle();
    };

    // Another device raises the tea to three: the same rows, the count in place.
    world.checkHub.touch("c-1", [](Json& c) { c["lines"][0]["quantity"] = 3; });
    apply();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(screen->rowOf(lines[qsizetype(i)]), rows[i].data()) << lines[qsizetype(i)].toStdString() << " was made again";
    EXPECT_EQ(screen->rowOf(q("l-1"))->quantityText(), q("3×"));
    EXPECT_EQ(world.window.shown<QLabel>(q("check-group-unsent")), unsent.data());
    // The heading counts lines, like the send button: three teas and one ayran are 2, not 4.
    EXPECT_EQ(unsent->text(), q("GÖNDERİLMEDİ · 2"));

    // The tea is sent, the ayran goes and a pilav comes.
    world.checkHub.touch("c-1", [](Json& c) {
        // The order of these edits matters: the tea is changed at index 0 first, then erase(1)
        // takes out the ayran and the köfte moves up to index 1, and the pilav is added last.
        c["lines"][0]["sendState"] = "FIRED";
        c["lines"].erase(1);
        c["lines"].push_back(CheckHub::line("l-4", "p-pilav", "Pilav", 6000, 1));
    });
    apply();
    // The tea has moved from one group to the other, yet its row is the same widget; the row
    // belongs to the line's id, not to its place in the list.
    EXPECT_EQ(screen->rowOf(q("l-1")), rows[0].data());
    EXPECT_EQ(screen->rowOf(q("l-3")), rows[2].data());
    EXPECT_TRUE(rows[1].isNull()) << "the row of the line gone is deleted";
    EXPECT_EQ(screen->rowOf(q("l-2")), nullptr);
    ASSERT_NE(screen->rowOf(q("l-4")), nullptr);
    // The pilav is now the one unsent line. It keeps the unsent heading in use, so that heading
    // must survive although both lines it started with have left it.
    EXPECT_EQ(world.window.shown<QLabel>(q("check-group-unsent")), unsent.data());
    EXPECT_EQ(world.window.shown<QLabel>(q("check-group-fired")), fired.data());
    // Top to bottom: the unsent heading, the pilav, the sent heading, then the two sent lines.
    const std::vector<QWidget*> order {unsent.data(), screen->rowOf(q("l-4")), fired.data()};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->y(), order[i]->y());
    // Both sent rows must be below the sent heading, but their order among themselves is left
    // open. y() is relative to the parent widget, so these comparisons hold as long as headings
    // and rows share one parent.
    EXPECT_LT(fired->y(), rows[0]->y());
    EXPECT_LT(fired->y(), rows[2]->y());
}

TEST_F(CheckScreenTest, AWaiterWithoutOrderRightsSeesNoStripForOneCheckAndNoMenu)
{
    world.addCheck("c-1", 12);
    // The member has POS_VIEW and no staff role, so nothing but looking is granted.
    world.start(Json::object(), Json {{"userId", "user-1"}, {"fullName", "Ayşe"}, {"permissions", Json::array({"POS_VIEW"})}});
    open(q("c-1"));
    // The strip, the menu button and the send button are hidden, not absent: find still returns
    // them, and their visibility is what is checked. The strip has a single check to show here.
    EXPECT_FALSE(world.window.find<QWidget>(q("table-checks-strip"))->isVisible());
    EXPECT_FALSE(world.window.find<QWidget>(q("check-menu"))->isVisible());
    EXPECT_FALSE(world.window.find<QWidget>(q("check-fire"))->isVisible());
}

TEST_F(CheckScreenTest, LineSheetOfAPartlyPaidLineKeepsThePaidUnitsAndTheHold)
{
    Json paidLine = CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 24000, 5);
    // Two of the five units are paid, which makes 2 the lowest quantity the sheet may offer and
    // locks the hold switch.
    paidLine["paidQuantity"] = 2;
    world.addCheck("c-1", 12, Json::array({paidLine}));
    world.start();
    open(q("c-1"));
    // The result is shared with the coroutine, so it stays alive for whichever of the two finishes
    // last.
    auto result = std::make_shared<std::optional<features::check::LineSheetResult>>();
    // The lambda captures nothing and takes what it needs as parameters. A coroutine copies its
    // parameters into its own frame, while captures would stay in the lambda object and be lost
    // with it.
    auto sheet = [](QWidget* page, PosStore* store, std::shared_ptr<std::optional<features::check::LineSheetResult>> out) -> QCoro::Task<void> {
        auto task = features::check::showLineSheet(
            page, PosActor(core::RestaurantStaffRole::owner, core::restaurantPermissionsOf(core::RestaurantStaffRole::owner)), true, q("c-1"),
            q("l-1"), store);
        *out = co_await std::move(task);
    };
    core::fireAndForget(sheet(world.window.page, world.hub.store.get(), result));
    world.window.settle();
    auto* minus = world.window.find<QAbstractButton>(q("line-qty-minus"));
    ASSERT_NE(minus, nullptr);
    // Three presses take 5 down to 2, where the button greys and the loop stops. The limit of five
    // presses keeps the loop finite and would reach 0 if the paid units were not kept.
    for (int i = 0; i < 5 && minus->isEnabled(); ++i)
        kit_test::click(minus);
    auto* stepper = world.window.root->findChild<QuantityStepper*>();
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->value(), 2);
    EXPECT_FALSE(minus->isEnabled());
    auto* hold = world.window.find<QCheckBox>(q("line-hold"));
    ASSERT_NE(hold, nullptr);
    EXPECT_FALSE(hold->isEnabled());
    EXPECT_EQ(world.window.find<QLabel>(q("line-hold-caption"))->text(), q("Ödenmiş, ikram ya da indirimli üründe Beklet değiştirilemez."));
    kit_test::click(world.window.find<QWidget>(q("line-save")));
    // The sheet's answer arrives when the coroutine resumes, not within the click, so the value is
    // awaited before it is read.
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ((*result)->action, features::check::LineSheetAction::save);
    EXPECT_EQ((*result)->quantity, 2);
    // The result carries a field only when it was changed: the locked hold and the untouched note
    // are absent, while the quantity is given.
    EXPECT_FALSE((*result)->hold.has_value());
    EXPECT_FALSE((*result)->note.present());
}

// The line has no note, and spaces alone count as none, so there is no difference to save even
// though the field was typed in.
TEST_F(CheckScreenTest, SavingALineWithABlankNoteOverNoNoteChangesNothing)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1)}));
    world.start();
    open(q("c-1"));
    auto result = std::make_shared<std::optional<features::check::LineSheetResult>>();
    auto sheet = [](QWidget* page, PosStore* store, std::shared_ptr<std::optional<features::check::LineSheetResult>> out) -> QCoro::Task<void> {
        auto task = features::check::showLineSheet(
            page, PosActor(core::RestaurantStaffRole::owner, core::restaurantPermissionsOf(core::RestaurantStaffRole::owner)), true, q("c-1"),
            q("l-1"), store);
        *out = co_await std::move(task);
    };
    core::fireAndForget(sheet(world.window.page, world.hub.store.get(), result));
    world.window.settle();
    auto* note = world.window.find<QLineEdit>(q("line-note"));
    ASSERT_NE(note, nullptr);
    // Typed as key presses because QLineEdit tells user edits from text set by the program:
    // textEdited is emitted for the former alone.
    QTest::keyClicks(note, q("   "));
    kit_test::click(world.window.find<QWidget>(q("line-save")));
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE((*result)->unchanged());
}

TEST_F(CheckScreenTest, ALineWhoseRemovalWouldLeaveThePaymentsAboveTheTotalIsRefusedWithWhatToDo)
{
    // Çay (unsent) and köfte (sent): 255,00 TL, of which 250,00 TL taken by card.
    world.addCheck(
        "c-1", 12,
        Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1), CheckHub::line("l-2", "p-kofte", "Izgara Köfte", 24000, 1, "FIRED")}));
    // Done before the start, so the payment is part of what the store first loads and no event is
    // needed to bring it.
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 25000}, {"createdByUserId", "user-1"}}});
    });
    world.start();
    kit_test::AnsweringDialogs dialogs(true);
    CheckScreen* screen = open(q("c-1"));
    ASSERT_NE(screen, nullptr);
    // One text serves both ways of taking a line off, which is why its toasts are counted at the
    // end.
    const QString refusal = q("Ödenen tutar adisyon toplamını aşacak. Önce ödemeyi iptal edin.");

    // "Sil" on the çay: 240,00 TL would be left for 250,00 TL taken.
    screen->openLine(q("l-1"));
    world.window.settle();
    world.window.press(q("line-remove"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.toastTexts().contains(refusal) && screen->runner()->pending() == 0;
    }));
    // "İptal" on the köfte, with a reason: refused before anything is asked or sent.
    screen->openLine(q("l-2"));
    world.window.settle();
    world.window.press(q("line-void"));
    world.window.settle();
    world.window.press(q("reason-0"));
    world.window.settle();
    world.window.press(q("reason-submit"));
    world.window.settle();
    // The helper would have said yes, so an empty list shows that the question was never put, not
    // that it was declined.
    EXPECT_TRUE(dialogs.asked.empty()) << "no confirmation for a void that cannot be done";
    // The first toast came from removing the çay, the second from voiding the köfte; exactly two
    // means each attempt was refused once.
    EXPECT_EQ(world.window.toastTexts().count(refusal), 2);
    EXPECT_TRUE(world.checkHub.commands().empty());

    // With the payment voided the same removal goes to the hub.
    world.checkHub.touch("c-1", [](Json& c) { c["payments"][0]["void"] = Json {{"at", "2025-03-05T10:05:00.000Z"}, {"reason", "Yanlış tutar"}}; });
    // The voided payment stays in the check's list but no longer counts: nothing is taken now, so
    // the 240,00 TL left after the removal is enough.
    world.hub.store->applyEvent(opEvent(world.checkHub.check("c-1")));
    world.window.settle();
    screen->openLine(q("l-1"));
    world.window.settle();
    world.window.press(q("line-remove"));
    ASSERT_TRUE(waitUntil([&] { return world.checkHub.commandsOf("CHECK_LINES_REMOVED").size() == 1; }));
    // Unlike the send command, which leaves its list out to cover every unsent line, a removal
    // names the line it is for.
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_LINES_REMOVED").front()["payload"]["lineIds"], Json::array({"l-1"}));
}

TEST(CheckLists, TableNamesSortNumbersFirstThenByCodeUnit)
{
    QStringList names {q("10"), q("2"), q("Bar"), q("1"), q("bar")};
    // compareTableNames gives a negative, zero or positive number, while the sort needs a yes or
    // no, hence the comparison with 0.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return compareTableNames(a, b) < 0; });
    // 2 comes before 10 because whole numbers are compared by value. Bar comes before bar because
    // the code unit of B, 66, is lower than that of b, 98.
    EXPECT_EQ(names, (QStringList {q("1"), q("2"), q("10"), q("Bar"), q("bar")}));
    // A number inside a name is not read as one: the two names first differ at "1" against "2", so
    // Bahçe 10 comes first.
    EXPECT_LT(compareTableNames(q("Bahçe 10"), q("Bahçe 2")), 0);
    // Spaces around a number are ignored and a sign is read, so this compares -3 with 2.
    EXPECT_LT(compareTableNames(q(" -3 "), q("+2")), 0);
    // Different names can compare equal when their value is the same; a stable sort then keeps
    // them in the order they came.
    EXPECT_EQ(compareTableNames(q("007"), q("7")), 0);
    // Beyond 64 bits a name is text, after every number.
    EXPECT_GT(compareTableNames(q("99999999999999999999"), q("5")), 0);
}

TEST(CheckLists, OtherOpenChecksPutTheSameTableFirstThenByNumber)
{
    // Sets just the fields the order depends on; the rest keep their defaults.
    auto check = [](const char* id, qint64 number, std::optional<QString> table) {
        PosCheck c;
        c.id = q(id);
        c.number = number;
        c.tableId = table;
        return c;
    };
    const PosCheck self = check("me", 1, q("T"));
    const QList<PosCheck> others = otherOpenChecks(
        {check("a", 7, q("T")), check("b", 3, q("U")), self, check("c", 5, q("T")), check("d", 2, std::nullopt)}, self);
    QList<qint64> numbers;
    for (const PosCheck& c : others)
        numbers.append(c.number);
    // Numbers 5 and 7 share table T with self and come first, lowest number first. Of the rest,
    // the check at table U comes before the one without a table, although 3 is higher than 2.
    // Self, number 1, is left out.
    EXPECT_EQ(numbers, (QList<qint64> {5, 7, 3, 2}));
}

TEST(CheckLists, MergeableOnlyForThePlainUnsentLastLine)
{
    PosCheckLine line;
    line.productId = q("p");
    line.sendState = PosSendState::unsent;
    line.course = 1;
    line.quantity = 1;
    // The unchanged line must pass, otherwise the refusals below would prove nothing: each case
    // differs from this line in one respect.
    EXPECT_TRUE(posLineMergeable(&line, q("p")));
    EXPECT_FALSE(posLineMergeable(&line, q("x")));
    // Null stands for there being no line to add to, and the answer is no rather than a crash.
    EXPECT_FALSE(posLineMergeable(nullptr, q("p")));
    struct Case {
        const char* what;
        std::function<void(PosCheckLine&)> change;
    };
    // Each entry makes one change that must keep a further unit off the line: something that sets
    // it apart from a plain order, a state past unsent, or a quantity already at 999.
    const QList<Case> cases {
        {"note", [](PosCheckLine& l) { l.note = q("soğansız"); }},
        {"option", [](PosCheckLine& l) { l.options.append(PosLineOption {}); }},
        {"course 2", [](PosCheckLine& l) { l.course = 2; }},
        {"discount", [](PosCheckLine& l) { l.discount = PosDiscount {}; }},
        {"complimentary", [](PosCheckLine& l) { l.complimentary = PosReasonStamp {}; }},
        {"paid unit", [](PosCheckLine& l) { l.paidQuantity = 1; }},
        {"void", [](PosCheckLine& l) { l.voidStamp = PosLineVoid {}; }},
        {"sent", [](PosCheckLine& l) { l.sendState = PosSendState::fired; }},
        {"held", [](PosCheckLine& l) { l.sendState = PosSendState::held; }},
        {"999", [](PosCheckLine& l) { l.quantity = 999; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up, so a failure points to the
        // one named by what.
        PosCheckLine changed = line;
        c.change(changed);
        EXPECT_FALSE(posLineMergeable(&changed, q("p"))) << c.what;
    }
}

} // namespace
