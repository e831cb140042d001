#pragma once

// The kit's buttons: `AppButton` with its tones and sizes, and the square `AppIconButton`.

#include "ui/icons.h"

#include <QAbstractButton>
#include <QPushButton>

#include <functional>

class QHBoxLayout;
class QSpacerItem;

namespace ui {

class ElidedLabel;
class KeyHint;
class VelmoraLoader;

/// What a button's action means, which decides its look.
enum class ButtonTone { primary, secondary, ghost, danger, dangerGhost };
enum class ButtonSize { small, normal, large };

/// A labelled button. Without `onPressed`, or while `loading`, it is disabled.
/// Its children (label, icons, busy mark, key chip) are made once, when first needed, and kept:
/// a setter updates only what it changes, so focus, hover and the accessible tree survive.
class AppButton final : public QPushButton {
    Q_OBJECT
public:
    explicit AppButton(const QString& label, std::function<void()> onPressed = {}, ButtonTone tone = ButtonTone::primary, QWidget* parent = nullptr);
    ~AppButton() override;

    [[nodiscard]] QString label() const { return m_labelText; }
    void setLabel(const QString& label);
    void setOnPressed(std::function<void()> onPressed);
    [[nodiscard]] bool hasOnPressed() const { return static_cast<bool>(m_onPressed); }
    [[nodiscard]] ButtonTone tone() const { return m_tone; }
    void setTone(ButtonTone tone);
    [[nodiscard]] ButtonSize buttonSize() const { return m_size; }
    void setButtonSize(ButtonSize size);
    void setLeadingIcon(Icon icon);
    void setTrailingIcon(Icon icon);
    /// The shortcut text (made by `shortcutLabel`); gives the tooltip "label (shortcut)".
    void setShortcutText(const QString& shortcut);
    [[nodiscard]] QString shortcutText() const { return m_shortcut; }
    void setShowShortcut(bool show);
    void setFullWidth(bool fullWidth);
    void setLoading(bool loading);
    [[nodiscard]] bool isLoading() const { return m_loading; }
    void setCompact(bool compact);

    /// The busy mark while loading (else null) and the key chip when shown (else null).
    /// Both are kept (hidden) once made, so the pointers stay the same across toggles.
    [[nodiscard]] VelmoraLoader* loader() const { return m_loading ? m_loader : nullptr; }
    [[nodiscard]] KeyHint* keyHint() const { return m_keyHintShown ? m_keyHint : nullptr; }
    [[nodiscard]] Icon leadingIcon() const { return m_icon; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    /// Foreground colour of a tone (label and icons).
    [[nodiscard]] static QColor foregroundOf(ButtonTone tone, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Each applies one aspect of the fields to the kept children.
    void applyEnabled();
    void applyColours();
    void applyMetrics();
    void applyLeading();
    void applyTrailing();
    void applyKeyHint();
    void applyFullWidth();
    void applyToolTip();
    void relayout();
    [[nodiscard]] bool filled() const;
    [[nodiscard]] int sidePadding() const;

    QString m_labelText;
    std::function<void()> m_onPressed;
    ButtonTone m_tone;
    ButtonSize m_size = ButtonSize::normal;
    Icon m_icon = Icon::none;
    Icon m_trailingIcon = Icon::none;
    QString m_shortcut;
    bool m_showShortcut = false;
    bool m_fullWidth = false;
    bool m_loading = false;
    bool m_compact = false;
    bool m_keyHintShown = false;

    QHBoxLayout* m_row;
    // Fixed items of the row: [start] loader|icon [leadGap] label [trailGap] trailing [keyGap] key [end]
    QSpacerItem* m_start;
    QSpacerItem* m_leadGap;
    QSpacerItem* m_trailGap;
    QSpacerItem* m_keyGap;
    QSpacerItem* m_end;
    ElidedLabel* m_label;
    IconView* m_iconView = nullptr;
    IconView* m_trailingView = nullptr;
    VelmoraLoader* m_loader = nullptr;
    KeyHint* m_keyHint = nullptr;
};

/// A square 32 × 32 icon button; disabled without `onPressed`; brand-tinted when `selected`.
class AppIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppIconButton(Icon icon, const QString& tooltip, std::function<void()> onPressed = {}, QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    /// Another icon and its tooltip (which is also the accessible name), for a button whose
    /// action changes with the state it shows.
    void setKitIcon(Icon icon, const QString& tooltip);
    void setIconColour(const QColor& colour);
    void setIconSize(int size);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] Icon kitIcon() const { return m_icon; }
    /// The colour the icon is drawn in now.
    [[nodiscard]] QColor shownIconColour() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    std::function<void()> m_onPressed;
    QColor m_colour;
    int m_iconSize = 18;
    bool m_selected = false;
};

} // namespace ui
