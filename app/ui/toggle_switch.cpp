/*
 * Draws a two-state switch by hand and forwards its toggles to a callback. Clicks, keys and
 * `setChecked` all end in the `toggled` signal, which calls `m_onChanged`; `setShown` changes the
 * same checked state with signals blocked, and painting reads only that state.
 */
#include "ui/toggle_switch.h"

#include "ui/theme.h"

#include <QPainter>

namespace ui {

ToggleSwitch::ToggleSwitch(const QString& key, const QString& accessibleName, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QAbstractButton(parent)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(key);
    setAccessibleName(accessibleName);
    setCheckable(true);
    // Set before the connection below, so the starting value is not reported as a change.
    setChecked(value);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_onChanged)
            m_onChanged(on);
    });
}

void ToggleSwitch::setShown(bool value)
{
    const QSignalBlocker block(this);
    setChecked(value);
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? palette::brand : palette::strongLine;
    if (!isEnabled())
        fill = palette::withAlpha(fill, 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 40 x 22 the track is 38 x 20 and the knob 16 wide, with x at 3 when off and 21 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(palette::surface);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace ui
