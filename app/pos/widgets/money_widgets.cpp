#include "pos/widgets/money_widgets.h"

#include "base/money.h"
#include "domain/pos/keypad.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pos {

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
    m_label->setFont(m_options.font.value_or(m_options.large ? ui::appFont(18, QFont::ExtraBold) : ui::appFont(13, QFont::Bold)));
    m_label->setAlignment(m_options.alignment);
    refresh();
}

MoneyText::MoneyText(qint64 kurus, QWidget* parent)
    : MoneyText(kurus, Options{}, parent)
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

} // namespace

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
        m_display = new MoneyText(m_value, MoneyText::Options{true, ui::appFont(24, QFont::ExtraBold), Qt::AlignRight | Qt::AlignVCenter, false}, box);
        m_display->setObjectName(QStringLiteral("keypad-display"));
        boxLayout->addWidget(m_display);
        column->addWidget(box);
    }
    if (!m_options.presets.isEmpty()) {
        auto* presets = new QWidget(this);
        auto* flow = new FlowLayout(presets, 8);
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
    const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                           QStringLiteral("9"), QStringLiteral("00"), QStringLiteral("0"), core::kKeypadBackspace};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        QWidget* button = nullptr;
        if (key == core::kKeypadBackspace) {
            auto* back = new ui::AppButton(QString(), [this, key] { press(key); }, ui::ButtonTone::secondary, this);
            back->setLeadingIcon(ui::Icon::backspace);
            back->setAccessibleName(QStringLiteral("Sil"));
            back->setToolTip(QStringLiteral("Sil"));
            button = back;
        } else {
            auto* digit = new ui::AppButton(key, [this, key] { press(key); }, ui::ButtonTone::secondary, this);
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

void PosKeypad::press(const QString& key)
{
    if (!m_options.enabled)
        return;
    const qint64 next = core::keypadPress(m_value, key, m_options.largest);
    if (next != m_value && m_onChanged) {
        auto changed = m_onChanged;
        changed(next);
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

} // namespace pos
