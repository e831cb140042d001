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

int ShellBadges::badgeOf(ShellDestination d) const
{
    const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(d);
    return entry && entry->badge ? entry->badge(m_inputs.context()) : 0;
}

QColor ShellBadges::badgeColour(ShellDestination d)
{
    const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(d);
    return ui::toneColours(entry ? entry->badgeTone : ui::StatusTone::danger).foreground;
}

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
        if (!ready())
            return;
        bool moved = false;
        for (const widgets::ShellDestinationEntry& entry : widgets::DestinationRegistry::instance().entries()) {
            if (!entry.badge || !m_inputs.can(entry.id))
                continue;
            const int count = badgeOf(entry.id);
            const auto it = m_shownStoreCounts.find(entry.id);
            moved = moved || it == m_shownStoreCounts.end() || it->second != count;
            m_shownStoreCounts[entry.id] = count;
        }
        if (moved)
            changed();
    });
}

} // namespace shell
