#pragma once

// Money on point-of-sale screens: the one-line amount label and the touch keypad that edits a
// kuruş amount (stepped by `core::keypadPress`). The keypad keeps no value of its own: its owner
// stores what the change callback delivers and sets it back with `setValue`.

#include "ui/text.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {
class AppButton;
}

namespace pos {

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
class PosKeypad final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        qint64 largest = 0;
        bool showDisplay = true;
        bool enabled = true;
        QList<qint64> presets;
    };
    PosKeypad(qint64 value, std::function<void(qint64)> onChanged, Options options, QWidget* parent = nullptr);
    void setValue(qint64 value);
    [[nodiscard]] qint64 value() const { return m_value; }
    void setKeypadEnabled(bool enabled);
    void setLargest(qint64 largest);
    /// Presses a key as a touch would ("0".."9", "00", "⌫", "C").
    void press(const QString& key);

private:
    void refresh();
    qint64 m_value;
    std::function<void(qint64)> m_onChanged;
    Options m_options;
    MoneyText* m_display = nullptr;
    QList<QPair<qint64, PosChoiceChip*>> m_presetChips;
    QList<QWidget*> m_keys;
};

} // namespace pos
