#pragma once

// Who this device is to the hub (device id, name, platform) and the pairing the hub gave it,
// kept in the platform's secret store.

#include "pos/models/hub.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class Preferences;
}
namespace platform {
class SecureStore;
}

namespace pos::client {

/// The secret-store slot of the device's hub credentials.
inline const QString kHubPairingSlot = QStringLiteral("velmora.divavuda.v2.hub.v1");
inline const QString kPosDeviceIdKey = QStringLiteral("pos.hub.deviceId");

/// A hub's token for this device. The token is a credential: the text form leaves it out.
struct HubPairing {
    QString hubId;
    QString address;
    QString deviceId;
    QString deviceToken;
    QString userId;
    std::optional<QString> hostName;

    [[nodiscard]] bool complete() const;
    [[nodiscard]] bool matches(const QString& otherHubId, const QString& otherUserId) const;
    [[nodiscard]] HubPairing withAddress(const QString& newAddress) const;
    [[nodiscard]] HubPairing withHostName(const std::optional<QString>& newHostName) const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// Nothing when the record is not complete.
    static std::optional<HubPairing> fromJson(const Json& json);
    friend bool operator==(const HubPairing&, const HubPairing&) = default;
};

/// The pairing slot. Reading never fails (an unreadable slot is no pairing); writing ignores
/// failures of the store, so the pairing then lives in memory only.
class HubPairingStore final {
public:
    explicit HubPairingStore(std::shared_ptr<platform::SecureStore> store);

    QCoro::Task<std::optional<HubPairing>> read() const;
    /// Stores the pairing, or deletes the slot for nothing. A store that cannot keep it leaves
    /// the pairing in memory for this run (said once in the log, and by `keptInMemoryOnly`).
    QCoro::Task<void> write(std::optional<HubPairing> pairing) const;

    /// Whether the last pairing written could not be stored: it lasts until the program closes.
    [[nodiscard]] bool keptInMemoryOnly() const;
    /// Called whenever `keptInMemoryOnly` changes.
    void setOnKeepingChanged(std::function<void()> onChanged);

    struct Keeping {
        bool memoryOnly = false;
        bool logged = false;
        std::function<void()> onChanged;
    };

private:
    std::shared_ptr<platform::SecureStore> m_store;
    std::shared_ptr<Keeping> m_keeping = std::make_shared<Keeping>();
};

/// This installation's device id: the preference, else the pairing's, else a new one (stored).
[[nodiscard]] QString posDeviceId(core::Preferences& preferences, const std::optional<HubPairing>& pairing);
/// This build reports the Windows platform to the hub (the hub knows no Linux desktop).
[[nodiscard]] PosDevicePlatform posDevicePlatform();
/// The name the hub shows for this device: the host name, else a platform text; at most 60 units.
[[nodiscard]] QString posDefaultDeviceName(PosDevicePlatform platform, const std::optional<QString>& hostName);
[[nodiscard]] QString posDefaultDeviceName(PosDevicePlatform platform);

} // namespace pos::client
