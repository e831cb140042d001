#pragma once

// The sound preference of point-of-sale screens that play the notification sound themselves
// (the kitchen display's new tickets, the waiters' ready toasts).

namespace core {
class Preferences;
}

namespace pos::kit {

/// The boolean "notification.sound"; when absent the older boolean "order.sound"; on when both
/// are absent or there is no preferences store. Read at the moment of playing.
[[nodiscard]] bool posSoundOn(const core::Preferences* preferences);

} // namespace pos::kit
