/*
 * Checks what is typed into the staff form, decides who may change whom, and picks the roles the
 * form offers. The field checks do not call one another: each returns the message to show, or
 * nullopt when it accepts its input. No state is kept between calls.
 */
#include "domain/staff/staff_rules.h"

#include "domain/registration/registration.h"

#include <algorithm>

namespace domain {

std::optional<QString> staffNameError(const QString& name)
{
    const qsizetype length = name.trimmed().size();
    if (length < 2)
        return QStringLiteral("Ad soyad en az 2 karakter olmalı.");
    if (length > 120)
        return QStringLiteral("Ad soyad en fazla 120 karakter olabilir.");
    return std::nullopt;
}

std::optional<QString> staffEmailError(const QString& email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("E-posta adresini yazın.");
    if (trimmed.size() > 254 || !matchesEmailPattern(trimmed))
        return QStringLiteral("Geçerli bir e-posta girin.");
    return std::nullopt;
}

std::optional<QString> staffPasswordError(const QString& password, const QString& repeat, bool adding)
{
    // Two blank fields while editing mean that no new password was entered. Text in the repeat
    // field alone still runs the checks, so the empty password then fails the minimum of 8.
    if (!adding && password.isEmpty() && repeat.isEmpty())
        return std::nullopt;
    if (password.size() < 8)
        return QStringLiteral("Parola en az 8 karakter olmalı.");
    if (password.size() > 128)
        return QStringLiteral("Parola en fazla 128 karakter olabilir.");
    return std::nullopt;
}

std::optional<QString> staffRepeatError(const QString& password, const QString& repeat, bool adding)
{
    if (!adding && password.isEmpty() && repeat.isEmpty())
        return std::nullopt;
    if (repeat != password)
        return QStringLiteral("Parolalar aynı değil.");
    return std::nullopt;
}

std::optional<QString> staffRemovalReasonError(const QString& reason)
{
    if (reason.trimmed().size() < 3)
        return QStringLiteral("Nedeni en az 3 karakterle yazın.");
    return std::nullopt;
}

bool roleTakesStations(core::RestaurantStaffRole role)
{
    return role == core::RestaurantStaffRole::kitchen;
}

std::optional<QString> staffStationsProblem(core::RestaurantStaffRole role, int offeredStations, int chosenStations)
{
    if (!roleTakesStations(role))
        return std::nullopt;
    // With no stations on offer, a kitchen member passes with none chosen.
    if (offeredStations > 0 && chosenStations == 0)
        return staffText::kitchenNeedsStation;
    // 8 passes and 9 is refused. The message spells out the 8, so it must change together with
    // kMaxKitchenStations.
    if (chosenStations > kMaxKitchenStations)
        return staffText::tooManyStations;
    return std::nullopt;
}

bool canManageStaffMember(core::RestaurantStaffRole memberRole, bool self, bool archived,
                          const std::vector<core::RestaurantStaffRole>& manageableRoles)
{
    // These exclusions come before the list, so an owner stays locked even if manageableRoles
    // contains the owner role.
    if (memberRole == core::RestaurantStaffRole::owner || self || archived)
        return false;
    return std::find(manageableRoles.begin(), manageableRoles.end(), memberRole) != manageableRoles.end();
}

QString staffReadOnlyReason(core::RestaurantStaffRole memberRole, bool self)
{
    // Owner is tested before self, so owners looking at their own record get the owner text.
    if (memberRole == core::RestaurantStaffRole::owner)
        return staffText::ownerReadOnly;
    if (self)
        return staffText::selfReadOnly;
    return staffText::ownerOnly;
}

std::vector<core::RestaurantStaffRole> staffFormRoles(const std::vector<core::RestaurantStaffRole>& manageableRoles,
                                                      std::optional<core::RestaurantStaffRole> editedRole)
{
    std::vector<core::RestaurantStaffRole> roles = manageableRoles;
    // Keeps the member's present role selectable: manageable {kitchen} with an edited owner gives
    // {owner, kitchen}.
    if (editedRole && std::find(roles.begin(), roles.end(), *editedRole) == roles.end())
        roles.insert(roles.begin(), *editedRole);
    return roles;
}

} // namespace domain
