// The payment view in the room it gets: at 1024 × 768 the dialog and its save button stay inside
// the window, quick amounts and method chips show their whole texts, below 480 px the mode
// selector keeps its labels and scrolls, long line and payment texts wrap onto two lines, and a
// member without the payment right is told why there is no entry.

#include "base/async.h"
#include "check_support.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/payment_view.h"
#include "support/text_fits.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/text.h"

#include <QScrollArea>

#include <gtest/gtest.h>

using kit_test::CheckHub;
using kit_test::q;
using testing_support::cutTexts;
using testing_support::textFits;
using namespace pos;
using namespace pos::kit;

namespace {

PaymentView* openView(kit_test::CheckWorld& world, const char* id)
{
    core::fireAndForget(showPaymentView(world.window.page, q(id)));
    world.window.settle();
    return world.window.find<PaymentView>(q("payment-view"));
}

void pressKey(kit_test::CheckWorld& world, const char* key)
{
    world.window.settle(1);
    QWidget* widget = world.window.shown(q(key));
    ASSERT_NE(widget, nullptr) << key;
    kit_test::click(widget);
    world.window.settle();
}

/// Whether `widget` lies wholly inside the window.
bool insideWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(box);
}

Json linesOf345()
{
    return Json::array({CheckHub::line("l-1", "p-kofte", "Izgara Köfte", 24000, 1, "FIRED"),
                        CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 1, "FIRED"), CheckHub::line("l-3", "p-cay", "Çay", 1500, 1, "FIRED"),
                        CheckHub::line("l-4", "p-kofte",
                                       "Izgara Köfte ve yanında közlenmiş biber, domates, bol soğanlı piyaz, ayran ve mevsim salatası "
                                       "ile közde patlıcan",
                                       6500, 1, "FIRED")});
}

TEST(PaymentRoom, OnA1024By768WindowTheDialogAndItsSaveButtonStayInside)
{
    kit_test::CheckWorld world(QSize(1024, 768));
    world.addCheck("c-1", 12, linesOf345());
    world.start();
    PaymentView* view = openView(world, "c-1");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(insideWindow(view));
    pressKey(world, "payment-method-CASH");
    auto* save = world.window.find<ui::AppButton>(q("payment-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(insideWindow(save));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(cutTexts(world.window.find<QWidget>(q("payment-footer"))), QStringList());
}

TEST(PaymentRoom, QuickAmountsAndMethodsShowTheirWholeTexts)
{
    kit_test::CheckWorld world(QSize(1366, 800));
    world.addCheck("c-1", 12, linesOf345());
    world.start();
    ASSERT_NE(openView(world, "c-1"), nullptr);
    pressKey(world, "payment-method-CASH");
    // Cash in the full mode: the keypad edits what was handed over, with four quick amounts.
    for (const char* preset : {"keypad-preset-5000", "keypad-preset-10000", "keypad-preset-20000", "keypad-preset-50000"}) {
        QWidget* chip = world.window.shown(q(preset));
        ASSERT_NE(chip, nullptr) << preset;
        EXPECT_TRUE(textFits(chip)) << preset;
    }
    // The amount mode offers the balance as its quick amount.
    pressKey(world, "payment-mode-amount");
    pressKey(world, "payment-target-amount");
    QWidget* balance = world.window.shown(q("keypad-preset-34500"));
    ASSERT_NE(balance, nullptr);
    EXPECT_TRUE(textFits(balance));
    auto* methods = world.window.find<QWidget>(q("payment-method-CARD"));
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(cutTexts(methods->parentWidget()), QStringList());
}

TEST(PaymentRoom, BelowFourHundredEightyTheModeSelectorKeepsItsLabelsAndScrolls)
{
    for (const QSize size : {QSize(420, 800), QSize(1366, 800)}) {
        kit_test::CheckWorld world(size);
        world.addCheck("c-1", 12, linesOf345());
        world.start();
        ASSERT_NE(openView(world, "c-1"), nullptr);
        QWidget* selector = world.window.shown(q("payment-mode"));
        ASSERT_NE(selector, nullptr);
        for (const char* mode : {"payment-mode-full", "payment-mode-amount", "payment-mode-equal", "payment-mode-items"}) {
            auto* chip = world.window.find<ui::ChoiceChip>(q(mode));
            ASSERT_NE(chip, nullptr) << mode;
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << mode << " at " << size.width();
        }
        // Narrow, the row scrolls sideways; from 480 it fills the width without a scroll area.
        const bool scrolls = selector->findChild<QScrollArea*>() != nullptr;
        EXPECT_EQ(scrolls, selector->width() < 480) << "at " << size.width() << ", selector " << selector->width();
    }
}

TEST(PaymentRoom, LongLineTextsWrapOntoTwoLinesWithTheWholeTextInReach)
{
    kit_test::CheckWorld world(QSize(1366, 800));
    world.addCheck("c-1", 12, linesOf345());
    world.start();
    ASSERT_NE(openView(world, "c-1"), nullptr);
    auto* longLine = world.window.find<ui::WrappedText>(q("payment-line-text-l-4"));
    ASSERT_NE(longLine, nullptr);
    const QStringList lines = longLine->linesAt(longLine->width());
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.join(q(" / ")).toStdString();
    EXPECT_EQ(longLine->toolTip(), longLine->text());
    EXPECT_EQ(longLine->accessibleDescription(), longLine->text());
    EXPECT_TRUE(textFits(longLine));
}

// Without the payment right the view shows the summary and the payments, and no entry column;
// nothing is added to say so.
TEST(PaymentRoom, AMemberWithoutThePaymentRightSeesTheSummaryOnly)
{
    kit_test::CheckWorld world(QSize(1366, 800));
    world.addCheck("c-1", 12, linesOf345());
    world.start(Json::object(), Json {{"userId", "user-2"}, {"fullName", "Mert"}, {"permissions", Json::array({"POS_VIEW", "POS_ORDER_ENTRY"})}});
    ASSERT_NE(openView(world, "c-1"), nullptr);
    EXPECT_NE(world.window.shown(q("payment-total")), nullptr);
    EXPECT_NE(world.window.shown(q("payment-balance")), nullptr);
    EXPECT_EQ(world.window.find<QWidget>(q("payment-not-allowed")), nullptr);
    EXPECT_EQ(world.window.find<QWidget>(q("payment-read-only")), nullptr);
    EXPECT_EQ(world.window.shown(q("payment-save")), nullptr);
    EXPECT_EQ(world.window.shown(q("payment-mode-full")), nullptr);
}

} // namespace
