#pragma once

// The print bridge card of the printers settings: the switch that makes this computer the
// hub's print bridge and a one-line status in the colour of its tone. Shows nothing while the
// hub refuses the question, has not answered it, or neither wants nor hosts a bridge.

#include "base/status_tone.h"
#include "pos/print_bridge/print_bridge_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace ui {
class ColourDot;
}

namespace pos::kit {
class SettingsSwitch;
}

namespace features::hub_admin {

/// The tone of the status line.
[[nodiscard]] core::StatusTone printBridgeTone(const pos::print_bridge::PrintBridgeController& controller);

class PrintBridgeCard final : public QWidget {
    Q_OBJECT
public:
    explicit PrintBridgeCard(pos::print_bridge::PrintBridgeController* controller, QWidget* parent = nullptr);

    [[nodiscard]] pos::print_bridge::PrintBridgeController* controller() const { return m_controller; }
    /// Whether the card is shown (false: the widget is an empty placeholder).
    [[nodiscard]] bool cardVisible() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<pos::print_bridge::PrintBridgeController> m_controller;
    QWidget* m_card = nullptr;
    pos::kit::SettingsSwitch* m_switch = nullptr;
    ui::ColourDot* m_dot = nullptr;
    QLabel* m_status = nullptr;
    bool m_asked = false;
};

} // namespace features::hub_admin
