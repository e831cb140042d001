/*
 * Draws the print bridge switch and its status line from a controller that holds the real state. A
 * toggle by the user goes to the controller, whose changed signal leads back to refresh(), which
 * sets the card's visibility, switch, dot and text. The first show also asks the controller for a
 * fresh status.
 */
#include "features/hub_admin/print_bridge_card.h"

#include "base/async.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace features::hub_admin {

using pos::print_bridge::PrintBridgeController;
using pos::print_bridge::PrintBridgePhase;

// Maps the controller's phase to one tone, which colours both the dot and the text. A connected
// bridge turns to warning once its last job failed. When off, the tone depends on the hub: hosted
// with no bridge connected gives warning, while a missing status or a hub that is not hosted gives
// neutral.
core::StatusTone printBridgeTone(const PrintBridgeController& controller)
{
    using core::StatusTone;
    switch (controller.phase()) {
    case PrintBridgePhase::connected:
        return controller.lastJobError() ? StatusTone::warning : StatusTone::success;
    case PrintBridgePhase::retrying:
    case PrintBridgePhase::denied:
        return StatusTone::danger;
    case PrintBridgePhase::replaced:
    case PrintBridgePhase::connecting:
        return StatusTone::info;
    case PrintBridgePhase::off: {
        // Receipts of a hosted hub are not printing while no bridge is connected.
        const auto& status = controller.status();
        return status && status->hosted && !status->connected ? StatusTone::warning : StatusTone::neutral;
    }
    }
    // Covers a phase value outside the cases above, so the function returns a tone on every path.
    return StatusTone::neutral;
}

PrintBridgeCard::PrintBridgeCard(PrintBridgeController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = ui::plainLabel(QStringLiteral("Bu bilgisayar yazıcı köprüsü olsun"), ui::appFont(13, QFont::Bold), ui::palette::ink);
    title->setWordWrap(true);
    auto* subtitle = ui::plainLabel(QStringLiteral("Ana bilgisayarın fişleri bu bilgisayar üzerinden restorandaki yazıcılara gönderilir. "
                                                   "Uygulama açık kaldıkça çalışır."),
                                    ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    switchRow->addLayout(texts, 1);
    m_switch = new QCheckBox();
    m_switch->setObjectName(QStringLiteral("print-bridge-switch"));
    // The switch has no text of its own: a screen reader reads the title beside it.
    m_switch->setAccessibleName(title->text());
    switchRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    m_dot = new ui::ColourDot();
    m_status = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    m_status->setObjectName(QStringLiteral("print-bridge-status"));
    m_status->setWordWrap(true);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);

    m_card = new ui::SectionCard(body);
    m_card->setObjectName(QStringLiteral("print-bridge-card"));
    outer->addWidget(m_card);

    // Reacts to the user's toggles only, because refresh() blocks the switch's signals while it
    // sets the state. The controller pointer is guarded, so a toggle after its destruction does
    // nothing.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_controller)
            core::fireAndForget(m_controller->setEnabled(on), QStringLiteral("print bridge switch"));
    });
    // A card without a controller is allowed: it connects nothing, and refresh() keeps it hidden.
    if (controller)
        connect(controller, &PrintBridgeController::changed, this, &PrintBridgeCard::refresh);
    refresh();
}

// Tests the explicit hidden flag instead of isVisible(), which would also be false whenever the
// surrounding page is off screen.
bool PrintBridgeCard::cardVisible() const
{
    return !m_card->isHidden();
}

void PrintBridgeCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asks once per card, at the first show; a card that is never shown sends no status request of
    // its own.
    if (!m_asked && m_controller) {
        m_asked = true;
        core::fireAndForget(m_controller->refreshStatus(), QStringLiteral("print bridge status"));
    }
}

void PrintBridgeCard::refresh()
{
    const PrintBridgeController* controller = m_controller.data();
    // The status is tested before it is dereferenced, so an unanswered question hides the card.
    // With wanted false and hosted true the card still shows; with both false it hides.
    const bool shown = controller && !controller->forbidden() && controller->status()
                       && (controller->status()->wanted || controller->status()->hosted);
    m_card->setHidden(!shown);
    if (!controller)
        return;
    {
        // Without the blocker, copying the controller's state into the switch would emit toggled
        // and send the same value back as if the user had chosen it.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(controller->enabled());
    }
    const QColor colour = ui::toneColours(printBridgeTone(*controller)).foreground;
    m_dot->setColour(colour);
    m_status->setText(printBridgeStatusText(*controller));
    ui::setTextColour(m_status, colour);
}

} // namespace features::hub_admin
