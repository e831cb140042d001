// The payment view against a hub that books payments: an equal split pays its shares with the
// expected versions and closes the check by itself, cash shows the change, a version conflict
// keeps the entry and sends once, meal vouchers work without brands, and rights fail closed.

#include "base/async.h"
#include "check_support.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/payment_view.h"
#include "ui/buttons.h"
#include "ui/navigator.h"

#include <QLabel>

#include <gtest/gtest.h>

using kit_test::CheckHub;
using kit_test::q;
using testing_support::waitUntil;
using namespace pos;

namespace {

class PaymentViewTest : public ::testing::Test {
protected:
    PaymentView* open(const QString& id)
    {
        core::fireAndForget(showPaymentView(world.window.page, id));
        world.window.settle();
        return world.window.find<PaymentView>(q("payment-view"));
    }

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

    kit_test::CheckWorld world;
};

TEST_F(PaymentViewTest, AnEqualSplitInThreePaysItsSharesAndClosesTheCheck)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 10000, 1, "FIRED")}));
    world.start();
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    press("payment-mode-equal");
    press("payment-parts-plus");
    EXPECT_EQ(world.window.find<QLabel>(q("payment-parts"))->text(), q("3"));

    const QList<qint64> shares{3334, 3333, 3333};
    for (int i = 0; i < shares.size(); ++i) {
        ASSERT_FALSE(view.isNull());
        world.window.settle();
        EXPECT_EQ(world.window.find<QLabel>(q("payment-equal-part"))->text(), q("3 kişiden ") + QString::number(i + 1) + q(". pay"));
        press("payment-method-CARD");
        EXPECT_EQ(view->amount(), shares[i]);
        press("payment-save");
        ASSERT_TRUE(waitUntil([&] { return world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").size() == size_t(i + 1) && (view.isNull() || !view->busy()); }));
        const Json sent = world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").back();
        EXPECT_EQ(sent["payload"]["amountKurus"], shares[i]);
        EXPECT_EQ(sent["payload"]["allocation"], (Json{{"kind", "EQUAL"}, {"parts", 3}}));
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
    for (const char* key : {"keypad-2", "keypad-0", "keypad-0", "keypad-0", "keypad-0"})
        press(key);
    EXPECT_EQ(view->tendered(), 20000);
    EXPECT_EQ(moneyText("payment-change"), q("62,50 TL"));
    press("payment-save");
    ASSERT_TRUE(waitUntil([&] { return !world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").empty(); }));
    const Json sent = world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").front();
    EXPECT_EQ(sent["payload"]["tenderedKurus"], 20000);
    EXPECT_EQ(sent["payload"]["amountKurus"], 13750);
    ASSERT_TRUE(waitUntil([&] {
        world.window.settle(1);
        return world.window.toastTexts().contains(q("Para üstü: 62,50 TL"));
    }));
}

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
    press("payment-method-CASH");
    press("keypad-preset-20000");
    press("payment-save");
    press("payment-save");
    ASSERT_TRUE(waitUntil([&] { return !view->busy() && world.hub.store->check(q("c-1"))->version == 2; }));
    world.window.settle();
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").size(), 1u);
    EXPECT_EQ(view->method(), PosPaymentMethod::cash);
    EXPECT_EQ(view->tendered(), 20000);
    EXPECT_TRUE(world.window.toastTexts().contains(q("Adisyon başka bir cihazda değişti.")));
    // Saving again goes out once more, now on the hub's version.
    press("payment-save");
    ASSERT_TRUE(waitUntil([&] { return world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").size() == 2; }));
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_PAYMENT_ADDED").back()["expectedVersion"], 2);
}

TEST_F(PaymentViewTest, AMealVoucherWithoutConfiguredBrandsCanBeSaved)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 5000, 1, "FIRED")}));
    world.start(Json{{"settings", Json{{"mealVoucherBrands", Json::array()}}}});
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
    world.start(Json{{"settings", Json{{"mealVoucherBrands", Json::array({"Multinet"})}}}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(world.window.find<QWidget>(q("payment-method-MEAL_VOUCHER")), nullptr);
    press("payment-brand-Multinet");
    EXPECT_EQ(view->method(), PosPaymentMethod::mealVoucher);
    EXPECT_EQ(view->problem(), std::nullopt);
}

struct RightsCase {
    const char* name;
    Json permissions;
    bool entry;
    bool voids;
};

class PaymentRights : public PaymentViewTest, public ::testing::WithParamInterface<RightsCase> { };

TEST_P(PaymentRights, EitherGrantCountsAndNoneFailsClosed)
{
    const RightsCase& c = GetParam();
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 5000, 1, "FIRED")}));
    world.checkHub.touch("c-1", [](Json& ch) {
        ch["payments"] = Json::array({Json{{"id", "pay-1"}, {"method", "CARD"}, {"amountKurus", 1000}, {"createdByUserId", "user-1"}}});
    });
    world.start(Json::object(), Json{{"userId", "user-1"}, {"fullName", "Ayşe"}, {"permissions", c.permissions}});
    QPointer<PaymentView> view = open(q("c-1"));
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(world.window.find<QWidget>(q("payment-save")) != nullptr, c.entry);
    EXPECT_EQ(world.window.find<QWidget>(q("payment-void-pay-1")) != nullptr, c.voids);
    EXPECT_NE(world.window.find<QWidget>(q("payment-balance")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaymentRights,
                         ::testing::Values(RightsCase{"none", Json::array(), false, false},
                                           RightsCase{"void only", Json::array({"POS_VOID"}), false, true},
                                           RightsCase{"payment only", Json::array({"POS_PAYMENT"}), true, false},
                                           RightsCase{"both", Json::array({"POS_PAYMENT", "POS_VOID"}), true, true}),
                         [](const ::testing::TestParamInfo<RightsCase>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(PaymentTexts, EqualSplitPartText)
{
    PosCheck check;
    EXPECT_EQ(equalSplitPartText(check, 3), q("3 kişiden 1. pay"));
    check.equalSplit = PosEqualSplit{q("s"), 3, 1};
    EXPECT_EQ(equalSplitPartText(check, 3), q("3 kişiden 2. pay"));
    EXPECT_EQ(equalSplitPartText(check, 4), q("4 kişiden 1. pay"));
    check.equalSplit->paidParts = 3;
    EXPECT_EQ(equalSplitPartText(check, 3), q("Tüm paylar ödendi"));
}

} // namespace
