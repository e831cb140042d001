#include "features/ready/ready_destination.h"

#include "features/ready/ready_lines.h"
#include "pos/client/pos_store.h"
#include "features/ready/ready_list_screen.h"

namespace features {

ui::ShellDestinationEntry readyDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::ready;
    entry.icon = ui::ShellGlyph::ready;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new ReadyListScreen(*context.workspace); };
    entry.badge = [](const ui::DestinationContext& context) { return readyBadgeCount(context.posStore, context.userId); };
    entry.badgeTone = ui::StatusTone::success;
    // Newly ready lines become toasts for waiters; the badge follows the store.
    entry.attach = [](QWidget* shell, const ui::DestinationContext& context) { new ReadyToasts(shell, context.posStore, context.preferences); };
    return entry;
}

} // namespace features
