#pragma once

// The state of the staff page apart from its widgets: the members and stations of the last
// load, the row requests under way, the hub's paired devices, and the requests that change
// them. The page asks the user (confirmations, the removal reason, the form) and hands the
// answers here; what happened comes back as `changed` and as toasts.

#include "base/status_tone.h"
#include "cloud/workspace.h"
#include "features/staff/staff_form.h"
#include "pos/client/pos_cloud_api.h"
#include "pos/client/pos_connection.h"
#include "pos/models/hub.h"
#include "pos/models/staff.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace features::staff {

/// The row actions, in menu order.
enum class StaffAction { edit, resend, suspend, activate, remove };

[[nodiscard]] QString staffActionLabel(StaffAction action);
/// "edit", "resend", …: the tail of the entry's control key.
[[nodiscard]] QString staffActionName(StaffAction action);
/// The actions offered for a member: none unless it may be changed; else edit (unless
/// pending), resend (pending), suspend (active), activate (suspended), remove.
[[nodiscard]] std::vector<StaffAction> staffActionsFor(const pos::RestaurantStaffMember& member, bool canManage);

/// The full name, or the e-mail when the name is empty.
[[nodiscard]] QString staffDisplayText(const pos::RestaurantStaffMember& member);
/// `staffDisplayText` with " (siz)" for the signed-in user.
[[nodiscard]] QString staffDisplayName(const pos::RestaurantStaffMember& member, const QString& selfId);
/// "—" unless a kitchen member has stations; else their names in order ("Bilinmeyen istasyon"
/// for an id no station has), joined with ", ".
[[nodiscard]] QString staffStationNames(const pos::RestaurantStaffMember& member, const QList<pos::PosStation>& stations);

struct StaffStatusLook {
    QString text;
    core::StatusTone tone = core::StatusTone::neutral;
};
[[nodiscard]] StaffStatusLook staffStatusLook(pos::RestaurantStaffStatus status);

/// Not revoked first; within each group the most recently seen first (the `lastSeenAt` texts,
/// else `createdAt`, compared as texts).
[[nodiscard]] QList<pos::PosHubDevice> sortedHubDevices(QList<pos::PosHubDevice> devices);
[[nodiscard]] QString devicePlatformLabel(pos::PosDevicePlatform platform);
/// "Henüz görülmedi", or "Son görülme: " and the Istanbul time "dd MMM yyyy · HH:mm" ("—" for
/// an unreadable instant).
[[nodiscard]] QString deviceLastSeenText(const pos::PosHubDevice& device);

/// The hub client the devices tab uses: present only while the connection is on the hub.
struct StaffHub {
    pos::client::PosConnectionState state = pos::client::PosConnectionState::notApplicable;
    pos::client::PosStore::HubApiPtr hub;
};

class StaffScreenModel final : public QObject {
    Q_OBJECT
public:
    using HubSource = std::function<StaffHub()>;
    using CloudSource = std::function<std::optional<pos::client::PosCloudApi>()>;

    explicit StaffScreenModel(cloud::Workspace& workspace, QObject* parent = nullptr);
    ~StaffScreenModel() override;

    /// Where the hub client comes from (the page's connection scope).
    void setHubSource(HubSource source) { m_hubSource = std::move(source); }
    /// The cloud client of a published connection, if any (else one over the workspace's `Api`).
    void setCloudSource(CloudSource source) { m_cloudSource = std::move(source); }

    [[nodiscard]] const QString& tab() const { return m_tab; }
    [[nodiscard]] const std::optional<QList<pos::RestaurantStaffMember>>& staff() const { return m_staff; }
    [[nodiscard]] const QList<pos::PosStation>& stations() const { return m_stations; }
    [[nodiscard]] const std::optional<QString>& loadError() const { return m_loadError; }
    [[nodiscard]] int loadSeq() const { return m_loadSeq; }
    [[nodiscard]] const QSet<QString>& busyIds() const { return m_busyIds; }
    [[nodiscard]] const std::optional<QList<pos::PosHubDevice>>& devices() const { return m_devices; }
    [[nodiscard]] bool devicesLoading() const { return m_devicesLoading; }
    [[nodiscard]] const std::optional<QString>& devicesError() const { return m_devicesError; }
    [[nodiscard]] const QSet<QString>& revokingIds() const { return m_revokingIds; }
    [[nodiscard]] QString selfId() const;
    [[nodiscard]] pos::client::PosCloudApi cloud();
    [[nodiscard]] StaffHub hub() const;
    [[nodiscard]] cloud::Workspace* workspace() const { return m_workspace; }

    /// Reloads members and stations (overlapping loads: only the newest changes the state).
    void load();
    [[nodiscard]] QCoro::Task<void> loadNow();
    void selectTab(const QString& tab);
    /// Reloads the hub's devices; nothing without a hub.
    void loadDevices();

    /// Sends the form's values as a new member or as changes of `member`; fails with the
    /// request's failure (shown by the form).
    [[nodiscard]] QCoro::Task<void> save(std::optional<pos::RestaurantStaffMember> member, StaffDraft draft);
    void resendInvitation(const pos::RestaurantStaffMember& member);
    void setStatus(const pos::RestaurantStaffMember& member, pos::RestaurantStaffStatus status);
    void remove(const pos::RestaurantStaffMember& member, const QString& reason);
    /// Whether a disconnect may start now (a hub, no disconnect of it running).
    [[nodiscard]] bool canRevoke(const pos::PosHubDevice& device) const;
    void revokeDevice(const pos::PosHubDevice& device);

    /// The page's view of the hub changed (state or client).
    void hubChanged();

Q_SIGNALS:
    void changed();
    void toast(const QString& text, core::StatusTone tone);

private:
    void rowRequest(const pos::RestaurantStaffMember& member, QCoro::Task<void> request, QString successText);
    static QCoro::Task<void> runLoad(QPointer<StaffScreenModel> self, pos::client::PosCloudApi cloud, int seq);
    static QCoro::Task<void> runRow(QPointer<StaffScreenModel> self, QString id, QCoro::Task<void> request, QString successText);
    static QCoro::Task<void> runSave(QPointer<StaffScreenModel> self, pos::client::PosCloudApi cloud,
                                     std::optional<pos::RestaurantStaffMember> member, StaffDraft draft);
    static QCoro::Task<void> runDevices(QPointer<StaffScreenModel> self, pos::client::PosStore::HubApiPtr hub);
    static QCoro::Task<void> runRevoke(QPointer<StaffScreenModel> self, pos::client::PosStore::HubApiPtr hub, pos::PosHubDevice device);

    QPointer<cloud::Workspace> m_workspace;
    HubSource m_hubSource;
    CloudSource m_cloudSource;

    QString m_tab = QStringLiteral("staff");
    std::optional<QList<pos::RestaurantStaffMember>> m_staff;
    QList<pos::PosStation> m_stations;
    std::optional<QString> m_loadError;
    int m_loadSeq = 0;
    QSet<QString> m_busyIds;
    std::optional<QList<pos::PosHubDevice>> m_devices;
    bool m_devicesLoading = false;
    std::optional<QString> m_devicesError;
    QSet<QString> m_revokingIds;
    std::optional<pos::client::PosCloudApi> m_cachedCloud;
};

} // namespace features::staff
