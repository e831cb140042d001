#pragma once

// The hub and the devices paired with it as the hub and the cloud report them: who the hub is,
// who this device's user is, the device list, the cloud's view of hubs and sync health, and
// pairing tickets.

#include "base/json_fwd.h"
#include "base/staff_access.h"
#include "pos/models/staff.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pos {

enum class PosHubState { unregistered, ready, noMasterData, superseded, unknown };
enum class PosHubStatus { active, superseded, revoked, unknown };
enum class PosHubKind { lan, hosted };
enum class PosNetworkProfile { publicNetwork, privateNetwork, domain, unknown };
enum class PosDevicePlatform { windows, macos, android, ios, web, unknown };

template <>
struct WireEnumTable<PosHubState> {
    static constexpr std::string_view typeName = "PosHubState";
    static constexpr PosHubState fallback = PosHubState::unknown;
    static constexpr std::array<WireEnumEntry<PosHubState>, 5> entries {{
        {PosHubState::unregistered, "unregistered", "UNREGISTERED"},
        {PosHubState::ready, "ready", "READY"},
        {PosHubState::noMasterData, "noMasterData", "NO_MASTER_DATA"},
        {PosHubState::superseded, "superseded", "SUPERSEDED"},
        {PosHubState::unknown, "unknown", ""},
    }};
};

template <>
struct WireEnumTable<PosHubStatus> {
    static constexpr std::string_view typeName = "PosHubStatus";
    static constexpr PosHubStatus fallback = PosHubStatus::unknown;
    static constexpr std::array<WireEnumEntry<PosHubStatus>, 4> entries {{
        {PosHubStatus::active, "active", "ACTIVE"},
        {PosHubStatus::superseded, "superseded", "SUPERSEDED"},
        {PosHubStatus::revoked, "revoked", "REVOKED"},
        {PosHubStatus::unknown, "unknown", ""},
    }};
};

/// Where the hub runs. There is no unknown value: anything unrecognised is a LAN hub.
template <>
struct WireEnumTable<PosHubKind> {
    static constexpr std::string_view typeName = "PosHubKind";
    static constexpr PosHubKind fallback = PosHubKind::lan;
    static constexpr std::array<WireEnumEntry<PosHubKind>, 2> entries {{
        {PosHubKind::lan, "lan", "LAN"},
        {PosHubKind::hosted, "hosted", "HOSTED"},
    }};
};

// `public` and `private` are C++ keywords, hence the longer value names.
template <>
struct WireEnumTable<PosNetworkProfile> {
    static constexpr std::string_view typeName = "PosNetworkProfile";
    static constexpr PosNetworkProfile fallback = PosNetworkProfile::unknown;
    static constexpr std::array<WireEnumEntry<PosNetworkProfile>, 4> entries {{
        {PosNetworkProfile::publicNetwork, "public", "PUBLIC"},
        {PosNetworkProfile::privateNetwork, "private", "PRIVATE"},
        {PosNetworkProfile::domain, "domain", "DOMAIN"},
        {PosNetworkProfile::unknown, "unknown", "UNKNOWN"},
    }};
};

template <>
struct WireEnumTable<PosDevicePlatform> {
    static constexpr std::string_view typeName = "PosDevicePlatform";
    static constexpr PosDevicePlatform fallback = PosDevicePlatform::unknown;
    static constexpr std::array<WireEnumEntry<PosDevicePlatform>, 6> entries {{
        {PosDevicePlatform::windows, "windows", "windows"},
        {PosDevicePlatform::macos, "macos", "macos"},
        {PosDevicePlatform::android, "android", "android"},
        {PosDevicePlatform::ios, "ios", "ios"},
        {PosDevicePlatform::web, "web", "web"},
        {PosDevicePlatform::unknown, "unknown", ""},
    }};
};

/// The hub's answer about itself.
struct PosHubInfo {
    std::optional<QString> hubKey;
    std::optional<qint64> hubEpoch;
    PosHubState state = PosHubState::unknown;
    QString version;
    QString serverTime;
    bool cloudOnline = false;
    qint64 port = 7480;
    std::optional<QString> hostName; // written only when present

    static PosHubInfo fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosHubInfo&, const PosHubInfo&) = default;
};

/// The user behind this device's pairing.
struct PosHubMe {
    QString userId;
    QString fullName;
    RestaurantStaffRole restaurantStaffRole = RestaurantStaffRole::unknown;
    QStringList kitchenStationIds;
    QStringList permissions; // the names as received
    core::RestaurantPermissions permissionSet; // the known ones among them
    QString deviceId;

    static PosHubMe fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] bool can(RestaurantPermission permission) const { return permissionSet.contains(permission); }
    friend bool operator==(const PosHubMe&, const PosHubMe&) = default;
};

/// One device paired with the hub.
struct PosHubDevice {
    QString id;
    std::optional<QString> deviceId;
    QString userId;
    QString fullName;
    QString deviceName;
    PosDevicePlatform platform = PosDevicePlatform::unknown;
    QString createdAt;
    std::optional<QString> lastSeenAt;
    std::optional<QString> revokedAt;

    static PosHubDevice fromJson(const Json& json);
    [[nodiscard]] bool revoked() const { return revokedAt.has_value(); }
    /// Whether this entry is the device with that id; never for an empty or missing id.
    [[nodiscard]] bool isDevice(const std::optional<QString>& otherDeviceId) const;
    friend bool operator==(const PosHubDevice&, const PosHubDevice&) = default;
};

struct PosLanAddress {
    QString ip;
    qint64 port = 7480;

    static PosLanAddress fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosLanAddress&, const PosLanAddress&) = default;
};

/// A hub as the cloud lists it.
struct PosHubView {
    QString id;
    QString name;
    qint64 epoch = 1;
    PosHubStatus status = PosHubStatus::unknown;
    QString platform; // free text
    std::optional<QString> version;
    QList<PosLanAddress> lanAddresses;
    std::optional<QString> hostName;
    bool clockSuspect = false;
    std::optional<QString> lastSeenAt;
    bool online = false;
    std::optional<qint64> lastSeq;
    qint64 cloudAckedSeq = 0;
    std::optional<qint64> pendingOps;
    QString createdAt;
    PosHubKind kind = PosHubKind::lan;
    std::optional<QString> publicUrl; // written only when present

    static PosHubView fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosHubView&, const PosHubView&) = default;
};

/// Why the hub cannot push its operations to the cloud; only its presence matters here.
struct PosPushBlocked {
    QString code;
    QString since;

    static PosPushBlocked fromJson(const Json& json);
    friend bool operator==(const PosPushBlocked&, const PosPushBlocked&) = default;
};

/// The hub's synchronisation health.
struct PosHubSyncStatus {
    bool cloudOnline = false;
    qint64 pendingOps = 0;
    std::optional<PosPushBlocked> pushBlocked;
    bool clockSuspect = false;

    static PosHubSyncStatus fromJson(const Json& json);
    friend bool operator==(const PosHubSyncStatus&, const PosHubSyncStatus&) = default;
};

struct PosSyncAnomaly {
    QString code;
    QString opId;
    QString createdAt;

    static PosSyncAnomaly fromJson(const Json& json);
    friend bool operator==(const PosSyncAnomaly&, const PosSyncAnomaly&) = default;
};

/// The cloud's sync status of the restaurant.
struct PosSyncStatusView {
    std::optional<PosHubView> activeHub;
    QList<PosSyncAnomaly> anomalies;
    std::optional<QString> lastOpReceivedAt;

    static PosSyncStatusView fromJson(const Json& json);
    friend bool operator==(const PosSyncStatusView&, const PosSyncStatusView&) = default;
};

/// A pairing or registration ticket. The ticket is a credential: the text form leaves it out.
struct PosTicketView {
    QString ticket;
    QString expiresAt;

    static PosTicketView fromJson(const Json& json);
    [[nodiscard]] QString toString() const;
    friend bool operator==(const PosTicketView&, const PosTicketView&) = default;
};

/// The fixed text, shared with the hub program, in front of a hub id when deriving its key.
inline constexpr char kPosHubKeyPrefix[] = "velmora-hub-key";
static_assert(sizeof(kPosHubKeyPrefix) - 1 == 15);

/// The key by which the application recognises its own hub on the network: the first 16
/// lower-case hexadecimal digits of the SHA-256 of the prefix and the hub id.
[[nodiscard]] QString posHubKey(const QString& hubId);

/// The hub version from which customer accounts are supported.
inline constexpr char kPosAccountsHubVersion[] = "0.2.0";
/// Whether a version text ("1.0.0-beta.1", "0.2") reaches the threshold, comparing dot-separated
/// numbers up to the threshold's length; false for an absent or unreadable version.
[[nodiscard]] bool posVersionAtLeast(const std::optional<QString>& version, const QString& threshold = QString::fromLatin1(kPosAccountsHubVersion));

} // namespace pos
