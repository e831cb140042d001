/*
 * Turns the hub pairing into JSON text and back, keeps it in a secret-store slot, and works out
 * this device's id and default name. On a read, the slot's text goes through a depth check and the
 * parser to `fromJson`; a failed read, a broken text or an incomplete record ends as no pairing.
 * Writes share one `Keeping` record, which holds the memory-only state and the listener for its
 * changes. Reads and writes run as free coroutines with their own shared pointers, so a call under
 * way does not depend on the `HubPairingStore` object.
 */
#include "pos/client/hub_pairing.h"
#include "base/dropped_failure.h"
#include "base/json.h"

#include "base/preferences.h"
#include "platform/secure_store.h"
#include "pos/models/ids.h"
#include "pos/models/wire.h"

#include <QHostInfo>

namespace pos::client {

bool HubPairing::complete() const
{
    // The address and the host name may be missing: a pairing counts without them, but not without
    // its token or one of the three ids.
    return !hubId.isEmpty() && !deviceId.isEmpty() && !deviceToken.isEmpty() && !userId.isEmpty();
}

bool HubPairing::matches(const QString& otherHubId, const QString& otherUserId) const
{
    // An incomplete pairing matches nothing, so two empty ids don't pass as equal. The address is
    // not compared: a hub that moved still matches.
    return complete() && hubId == otherHubId && userId == otherUserId;
}

HubPairing HubPairing::withAddress(const QString& newAddress) const
{
    HubPairing copy = *this;
    copy.address = newAddress;
    return copy;
}

HubPairing HubPairing::withHostName(const std::optional<QString>& newHostName) const
{
    HubPairing copy = *this;
    copy.hostName = newHostName;
    return copy;
}

QString HubPairing::toString() const
{
    return QStringLiteral("HubPairing(hubId: ") + hubId + QStringLiteral(", userId: ") + userId + QLatin1Char(')');
}

Json HubPairing::toJson() const
{
    Json json = newObject(6);
    put(json, "hubId", hubId);
    put(json, "address", address);
    put(json, "deviceId", deviceId);
    put(json, "deviceToken", deviceToken);
    put(json, "userId", userId);
    if (hostName)
        put(json, "hostName", *hostName);
    return json;
}

std::optional<HubPairing> HubPairing::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    HubPairing pairing;
    pairing.hubId = readText(json, "hubId");
    pairing.address = readText(json, "address");
    pairing.deviceId = readText(json, "deviceId");
    pairing.deviceToken = readText(json, "deviceToken");
    pairing.userId = readText(json, "userId");
    pairing.hostName = readTextOrNull(json, "hostName");
    // What leaves here has its token and ids, but its address may still be empty.
    if (!pairing.complete())
        return std::nullopt;
    return pairing;
}

HubPairingStore::HubPairingStore(std::shared_ptr<platform::SecureStore> store)
    : m_store(std::move(store))
{
}

namespace {

QCoro::Task<std::optional<HubPairing>> readSlot(std::shared_ptr<platform::SecureStore> store)
{
    std::optional<QString> text;
    try {
        auto task = store->read(kHubPairingSlot, platform::SecureStoreProfile::Application);
        text = co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"reading the hub pairing");
        co_return std::nullopt;
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    const std::string bytes = text->toStdString();
    // The depth is checked first, so a text nested too deeply never reaches the parser. With
    // exceptions switched off, broken JSON comes back as discarded as well, and the one test below
    // covers both cases.
    const Json parsed = core::nestedDeeperThan(bytes, core::kMaxJsonDepth) ? Json(Json::value_t::discarded) : Json::parse(bytes, nullptr, false);
    if (parsed.is_discarded())
        co_return std::nullopt;
    co_return HubPairing::fromJson(parsed);
}

void setMemoryOnly(HubPairingStore::Keeping& keeping, bool memoryOnly)
{
    if (keeping.memoryOnly == memoryOnly)
        return;
    // The flag changes before the call, so a listener that asks `keptInMemoryOnly` sees the new
    // value.
    keeping.memoryOnly = memoryOnly;
    if (keeping.onChanged)
        keeping.onChanged();
}

QCoro::Task<void> writeSlot(std::shared_ptr<platform::SecureStore> store, std::shared_ptr<HubPairingStore::Keeping> keeping,
                            std::optional<HubPairing> pairing)
{
    const bool storing = pairing.has_value();
    try {
        if (pairing) {
            auto task = store->write(kHubPairingSlot, QString::fromStdString(pairing->toJson().dump()), platform::SecureStoreProfile::Application);
            co_await std::move(task);
        } else {
            auto task = store->remove(kHubPairingSlot, platform::SecureStoreProfile::Application);
            co_await std::move(task);
        }
    } catch (...) {
        // A store that cannot keep the pairing leaves it in memory for this session. Without a
        // secret service every write fails alike: it is said once, not at every write.
        if (!keeping->logged) {
            keeping->logged = true;
            core::logDroppedFailure(u"storing the hub pairing (it stays in memory until the program closes)");
        }
        // A failed removal leaves the flag as it was: there is no new pairing to hold in memory.
        if (storing)
            setMemoryOnly(*keeping, true);
        co_return;
    }
    // Any success clears the flag, a removal included. `logged` stays set, so a later failure is
    // not logged again.
    setMemoryOnly(*keeping, false);
}

} // namespace

QCoro::Task<std::optional<HubPairing>> HubPairingStore::read() const
{
    return readSlot(m_store);
}

QCoro::Task<void> HubPairingStore::write(std::optional<HubPairing> pairing) const
{
    return writeSlot(m_store, m_keeping, std::move(pairing));
}

bool HubPairingStore::keptInMemoryOnly() const
{
    return m_keeping->memoryOnly;
}

void HubPairingStore::setOnKeepingChanged(std::function<void()> onChanged)
{
    m_keeping->onChanged = std::move(onChanged);
}

QString posDeviceId(core::Preferences& preferences, const std::optional<HubPairing>& pairing)
{
    const QVariant stored = preferences.value(kPosDeviceIdKey);
    // A stored value that is empty or not a string counts as missing and is overwritten below. If
    // the preference is lost while the pairing names device "d1", the result is "d1" again and not
    // a new id.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    QString id = pairing && !pairing->deviceId.isEmpty() ? pairing->deviceId : newPosId();
    preferences.setValue(kPosDeviceIdKey, id);
    return id;
}

PosDevicePlatform posDevicePlatform()
{
    return PosDevicePlatform::windows;
}

QString posDefaultDeviceName(PosDevicePlatform platform, const std::optional<QString>& hostName)
{
    // A host name of nothing but spaces becomes empty here and gets the platform text, like a
    // missing one.
    QString name = hostName ? hostName->trimmed() : QString();
    if (name.isEmpty()) {
        switch (platform) {
        case PosDevicePlatform::windows:
            name = QStringLiteral("Windows bilgisayar");
            break;
        case PosDevicePlatform::macos:
            name = QStringLiteral("Mac");
            break;
        case PosDevicePlatform::android:
            name = QStringLiteral("Android cihaz");
            break;
        case PosDevicePlatform::ios:
            name = QStringLiteral("iPhone / iPad");
            break;
        default:
            name = QStringLiteral("Tarayıcı");
            break;
        }
    }
    name = jsTrim(name);
    // The size counts UTF-16 units: a name of 64 units keeps its first 60.
    if (name.size() > 60)
        name.truncate(60);
    return name;
}

QString posDefaultDeviceName(PosDevicePlatform platform)
{
    return posDefaultDeviceName(platform, QHostInfo::localHostName());
}

} // namespace pos::client
