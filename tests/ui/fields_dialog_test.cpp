/*
 * Checks a form built from a list of entry fields, first the rules of a single field and then the
 * whole dialog as a user drives it. Each dialog test fills a FieldsRequest, opens it with
 * editFields() and keeps the returned task while it types and clicks on widgets found by object
 * name. Running the task at the end gives the result: a JSON value after a save or the extra
 * action, nothing after a cancel. SaveProbe plays the save and records its input, so a test can
 * tell whether a save started and with which values. The window has to settle after opening or
 * clicking before its state is read.
 */
#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/text.h"

#include "base/timer.h"
#include "base/user_message.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace ui;

namespace {

// Its text may appear in the log but not in the dialog, which shows a fixed sentence for such a
// fault.
struct NotForUsers final : std::runtime_error {
    NotForUsers()
        : std::runtime_error("internal")
    {
    }
};

// The base of the other builders; whatever is not set here keeps EntryField's default.
EntryField textField(QString key, QString label)
{
    EntryField f;
    f.key = std::move(key);
    f.label = std::move(label);
    return f;
}

// The amount flag makes the field read its text as lira and give the value in kuruş, so "12,50"
// becomes 1250.
EntryField moneyField(QString key)
{
    EntryField f = textField(std::move(key), QStringLiteral("Tutar"));
    f.amount = true;
    return f;
}

// With 2 and 5 as limits the tests expect "1", "6" and "3,5" to be refused and "+4" to pass.
EntryField countField(QString key, qint64 min, qint64 max)
{
    EntryField f = textField(std::move(key), QStringLiteral("Adet"));
    f.min = min;
    f.max = max;
    return f;
}

// Each option pairs the key that is saved with the label that is shown. An initial key that
// matches no option leaves the field without a choice.
EntryField choiceField(QString key, QString initial)
{
    EntryField f = textField(std::move(key), QStringLiteral("Neden"));
    f.initial = std::move(initial);
    f.options = std::vector<std::pair<QString, QString>> {{QStringLiteral("late"), QStringLiteral("Geç geldi")},
                                                          {QStringLiteral("rude"), QStringLiteral("Kaba")}};
    return f;
}

// Records what the save received; answers or fails as told.
struct SaveProbe {
    // Goes up before a failure is thrown, so failed saves count as well.
    int calls = 0;
    Json last;
    // Checked before the answer is returned, so while this is set the answer is not used.
    bool fail = false;
    bool failWithUserMessage = true; // a refusal written for the user, else an internal fault
    // What a good save returns. Left empty, the form's result is plain true; otherwise the result
    // is this value.
    std::optional<Json> answer;

    // The returned function holds this, so the probe has to outlive every save started through it.
    FieldsSave save()
    {
        // The lambda is no coroutine itself; it only calls run(), whose parameters live in the
        // coroutine's frame. A coroutine lambda would reach its captures through the closure,
        // which may be gone when it resumes.
        return [this](Json values) -> QCoro::Task<std::optional<Json>> { return run(this, std::move(values)); };
    }
    static QCoro::Task<std::optional<Json>> run(SaveProbe* self, Json values)
    {
        ++self->calls;
        self->last = values;
        if (self->fail && self->failWithUserMessage)
            throw core::UserFacingError(QStringLiteral("Bu tutar kabul edilmedi."));
        if (self->fail)
            throw NotForUsers();
        co_return self->answer;
    }
};

// Input widgets are named "field-" plus the field's key. This finds one-line editors only; the
// multi-line editor and the choice are looked up by their own types.
QLineEdit* editorOf(uitest::Window& window, const QString& key)
{
    return window.find<QLineEdit>(QStringLiteral("field-") + key);
}

// Climbs from the widget itself to the nearest InputDecoration, which holds the message. The
// result is also empty when there is no decoration above, so an empty text alone does not prove
// that one was found.
QString errorUnder(QWidget* editor)
{
    for (QWidget* w = editor; w; w = w->parentWidget()) {
        if (auto* decoration = qobject_cast<InputDecoration*>(w))
            return decoration->errorText();
    }
    return {};
}

// Replaces what the field holds, since all of it is selected first.
void type(QLineEdit* editor, const QString& text)
{
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    // QTest types ASCII keys only; other letters go in as typed text.
    bool ascii = true;
    // One letter outside ASCII sends the whole text through insert(): "kapıda öde" goes in as one
    // piece, while "12,50" is typed key by key.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(editor, text);
    else
        editor->insert(text);
}

} // namespace

// Works on EntryField alone, without a window. The variants are copies that differ in one setting,
// so a changed result points to that setting.
TEST(EntryField, ValidatesEachKind)
{
    EntryField note = textField(QStringLiteral("note"), QStringLiteral("Not"));
    note.minLength = 3;
    EntryField optionalNote = note;
    optionalNote.optional = true;
    EntryField spaced = note;
    spaced.keepSpaces = true;
    EntryField money = moneyField(QStringLiteral("fee"));
    EntryField couriers = countField(QStringLiteral("couriers"), 2, 5);
    // Only the lower limit is set, so the upper limit of 1000000000 named in the expected message
    // is the field's own.
    EntryField unbounded = textField(QStringLiteral("n"), QStringLiteral("N"));
    unbounded.min = 0;
    // A minimum length has no effect on money: "5" passes although it is shorter than 10.
    EntryField moneyWithLength = money;
    moneyWithLength.minLength = 10;
    // Being optional does not excuse a choice: empty text still gets "Seçim yapın.".
    EntryField optionalChoice = choiceField(QStringLiteral("reason"), {});
    optionalChoice.optional = true;

    struct Case {
        const EntryField* field;
        QString text;
        std::optional<QString> error;
    };
    const QString amount = QStringLiteral("Geçerli bir TL tutarı girin.");
    // Several rows sit right at a limit. "  ab  " counts as two characters once trimmed, and
    // 10.000.000,00 passes while one kuruş more is refused. The long row of nines does not fit in
    // 64 bits and must give the range message instead of wrapping round to a valid number.
    const Case cases[] = {
        {&note, QStringLiteral("ab"), QStringLiteral("En az 3 karakter girin.")},
        {&note, QStringLiteral("  ab  "), QStringLiteral("En az 3 karakter girin.")},
        {&note, QStringLiteral("abc"), std::nullopt},
        {&optionalNote, QStringLiteral("   "), std::nullopt},
        {&spaced, QStringLiteral("a b"), std::nullopt},
        {&spaced, QStringLiteral(" a"), QStringLiteral("En az 3 karakter girin.")},
        {&money, QStringLiteral("12,50"), std::nullopt},
        {&money, QStringLiteral("₺1.234,56"), std::nullopt},
        {&money, QStringLiteral("10.000.000,00"), std::nullopt},
        {&money, QStringLiteral("10.000.000,01"), amount},
        {&money, QStringLiteral("-5"), amount},
        {&money, QStringLiteral("on lira"), amount},
        {&money, QString(), amount},
        {&moneyWithLength, QStringLiteral("5"), std::nullopt},
        {&couriers, QStringLiteral("6"), QStringLiteral("2–5 arasında tam sayı girin.")},
        {&couriers, QStringLiteral("1"), QStringLiteral("2–5 arasında tam sayı girin.")},
        {&couriers, QStringLiteral("3,5"), QStringLiteral("2–5 arasında tam sayı girin.")},
        {&couriers, QStringLiteral("+4"), std::nullopt},
        {&unbounded, QStringLiteral("1000000001"), QStringLiteral("0–1000000000 arasında tam sayı girin.")},
        {&unbounded, QStringLiteral("99999999999999999999999"), QStringLiteral("0–1000000000 arasında tam sayı girin.")},
        {&optionalChoice, QString(), QStringLiteral("Seçim yapın.")},
        {&optionalChoice, QStringLiteral("late"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field->validate(c.text), c.error) << c.field->key.toStdString() << " '" << c.text.toStdString() << "'";

    // 12 lira and 50 kuruş make 12 * 100 + 50 = 1250.
    EXPECT_EQ(money.valueOf(QStringLiteral("12,50")), Json(1250));
    EXPECT_EQ(couriers.valueOf(QStringLiteral(" 4 ")), Json(4));
    // keepSpaces keeps the outer spaces in the value; the plain note below loses them.
    EXPECT_EQ(spaced.valueOf(QStringLiteral(" a b ")), Json(" a b "));
    EXPECT_EQ(note.valueOf(QStringLiteral(" abc ")), Json("abc"));
    // A blank optional field gives no value at all, not an empty string, which is how its key
    // stays out of the saved object.
    EXPECT_EQ(optionalNote.valueOf(QStringLiteral("  ")), std::nullopt);
}

TEST(EditFields, BadInputShowsEachFieldsErrorAndSavesNothing)
{
    uitest::Window window;
    SaveProbe probe;
    FieldsRequest request;
    request.title = QStringLiteral("Ücret");
    request.fields = {moneyField(QStringLiteral("fee")), countField(QStringLiteral("couriers"), 2, 5),
                      choiceField(QStringLiteral("reason"), QStringLiteral("unknown"))};
    request.onSave = probe.save();
    // A QCoro task starts at once, so the dialog opens while nobody waits for it yet. The task is
    // kept and run later for the result.
    auto task = editFields(window.page, std::move(request));
    window.settle();

    auto* select = window.find<QComboBox>(QStringLiteral("field-reason"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->currentIndex(), -1); // an initial key that is no option: nothing chosen
    EXPECT_EQ(select->placeholderText(), QStringLiteral("Seçin"));
    type(editorOf(window, QStringLiteral("fee")), QStringLiteral("-3"));
    type(editorOf(window, QStringLiteral("couriers")), QStringLiteral("6"));
    // Nothing is checked while typing.
    EXPECT_TRUE(errorUnder(editorOf(window, QStringLiteral("fee"))).isEmpty());
    uitest::click(window.find(QStringLiteral("fields-save")));
    window.settle();
    // Posted events go by first, so that a save started late would still be counted below.
    testing_support::passPostedMarker();
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(errorUnder(editorOf(window, QStringLiteral("fee"))), QStringLiteral("Geçerli bir TL tutarı girin."));
    EXPECT_EQ(errorUnder(editorOf(window, QStringLiteral("couriers"))), QStringLiteral("2–5 arasında tam sayı girin."));
    EXPECT_EQ(errorUnder(select), QStringLiteral("Seçim yapın."));

    // Corrected, the values arrive keyed by field, in field order, money as kuruş.
    type(editorOf(window, QStringLiteral("fee")), QStringLiteral("12,50"));
    type(editorOf(window, QStringLiteral("couriers")), QStringLiteral("3"));
    // The second option, whose key "rude" is what the save must receive, not its label.
    select->setCurrentIndex(1);
    uitest::click(window.find(QStringLiteral("fields-save")));
    const std::optional<Json> result = testing_support::runTask(std::move(task), 2000);
    EXPECT_EQ(probe.calls, 1);
    // Comparing the dumped text also checks the order of the keys, which must be that of the
    // request's fields and not alphabetical.
    EXPECT_EQ(probe.last.dump(), R"({"fee":1250,"couriers":3,"reason":"rude"})");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Json(true)); // the save gave nothing back
}

// One dialog goes through three tries: a refusal worded for the user, an internal fault, and a
// good save. The task stays unfinished through both failures.
TEST(EditFields, FailedSaveKeepsTheEditorOpenWithTheMessageAndTheInput)
{
    uitest::Window window;
    SaveProbe probe;
    probe.fail = true;
    FieldsRequest request;
    request.title = QStringLiteral("Ücret");
    request.fields = {moneyField(QStringLiteral("fee"))};
    request.onSave = probe.save();
    auto task = editFields(window.page, std::move(request));
    window.settle();
    // Started before the first save, so the log check further down covers the refusal as well as
    // the fault.
    testing_support::LogCapture log;
    type(editorOf(window, QStringLiteral("fee")), QStringLiteral("99,90"));
    uitest::click(window.find(QStringLiteral("fields-save")));
    window.settle();
    EXPECT_EQ(probe.calls, 1);
    auto* dialog = window.find<FieldsDialog>(QString());
    ASSERT_NE(window.find(QStringLiteral("fields-dialog")), nullptr);
    auto* error = window.find<ErrorText>(QStringLiteral("fields-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), QStringLiteral("Bu tutar kabul edilmedi."));
    EXPECT_EQ(editorOf(window, QStringLiteral("fee"))->text(), QStringLiteral("99,90"));
    // The field was locked during the save and must be open again for a correction.
    EXPECT_TRUE(editorOf(window, QStringLiteral("fee"))->isEnabled());
    Q_UNUSED(dialog);

    // Any other failure shows the fixed text; then a good save closes with the answer.
    probe.failWithUserMessage = false;
    // The amount is still in the field from the first try, so this saves again without typing.
    uitest::click(window.find(QStringLiteral("fields-save")));
    window.settle();
    EXPECT_EQ(window.find<ErrorText>(QStringLiteral("fields-error"))->message(), QStringLiteral("Bir sorun oluştu."));
    // Only that fault reaches the log, once, naming the form; the refusal before it does not.
    EXPECT_EQ(log.messagesOf(QStringLiteral("velmora.failure")), QStringList {QStringLiteral("saving the form Ücret failed: internal")});
    probe.fail = false;
    // With an answer set, the form's result must be this object and not plain true.
    probe.answer = Json {{"id", "fee-1"}};
    QTest::keyClick(editorOf(window, QStringLiteral("fee")), Qt::Key_Return); // Enter saves a one-line field
    // This is the task from the opening of the dialog; only the successful save ends it.
    const auto result = testing_support::runTask(std::move(task), 2000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(core::textAt(*result, "id"), QStringLiteral("fee-1"));
}

TEST(EditFields, OptionalEmptyFieldIsLeftOutAndMultiLineEnterDoesNotSave)
{
    uitest::Window window;
    SaveProbe probe;
    EntryField note = textField(QStringLiteral("note"), QStringLiteral("Not"));
    note.optional = true;
    // More than one line makes the field a QPlainTextEdit, in which Return belongs to the text.
    note.lines = 3;
    note.initial = QStringLiteral("eski not");
    EntryField name = textField(QStringLiteral("name"), QStringLiteral("Ad"));
    name.keepSpaces = true;
    name.maxLength = 5;
    FieldsRequest request;
    request.title = QStringLiteral("Müşteri");
    request.fields = {name, note};
    request.onSave = probe.save();
    auto task = editFields(window.page, std::move(request));
    window.settle();
    auto* notes = window.find<QPlainTextEdit>(QStringLiteral("field-note"));
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    notes->selectAll();
    QTest::keyClick(notes, Qt::Key_Delete);
    // Return puts a line break into the note. On a one-line field the same key would save.
    QTest::keyClick(notes, Qt::Key_Return);
    window.settle();
    testing_support::passPostedMarker();
    EXPECT_EQ(probe.calls, 0);
    // Takes out the line break from Return, so that the optional note is really empty when saved.
    notes->clear();
    // The control stops input at the maximum length; no counter is shown anywhere.
    type(editorOf(window, QStringLiteral("name")), QStringLiteral(" Ali Veli"));
    // Five characters fit: a space, "Ali" and a space. The rest of the typed text is dropped.
    EXPECT_EQ(editorOf(window, QStringLiteral("name"))->text(), QStringLiteral(" Ali "));
    uitest::click(window.find(QStringLiteral("fields-save")));
    testing_support::runTask(std::move(task), 2000);
    // There is no "note" key at all, and the name keeps both outer spaces because of keepSpaces.
    EXPECT_EQ(probe.last.dump(), R"({"name":" Ali "})");
}

TEST(EditFields, CancelAndEscapeCloseWithNothingButNotWhileSaving)
{
    uitest::Window window;
    FieldsRequest request;
    request.title = QStringLiteral("Puan");
    request.fields = {countField(QStringLiteral("points"), 1, 5)};
    // The request is copied, not moved, because the second half of the test adds a save to it and
    // opens it again.
    auto task = editFields(window.page, request);
    window.settle();
    // A tap outside does not close the editor.
    QTest::mouseClick(window.find(QStringLiteral("modal-barrier")), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    window.settle();
    ASSERT_NE(window.find(QStringLiteral("fields-dialog")), nullptr);
    uitest::click(window.find(QStringLiteral("fields-cancel")));
    // A cancel ends the task without a value, which sets it apart from a save that returned
    // nothing and gives true.
    EXPECT_EQ(testing_support::runTask(std::move(task), 2000), std::nullopt);
    window.settle();

    // A save that never answers keeps the editor busy: Escape and cancel do nothing.
    auto never = std::make_shared<bool>(false);
    // The outer lambda is no coroutine. It passes the shared flag to the inner one as a parameter,
    // so the flag lives in the coroutine's frame for as long as the save runs.
    request.onSave = [never](Json) -> QCoro::Task<std::optional<Json>> {
        return [](std::shared_ptr<bool> flag) -> QCoro::Task<std::optional<Json>> {
            // Looks at the flag again every 10 ms. The event loop runs in between, so the test can
            // go on clicking while the save is pending.
            while (!*flag)
                co_await core::delay(10, &core::Clock::system());
            co_return std::nullopt;
        }(never);
    };
    auto busyTask = editFields(window.page, request);
    window.settle();
    type(editorOf(window, QStringLiteral("points")), QStringLiteral("4"));
    uitest::click(window.find(QStringLiteral("fields-save")));
    window.settle();
    auto* save = window.find<AppButton>(QStringLiteral("fields-save"));
    EXPECT_TRUE(save->isLoading());
    EXPECT_FALSE(window.find<AppButton>(QStringLiteral("fields-cancel"))->isEnabled());
    EXPECT_FALSE(editorOf(window, QStringLiteral("points"))->isEnabled());
    // Goes to the barrier behind the dialog, as the editor itself is disabled during the save.
    QTest::keyClick(window.find(QStringLiteral("modal-barrier")), Qt::Key_Escape);
    window.settle();
    EXPECT_NE(window.find(QStringLiteral("fields-dialog")), nullptr);
    *never = true;
    // With the flag set, the loop ends at its next look and the save returns nothing, which gives
    // true. This also finishes the pending coroutine before the test ends.
    EXPECT_EQ(testing_support::runTask(std::move(busyTask), 2000), Json(true));
}

TEST(EditFields, ExtraActionAsksFirstAndClosesWithItsValue)
{
    uitest::Window window;
    // Captured by reference and read at each question, so changing it between the two clicks
    // changes the reply.
    bool answer = false;
    int runs = 0;
    FieldsRequest request;
    request.title = QStringLiteral("Ürün");
    request.fields = {textField(QStringLiteral("name"), QStringLiteral("Ad"))};
    FieldsExtraAction extra;
    extra.label = QStringLiteral("Ürünü sil");
    extra.icon = Icon::trash;
    extra.key = QStringLiteral("product-delete");
    // The inner coroutine gets the reply as a value at the moment of the call and holds no
    // reference to the closure.
    extra.ask = [&answer]() -> QCoro::Task<bool> { return [](bool a) -> QCoro::Task<bool> { co_return a; }(answer); };
    // Passes the counter's address as a parameter for the same reason; the counter is a local that
    // outlives the task.
    extra.run = [&runs]() -> QCoro::Task<std::optional<Json>> {
        return [](int* count) -> QCoro::Task<std::optional<Json>> {
            ++*count;
            co_return Json("deleted");
        }(&runs);
    };
    request.extraAction = extra;
    auto task = editFields(window.page, std::move(request));
    window.settle();
    auto* button = window.find<AppButton>(QStringLiteral("product-delete"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->tone(), ButtonTone::dangerGhost);
    uitest::click(button); // asked, answered no
    window.settle();
    testing_support::passPostedMarker();
    // A no must stop the action before it runs, and the dialog has to stay so that the button can
    // be clicked again.
    EXPECT_EQ(runs, 0);
    answer = true;
    uitest::click(button);
    // The result is the value the action returned, not the plain true of a save without an answer.
    EXPECT_EQ(testing_support::runTask(std::move(task), 2000), Json("deleted"));
    EXPECT_EQ(runs, 1);
}

TEST(EditFields, PhoneLayoutOpensASheetThatATapOutsideDoesNotClose)
{
    uitest::Window window({420, 800});
    // Makes sure that 420 pixels really count as compact; otherwise the checks below would test
    // the wide dialog.
    ASSERT_EQ(layoutClassOf(window.page), LayoutClass::compact);
    SaveProbe probe;
    FieldsRequest request;
    request.title = QStringLiteral("Not");
    request.fields = {textField(QStringLiteral("note"), QStringLiteral("Not"))};
    request.onSave = probe.save();
    auto task = editFields(window.page, std::move(request));
    window.settle();
    ASSERT_NE(window.find(QStringLiteral("fields-sheet")), nullptr);
    ASSERT_NE(window.find(QStringLiteral("modal-sheet")), nullptr);
    // A point near the barrier's top left corner, outside the sheet.
    QTest::mouseClick(window.find(QStringLiteral("modal-barrier")), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    window.settle();
    ASSERT_NE(window.find(QStringLiteral("fields-sheet")), nullptr);
    auto* save = window.find<AppButton>(QStringLiteral("fields-save"));
    auto* cancel = window.find<AppButton>(QStringLiteral("fields-cancel"));
    EXPECT_EQ(save->width(), cancel->width()); // each half of the row
    // Contains letters outside ASCII, so type() inserts it in one step.
    type(editorOf(window, QStringLiteral("note")), QStringLiteral("kapıda öde"));
    uitest::click(save);
    EXPECT_EQ(testing_support::runTask(std::move(task), 2000), Json(true));
    EXPECT_EQ(probe.last.dump(), R"({"note":"kapıda öde"})");
}

// What the request holds (here the save's captures) lives as long as the editor that uses it,
// in both layouts and however the editor closes, and is released once the editor is gone.
TEST(EditFields, TheRequestLivesAsLongAsItsEditorInEveryLayout)
{
    struct Case {
        const char* name;
        QSize size;
        bool save;
    };
    // Covers both layouts with both ways of closing, since each pair may let go of the request at
    // a different moment.
    const Case cases[] = {
        {"wide, saved", {1200, 800}, true},
        {"wide, cancelled", {1200, 800}, false},
        {"phone, saved", {420, 800}, true},
        {"phone, cancelled", {420, 800}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Window window(c.size);
        // Watches the probe without keeping it alive, so expired() tells when the last owner has
        // let go.
        std::weak_ptr<SaveProbe> held;
        {
            auto probe = std::make_shared<SaveProbe>();
            held = probe;
            FieldsRequest request;
            request.title = QStringLiteral("Not");
            request.fields = {textField(QStringLiteral("note"), QStringLiteral("Not"))};
            // The closure owns the probe through the shared pointer, while run() gets only the
            // bare pointer. A request released during a save would leave that pointer dangling.
            request.onSave = [probe](Json values) { return SaveProbe::run(probe.get(), std::move(values)); };
            auto task = editFields(window.page, std::move(request));
            // Gives up the test's own share. From here on the probe lives only through the
            // request's save function.
            probe.reset();
            window.settle();
            // The object name depends on the layout, so both are tried. The QPointer turns null by
            // itself if the editor is destroyed while the task runs.
            const QPointer<QWidget> editor = window.find(QStringLiteral("fields-dialog")) ? window.find(QStringLiteral("fields-dialog"))
                                                                                          : window.find(QStringLiteral("fields-sheet"));
            ASSERT_FALSE(editor.isNull());
            ASSERT_FALSE(held.expired());
            if (c.save) {
                type(editorOf(window, QStringLiteral("note")), QStringLiteral("zil"));
                uitest::click(window.find(QStringLiteral("fields-save")));
            } else {
                uitest::click(window.find(QStringLiteral("fields-cancel")));
            }
            const auto result = testing_support::runTask(std::move(task), 2000);
            EXPECT_EQ(result.has_value(), c.save);
            // The result may arrive before or after the editor is destroyed. Only an editor that
            // still stands must still have its request.
            if (editor) {
                EXPECT_FALSE(held.expired()) << "the editor still stands but its request was released";
            }
            // The count can be read only while the probe is alive; if it has already been released
            // there is nothing left to ask.
            if (!held.expired() && c.save) {
                EXPECT_EQ(held.lock()->calls, 1);
            }
        }
        window.settle();
        // The task went out of scope with the block above, but removing the editor may need more
        // turns of the event loop. Up to five further rounds are allowed before the request counts
        // as leaked.
        for (int i = 0; i < 5 && !held.expired(); ++i)
            window.settle();
        EXPECT_TRUE(held.expired()) << "the request outlived its editor";
    }
}

// The messages that appear under fields after a save push the dialog taller: none hides behind
// the fields' scroll bar.
TEST(EditFields, ValidationMessagesAreFullyShownAndNeedNoScrolling)
{
    uitest::Window window;
    SaveProbe probe;
    FieldsRequest request;
    request.title = QStringLiteral("Siparişi onayla");
    EntryField minutes = countField(QStringLiteral("minutes"), 1, 240);
    minutes.label = QStringLiteral("Hazırlık süresi (dk)");
    EntryField reason = textField(QStringLiteral("reason"), QStringLiteral("Neden"));
    reason.minLength = 3;
    request.fields = {minutes, reason};
    request.onSave = probe.save();
    auto task = editFields(window.page, std::move(request));
    window.settle();
    // 999 is above 240 and "a" is shorter than 3, so both messages appear at once and the form
    // needs its full height.
    type(editorOf(window, QStringLiteral("minutes")), QStringLiteral("999"));
    type(editorOf(window, QStringLiteral("reason")), QStringLiteral("a"));
    uitest::click(window.find(QStringLiteral("fields-save")));
    window.settle();
    testing_support::passPostedMarker();
    ASSERT_EQ(probe.calls, 0);

    auto* dialog = window.find(QStringLiteral("fields-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Without a visible scroll bar the dialog must have grown by the height of the messages.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the fields fit without scrolling";
    for (const char* key : {"minutes", "reason"}) {
        InputDecoration* decoration = nullptr;
        // The same climb as in errorUnder(), but it keeps the decoration itself, whose position is
        // needed below.
        for (QWidget* w = editorOf(window, QString::fromLatin1(key)); w && !decoration; w = w->parentWidget())
            decoration = qobject_cast<InputDecoration*>(w);
        ASSERT_NE(decoration, nullptr) << key;
        EXPECT_FALSE(decoration->errorText().isEmpty()) << key;
        // The decoration, message included, in the viewport's coordinates. contains() fails as
        // soon as a single row of pixels lies outside.
        const QRect shown(decoration->mapTo(scroll->viewport(), QPoint(0, 0)), decoration->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << key << " lies at " << shown.top() << ".." << shown.bottom() << " in a viewport " << scroll->viewport()->height() << " high";
        // And the dialog shows the whole viewport.
        const QRect inWindow(scroll->viewport()->mapTo(window.root.get(), QPoint(0, 0)), scroll->viewport()->size());
        // The check above would also pass for a viewport that sticks out of the window, so the
        // viewport's own place is checked too.
        EXPECT_TRUE(window.root->rect().contains(inWindow));
    }
    EXPECT_EQ(errorUnder(editorOf(window, QStringLiteral("minutes"))), QStringLiteral("1–240 arasında tam sayı girin."));
    uitest::click(window.find(QStringLiteral("fields-cancel")));
    // Cancelling lets the task end while the window still exists.
    testing_support::runTask(std::move(task), 2000);
}
