#pragma once

// The rules of the staff form and of the staff list that need no screen: the field checks of
// the add and edit form, the kitchen-station limits, the removal reason, and who may change
// whom.

#include "base/staff_access.h"

#include <QString>

#include <optional>
#include <vector>

namespace domain {

/// Most kitchen stations one kitchen member may be given.
inline constexpr int kMaxKitchenStations = 8;

namespace staffText {
inline const QString noRole = QStringLiteral("Bir rol seçin.");
inline const QString kitchenNeedsStation = QStringLiteral("Mutfak personeli için en az bir istasyon seçin.");
inline const QString tooManyStations = QStringLiteral("En fazla 8 istasyon seçilebilir.");
inline const QString ownerReadOnly = QStringLiteral("Sahip hesabı buradan değiştirilemez.");
inline const QString selfReadOnly = QStringLiteral("Kendi hesabınızı buradan değiştiremezsiniz.");
inline const QString ownerOnly = QStringLiteral("Bu kişiyi yalnız restoran sahibi değiştirebilir.");
} // namespace staffText

/// Trimmed length 2 to 120.
[[nodiscard]] std::optional<QString> staffNameError(const QString& name);
/// Present, at most 254 characters after trimming, and of the sign-up's e-mail pattern.
[[nodiscard]] std::optional<QString> staffEmailError(const QString& email);
/// Checked when adding, or when either password field holds text: 8 to 128 characters as typed.
[[nodiscard]] std::optional<QString> staffPasswordError(const QString& password, const QString& repeat, bool adding);
/// Checked like the password: the repetition equals it.
[[nodiscard]] std::optional<QString> staffRepeatError(const QString& password, const QString& repeat, bool adding);
/// A trimmed reason of at least 3 characters.
[[nodiscard]] std::optional<QString> staffRemovalReasonError(const QString& reason);

/// Whether a role is given kitchen stations (and so limited in their number): the kitchen role.
[[nodiscard]] bool roleTakesStations(core::RestaurantStaffRole role);
/// The banner text for the chosen stations of a member of `role`: a kitchen member needs one
/// when stations exist, and no member of a role with stations gets more than eight. Roles
/// without stations are never refused for stations they do not carry.
[[nodiscard]] std::optional<QString> staffStationsProblem(core::RestaurantStaffRole role, int offeredStations, int chosenStations);

/// Whether the acting member may change a member: never an owner, never one's own record,
/// never a removed member; else only members of a role in `manageableRoles`.
[[nodiscard]] bool canManageStaffMember(core::RestaurantStaffRole memberRole, bool self, bool archived,
                                        const std::vector<core::RestaurantStaffRole>& manageableRoles);
/// Why a member cannot be changed here (the lock's tooltip).
[[nodiscard]] QString staffReadOnlyReason(core::RestaurantStaffRole memberRole, bool self);
/// The roles offered in the form: the manageable roles; when editing, with the member's own
/// role first when the list lacks it.
[[nodiscard]] std::vector<core::RestaurantStaffRole> staffFormRoles(const std::vector<core::RestaurantStaffRole>& manageableRoles,
                                                                    std::optional<core::RestaurantStaffRole> editedRole);

} // namespace domain
