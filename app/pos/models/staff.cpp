/*
 * Translates staff roles, permissions and staff records between their wire form and the program's
 * types. Reading goes through field tables with a role converter chosen per record. The create and
 * update bodies are written by hand instead, through one shared helper, because some of their keys
 * depend on the role or on what was filled in.
 */
#include "pos/models/staff.h"

#include "pos/models/wire_fields.h"

namespace pos {

RestaurantStaffRole staffRoleFromWire(const Json& value)
{
    // The type is tested before the text is taken, so null, numbers and objects all end as
    // `unknown`.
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
    // Unlike a role, an unrecognised permission has no fallback value: the caller gets nothing and
    // must decide what to do with it.
    for (RestaurantPermission permission : core::allRestaurantPermissions()) {
        if (core::wireText(permission) == text)
            return permission;
    }
    return std::nullopt;
}

namespace {

// Members made before roles existed come without one (or with null): they are owners.
RestaurantStaffRole memberRoleFromWire(const Json& value)
{
    // Only null means owner. A misspelled role or a number goes on to staffRoleFromWire and
    // becomes `unknown`, so bad data does not grant ownership.
    return value.is_null() ? RestaurantStaffRole::owner : staffRoleFromWire(value);
}

// Uses the plain role reader, so a null role is `unknown` here but `owner` in the member table
// below.
constexpr auto kStaffNameFields = wireFields<PosStaffName>(
    wireField("userId", &PosStaffName::userId), wireField("fullName", &PosStaffName::fullName),
    wireField("restaurantStaffRole", &PosStaffName::restaurantStaffRole, staffRoleFromWire, staffRoleJson));

constexpr auto kStaffInvitationFields = wireFields<RestaurantStaffInvitation>(wireField("sentAt", &RestaurantStaffInvitation::sentAt),
                                                                              wireField("expiresAt", &RestaurantStaffInvitation::expiresAt));

constexpr auto kStaffMemberFields = wireFields<RestaurantStaffMember>(
    wireField("id", &RestaurantStaffMember::id), wireField("email", &RestaurantStaffMember::email),
    wireField("fullName", &RestaurantStaffMember::fullName),
    wireField("restaurantStaffRole", &RestaurantStaffMember::restaurantStaffRole, memberRoleFromWire, staffRoleJson),
    wireField("kitchenStationIds", &RestaurantStaffMember::kitchenStationIds), wireField("status", &RestaurantStaffMember::status),
    wireField("updatedAt", &RestaurantStaffMember::updatedAt));

} // namespace

PosStaffName PosStaffName::fromJson(const Json& json)
{
    return kStaffNameFields.read(json);
}

Json PosStaffName::toJson() const
{
    return kStaffNameFields.write(*this);
}

RestaurantStaffInvitation RestaurantStaffInvitation::fromJson(const Json& json)
{
    return kStaffInvitationFields.read(json);
}

Json RestaurantStaffInvitation::toJson() const
{
    return kStaffInvitationFields.write(*this);
}

RestaurantStaffMember RestaurantStaffMember::fromJson(const Json& json)
{
    return kStaffMemberFields.read(json);
}

namespace {

// Hand-written: the bodies send the form's texts cleaned up (the name trimmed, the address trimmed
// and lower-cased) and the kitchen stations for the kitchen role only.
void writeStaffFields(Json& json, const QString& fullName, const QString& email, RestaurantStaffRole role,
                      const std::optional<QStringList>& kitchenStationIds, const std::optional<QString>& password)
{
    put(json, "fullName", jsTrim(fullName));
    // Unicode default lower-casing, not the Turkish one: an address is not Turkish text.
    put(json, "email", jsTrim(email).toLower());
    putJson(json, "restaurantStaffRole", staffRoleJson(role));
    // A kitchen member with an empty list still sends the key with an empty array; with no list
    // the key is left out. For other roles a filled list is ignored.
    if (role == RestaurantStaffRole::kitchen && kitchenStationIds)
        put(json, "kitchenStationIds", *kitchenStationIds);
    // Sent exactly as given, without the trimming that the name and address get, since blanks may
    // belong to a password.
    if (password)
        put(json, "password", *password);
}

} // namespace

Json CreateRestaurantStaffInput::toJson() const
{
    // At most five keys: name, address and role are certain, stations and password depend on the
    // input.
    Json json = newObject(5);
    writeStaffFields(json, fullName, email, restaurantStaffRole, kitchenStationIds, password);
    return json;
}

Json UpdateRestaurantStaffInput::toJson() const
{
    // The same five at most, plus status and expectedUpdatedAt, which are both written in every
    // update.
    Json json = newObject(7);
    writeStaffFields(json, fullName, email, restaurantStaffRole, kitchenStationIds, password);
    put(json, "status", status);
    put(json, "expectedUpdatedAt", expectedUpdatedAt);
    return json;
}

} // namespace pos
