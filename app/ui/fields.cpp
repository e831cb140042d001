/*
 * Provides the inputs of forms and the chips that switch between views. The text, select and
 * search fields each place a Qt editor inside an `InputDecoration`, which draws the border and the
 * line below from the editor's state and the current error. A `Form` gathers the fields' checks
 * and runs them together. The toggle and the tabs are rows of `ChoiceChip`s found again by object
 * name, key prefix plus value; a click only reports the choice, and the selection moves when the
 * owner sets it.
 */
#include "ui/fields.h"

#include "ui/buttons.h"
#include "ui/figures.h"
#include "ui/keyed_rows.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace ui {

namespace {

// Kept as UTF-8 bytes, which is why each use goes through `QString::fromUtf8`.
constexpr const char* kOptionalMark = " · isteğe bağlı";

// The bordered box of a decorated input; it asks its decoration how to draw.
class InputBox final : public QWidget {
public:
    InputBox(InputDecoration* decoration, QWidget* parent)
        : QWidget(parent)
        , m_decoration(decoration)
    {
        setObjectName(QStringLiteral("input-box"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = m_decoration->borderWidth();
        const double r = currentTheme().radius;
        painter.setPen(QPen(m_decoration->borderColour(), w));
        painter.setBrush(m_decoration->fillColour());
        // A pen is centred on its path, so the rectangle is drawn in by half the pen's width: at
        // 1.5 px the inset is 0.75 and the whole stroke stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A press on the box's padding or its suffix chevron acts on the editor.
        if (auto* combo = qobject_cast<QComboBox*>(m_decoration->editor()); combo && combo->isEnabled())
            combo->showPopup();
        else if (m_decoration->editor()->isEnabled())
            m_decoration->editor()->setFocus(Qt::MouseFocusReason);
        // Accepted even when the editor is disabled, so the press does not travel on to the
        // widgets behind the box.
        event->accept();
    }

private:
    InputDecoration* m_decoration;
};

// The editor of a multi-line field keeps to an exact number of lines.
int linesHeight(const QWidget* editor, int lines, int verticalPadding)
{
    // The padding counts at top and bottom, with 8 px of slack: 3 lines of 16 px with a padding of
    // 8 give 48 + 16 + 8 = 72.
    return lines * editor->fontMetrics().lineSpacing() + 2 * verticalPadding + 8;
}

} // namespace

// --- FieldLabel --------------------------------------------------------------------------

FieldLabel::FieldLabel(const QString& text, bool optional, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_optional(optional)
{
    setFont(appFont(12, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(shownText());
}

QString FieldLabel::shownText() const
{
    return m_optional ? m_text + QString::fromUtf8(kOptionalMark) : m_text;
}

QSize FieldLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // `paintEvent` uses only the font's height from the top, so the 6 extra pixels become the gap
    // between caption and input.
    return {metrics.horizontalAdvance(shownText()) + 2, metrics.height() + 6};
}

void FieldLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QRect line(0, 0, width(), metrics.height());
    const QString caption = metrics.elidedText(m_text, Qt::ElideRight, width());
    painter.setFont(font());
    painter.setPen(palette::muted);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, caption);
    // The optional mark is drawn only when the caption fits uncut. It starts where the caption
    // ends and is itself shortened to the width that is left.
    if (m_optional && caption == m_text) {
        const int x = metrics.horizontalAdvance(m_text);
        painter.setPen(palette::faint);
        painter.drawText(line.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(QString::fromUtf8(kOptionalMark), Qt::ElideRight, width() - x));
    }
}

// --- InputDecoration ---------------------------------------------------------------------

InputDecoration::InputDecoration(QWidget* editor, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_box(new InputBox(this, this))
    , m_boxRow(new QHBoxLayout(m_box))
    , m_below(new WrappedText({}, 3, this))
{
    const Theme& theme = currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_box);
    column->addWidget(m_below);
    m_boxRow->setContentsMargins(theme.inputPadH, 0, theme.inputPadH - 4, 0);
    m_boxRow->setSpacing(0);
    // The box becomes the editor's parent and so its owner; callers pass an editor without handing
    // it to another parent.
    editor->setParent(m_box);
    editor->setProperty("kitInner", true);
    m_boxRow->addWidget(editor, 1);
    // The box, not the editor, draws the border, so it has to learn of the editor's focus and
    // enabled changes to repaint.
    editor->installEventFilter(this);
    m_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_below->setObjectName(QStringLiteral("input-below"));
    m_below->setFont(appFont(11.5, QFont::Medium));
    m_below->hide();
}

void InputDecoration::setPrefixIcon(Icon icon)
{
    // The icon view is a child of this slot and goes with it, so a repeated call replaces the icon
    // instead of adding a second.
    delete m_prefix;
    m_prefix = nullptr;
    if (icon == Icon::none)
        return;
    m_prefix = new QWidget(m_box);
    m_prefix->setMinimumSize(34, 34);
    // Lets a press on the icon fall through to the box, which then focuses the editor.
    m_prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(m_prefix);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconView(icon, 16, palette::muted, m_prefix), 0, Qt::AlignCenter);
    // The slot brings its own room: a 16 px icon centred in 34 px has 9 px on each side, so the
    // box's left margin can shrink to 2.
    m_boxRow->setContentsMargins(2, 0, m_boxRow->contentsMargins().right(), 0);
    m_boxRow->insertWidget(0, m_prefix);
}

void InputDecoration::setSuffix(QWidget* suffix)
{
    // Deleting the slot also deletes the suffix inside it; a caller must not use an earlier suffix
    // after replacing it.
    delete m_suffixSlot;
    m_suffixSlot = nullptr;
    if (!suffix)
        return;
    m_suffixSlot = new QWidget(m_box);
    m_suffixSlot->setMinimumSize(34, 34);
    auto* layout = new QHBoxLayout(m_suffixSlot);
    layout->setContentsMargins(0, 0, 0, 0);
    suffix->setParent(m_suffixSlot);
    layout->addWidget(suffix, 0, Qt::AlignCenter);
    m_boxRow->addWidget(m_suffixSlot);
}

void InputDecoration::setHelper(const QString& helper)
{
    m_helper = helper;
    refreshBelow();
}

void InputDecoration::setErrorText(const QString& error)
{
    m_error = error;
    refreshBelow();
    // The border's colour depends on the error, so the box is repainted along with the text below.
    m_box->update();
}

QString InputDecoration::shownBelow() const
{
    // An error covers the helper without erasing it; once the error is cleared the helper shows
    // again.
    return m_error.isEmpty() ? m_helper : m_error;
}

void InputDecoration::refreshBelow()
{
    const QString text = shownBelow();
    m_below->setText(text);
    m_below->setColour(m_error.isEmpty() ? palette::muted : palette::danger);
    m_below->setVisible(!text.isEmpty());
}

QColor InputDecoration::borderColour() const
{
    // The order of the tests is the priority: disabled, then error, then focus. A focused field
    // with an error stays red but still gets the 1.5 px border from `borderWidth()`.
    if (!m_editor->isEnabled())
        return palette::hairline;
    if (!m_error.isEmpty())
        return palette::danger;
    if (m_editor->hasFocus())
        return palette::brand;
    return palette::strongLine;
}

double InputDecoration::borderWidth() const
{
    if (!m_editor->isEnabled())
        return 1.0;
    return m_editor->hasFocus() ? 1.5 : 1.0;
}

QColor InputDecoration::fillColour() const
{
    return m_editor->isEnabled() ? palette::surface : palette::hover;
}

bool InputDecoration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            m_box->update();
            break;
        default:
            break;
        }
    }
    // The filter only observes; returning true would keep focus events from the editor itself.
    return false;
}

void InputDecoration::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_box->update();
    QWidget::changeEvent(event);
}

// --- Form --------------------------------------------------------------------------------

void Form::add(Check check)
{
    m_checks.push_back(std::move(check));
}

bool Form::validate() const
{
    // A form without checks is valid.
    bool ok = true;
    // The check is called before `ok` is looked at, so every field is validated and shows its own
    // message even after an earlier one failed. The other order would stop at the first failure.
    for (const Check& check : m_checks)
        ok = check() && ok;
    return ok;
}

// --- AppTextField ------------------------------------------------------------------------

AppTextField::AppTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_options.label.isEmpty()) {
        m_caption = new FieldLabel(m_options.label, m_options.optional, this);
        column->addWidget(m_caption);
    }
    const Theme& theme = currentTheme();
    const QFont bodyFont = appFont(13, QFont::Medium);
    // A hidden input is always one line, whatever the line count says.
    const bool multi = !m_options.obscureText && m_options.maxLines > 1;
    QWidget* editor = nullptr;
    if (multi) {
        m_multi = new QPlainTextEdit();
        m_multi->setFont(bodyFont);
        // The initial value is set before the change signal is connected, here and in the one-line
        // branch, so the owner is not told of it as a change.
        m_multi->setPlainText(m_options.initialValue);
        m_multi->setPlaceholderText(m_options.hint);
        m_multi->setTabChangesFocus(true);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->document()->setDocumentMargin(0);
        // The first line stands where a one-line field's text stands: as far below the box's
        // top as that text, and as far in (a line edit keeps 2 px beside its text).
        m_multi->setStyleSheet(QStringLiteral("QPlainTextEdit { padding: %1px 0px %1px 2px; }").arg(theme.inputPadV));
        // A minimum above 1 decides the height, otherwise the maximum does: with 3 and 6 the box
        // is three lines high and longer text scrolls. The maximum does not limit how many lines
        // can be typed.
        const int lines = m_options.minLines > 1 ? m_options.minLines : m_options.maxLines;
        m_multi->setFixedHeight(linesHeight(m_multi, lines, theme.inputPadV));
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            // The control accepts no more than the maximum length.
            if (m_options.maxLength > 0 && m_multi->toPlainText().size() > m_options.maxLength) {
                // Replacing the text would call this handler again. It also resets the cursor,
                // which is put back within the limit: with a limit of 10, a cursor at 12 goes to
                // 10 and one at 4 stays at 4.
                const QSignalBlocker block(m_multi);
                QTextCursor cursor = m_multi->textCursor();
                const int position = std::min<int>(cursor.position(), m_options.maxLength);
                m_multi->setPlainText(m_multi->toPlainText().left(m_options.maxLength));
                cursor = m_multi->textCursor();
                cursor.setPosition(position);
                m_multi->setTextCursor(cursor);
            }
            // Runs after the cut, so the owner receives text that is already within the limit.
            if (m_options.onChanged)
                m_options.onChanged(m_multi->toPlainText());
        });
        editor = m_multi;
    } else {
        m_line = new QLineEdit();
        m_line->setFont(bodyFont);
        m_line->setText(m_options.initialValue);
        m_line->setPlaceholderText(m_options.hint);
        m_line->setFrame(false);
        m_line->setAlignment(m_options.textAlign | Qt::AlignVCenter);
        if (m_options.obscureText)
            m_line->setEchoMode(QLineEdit::Password);
        if (m_options.maxLength > 0)
            m_line->setMaxLength(m_options.maxLength);
        m_line->setFixedHeight(m_line->fontMetrics().lineSpacing() + 2 * theme.inputPadV);
        // Any change reaches the owner (typing, pasting, an assistive tool setting the value),
        // except the owner's own setText, which is no news to it.
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString& text) {
            // A rule's message under the field follows the text from then on: it goes once the
            // text is right (a code typed in full), rather than staying until the next submit.
            const QString shown = m_decoration ? m_decoration->errorText() : QString();
            // Only a message from the validator is checked again while typing. An error set by the
            // owner is left alone, since the rules here cannot tell whether it still holds.
            if (!shown.isEmpty() && shown != m_externalError)
                validate();
            if (!m_ownerSetting && m_options.onChanged)
                m_options.onChanged(text);
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_line->text());
        });
        editor = m_line;
    }
    if (m_options.numeric)
        editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!m_options.fieldKey.isEmpty())
        editor->setObjectName(m_options.fieldKey);
    // The caption is painted, not a label a screen reader could follow: the editor carries it
    // as its name (the hint when there is no caption). An owner may name it more closely.
    editor->setAccessibleName(!m_options.label.isEmpty() ? m_options.label : m_options.hint);
    if (m_options.autofocus)
        editor->setProperty("autofocus", true);
    m_decoration = new InputDecoration(editor, this);
    m_decoration->setPrefixIcon(m_options.prefixIcon);
    m_decoration->setSuffix(m_options.suffix);
    m_decoration->setHelper(m_options.helper);
    // Remembered apart from the decoration's text, so that `validate()` can tell the owner's error
    // from a rule's and return to it.
    m_externalError = m_options.errorText;
    m_decoration->setErrorText(m_externalError);
    column->addWidget(m_decoration);
    // Keeps the field at the top when its neighbours in a row are taller, for instance because
    // they show an error line.
    column->addStretch();
    editor->setEnabled(m_options.enabled);
}

QWidget* AppTextField::editor() const
{
    // The constructor creates exactly one of the two editors; `text()` and `setText()` rely on the
    // same rule.
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_multi);
}

QString AppTextField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void AppTextField::setText(const QString& text)
{
    if (m_line) {
        // Holds back only the owner's callback. The change handler still runs, so a rule's message
        // on show is checked against the new text.
        const QScopedValueRollback<bool> owner(m_ownerSetting, true);
        m_line->setText(text);
    } else
        m_multi->setPlainText(text);
}

void AppTextField::setErrorText(const QString& error)
{
    m_externalError = error;
    m_decoration->setErrorText(error);
}

void AppTextField::setFieldEnabled(bool enabled)
{
    editor()->setEnabled(enabled);
    m_decoration->box()->update();
}

bool AppTextField::validate()
{
    std::optional<QString> message;
    if (m_options.validator)
        message = m_options.validator(text());
    // A rule's message comes before the owner's error, which returns once the rule passes. The
    // owner's error is shown but does not make the result false.
    m_decoration->setErrorText(message ? *message : m_externalError);
    return !message.has_value();
}

void AppTextField::attachTo(Form& form)
{
    // The form may outlive the field, so the check holds it weakly; a field that is gone counts as
    // valid and does not block the form.
    QPointer<AppTextField> self(this);
    form.add([self] { return !self || self->validate(); });
}

// --- AppSelect ---------------------------------------------------------------------------

AppSelect::AppSelect(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_combo(new QComboBox())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_options.label.isEmpty())
        column->addWidget(new FieldLabel(m_options.label, false, this));
    m_combo->setFont(appFont(13, QFont::Medium));
    m_combo->setPlaceholderText(m_options.hint);
    m_combo->setAccessibleName(!m_options.label.isEmpty() ? m_options.label : m_options.hint);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the size policy above, the width hint follows this many characters and not the longest
    // option, so a long label does not widen the form.
    m_combo->setMinimumContentsLength(6);
    m_combo->setFixedHeight(m_combo->fontMetrics().lineSpacing() + 2 * currentTheme().inputPadV);
    if (!m_options.key.isEmpty())
        m_combo->setObjectName(m_options.key);
    for (const Option& option : m_options.options)
        m_combo->addItem(option.label, option.value);
    m_decoration = new InputDecoration(m_combo, this);
    m_decoration->setSuffix(new IconView(Icon::chevronDown, 18, palette::muted));
    m_decoration->setHelper(m_options.helper);
    column->addWidget(m_decoration);
    column->addStretch();
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_settingValue)
            return;
        if (m_options.onChanged)
            m_options.onChanged(value());
    });
    // Goes through `setValue`, so the initial choice is not reported to the owner.
    setValue(m_options.value);
    // A select that nobody listens to cannot be changed, so it is disabled; `setOnChanged` applies
    // the same rule later.
    m_combo->setEnabled(static_cast<bool>(m_options.onChanged));
}

void AppSelect::setValue(std::optional<QString> value)
{
    m_options.value = value;
    const QSignalBlocker blocker(m_combo);
    m_settingValue = true;
    // Stays -1 when there is no value or no option carries it, and the combo then shows its hint.
    // With duplicate values the first option wins.
    int index = -1;
    if (value) {
        for (int i = 0; i < m_combo->count(); ++i) {
            if (m_combo->itemData(i).toString() == *value) {
                index = i;
                break;
            }
        }
    }
    // Made with the signals blocked, so a value set by the owner does not come back through
    // `onChanged`.
    m_combo->setCurrentIndex(index);
    m_settingValue = false;
}

void AppSelect::setOptions(std::vector<Option> options, std::optional<QString> value)
{
    // Compares the new options with the ones in the combo, so an unchanged list is not rebuilt.
    // Different counts make `same` false at once, and the loop's condition then keeps the index
    // from running past the shorter list.
    bool same = int(options.size()) == m_combo->count();
    for (int i = 0; same && i < m_combo->count(); ++i)
        same = m_combo->itemData(i).toString() == options[std::size_t(i)].value && m_combo->itemText(i) == options[std::size_t(i)].label;
    m_options.options = std::move(options);
    if (!same) {
        const QSignalBlocker blocker(m_combo);
        m_settingValue = true;
        m_combo->clear();
        for (const Option& option : m_options.options)
            m_combo->addItem(option.label, option.value);
        m_settingValue = false;
    }
    // Needed in both cases: a rebuilt list has lost its selection, and an unchanged one may still
    // get a new value.
    setValue(std::move(value));
}

std::optional<QString> AppSelect::value() const
{
    const int index = m_combo->currentIndex();
    // No choice is reported as none, which keeps it apart from an option whose value is an empty
    // string.
    if (index < 0)
        return std::nullopt;
    return m_combo->itemData(index).toString();
}

QString AppSelect::shownLabel() const
{
    return m_combo->currentIndex() < 0 ? QString() : m_combo->currentText();
}

void AppSelect::setOnChanged(std::function<void(const std::optional<QString>&)> onChanged)
{
    m_options.onChanged = std::move(onChanged);
    m_combo->setEnabled(static_cast<bool>(m_options.onChanged));
}

bool AppSelect::validate()
{
    std::optional<QString> message;
    // The validator receives an empty string when nothing is chosen, so a required field can
    // simply test for that.
    if (m_options.validator)
        message = m_options.validator(value().value_or(QString()));
    m_decoration->setErrorText(message.value_or(QString()));
    return !message.has_value();
}

void AppSelect::attachTo(Form& form)
{
    QPointer<AppSelect> self(this);
    form.add([self] { return !self || self->validate(); });
}

void AppSelect::choose(int index)
{
    // Acts like the user's own pick: unlike `setValue` it lets the signal through, so `onChanged`
    // runs. A disabled select ignores it, and choosing the current index again reports nothing.
    if (m_combo->isEnabled())
        m_combo->setCurrentIndex(index);
}

// --- AppSearchField ----------------------------------------------------------------------

AppSearchField::AppSearchField(const QString& hint, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_line(new QLineEdit())
    , m_onChanged(std::move(onChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_line->setFont(appFont(13, QFont::Medium));
    m_line->setPlaceholderText(hint);
    m_line->setFrame(false);
    m_line->setObjectName(QStringLiteral("search-input"));
    m_line->setAccessibleName(hint.isEmpty() ? QStringLiteral("Ara") : hint);
    m_clear = new AppIconButton(Icon::close, QStringLiteral("Aramayı temizle"), [this] {
        // Clearing emits `textChanged`, so the owner hears of the empty text just as it would of
        // typing.
        m_line->clear();
        refreshClear();
    });
    m_clear->setObjectName(QStringLiteral("search-clear"));
    m_clear->setIconSize(16);
    m_clear->setFixedSize(28, 28);
    auto* decoration = new InputDecoration(m_line, this);
    decoration->setPrefixIcon(Icon::search);
    decoration->setSuffix(m_clear);
    // The height is set on the box, so the whole bordered area grows to 48 px on touch screens,
    // not only the line edit.
    decoration->box()->setFixedHeight(isTouchDensity() ? 48 : 36);
    column->addWidget(decoration);
    // Any change reaches the owner (typing, clearing, an assistive tool setting the value),
    // except the owner's own setText.
    connect(m_line, &QLineEdit::textChanged, this, [this](const QString& text) {
        refreshClear();
        if (!m_ownerSetting && m_onChanged)
            m_onChanged(text);
    });
    refreshClear();
}

QString AppSearchField::text() const
{
    return m_line->text();
}

void AppSearchField::setText(const QString& text)
{
    // The flag silences the owner's callback, while the clear button still follows the new text.
    const QScopedValueRollback<bool> owner(m_ownerSetting, true);
    m_line->setText(text);
    refreshClear();
}

void AppSearchField::refreshClear()
{
    m_clear->setVisible(!m_line->text().isEmpty());
}

// --- ChoiceChip --------------------------------------------------------------------------

ChoiceChip::ChoiceChip(Look look, const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_label(label)
    , m_selected(selected)
{
    // Painting uses `m_label`; the base class gets the same text so that anything reading the
    // button's `text()` agrees with what is drawn.
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reachable with the Tab key, but a click does not take the focus from the input the user is
    // typing in.
    setFocusPolicy(Qt::TabFocus);
}

void ChoiceChip::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void ChoiceChip::setCount(std::optional<QString> count, bool zero)
{
    // An unchanged count returns early, which spares a new layout when the owner sets the same
    // figures again. The count is text, so the caller says through `zero` whether it stands for
    // nothing.
    if (m_count == count && m_countZero == zero)
        return;
    m_count = std::move(count);
    m_countZero = zero;
    updateGeometry();
    update();
}

void ChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry(); // the selected label is bold
    update();
}

QFont ChoiceChip::labelFont() const
{
    const double size = m_look == Look::tab ? 12.5 : 13;
    return appFont(size, m_selected ? QFont::Bold : QFont::DemiBold);
}

QFont ChoiceChip::countFont() const
{
    return tabularFigures(appFont(12.5, QFont::Bold));
}

QColor ChoiceChip::labelColour() const
{
    if (m_look == Look::tab)
        return m_selected ? palette::brand : palette::muted;
    return m_selected ? palette::ink : palette::muted;
}

QColor ChoiceChip::countColour() const
{
    // Zero comes before selection: the count stays faint even on the selected chip.
    if (m_countZero)
        return palette::faint;
    return m_selected ? palette::brand : palette::ink;
}

QColor ChoiceChip::fillColour() const
{
    if (!m_selected)
        return Qt::transparent;
    return m_look == Look::tab ? palette::brandTint : palette::surface;
}

QSize ChoiceChip::sizeHint() const
{
    const int height = m_look == Look::tab ? (isTouchDensity() ? 48 : 32) : (isTouchDensity() ? 40 : 28);
    // A couple of pixels of slack so rounding never cuts a label that fits.
    int width = QFontMetrics(labelFont()).horizontalAdvance(m_label) + (m_look == Look::tab ? 24 : 28) + 2;
    // A 16 px icon and a gap of 6, the same 22 px that `paintEvent` reserves; change both
    // together.
    if (m_icon != Icon::none)
        width += 16 + 6;
    // For a tab without an icon, a 60 px label and a 16 px count give 60 + 24 + 2 + 6 + 16 = 108.
    if (m_count)
        width += 6 + QFontMetrics(countFont()).horizontalAdvance(*m_count);
    return {width, height};
}

QSize ChoiceChip::minimumSizeHint() const
{
    // A layout may squeeze a chip down to 24 px in width but not in height; `paintEvent` then
    // shortens the label.
    return {24, sizeHint().height()};
}

void ChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px outline falls on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = fillColour();
    // The hover tint is for chips that can still be chosen; the selected one keeps its own fill.
    if (!m_selected && underMouse() && isEnabled())
        fill = palette::withAlpha(palette::ink, 0.04);
    painter.setBrush(fill);
    painter.setPen(m_selected && m_look == Look::segment ? QPen(palette::hairline, 1) : Qt::NoPen);
    painter.drawRoundedRect(box, currentTheme().radius - 2, currentTheme().radius - 2);

    const QFontMetrics labelMetrics(labelFont());
    const int countWidth = m_count ? 6 + QFontMetrics(countFont()).horizontalAdvance(*m_count) : 0;
    const int iconWidth = m_icon != Icon::none ? 22 : 0;
    // Only the label gives way when room is short. A 100 px tab with an icon and a 16 px count
    // leaves 100 - 24 - 22 - 22 = 32 px for it, and never less than 0.
    const int available = std::max(0, width() - (m_look == Look::tab ? 24 : 20) - countWidth - iconWidth);
    const QString label = labelMetrics.elidedText(m_label, Qt::ElideRight, available);
    const int contentWidth = iconWidth + labelMetrics.horizontalAdvance(label) + countWidth;
    // Icon, label and count are centred as one group, measured with the shortened label: 60 px of
    // content in a 100 px chip starts at 20.
    int x = (width() - contentWidth) / 2;
    if (m_icon != Icon::none) {
        paintIcon(painter, m_icon, QRectF(x, (height() - 16) / 2.0, 16, 16), m_selected ? palette::brand : palette::muted);
        x += iconWidth;
    }
    painter.setFont(labelFont());
    painter.setPen(labelColour());
    painter.drawText(QRect(x, 0, labelMetrics.horizontalAdvance(label) + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelMetrics.horizontalAdvance(label);
    if (m_count) {
        painter.setFont(countFont());
        painter.setPen(countColour());
        painter.drawText(QRect(x + 6, 0, countWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, *m_count);
    }
}

// --- SegmentedToggle ---------------------------------------------------------------------

namespace {

// Keeps the scrolling view of a toggle's segments as wide as the segments ask.
class SegmentRowWidth final : public QObject {
public:
    // The scroll area is this filter's parent, so the filter lives as long as the view it adjusts.
    SegmentRowWidth(QScrollArea* scroll, QWidget* row)
        : QObject(scroll)
        , m_scroll(scroll)
        , m_row(row)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_row && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish || event->type() == QEvent::Show)) {
            const int wanted = m_row->sizeHint().width();
            // Sets the width only when it differs, so that handling a layout event does not set
            // off another one without need.
            if (m_scroll->maximumWidth() != wanted)
                m_scroll->setMaximumWidth(wanted);
        }
        return false;
    }

private:
    QScrollArea* m_scroll;
    QWidget* m_row;
};

} // namespace

SegmentedToggle::SegmentedToggle(std::vector<Segment> segments, QString value, std::function<void(const QString&)> onChanged, QString keyPrefix,
                                 bool expand, QWidget* parent)
    : QWidget(parent)
    , m_row(new QWidget(this))
    , m_keyPrefix(keyPrefix)
{
    const int height = isTouchDensity() ? 48 : 36;
    auto* row = new QHBoxLayout(m_row);
    // The margins complete the fixed height: segments of 40 or 28 px plus 4 above and below make
    // the 48 or 36 chosen above.
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    for (const Segment& segment : segments) {
        auto* chip = new ChoiceChip(ChoiceChip::Look::segment, segment.label, segment.value == value, m_row);
        chip->setObjectName(keyPrefix + segment.value);
        chip->setIcon(segment.icon);
        // Ignoring the chips' own widths lets the equal stretch factors divide the row into equal
        // parts, however long the labels are.
        if (expand)
            chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (onChanged) {
            const QString chosen = segment.value;
            connect(chip, &QAbstractButton::clicked, this, [onChanged, chosen] { onChanged(chosen); });
        }
        row->addWidget(chip, expand ? 1 : 0);
    }
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (expand) {
        outer->addWidget(m_row);
    } else {
        // Natural width; sideways scrolling when the space is too narrow.
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(m_row);
        // `QScrollArea::setWidget` turns the row's background fill on, so it has to be switched
        // off after that call; otherwise it would cover the rounded ground painted by
        // `paintEvent`.
        m_row->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        m_row->setAutoFillBackground(false);
        // As wide as the segments are: measured again whenever they lay out (their font and
        // icons are only final once polished), or the row would scroll inside room cut too short.
        scroll->setMaximumWidth(m_row->sizeHint().width());
        m_row->installEventFilter(new SegmentRowWidth(scroll, m_row));
        outer->addWidget(scroll);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    setFixedHeight(height);
}

ChoiceChip* SegmentedToggle::segment(const QString& value) const
{
    // Searches all levels, because in the scrolling form the chips sit below the scroll area's
    // viewport. An unknown value gives null.
    return findChild<ChoiceChip*>(m_keyPrefix + value);
}

void SegmentedToggle::setValue(const QString& value)
{
    // Visits each chip so that the old selection is cleared as the new one is set. A value that
    // matches no segment leaves none selected.
    for (auto* chip : m_row->findChildren<ChoiceChip*>(QString(), Qt::FindDirectChildrenOnly))
        chip->setSelected(chip->objectName() == m_keyPrefix + value);
}

void SegmentedToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::hairline, 1));
    painter.setBrush(palette::page);
    // The outline follows the segments and not the whole widget, within the widget's bounds: in a
    // width of 200, a row of 150 is framed at 150 and a scrolling row of 300 at 200.
    const QRect area = m_row->isVisible() ? QRect(QPoint(0, 0), QSize(std::min(width(), m_row->width()), height())) : rect();
    painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), currentTheme().radius, currentTheme().radius);
}

// --- FilterTabs --------------------------------------------------------------------------

namespace {

void setChipCount(ChoiceChip* chip, const QVariant& count)
{
    // An absent count removes the figure from the chip, which differs from a count of 0.
    if (!count.isValid() || count.isNull()) {
        chip->setCount(std::nullopt, false);
        return;
    }
    // Text is shown as it is and is not treated as zero; a number is formatted here. The number 0
    // is therefore faint, while the text "0" keeps the normal colour.
    const bool isText = count.typeId() == QMetaType::QString;
    const QString text = isText ? count.toString() : QString::number(count.toLongLong());
    chip->setCount(text, !isText && count.toLongLong() == 0);
}

} // namespace

FilterTabs::FilterTabs(std::vector<Tab> tabs, QString selected, std::function<void(const QString&)> onSelected, QString keyPrefix, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_keyPrefix(keyPrefix)
    , m_onSelected(std::move(onSelected))
{
    auto* row = new QWidget(m_scroll);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Has to exist before `setTabs`, which creates the chips through it.
    m_chips = std::make_unique<KeyedRows<ChoiceChip>>(layout);
    // The chips go in before the stretch, which then fills the end of the row and keeps them on
    // the left.
    setTabs(tabs, selected);
    layout->addStretch();
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(row);
    // Comes after `setWidget`, which switches the row's background fill on.
    row->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // The 48 or 32 is the height that `ChoiceChip::sizeHint` gives a tab; the two must stay in
    // step or the chips are cut.
    setFixedHeight((isTouchDensity() ? 48 : 32) + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here because destroying the `unique_ptr` needs the complete `KeyedRows` type, which this
// file includes.
FilterTabs::~FilterTabs() = default;

ChoiceChip* FilterTabs::tab(const QString& id) const
{
    return findChild<ChoiceChip*>(m_keyPrefix + id);
}

void FilterTabs::setSelected(const QString& id)
{
    // An id without a tab clears the selection, since each chip is compared with it.
    for (auto* chip : m_scroll->widget()->findChildren<ChoiceChip*>(QString(), Qt::FindDirectChildrenOnly))
        chip->setSelected(chip->objectName() == m_keyPrefix + id);
}

void FilterTabs::setCount(const QString& id, const QVariant& count)
{
    // A count for a tab that is not shown is ignored.
    if (auto* chip = tab(id))
        setChipCount(chip, count);
}

void FilterTabs::setTabs(const std::vector<Tab>& tabs, const QString& selected)
{
    // Tabs are matched by id. The factory makes a chip with its name, label and click handler;
    // count and selection are set in the update callback alone, so a chip's changing state is
    // handled in one place.
    m_chips->sync(
        tabs, [](const Tab& tab) { return tab.id; },
        [&](const Tab& tab) {
            auto* chip = new ChoiceChip(ChoiceChip::Look::tab, tab.label, false);
            chip->setObjectName(m_keyPrefix + tab.id);
            // Copied for the click handler, which outlives the caller's list of tabs.
            const QString id = tab.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] {
                // Read at the click and not captured, so the chips share the one callback held by
                // this widget.
                if (m_onSelected)
                    m_onSelected(id);
            });
            return chip;
        },
        [&](ChoiceChip& chip, const Tab& tab) {
            chip.setLabel(tab.label);
            setChipCount(&chip, tab.count);
            chip.setSelected(tab.id == selected);
        });
}

} // namespace ui
