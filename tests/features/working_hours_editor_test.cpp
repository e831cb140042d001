// The working-hours editor: its draft, slot rules, validation message, confirmation and save.

#include "base/api_exception.h"
#include "support/run_task.h"
#include "support/utf8.h"
#include "ui/buttons.h"
#include "ui/text.h"
#include "widgets/model_switch.h"
#include "widgets/working_hours_editor.h"

#include "ui/ui_fixture.h"

#include <QComboBox>

using testing_support::waitUntil;

namespace {

// Names three days only, yet the tests also index day 3 and entry 6, so the parsed week covers
// days the JSON leaves out. Monday has two slots and Tuesday one, which puts them on different
// sides of a limit of 1. Wednesday is closed but still carries a slot.
domain::WorkingWeek storedWeek()
{
    return domain::workingWeekFrom(core::parseJson(R"([
        {"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"14:00"},{"opensAt":"17:00","closesAt":"22:00"}]},
        {"day":"TUESDAY","open":true,"slots":[{"opensAt":"12:00","closesAt":"23:30"}]},
        {"day":"WEDNESDAY","open":false,"slots":[{"opensAt":"09:00","closesAt":"18:00"}]}])"));
}

// Hosts one editor in a test window and records what it tries to save. The save callback captures
// this, so an Editor has to stay where it was constructed.
struct Editor {
    explicit Editor(int slotsPerDay, widgets::MarketplaceWorkingHoursEditor::ConfirmSave confirm = {})
        : window({1000, 900})
    {
        widgets::MarketplaceWorkingHoursEditor::Options options;
        options.days = storedWeek();
        options.slotsPerDay = slotsPerDay;
        options.editable = true;
        options.onSave = [this](domain::WorkingWeek week) -> QCoro::Task<void> {
            // Recorded before the refusal check, so a refused save still adds an entry to saved.
            // The flag is read on each call, which lets a test switch refusal on after
            // construction.
            saved.push_back(week);
            if (refuse)
                throw core::ApiException(q("Saatler kaydedilemedi."), 400);
            co_return;
        };
        options.confirmSave = std::move(confirm);
        // Adding the widget to the page's layout gives it a Qt parent that deletes it, so the raw
        // pointer needs no delete here.
        editor = new widgets::MarketplaceWorkingHoursEditor(std::move(options));
        window.page->layout()->addWidget(editor);
        window.settle();
    }

    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        // Gives null when no descendant has that object name or when it is not a T. Tests use the
        // null to show that a button was not built at all.
        return window.root->findChild<T*>(key);
    }

    // Returns an empty string both when the label is missing and when it is hidden. Visibility is
    // judged relative to the window root, so the result does not depend on the window itself being
    // on screen.
    QString message() const
    {
        auto* text = find<ui::WrappedText>(QStringLiteral("working-message"));
        return text && text->isVisibleTo(window.root.get()) ? text->text() : QString();
    }

    uitest::Window window;
    widgets::MarketplaceWorkingHoursEditor* editor = nullptr;
    std::vector<domain::WorkingWeek> saved;
    bool refuse = false;
};

} // namespace

TEST(WorkingHoursEditor, SlotsFollowTheLimit)
{
    Editor one(1);
    EXPECT_EQ(one.find(QStringLiteral("working-add-TUESDAY")), nullptr) << "one slot is the limit";
    EXPECT_NE(one.find(QStringLiteral("working-remove-MONDAY-0")), nullptr);
    // Monday's second slot is over the limit of 1 but keeps its remove button, so the user can
    // bring the day back within it.
    EXPECT_NE(one.find(QStringLiteral("working-remove-MONDAY-1")), nullptr);
    EXPECT_EQ(one.message(), QString()) << "a stored week is not questioned";
    // Opening another day makes the draft differ from the stored week, and only then is Monday's
    // excess of two slots against one reported.
    one.editor->setOpen(3, true);
    one.window.settle();
    EXPECT_EQ(one.message(), q("Pazartesi: günde en çok 1 aralık olabilir."));
    EXPECT_FALSE(one.find(QStringLiteral("working-save"))->isEnabled());

    Editor two(2);
    ASSERT_NE(two.find(QStringLiteral("working-add-TUESDAY")), nullptr);
    // The added slot starts at 23:30, where Tuesday's stored slot ends, and closes at 23:30 too,
    // so the equal-times message appears at once.
    uitest::click(two.find(QStringLiteral("working-add-TUESDAY")));
    two.window.settle();
    ASSERT_EQ(two.editor->draft()[1].timeSlots.size(), 2u);
    EXPECT_EQ(two.editor->draft()[1].timeSlots[1].opensAt, q("23:30"));
    EXPECT_EQ(two.editor->draft()[1].timeSlots[1].closesAt, q("23:30"));
    EXPECT_EQ(two.message(), q("Salı: açılış ve kapanış aynı olamaz."));
}

TEST(WorkingHoursEditor, ClosingAndOpeningKeepsTheSlotsAndCancelRestores)
{
    Editor e(2);
    EXPECT_FALSE(e.find(QStringLiteral("working-cancel"))->isVisibleTo(e.window.root.get()));
    uitest::click(e.find(QStringLiteral("working-open-TUESDAY")));
    e.window.settle();
    EXPECT_FALSE(e.editor->draft()[1].open);
    EXPECT_TRUE(e.find(QStringLiteral("working-cancel"))->isVisibleTo(e.window.root.get()));
    // The second click reopens the day with its 12:00 slot intact. The draft then equals the
    // stored week again, so changed() turns false even though the user has clicked twice.
    uitest::click(e.find(QStringLiteral("working-open-TUESDAY")));
    e.window.settle();
    ASSERT_EQ(e.editor->draft()[1].timeSlots.size(), 1u);
    EXPECT_EQ(e.editor->draft()[1].timeSlots[0].opensAt, q("12:00"));
    EXPECT_FALSE(e.editor->changed()) << "back to the stored week";
    EXPECT_FALSE(e.find(QStringLiteral("working-cancel"))->isVisibleTo(e.window.root.get()));

    // A closing time before the opening runs past midnight.
    auto* closes = e.find<QComboBox>(QStringLiteral("working-TUESDAY-0-closes"));
    ASSERT_NE(closes, nullptr);
    e.editor->setSlot(1, 0, domain::WorkingSlot {q("12:00"), q("02:00")});
    e.window.settle();
    // Looked up again instead of reusing closes, so the check does not rely on the earlier combo
    // box surviving the update.
    EXPECT_EQ(e.find<QComboBox>(QStringLiteral("working-TUESDAY-0-closes"))->currentText(), q("02:00"));
    uitest::click(e.find(QStringLiteral("working-cancel")));
    e.window.settle();
    EXPECT_FALSE(e.editor->changed());
}

TEST(WorkingHoursEditor, MondayToAllAndSaveWithConfirmation)
{
    // Both are captured by reference and declared before the editor, so they outlive it and the
    // answer can be flipped between clicks.
    bool answer = false;
    int asked = 0;
    Editor e(2, [&answer, &asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    uitest::click(e.find(QStringLiteral("working-apply-all")));
    e.window.settle();
    // Monday's open state and both of its slots reach each day, including Wednesday, which was
    // stored closed with one slot.
    for (const domain::WorkingDay& day : e.editor->draft()) {
        EXPECT_TRUE(day.open);
        EXPECT_EQ(day.timeSlots.size(), 2u);
    }
    uitest::click(e.find(QStringLiteral("working-save")));
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    EXPECT_TRUE(e.saved.empty()) << "a declined question saves nothing";
    EXPECT_FALSE(e.editor->saving());

    answer = true;
    e.refuse = true;
    uitest::click(e.find(QStringLiteral("working-save")));
    // Waits for the error rather than the question, because the error is set only after the
    // confirmation was accepted and the save callback threw.
    ASSERT_TRUE(waitUntil([&] { return e.editor->error().has_value(); }));
    e.window.settle();
    EXPECT_EQ(e.message(), q("Saatler kaydedilemedi."));
    EXPECT_TRUE(e.editor->changed()) << "the draft stays after a failure";
    // One entry in total: the declined click never reached the callback, and the refused one was
    // recorded before its exception.
    ASSERT_EQ(e.saved.size(), 1u);
    EXPECT_EQ(domain::workingWeekJson(e.saved[0])[6]["slots"].size(), 2u);

    // New stored days that differ replace the draft and clear the failure.
    e.editor->setDays(e.saved[0]);
    e.window.settle();
    // The week handed back equals the draft that was sent, so nothing counts as unsaved any more.
    EXPECT_FALSE(e.editor->changed());
    EXPECT_FALSE(e.editor->error());
}

TEST(WorkingHoursEditor, NotEditableDisablesEverythingButCancel)
{
    Editor e(2);
    // The edit comes first so that there is something to cancel. It also means the disabled save
    // button below is due to the editable flag and not to an unchanged draft.
    e.editor->setOpen(1, false);
    e.editor->setEditable(false);
    e.window.settle();
    EXPECT_FALSE(e.find(QStringLiteral("working-open-MONDAY"))->isEnabled());
    EXPECT_FALSE(e.find(QStringLiteral("working-MONDAY-0-opens"))->isEnabled());
    EXPECT_FALSE(e.find(QStringLiteral("working-apply-all"))->isEnabled());
    EXPECT_FALSE(e.find(QStringLiteral("working-save"))->isEnabled());
    EXPECT_TRUE(e.find(QStringLiteral("working-cancel"))->isEnabled());
}

// Another device's save reaches every open hours form (order site, marketplace schedule and
// common settings): hours being edited stay as the user left them.
TEST(WorkingHoursEditor, AWeekSavedElsewhereLeavesHoursBeingEditedAlone)
{
    domain::WorkingWeek elsewhere = storedWeek();
    // Wednesday is the single difference from the stored week, so index 2 tells which of the two
    // weeks a draft came from.
    elsewhere[2].open = true;

    Editor untouched(2);
    untouched.editor->setDays(elsewhere);
    untouched.window.settle();
    EXPECT_TRUE(untouched.editor->draft()[2].open) << "a form nobody edits shows the arriving week";
    EXPECT_FALSE(untouched.editor->changed());

    Editor editing(2);
    uitest::click(editing.find(QStringLiteral("working-open-TUESDAY")));
    editing.window.settle();
    // With an edit pending, the arriving week replaces only the stored side. Tuesday stays closed
    // in the draft, and cancel below then yields Wednesday open and Tuesday open again.
    editing.editor->setDays(elsewhere);
    editing.window.settle();
    EXPECT_FALSE(editing.editor->draft()[1].open) << "the user's edit stays";
    EXPECT_FALSE(editing.editor->draft()[2].open) << "the draft is not the arriving week";
    EXPECT_TRUE(editing.find(QStringLiteral("working-cancel"))->isVisibleTo(editing.window.root.get()));
    uitest::click(editing.find(QStringLiteral("working-cancel")));
    editing.window.settle();
    EXPECT_TRUE(editing.editor->draft()[2].open) << "Vazgeç goes back to the week saved elsewhere";
    EXPECT_TRUE(editing.editor->draft()[1].open);

    // The editor's own save coming back is taken: nothing is left unsaved.
    Editor saving(2);
    uitest::click(saving.find(QStringLiteral("working-open-TUESDAY")));
    saving.window.settle();
    // A copy of the draft stands in for the saved week coming back. Because it matches the draft,
    // the pending edit becomes the stored state and Tuesday stays closed.
    const domain::WorkingWeek draft = saving.editor->draft();
    saving.editor->setDays(draft);
    saving.window.settle();
    EXPECT_FALSE(saving.editor->changed());
    EXPECT_FALSE(saving.editor->draft()[1].open);
}
