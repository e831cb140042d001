#pragma once

// The desktop shell's pages and its two sides: who sees which page, where a user lands, the
// order of the rail and of the compact bottom bar, and the per-user memory of the chosen side.

#include "base/json_fwd.h"
#include "base/staff_access.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace domain {

/// The two halves of the shell; the name is also the stored text.
enum class ShellSide { salon, paket };

[[nodiscard]] QString sideName(ShellSide side);
/// "Salon", "Paket".
[[nodiscard]] QString sideLabel(ShellSide side);
/// "salon" and "paket" only; anything else is none.
[[nodiscard]] std::optional<ShellSide> parseShellSide(const QString& text);
[[nodiscard]] ShellSide otherSide(ShellSide side);

/// The sixteen pages, in their fixed order.
enum class ShellDestination {
    tables,
    ready,
    kitchen,
    cash,
    reports,
    stock,
    accounts,
    orders,
    courier,
    menu,
    customers,
    messages,
    statement,
    integrations,
    staff,
    settings,
};

/// The sixteen pages followed by those added with `addDestination`, in the order they were added.
[[nodiscard]] const std::vector<ShellDestination>& allDestinations();

/// What the rules above need of a page added beyond the sixteen: it is shown on its side's rail
/// (or on both when `side` is none) to those `visible` admits, after the built-in pages.
struct DestinationFacts {
    QString name;
    QString label;
    std::optional<ShellSide> side;
    std::function<bool(const core::StaffAccess&)> visible;
    /// A point-of-sale page (the hub's set-up banner above it, usable without the cloud).
    bool pos = false;
};
/// Adds a page after the built-in ones; its id is new and stays valid until it is removed.
[[nodiscard]] ShellDestination addDestination(DestinationFacts facts);
void removeDestination(ShellDestination d);
/// Whether `d` is one of the sixteen or an added page still present.
[[nodiscard]] bool knownDestination(ShellDestination d);
/// The value's name ("tables", "integrations").
[[nodiscard]] QString destinationName(ShellDestination d);
/// The Turkish label ("Masalar", "Kurye Çağır").
[[nodiscard]] QString destinationLabel(ShellDestination d);
/// The side a page belongs to; none for the pages offered on both sides.
[[nodiscard]] std::optional<ShellSide> destinationSide(ShellDestination d);
[[nodiscard]] bool isShared(ShellDestination d);
/// The point-of-sale pages (the accounts page lies on the salon side but is not one of them).
[[nodiscard]] bool isPos(ShellDestination d);
/// Pages replaced by a notice or a loading state while the restaurant is unavailable.
[[nodiscard]] bool needsCloud(ShellDestination d);
/// The old page number of the delivery pages and settings.
[[nodiscard]] std::optional<int> legacyIndex(ShellDestination d);
[[nodiscard]] std::optional<ShellDestination> fromLegacyIndex(int index);
/// "nav-" and the legacy index when there is one, else "nav-" and the name.
[[nodiscard]] QString navKey(ShellDestination d);

/// Whether `access` may see the page.
[[nodiscard]] bool visibleFor(ShellDestination d, const core::StaffAccess& access);
/// Whether the cash page offers shift and day-end actions.
[[nodiscard]] bool cashActionsAllowed(const core::StaffAccess& access);

using Destinations = std::vector<ShellDestination>;

[[nodiscard]] Destinations visibleDestinations(const core::StaffAccess& access);
[[nodiscard]] Destinations sideDestinations(const core::StaffAccess& access, ShellSide side);
[[nodiscard]] Destinations sharedDestinations(const core::StaffAccess& access);
/// The side's pages followed by the shared ones: the rail's order and the Ctrl+1…9 order.
[[nodiscard]] Destinations railDestinations(const core::StaffAccess& access, ShellSide side);
/// At most the first nine pages of a rail.
[[nodiscard]] Destinations shortcutDestinations(const Destinations& rail);
/// Of salon and paket, those that hold at least one visible page.
[[nodiscard]] std::vector<ShellSide> shellSidesOf(const core::StaffAccess& access);

[[nodiscard]] ShellDestination landingDestination(const core::StaffAccess& access, bool hasActiveTables);
[[nodiscard]] ShellDestination sideLandingDestination(const core::StaffAccess& access, ShellSide side, bool hasActiveTables);
/// The side shown: the stored one when the user has it, else the landing page's, else the
/// first the user has, else salon.
[[nodiscard]] ShellSide currentSide(const core::StaffAccess& access, std::optional<ShellSide> stored, bool hasActiveTables);
/// The page shown on `side`: the stored selection while the user may still see it and it fits
/// the side, else the side's landing page.
[[nodiscard]] ShellDestination selectedOn(const core::StaffAccess& access, ShellSide side, std::optional<ShellDestination> stored,
                                          bool hasActiveTables);

/// The remembered sides, user id → side text, oldest first. A damaged value reads as empty.
using StoredSides = std::vector<std::pair<QString, QString>>;
[[nodiscard]] StoredSides readSides(const QString& preference);
/// The preference text after `userId` chose `side`: that entry becomes the newest, and the
/// oldest entries go beyond twenty.
[[nodiscard]] QString rememberSide(const QString& preference, const QString& userId, ShellSide side);
/// The side stored for `userId`, when it is a side.
[[nodiscard]] std::optional<ShellSide> storedSideOf(const QString& preference, const QString& userId);
inline constexpr int kStoredSidesMax = 20;

/// Whether a point-of-sale configuration has an active table in an active area.
[[nodiscard]] bool posConfigHasActiveTables(const Json& config);

/// The bottom bar of the compact layout.
struct CompactNavigation {
    Destinations primary;
    Destinations more;
    [[nodiscard]] static CompactNavigation of(const core::StaffAccess& access, ShellSide side);
};
[[nodiscard]] Destinations compactPriority(core::RestaurantStaffRole role, ShellSide side);

} // namespace domain
