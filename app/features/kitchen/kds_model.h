#pragma once

// The kitchen display's state and rules, apart from its widgets: which station is shown, how
// tickets are grouped and counted, how a line's status reads while a change is in flight, the
// urgency of a ticket, the cook's actions (sent as kitchen status commands in chunks of 100),
// the store's kitchen watch and the new-ticket sound.

#include "base/staff_access.h"
#include "pos/client/pos_connection.h"
#include "pos/models/config.h"
#include "pos/models/kitchen.h"
#include "ui/status.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {
class Preferences;
}

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::kitchen {

enum class KdsTicketGroup { active, voided, done };
enum class KdsUrgency { normal, slow, overdue };

namespace KdsText {
/// "Sırada <queued> · Hazırlanıyor <preparing>".
[[nodiscard]] QString counters(int queued, int preparing);
/// "Hazır (son 15 dk) · <count>".
[[nodiscard]] QString readySection(int count);
/// "<n>. kurs".
[[nodiscard]] QString course(qint64 n);
/// "<n> dk".
[[nodiscard]] QString minutes(qint64 n);
} // namespace KdsText

/// "Hızlı satış #12", "Adisyon #12", "Masa 5 · Bahçe", "Masa 5".
[[nodiscard]] QString kdsTicketTitle(const pos::PosKitchenTicket& ticket);
/// "<quantity> × <name>".
[[nodiscard]] QString kdsLineText(const pos::PosKitchenTicketLine& line);
/// "HH:MM" of the instant at UTC + 3 h.
[[nodiscard]] QString kdsClockText(const QDateTime& instant);
/// "<checkId>:<lineId>".
[[nodiscard]] QString kdsLineKey(const QString& checkId, const QString& lineId);
/// Overdue from the red minutes on, slow from the yellow minutes on.
[[nodiscard]] KdsUrgency kdsUrgency(qint64 minutes, const pos::PosSettings& settings);
/// 1 in the compact layout; else max(1, (width + 12) / 292).
[[nodiscard]] int kdsColumns(int width, bool compact);
/// Holds `kitchenDisplay` and not `posView`.
[[nodiscard]] bool kdsKitchenOnly(const core::StaffAccess& access);

/// One card of the board.
struct KdsCard {
    pos::PosKitchenTicket ticket;
    KdsTicketGroup group = KdsTicketGroup::active;
    bool drawnDone = false;
    std::optional<QString> stationName;
};

struct KdsBoard {
    QList<KdsCard> open;
    QList<KdsCard> done;
    int queued = 0;
    int preparing = 0;
};

class KdsModel final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        /// Shows a short message; none: nothing is shown.
        std::function<void(const QString&, ui::StatusTone)> toast;
        /// Plays the new-ticket sound; none: the notification sound.
        std::function<void()> playSound;
    };
    static constexpr int kChunk = 100;
    static constexpr qsizetype kSeenLimit = 2000;

    explicit KdsModel(Hooks hooks, QObject* parent = nullptr);
    ~KdsModel() override;

    /// The preferences store is taken once; the station preference is read while the choice is
    /// still open.
    void setPreferences(core::Preferences* preferences);
    void setAccess(const core::StaffAccess& access);
    void setConnectionState(pos::client::PosConnectionState state);
    /// Follows `store` (nothing when it is the same one).
    void useStore(pos::client::PosStore* store);
    /// Stops following the store: the watch ends, overrides and in-flight marks go.
    void release();

    [[nodiscard]] pos::client::PosStore* store() const;
    [[nodiscard]] const core::StaffAccess& access() const { return m_access; }
    [[nodiscard]] pos::client::PosConnectionState connectionState() const { return m_state; }
    [[nodiscard]] bool kitchenOnly() const { return kdsKitchenOnly(m_access); }
    [[nodiscard]] QStringList ownStationIds() const;
    [[nodiscard]] bool offersAll() const;
    [[nodiscard]] QList<pos::PosStation> stations() const;
    /// The station shown now (none: all).
    [[nodiscard]] std::optional<QString> effectiveStation() const;
    [[nodiscard]] bool canWrite() const;
    [[nodiscard]] pos::PosSettings settings() const;

    [[nodiscard]] KdsTicketGroup groupOf(const pos::PosKitchenTicket& ticket) const;
    [[nodiscard]] pos::PosKitchenStatus statusOf(const pos::PosKitchenTicket& ticket, const pos::PosKitchenTicketLine& line) const;
    [[nodiscard]] bool isPending(const pos::PosKitchenTicket& ticket, const QString& lineId) const;
    [[nodiscard]] qint64 minutesOf(const pos::PosKitchenTicket& ticket) const;
    [[nodiscard]] KdsUrgency urgencyOf(const pos::PosKitchenTicket& ticket) const;
    [[nodiscard]] KdsBoard board() const;
    [[nodiscard]] bool hasQueued(const pos::PosKitchenTicket& ticket) const;
    [[nodiscard]] bool hasOpenWork(const pos::PosKitchenTicket& ticket) const;

    [[nodiscard]] bool showDone() const { return m_showDone; }
    void toggleDone();
    [[nodiscard]] bool watching() const { return m_watching; }
    [[nodiscard]] std::optional<QString> watchedStation() const { return m_watchedStation; }

    /// The cook picks a station (none: all stations).
    void choose(std::optional<QString> stationId);
    /// Sends a status for lines of one ticket; completes when every chunk is done or one failed.
    QCoro::Task<> setStatus(const pos::PosKitchenTicket& ticket, QStringList lineIds, pos::PosKitchenStatus status);
    QCoro::Task<> start(const pos::PosKitchenTicket& ticket);
    QCoro::Task<> allReady(const pos::PosKitchenTicket& ticket);
    /// Ready for an open line; a hint for a ready one; nothing otherwise.
    QCoro::Task<> tapLine(const pos::PosKitchenTicket& ticket, const pos::PosKitchenTicketLine& line);
    /// Whether a long press offers taking the line back (a live line that is ready or preparing).
    [[nodiscard]] bool offersUndo(const pos::PosKitchenTicket& ticket, const pos::PosKitchenTicketLine& line) const;
    void dismiss(const QString& ticketId);
    [[nodiscard]] bool isDismissed(const QString& ticketId) const { return m_dismissed.contains(ticketId); }

    /// Re-opens the store's kitchen watch when the effective station changed (on a later turn).
    void scheduleWatch();

Q_SIGNALS:
    void changed();

private:
    void storeChanged();
    void ensureWatch();
    void readStationPreference();
    void toast(const QString& text, ui::StatusTone tone) const;
    static QCoro::Task<> sendChunks(QPointer<KdsModel> self, QPointer<pos::client::PosStore> store, QString checkId, QStringList lineIds,
                                    QStringList keys, pos::PosKitchenStatus status);

    enum class Choice { notChosen, all, station };

    Hooks m_hooks;
    core::Preferences* m_preferences = nullptr;
    bool m_preferencesTaken = false;
    core::StaffAccess m_access;
    pos::client::PosConnectionState m_state = pos::client::PosConnectionState::notApplicable;
    QPointer<pos::client::PosStore> m_store;
    QMetaObject::Connection m_storeConnection;
    Choice m_choice = Choice::notChosen;
    QString m_choiceId;
    std::optional<QString> m_watchedStation;
    bool m_watching = false;
    bool m_watchScheduled = false;
    QHash<QString, pos::PosKitchenStatus> m_overrides;
    QSet<QString> m_pending;
    QSet<QString> m_dismissed;
    bool m_showDone = false;
    quint64 m_lastList = 0;
    std::optional<QSet<QString>> m_seen;
};

} // namespace features::kitchen
