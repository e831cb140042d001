#pragma once

// Money on point-of-sale screens: the one-line amount label and the touch keypad that edits a
// kuruş amount (stepped by `domain::keypadPress`). The keypad keeps no value of its own: its owner
// stores what the change callback delivers and sets it back with `setValue`.

#include "ui/text.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace ui {
class AppButton;
}

namespace pos::kit {

class PosChoiceChip;

/// `formatKurus` of the amount with " TL" on one line (ellipsis when cut). Without a font of its
/// own: large is 18 px extra-bold, else 13 px bold, in the ink colour; red when negative when
/// asked.
class MoneyText final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool large = false;
        std::optional<QFont> font;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        bool redWhenNegative = false;
    };
    explicit MoneyText(qint64 kurus, Options options, QWidget* parent = nullptr);
    explicit MoneyText(qint64 kurus, QWidget* parent = nullptr);
    void setAmount(qint64 kurus);
    [[nodiscard]] qint64 amount() const { return m_kurus; }
    [[nodiscard]] QString text() const { return m_label->text(); }
    [[nodiscard]] QColor colour() const { return m_label->colour(); }
    [[nodiscard]] ui::ElidedLabel* label() const { return m_label; }

private:
    void refresh();
    ui::ElidedLabel* m_label;
    qint64 m_kurus;
    Options m_options;
};

/// The keypad: an optional display ("keypad-display"), optional preset chips
/// ("keypad-preset-<kuruş>", disabled above the largest value) and twelve keys "1".."9", "00",
/// "0", "⌫" ("keypad-<key>"; the backspace is announced as "Sil"). A press calls `onChanged`
/// only when `keypadPress` gives another value.
///
/// While it is shown and enabled it also takes the physical keyboard of its window (unless a
/// text field there has the focus, or the focus lies in another route): digits type as its keys
/// do; a comma (or the number pad's decimal key) closes the lira and the next two digits are
/// the kuruş ("12,5" gives 12,50 TL); Backspace takes back the last step; Enter calls `onEnter`,
/// also from a one-line text field beside it.
class PosKeypad final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        qint64 largest = 0;
        bool showDisplay = true;
        bool enabled = true;
        QList<qint64> presets;
        /// What Enter on the keyboard does (the owner's action); none leaves Enter to others.
        std::function<void()> onEnter;
    };
    PosKeypad(qint64 value, std::function<void(qint64)> onChanged, Options options, QWidget* parent = nullptr);
    void setValue(qint64 value);
    [[nodiscard]] qint64 value() const { return m_value; }
    void setKeypadEnabled(bool enabled);
    void setLargest(qint64 largest);
    /// Presses a key as a touch would ("0".."9", "00", "⌫", "C").
    void press(const QString& key);
    void setOnEnter(std::function<void()> onEnter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TypedKey { none, digit, comma, backspace, enter };
    struct Typed {
        TypedKey key = TypedKey::none;
        int digit = 0;
    };
    [[nodiscard]] static Typed typedOf(const QKeyEvent* event);
    void refresh();
    void step(const QString& key);
    void deliver(qint64 next);
    [[nodiscard]] bool takesKeysFor(const QObject* receiver, TypedKey key) const;
    void typeKey(TypedKey key, int digit);
    qint64 m_value;
    // Kuruş digits typed after a comma from the keyboard (-1: none typed, the lira are open),
    // valid only while the value is still the one that typing gave.
    int m_fractionDigits = -1;
    qint64 m_fractionValue = 0;
    std::function<void(qint64)> m_onChanged;
    Options m_options;
    MoneyText* m_display = nullptr;
    QList<QPair<qint64, PosChoiceChip*>> m_presetChips;
    QList<QWidget*> m_keys;
};

} // namespace pos::kit
