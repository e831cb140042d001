// The editor dialog's frame: a write keeps the dialog busy (buttons off, the save button's
// loader, no closing), a failure shows its message and leaves what was typed, success closes,
// and a delete asks first.

#include "ui_fixture.h"

#include "base/user_message.h"
#include "support/answering_dialogs.h"
#include "support/held_value.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "ui/buttons.h"
#include "ui/editor_dialog.h"
#include "ui/fields.h"
#include "ui/text.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <stdexcept>

using testing_support::HeldValue;

namespace {

// The text "internal" must not reach the dialog. As this is no core::UserFacingError, the failure
// test expects the fixed "Bir sorun oluştu." in its place.
struct NotForUsers final : std::runtime_error {
    NotForUsers()
        : std::runtime_error("internal")
    {
    }
};

// What the test's writes do: hold until the test answers, or answer at once.
struct WriteProbe {
    // The two refusals differ: refuse ends the write normally with false, the two fail outcomes
    // throw. The outcome is read once at the start of each write, so a test can change it between
    // two saves.
    enum class Outcome { hold, succeed, refuse, failForUsers, failInside };
    Outcome outcome = Outcome::hold;
    // Only the hold outcome waits on this; the test ends the wait with give().
    HeldValue<bool> held;
    QStringList written;

    // Static, with the probe passed as a parameter, because a coroutine copies its parameters into
    // its own frame. The pointer and the text then stay valid after the lambda that made the call
    // is gone.
    static QCoro::Task<bool> run(WriteProbe* self, QString value)
    {
        // Recorded before the outcome is looked at, so held, refused and failed writes count too.
        // An empty list therefore proves that no write was started.
        self->written.append(value);
        switch (self->outcome) {
        case Outcome::hold: {
            auto waiting = self->held.wait();
            co_return co_await waiting;
        }
        case Outcome::succeed:
            co_return true;
        case Outcome::refuse:
            co_return false;
        case Outcome::failForUsers:
            throw core::UserFacingError(QStringLiteral("Not kaydedilemedi."));
        case Outcome::failInside:
            throw NotForUsers();
        }
        // Each enumerator returns or throws above, so only a value outside the enum would get
        // here.
        co_return false;
    }
};

// A dialog with one field, written through the frame.
class NoteDialog final : public ui::EditorDialog {
public:
    // The probe is borrowed, not owned, and has to live as long as any write that uses it.
    explicit NoteDialog(WriteProbe* probe)
        : m_probe(probe)
    {
        auto* column = new QVBoxLayout(this);
        ui::AppTextField::Options note;
        note.label = QStringLiteral("Not");
        note.fieldKey = QStringLiteral("note-text");
        m_note = new ui::AppTextField(std::move(note));
        column->addWidget(m_note);
        // The tests find the footer's widgets under this prefix: note-save, note-cancel,
        // note-delete and note-error.
        addFooter(column, QStringLiteral("note"), QStringLiteral("Sil"));
        // Has to come after m_note is set, because refreshForm() uses the field.
        refresh();
    }

    // The check trims but the write does not: "  " is stopped here, while " a " is written with
    // its spaces.
    void save() override
    {
        if (m_note->text().trimmed().isEmpty()) {
            setError(QStringLiteral("Notu yazın."));
            return;
        }
        // Copied to a local so that the lambda captures the probe and the text instead of this.
        // The running write then never touches the dialog.
        WriteProbe* probe = m_probe;
        const QString value = m_note->text();
        startWrite([probe, value] { return WriteProbe::run(probe, value); }, QStringLiteral("note"));
    }
    // Hands over the question together with the write, which runs only after a yes. "(silindi)" in
    // the probe's list tells a delete from a save.
    void remove() override
    {
        WriteProbe* probe = m_probe;
        confirmWrite(
            {QStringLiteral("Not silinsin mi?"), QString(), QStringLiteral("Sil"), true},
            [probe] { return WriteProbe::run(probe, QStringLiteral("(silindi)")); }, QStringLiteral("note delete"));
    }

protected:
    // Locks the field during a write and opens it again after a failure, so the text that was kept
    // can be corrected.
    void refreshForm() override { m_note->setFieldEnabled(!busy()); }

private:
    WriteProbe* m_probe;
    ui::AppTextField* m_note;
};

// A dialog that stays open after each write, saves only a typed note and words failures itself.
class LiveNoteDialog final : public ui::EditorDialog {
public:
    explicit LiveNoteDialog(WriteProbe* probe)
        : m_probe(probe)
    {
        auto* column = new QVBoxLayout(this);
        ui::AppTextField::Options note;
        note.label = QStringLiteral("Not");
        note.fieldKey = QStringLiteral("note-text");
        // The field keeps the callback, so it holds a QPointer, which turns null once the dialog
        // is destroyed, and not a bare this.
        const QPointer<LiveNoteDialog> self(this);
        note.onChanged = [self](const QString&) {
            // canSave() depends on the text, so each change has to refresh the footer or the save
            // button would keep its old state.
            if (self)
                self->refresh();
        };
        m_note = new ui::AppTextField(std::move(note));
        column->addWidget(m_note);
        addFooter(column, QStringLiteral("note"), {}, FooterLayout::halves);
        refresh();
    }

    // Needs no check for empty text as NoteDialog::save() does, because canSave() keeps the button
    // off until something is typed.
    void save() override
    {
        WriteProbe* probe = m_probe;
        const QString value = m_note->text();
        startWrite([probe, value] { return WriteProbe::run(probe, value); }, QStringLiteral("note"));
    }
    // Counts successful writes only: it is 1 after the good save and still 1 after the failed one.
    int writtenCount = 0;

protected:
    // Text made of spaces alone counts as nothing typed.
    [[nodiscard]] bool canSave() const override { return !m_note->text().trimmed().isEmpty(); }
    // Runs in place of closing after a successful write, so the dialog stays open with its text
    // and can save again.
    void written() override
    {
        ++writtenCount;
        refresh();
    }
    // Ignores both arguments, so an internal fault gets these words too and not the frame's fixed
    // text.
    [[nodiscard]] QString failureMessage(QStringView, std::exception_ptr) const override { return QStringLiteral("Not yazılamadı."); }

private:
    WriteProbe* m_probe;
    ui::AppTextField* m_note;
};

// Plain pointers that own nothing; the tests read the dialog's error() while it is open.
struct Opened {
    NoteDialog* dialog;
    ui::Route* route;
};

// Sets the object name that isOpen() looks for, and settles the window so that the widgets can be
// used on return.
Opened open(uitest::Window& window, WriteProbe& probe)
{
    auto* dialog = new NoteDialog(&probe);
    dialog->setObjectName(QStringLiteral("note-dialog"));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("note-dialog");
    ui::Route* route = ui::openModal(window.page, dialog, std::move(options));
    window.settle();
    return {dialog, route};
}

// Replaces the whole text, as everything is selected before the insert. A failed ASSERT_NE leaves
// only this helper, not the test that called it.
void typeNote(uitest::Window& window, const QString& text)
{
    auto* editor = window.find<QLineEdit>(QStringLiteral("note-text"));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    editor->insert(text);
}

ui::AppButton* button(uitest::Window& window, const char* key)
{
    return window.shown<ui::AppButton>(QString::fromLatin1(key));
}

// Both dialogs of these tests carry this object name, so the check works for either.
bool isOpen(uitest::Window& window)
{
    return window.shown(QStringLiteral("note-dialog")) != nullptr;
}

} // namespace

// The probe's default outcome is hold, so the write stays suspended and the busy state can be
// examined for as long as the test needs.
TEST(EditorDialog, AWriteKeepsTheDialogBusyUntilItSucceedsThenCloses)
{
    uitest::Window window;
    WriteProbe probe;
    open(window, probe);
    typeNote(window, QStringLiteral("Soğansız"));
    uitest::click(button(window, "note-save"));
    window.settle();

    ASSERT_EQ(probe.written, QStringList {QStringLiteral("Soğansız")});
    EXPECT_TRUE(button(window, "note-save")->isLoading());
    EXPECT_FALSE(button(window, "note-save")->isEnabled());
    EXPECT_FALSE(button(window, "note-cancel")->isEnabled());
    EXPECT_FALSE(button(window, "note-delete")->isEnabled());
    EXPECT_FALSE(window.find<QLineEdit>(QStringLiteral("note-text"))->isEnabled());
    // Neither a second save nor Vazgeç does anything while the write runs.
    uitest::click(button(window, "note-save"));
    uitest::click(button(window, "note-cancel"));
    window.settle();
    // Still the one entry from the first click, so the second click started no write.
    EXPECT_EQ(probe.written.size(), 1);
    EXPECT_TRUE(isOpen(window));

    // Lets the suspended write return true. Closing takes further turns of the event loop, hence
    // the wait instead of a direct check.
    probe.held.give(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !isOpen(window); }));
}

TEST(EditorDialog, AFailedWriteShowsItsMessageAndKeepsWhatWasTyped)
{
    struct Case {
        WriteProbe::Outcome outcome;
        std::optional<QString> shown; // none: the writer has shown the refusal itself
    };
    // A refusal returns false without an exception, so the dialog has no message to show and
    // error() stays empty.
    const Case cases[] = {
        {WriteProbe::Outcome::failForUsers, QStringLiteral("Not kaydedilemedi.")},
        {WriteProbe::Outcome::failInside, QStringLiteral("Bir sorun oluştu.")},
        {WriteProbe::Outcome::refuse, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // Window, probe and log are new for each case, so no message or recorded write carries
        // over.
        uitest::Window window;
        testing_support::LogCapture log;
        WriteProbe probe;
        probe.outcome = c.outcome;
        const Opened opened = open(window, probe);
        typeNote(window, QStringLiteral("Az pişmiş"));
        uitest::click(button(window, "note-save"));
        window.settle();

        EXPECT_EQ(probe.written.size(), 1);
        EXPECT_TRUE(isOpen(window));
        EXPECT_EQ(opened.dialog->error(), c.shown);
        auto* error = window.find<ui::WrappedText>(QStringLiteral("note-error"));
        ASSERT_NE(error, nullptr);
        // The error widget exists even without a message, so its visibility is what counts.
        // isVisibleTo() leaves out whether the root itself is on screen.
        EXPECT_EQ(error->isVisibleTo(window.root.get()), c.shown.has_value());
        EXPECT_EQ(error->text(), c.shown.value_or(QString()));
        EXPECT_EQ(window.find<QLineEdit>(QStringLiteral("note-text"))->text(), QStringLiteral("Az pişmiş"));
        EXPECT_TRUE(window.find<QLineEdit>(QStringLiteral("note-text"))->isEnabled());
        EXPECT_FALSE(button(window, "note-save")->isLoading());
        EXPECT_TRUE(button(window, "note-cancel")->isEnabled());

        // The next try starts with a clean line and, when it succeeds, closes.
        probe.outcome = WriteProbe::Outcome::succeed;
        // The text kept from the failed try passes the check for empty input, so nothing has to be
        // typed again.
        uitest::click(button(window, "note-save"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return !isOpen(window); }));
    }
}

// Nothing is typed, so save() stops at its own check. No write starts and the dialog never becomes
// busy, which is why cancel still works afterwards.
TEST(EditorDialog, ACheckThatFailsBeforeWritingShowsItsMessage)
{
    uitest::Window window;
    WriteProbe probe;
    const Opened opened = open(window, probe);
    uitest::click(button(window, "note-save"));
    window.settle();
    EXPECT_TRUE(probe.written.isEmpty());
    EXPECT_EQ(opened.dialog->error(), QStringLiteral("Notu yazın."));
    EXPECT_EQ(window.shown<ui::WrappedText>(QStringLiteral("note-error"))->text(), QStringLiteral("Notu yazın."));
    uitest::click(button(window, "note-cancel"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !isOpen(window); }));
}

TEST(EditorDialog, DeletingAsksFirst)
{
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        uitest::Window window;
        // Has to exist before the click, so that it is there to answer when the question comes.
        testing_support::AnsweringDialogs dialogs(confirmed);
        WriteProbe probe;
        probe.outcome = WriteProbe::Outcome::succeed;
        open(window, probe);
        uitest::click(button(window, "note-delete"));
        window.settle();
        EXPECT_EQ(dialogs.titles(), QStringList {QStringLiteral("Not silinsin mi?")});
        // A no must leave the list empty; a yes must leave the delete's marker and nothing else.
        EXPECT_EQ(probe.written, confirmed ? QStringList {QStringLiteral("(silindi)")} : QStringList {});
        if (confirmed)
            ASSERT_TRUE(testing_support::waitUntil([&] { return !isOpen(window); }));
        else
            EXPECT_TRUE(isOpen(window));
    }
}

TEST(EditorDialog, ADialogCanGateKaydetStayOpenAfterAWriteAndWordItsFailures)
{
    uitest::Window window;
    testing_support::LogCapture log;
    WriteProbe probe;
    probe.outcome = WriteProbe::Outcome::succeed;
    // Built here because open() makes a NoteDialog. It gets the same object name so that isOpen()
    // finds it.
    auto* dialog = new LiveNoteDialog(&probe);
    dialog->setObjectName(QStringLiteral("note-dialog"));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("note-dialog");
    ui::openModal(window.page, dialog, std::move(options));
    window.settle();
    EXPECT_FALSE(button(window, "note-save")->isEnabled()) << "nothing typed: nothing to save";

    typeNote(window, QStringLiteral("Acısız"));
    ASSERT_TRUE(button(window, "note-save")->isEnabled());
    uitest::click(button(window, "note-save"));
    window.settle();
    EXPECT_EQ(probe.written, QStringList {QStringLiteral("Acısız")});
    EXPECT_EQ(dialog->writtenCount, 1);
    EXPECT_TRUE(isOpen(window)) << "the dialog's own answer to a write replaces closing";
    EXPECT_FALSE(dialog->busy());
    // The text is still in the field after the write, so canSave() holds and the button comes back
    // on.
    EXPECT_TRUE(button(window, "note-save")->isEnabled());
    EXPECT_TRUE(button(window, "note-cancel")->isEnabled());

    // The same dialog now meets the internal fault, and the message must come from
    // failureMessage().
    probe.outcome = WriteProbe::Outcome::failInside;
    uitest::click(button(window, "note-save"));
    window.settle();
    EXPECT_EQ(dialog->writtenCount, 1);
    EXPECT_EQ(dialog->error(), QStringLiteral("Not yazılamadı."));
    EXPECT_EQ(window.shown<ui::WrappedText>(QStringLiteral("note-error"))->text(), QStringLiteral("Not yazılamadı."));
}
