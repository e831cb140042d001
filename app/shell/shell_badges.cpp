/*
 * Computes badge counts and colours from the destination registry at the time of each call. Only
 * followStore remembers anything: the count and colour last seen for each destination, used to
 * tell whether a store change is worth reporting.
 */
#include "shell/shell_badges.h"

#include "cloud/workspace.h"
#include "pos/client/pos_store.h"
#include "ui/status.h"
#include "widgets/shell_destination.h"

#include <algorithm>

namespace shell {

using domain::ShellDestination;
using D = domain::ShellDestination;

ShellBadges::ShellBadges(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
}

// A destination that is not registered, or has no badge function, counts as 0.
int ShellBadges::badgeOf(ShellDestination d) const
{
    const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(d);
    return entry && entry->badge ? entry->badge(m_inputs.context()) : 0;
}

QColor ShellBadges::badgeColour(ShellDestination d) const
{
    const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(d);
    if (!entry)
        return ui::toneColours(ui::StatusTone::danger).foreground;
    // A tone computed from the context takes precedence over the entry's fixed tone.
    return ui::toneColours(entry->badgeToneOf ? entry->badgeToneOf(m_inputs.context()) : entry->badgeTone).foreground;
}

// Unread items count only for a user who may open messages. With an orders badge of 3, 2 unseen
// orders, 4 unread messages and 1 announcement the result is 10. The unread part is capped at
// 1000000 before the cast, which keeps it within int.
int ShellBadges::paketCount() const
{
    int count = badgeOf(D::orders) + m_inputs.unseenOrders();
    if (m_inputs.can(D::messages)) {
        const cloud::Workspace& workspace = *m_inputs.context().workspace;
        count += static_cast<int>(std::min<qint64>(workspace.unreadMessages() + workspace.unreadAnnouncements(), 1000000));
    }
    return count;
}

void ShellBadges::followStore(pos::client::PosStore* store, std::function<bool()> ready, std::function<void()> changed)
{
    if (!store)
        return;
    connect(store, &pos::client::PosStore::changed, this, [this, ready = std::move(ready), changed = std::move(changed)] {
        // Nothing is recorded while not ready, so a badge that moved meanwhile is still found
        // different at the next store change.
        if (!ready())
            return;
        bool moved = false;
        for (const widgets::ShellDestinationEntry& entry : widgets::DestinationRegistry::instance().entries()) {
            if (!entry.badge || !m_inputs.can(entry.id))
                continue;
            const std::pair<int, QRgb> shown {badgeOf(entry.id), badgeColour(entry.id).rgba()};
            const auto it = m_shownStoreBadges.find(entry.id);
            // Compared before the new value is stored; a destination seen for the first time
            // counts as moved, as does a change of colour alone.
            moved = moved || it == m_shownStoreBadges.end() || it->second != shown;
            m_shownStoreBadges[entry.id] = shown;
        }
        if (moved)
            changed();
    });
}

} // namespace shell
