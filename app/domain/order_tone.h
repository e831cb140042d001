#pragma once

// The status tone of an order and the clock time of an instant, shared by every order view and
// the alert cards.

#include "base/json_fwd.h"
#include "base/status_tone.h"

#include <QDateTime>
#include <QString>

namespace domain {

/// Returning: warning; cancelled: danger; delivered: success; awaiting a marketplace decision:
/// warning; on the way: neutral; ready for pickup: success; otherwise info.
[[nodiscard]] core::StatusTone orderTone(const Json& order, const QDateTime& now);
[[nodiscard]] core::StatusTone orderTone(const Json& order);

/// "HH:mm" in Istanbul time; "—" when the value is no instant.
[[nodiscard]] QString clockLabel(const Json& instant);
/// The same for an instant's text.
[[nodiscard]] QString clockLabel(const QString& instant);

} // namespace domain
