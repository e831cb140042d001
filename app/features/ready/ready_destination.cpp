/*
 * Describes the ready page to the shell as a set of callbacks, so page, badge and toasts are
 * created from the context the shell passes in.
 */
#include "features/ready/ready_destination.h"

#include "features/ready/ready_lines.h"
#include "pos/client/pos_store.h"
#include "features/ready/ready_list_screen.h"

namespace features::ready {

widgets::ShellDestinationEntry readyDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::ready;
    entry.icon = widgets::ShellGlyph::ready;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new ReadyListScreen(*context.workspace); };
    // Counts the waiter's own lines only, while the page may list other waiters' lines too, so the
    // two numbers can differ.
    entry.badge = [](const widgets::DestinationContext& context) { return readyBadgeCount(context.posStore, context.userId); };
    entry.badgeTone = ui::StatusTone::success;
    // Newly ready lines become toasts for waiters; the badge follows the store.
    entry.attach = [](QWidget* shell, const widgets::DestinationContext& context) { new ReadyToasts(shell, context.posStore, context.preferences); };
    return entry;
}

} // namespace features::ready
