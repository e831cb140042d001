#pragma once

// Keyboard shortcut activators, the text of a shortcut, its key-cap chip and the shortcut help.

#include <QCoro/QCoroTask>

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;

namespace ui {

/// A trigger key with the modifiers that must be held (each exactly when asked for). Left and
/// right variants of a modifier count alike; Num Lock does not matter; a key of the numeric
/// keypad is not the same key as its twin of the main block.
struct Activator {
    int key = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    bool keypad = false;

    [[nodiscard]] bool matches(const QKeyEvent& event) const;
    bool operator==(const Activator&) const = default;
};

/// Control + `key`, no other modifier.
[[nodiscard]] Activator primaryShortcut(int key);

/// One bound action of a shortcut map.
struct ShortcutBinding {
    Activator activator;
    std::function<void()> action;
};

/// Control + the digits 1 to 9 of the main row for the indexes 0 .. count − 1 (at most nine);
/// each action calls `onIndex` with its index.
[[nodiscard]] std::vector<ShortcutBinding> navigationShortcuts(int count, std::function<void(int)> onIndex);

/// Runs the first binding whose activator matches; answers whether one did.
bool dispatchShortcut(const std::vector<ShortcutBinding>& bindings, const QKeyEvent& event);

/// "Ctrl+" followed by the key's text, for hints and tooltips.
[[nodiscard]] QString shortcutLabel(const QString& key);

/// A key-cap chip showing a shortcut's text: grey on light grey, or white on translucent white
/// when drawn on a dark background.
class KeyHint final : public QWidget {
    Q_OBJECT
public:
    explicit KeyHint(const QString& label, bool onDark = false, QWidget* parent = nullptr);

    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString& label);
    [[nodiscard]] bool onDark() const { return m_onDark; }
    void setOnDark(bool onDark);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_onDark;
};

/// Shows the shortcut help dialog over the window of `context` and completes when it closes.
/// With `sides`, the lines of the side keys (F1, F2, Ctrl+Tab) are listed too.
QCoro::Task<> showShortcutHelp(QWidget* context, bool sides = false);

} // namespace ui
