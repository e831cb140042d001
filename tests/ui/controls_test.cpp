/*
 * Drives the kit's labels and input controls as a screen would, from shortcuts and buttons to
 * selects, text fields, tabs and switches. The usual path is to put a control on a window's page,
 * let it settle, act on it by clicks, keys or setters, and compare what it shows with what its
 * callback received. Two rules recur: a value set by the owner is not reported back, and a control
 * updated in place keeps its focus. The theme is shared between tests, so the test that turns
 * touch on also turns it off again.
 */
#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/loader.h"
#include "ui/shortcuts.h"
#include "ui/text.h"
#include "ui/toggle_switch.h"

#include "support/accessible_tree.h"
#include "support/run_task.h"

#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace ui;

// The key and the whole set of modifiers must be equal. An extra Shift or Alt spoils the match,
// and so does the keypad flag, so Ctrl+1 on the number pad is not the Ctrl+1 of the top row.
TEST(Shortcuts, ActivatorsMatchExactly)
{
    struct Case {
        Activator activator;
        int key;
        Qt::KeyboardModifiers mods;
        bool matches;
    };
    const Case cases[] = {
        {primaryShortcut(Qt::Key_K), Qt::Key_K, Qt::ControlModifier, true},
        {primaryShortcut(Qt::Key_K), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, false},
        {primaryShortcut(Qt::Key_K), Qt::Key_K, Qt::NoModifier, false},
        {primaryShortcut(Qt::Key_K), Qt::Key_J, Qt::ControlModifier, false},
        {primaryShortcut(Qt::Key_1), Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, false},
        {primaryShortcut(Qt::Key_1), Qt::Key_1, Qt::ControlModifier, true},
        {primaryShortcut(Qt::Key_N), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, false},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(c.activator.matches(event), c.matches) << c.key << " " << c.mods.toInt();
    }
    EXPECT_EQ(shortcutLabel(QStringLiteral("K")), QStringLiteral("Ctrl+K"));
}

TEST(Shortcuts, NavigationShortcutsCoverAtMostNinePages)
{
    std::vector<int> called;
    EXPECT_TRUE(navigationShortcuts(0, [](int) {}).empty());
    // Twelve pages get nine bindings, for the keys 1 to 9. Key 9 calls index 8 and key 1 calls
    // index 0, which is where the expected {8, 0} comes from; key 0 is bound to nothing, so
    // dispatching it returns false.
    auto bindings = navigationShortcuts(12, [&](int index) { called.push_back(index); });
    ASSERT_EQ(bindings.size(), 9u);
    EXPECT_TRUE(dispatchShortcut(bindings, QKeyEvent(QEvent::KeyPress, Qt::Key_9, Qt::ControlModifier)));
    EXPECT_TRUE(dispatchShortcut(bindings, QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier)));
    EXPECT_FALSE(dispatchShortcut(bindings, QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier)));
    EXPECT_FALSE(dispatchShortcut(bindings, QKeyEvent(QEvent::KeyPress, Qt::Key_0, Qt::ControlModifier)));
    EXPECT_EQ(called, (std::vector<int> {8, 0}));
    // An empty callback still yields its bindings; they are counted here but not dispatched.
    EXPECT_EQ(navigationShortcuts(3, {}).size(), 3u);
}

// A label cut to fit offers the whole text to the pointer, takes it back once the text fits, and
// leaves a tooltip its owner set alone.
TEST(ElidedLabel, ACutTextIsOfferedWholeAsTheTooltip)
{
    const QString text = QStringLiteral("Caferağa, General Asım Gündüz Caddesi, No: 12, Kadıköy/İstanbul");
    ElidedLabel label(text);
    label.resize(120, label.sizeHint().height());
    label.show();
    // A precondition for the rest: if the font made the text fit into 120 px, the tooltip checks
    // below would mean nothing.
    ASSERT_NE(label.shownText(), text);
    EXPECT_EQ(label.toolTip(), text);
    EXPECT_EQ(label.accessibleName(), text);

    // The size hint measures the whole text even while a shortened one is shown, so this width
    // plus 10 px is enough to show it in full.
    label.resize(label.sizeHint().width() + 10, label.height());
    EXPECT_EQ(label.shownText(), text);
    EXPECT_EQ(label.toolTip(), QString());

    label.setText(text + QStringLiteral(" (arka kapı)"));
    label.resize(120, label.height());
    EXPECT_EQ(label.toolTip(), label.text()) << "follows a new text";

    ElidedLabel owned(text);
    // Set before the label is first laid out, so the later cut finds a tooltip that is not its own
    // and must leave it.
    owned.setToolTip(QStringLiteral("Teslimat adresi"));
    owned.resize(120, owned.sizeHint().height());
    owned.show();
    EXPECT_EQ(owned.toolTip(), QStringLiteral("Teslimat adresi"));
}

// Captions of one row (the pointer passes through them to the row): the row offers the one that is
// cut, and a caption beside it that fits does not take that away when it is laid out again.
TEST(ElidedLabel, ACaptionThatFitsLeavesTheRowOfferingACutOneBesideIt)
{
    const QString payment = QStringLiteral("Yemek kartı – kapıda/salon · Sodexo");
    QPushButton row;
    auto* cut = new ElidedLabel(payment, &row);
    auto* fits = new ElidedLabel(QStringLiteral("Teslim"), &row);
    for (ElidedLabel* caption : {cut, fits})
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    row.resize(600, 40);
    row.show();
    cut->setGeometry(0, 0, 90, 20);
    ASSERT_NE(cut->shownText(), payment);
    EXPECT_EQ(row.toolTip(), payment);

    // Two different widths, so that the second call is a real resize and the fitting caption is
    // laid out again while the other one is still cut.
    fits->setGeometry(100, 0, fits->sizeHint().width() + 20, 20);
    fits->setGeometry(100, 0, fits->sizeHint().width() + 40, 20);
    EXPECT_EQ(row.toolTip(), payment) << "taken away by the caption that fits";

    // Two cut captions: the row offers the one cut last, and the other once that one fits.
    const QString outcome = QStringLiteral("İptal edildi – müşteri vazgeçti");
    // From here the row has two candidates and cannot make do with a single remembered text: when
    // the caption cut last gets its room back, the row must return to the payment text of the one
    // still cut.
    fits->setText(outcome);
    fits->setGeometry(100, 0, 60, 20);
    EXPECT_EQ(row.toolTip(), outcome);
    fits->setGeometry(100, 0, fits->sizeHint().width() + 10, 20);
    EXPECT_EQ(row.toolTip(), payment) << "the caption still cut is offered again";

    cut->setGeometry(0, 0, cut->sizeHint().width() + 10, 20);
    EXPECT_EQ(row.toolTip(), QString()) << "kept after the cut caption came to fit";
}

TEST(AppButton, LoadingIsDisabledAndShowsTheLoaderInsteadOfTheIcon)
{
    uitest::Window window;
    int presses = 0;
    // The handler also decides whether the button is enabled; the one made without a handler at
    // the end of this test is disabled from the start.
    auto* button = new AppButton(QStringLiteral("Kaydet"), [&] { ++presses; });
    button->setLeadingIcon(Icon::check);
    window.page->layout()->addWidget(button);
    window.settle();
    uitest::click(button);
    EXPECT_EQ(presses, 1);
    button->setLoading(true);
    EXPECT_FALSE(button->isEnabled());
    ASSERT_NE(button->loader(), nullptr);
    EXPECT_EQ(button->loader()->label(), QStringLiteral("Yükleniyor"));
    EXPECT_EQ(button->loader()->colour(), QColor(Qt::white)); // on a filled tone
    // Visibility is asked relative to the button, so the answer concerns the icon's own state and
    // not that of the window around it.
    for (IconView* icon : button->findChildren<IconView*>()) {
        EXPECT_FALSE(icon->isVisibleTo(button)) << "the icon shows while loading";
    }
    uitest::click(button);
    EXPECT_EQ(presses, 1);

    AppButton secondary(
        QStringLiteral("Vazgeç"), [] {}, ButtonTone::secondary);
    secondary.setLoading(true);
    // No colour is forced on the loader here, unlike on the filled tone above, where it is white.
    EXPECT_EQ(secondary.loader()->colour(), std::nullopt);
    AppButton none(QStringLiteral("Pasif"));
    EXPECT_FALSE(none.isEnabled());
}

// Screens update a button in place, so a setter may not replace its child widgets: a rebuilt
// button would lose the focus, and pointers to its parts would dangle. The test takes the list of
// children once and compares it by address after each change.
TEST(AppButton, SettersUpdateTheSameChildrenAndKeepFocusAndName)
{
    uitest::Window window;
    int presses = 0;
    auto* button = new AppButton(QStringLiteral("Kaydet"), [&] { ++presses; });
    button->setObjectName(QStringLiteral("save"));
    button->setLeadingIcon(Icon::check);
    button->setTrailingIcon(Icon::search);
    button->setShortcutText(shortcutLabel(QStringLiteral("S")));
    button->setShowShortcut(true);
    // Loading is switched on and off once in advance so that the loader exists before the children
    // are listed. Without this the later setLoading(true) could add a child and break the
    // comparison at the end.
    button->setLoading(true);
    button->setLoading(false); // every child made once
    window.page->layout()->addWidget(button);
    window.settle();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());

    const QList<QObject*> children = button->children();
    auto* label = button->findChild<ElidedLabel*>();
    auto* hint = button->keyHint();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(hint, nullptr);
    // Each step ends with the button enabled, so focus may stay on it.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"label", [&] { button->setLabel(QStringLiteral("Kaydet ve kapat")); }},
        {"tone", [&] { button->setTone(ButtonTone::secondary); }},
        {"size", [&] { button->setButtonSize(ButtonSize::large); }},
        {"icon", [&] { button->setLeadingIcon(Icon::search); }},
        {"trailing", [&] { button->setTrailingIcon(Icon::none); }},
        {"shortcut", [&] { button->setShortcutText(shortcutLabel(QStringLiteral("K"))); }},
        {"full width", [&] { button->setFullWidth(true); }},
        {"compact", [&] { button->setCompact(true); }},
        {"on pressed", [&] { button->setOnPressed([&] { presses += 10; }); }},
        {"hide chip", [&] { button->setShowShortcut(false); }},
        {"show chip", [&] { button->setShowShortcut(true); }},
    };
    // Every setter runs on the same button, so the changes add up and the checks after the loop
    // see their combined result. The accessible name is compared each time because it has to
    // follow the label.
    for (const auto& [name, step] : steps) {
        step();
        window.settle();
        EXPECT_EQ(button->children(), children) << name;
        EXPECT_EQ(button->findChild<ElidedLabel*>(), label) << name;
        EXPECT_TRUE(button->hasFocus()) << name;
        EXPECT_EQ(button->accessibleName(), button->label()) << name;
    }
    EXPECT_EQ(label->text(), QStringLiteral("Kaydet ve kapat"));
    EXPECT_EQ(button->keyHint(), hint);
    EXPECT_EQ(hint->label(), QStringLiteral("Ctrl+K"));
    EXPECT_FALSE(hint->onDark()); // secondary tone
    EXPECT_TRUE(hint->isVisible());
    // The tooltip joins the new label and the new shortcut, so both setters must have refreshed
    // it.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Kaydet ve kapat (Ctrl+K)"));
    EXPECT_EQ(label->font().pixelSize(), appFont(14, QFont::Bold).pixelSize());
    EXPECT_EQ(label->colour(), AppButton::foregroundOf(ButtonTone::secondary, true));
    // The trailing icon was set to none, but its widget stays among the children and is merely
    // hidden. The check therefore counts visible icons and not the number found.
    const auto icons = button->findChildren<IconView*>();
    const auto shown = std::count_if(icons.begin(), icons.end(), [](IconView* icon) { return icon->isVisible(); });
    EXPECT_EQ(shown, 1); // the leading icon only
    for (IconView* icon : icons) {
        if (icon->isVisible()) {
            EXPECT_EQ(icon->icon(), Icon::search);
        }
    }
    uitest::click(button);
    // The new handler adds 10 and the old one added 1, so exactly 10 means that the new one ran
    // once and the old one not at all.
    EXPECT_EQ(presses, 10);

    // Loading shows the busy mark in the icon's place, and back, over the same widgets.
    button->setLoading(true);
    window.settle();
    ASSERT_NE(button->loader(), nullptr);
    EXPECT_TRUE(button->loader()->isVisible());
    EXPECT_EQ(std::count_if(icons.begin(), icons.end(), [](IconView* icon) { return icon->isVisible(); }), 0);
    button->setLoading(false);
    window.settle();
    // loader() gives null when the button is not loading, although the widget itself is kept: the
    // list of children below is still the same.
    EXPECT_EQ(button->loader(), nullptr);
    EXPECT_EQ(std::count_if(icons.begin(), icons.end(), [](IconView* icon) { return icon->isVisible(); }), 1);
    EXPECT_EQ(button->children(), children);
}

TEST(AppButton, ShortcutGivesTheTooltipAndTheChipOnlyOffTouch)
{
    // Sets the shared theme without touch explicitly, so the result does not depend on which test
    // ran before.
    uitest::ensureTheme(false);
    AppButton button(QStringLiteral("Kurye çağır"), [] {});
    button.setShortcutText(shortcutLabel(QStringLiteral("N")));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Kurye çağır (Ctrl+N)"));
    // The shortcut text alone puts the keys into the tooltip; the chip on the button has to be
    // asked for separately.
    EXPECT_EQ(button.keyHint(), nullptr); // not asked to show it
    button.setShowShortcut(true);
    ASSERT_NE(button.keyHint(), nullptr);
    EXPECT_TRUE(button.keyHint()->onDark());
    button.setTone(ButtonTone::secondary);
    // The chip's look follows the tone: for a dark ground on the default tone, for a light one on
    // the secondary tone.
    EXPECT_FALSE(button.keyHint()->onDark());

    uitest::ensureTheme(true);
    AppButton touch(QStringLiteral("Kurye çağır"), [] {});
    touch.setShortcutText(shortcutLabel(QStringLiteral("N")));
    touch.setShowShortcut(true);
    // In the touch theme the chip is left out even when it was asked for, while the tooltip still
    // names the keys. The button also grows to a height of at least 48.
    EXPECT_EQ(touch.keyHint(), nullptr);
    EXPECT_EQ(touch.toolTip(), QStringLiteral("Kurye çağır (Ctrl+N)"));
    EXPECT_GE(touch.sizeHint().height(), 48);
    // Puts the theme back for the tests that follow in the same process.
    uitest::ensureTheme(false);
}

TEST(AppButton, SizesAndIconButton)
{
    uitest::ensureTheme(false);
    const std::pair<ButtonSize, int> heights[] = {{ButtonSize::small, 30}, {ButtonSize::normal, 36}, {ButtonSize::large, 40}};
    for (auto [size, height] : heights) {
        AppButton button(QStringLiteral("Tamam"), [] {});
        button.setButtonSize(size);
        EXPECT_EQ(button.sizeHint().height(), height);
    }
    AppIconButton icon(Icon::search, QStringLiteral("Ara"), [] {});
    EXPECT_EQ(icon.sizeHint(), QSize(32, 32));
    icon.setIconColour(palette::danger);
    // While the button is not selected its own icon colour is used; once it is selected the brand
    // colour takes over, though danger is still set.
    EXPECT_EQ(icon.shownIconColour(), palette::danger);
    icon.setSelected(true);
    EXPECT_EQ(icon.shownIconColour(), palette::brand);
    AppIconButton disabled(Icon::search, QStringLiteral("Ara"));
    EXPECT_FALSE(disabled.isEnabled());
}

TEST(AppSelect, ValueNotAmongOptionsShowsTheHint)
{
    uitest::Window window;
    std::vector<std::optional<QString>> changes;
    AppSelect::Options options;
    options.hint = QStringLiteral("Seçin");
    options.options = {{QStringLiteral("cash"), QStringLiteral("Nakit")}, {QStringLiteral("card"), QStringLiteral("Kart")}};
    // The voucher is neither cash nor card. The select then has no value at all and shows the
    // hint, instead of falling back to the first option.
    options.value = QStringLiteral("voucher");
    options.onChanged = [&](const std::optional<QString>& v) { changes.push_back(v); };
    auto* select = new AppSelect(options);
    window.page->layout()->addWidget(select);
    window.settle();
    EXPECT_EQ(select->value(), std::nullopt);
    EXPECT_TRUE(select->shownLabel().isEmpty());
    EXPECT_EQ(select->comboBox()->placeholderText(), QStringLiteral("Seçin"));
    // Stands for a choice by the user, so it is reported. The setValue() that follows is the
    // owner's and is not, which leaves "card" as the single entry in changes.
    select->choose(1);
    EXPECT_EQ(select->shownLabel(), QStringLiteral("Kart"));
    // The owner's new value replaces the remembered choice and is not reported back.
    select->setValue(QStringLiteral("cash"));
    EXPECT_EQ(select->shownLabel(), QStringLiteral("Nakit"));
    EXPECT_EQ(changes, (std::vector<std::optional<QString>> {QStringLiteral("card")}));

    // Without a callback nobody would hear of a choice, and the drop-down is disabled.
    options.onChanged = {};
    AppSelect disabled(options);
    EXPECT_FALSE(disabled.comboBox()->isEnabled());
}

TEST(AppSearchField, ClearingReportsTheEmptyTextOnce)
{
    uitest::Window window;
    QStringList reported;
    auto* search = new AppSearchField(QStringLiteral("Ara"), [&](const QString& text) { reported << text; });
    window.page->layout()->addWidget(search);
    window.settle();
    EXPECT_FALSE(search->clearButton()->isVisible());
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("ab"));
    EXPECT_TRUE(search->clearButton()->isVisible());
    EXPECT_EQ(search->clearButton()->toolTip(), QStringLiteral("Aramayı temizle"));
    // Typing has already reported its own changes. They are dropped here so that the list compared
    // below holds just what the clear button caused, which must be one empty text.
    reported.clear();
    uitest::click(search->clearButton());
    EXPECT_EQ(reported, QStringList {QString()});
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(search->clearButton()->isVisible());
    EXPECT_EQ(search->lineEdit()->parentWidget()->height(), 36);
}

TEST(TextInputs, ReportEveryChangeButTheOwnersOwn)
{
    // However the text changes (keys, a paste, a program or an assistive tool setting it), the
    // field's owner hears it once; its own setText is not echoed back.
    uitest::Window window;
    QStringList typed;
    QStringList searched;
    AppTextField::Options options;
    options.label = QStringLiteral("Ad");
    options.onChanged = [&](const QString& text) { typed << text; };
    auto* field = new AppTextField(options);
    auto* search = new AppSearchField(QStringLiteral("Ara"), [&](const QString& text) { searched << text; });
    window.page->layout()->addWidget(field);
    window.page->layout()->addWidget(search);
    window.settle();

    // Ways to change a line's text, each by a different path into it. They are run on both kinds
    // of field, so a field that listened to typed keys alone would fail on the other three.
    struct Way {
        const char* name;
        std::function<void(QLineEdit*, const QString&)> change;
    };
    const Way ways[] = {
        {"keys",
         [](QLineEdit* line, const QString& text) {
             line->setFocus();
             line->selectAll();
             QTest::keyClicks(line, text);
         }},
        {"paste",
         [](QLineEdit* line, const QString& text) {
             line->selectAll();
             // insert() replaces the selected text as a paste does, without touching the system
             // clipboard.
             line->insert(text);
         }},
        {"accessible value",
         [](QLineEdit* line, const QString& text) { QAccessible::queryAccessibleInterface(line)->setText(QAccessible::Value, text); }},
        {"editable text",
         [](QLineEdit* line, const QString& text) {
             QAccessibleInterface* access = QAccessible::queryAccessibleInterface(line);
             access->editableTextInterface()->replaceText(0, static_cast<int>(line->text().size()), text);
         }},
    };
    for (const Way& way : ways) {
        // Pairs each line with the list that its owner's callback fills, so that one body checks
        // both fields.
        for (auto [line, heard] : {std::pair {field->lineEdit(), &typed}, std::pair {search->lineEdit(), &searched}}) {
            heard->clear();
            // The line may still hold "ab" from the way before, and setting the same text again
            // would change nothing. Going through "x" first makes the second call a real change.
            // Keys report their steps one by one, so the last entry is what counts.
            way.change(line, QStringLiteral("x"));
            way.change(line, QStringLiteral("ab"));
            ASSERT_FALSE(heard->isEmpty()) << way.name;
            EXPECT_EQ(heard->last(), QStringLiteral("ab")) << way.name;
        }
    }
    typed.clear();
    searched.clear();
    field->setText(QStringLiteral("sahibin"));
    search->setText(QStringLiteral("sahibin"));
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_TRUE(searched.isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("sahibin"));
    // The owner's text is not reported, yet the field must react to it: with text in it, the clear
    // button has to be there.
    EXPECT_TRUE(search->clearButton()->isVisibleTo(window.page));
}

TEST(AppTextField, CaptionObscureAndNoCounter)
{
    AppTextField::Options options;
    options.label = QStringLiteral("Not");
    options.optional = true;
    options.maxLength = 4;
    options.maxLines = 3;
    // Wins over the three lines asked for above, because the password echo mode belongs to the
    // one-line editor.
    options.obscureText = true; // forces one line
    AppTextField field(options);
    ASSERT_NE(field.caption(), nullptr);
    EXPECT_EQ(field.caption()->shownText(), QStringLiteral("Not · isteğe bağlı"));
    EXPECT_FALSE(field.isMultiLine());
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.lineEdit()->maxLength(), 4);
    // Nothing below the field counts characters.
    EXPECT_TRUE(field.decoration()->shownBelow().isEmpty());

    // Without a label there is no caption widget at all, so caption() gives null and not an empty
    // label.
    AppTextField::Options plain;
    plain.initialValue = QStringLiteral("x");
    AppTextField noCaption(plain);
    EXPECT_EQ(noCaption.caption(), nullptr);
    EXPECT_EQ(noCaption.text(), QStringLiteral("x"));
}

// A rule's message under a field follows the text once shown: typing the code in full takes it
// away (it stayed until the next submit, under a code already found); a wrong text shows the
// rule's own message; a message the owner set stays.
TEST(AppTextField, ARulesMessageGoesOnceTheTextIsRight)
{
    uitest::Window window;
    AppTextField::Options options;
    options.label = QStringLiteral("Merkez Kodu");
    options.helper = QStringLiteral("Takip merkezinizden alın.");
    // The rule gives nothing for a good text and a message for a bad one: an empty text and a text
    // of the wrong length get different messages, which lets the test see that the rule is run
    // again on later changes.
    options.validator = [](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Merkez kodunu yazın.");
        if (text.size() != 4)
            return QStringLiteral("Merkez kodu 4 haneli olmalı.");
        return std::nullopt;
    };
    auto* field = new AppTextField(options);
    window.page->layout()->addWidget(field);
    window.settle();
    EXPECT_EQ(field->decoration()->shownBelow(), QStringLiteral("Takip merkezinizden alın.")) << "no message before a check";
    QTest::keyClicks(field->lineEdit(), QStringLiteral("12"));
    EXPECT_EQ(field->decoration()->errorText(), QString()) << "typing alone checks nothing";

    // Empties the field, which still holds "12", so that validate() meets the first message. From
    // this failed check on, typing runs the rule again.
    field->setText(QString());
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(field->decoration()->errorText(), QStringLiteral("Merkez kodunu yazın."));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("12"));
    EXPECT_EQ(field->decoration()->errorText(), QStringLiteral("Merkez kodu 4 haneli olmalı."));
    // The text is now "1234", four characters, so the rule is content. Its message goes and the
    // helper line returns to its place.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("34"));
    EXPECT_EQ(field->decoration()->errorText(), QString());
    EXPECT_EQ(field->decoration()->shownBelow(), QStringLiteral("Takip merkezinizden alın."));

    // The next key makes the text "12345", which the rule would refuse with its message about the
    // length. The owner's message must stay all the same and not be replaced by the rule's.
    field->setErrorText(QStringLiteral("Merkez bulunamadı."));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("5"));
    EXPECT_EQ(field->decoration()->errorText(), QStringLiteral("Merkez bulunamadı.")) << "the owner's message is the owner's to clear";
}

// New options shown on the same list: the same items leave the list (and its focus) untouched,
// other items replace them, and neither reports a change.
// A screen reader hears a drop-down by its caption, with its choice as its value: the toolkit's
// own interface named it by its value ("04:00"), never saying what it is the value of. It still
// offers the actions that open the list.
TEST(AppSelect, AReaderHearsTheCaptionAsItsNameAndTheChoiceAsItsValue)
{
    uitest::Window window;
    AppSelect::Options options;
    options.label = QStringLiteral("Gün başlangıç saati");
    options.key = QStringLiteral("pos-settings-day-start");
    // Builds nine options with the ids "0" to "8" and labels padded to two digits, so the id "4"
    // is shown as "04:00".
    for (int hour = 0; hour <= 8; ++hour)
        options.options.push_back({QString::number(hour), QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'))});
    options.value = QStringLiteral("4");
    auto* select = new AppSelect(options);
    window.page->layout()->addWidget(select);
    window.settle();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(select->comboBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Gün başlangıç saati"));
    EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("04:00"));
    // The checker covers the whole window. The result is filtered by this select's key, so trouble
    // with another widget does not fail the test, while the message prints the full list.
    EXPECT_TRUE(testing_support::accessibleProblems(window.root.get()).filter(QStringLiteral("pos-settings-day-start")).isEmpty())
        << testing_support::accessibleProblems(window.root.get()).join(u'\n').toStdString();
    // The interface queried earlier is kept and asked again: it must read the current choice,
    // index 7, and not repeat the value it had at first.
    select->comboBox()->setCurrentIndex(7);
    EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("07:00"));
    ASSERT_NE(box->actionInterface(), nullptr);
    EXPECT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    EXPECT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST(AppSelect, NewOptionsAreShownInPlace)
{
    uitest::Window window;
    std::vector<std::optional<QString>> changes;
    AppSelect::Options options;
    options.hint = QStringLiteral("Yazıcı seçin");
    options.options = {{QStringLiteral("a"), QStringLiteral("Kasa")}, {QStringLiteral("b"), QStringLiteral("Mutfak")}};
    options.value = QStringLiteral("b");
    options.onChanged = [&](const std::optional<QString>& v) { changes.push_back(v); };
    auto* select = new AppSelect(options);
    window.page->layout()->addWidget(select);
    window.settle();
    // A widget gets the keyboard focus only in an active window, and the checks inside the loop
    // depend on the focus being there.
    window.root->activateWindow();
    select->comboBox()->setFocus();
    ASSERT_TRUE(select->comboBox()->hasFocus());

    struct Case {
        std::vector<AppSelect::Option> options;
        std::optional<QString> value;
        QString shown;
        int count;
    };
    // The first row repeats the list already shown. The second renames one option, puts a new one
    // in the middle and selects it. The third cuts the list to one option without a value, so the
    // label shown must be empty.
    const std::vector<Case> cases {
        {{{QStringLiteral("a"), QStringLiteral("Kasa")}, {QStringLiteral("b"), QStringLiteral("Mutfak")}},
         QStringLiteral("b"),
         QStringLiteral("Mutfak"),
         2},
        {{{QStringLiteral("a"), QStringLiteral("Kasa (varsayılan)")},
          {QStringLiteral("c"), QStringLiteral("Bar")},
          {QStringLiteral("b"), QStringLiteral("Mutfak")}},
         QStringLiteral("c"),
         QStringLiteral("Bar"),
         3},
        {{{QStringLiteral("a"), QStringLiteral("Kasa")}}, std::nullopt, QString(), 1},
    };
    for (const Case& c : cases) {
        select->setOptions(c.options, c.value);
        EXPECT_EQ(select->comboBox()->count(), c.count);
        EXPECT_EQ(select->value(), c.value);
        EXPECT_EQ(select->shownLabel(), c.shown);
        EXPECT_TRUE(select->comboBox()->hasFocus());
    }
    // Replacing the options and the value three times is the owner's doing and reports nothing.
    // The choice that follows shows that the callback still works on the replaced list.
    EXPECT_TRUE(changes.empty());
    select->choose(0);
    EXPECT_EQ(changes, (std::vector<std::optional<QString>> {QStringLiteral("a")}));
}

TEST(FilterTabs, CountsAndSelection)
{
    uitest::Window window;
    QStringList chosen;
    // A count may be a number, a ready text such as "9+", or missing. A missing count gives no
    // count text, whereas 0 is shown as "0". The last argument is put before each id to form the
    // chip's key, so "late" is found as "filter-late".
    auto* tabs = new FilterTabs(
        {{QStringLiteral("all"), QStringLiteral("Tümü"), 12},
         {QStringLiteral("late"), QStringLiteral("Geciken"), 0},
         {QStringLiteral("done"), QStringLiteral("Teslim"), QStringLiteral("9+")},
         {QStringLiteral("none"), QStringLiteral("Sayısız")}},
        QStringLiteral("late"), [&](const QString& id) { chosen << id; }, QStringLiteral("filter-"));
    window.page->layout()->addWidget(tabs);
    window.settle();
    auto* late = window.find<ChoiceChip>(QStringLiteral("filter-late"));
    auto* all = window.find<ChoiceChip>(QStringLiteral("filter-all"));
    ASSERT_NE(late, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(late->countText(), QStringLiteral("0"));
    EXPECT_EQ(late->countColour(), palette::faint); // zero is light grey, also when selected
    EXPECT_EQ(late->labelColour(), palette::brand);
    EXPECT_EQ(late->fillColour(), palette::brandTint);
    EXPECT_EQ(all->countColour(), palette::ink);
    EXPECT_EQ(all->fillColour(), QColor(Qt::transparent));
    EXPECT_EQ(window.find<ChoiceChip>(QStringLiteral("filter-done"))->countText(), QStringLiteral("9+"));
    EXPECT_EQ(window.find<ChoiceChip>(QStringLiteral("filter-none"))->countText(), std::nullopt);
    EXPECT_EQ(late->height(), 32);
    // This tab is already the selected one, and pressing it is reported all the same.
    uitest::click(late);
    uitest::click(all);
    EXPECT_EQ(chosen, (QStringList {QStringLiteral("late"), QStringLiteral("all")}));
}

TEST(SegmentedToggle, TapsReportEvenTheSelectedValueAndNeedOnChanged)
{
    uitest::Window window;
    QStringList changes;
    const std::vector<SegmentedToggle::Segment> segments {{QStringLiteral("products"), QStringLiteral("Ürünler")},
                                                          {QStringLiteral("options"), QStringLiteral("Seçenekler")}};
    auto* toggle = new SegmentedToggle(
        segments, QStringLiteral("products"), [&](const QString& v) { changes << v; }, QStringLiteral("menu-tab-"));
    // Has no callback: pressing one of its segments must do no harm and add nothing to the list of
    // changes.
    auto* inert = new SegmentedToggle(segments, QStringLiteral("products"), {}, QStringLiteral("inert-"));
    window.page->layout()->addWidget(toggle);
    window.page->layout()->addWidget(inert);
    window.settle();
    auto* products = window.find<ChoiceChip>(QStringLiteral("menu-tab-products"));
    ASSERT_NE(products, nullptr);
    EXPECT_TRUE(products->isSelected());
    EXPECT_FALSE(window.find<ChoiceChip>(QStringLiteral("menu-tab-options"))->isSelected());
    uitest::click(products);
    uitest::click(window.find(QStringLiteral("menu-tab-options")));
    uitest::click(window.find(QStringLiteral("inert-options")));
    // "products" was selected before it was pressed, so its entry shows that a repeated tap is
    // passed on and not swallowed.
    EXPECT_EQ(changes, (QStringList {QStringLiteral("products"), QStringLiteral("options")}));
    EXPECT_EQ(toggle->height(), 36);
    EXPECT_EQ(products->height(), 28);
}

namespace {

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    // Returning false passes the event on, so the button still paints and the filter does nothing
    // but count.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Screens refresh their buttons in place on every change of their model, and a button repaints
// only when what it shows changed: every real change of state must still reach the screen.
TEST(AppButtonRefresh, EveryChangeOfStateRepaintsTheButton)
{
    uitest::ensureTheme();
    // Made without a handler and so disabled, which makes the first setOnPressed() below a real
    // change of state.
    AppButton button(QStringLiteral("Gönder (0)"), {}, ButtonTone::primary);
    button.resize(220, 48);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    PaintCounter counter;
    button.installEventFilter(&counter);
    // Pending events are run first and the counter is reset after them, so a repaint left over
    // from the previous step is not credited to this change. It then waits up to 2000 ms for a
    // paint, because a repaint is requested and arrives later through the event loop.
    const auto repaintsAfter = [&](const std::function<void()>& change) {
        QCoreApplication::processEvents();
        counter.paints = 0;
        change();
        return testing_support::waitUntil([&] { return counter.paints > 0; }, 2000);
    };
    EXPECT_TRUE(repaintsAfter([&] { button.setOnPressed([] {}); })) << "enabled";
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(repaintsAfter([&] { button.setTone(ButtonTone::secondary); })) << "tone";
    EXPECT_TRUE(repaintsAfter([&] { button.setLoading(true); })) << "loading";
    EXPECT_TRUE(repaintsAfter([&] { button.setLoading(false); })) << "loaded";
    EXPECT_TRUE(repaintsAfter([&] { button.setLabel(QStringLiteral("Gönder (1)")); })) << "label";
    // Taking the handler away disables the button, which changes its look and so has to repaint
    // it.
    EXPECT_TRUE(repaintsAfter([&] { button.setOnPressed({}); })) << "disabled";
    EXPECT_FALSE(button.isEnabled());
}

TEST(ToggleSwitch, ReportsTheUsersChangesButNotWhatTheModelShows)
{
    uitest::Window window;
    QList<bool> reported;
    auto* toggle = new ToggleSwitch(
        QStringLiteral("auto-print"), QStringLiteral("Otomatik Yazdır"), false, [&](bool on) { reported.append(on); }, window.page);
    window.page->layout()->addWidget(toggle);
    window.settle();
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Otomatik Yazdır"));

    uitest::click(window.shown(QStringLiteral("auto-print")));
    EXPECT_EQ(reported, QList<bool> {true});
    toggle->setShown(false); // the model's answer: shown, not reported back
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(reported, QList<bool> {true});
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    // Space turned the switch on again. Had setShown(false) changed nothing, the switch would
    // still have been on, and the key would have reported false.
    EXPECT_EQ(reported, (QList<bool> {true, true}));
}

namespace {

/// Where the first ink of a field's text stands in its box: (left, top) of the text's pixels.
QPoint inkOrigin(const AppTextField& field)
{
    const QImage drawn = field.decoration()->box()->grab().toImage();
    // The background is sampled near the middle of the bottom edge, above the border, where a
    // short text at the top left does not reach.
    const QColor paper = drawn.pixelColor(drawn.width() / 2, drawn.height() - 4);
    // Starts beyond the far edges so that the first ink found replaces both values. If there is no
    // ink, the result is the image's width and height.
    int left = drawn.width();
    int top = drawn.height();
    // The border is left out: 3 px all round.
    for (int y = 3; y < drawn.height() - 3; ++y) {
        for (int x = 3; x < drawn.width() - 3; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // A pixel counts as ink when its lightness, on a scale of 0 to 255, differs from the
            // background by more than 80, which leaves out the faint edges of smoothed letters.
            if (qAbs(c.lightness() - paper.lightness()) > 80) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    return {left, top};
}

} // namespace

// A field of several lines ("Açıklama") writes its first line where a one-line field writes its
// text: as far below the box's top and as far in from its left edge.
TEST(AppTextField, AManyLinedFieldsTextStandsWhereAOneLineFieldsTextStands)
{
    uitest::Window window({500, 400});
    AppTextField::Options one;
    one.label = QStringLiteral("Ret nedeni");
    one.initialValue = QStringLiteral("Müşteri vazgeçti");
    // A copy, so both fields hold the same text. Its first letter then has the same shape, and a
    // difference in the ink comes from the position alone.
    AppTextField::Options three = one;
    three.label = QStringLiteral("Açıklama");
    three.maxLines = 3;
    auto* single = new AppTextField(one);
    auto* multi = new AppTextField(three);
    window.page->layout()->addWidget(single);
    window.page->layout()->addWidget(multi);
    window.settle();
    ASSERT_TRUE(multi->isMultiLine());
    const QPoint a = inkOrigin(*single);
    const QPoint b = inkOrigin(*multi);
    // One pixel of difference is allowed, as the two kinds of editor may round their positions
    // differently.
    EXPECT_NEAR(b.y(), a.y(), 1) << "first ink row below the box's top";
    EXPECT_NEAR(b.x(), a.x(), 1) << "first ink column from the box's left";
    // Three lines plus the gap above the text, counted at the top and again at the bottom, less 8
    // px of leeway. With a line spacing of 18 and ink starting at 12, the box must be at least 54
    // + 24 - 8 = 70 high.
    EXPECT_GE(multi->decoration()->box()->height(), 3 * multi->editor()->fontMetrics().lineSpacing() + 2 * a.y() - 8) << "room for three lines";
}
