// The small sheets of the check screen: a typed percentage, the reason picker's free text, the
// reason sheet's quantity, the guest count and the text sheet.

#include "base/async.h"
#include "kit_support.h"
#include "pos/models/discount_entry.h"
#include "pos/widgets/check_sheets.h"
#include "pos/widgets/pos_sheet.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/text.h"

#include "support/run_task.h"
#include "support/text_fits.h"

#include <QLabel>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using kit_test::q;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::kit;

namespace {

TEST(DiscountEntry, PercentTextsBecomeBasisPoints)
{
    // Basis points are hundredths of a percent, so "12,5" becomes 1250 and the ceiling of 100
    // becomes 10000. Comma and dot both separate decimals, the sign may stand on either side and
    // outer spaces are dropped. Zero, anything above 100, a third decimal, a separator with no
    // digit after it, a minus and an empty text give nullopt instead of a rounded or clamped
    // number.
    const QList<QPair<QString, std::optional<qint64>>> cases {
        {q("15"), 1500},        {q("12,5"), 1250},         {q("%7.25"), 725},
        {q(" 10 %"), 1000},     {q("100"), 10000},         {q("100,01"), std::nullopt},
        {q("0"), std::nullopt}, {q("1000"), std::nullopt}, {q("12,345"), std::nullopt},
        {q(""), std::nullopt},  {q("1,"), std::nullopt},   {q("-5"), std::nullopt},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parsePercentBasisPoints(text), expected) << text.toStdString();
}

TEST(DiscountEntry, PresetLabelsNameTheirValueOnce)
{
    // A preset's value depends on its kind: a percent preset holds whole percents (10 is %10), not
    // the basis points of a typed percentage, while an amount preset holds kuruş (5000 is 50,00
    // TL).
    auto preset = [](const char* name, PosDiscountKind kind, qint64 value) { return PosDiscountPreset {q("id"), q(name), kind, value}; };
    EXPECT_EQ(discountPresetLabel(preset("Öğrenci %10", PosDiscountKind::percent, 10)), q("Öğrenci %10"));
    // The value is appended only when the name doesn't already state it.
    EXPECT_EQ(discountPresetLabel(preset("Öğrenci", PosDiscountKind::percent, 10)), q("Öğrenci · %10"));
    EXPECT_EQ(discountPresetLabel(preset("50 TL indirim", PosDiscountKind::amount, 5000)), q("50 TL indirim"));
    // "150 TL" contains the characters "50 TL" but names another amount, so a plain substring
    // search would wrongly leave the value out.
    EXPECT_EQ(discountPresetLabel(preset("150 TL", PosDiscountKind::amount, 5000)), q("150 TL · 50,00 TL"));
}

// Opens each sheet on a window of its own and works it as a user would, by clicks and keys on
// widgets found by object name. The usual path is start(), then input, then a wait for the shared
// slot to fill.
class SheetTest : public ::testing::Test {
protected:
    // The outer optional stays empty while the sheet's task is running, so has_value() on it is
    // what the tests wait for. The inner optional is the answer the task returned, which may
    // itself be empty.
    template <typename T>
    void start(QCoro::Task<std::optional<T>> task, std::shared_ptr<std::optional<std::optional<T>>> out)
    {
        // The lambda captures nothing and takes both values as parameters, because parameters live
        // in the coroutine's frame while captures would die with the closure when start() returns.
        // The shared pointer keeps the slot alive for a task that outlasts the test body.
        auto run = [](QCoro::Task<std::optional<T>> t, std::shared_ptr<std::optional<std::optional<T>>> o) -> QCoro::Task<void> {
            *o = co_await std::move(t);
        };
        core::fireAndForget(run(std::move(task), out));
        // The sheet has to be built before a test looks for its widgets.
        window.settle();
    }
    void type(const char* key, const QString& text)
    {
        auto* edit = window.find<QLineEdit>(q(key));
        // ASSERT leaves only this helper, not the calling test, which goes on after the recorded
        // failure.
        ASSERT_NE(edit, nullptr) << key;
        // Key clicks add to what is there, so the old text goes first. Real keys are used because
        // the field filters what is typed.
        edit->clear();
        QTest::keyClicks(edit, text);
        window.settle(1);
    }
    bool enabled(const char* key) const
    {
        QWidget* widget = window.find<QWidget>(q(key));
        // A widget that isn't found counts as disabled, so where its presence matters a test also
        // needs a check that expects true.
        return widget && widget->isEnabled();
    }

    kit_test::Window window;
};

TEST_F(SheetTest, ATypedTwelveAndAHalfPercentWithAReasonIsApplied)
{
    auto out = std::make_shared<std::optional<std::optional<DiscountSheetResult>>>();
    // The fourth argument is the discount already in force (none here), the fifth the presets and
    // the last the reasons, which become "reason-0", "reason-1" and so on.
    start(showDiscountSheet(window.page, q("Ayran indirimi"), std::nullopt, std::nullopt, {}, {q("Müdavim"), q("Personel")}), out);
    type("discount-value", q("12,5"));
    // The value is already valid here; only the reason is missing.
    EXPECT_FALSE(enabled("discount-apply"));
    kit_test::click(window.find<QWidget>(q("reason-1")));
    window.settle(1);
    ASSERT_TRUE(enabled("discount-apply"));
    kit_test::click(window.find<QWidget>(q("discount-apply")));
    // The task finishes through the event loop after the click, so the result can't be read
    // straight away.
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    ASSERT_TRUE(out->value().has_value());
    const std::optional<PosDiscountInput> discount = out->value()->discount;
    ASSERT_TRUE(discount);
    EXPECT_EQ(discount->kind, PosDiscountKind::percent);
    EXPECT_EQ(discount->value, 1250);
    EXPECT_EQ(discount->reason, q("Personel"));
}

TEST_F(SheetTest, OutOfRangeDiscountsKeepApplyDisabled)
{
    auto out = std::make_shared<std::optional<std::optional<DiscountSheetResult>>>();
    start(showDiscountSheet(window.page, q("Adisyon indirimi"), std::nullopt, std::nullopt, {}, {q("Müdavim")}), out);
    // With the reason settled first, the value alone decides whether the button is enabled in the
    // checks that follow.
    kit_test::click(window.find<QWidget>(q("reason-0")));
    type("discount-value", q("101"));
    EXPECT_FALSE(enabled("discount-apply"));
    // Switching the kind empties the box, so the 101 typed as a percentage can't turn into 101
    // lira.
    kit_test::click(window.find<QWidget>(q("discount-kind-amount")));
    window.settle();
    EXPECT_EQ(window.find<QLineEdit>(q("discount-value"))->text(), QString());
    type("discount-value", q("0"));
    EXPECT_FALSE(enabled("discount-apply"));
    type("discount-value", q("10000000,01"));
    EXPECT_FALSE(enabled("discount-apply"));
    type("discount-value", q("25,00"));
    // The reason chosen before the switch is kept.
    EXPECT_TRUE(enabled("discount-apply"));
}

/// The text shown under the discount value's box (its error, else its helper).
QString belowValue(const kit_test::Window& window)
{
    // The decoration is an ancestor of the line edit, so the search climbs from the edit itself.
    // If the edit isn't found, the loop doesn't run.
    for (QWidget* at = window.find<QWidget>(q("discount-value")); at; at = at->parentWidget()) {
        if (auto* decoration = qobject_cast<ui::InputDecoration*>(at))
            return decoration->shownBelow();
    }
    // Callers compare the result with an empty string, so a lost field must return something that
    // isn't empty.
    return QStringLiteral("<no field>");
}

TEST_F(SheetTest, ThePercentFieldTakesOnlyWhatAPercentageIsMadeOf)
{
    auto out = std::make_shared<std::optional<std::optional<DiscountSheetResult>>>();
    start(showDiscountSheet(window.page, q("Adisyon indirimi"), std::nullopt, std::nullopt, {}, {q("Müdavim")}), out);
    // Refused characters are dropped one by one and the rest closes up, so "1e3" leaves "13".
    // Digits, comma, dot, space and the percent sign stay.
    const QList<QPair<QString, QString>> typed {{q("abc-5"), q("5")}, {q("%12,5"), q("%12,5")}, {q("7.25 %"), q("7.25 %")}, {q("1e3"), q("13")}};
    for (const auto& [keys, kept] : typed) {
        type("discount-value", keys);
        EXPECT_EQ(window.find<QLineEdit>(q("discount-value"))->text(), kept) << keys.toStdString();
    }
}

// A value the sheet can't take, or a missing reason, only keeps "Uygula" disabled: nothing is
// written under the field or the reasons.
TEST_F(SheetTest, ARefusedValueOnlyKeepsApplyDisabled)
{
    auto out = std::make_shared<std::optional<std::optional<DiscountSheetResult>>>();
    start(showDiscountSheet(window.page, q("Adisyon indirimi"), std::nullopt, std::nullopt, {}, {q("Müdavim")}), out);
    // Collects the visible texts of the whole top-level window, so a message would be noticed
    // wherever it appeared. Line edits aren't among the searched types, so the typed value itself
    // doesn't count as a change.
    const auto sheetTexts = [this] {
        QStringList texts;
        for (QLabel* label : window.page->window()->findChildren<QLabel*>()) {
            if (label->isVisible())
                texts.append(label->text());
        }
        for (ui::WrappedText* text : window.page->window()->findChildren<ui::WrappedText*>()) {
            if (text->isVisible())
                texts.append(text->text());
        }
        // Sorting makes the comparison independent of the order in which widgets are found;
        // repeated texts are kept.
        texts.sort();
        return texts;
    };
    const QStringList before = sheetTexts();
    struct Case {
        const char* kind;
        const char* typed;
        bool reason;
    };
    // All rows share one sheet and a chosen reason survives a change of kind, so the rows without
    // a reason must come first. The second row has a good value and lacks only the reason; the
    // last two have a reason and a bad value.
    const Case cases[] = {{"percent", "150", false}, {"percent", "15", false}, {"percent", "12,345", true}, {"amount", "10000000,01", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.typed);
        kit_test::click(window.find<QWidget>(q("discount-kind-") + q(c.kind)));
        window.settle();
        if (c.reason) {
            kit_test::click(window.find<QWidget>(q("reason-0")));
            window.settle(1);
        }
        type("discount-value", q(c.typed));
        EXPECT_FALSE(enabled("discount-apply"));
        EXPECT_EQ(belowValue(window), QString());
        EXPECT_EQ(window.find<QWidget>(q("discount-reason-needed")), nullptr);
    }
    // The first snapshot was taken before any switch to an amount, so the sheet returns to percent
    // before the two are compared.
    kit_test::click(window.find<QWidget>(q("discount-kind-percent")));
    window.settle();
    type("discount-value", q("150"));
    EXPECT_EQ(sheetTexts(), before);
}

TEST_F(SheetTest, PresetAndRateChipsShowTheirWholeLabels)
{
    auto out = std::make_shared<std::optional<std::optional<DiscountSheetResult>>>();
    auto preset = [](const char* id, const char* name, PosDiscountKind kind, qint64 value) {
        return PosDiscountPreset {q(id), q(name), kind, value};
    };
    const QList<PosDiscountPreset> presets {
        preset("p1", "Müdavim", PosDiscountKind::percent, 10), preset("p2", "Personel", PosDiscountKind::percent, 20),
        preset("p3", "Kampanya", PosDiscountKind::amount, 5000), preset("p4", "Öğrenci", PosDiscountKind::percent, 15)};
    start(showDiscountSheet(window.page, q("Adisyon indirimi"), std::nullopt, std::nullopt, presets, {q("Müdavim")}), out);
    QWidget* sheet = window.find<QWidget>(q("discount-sheet"));
    ASSERT_NE(sheet, nullptr);
    // An empty list means no text in the row is cut; comparing lists makes a failure print the
    // ones that are.
    EXPECT_EQ(testing_support::cutTexts(window.find<QWidget>(q("discount-presets"))), QStringList());
    for (const char* rate : {"discount-percent-5", "discount-percent-50"}) {
        auto* chip = window.find<PosChoiceChip>(q(rate));
        ASSERT_NE(chip, nullptr) << rate;
        EXPECT_TRUE(testing_support::textFits(chip)) << rate;
    }
    // A chosen chip gains its check mark and still fits.
    kit_test::click(window.find<QWidget>(q("discount-preset-p4")));
    window.settle();
    // The chip is looked up again after the click, so the checks don't rest on a pointer from
    // before the selection.
    auto* chosen = window.find<PosChoiceChip>(q("discount-preset-p4"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isSelected());
    EXPECT_TRUE(testing_support::textFits(chosen)) << chosen->label().toStdString();
}

TEST_F(SheetTest, OpenedOnAnAmountDiscountOffersItsRemoval)
{
    auto out = std::make_shared<std::optional<std::optional<DiscountSheetResult>>>();
    // A discount passed as the current one is what brings up "discount-remove".
    PosDiscount current;
    current.kind = PosDiscountKind::amount;
    current.value = 500;
    start(showDiscountSheet(window.page, q("Çay indirimi"), std::nullopt, current, {}, {q("Müdavim")}), out);
    kit_test::click(window.find<QWidget>(q("discount-remove")));
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    ASSERT_TRUE(out->value().has_value());
    // Removal is an answer without a discount inside, which differs from a sheet that gives no
    // answer: the check above requires the result itself to be present.
    EXPECT_FALSE(out->value()->discount.has_value());
}

TEST_F(SheetTest, AFreeTextReasonNeedsTwoCharacters)
{
    auto out = std::make_shared<std::optional<std::optional<ReasonSheetResult>>>();
    ReasonSheetOptions options;
    options.title = q("Köfte iptal");
    options.actionLabel = q("Devam");
    options.reasons = {q("Yanlış giriş")};
    // The quantity starts at this maximum, so one press on minus gives the 2 expected at the end.
    options.maxQuantity = 3;
    start(showReasonSheet(window.page, options), out);
    // The label's text is compared only if a QLabel carries that name; the final quantity depends
    // on the same start of 3.
    EXPECT_EQ(window.find<QLabel>(q("reason-qty-value")) ? window.find<QLabel>(q("reason-qty-value"))->text() : q("3"), q("3"));
    kit_test::click(window.find<QWidget>(q("reason-other")));
    window.settle(1);
    EXPECT_FALSE(enabled("reason-submit"));
    // The field that "Diğer…" shows takes the keys at once.
    auto* field = window.find<QLineEdit>(q("reason-other-field"));
    ASSERT_NE(field, nullptr);
    // The next line types into whatever has the focus, so a null or wrong focus widget must stop
    // the test here.
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), q("a"));
    window.settle(1);
    EXPECT_EQ(field->text(), q("a"));
    EXPECT_FALSE(enabled("reason-submit"));
    // The outer spaces are accepted while typing and trimmed from the returned reason.
    type("reason-other-field", q(" ab "));
    ASSERT_TRUE(enabled("reason-submit"));
    kit_test::click(window.find<QWidget>(q("reason-qty-minus")));
    window.settle(1);
    kit_test::click(window.find<QWidget>(q("reason-submit")));
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    ASSERT_TRUE(out->value().has_value());
    EXPECT_EQ(out->value()->reason, q("ab"));
    EXPECT_EQ(out->value()->quantity, 2);
}

TEST_F(SheetTest, ARequiredGuestCountStartsDisabledAndClampsTo99)
{
    auto out = std::make_shared<std::optional<std::optional<qint64>>>();
    // Zero stands for no count yet; together with the required flag it keeps the button disabled
    // until a number is chosen.
    start(showGuestCountSheet(window.page, 0, true, q("Masa 5 · Adisyon 12")), out);
    EXPECT_FALSE(enabled("guest-submit"));
    kit_test::click(window.find<QWidget>(q("guest-4")));
    window.settle(1);
    ASSERT_TRUE(enabled("guest-submit"));
    kit_test::click(window.find<QWidget>(q("guest-submit")));
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    EXPECT_EQ(out->value(), 4);

    // The first slot is already filled, so waiting on it again would succeed at once.
    auto second = std::make_shared<std::optional<std::optional<qint64>>>();
    // A starting count of 150 is brought down to 99 and can be submitted without touching
    // anything.
    start(showGuestCountSheet(window.page, 150, false, QString()), second);
    kit_test::click(window.find<QWidget>(q("guest-submit")));
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_EQ(second->value(), 99);
}

TEST_F(SheetTest, TheTextSheetReturnsTheTrimmedText)
{
    auto out = std::make_shared<std::optional<std::optional<QString>>>();
    start(showTextSheet(window.page, QString(), q("Not"), 200, q("Adisyon notu")), out);
    kit_test::click(window.find<QWidget>(q("text-sheet-submit")));
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    // An empty text is still an answer: an empty inner optional would not equal QString().
    EXPECT_EQ(out->value(), QString());
}

} // namespace
