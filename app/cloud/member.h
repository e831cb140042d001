#pragma once

// The signed-in member as "/auth/me" gives it: who the session belongs to, read once where the
// answer arrives. The workspace checks it against the session before taking anything else.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>

namespace cloud {

struct Member {
    QString id;
    QString fullName;
    QString email;
    /// "RESTAURANT_STAFF" for a member of a restaurant; any other role is no member here.
    QString role;
    QString restaurantId;
    QString centerId;
    /// The member's staff role as the cloud sent it; nothing when it sent none, which the cloud
    /// means as the owner.
    std::optional<QString> restaurantStaffRole;
    /// The answer as the cloud sent it, keys this record does not name included: the member's
    /// rights and the readings that still take the cloud's JSON start from it.
    Json raw = Json::object();

    /// Whether a member was read: false before "/auth/me" answered.
    [[nodiscard]] bool loaded() const { return !raw.empty(); }
    /// The staff role, the owner's when none was sent.
    [[nodiscard]] QString staffRoleOrOwner() const { return restaurantStaffRole.value_or(QStringLiteral("OWNER")); }

    /// Null reads as no member (an empty record); any other value that is no object is none.
    /// Keys of the wrong type read as absent.
    [[nodiscard]] static RecordRead<Member> fromJson(const Json& json);
    bool operator==(const Member&) const = default;
};

} // namespace cloud
