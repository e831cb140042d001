#include "widgets/model_switch.h"

#include <QSignalBlocker>

namespace widgets {

ModelSwitch::ModelSwitch(const QString& key, const QString& accessibleName, std::function<void(bool)> onToggle, QWidget* parent)
    : QCheckBox(parent)
    , m_onToggle(std::move(onToggle))
{
    setObjectName(key);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QCheckBox::clicked, this, [this](bool wanted) {
        // The box shows the model; the owner decides whether the model changes.
        {
            const QSignalBlocker block(this);
            setChecked(m_value);
        }
        // A copy: the owner may replace this switch while it handles the change.
        const auto callback = m_onToggle;
        if (callback)
            callback(wanted);
    });
}

void ModelSwitch::setValue(bool on)
{
    m_value = on;
    const QSignalBlocker block(this);
    setChecked(on);
}

} // namespace widgets
