/*
 * Reads the signed-in member from JSON; unlike a customer, it needs no id to succeed.
 */
#include "cloud/member.h"

namespace cloud {

RecordRead<Member> Member::fromJson(const Json& json)
{
    // The empty record keeps its empty raw object, so the read succeeds while loaded() stays
    // false.
    if (json.is_null())
        return RecordRead<Member>::ok(Member {});
    if (!json.is_object())
        return RecordRead<Member>::failed(QStringLiteral("not an object"));
    Member member;
    member.id = recordText(json, "id");
    member.fullName = recordText(json, "fullName");
    member.email = recordText(json, "email");
    member.role = recordText(json, "role");
    member.restaurantId = recordText(json, "restaurantId");
    member.centerId = recordText(json, "centerId");
    // A sent empty role stays set, so staffRoleOrOwner() returns it instead of "OWNER".
    if (const Json& role = core::field(json, "restaurantStaffRole"); role.is_string())
        member.restaurantStaffRole = recordText(json, "restaurantStaffRole");
    member.raw = json;
    return RecordRead<Member>::ok(std::move(member));
}

} // namespace cloud
