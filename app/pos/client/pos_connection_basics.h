#pragma once

// What the connection and its three parts (finding and pairing the hub, the live hub link, the
// cloud fallback) share: the timings, the stored preference keys and the messages shown.

#include <QList>
#include <QString>

namespace pos::client {

struct PosConnectionTimings {
    qint64 rediscoveryIntervalMs = 60000;
    qint64 activeHubCheckIntervalMs = 60000;
    qint64 cloudPollIntervalMs = 15000;
    qint64 lanProbeTimeoutMs = 1500;
    qint64 publicProbeTimeoutMs = 5000;
    qint64 pairedHubGraceMs = 1500;
    qint64 lanScanCooldownMs = 300000;
    qint64 lanConnectTimeoutMs = 400;
    int lanScanWorkers = 32;
    QList<qint64> reconnectDelaysMs {1000, 2000, 5000, 10000};
    /// The deadline of the connected hub's requests; its sync status, the liveness test, fails
    /// after it when the hub has stopped answering.
    qint64 hubRequestTimeoutMs = 8000;
};

namespace posConnectionText {
inline const QString wrongHub = QStringLiteral("Bulunan ana bilgisayar bu restoranın etkin ana bilgisayarı değil.");
inline const QString pairingIncomplete = QStringLiteral("Ana bilgisayar eşleştirmesi tamamlanamadı.");
inline const QString claimUnconfirmed = QStringLiteral("Ana bilgisayar kuruldu ama bulutta doğrulanamadı. Yeniden deneyin.");
} // namespace posConnectionText

inline const QString kPosHubAddressKey = QStringLiteral("pos.hub.address");
inline const QString kPosHubManualAddressKey = QStringLiteral("pos.hub.manualAddress");
inline const QString kPosHubLastActiveKey = QStringLiteral("pos.hub.lastActiveHub");

} // namespace pos::client
