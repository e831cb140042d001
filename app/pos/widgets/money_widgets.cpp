#include "pos/widgets/money_widgets.h"

#include "base/money.h"
#include "domain/pos/keypad.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/figures.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace pos::kit {

// ----- MoneyText ---------------------------------------------------------------------------

MoneyText::MoneyText(qint64 kurus, Options options, QWidget* parent)
    : QWidget(parent)
    , m_label(new ui::ElidedLabel(QString(), this))
    , m_kurus(kurus)
    , m_options(std::move(options))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setFont(ui::tabularFigures(m_options.font.value_or(m_options.large ? ui::appFont(18, QFont::ExtraBold) : ui::appFont(13, QFont::Bold))));
    m_label->setAlignment(m_options.alignment);
    refresh();
}

MoneyText::MoneyText(qint64 kurus, QWidget* parent)
    : MoneyText(kurus, Options {}, parent)
{
}

void MoneyText::setAmount(qint64 kurus)
{
    if (kurus == m_kurus)
        return;
    m_kurus = kurus;
    refresh();
}

void MoneyText::refresh()
{
    const QString text = core::formatKurus(m_kurus);
    m_label->setText(text);
    setAccessibleName(text);
    m_label->setColour(m_options.redWhenNegative && m_kurus < 0 ? ui::palette::danger : ui::palette::ink);
}

// ----- PosKeypad ---------------------------------------------------------------------------

namespace {

constexpr int kKeyHeight = 56;

bool isTextInput(const QWidget* widget)
{
    return widget && (widget->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QAbstractSpinBox*>(widget));
}

/// The innermost dialog or sheet that holds `widget` (through any pages within it), or null.
const ui::Route* modalRouteOf(const QWidget* widget)
{
    for (ui::Route* route = ui::enclosingRoute(widget); route; route = route->view() ? ui::enclosingRoute(route->view()->parentWidget()) : nullptr) {
        if (route->kind() != ui::RouteKind::page)
            return route;
    }
    return nullptr;
}

} // namespace

PosKeypad::Typed PosKeypad::typedOf(const QKeyEvent* event)
{
    // Shortcuts (with Ctrl, Alt or Meta) are not typing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {TypedKey::digit, key - Qt::Key_0};
    // The number pad's decimal key reads as a comma on some layouts and a period on others; a
    // period elsewhere is a thousands dot in Turkish and types nothing.
    if (key == Qt::Key_Comma || (key == Qt::Key_Period && (event->modifiers() & Qt::KeypadModifier)))
        return {TypedKey::comma, 0};
    if (key == Qt::Key_Backspace)
        return {TypedKey::backspace, 0};
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return {TypedKey::enter, 0};
    // Layouts whose digits lie on shifted or other keys still type the digit's text.
    const QString text = event->text();
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9')
        return {TypedKey::digit, text[0].unicode() - u'0'};
    if (text == QLatin1String(","))
        return {TypedKey::comma, 0};
    return {};
}

PosKeypad::PosKeypad(qint64 value, std::function<void(qint64)> onChanged, Options options, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
    , m_options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_options.showDisplay) {
        auto* box = new QWidget(this);
        box->setFixedHeight(56);
        box->setObjectName(QStringLiteral("keypad-display-box"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#keypad-display-box { background: %1; border: 1px solid %2; border-radius: %3px; }")
                               .arg(ui::css(ui::palette::hover), ui::css(ui::palette::hairline))
                               .arg(ui::currentTheme().radius));
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(12, 0, 12, 0);
        m_display = new MoneyText(m_value, MoneyText::Options {true, ui::appFont(24, QFont::ExtraBold), Qt::AlignRight | Qt::AlignVCenter, false},
                                  box);
        m_display->setObjectName(QStringLiteral("keypad-display"));
        boxLayout->addWidget(m_display);
        column->addWidget(box);
    }
    if (!m_options.presets.isEmpty()) {
        auto* presets = new QWidget(this);
        auto* flow = new ui::FlowLayout(presets, 8, 8, ui::FlowLayout::SizeHint::widestItem);
        for (qint64 preset : m_options.presets) {
            auto* chip = new PosChoiceChip(core::formatKurus(preset), false, {}, presets);
            chip->setObjectName(QStringLiteral("keypad-preset-") + QString::number(preset));
            flow->addWidget(chip);
            m_presetChips.append({preset, chip});
        }
        column->addWidget(presets);
    }
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    const QStringList keys {QStringLiteral("1"), QStringLiteral("2"),  QStringLiteral("3"), QStringLiteral("4"),
                            QStringLiteral("5"), QStringLiteral("6"),  QStringLiteral("7"), QStringLiteral("8"),
                            QStringLiteral("9"), QStringLiteral("00"), QStringLiteral("0"), domain::kKeypadBackspace};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        QWidget* button = nullptr;
        if (key == domain::kKeypadBackspace) {
            auto* back = new ui::AppButton(
                QString(), [this, key] { press(key); }, ui::ButtonTone::secondary, this);
            back->setLeadingIcon(ui::Icon::backspace);
            back->setAccessibleName(QStringLiteral("Sil"));
            back->setToolTip(QStringLiteral("Sil"));
            button = back;
        } else {
            auto* digit = new ui::AppButton(
                key, [this, key] { press(key); }, ui::ButtonTone::secondary, this);
            digit->setFont(ui::appFont(18, QFont::Bold));
            digit->setAccessibleName(key);
            button = digit;
        }
        button->setObjectName(QStringLiteral("keypad-") + key);
        button->setMinimumHeight(kKeyHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(button, i / 3, i % 3);
        m_keys.append(button);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    refresh();
    // The keyboard's keys go first to the focused control, which may be any control of the
    // screen (or the dialog's backdrop): the keypad looks at them on their way there.
    qApp->installEventFilter(this);
}

void PosKeypad::setValue(qint64 value)
{
    m_value = value;
    if (m_display)
        m_display->setAmount(value);
}

void PosKeypad::setKeypadEnabled(bool enabled)
{
    m_options.enabled = enabled;
    refresh();
}

void PosKeypad::setLargest(qint64 largest)
{
    m_options.largest = largest;
    refresh();
}

void PosKeypad::setOnEnter(std::function<void()> onEnter)
{
    m_options.onEnter = std::move(onEnter);
}

void PosKeypad::press(const QString& key)
{
    m_fractionDigits = -1;
    step(key);
}

void PosKeypad::step(const QString& key)
{
    if (!m_options.enabled)
        return;
    deliver(domain::keypadPress(m_value, key, m_options.largest));
}

void PosKeypad::deliver(qint64 next)
{
    if (next != m_value && m_onChanged) {
        auto changed = m_onChanged;
        changed(next);
    }
}

bool PosKeypad::takesKeysFor(const QObject* receiver, TypedKey key) const
{
    if (!m_options.enabled || !isVisible() || !isEnabled())
        return false;
    const auto* target = qobject_cast<const QWidget*>(receiver);
    if (!target || target->window() != window())
        return false;
    // A text field keeps what is typed into it; Enter in a one-line field (a reason beside the
    // amount) is the form's Enter all the same.
    for (const QWidget* typing : {static_cast<const QWidget*>(QApplication::focusWidget()), target}) {
        if (isTextInput(typing) && !(key == TypedKey::enter && qobject_cast<const QLineEdit*>(typing)))
            return false;
    }
    if (target == window() || target == this || isAncestorOf(target))
        return true;
    // Not from a dialog or sheet the keypad is not in (one opened above it); from anywhere on
    // the pages (a navigation control keeps the focus beside a pushed page; beneath the keypad's
    // own dialog nothing can be reached while it is open).
    const ui::Route* typedIn = modalRouteOf(target);
    return !typedIn || typedIn == modalRouteOf(this);
}

bool PosKeypad::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // A key reaches the focused control (the window when nothing has the focus) and, ignored
    // there, climbs to its parents: it is judged where it was typed, never on its way up.
    const auto* target = qobject_cast<const QWidget*>(watched);
    if (!target)
        return false;
    const QWidget* typedAt = target->window()->focusWidget() ? target->window()->focusWidget() : target->window();
    if (target != typedAt)
        return false;
    const Typed typed = typedOf(static_cast<QKeyEvent*>(event));
    if (typed.key == TypedKey::none || (typed.key == TypedKey::enter && !m_options.onEnter) || !takesKeysFor(watched, typed.key))
        return false;
    // Claimed before any shortcut of the window can take the key, then typed when it arrives.
    event->accept();
    if (type == QEvent::KeyPress)
        typeKey(typed.key, typed.digit);
    return true;
}

void PosKeypad::typeKey(TypedKey key, int digit)
{
    if (m_fractionDigits >= 0 && m_value != m_fractionValue)
        m_fractionDigits = -1;
    switch (key) {
    case TypedKey::none:
        return;
    case TypedKey::enter: {
        auto enter = m_options.onEnter;
        if (enter)
            enter();
        return;
    }
    case TypedKey::digit: {
        if (m_fractionDigits < 0) {
            step(QString::number(digit));
            return;
        }
        if (m_fractionDigits >= 2)
            return;
        const qint64 next = m_value + digit * (m_fractionDigits == 0 ? 10 : 1);
        if (next > m_options.largest)
            return;
        ++m_fractionDigits;
        m_fractionValue = next;
        deliver(next);
        return;
    }
    case TypedKey::comma: {
        if (m_fractionDigits >= 0)
            return;
        const qint64 next = domain::keypadPress(m_value, QStringLiteral("00"), m_options.largest);
        if (next == m_value && m_value != 0)
            return; // the lira would pass the largest value
        m_fractionDigits = 0;
        m_fractionValue = next;
        deliver(next);
        return;
    }
    case TypedKey::backspace: {
        if (m_fractionDigits < 0) {
            step(domain::kKeypadBackspace);
            return;
        }
        qint64 next = m_value;
        if (m_fractionDigits == 0) {
            next = m_value / 100;
            m_fractionDigits = -1;
        } else {
            next = m_fractionDigits == 2 ? m_value / 10 * 10 : m_value / 100 * 100;
            --m_fractionDigits;
            m_fractionValue = next;
        }
        deliver(next);
        return;
    }
    }
}

void PosKeypad::refresh()
{
    for (QWidget* key : m_keys)
        key->setEnabled(m_options.enabled);
    for (const auto& [preset, chip] : m_presetChips) {
        const bool allowed = m_options.enabled && preset <= m_options.largest;
        const qint64 amount = preset;
        chip->setOnTap(allowed ? std::function<void()>([this, amount] {
            if (m_onChanged) {
                auto changed = m_onChanged;
                changed(amount);
            }
        })
                               : std::function<void()>());
    }
}

} // namespace pos::kit
