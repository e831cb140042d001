#pragma once

// What the home status strip and the shell's frame read off the workspace: store lights of the
// marketplace connections, the courier light, the cloud status and the user's initials.

#include "base/json.h"
#include "base/staff_access.h"
#include "base/status_tone.h"
#include "cloud/courier_availability.h"
#include "cloud/marketplace_connection.h"

#include <QColor>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace domain {

/// The light's short code ("TGO", "YMS") and the provider's full name; other providers show
/// their wire text in both places.
[[nodiscard]] QString providerShortCode(const QString& provider);
[[nodiscard]] QString providerFullName(const QString& provider);

/// Active and not closed (a missing "storeOpen" counts as open).
[[nodiscard]] bool marketplaceLightOn(const cloud::MarketplaceConnection& connection);
/// The short code, with the store name when another connection has the same provider.
[[nodiscard]] QString marketplaceLightLabel(const cloud::MarketplaceConnection& connection,
                                            const std::vector<cloud::MarketplaceConnection>& connections);
/// The full name, with the store name when another connection has the same provider.
[[nodiscard]] QString marketplaceMessageLabel(const cloud::MarketplaceConnection& connection,
                                              const std::vector<cloud::MarketplaceConnection>& connections);

namespace lightColours {
inline const QColor on {0x12, 0x7A, 0x45};
inline const QColor off {0xB4, 0x2E, 0x2E};
inline const QColor amber {0xE0, 0xA1, 0x00};
inline const QColor grey {0x8A, 0x98, 0x93};
} // namespace lightColours

/// Grey until an availability is known and for tones other than green, yellow and red.
[[nodiscard]] QColor courierStatusColor(const std::optional<cloud::CourierAvailability>& availability);
/// "En yakın kurye ~N dk" for finite minutes (at least 1), else none.
[[nodiscard]] std::optional<QString> nearestCourierLine(const std::optional<cloud::CourierAvailability>& availability);

struct CloudStatus {
    QString label;
    core::StatusTone tone = core::StatusTone::success;
    QString detail;
};
[[nodiscard]] CloudStatus cloudConnectionStatus(bool online, bool loading, bool live, const core::StaffAccess& access);

/// Up to two initials, Turkish upper-cased; "R" for a blank name.
[[nodiscard]] QString initials(const QString& name);

/// The settings hub's user line: name and e-mail, then the role unless owner; "—" when empty.
[[nodiscard]] QString userLine(const Json& me, core::RestaurantStaffRole role);
/// The settings hub's shortcut summary.
[[nodiscard]] QString shortcutHint();

} // namespace domain
