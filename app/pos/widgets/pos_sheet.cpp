/*
 * Opens point-of-sale sheets as modal routes and supplies the parts they are built from: a frame
 * with a scrolling body, a length-limited text field and a quantity stepper. showPosSheet suspends
 * on the route's result, and closePosSheet finds that route from a widget inside the sheet and
 * closes it with a value. The field corrects its own text before reporting it, whereas the stepper
 * only proposes a new value and waits for its owner to set it.
 */
#include "pos/widgets/pos_sheet.h"

#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/figures.h"
#include "ui/keyboard_scroll.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace pos::kit {

using ui::AppIconButton;
using ui::Icon;

QCoro::Task<std::optional<QVariant>> showPosSheet(QWidget* context, std::function<QWidget*()> builder)
{
    // Without a builder the sheet opens around an empty widget.
    QWidget* content = builder ? builder() : new QWidget();
    ui::RouteOptions options;
    options.kind = ui::RouteKind::sheet;
    options.name = QStringLiteral("pos-sheet");
    options.barrierDismissible = true;
    options.sheetMaxWidth = kPosSheetMaxWidth;
    // The content is rescoped because the sheet is a route of its own, where lookups of the store
    // or connection would not otherwise pass through the opener. The coroutine itself reads
    // context only here, before it suspends.
    ui::Route* route = ui::openModal(context, rescopePos(context, content), std::move(options));
    co_return co_await route->result();
}

void closePosSheet(const QWidget* content, std::optional<QVariant> value)
{
    // Outside a route this does nothing, so a sheet's content can call it even when it is embedded
    // elsewhere.
    if (ui::Route* route = ui::enclosingRoute(content))
        route->close(std::move(value));
}

// ----- PosSheetFrame -----------------------------------------------------------------------

PosSheetFrame::PosSheetFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* footer, const QString& key, QWidget* parent)
    : QWidget(parent)
{
    if (!key.isEmpty())
        setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 8, 8);
    headerRow->setSpacing(8);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_title = new ui::WrappedText(title, 2, header);
    m_title->setFont(ui::appFont(ui::TextStyle::titleLarge));
    m_title->setFont(ui::appFont(18, QFont::Bold));
    m_title->setColour(ui::palette::ink);
    titles->addWidget(m_title);
    m_subtitle = new ui::WrappedText(subtitle, 2, header);
    m_subtitle->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    m_subtitle->setColour(ui::palette::muted);
    // Hidden when empty, so that it leaves no blank line or spacing under the title; setSubtitle
    // keeps the same rule.
    m_subtitle->setVisible(!subtitle.isEmpty());
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    // The close button passes no value of its own, so a caller has to handle an empty result as
    // well as a choice.
    m_close = new AppIconButton(
        Icon::close, QStringLiteral("Kapat"), [this] { closePosSheet(this); }, header);
    m_close->setObjectName(QStringLiteral("sheet-close"));
    m_close->setAccessibleName(QStringLiteral("Kapat"));
    m_close->setMinimumSize(48, 48);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(header);

    m_scroll = new ui::KeyboardSafeScroll(body, QMargins(20, 4, 20, 16), 208, this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The only stretching row: the header and footer keep their height and stay in view while the
    // body takes what is left and scrolls.
    column->addWidget(m_scroll, 1);

    // The hairline belongs to the footer, so a sheet without one ends with the body.
    if (footer) {
        auto* rule = new QFrame(this);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ui::css(ui::palette::hairline)));
        column->addWidget(rule);
        auto* footerBox = new QWidget(this);
        auto* footerLayout = new QVBoxLayout(footerBox);
        footerLayout->setContentsMargins(20, 12, 20, 16);
        footer->setParent(footerBox);
        footerLayout->addWidget(footer);
        column->addWidget(footerBox);
    }
}

void PosSheetFrame::setTitle(const QString& title)
{
    m_title->setText(title);
}

void PosSheetFrame::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QWidget* sheetLabel(const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 14, 0, 6);
    auto* label = ui::plainLabel(text, ui::appFont(12.5, QFont::DemiBold), ui::palette::muted, box);
    layout->addWidget(label);
    return box;
}

// ----- PosTextField ------------------------------------------------------------------------

QString utf16Cut(const QString& text, int greatest)
{
    // The limit counts UTF-16 units, not visible characters. With a limit of 5, four letters and
    // an emoji are 6 units; the cut at 5 would split the emoji's surrogate pair, so it moves back
    // to 4 and only the letters stay. A negative limit gives an empty text.
    if (text.size() <= greatest)
        return text;
    qsizetype cut = std::max(0, greatest);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

PosTextField::PosTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    ui::AppTextField::Options field;
    field.label = m_options.label;
    field.hint = m_options.hint;
    field.optional = m_options.optional;
    field.autofocus = m_options.autofocus;
    // A line count of zero or less is treated as one.
    field.maxLines = std::max(1, m_options.lines);
    field.minLines = 1;
    field.fieldKey = m_options.key;
    // Cut before the editor exists, so an overlong initial value is never shown, not even briefly.
    field.initialValue = utf16Cut(m_options.initialValue, m_options.greatest);
    m_field = new ui::AppTextField(field, this);
    column->addWidget(m_field);
    m_counter = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(ui::TextStyle::bodySmall)), ui::palette::muted, this);
    m_counter->setAlignment(Qt::AlignRight);
    if (!m_options.key.isEmpty())
        m_counter->setObjectName(m_options.key + QStringLiteral("-counter"));
    column->addWidget(m_counter);
    // Only the counter is drawn here: the owner is still building itself around this field and
    // hears of the text from the first edit on.
    enforce();
    // The field has either a single-line or a multi-line editor, and both report through the same
    // slot.
    if (QLineEdit* line = m_field->lineEdit())
        connect(line, &QLineEdit::textChanged, this, &PosTextField::edited);
    if (QPlainTextEdit* multi = m_field->textEdit())
        connect(multi, &QPlainTextEdit::textChanged, this, &PosTextField::edited);
}

QString PosTextField::text() const
{
    return m_field->text();
}

void PosTextField::setText(const QString& text)
{
    // A changed text reaches the owner through the editor's change signal, once.
    m_field->setText(utf16Cut(text, m_options.greatest));
    // Keeps the limit and the counter right without depending on a change signal from the editor.
    // This direct call does not notify the owner.
    enforce();
}

void PosTextField::edited()
{
    // When enforce rewrites the editor, its change signal arrives here again, nested in the first
    // call. Ignoring it means that pasting 12 characters with a limit of 10 reports once, with the
    // 10 that were kept.
    if (m_enforcing)
        return;
    const QString kept = enforce();
    if (m_options.onChanged) {
        // A copy is run because the callback may delete this field, and the stored function with
        // it.
        auto changed = m_options.onChanged;
        changed(kept);
    }
}

// Brings the editor and counter in line with the limit and returns the text that was kept. It does
// not call onChanged, so the constructor and setText can use it freely.
QString PosTextField::enforce()
{
    m_enforcing = true;
    const QString current = m_field->text();
    const QString kept = utf16Cut(current, m_options.greatest);
    // Rewritten only when something was cut, because replacing the whole text moves the cursor and
    // discards the undo history.
    if (kept != current) {
        if (QLineEdit* line = m_field->lineEdit()) {
            line->setText(kept);
            line->setCursorPosition(int(kept.size()));
        } else if (QPlainTextEdit* multi = m_field->textEdit()) {
            multi->setPlainText(kept);
            // setPlainText puts the cursor back at the start, so it is moved to the end for typing
            // to go on there.
            QTextCursor cursor = multi->textCursor();
            cursor.movePosition(QTextCursor::End);
            multi->setTextCursor(cursor);
        }
    }
    // Counted in the same UTF-16 units as the limit, so an emoji made of a surrogate pair adds 2.
    m_counter->setText(QString::number(kept.size()) + QLatin1Char('/') + QString::number(m_options.greatest));
    m_enforcing = false;
    return kept;
}

// ----- QuantityStepper ---------------------------------------------------------------------

QuantityStepper::QuantityStepper(qint64 value, qint64 least, qint64 greatest, std::function<void(qint64)> onChanged, const QString& keyPrefix,
                                 ValueText valueText, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_least(least)
    , m_greatest(greatest)
    , m_onChanged(std::move(onChanged))
    , m_valueText(std::move(valueText))
{
    if (!keyPrefix.isEmpty())
        setObjectName(keyPrefix);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The buttons keep one action each; only whether they are enabled follows the value.
    const auto step = [this](qint64 delta) {
        // The step leaves m_value alone: at 3 with a range of 1 to 5, plus calls onChanged(4) and
        // the label stays at 3 until the owner calls setValue(4). An owner that refuses the change
        // simply does not call it.
        const qint64 target = m_value + delta;
        if (target < m_least || target > m_greatest || !m_onChanged)
            return;
        // Copied first, since the callback may delete the stepper while it runs.
        auto changed = m_onChanged;
        changed(target);
    };
    m_minus = new AppIconButton(
        Icon::remove, QStringLiteral("Azalt"), [step] { step(-1); }, this);
    m_minus->setObjectName(keyPrefix + QStringLiteral("-minus"));
    m_minus->setAccessibleName(QStringLiteral("Azalt"));
    m_minus->setMinimumSize(44, 44);
    row->addWidget(m_minus);
    m_label = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(16, QFont::Bold)), ui::palette::ink, this);
    m_label->setObjectName(keyPrefix + QStringLiteral("-value"));
    m_label->setAlignment(Qt::AlignCenter);
    // The minimum width, together with equal-width digits, keeps the plus button in place while
    // short values change.
    m_label->setMinimumWidth(64);
    row->addWidget(m_label);
    m_plus = new AppIconButton(
        Icon::add, QStringLiteral("Artır"), [step] { step(1); }, this);
    m_plus->setObjectName(keyPrefix + QStringLiteral("-plus"));
    m_plus->setAccessibleName(QStringLiteral("Artır"));
    m_plus->setMinimumSize(44, 44);
    row->addWidget(m_plus);
    row->addStretch();
    refresh();
}

void QuantityStepper::setValue(qint64 value)
{
    // Taken as given, neither clamped to the range nor reported through onChanged, so an owner can
    // call this from its own change callback without a loop.
    m_value = value;
    refresh();
}

void QuantityStepper::setRange(qint64 least, qint64 greatest)
{
    m_least = least;
    m_greatest = greatest;
    // A new range can enable or disable the buttons although the value stays the same.
    refresh();
}

QString QuantityStepper::shownText() const
{
    if (m_valueText) {
        // The formatter may decline a value by returning nothing, and then the plain number is
        // shown.
        if (std::optional<QString> text = m_valueText(m_value))
            return *text;
    }
    return QString::number(m_value);
}

void QuantityStepper::refresh()
{
    m_label->setText(shownText());
    m_label->setAccessibleName(shownText());
    // Only the target is tested, as in the step itself. At 1 in a range of 1 to 5, minus would
    // reach 0 and is disabled while plus stays enabled; a value of 6 can still step down to 5.
    // Without a callback both are disabled.
    const auto allowed = [this](qint64 target) { return target >= m_least && target <= m_greatest && m_onChanged; };
    m_minus->setEnabled(allowed(m_value - 1));
    m_plus->setEnabled(allowed(m_value + 1));
}

} // namespace pos::kit
