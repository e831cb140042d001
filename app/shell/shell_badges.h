#pragma once

// The counts on the shell's entries: a destination's badge as its feature counts it, the badge's
// colour, and the delivery side's waiting count (pending orders, unseen alerts, unread messages).
// The frame, the side switch and the palette ask the same numbers; one class answers them so they
// never disagree, and it alone knows which point-of-sale store changes move a count.

#include "domain/shell_destinations.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <map>

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace widgets {
struct DestinationContext;
} // namespace widgets

namespace shell {

class ShellBadges final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        /// What a destination counts its badge from (the workspace, the store, the user).
        std::function<widgets::DestinationContext()> context;
        /// Whether the user may open a destination now.
        std::function<bool(domain::ShellDestination)> can;
        /// The delivery alerts' orders not yet seen.
        std::function<int()> unseenOrders;
    };
    explicit ShellBadges(Inputs inputs, QObject* parent = nullptr);

    [[nodiscard]] int badgeOf(domain::ShellDestination d) const;
    [[nodiscard]] QColor badgeColour(domain::ShellDestination d) const;
    /// The delivery side's count on the side switch.
    [[nodiscard]] int paketCount() const;

    /// Calls `changed` when a change of `store` moves the badge of a destination the user may
    /// open; `ready` says whether the counts may be read now (a frame shown, no build under way).
    void followStore(pos::client::PosStore* store, std::function<bool()> ready, std::function<void()> changed);

private:
    Inputs m_inputs;
    // What the store's badges showed last: the count and the colour of each.
    std::map<domain::ShellDestination, std::pair<int, QRgb>> m_shownStoreBadges;
};

} // namespace shell
