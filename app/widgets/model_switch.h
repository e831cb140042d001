#pragma once

// A switch (check box) that always shows its model's value: a click hands the wanted value to
// the owner and the box goes back to the model's value until the model itself changes.

#include <QCheckBox>

#include <functional>

namespace widgets {

class ModelSwitch final : public QCheckBox {
    Q_OBJECT
public:
    /// `accessibleName` is what screen readers announce; `key` the control key.
    ModelSwitch(const QString& key, const QString& accessibleName, std::function<void(bool)> onToggle, QWidget* parent = nullptr);

    /// Shows the model's value without calling the owner.
    void setValue(bool on);
    [[nodiscard]] bool value() const { return m_value; }
    void setOnToggle(std::function<void(bool)> onToggle) { m_onToggle = std::move(onToggle); }

protected:
    /// The whole box takes the click, not only the indicator.
    [[nodiscard]] bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    std::function<void(bool)> m_onToggle;
    bool m_value = false;
};

} // namespace widgets
