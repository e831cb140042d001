#include "pos/models/hub.h"

#include <QCryptographicHash>

namespace pos {

PosHubInfo PosHubInfo::fromJson(const Json& json)
{
    PosHubInfo h;
    h.hubKey = readTextOrNull(json, "hubKey");
    h.hubEpoch = readIntOrNull(json, "hubEpoch");
    h.state = readEnum<PosHubState>(json, "state");
    h.version = readText(json, "version");
    h.serverTime = readText(json, "serverTime");
    h.cloudOnline = readBool(json, "cloudOnline");
    h.port = readInt(json, "port", 7480);
    h.hostName = readTextOrNull(json, "hostName");
    return h;
}

Json PosHubInfo::toJson() const
{
    Json json = Json::object();
    put(json, "hubKey", hubKey);
    put(json, "hubEpoch", hubEpoch);
    put(json, "state", state);
    put(json, "version", version);
    put(json, "serverTime", serverTime);
    put(json, "cloudOnline", cloudOnline);
    put(json, "port", port);
    if (hostName)
        put(json, "hostName", *hostName);
    return json;
}

PosHubMe PosHubMe::fromJson(const Json& json)
{
    PosHubMe me;
    me.userId = readText(json, "userId");
    me.fullName = readText(json, "fullName");
    me.restaurantStaffRole = staffRoleFromWire(at(json, "restaurantStaffRole"));
    me.kitchenStationIds = readStrings(json, "kitchenStationIds");
    me.permissions = readStrings(json, "permissions");
    for (const QString& name : me.permissions) {
        if (const auto permission = permissionFromWire(name))
            me.permissionSet = me.permissionSet.with(*permission);
    }
    me.deviceId = readText(json, "deviceId");
    return me;
}

Json PosHubMe::toJson() const
{
    Json json = Json::object();
    put(json, "userId", userId);
    put(json, "fullName", fullName);
    putJson(json, "restaurantStaffRole", staffRoleJson(restaurantStaffRole));
    put(json, "kitchenStationIds", kitchenStationIds);
    put(json, "permissions", permissions);
    put(json, "deviceId", deviceId);
    return json;
}

PosHubDevice PosHubDevice::fromJson(const Json& json)
{
    PosHubDevice d;
    d.id = readText(json, "id");
    d.deviceId = readTextOrNull(json, "deviceId");
    d.userId = readText(json, "userId");
    d.fullName = readText(json, "fullName");
    d.deviceName = readText(json, "deviceName");
    d.platform = readEnum<PosDevicePlatform>(json, "platform");
    d.createdAt = readText(json, "createdAt");
    d.lastSeenAt = readTextOrNull(json, "lastSeenAt");
    d.revokedAt = readTextOrNull(json, "revokedAt");
    return d;
}

bool PosHubDevice::isDevice(const std::optional<QString>& otherDeviceId) const
{
    if (!otherDeviceId || otherDeviceId->isEmpty())
        return false;
    return deviceId.value_or(QString()) == *otherDeviceId;
}

PosLanAddress PosLanAddress::fromJson(const Json& json)
{
    return {readText(json, "ip"), readInt(json, "port", 7480)};
}

Json PosLanAddress::toJson() const
{
    Json json = Json::object();
    put(json, "ip", ip);
    put(json, "port", port);
    return json;
}

PosHubView PosHubView::fromJson(const Json& json)
{
    PosHubView v;
    v.id = readText(json, "id");
    v.name = readText(json, "name");
    v.epoch = readInt(json, "epoch", 1);
    v.status = readEnum<PosHubStatus>(json, "status");
    v.platform = readText(json, "platform");
    v.version = readTextOrNull(json, "version");
    v.lanAddresses = readList<PosLanAddress>(json, "lanAddresses");
    v.hostName = readTextOrNull(json, "hostName");
    v.clockSuspect = readBool(json, "clockSuspect");
    v.lastSeenAt = readTextOrNull(json, "lastSeenAt");
    v.online = readBool(json, "online");
    v.lastSeq = readIntOrNull(json, "lastSeq");
    v.cloudAckedSeq = readInt(json, "cloudAckedSeq");
    v.pendingOps = readIntOrNull(json, "pendingOps");
    v.createdAt = readText(json, "createdAt");
    v.kind = readEnum<PosHubKind>(json, "kind");
    v.publicUrl = readTextOrNull(json, "publicUrl");
    return v;
}

Json PosHubView::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "epoch", epoch);
    put(json, "status", status);
    put(json, "platform", platform);
    put(json, "version", version);
    putList(json, "lanAddresses", lanAddresses);
    put(json, "hostName", hostName);
    put(json, "clockSuspect", clockSuspect);
    put(json, "lastSeenAt", lastSeenAt);
    put(json, "online", online);
    put(json, "lastSeq", lastSeq);
    put(json, "cloudAckedSeq", cloudAckedSeq);
    put(json, "pendingOps", pendingOps);
    put(json, "createdAt", createdAt);
    put(json, "kind", kind);
    if (publicUrl)
        put(json, "publicUrl", *publicUrl);
    return json;
}

PosPushBlocked PosPushBlocked::fromJson(const Json& json)
{
    return {readText(json, "code"), readText(json, "since")};
}

PosHubSyncStatus PosHubSyncStatus::fromJson(const Json& json)
{
    return {readBool(json, "cloudOnline"), readInt(json, "pendingOps"), readRecordOrNull<PosPushBlocked>(json, "pushBlocked"),
            readBool(json, "clockSuspect")};
}

PosSyncAnomaly PosSyncAnomaly::fromJson(const Json& json)
{
    return {readText(json, "code"), readText(json, "opId"), readText(json, "createdAt")};
}

PosSyncStatusView PosSyncStatusView::fromJson(const Json& json)
{
    return {readRecordOrNull<PosHubView>(json, "activeHub"), readList<PosSyncAnomaly>(json, "anomalies"),
            readTextOrNull(json, "lastOpReceivedAt")};
}

PosTicketView PosTicketView::fromJson(const Json& json)
{
    return {readText(json, "ticket"), readText(json, "expiresAt")};
}

QString PosTicketView::toString() const
{
    return QStringLiteral("PosTicketView(expiresAt: ") + expiresAt + QLatin1Char(')');
}

QString posHubKey(const QString& hubId)
{
    const QByteArray seed = QByteArray(kPosHubKeyPrefix) + hubId.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16));
}

namespace {

// The dot-separated numbers of a version text cut at the first "-", "+" or blank; nothing when
// a piece is not a plain decimal number (or does not fit in 64 bits).
std::optional<QList<qint64>> versionNumbers(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'-' && text[end] != u'+' && text[end] != u' ')
        ++end;
    QList<qint64> numbers;
    for (const QString& piece : text.left(end).split(QLatin1Char('.'))) {
        if (piece.isEmpty())
            return std::nullopt;
        for (QChar c : piece) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

} // namespace

bool posVersionAtLeast(const std::optional<QString>& version, const QString& threshold)
{
    if (!version)
        return false;
    const auto have = versionNumbers(*version);
    const auto need = versionNumbers(threshold);
    if (!have || !need)
        return false;
    for (qsizetype i = 0; i < need->size(); ++i) {
        const qint64 mine = i < have->size() ? (*have)[i] : 0;
        if (mine != (*need)[i])
            return mine > (*need)[i];
    }
    return true;
}

} // namespace pos
