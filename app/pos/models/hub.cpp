/*
 * Converts the hub, device, sync and ticket records between JSON and their structs, derives a
 * hub's key and compares version texts. One constant table per struct pairs each JSON key with a
 * member; fromJson and toJson hand the work to that table, so a struct with both directions spells
 * its keys once. Reading a PosHubMe takes a second step that builds the permission set from the
 * received names. Nothing here keeps state between calls.
 */
#include "pos/models/hub.h"

#include "pos/models/wire_fields.h"

#include <QCryptographicHash>

namespace pos {

namespace {

// A member added to PosHubInfo is neither read nor written until it has an entry here. hubKey and
// hubEpoch are optional as well, but lack the omit flag that hostName carries.
constexpr auto kHubInfoFields = wireFields<PosHubInfo>(
    wireField("hubKey", &PosHubInfo::hubKey), wireField("hubEpoch", &PosHubInfo::hubEpoch), wireField("state", &PosHubInfo::state),
    wireField("version", &PosHubInfo::version), wireField("serverTime", &PosHubInfo::serverTime), wireField("cloudOnline", &PosHubInfo::cloudOnline),
    wireField("port", &PosHubInfo::port), wireField("hostName", &PosHubInfo::hostName, kOmitWhenEmpty));

// permissionSet has no entry because fromJson derives it from permissions. The role goes through
// its own pair of converters, one for each direction.
constexpr auto kHubMeFields = wireFields<PosHubMe>(wireField("userId", &PosHubMe::userId), wireField("fullName", &PosHubMe::fullName),
                                                   wireField("restaurantStaffRole", &PosHubMe::restaurantStaffRole, staffRoleFromWire, staffRoleJson),
                                                   wireField("kitchenStationIds", &PosHubMe::kitchenStationIds),
                                                   wireField("permissions", &PosHubMe::permissions), wireField("deviceId", &PosHubMe::deviceId));

constexpr auto kHubDeviceFields = wireFields<PosHubDevice>(
    wireField("id", &PosHubDevice::id), wireField("deviceId", &PosHubDevice::deviceId), wireField("userId", &PosHubDevice::userId),
    wireField("fullName", &PosHubDevice::fullName), wireField("deviceName", &PosHubDevice::deviceName),
    wireField("platform", &PosHubDevice::platform), wireField("createdAt", &PosHubDevice::createdAt),
    wireField("lastSeenAt", &PosHubDevice::lastSeenAt), wireField("revokedAt", &PosHubDevice::revokedAt));

constexpr auto kLanAddressFields = wireFields<PosLanAddress>(wireField("ip", &PosLanAddress::ip), wireField("port", &PosLanAddress::port));

// The struct's member defaults matter for kind: it has no unknown value, so an unrecognised text
// reads as a LAN hub.
constexpr auto kHubViewFields = wireFields<PosHubView>(
    wireField("id", &PosHubView::id), wireField("name", &PosHubView::name), wireField("epoch", &PosHubView::epoch),
    wireField("status", &PosHubView::status), wireField("platform", &PosHubView::platform), wireField("version", &PosHubView::version),
    wireField("lanAddresses", &PosHubView::lanAddresses), wireField("hostName", &PosHubView::hostName),
    wireField("clockSuspect", &PosHubView::clockSuspect), wireField("lastSeenAt", &PosHubView::lastSeenAt), wireField("online", &PosHubView::online),
    wireField("lastSeq", &PosHubView::lastSeq), wireField("cloudAckedSeq", &PosHubView::cloudAckedSeq),
    wireField("pendingOps", &PosHubView::pendingOps), wireField("createdAt", &PosHubView::createdAt), wireField("kind", &PosHubView::kind),
    wireField("publicUrl", &PosHubView::publicUrl, kOmitWhenEmpty));

constexpr auto kPushBlockedFields = wireFields<PosPushBlocked>(wireField("code", &PosPushBlocked::code), wireField("since", &PosPushBlocked::since));

constexpr auto kHubSyncStatusFields = wireFields<PosHubSyncStatus>(
    wireField("cloudOnline", &PosHubSyncStatus::cloudOnline), wireField("pendingOps", &PosHubSyncStatus::pendingOps),
    wireField("pushBlocked", &PosHubSyncStatus::pushBlocked), wireField("clockSuspect", &PosHubSyncStatus::clockSuspect));

constexpr auto kSyncAnomalyFields = wireFields<PosSyncAnomaly>(wireField("code", &PosSyncAnomaly::code), wireField("opId", &PosSyncAnomaly::opId),
                                                               wireField("createdAt", &PosSyncAnomaly::createdAt));

constexpr auto kSyncStatusViewFields = wireFields<PosSyncStatusView>(wireField("activeHub", &PosSyncStatusView::activeHub),
                                                                     wireField("anomalies", &PosSyncStatusView::anomalies),
                                                                     wireField("lastOpReceivedAt", &PosSyncStatusView::lastOpReceivedAt));

constexpr auto kTicketViewFields = wireFields<PosTicketView>(wireField("ticket", &PosTicketView::ticket),
                                                             wireField("expiresAt", &PosTicketView::expiresAt));

} // namespace

PosHubInfo PosHubInfo::fromJson(const Json& json)
{
    return kHubInfoFields.read(json);
}

Json PosHubInfo::toJson() const
{
    return kHubInfoFields.write(*this);
}

PosHubMe PosHubMe::fromJson(const Json& json)
{
    PosHubMe me = kHubMeFields.read(json);
    // Names that permissionFromWire does not know are skipped here but stay in permissions, so
    // toJson still writes them. One known and one unknown name give two entries in permissions and
    // one in permissionSet, which is what can() consults.
    for (const QString& name : me.permissions) {
        if (const auto permission = permissionFromWire(name))
            me.permissionSet = me.permissionSet.with(*permission);
    }
    return me;
}

Json PosHubMe::toJson() const
{
    // Writes the names in permissions; a change made to permissionSet alone does not reach the
    // JSON.
    return kHubMeFields.write(*this);
}

PosHubDevice PosHubDevice::fromJson(const Json& json)
{
    return kHubDeviceFields.read(json);
}

bool PosHubDevice::isDevice(const std::optional<QString>& otherDeviceId) const
{
    // Without the empty check, an entry that has no deviceId would match an empty id, since
    // value_or below turns the missing one into an empty text.
    if (!otherDeviceId || otherDeviceId->isEmpty())
        return false;
    return deviceId.value_or(QString()) == *otherDeviceId;
}

PosLanAddress PosLanAddress::fromJson(const Json& json)
{
    return kLanAddressFields.read(json);
}

Json PosLanAddress::toJson() const
{
    return kLanAddressFields.write(*this);
}

PosHubView PosHubView::fromJson(const Json& json)
{
    return kHubViewFields.read(json);
}

Json PosHubView::toJson() const
{
    return kHubViewFields.write(*this);
}

PosPushBlocked PosPushBlocked::fromJson(const Json& json)
{
    return kPushBlockedFields.read(json);
}

PosHubSyncStatus PosHubSyncStatus::fromJson(const Json& json)
{
    return kHubSyncStatusFields.read(json);
}

PosSyncAnomaly PosSyncAnomaly::fromJson(const Json& json)
{
    return kSyncAnomalyFields.read(json);
}

PosSyncStatusView PosSyncStatusView::fromJson(const Json& json)
{
    return kSyncStatusViewFields.read(json);
}

PosTicketView PosTicketView::fromJson(const Json& json)
{
    return kTicketViewFields.read(json);
}

QString PosTicketView::toString() const
{
    return QStringLiteral("PosTicketView(expiresAt: ") + expiresAt + QLatin1Char(')');
}

QString posHubKey(const QString& hubId)
{
    // The conversion from a C string stops at the terminating zero, so exactly the 15 prefix bytes
    // come first, followed by the id in UTF-8 with no separator. The hub program shares the
    // prefix, so changing these bytes yields a different key.
    const QByteArray seed = QByteArray(kPosHubKeyPrefix) + hubId.toUtf8();
    // SHA-256 gives 32 bytes or 64 hexadecimal digits; the 16 kept here stand for the first 8
    // bytes.
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16));
}

namespace {

// The dot-separated numbers of a version text cut at the first "-", "+" or blank; nothing when
// a segment is not a plain decimal number (or does not fit in 64 bits).
std::optional<QList<qint64>> versionNumbers(const QString& text)
{
    // "1.0.0-beta.1" is cut at index 5 and read as 1, 0, 0, so a pre-release counts the same as
    // its release.
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'-' && text[end] != u'+' && text[end] != u' ')
        ++end;
    QList<qint64> numbers;
    for (const QString& segment : text.left(end).split(QLatin1Char('.'))) {
        // Splitting an empty text still gives one empty segment, so "" and "-beta" end here, as do
        // "1..2" and "1.". A returned list therefore holds at least one number.
        if (segment.isEmpty())
            return std::nullopt;
        // Checked digit by digit because toLongLong alone would accept surrounding whitespace such
        // as a tab.
        for (QChar c : segment) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        const qint64 number = segment.toLongLong(&ok);
        // With only digits left, this fails just for numbers above 9223372036854775807.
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
    // An unreadable threshold also gives false, whatever the version is.
    if (!have || !need)
        return false;
    // The first differing number decides, compared as a number: "0.10.0" reaches "0.2.0" because
    // 10 > 2. Numbers missing from the version count as 0, so "0.2" reaches "0.2.0", and those
    // beyond the threshold's length are ignored.
    for (qsizetype i = 0; i < need->size(); ++i) {
        const qint64 mine = i < have->size() ? (*have)[i] : 0;
        if (mine != (*need)[i])
            return mine > (*need)[i];
    }
    return true;
}

} // namespace pos
