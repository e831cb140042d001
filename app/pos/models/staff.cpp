#include "pos/models/staff.h"

namespace pos {

RestaurantStaffRole staffRoleFromWire(const Json& value)
{
    if (!value.is_string())
        return RestaurantStaffRole::unknown;
    return core::restaurantStaffRoleFromWire(textOf(value));
}

Json staffRoleJson(RestaurantStaffRole role)
{
    return toJsonText(core::wireText(role));
}

std::optional<RestaurantPermission> permissionFromWire(const QString& text)
{
    for (RestaurantPermission permission : core::allRestaurantPermissions()) {
        if (core::wireText(permission) == text)
            return permission;
    }
    return std::nullopt;
}

PosStaffName PosStaffName::fromJson(const Json& json)
{
    return {readText(json, "userId"), readText(json, "fullName"), staffRoleFromWire(at(json, "restaurantStaffRole"))};
}

Json PosStaffName::toJson() const
{
    Json json = Json::object();
    put(json, "userId", userId);
    put(json, "fullName", fullName);
    putJson(json, "restaurantStaffRole", staffRoleJson(restaurantStaffRole));
    return json;
}

RestaurantStaffInvitation RestaurantStaffInvitation::fromJson(const Json& json)
{
    return {readText(json, "sentAt"), readText(json, "expiresAt")};
}

Json RestaurantStaffInvitation::toJson() const
{
    Json json = Json::object();
    put(json, "sentAt", sentAt);
    put(json, "expiresAt", expiresAt);
    return json;
}

RestaurantStaffMember RestaurantStaffMember::fromJson(const Json& json)
{
    RestaurantStaffMember m;
    m.id = readText(json, "id");
    m.email = readText(json, "email");
    m.fullName = readText(json, "fullName");
    const Json& role = at(json, "restaurantStaffRole");
    m.restaurantStaffRole = role.is_null() ? RestaurantStaffRole::owner : staffRoleFromWire(role);
    m.kitchenStationIds = readStrings(json, "kitchenStationIds");
    m.status = readEnum<RestaurantStaffStatus>(json, "status");
    m.updatedAt = readText(json, "updatedAt");
    return m;
}

namespace {

void writeStaffFields(Json& json, const QString& fullName, const QString& email, RestaurantStaffRole role,
                      const std::optional<QStringList>& kitchenStationIds, const std::optional<QString>& password)
{
    put(json, "fullName", jsTrim(fullName));
    // Unicode default lower-casing, not the Turkish one: an address is not Turkish text.
    put(json, "email", jsTrim(email).toLower());
    putJson(json, "restaurantStaffRole", staffRoleJson(role));
    if (role == RestaurantStaffRole::kitchen && kitchenStationIds)
        put(json, "kitchenStationIds", *kitchenStationIds);
    if (password)
        put(json, "password", *password);
}

} // namespace

Json CreateRestaurantStaffInput::toJson() const
{
    Json json = Json::object();
    writeStaffFields(json, fullName, email, restaurantStaffRole, kitchenStationIds, password);
    return json;
}

Json UpdateRestaurantStaffInput::toJson() const
{
    Json json = Json::object();
    writeStaffFields(json, fullName, email, restaurantStaffRole, kitchenStationIds, password);
    put(json, "status", status);
    put(json, "expectedUpdatedAt", expectedUpdatedAt);
    return json;
}

} // namespace pos
