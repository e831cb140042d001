// The rules of the options sheet and the sheet itself: a mandatory group keeps the submit button
// disabled until its rule holds, and the button shows the price of the choice.

#include "kit_support.h"
#include "pos/widgets/options_sheet.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"

#include "support/run_task.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using kit_test::q;
using namespace pos;
using namespace pos::kit;

namespace {

// Tests the choosing of product options twice: as plain rules on groups and a selection object,
// then through the sheet that applies them. The sheet tests open showOptionsSheet on the fixture's
// window, hold on to the returned task, operate the widgets by their keys, and run the task only
// after submit or close was clicked, since its result is the choice made or nothing. Clicks and
// accessibility actions must lead to the same selection and the same price on the button. The note
// field and the quantity stepper are also tested alone on that window.
PosOption option(const char* id, const char* name, qint64 delta = 0, bool active = true)
{
    return PosOption {q(id), q(name), delta, active};
}

PosOptionGroup group(const char* id, const char* name, qint64 min, qint64 max, QList<PosOption> options)
{
    return PosOptionGroup {q(id), q(name), min, max, std::move(options)};
}

TEST(OptionRules, RuleTextsAndRequiredChoices)
{
    // A minimum of 0 makes a group optional, and its maximum is mentioned only above 1. With a
    // minimum, equal bounds shrink to a single number.
    EXPECT_EQ(optionRuleText(group("g", "Sos", 0, 1, {option("a", "A")})), q("İsteğe bağlı"));
    EXPECT_EQ(optionRuleText(group("g", "Sos", 0, 3, {option("a", "A")})), q("İsteğe bağlı · en fazla 3"));
    EXPECT_EQ(optionRuleText(group("g", "Sos", 1, 1, {option("a", "A")})), q("1 seçin"));
    EXPECT_EQ(optionRuleText(group("g", "Sos", 1, 2, {option("a", "A"), option("b", "B")})), q("En az 1, en fazla 2 seçin"));
    // minSelect 3 with two active options and maxSelect 2: two choices satisfy the group.
    const PosOptionGroup scarce = group("g", "Yan", 3, 2, {option("a", "A"), option("b", "B"), option("c", "C", 0, false)});
    // Uncapped, a minimum of 3 could never be met here and the group would block every order of
    // the product.
    EXPECT_EQ(requiredChoices(scarce), 2);
    // The text uses the capped minimum; 2 then equals the maximum, which selects the short form.
    EXPECT_EQ(optionRuleText(scarce), q("2 seçin"));
    EXPECT_EQ(optionSelectionProblem({scarce}, {q("a"), q("b")}), std::nullopt);
    // A group without active options requires nothing.
    const PosOptionGroup dead = group("d", "Eski", 2, 2, {option("x", "X", 0, false)});
    EXPECT_FALSE(hasMandatoryOptions({dead}));
    EXPECT_EQ(optionSelectionProblem({dead}, {}), std::nullopt);
    EXPECT_EQ(optionSelectionProblem({group("g", "Sos", 1, 2, {option("a", "A"), option("b", "B")})}, {}), q("Sos: en az 1, en fazla 2 seçin."));
    // Too many choices are a problem even in an optional group: two ids against a maximum of 1.
    EXPECT_EQ(optionSelectionProblem({group("g", "Sos", 0, 1, {option("a", "A"), option("b", "B")})}, {q("a"), q("b")}),
              q("Sos: en fazla 1 seçilebilir."));
}

TEST(OptionRules, TapsInSingleAndMultipleMode)
{
    const PosOptionGroup required = group("r", "Pişme", 1, 1, {option("az", "Az"), option("orta", "Orta"), option("iyi", "İyi")});
    const PosOptionGroup optional = group("o", "Sos", 0, 1, {option("aci", "Acı"), option("tatli", "Tatlı")});
    const PosOptionGroup multi = group("m", "Ekstra", 0, 2, {option("e1", "Peynir", 500), option("e2", "Sucuk", 700), option("e3", "Mantar", 300)});
    // e3 is chosen from the start and so already takes one of the two places in multi.
    PosOptionSelection selection({required, optional, multi}, {q("gone"), q("e3")});
    // Only the first group has a minimum above 0, so it alone can report a missing choice.
    EXPECT_EQ(selection.problem(), q("Pişme: 1 seçin."));
    selection.tap(required, q("orta"));
    selection.tap(required, q("orta")); // a required single choice cannot be emptied
    EXPECT_TRUE(selection.isSelected(q("orta")));
    selection.tap(required, q("iyi")); // moves
    EXPECT_FALSE(selection.isSelected(q("orta")));
    selection.tap(optional, q("aci"));
    selection.tap(optional, q("aci")); // an optional single choice clears
    EXPECT_FALSE(selection.isSelected(q("aci")));
    selection.tap(multi, q("e1"));
    EXPECT_TRUE(selection.isDisabled(multi, q("e2"))); // full: e3 and e1
    // The selection itself ignores a tap on a disabled option, so the maximum holds even if a
    // widget lets the tap through.
    selection.tap(multi, q("e2"));
    EXPECT_FALSE(selection.isSelected(q("e2")));
    // Taking e3 out frees a place, which makes e2 available again.
    selection.tap(multi, q("e3"));
    EXPECT_FALSE(selection.isDisabled(multi, q("e2")));
    selection.tap(multi, q("e2"));
    EXPECT_EQ(selection.orderedIds(), (QStringList {q("iyi"), q("e1"), q("e2")})); // "gone" dropped, configuration order
    // Only chosen options add to the price: 4500 + 500 + 700 = 5700. The 300 of e3 left with it,
    // and "iyi" adds 0.
    EXPECT_EQ(selection.unitPriceKurus(4500), 4500 + 500 + 700);
}

// gtest builds a new fixture for each test, so no window or sheet carries over from one to the
// next.
class OptionsSheetTest : public ::testing::Test {
protected:
    kit_test::Window window;
    PosMenuProduct product {q("p-kofte"), q("Köfte"), q("Ana"), 4500, true, std::nullopt};
};

TEST_F(OptionsSheetTest, MandatoryGroupKeepsSubmitDisabledAndTheButtonShowsTheSum)
{
    const QList<PosOptionGroup> groups {
        group("pis", "Pişme", 1, 1, {option("az", "Az pişmiş"), option("iyi", "İyi pişmiş")}),
        group("yan", "Yan", 0, 2, {option("pilav", "Pilav", 500), option("salata", "Salata", 0), option("patates", "Patates", 700, false)})};
    // The sheet opens during this call, before the task is run; that is why its widgets can be
    // found and clicked below.
    auto task = showOptionsSheet(window.page, groups, product);
    window.settle();
    auto* submit = window.find<ui::AppButton>(q("options-submit"));
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(window.find<QLabel>(q("options-problem"))->text(), q("Pişme: 1 seçin."));
    EXPECT_EQ(window.find<QLabel>(q("option-rule-pis"))->text(), q("1 seçin"));
    EXPECT_EQ(window.find(q("option-patates")), nullptr); // inactive options are never shown
    // The price is shown even while the button is disabled: 4500 for one piece, with nothing
    // chosen yet.
    EXPECT_EQ(submit->label(), q("Ekle · 45,00 TL"));

    kit_test::click(window.find(q("option-iyi")));
    kit_test::click(window.find(q("option-pilav")));
    kit_test::click(window.find(q("options-qty-plus")));
    kit_test::click(window.find(q("options-qty-plus")));
    window.settle();
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_FALSE(window.find<QLabel>(q("options-problem"))->isVisible());
    // The option's surcharge is multiplied along with the base price: (4500 + 500) × 3 = 15000.
    // The quantity starts at 1 and two clicks raise it to 3.
    EXPECT_EQ(submit->label(), q("Ekle · 150,00 TL"));

    kit_test::click(window.find(q("options-course-3")));
    window.find<QLineEdit>(q("options-note"))->setText(q("  soğansız  "));
    kit_test::click(submit);
    const std::optional<PosLineChoice> choice = testing_support::runTask(std::move(task));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->optionIds, (QStringList {q("iyi"), q("pilav")}));
    EXPECT_EQ(choice->quantity, 3);
    EXPECT_EQ(choice->course, 3);
    EXPECT_FALSE(choice->hold);
    // The blanks typed around the note are trimmed before the choice is returned.
    EXPECT_EQ(choice->note, q("soğansız"));
}

TEST_F(OptionsSheetTest, WithoutExtrasTheButtonIsTheLabelAndDismissalGivesNothing)
{
    OptionsSheetOptions options;
    options.actionLabel = q("Tamam");
    options.showExtras = false;
    options.initialOptionIds = {q("az")};
    auto task = showOptionsSheet(window.page, {group("pis", "Pişme", 1, 1, {option("az", "Az"), option("iyi", "İyi")})}, product, options);
    window.settle();
    auto* submit = window.find<ui::AppButton>(q("options-submit"));
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(submit->label(), q("Tamam"));
    // The initial option already meets the mandatory group's rule, so no tap is needed.
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(window.find(q("options-qty-plus")), nullptr);
    kit_test::click(window.find(q("sheet-close")));
    // A valid option was selected when the sheet closed, yet dismissal must not return it as a
    // choice.
    EXPECT_EQ(testing_support::runTask(std::move(task)), std::nullopt);
}

TEST_F(OptionsSheetTest, TextFieldKeepsUtf16LimitWithoutSplittingPairs)
{
    EXPECT_EQ(utf16Cut(QString(141, u'a'), 140).size(), 140);
    const QString emojiAtEnd = QString(139, u'a') + q("😀");
    // 139 letters and an emoji of two UTF-16 units make 141. A cut at exactly 140 would leave half
    // a surrogate pair, so the whole emoji goes and 139 units remain.
    EXPECT_EQ(utf16Cut(emojiAtEnd, 140).size(), 139);
    PosTextField::Options options;
    options.label = q("Not");
    options.key = q("note");
    // The page is the parent and deletes the field with itself, so the test must not delete it.
    auto* field = new PosTextField(options, window.page);
    window.page->layout()->addWidget(field);
    window.settle();
    EXPECT_EQ(field->counter()->text(), q("0/140"));
    field->field()->lineEdit()->setText(q("😀"));
    // The counter counts UTF-16 units, not visible characters, so one emoji takes 2 of the 140.
    EXPECT_EQ(field->counter()->text(), q("2/140"));
    field->field()->lineEdit()->setText(QString(150, u'b'));
    EXPECT_EQ(field->text().size(), 140);
    EXPECT_EQ(field->counter()->text(), q("140/140"));
}

TEST_F(OptionsSheetTest, StepperDisablesButtonsAtItsLimits)
{
    qint64 value = 999;
    // Declared ahead of its construction because the callback captures the variable by reference;
    // it holds the stepper's address only once the constructor has returned, so the callback must
    // not run before that.
    QuantityStepper* stepper = nullptr;
    stepper = new QuantityStepper(
        value, 1, 999,
        [&](qint64 next) {
            value = next;
            stepper->setValue(next);
        },
        q("qty"), {}, window.page);
    window.page->layout()->addWidget(stepper);
    window.settle();
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
    EXPECT_TRUE(stepper->minusButton()->isEnabled());
    kit_test::click(stepper->minusButton());
    EXPECT_EQ(value, 998);
    EXPECT_TRUE(stepper->plusButton()->isEnabled());
    // A value set from code has to refresh the buttons just as a click does.
    stepper->setValue(1);
    EXPECT_FALSE(stepper->minusButton()->isEnabled());
}

} // namespace

TEST_F(OptionsSheetTest, AnAssistiveTechnologysToggleChoosesAnOptionAsATapDoes)
{
    const QList<PosOptionGroup> groups {group("pis", "Pişme", 1, 1, {option("az", "Az pişmiş"), option("iyi", "İyi pişmiş")}),
                                        group("yan", "Yan", 0, 2, {option("pilav", "Pilav", 500)})};
    auto task = showOptionsSheet(window.page, groups, product);
    window.settle();
    auto* submit = window.find<ui::AppButton>(q("options-submit"));
    ASSERT_NE(submit, nullptr);
    // ASSERT_* returns from the enclosing function, which here is the lambda: a failed lookup is
    // recorded, but the test body goes on with the next line.
    const auto toggle = [&](const char* key) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(window.find(q(key)));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->actionInterface(), nullptr);
        ASSERT_TRUE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        window.settle();
    };
    toggle("option-iyi");
    toggle("option-pilav");
    EXPECT_TRUE(submit->isEnabled());
    // 4500 + 500 for one piece; "iyi" costs nothing extra.
    EXPECT_EQ(submit->label(), q("Ekle · 50,00 TL"));
    // The required single choice moves, and the row shows what the sheet holds.
    toggle("option-az");
    auto* az = window.find<QAbstractButton>(q("option-az"));
    auto* iyi = window.find<QAbstractButton>(q("option-iyi"));
    EXPECT_TRUE(az->isChecked());
    EXPECT_FALSE(iyi->isChecked());
    // Toggling the chosen required option cannot empty the group: it stays checked.
    toggle("option-az");
    EXPECT_TRUE(az->isChecked());
    // A mouse click is still one tap, not two.
    kit_test::click(window.find(q("option-pilav")));
    window.settle();
    // The single click removes Pilav and leaves 4500. Counted twice, it would put Pilav back and
    // the label would still read 50,00 TL.
    EXPECT_EQ(submit->label(), q("Ekle · 45,00 TL"));

    kit_test::click(submit);
    const std::optional<PosLineChoice> choice = testing_support::runTask(std::move(task));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->optionIds, (QStringList {q("az")}));
}
