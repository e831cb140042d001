#pragma once

#include <QAbstractButton>

#include <functional>

namespace ui {

/// An on/off switch: a rounded track with a knob, brand green when on. `onChanged` hears every
/// change of the value (a click, a key, or code setting the checked state), except `setShown`.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    ToggleSwitch(const QString& key, const QString& accessibleName, bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    /// Shows `value` without reporting a change (the model already holds it).
    void setShown(bool value);
    [[nodiscard]] QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> m_onChanged;
};

} // namespace ui
