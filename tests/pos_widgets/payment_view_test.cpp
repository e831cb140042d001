// The payment view against a hub that books payments: an equal split pays its shares with the
// expected versions and closes the check by itself, cash shows the change, a version conflict
// keeps the entry and sends once, meal vouchers work without brands, rights fail closed, a payment
// is voided only with a reason, a close refused for held lines removes only the unpaid ones or
// sends them before closing again, and the items mode pays the chosen units in the check's order.

#include "base/async.h"
#include "check_support.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/payment_view.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using kit_test::CheckHub;
using kit_test::q;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::kit;

namespace {

// Fixture for the payment view tests. A test seeds the hub through world.checkHub, calls
// world.start() and then open(); a touch() made before start() is part of what the store loads,
// while one made after it leaves the store behind the hub. GoogleTest builds a new fixture, and so
// a new world, for every test, so versions and recorded commands never leak between tests.
class PaymentViewTest : public ::testing::Test {
protected:
    // Opens the view for a check and returns it, or null when no view was found. The call that
    // shows the view is not awaited, so settle() has to run before the lookup. Callers keep the
    // result in a QPointer, because the view deletes itself once the check is closed.
    PaymentView* open(const QString& id)
    {
        core::fireAndForget(showPaymentView(world.window.page, id));
        world.window.settle();
        return world.window.find<PaymentView>(q("payment-view"));
    }

    // Clicks the control with that key, settling before the lookup so pending updates are in place
    // and after it so the click takes effect. The ASSERT returns from this helper alone: with a
    // missing control the test is marked failed but goes on with its next line.
    void press(const char* key)
    {
        world.window.settle(1);
        QWidget* widget = world.window.find<QWidget>(q(key));
        ASSERT_NE(widget, nullptr) << key;
        kit_test::click(widget);
        world.window.settle(1);
    }

    QString moneyText(const char* key) const
    {
        auto* money = world.window.find<MoneyText>(q(key));
        return money ? money->text() : QStringLiteral("<none>");
    }

    /// The amount shown by the control with that key (or by the amount inside it).
    QString shownMoney(const char* key) const
    {
        world.window.settle(1);
        QWidget* shown = world.window.shown(q(key));
        // The key may sit on the MoneyText or on a box around it. The cast is tried first, and the
        // search among the descendants runs when it fails, so both layouts read the same way.
        auto* money = qobject_cast<MoneyText*>(shown);
        if (!money && shown)
            money = shown->findChild<MoneyText*>();
        return money ? money->text() : QStringLiteral("<none>");
    }

    QString shownLabel(const char* key) const
    {
        world.window.settle(1);
        auto* label = qobject_cast<QLabel*>(world.window.shown(q(key)));
        return label ? label->text() : QStringLiteral("<none>");
    }

    /// The texts of the labels shown inside the control with that key.
    QStringList textsIn(const char* key) const
    {
        QStringList texts;
        QWidget* root = world.window.shown(q(key));
        if (!root)
            return texts;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            // findChildren() also returns hidden labels, which would let a test pass on text the
            // user cannot see.
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    }

    /// The command types the hub received, oldest first.
    std::vector<std::string> commandTypes() const
    {
        // Tests compare this whole list to prove both the order of the commands and that nothing
        // else was sent, which commandsOf() with its single type cannot show.
        std::vector<std::string> types;
        for (const Json& command : world.checkHub.commands())
            types.push_back(command["type"].get<std::string>());
        return types;
    }

    kit_test::CheckWorld world;
};

TEST_F(PaymentViewTest, AnEqualSplitInThreePaysItsSharesAndClosesTheCheck)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 10000, 1, "FIRED")}));
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    // One press on plus after choosing the equal mode is enough to reach three parts.
    press("payment-mode-equal");
    press("payment-parts-plus");
    EXPECT_EQ(world.window.find<QLabel>(q("payment-parts"))->text(), q("3"));

    // 10000 kuruş do not divide by three: 10000 / 3 is 3333 with 1 left over, and the first share
    // takes the odd kuruş. 3334 + 3333 + 3333 is 10000 again, so the last share leaves a balance
    // of exactly 0.
    const QList<qint64> shares {3334, 3333, 3333};
    for (int i = 0; i < shares.size(); ++i) {
        ASSERT_FALSE(view.isNull());
        // Lets the view take in the check as the previous share left it; the part label and the
        // amount below depend on that copy.
        world.window.settle();
        EXPECT_EQ(world.window.find<QLabel>(q("payment-equal-part"))->text(), q("3 kişiden ") + QString::number(i + 1) + q(". pay"));
        press("payment-method-CARD");
        EXPECT_EQ(view->amount(), shares[i]);
        press("payment-save");
        // The count proves the share reached the hub, and busy() going false that the view has
        // finished with it. isNull() is tested first because the view may already be gone after
        // the last share.
        ASSERT_TRUE(
            waitUntil([&] { return world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").size() == size_t(i + 1) && (view.isNull() || !view->busy()); }));
        const Json sent = world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").back();
        EXPECT_EQ(sent["payload"]["amountKurus"], shares[i]);
        // The allocation is the same for the three shares: it names the number of parts, not which
        // part is being paid.
        EXPECT_EQ(sent["payload"]["allocation"], (Json {{"kind", "EQUAL"}, {"parts", 3}}));
        // A new check starts at version 1 and an accepted payment raises it by one, so the shares
        // go out on versions 1, 2 and 3 and the close that follows goes out on 4.
        EXPECT_EQ(sent["expectedVersion"], i + 1);
    }
    // The last share brought the balance to 0: the check closes by itself and the view goes.
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_CLOSED").empty(); }));
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_CLOSED").front()["expectedVersion"], 4);
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return view.isNull();
    }));
    EXPECT_TRUE(world.window.toastTexts().contains(q("Masa 5 kapatıldı.")));
}

TEST_F(PaymentViewTest, CashHandedOverShowsTheChangeBeforeAndAfterSaving)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 13750, 1, "FIRED")}));
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    press("payment-method-CASH");
    ASSERT_EQ(view->keypadTarget(), KeypadTarget::tendered);
    // The keypad enters kuruş: the digits build up 2, 20, 200, 2000 and 20000, which is 200,00 TL.
    for (const char* key : {"keypad-2", "keypad-0", "keypad-0", "keypad-0", "keypad-0"})
        press(key);
    EXPECT_EQ(view->tendered(), 20000);
    // 20000 handed over less 13750 due leaves 6250 kuruş of change, shown before anything is sent.
    EXPECT_EQ(moneyText("payment-change"), q("62,50 TL"));
    press("payment-save");
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").empty(); }));
    const Json sent = world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").front();
    // The payload carries both figures. The amount stays at the 13750 due, so the extra cash is
    // not booked as paid.
    EXPECT_EQ(sent["payload"]["tenderedKurus"], 20000);
    EXPECT_EQ(sent["payload"]["amountKurus"], 13750);
    // The toast arrives after the hub's answer, later than the recorded command, so it needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.toastTexts().contains(q("Para üstü: 62,50 TL"));
    }));
}

// 10000 handed over is less than the 13750 due. The same sentence must come from problem() and
// from the label on screen, and the save button must be disabled, so the user sees why saving is
// blocked.
TEST_F(PaymentViewTest, TooLittleCashBlocksSaving)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 13750, 1, "FIRED")}));
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    press("payment-method-CASH");
    press("keypad-preset-10000");
    EXPECT_EQ(view->problem(), q("Alınan tutar ödemeden az olamaz."));
    EXPECT_EQ(world.window.find<QLabel>(q("payment-problem"))->text(), q("Alınan tutar ödemeden az olamaz."));
    EXPECT_FALSE(world.window.find<QWidget>(q("payment-save"))->isEnabled());
}

TEST_F(PaymentViewTest, AVersionConflictKeepsTheEntryTakesTheHubsCheckAndSendsOnce)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 13750, 1, "FIRED")}));
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    // Another device changed the check; this store still holds version 1.
    world.checkHub.touch("c-1", [](Json& c) { c["guestCount"] = 3; });
    // Method and tendered amount are entered before the conflict, so the checks further down can
    // prove that the refusal did not reset them.
    press("payment-method-CASH");
    press("keypad-preset-20000");
    press("payment-save");
    // A second press straight after the first stands for an impatient user; the count below allows
    // for one command from the two presses.
    press("payment-save");
    // Version 2 in the store shows that the refusal brought the hub's copy along. Waiting for
    // busy() alone could pass before that copy was applied.
    ASSERT_TRUE(waitUntil([&] { return !view->busy() && world.hub.store->check(q("c-1"))->version == 2; }));
    world.window.settle();
    // The hub records refused commands too: this one was turned down and still counts, which is
    // why the later save makes the count 2.
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").size(), 1u);
    EXPECT_EQ(view->method(), PosPaymentMethod::cash);
    EXPECT_EQ(view->tendered(), 20000);
    EXPECT_TRUE(world.window.toastTexts().contains(q("Adisyon başka bir cihazda değişti.")));
    // Saving again goes out once more, now on the hub's version.
    press("payment-save");
    ASSERT_TRUE(waitUntil([&] { return world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").size() == 2; }));
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").back()["expectedVersion"], 2);
}

// An empty brand list must not leave the user stuck: the plain voucher button is offered,
// problem() stays empty without a brand, and the payment goes out as MEAL_VOUCHER.
TEST_F(PaymentViewTest, AMealVoucherWithoutConfiguredBrandsCanBeSaved)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 5000, 1, "FIRED")}));
    world.start(Json {{"settings", Json {{"mealVoucherBrands", Json::array()}}}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    press("payment-method-MEAL_VOUCHER");
    EXPECT_EQ(view->problem(), std::nullopt);
    press("payment-save");
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").empty(); }));
    const Json sent = world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").front();
    EXPECT_EQ(sent["payload"]["method"], "MEAL_VOUCHER");
}

TEST_F(PaymentViewTest, WithBrandsAMealVoucherAsksForOne)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 5000, 1, "FIRED")}));
    world.start(Json {{"settings", Json {{"mealVoucherBrands", Json::array({"Multinet"})}}}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    // With a brand configured the plain voucher button is gone and the brand buttons take its
    // place. Pressing a brand therefore sets the method and the brand in one step, and no problem
    // is left to solve.
    EXPECT_EQ(world.window.find<QWidget>(q("payment-method-MEAL_VOUCHER")), nullptr);
    press("payment-brand-Multinet");
    EXPECT_EQ(view->method(), PosPaymentMethod::mealVoucher);
    EXPECT_EQ(view->problem(), std::nullopt);
}

TEST_F(PaymentViewTest, AVoidAsksForAReasonAndSendsThatPaymentWithTheCheckVersion)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 13750, 1, "FIRED")}));
    // Seeding the payments through touch() raises the check to version 2 before the store loads
    // it, which is why the first void below expects 2 and not 1.
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 5000}, {"createdByUserId", "user-1"}},
                                     Json {{"id", "pay-2"}, {"method", "CASH"}, {"amountKurus", 3000}, {"createdByUserId", "user-1"}}});
    });
    world.start(Json {{"settings", Json {{"voidReasons", Json::array({"Yanlış tutar", "Müşteri vazgeçti"})}}}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    // Paid is 5000 + 3000 = 8000, and the balance is 13750 - 8000 = 5750.
    EXPECT_EQ(shownMoney("payment-paid"), q("80,00 TL"));
    EXPECT_EQ(shownMoney("payment-balance"), q("57,50 TL"));

    // Leaving the reason dialog sends nothing.
    world.window.press(q("payment-void-pay-2"));
    auto* dialog = world.window.find<ui::DialogFrame>(q("payment-void-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), q("Nakit 30,00 TL ödemesi iptal edilsin mi?"));
    // Submitting stays disabled while no reason is chosen or typed, so a void without a reason
    // cannot be sent from here.
    EXPECT_FALSE(world.window.shown(q("reason-submit"))->isEnabled()) << "no reason, no void";
    world.window.press(q("reason-cancel"));
    world.window.settle();
    EXPECT_EQ(world.window.shown(q("payment-void-dialog")), nullptr);
    EXPECT_TRUE(world.checkHub.commandsOf("CHECK_PAYMENT_VOIDED").empty());

    // A configured reason voids the cash payment, not the card one.
    world.window.press(q("payment-void-pay-2"));
    // The key of a reason button is built from the configured text itself, so it has to match the
    // voidReasons setting letter for letter.
    world.window.press(q("reason-Yanlış tutar"));
    world.window.press(q("reason-submit"));
    // The wait includes busy() because the next void is started from the same view and needs this
    // one to be finished.
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_PAYMENT_VOIDED").empty() && !view->busy(); }));
    const Json voided = world.checkHub.commandsOf("CHECK_PAYMENT_VOIDED").front();
    EXPECT_EQ(voided["payload"], (Json {{"checkId", "c-1"}, {"paymentId", "pay-2"}, {"reason", "Yanlış tutar"}}));
    EXPECT_EQ(voided["expectedVersion"], 2);
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.toastTexts().contains(q("Ödeme iptal edildi."));
    }));
    // The hub's copy comes back: the payment is struck out, loses its button and no longer counts.
    EXPECT_EQ(world.window.shown(q("payment-void-pay-2")), nullptr);
    // The card payment was not voided, so its button must still be there; losing it would mean the
    // wrong row was updated.
    EXPECT_NE(world.window.shown(q("payment-void-pay-1")), nullptr);
    EXPECT_TRUE(textsIn("payment-row-pay-2").join(q("|")).contains(q("İptal edildi"))) << textsIn("payment-row-pay-2").join(q("|")).toStdString();
    // The voided 3000 are taken out again: paid drops from 8000 to 5000 and the balance rises from
    // 5750 to 8750.
    EXPECT_EQ(shownMoney("payment-paid"), q("50,00 TL"));
    EXPECT_EQ(shownMoney("payment-balance"), q("87,50 TL"));

    // A typed reason is sent trimmed, on the version the first void left.
    world.window.press(q("payment-void-pay-1"));
    world.window.type(q("reason-text"), q("  Kart iki kez çekildi  "));
    world.window.press(q("reason-submit"));
    ASSERT_TRUE(waitUntil([&] { return world.checkHub.commandsOf("CHECK_PAYMENT_VOIDED").size() == 2 && !view->busy(); }));
    const Json second = world.checkHub.commandsOf("CHECK_PAYMENT_VOIDED").back();
    EXPECT_EQ(second["payload"], (Json {{"checkId", "c-1"}, {"paymentId", "pay-1"}, {"reason", "Kart iki kez çekildi"}}));
    // The first void raised the check from version 2 to 3. A view that kept the version it was
    // opened with would be refused here.
    EXPECT_EQ(second["expectedVersion"], 3);
    EXPECT_EQ(commandTypes(), (std::vector<std::string> {"CHECK_PAYMENT_VOIDED", "CHECK_PAYMENT_VOIDED"}));
}

TEST_F(PaymentViewTest, AVoidTheHubRefusesShowsItsMessageAndKeepsThePayment)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 13750, 1, "FIRED")}));
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 5000}, {"createdByUserId", "user-1"}}});
    });
    world.start(Json {{"settings", Json {{"voidReasons", Json::array({"Yanlış tutar"})}}}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    // Another device changed the check meanwhile: the hub refuses the stale version.
    world.checkHub.touch("c-1", [](Json& c) { c["guestCount"] = 2; });
    world.window.press(q("payment-void-pay-1"));
    world.window.press(q("reason-Yanlış tutar"));
    world.window.press(q("reason-submit"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.toastTexts().contains(q("Adisyon başka bir cihazda değişti.")) && !view->busy();
    }));
    // A refused void must not also report success, and since the payment still stands, its void
    // button and the 5000 paid stay as they were.
    EXPECT_FALSE(world.window.toastTexts().contains(q("Ödeme iptal edildi.")));
    EXPECT_NE(world.window.shown(q("payment-void-pay-1")), nullptr);
    EXPECT_EQ(shownMoney("payment-paid"), q("50,00 TL"));
}

// Follows the close through two refusals. The hub's refusal opens a dialog, each choice in it
// sends one command for the held lines and then tries the close again, and the dialog returns for
// as long as something is held.
TEST_F(PaymentViewTest, ACloseRefusedForHeldLinesRemovesOnlyTheUnpaidOnesThenSendsTheRestAndCloses)
{
    // The köfte is paid; of the two held lines the ayran is partly paid, the complimentary çay not at all.
    Json ayran = CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 2, "HELD");
    // One of the two ayran units is paid, so the line must survive the removal even though it is
    // held: dropping it would drop goods that were already paid for.
    ayran["paidQuantity"] = 1;
    Json cay = CheckHub::line("l-3", "p-cay", "Çay", 1500, 1, "HELD");
    // A complimentary line adds nothing to the total, which is 10000 + 2 × 2500 = 15000. The
    // payment below covers exactly that, so the balance is 0 and removing the çay does not change
    // it.
    cay["complimentary"] = Json {{"at", "2025-03-05T09:30:00.000Z"}, {"byUserId", "user-1"}, {"reason", "Müdavim"}};
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 10000, 1, "FIRED"), ayran, cay}));
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 15000}, {"createdByUserId", "user-1"}}});
    });
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(shownMoney("payment-balance"), q("0,00 TL"));

    world.window.press(q("payment-close"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.shown(q("payment-held-lines")) != nullptr;
    }));
    EXPECT_EQ(world.window.find<ui::DialogFrame>(q("payment-held-lines"))->title(), q("Bekletilen ürünler var"));
    EXPECT_TRUE(textsIn("payment-held-lines").contains(q("Adisyonda bekletilen ürünler var. Kapatmadan önce mutfağa gönderin ya da silin.")));
    EXPECT_TRUE(world.window.toastTexts().isEmpty()) << "a refusal for held lines is no error toast";

    // "Ürünleri sil" removes the unpaid çay only, then closes again; the ayran is still held.
    world.window.press(q("payment-held-remove"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        // The dialog was already on screen before this press, so its presence alone proves little.
        // The second recorded close shows that the removal is done and that the dialog now answers
        // the new refusal.
        return world.checkHub.commandsOf("CHECK_CLOSED").size() == 2 && world.window.shown(q("payment-held-lines")) != nullptr;
    }));
    const Json removed = world.checkHub.commandsOf("CHECK_LINES_REMOVED").front();
    EXPECT_EQ(removed["payload"], (Json {{"checkId", "c-1"}, {"lineIds", Json::array({"l-3"})}}));
    // A refused close leaves the version alone, so the removal still goes out on the 2 that the
    // first close used.
    EXPECT_EQ(removed["expectedVersion"], 2);

    // "Bekletilenleri gönder" sends what is left held, then the check closes and the view goes.
    world.window.press(q("payment-held-fire"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return view.isNull();
    }));
    // Each retry of the close comes after the command that was meant to clear the way. The first
    // and second closes were refused, and the third goes through.
    EXPECT_EQ(commandTypes(),
              (std::vector<std::string> {"CHECK_CLOSED", "CHECK_LINES_REMOVED", "CHECK_CLOSED", "CHECK_LINES_FIRED", "CHECK_CLOSED"}));
    const std::vector<Json> closes = world.checkHub.commandsOf("CHECK_CLOSED");
    // The closes go out on 2, 3 and 4: the removal raised the check from 2 to 3, and firing the
    // ayran from 3 to 4.
    EXPECT_EQ(closes[0]["expectedVersion"], 2);
    EXPECT_EQ(closes[1]["expectedVersion"], 3);
    EXPECT_EQ(closes[2]["expectedVersion"], 4);
    EXPECT_EQ(closes[2]["payload"], (Json {{"checkId", "c-1"}, {"printReceipt", false}}));
    const Json fired = world.checkHub.commandsOf("CHECK_LINES_FIRED").front();
    EXPECT_EQ(fired["payload"], (Json {{"checkId", "c-1"}, {"lineIds", Json::array({"l-2"})}}));
    EXPECT_EQ(fired["expectedVersion"], 3);
    EXPECT_EQ(world.checkHub.check("c-1")["status"], "CLOSED");
    EXPECT_TRUE(world.window.toastTexts().contains(q("Masa 5 kapatıldı.")));
}

TEST_F(PaymentViewTest, HeldLinesAreNotRemovedFromUnderMoneyAlreadyTaken)
{
    // The köfte (sent) and the çay (held) are paid in full as an amount: removing the çay would
    // leave 100,00 TL for 115,00 TL taken, and the close would drop the difference.
    world.addCheck(
        "c-1", 12,
        Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 10000, 1, "FIRED"), CheckHub::line("l-2", "p-cay", "Çay", 1500, 1, "HELD")}));
    // 11500 is the full total of 10000 + 1500. In the test before, the removed çay was
    // complimentary and cost nothing; here removing it would lower the total below the money
    // taken, so the same button must refuse.
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 11500}, {"createdByUserId", "user-1"}}});
    });
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    world.window.press(q("payment-close"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.shown(q("payment-held-lines")) != nullptr;
    }));
    world.window.press(q("payment-held-remove"));
    // The refusal comes from a check made before sending: the toast shows while the command list
    // further down holds nothing but the first close.
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.toastTexts().contains(q("Ödenen tutar adisyon toplamını aşacak. Önce ödemeyi iptal edin.")) && !view->busy();
    }));
    // Nothing was removed and the check was not closed again: it stays open with its money.
    EXPECT_EQ(commandTypes(), (std::vector<std::string> {"CHECK_CLOSED"}));
    EXPECT_EQ(world.checkHub.check("c-1")["status"], "OPEN");
    EXPECT_FALSE(view.isNull());
}

TEST_F(PaymentViewTest, LeavingTheHeldLinesDialogSendsNothingMore)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1, "HELD")}));
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CASH"}, {"amountKurus", 1500}, {"createdByUserId", "user-1"}}});
    });
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    world.window.press(q("payment-close"));
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.shown(q("payment-held-lines")) != nullptr;
    }));
    // The cancel button is looked up by its label among the dialog's buttons. The lambda names its
    // return type because it returns a button in one place and nullptr in another, which could not
    // be deduced as one type.
    auto* cancel = qobject_cast<ui::AppButton*>([&]() -> QWidget* {
        for (auto* button : world.window.shown(q("payment-held-lines"))->findChildren<ui::AppButton*>()) {
            if (button->label() == q("Vazgeç"))
                return button;
        }
        return nullptr;
    }());
    ASSERT_NE(cancel, nullptr);
    kit_test::click(cancel);
    world.window.settle();
    EXPECT_EQ(world.window.shown(q("payment-held-lines")), nullptr);
    EXPECT_EQ(commandTypes(), (std::vector<std::string> {"CHECK_CLOSED"}));
    ASSERT_FALSE(view.isNull());
    // Leaving the dialog must end the busy state as well; otherwise the close button would stay
    // disabled and the user could not try again.
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(world.window.shown(q("payment-close"))->isEnabled());
}

TEST_F(PaymentViewTest, TheItemsModePaysTheChosenUnitsInTheChecksOrder)
{
    world.addCheck(
        "c-1", 12,
        Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 24000, 1, "FIRED"), CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 3, "FIRED"),
                     CheckHub::line("l-3", "p-cay", "Çay", 1500, 2, "FIRED")}));
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    world.window.press(q("payment-mode-items"));
    // With no unit chosen there is no amount at all rather than an amount of 0, and the problem
    // text tells the user what to do first.
    EXPECT_EQ(view->amount(), std::nullopt);
    EXPECT_EQ(view->problem(), q("Ödenecek ürünleri seçin."));

    // The çay is chosen before the ayran; the ayran starts at its three unpaid units, then goes to two.
    world.window.press(q("payment-line-l-3"));
    // Ticking a line takes all of its unpaid units at once, here 3 of 3, so plus has nowhere to go
    // until minus has been pressed.
    world.window.press(q("payment-line-l-2"));
    EXPECT_EQ(shownLabel("payment-line-l-2-quantity"), q("3"));
    EXPECT_FALSE(world.window.shown(q("payment-line-l-2-plus"))->isEnabled()) << "no more than the unpaid units";
    world.window.press(q("payment-line-l-2-minus"));
    EXPECT_EQ(shownLabel("payment-line-l-2-quantity"), q("2"));
    EXPECT_TRUE(world.window.shown(q("payment-line-l-2-plus"))->isEnabled());
    // Two ayran and two çay: 2 × 2500 + 2 × 1500 = 8000.
    EXPECT_EQ(shownMoney("payment-amount"), q("80,00 TL"));

    world.window.press(q("payment-method-CARD"));
    world.window.press(q("payment-save"));
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").empty() && !view->busy(); }));
    const Json sent = world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").front();
    EXPECT_EQ(sent["payload"]["amountKurus"], 8000);
    EXPECT_EQ(sent["payload"]["method"], "CARD");
    // The çay was ticked first, yet l-2 comes before l-3: the items follow the lines of the check,
    // not the order of the clicks. JSON arrays compare in order, so a swapped pair would fail
    // here.
    EXPECT_EQ(sent["payload"]["allocation"],
              Json::parse(R"({"kind":"ITEMS","items":[{"lineId":"l-2","quantity":2},{"lineId":"l-3","quantity":2}]})"));
    EXPECT_EQ(sent["expectedVersion"], 1);

    // The hub's paid units come back: the çay is paid, one ayran is left, and the choice is empty.
    world.window.settle();
    EXPECT_EQ(world.window.shown(q("payment-line-l-3")), nullptr) << "a fully paid line has no picker";
    auto* ayranTick = qobject_cast<QCheckBox*>(world.window.shown(q("payment-line-l-2")));
    ASSERT_NE(ayranTick, nullptr);
    EXPECT_FALSE(ayranTick->isChecked());
    // The check is worth 24000 + 3 × 2500 + 2 × 1500 = 34500, and 34500 - 8000 leaves 26500.
    EXPECT_EQ(shownMoney("payment-balance"), q("265,00 TL"));
    world.window.press(q("payment-line-l-2"));
    // Two of the three ayran are paid now, so a new tick starts at the one unit that is left.
    EXPECT_EQ(shownLabel("payment-line-l-2-quantity"), q("1"));
    EXPECT_EQ(view->amount(), 2500);
    // Unticking drops the line from the choice again.
    world.window.press(q("payment-line-l-2"));
    EXPECT_EQ(view->amount(), std::nullopt);
}

// A change of the check that keeps its rows (another device set the guest count and renamed a
// line) touches no widget but the renamed line's text, and leaves the focus where it was; a payment
// taken on another device shows as a new row beside the kept ones, with the balance it leaves.
TEST_F(PaymentViewTest, AChangeKeepingTheRowsKeepsEveryWidgetAndTheFocusAndAPaymentFromElsewhereShows)
{
    // The total is 10000 + 2 × 2500 = 15000. With the 1000 already paid the balance starts at
    // 14000, and after the later payment of 2500 it is 11500.
    world.addCheck("c-1", 12,
                   Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 10000, 1, "FIRED"),
                                CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 2, "FIRED")}));
    world.checkHub.touch("c-1", [](Json& c) {
        c["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 1000}, {"createdByUserId", "user-1"}}});
    });
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    press("payment-method-CASH");
    // Plays a change made on another device: the hub's check is altered, handed to the store and
    // announced, without the view sending anything. The ASSERT leaves this lambda alone, so the
    // test itself has to look for a fatal failure after calling it.
    const auto fromElsewhere = [&](const std::function<void(Json&)>& change) {
        world.checkHub.touch("c-1", change);
        ASSERT_TRUE(world.hub.store->applyCheck(PosCheck::fromJson(world.checkHub.check("c-1"))));
        world.hub.store->notify();
        world.window.settle();
    };

    // The order matters: the focus part of this test takes payment-fiscal from the list by its
    // index 5.
    const QStringList keys {q("payment-mode"),        q("payment-amount-box"), q("payment-tendered-box"), q("payment-keypad"),
                            q("payment-method-CARD"), q("payment-fiscal"),     q("payment-balance"),      q("payment-line-text-l-1"),
                            q("payment-row-pay-1"),   q("payment-footer"),     q("payment-save")};
    // QPointers turn null when a widget is deleted. A raw pointer could compare equal by chance if
    // a new widget were placed at the same address.
    std::vector<QPointer<QWidget>> kept;
    for (const QString& key : keys) {
        kept.emplace_back(world.window.shown(key));
        ASSERT_FALSE(kept.back().isNull()) << key.toStdString() << " is not shown";
    }
    const auto expectKept = [&] {
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(world.window.shown(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
    };
    // QApplication::focusWidget() returns a widget only while one of the application's windows is
    // active, so the window is activated before the focus is set.
    world.window.root->activateWindow();
    QWidget* fiscal = kept[5];
    fiscal->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), fiscal);

    fromElsewhere([](Json& c) {
        c["guestCount"] = 3;
        c["lines"][0]["name"] = "Izgara Köfte (acı)";
    });
    ASSERT_FALSE(HasFatalFailure());
    auto* lineText = qobject_cast<ui::WrappedText*>(world.window.shown(q("payment-line-text-l-1")));
    ASSERT_NE(lineText, nullptr);
    EXPECT_EQ(lineText->text(), q("1 × Izgara Köfte (acı)"));
    expectKept();
    EXPECT_EQ(QApplication::focusWidget(), fiscal);
    // The guest count and the new name carry no money, so the balance is still 14000.
    EXPECT_EQ(shownMoney("payment-balance"), q("140,00 TL"));

    fromElsewhere([](Json& c) {
        c["payments"].push_back(Json {{"id", "pay-2"}, {"method", "CASH"}, {"amountKurus", 2500}, {"createdByUserId", "user-1"}});
    });
    EXPECT_NE(world.window.shown(q("payment-row-pay-2")), nullptr);
    EXPECT_EQ(shownMoney("payment-balance"), q("115,00 TL"));
    // No amount was typed, so the amount to pay follows the balance down to 11500 instead of
    // keeping the 14000 from before.
    EXPECT_EQ(shownMoney("payment-amount"), q("115,00 TL"));
    expectKept();
    EXPECT_EQ(QApplication::focusWidget(), fiscal);
}

// One set of permissions with what the view must offer: entry stands for the save button, voids
// for the void button on a payment row.
struct RightsCase {
    const char* name;
    Json permissions;
    bool entry;
    bool voids;
};

// Takes the value from WithParamInterface instead of TestWithParam, since PaymentViewTest already
// derives from ::testing::Test and a second copy of that base would be ambiguous.
class PaymentRights : public PaymentViewTest, public ::testing::WithParamInterface<RightsCase> { };

TEST_P(PaymentRights, EitherGrantCountsAndNoneFailsClosed)
{
    const RightsCase& c = GetParam();
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 5000, 1, "FIRED")}));
    // A payment has to exist, or the void button would be missing in every case and its right
    // would not be tested.
    world.checkHub.touch("c-1", [](Json& ch) {
        ch["payments"] = Json::array({Json {{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 1000}, {"createdByUserId", "user-1"}}});
    });
    world.start(Json::object(), Json {{"userId", "user-1"}, {"fullName", "Ayşe"}, {"permissions", c.permissions}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(world.window.find<QWidget>(q("payment-save")) != nullptr, c.entry);
    EXPECT_EQ(world.window.find<QWidget>(q("payment-void-pay-1")) != nullptr, c.voids);
    // The balance is expected in all four cases: the rights take away the controls, not the view
    // of the check.
    EXPECT_NE(world.window.find<QWidget>(q("payment-balance")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaymentRights,
                         ::testing::Values(RightsCase {"none", Json::array(), false, false},
                                           RightsCase {"void only", Json::array({"POS_VOID"}), false, true},
                                           RightsCase {"payment only", Json::array({"POS_PAYMENT"}), true, false},
                                           RightsCase {"both", Json::array({"POS_PAYMENT", "POS_VOID"}), true, true}),
                         [](const ::testing::TestParamInfo<RightsCase>& param) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so "void only" becomes "void_only".
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(PaymentTexts, EqualSplitPartText)
{
    PosCheck check;
    EXPECT_EQ(equalSplitPartText(check, 3), q("3 kişiden 1. pay"));
    // One of three parts is paid, so the next one is the second. Asked for four parts, the stored
    // split no longer matches and the count starts again at the first. With three of three paid
    // there is no next part, and the text says so.
    check.equalSplit = PosEqualSplit {q("s"), 3, 1};
    EXPECT_EQ(equalSplitPartText(check, 3), q("3 kişiden 2. pay"));
    EXPECT_EQ(equalSplitPartText(check, 4), q("4 kişiden 1. pay"));
    check.equalSplit->paidParts = 3;
    EXPECT_EQ(equalSplitPartText(check, 3), q("Tüm paylar ödendi"));
}

} // namespace
