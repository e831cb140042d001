// The kit's input controls as their owners meet them: a text field (and the reason picker built
// on it) says nothing to its owner while it is being built, and the money keypad takes the
// physical keyboard where it is shown, never from a text field or from a dialog above it.

#include "kit_support.h"
#include "pos/widgets/check_sheets.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/navigator.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

using kit_test::q;
using namespace pos::kit;

namespace {

class KitInputTest : public ::testing::Test {
protected:
    void SetUp() override { kit_test::ensureTheme(); }

    template <typename W>
    W* place(W* widget)
    {
        window.page->layout()->addWidget(widget);
        widget->show();
        window.settle();
        return widget;
    }

    kit_test::Window window;
};

// ----- text field

TEST_F(KitInputTest, NoTextFieldCallsItsOwnerWhileItIsBeingBuilt)
{
    struct Case {
        const char* name;
        int lines;
        const char* initial;
    };
    for (const Case& c : {Case {"one line", 1, "Bozuk para"}, Case {"three lines", 3, "Kapıda"}, Case {"empty", 1, ""}}) {
        SCOPED_TRACE(c.name);
        // An owner whose state the callback reaches is complete only after the field exists;
        // a call from the field's constructor would find it half made.
        struct Owner {
            PosTextField* field = nullptr;
            QStringList heard;
        } owner;
        PosTextField::Options options;
        options.label = q("Açıklama");
        options.lines = c.lines;
        options.greatest = 20;
        options.key = q("note");
        options.initialValue = q(c.initial);
        options.onChanged = [&owner](const QString& text) {
            EXPECT_NE(owner.field, nullptr) << "called back before the owner was built";
            owner.heard.append(text);
        };
        owner.field = place(new PosTextField(options));
        EXPECT_TRUE(owner.heard.isEmpty());
        EXPECT_EQ(owner.field->counter()->text(), QString::number(q(c.initial).size()) + q("/20"));

        // Every later change reaches the owner, cut to the limit.
        owner.field->setText(q("Masa 4 için bozuk para"));
        ASSERT_FALSE(owner.heard.isEmpty());
        EXPECT_EQ(owner.heard.last(), q("Masa 4 için bozuk pa"));
        EXPECT_EQ(owner.field->counter()->text(), q("20/20"));
        owner.heard.clear();
        if (QLineEdit* line = owner.field->field()->lineEdit()) {
            line->setFocus();
            line->end(false);
            QTest::keyClick(line, Qt::Key_Backspace);
        } else {
            QPlainTextEdit* multi = owner.field->field()->textEdit();
            ASSERT_NE(multi, nullptr);
            multi->setFocus();
            multi->moveCursor(QTextCursor::End);
            QTest::keyClick(multi, Qt::Key_Backspace);
        }
        ASSERT_FALSE(owner.heard.isEmpty());
        EXPECT_EQ(owner.heard.last(), q("Masa 4 için bozuk p"));
        delete owner.field;
    }
}

TEST_F(KitInputTest, TheReasonPickerReportsOnlyWhatTheUserChanges)
{
    int reports = 0;
    std::optional<QString> last;
    ReasonPicker* picker = nullptr;
    picker = place(new ReasonPicker(
        {q("Kırık")},
        [&](const std::optional<QString>& reason) {
            EXPECT_NE(picker, nullptr) << "reported before the owner held the picker";
            ++reports;
            last = reason;
        },
        q("Müşteri istemedi")));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(picker->value(), q("Müşteri istemedi"));
    window.type(q("reason-other-field"), q("Soğuk geldi"));
    EXPECT_GE(reports, 1);
    EXPECT_EQ(last, q("Soğuk geldi"));
}

// ----- keypad and the keyboard

struct Pad {
    qint64 value = 0;
    int enters = 0;
    PosKeypad* keypad = nullptr;
};

PosKeypad* makePad(Pad& pad, qint64 largest = 1'000'000'000, bool withEnter = true)
{
    PosKeypad::Options options;
    options.largest = largest;
    if (withEnter)
        options.onEnter = [&pad] { ++pad.enters; };
    pad.keypad = new PosKeypad(
        pad.value,
        [&pad](qint64 next) {
            pad.value = next;
            pad.keypad->setValue(next);
        },
        options);
    pad.keypad->setObjectName(q("pad"));
    return pad.keypad;
}

/// Types `keys` with the focus on `target`, as a user who clicked it first ("<" is Backspace).
void typeInto(QWidget* target, const QString& keys)
{
    target->setFocus();
    for (QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClicks(target, QString(c));
    }
}

TEST_F(KitInputTest, TheKeypadTypesFromTheKeyboardAsATillDoes)
{
    struct Case {
        const char* keys; // "<" is Backspace
        qint64 value;
        const char* shown;
    };
    const Case cases[] = {
        {"50000", 50000, "500,00 TL"}, // kuruş from the right, as the keys on screen
        {"12,5", 1250, "12,50 TL"}, // a comma closes the lira
        {"12,55", 1255, "12,55 TL"},   {"12,559", 1255, "12,55 TL"}, // a third kuruş digit is ignored
        {",5", 50, "0,50 TL"},         {"500,", 50000, "500,00 TL"}, {"1234<", 123, "1,23 TL"}, // Backspace drops the last digit
        {"12,55<", 1250, "12,50 TL"}, // ... also after the comma, one step at a time
        {"12,5<<", 12, "0,12 TL"}, // back over the comma reopens the lira
        {"12,5<7", 1270, "12,70 TL"},  {"<", 0, "0,00 TL"},          {"1.5", 15, "0,15 TL"}, // a dot (Turkish thousands) types nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Pad pad;
        auto* holder = new QWidget();
        auto* layout = new QVBoxLayout(holder);
        auto* next = new ui::AppButton(
            q("Başka"), [] {}, ui::ButtonTone::secondary, holder);
        layout->addWidget(next);
        layout->addWidget(makePad(pad));
        place(holder);
        // The focus may be on any other control of the screen.
        next->setFocus();
        typeInto(next, q(c.keys));
        EXPECT_EQ(pad.value, c.value);
        auto* display = holder->findChild<MoneyText*>(q("keypad-display"));
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->text(), q(c.shown));
        delete holder;
    }
}

TEST_F(KitInputTest, TheKeypadKeepsItsLimitAndHandsEnterToItsOwner)
{
    Pad pad;
    pad.value = 600;
    place(makePad(pad, 5000));
    typeInto(window.root.get(), q("0"));
    EXPECT_EQ(pad.value, 600) << "6.000 is above the largest value";
    typeInto(window.root.get(), q(","));
    EXPECT_EQ(pad.value, 600) << "600,00 TL is above it too";
    window.root->setFocus();
    QTest::keyClick(window.root.get(), Qt::Key_Return);
    QTest::keyClick(window.root.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pad.enters, 2);
    // Shortcuts are not typing.
    QTest::keyClick(window.root.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(pad.value, 600);
    // The number pad's decimal key is a comma on every layout.
    pad.value = 0;
    pad.keypad->setValue(0);
    QTest::keyClick(window.root.get(), Qt::Key_4, Qt::KeypadModifier);
    QTest::keyClick(window.root.get(), Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(window.root.get(), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(pad.value, 450);
    // A touch on a key ends the comma: the next digit types from the right again.
    pad.keypad->press(q("0"));
    EXPECT_EQ(pad.value, 4500);
}

TEST_F(KitInputTest, TheKeypadLeavesKeysToTextFieldsHiddenPadsAndDialogsAbove)
{
    Pad pad;
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    auto* note = new QLineEdit(holder);
    note->setObjectName(q("note"));
    layout->addWidget(note);
    layout->addWidget(makePad(pad));
    place(holder);

    note->setFocus();
    typeInto(note, q("12<3"));
    EXPECT_EQ(note->text(), q("13"));
    EXPECT_EQ(pad.value, 0);
    // Enter in a one-line field beside the keypad is the form's Enter.
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_EQ(pad.enters, 1);

    // A dialog over the screen: what is typed there is the dialog's.
    auto* dialogButton = new ui::AppButton(
        q("Tamam"), [] {}, ui::ButtonTone::primary);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = q("over");
    QPointer<ui::Route> route = ui::openModal(window.page, dialogButton, options);
    window.settle();
    dialogButton->setFocus();
    typeInto(dialogButton, q("7"));
    typeInto(route->view(), q("8"));
    EXPECT_EQ(pad.value, 0);
    route->close();
    window.settle();

    // Back on the screen, away from the field, the keypad types again; hidden or disabled, it
    // takes nothing.
    note->clearFocus();
    typeInto(window.root.get(), q("3"));
    EXPECT_EQ(pad.value, 3);
    pad.keypad->setKeypadEnabled(false);
    typeInto(window.root.get(), q("4"));
    EXPECT_EQ(pad.value, 3);
    pad.keypad->setKeypadEnabled(true);
    pad.keypad->hide();
    typeInto(window.root.get(), q("5"));
    EXPECT_EQ(pad.value, 3);
}

TEST_F(KitInputTest, AKeypadInADialogTakesTheKeysTypedThere)
{
    Pad pad;
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(makePad(pad));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = q("amount");
    QPointer<ui::Route> route = ui::openModal(window.page, content, options);
    window.settle();
    // The dialog's backdrop holds the focus when it opens.
    typeInto(route->view(), q("25,5"));
    EXPECT_EQ(pad.value, 2550);
    // A second dialog over the first one takes its own keys.
    auto* question = new ui::AppButton(
        q("Tamam"), [] {}, ui::ButtonTone::primary);
    options.name = q("question");
    QPointer<ui::Route> above = ui::openModal(window.page, question, options);
    window.settle();
    typeInto(above->view(), q("9<"));
    EXPECT_EQ(pad.value, 2550);
    above->close();
    window.settle();
    typeInto(route->view(), q("<"));
    EXPECT_EQ(pad.value, 2500);
    route->close();
    window.settle();
}

} // namespace
