/*
 * Turns cloud and hub records into the lists, labels and messages a staff page shows, and sends
 * the changes made there. Free functions map one record to text, tone or permitted actions; the
 * model keeps the loaded lists and the ids with a request under way. Public methods check and mark
 * that state, then hand over to static coroutines, which hold the model only through a QPointer
 * and test it after waiting. Results come back as a toast or a stored error, followed by
 * changed(). A successful staff change, or a "restaurant.staff.updated" event, reads the staff
 * list again.
 */
#include "features/staff/staff_screen_model.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/day_input.h"
#include "base/dropped_failure.h"
#include "base/instant.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/staff/staff_rules.h"

#include <QLocale>

#include <algorithm>

namespace features::staff {

using pos::RestaurantStaffMember;
using pos::RestaurantStaffStatus;
using core::RestaurantStaffRole;

namespace {

// Awaits a request and drops its value, so that requests with different result types all fit the
// Task<void> that rowRequest takes. Exceptions still pass through to runRow.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

/// The configuration, or none when it cannot be read: stations never fail a staff load.
QCoro::Task<std::optional<pos::PosRestaurantConfig>> optionalConfig(QCoro::Task<pos::PosRestaurantConfig> task)
{
    // Any exception ends here as an empty result, which runLoad takes as a reason to keep the
    // stations it already has.
    try {
        co_return co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"stations configuration read");
        co_return std::nullopt;
    }
}

/// The member's values as loaded, with another status (suspend, activate).
pos::UpdateRestaurantStaffInput statusUpdate(const RestaurantStaffMember& member, RestaurantStaffStatus status)
{
    // The update carries the member's other values along with the status, so a suspend sends the
    // same name, email and role back. Station ids are filled in for kitchen staff only.
    pos::UpdateRestaurantStaffInput input;
    input.fullName = member.fullName;
    input.email = member.email;
    input.restaurantStaffRole = member.restaurantStaffRole;
    if (member.restaurantStaffRole == RestaurantStaffRole::kitchen)
        input.kitchenStationIds = member.kitchenStationIds;
    input.status = status;
    // Ties the update to the record the user was looking at; runRow answers a 409 by loading the
    // list again.
    input.expectedUpdatedAt = member.updatedAt;
    return input;
}

} // namespace

QString staffActionLabel(StaffAction action)
{
    switch (action) {
    case StaffAction::edit:
        return QStringLiteral("Düzenle");
    case StaffAction::resend:
        return QStringLiteral("Daveti yeniden gönder");
    case StaffAction::suspend:
        return QStringLiteral("Askıya al");
    case StaffAction::activate:
        return QStringLiteral("Etkinleştir");
    case StaffAction::remove:
        return QStringLiteral("Hesabı kaldır");
    }
    // Reached only by a value that is none of the enumerators; the caller then gets a null string.
    return {};
}

QString staffActionName(StaffAction action)
{
    switch (action) {
    case StaffAction::edit:
        return QStringLiteral("edit");
    case StaffAction::resend:
        return QStringLiteral("resend");
    case StaffAction::suspend:
        return QStringLiteral("suspend");
    case StaffAction::activate:
        return QStringLiteral("activate");
    case StaffAction::remove:
        return QStringLiteral("remove");
    }
    return {};
}

// Builds the row's actions in display order. A pending member gets resend and remove; an active
// one edit, suspend and remove; a suspended one edit, activate and remove. Without the right to
// manage, the list is empty.
std::vector<StaffAction> staffActionsFor(const RestaurantStaffMember& member, bool canManage)
{
    if (!canManage)
        return {};
    std::vector<StaffAction> actions;
    if (member.status != RestaurantStaffStatus::pending)
        actions.push_back(StaffAction::edit);
    if (member.status == RestaurantStaffStatus::pending)
        actions.push_back(StaffAction::resend);
    if (member.status == RestaurantStaffStatus::active)
        actions.push_back(StaffAction::suspend);
    if (member.status == RestaurantStaffStatus::suspended)
        actions.push_back(StaffAction::activate);
    actions.push_back(StaffAction::remove);
    return actions;
}

QString staffDisplayText(const RestaurantStaffMember& member)
{
    return member.fullName.isEmpty() ? member.email : member.fullName;
}

QString staffDisplayName(const RestaurantStaffMember& member, const QString& selfId)
{
    QString name = staffDisplayText(member);
    // The empty check matters when no user id is known: without it, a member whose id is also
    // empty would be marked as the signed-in user.
    if (!selfId.isEmpty() && member.id == selfId)
        name += QStringLiteral(" (siz)");
    return name;
}

// Gives a dash for other roles even if station ids are still stored on the member. For kitchen
// staff each id yields one entry in stored order, so two ids of which one matches no station give
// that station's name and then the placeholder.
QString staffStationNames(const RestaurantStaffMember& member, const QList<pos::PosStation>& stations)
{
    if (member.restaurantStaffRole != RestaurantStaffRole::kitchen || member.kitchenStationIds.isEmpty())
        return QStringLiteral("—");
    QStringList names;
    for (const QString& id : member.kitchenStationIds) {
        const auto found = std::find_if(stations.begin(), stations.end(), [&id](const pos::PosStation& s) { return s.id == id; });
        names << (found != stations.end() ? found->name : QStringLiteral("Bilinmeyen istasyon"));
    }
    return names.join(QStringLiteral(", "));
}

StaffStatusLook staffStatusLook(RestaurantStaffStatus status)
{
    using T = core::StatusTone;
    switch (status) {
    case RestaurantStaffStatus::active:
        return {QStringLiteral("Aktif"), T::success};
    case RestaurantStaffStatus::pending:
        return {QStringLiteral("Davet bekliyor"), T::warning};
    case RestaurantStaffStatus::suspended:
        return {QStringLiteral("Askıda"), T::danger};
    case RestaurantStaffStatus::archived:
        return {QStringLiteral("Kaldırıldı"), T::neutral};
    case RestaurantStaffStatus::unknown:
        break;
    }
    return {QStringLiteral("Bilinmiyor"), T::neutral};
}

// Puts connected devices before revoked ones and, within each group, the latest seen first, with
// the creation time standing in for a device never seen. A device seen an hour ago comes before
// one created yesterday and never seen, and both come before one revoked after being seen a minute
// ago. Ties keep the order they arrived in.
QList<pos::PosHubDevice> sortedHubDevices(QList<pos::PosHubDevice> devices)
{
    const auto seen = [](const pos::PosHubDevice& d) { return d.lastSeenAt.value_or(d.createdAt); };
    std::stable_sort(devices.begin(), devices.end(), [&seen](const pos::PosHubDevice& a, const pos::PosHubDevice& b) {
        if (a.revoked() != b.revoked())
            return !a.revoked();
        return seen(a) > seen(b);
    });
    return devices;
}

QString devicePlatformLabel(pos::PosDevicePlatform platform)
{
    switch (platform) {
    case pos::PosDevicePlatform::windows:
        return QStringLiteral("Windows");
    case pos::PosDevicePlatform::macos:
        return QStringLiteral("macOS");
    case pos::PosDevicePlatform::android:
        return QStringLiteral("Android");
    case pos::PosDevicePlatform::ios:
        return QStringLiteral("iOS");
    case pos::PosDevicePlatform::web:
        return QStringLiteral("Web tarayıcısı");
    case pos::PosDevicePlatform::unknown:
        break;
    }
    return QStringLiteral("Bilinmiyor");
}

QString deviceLastSeenText(const pos::PosHubDevice& device)
{
    if (!device.lastSeenAt)
        return QStringLiteral("Henüz görülmedi");
    // A time that cannot be parsed shows as a dash rather than failing. The instant is moved to
    // Istanbul time before formatting, so 21:30 UTC reads 00:30 on the following day.
    const std::optional<QDateTime> instant = core::parseInstant(*device.lastSeenAt);
    const QString when = instant ? QLocale(QLocale::Turkish, QLocale::Turkey)
                                       .toString(instant->toTimeZone(core::istanbulZone()), QStringLiteral("dd MMM yyyy · HH:mm"))
                                 : QStringLiteral("—");
    return QStringLiteral("Son görülme: ") + when;
}

// --- StaffScreenModel ------------------------------------------------------------------------

StaffScreenModel::StaffScreenModel(cloud::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(&workspace)
{
    connect(&workspace, &cloud::Workspace::realtimeEvent, this, [this](const Json& event) {
        if (core::textAt(event, "type") == QLatin1String("restaurant.staff.updated"))
            load();
    });
}

StaffScreenModel::~StaffScreenModel() = default;

QString StaffScreenModel::selfId() const
{
    return m_workspace ? core::textAt(m_workspace->api().user(), "id") : QString();
}

// Builds the client on first use and returns the cached one afterwards. The injected source goes
// first; if it is unset or yields nothing, the workspace supplies the client. With the workspace
// gone the client has a null api, which runLoad checks for.
pos::client::PosCloudApi StaffScreenModel::cloud()
{
    if (!m_cachedCloud) {
        if (m_cloudSource)
            m_cachedCloud = m_cloudSource();
        if (!m_cachedCloud)
            m_cachedCloud = pos::client::PosCloudApi(m_workspace ? &m_workspace->api() : nullptr,
                                                     m_workspace ? m_workspace->restaurantId() : QString());
    }
    return *m_cachedCloud;
}

// Clears the hub pointer unless the connection state is hub, so callers need to test only that
// pointer before sending a request.
StaffHub StaffScreenModel::hub() const
{
    StaffHub current = m_hubSource ? m_hubSource() : StaffHub {};
    if (current.state != pos::client::PosConnectionState::hub)
        current.hub.reset();
    return current;
}

void StaffScreenModel::load()
{
    core::fireAndForget(loadNow(), QStringLiteral("staff load"));
}

QCoro::Task<void> StaffScreenModel::loadNow()
{
    // Each load takes a new number and the older ones become stale. If load 5 starts while load 4
    // is still waiting, the answer to 4 is dropped in runLoad whichever arrives first.
    const int seq = ++m_loadSeq;
    m_loadError.reset();
    Q_EMIT changed();
    return runLoad(QPointer<StaffScreenModel>(this), cloud(), seq);
}

// Static, with the model, client and number passed by value, because the model may be destroyed
// while the requests are under way.
QCoro::Task<void> StaffScreenModel::runLoad(QPointer<StaffScreenModel> self, pos::client::PosCloudApi cloud, int seq)
{
    std::optional<QList<RestaurantStaffMember>> members;
    std::exception_ptr failure;
    std::optional<pos::PosRestaurantConfig> config;
    if (!cloud.api()) {
        failure = std::make_exception_ptr(core::ApiException(core::apiText::somethingWrong));
    } else {
        // Both requests leave at once; only the staff list can fail the load.
        auto configTask = optionalConfig(cloud.config());
        try {
            auto staffTask = cloud.staff();
            members = co_await std::move(staffTask);
        } catch (...) {
            failure = std::current_exception();
        }
        // Awaited outside the try block since C++ allows no co_await in a catch handler, and
        // awaited even after a staff failure so the started request is seen through.
        config = co_await std::move(configTask);
    }
    // Nothing of the model may be touched before this test. A stale load leaves without storing,
    // reporting or signalling anything, as the newer one will do that.
    if (!self || seq != self->m_loadSeq)
        co_return;
    // Archived members never enter m_staff. A failed load sets only the error, so the list from
    // the last good load stays in place.
    if (members) {
        QList<RestaurantStaffMember> shown;
        for (const RestaurantStaffMember& member : *members) {
            if (member.status != RestaurantStaffStatus::archived)
                shown.append(member);
        }
        self->m_staff = std::move(shown);
        if (config) {
            QList<pos::PosStation> stations = config->stations;
            std::stable_sort(stations.begin(), stations.end(),
                             [](const pos::PosStation& a, const pos::PosStation& b) { return a.sortOrder < b.sortOrder; });
            self->m_stations = std::move(stations);
        }
    } else {
        self->m_loadError = core::reportFailure(u"staff read", failure);
    }
    Q_EMIT self->changed();
}

void StaffScreenModel::selectTab(const QString& tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
    // Devices are read when the tab is first opened. A failed read, or no hub at the time, leaves
    // m_devices unset, so switching away and back tries again.
    if (tab == QLatin1String("devices") && !m_devices)
        loadDevices();
}

void StaffScreenModel::hubChanged()
{
    Q_EMIT changed();
}

void StaffScreenModel::loadDevices()
{
    const StaffHub current = hub();
    if (!current.hub)
        return;
    m_devicesLoading = true;
    m_devicesError.reset();
    Q_EMIT changed();
    core::fireAndForget(runDevices(QPointer<StaffScreenModel>(this), current.hub), QStringLiteral("hub devices"));
}

// Works with the hub passed in rather than asking hub() again, so a change of connection during
// the wait does not redirect it. On failure the earlier device list is kept beside the error.
QCoro::Task<void> StaffScreenModel::runDevices(QPointer<StaffScreenModel> self, pos::client::PosStore::HubApiPtr hub)
{
    std::optional<QList<pos::PosHubDevice>> devices;
    std::exception_ptr failure;
    try {
        auto task = hub->devices();
        devices = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (devices)
        self->m_devices = sortedHubDevices(std::move(*devices));
    else
        self->m_devicesError = core::reportFailure(u"hub devices read", failure);
    self->m_devicesLoading = false;
    Q_EMIT self->changed();
}

bool StaffScreenModel::canRevoke(const pos::PosHubDevice& device) const
{
    return hub().hub && !m_revokingIds.contains(device.id);
}

void StaffScreenModel::revokeDevice(const pos::PosHubDevice& device)
{
    const StaffHub current = hub();
    if (!current.hub || m_revokingIds.contains(device.id))
        return;
    // Marked before the task starts, because a QCoro task runs at once up to its first wait.
    // Marking afterwards could leave the id stuck if the task finished without waiting.
    m_revokingIds.insert(device.id);
    Q_EMIT changed();
    core::fireAndForget(runRevoke(QPointer<StaffScreenModel>(this), current.hub, device), QStringLiteral("device revoke"));
}

QCoro::Task<void> StaffScreenModel::runRevoke(QPointer<StaffScreenModel> self, pos::client::PosStore::HubApiPtr hub, pos::PosHubDevice device)
{
    const QString name = device.deviceName.isEmpty() ? QStringLiteral("Bu cihaz") : device.deviceName;
    // Only the revocation itself sits in the try block; the flag moves the reload out of it, so a
    // failed reload is not reported as a failed revocation.
    bool done = false;
    std::exception_ptr failure;
    try {
        auto task = hub->revokeDevice(device.id);
        co_await std::move(task);
        done = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (done) {
        Q_EMIT self->toast(name + QStringLiteral(" cihazının bağlantısı kesildi."), core::StatusTone::success);
        // The list is read again from the hub that answered.
        self->m_devicesLoading = true;
        Q_EMIT self->changed();
        auto reload = runDevices(self, hub);
        co_await std::move(reload);
    } else {
        Q_EMIT self->toast(core::reportFailure(u"device revocation", failure), core::StatusTone::danger);
    }
    // The reload was a second wait, so the model may have gone since the first test.
    if (!self)
        co_return;
    // The id is released only after the reload, which keeps canRevoke false while the list still
    // shows the device as connected.
    self->m_revokingIds.remove(device.id);
    Q_EMIT self->changed();
}

// Exceptions are not caught here or in runSave; they reach whoever awaits the task, and then no
// toast is shown and no reload starts.
QCoro::Task<void> StaffScreenModel::save(std::optional<RestaurantStaffMember> member, StaffDraft draft)
{
    return runSave(QPointer<StaffScreenModel>(this), cloud(), std::move(member), std::move(draft));
}

QCoro::Task<void> StaffScreenModel::runSave(QPointer<StaffScreenModel> self, pos::client::PosCloudApi cloud,
                                            std::optional<RestaurantStaffMember> member, StaffDraft draft)
{
    const bool kitchen = draft.role == RestaurantStaffRole::kitchen;
    QString success;
    if (!member) {
        pos::CreateRestaurantStaffInput input;
        input.fullName = draft.fullName;
        input.email = draft.email;
        input.restaurantStaffRole = draft.role;
        // A new kitchen member without stations is sent with the field unset, while the update
        // below sends the empty list, so that clearing every station of an existing member is
        // expressed.
        if (kitchen && !draft.kitchenStationIds.isEmpty())
            input.kitchenStationIds = draft.kitchenStationIds;
        input.password = draft.password;
        auto task = cloud.createStaff(std::move(input));
        co_await std::move(task);
        success = draft.password ? QStringLiteral("Personel eklendi. Giriş bilgilerini kendisine iletin.")
                                 : QStringLiteral("Davet e-postası gönderildi: ") + draft.email.trimmed().toLower();
    } else {
        pos::UpdateRestaurantStaffInput input;
        input.fullName = draft.fullName;
        input.email = draft.email;
        input.restaurantStaffRole = draft.role;
        if (kitchen)
            input.kitchenStationIds = draft.kitchenStationIds;
        input.password = draft.password;
        // The form does not change the status, so the loaded one is sent back unchanged.
        input.status = member->status;
        input.expectedUpdatedAt = member->updatedAt;
        auto task = cloud.updateStaff(member->id, std::move(input));
        co_await std::move(task);
        success = QStringLiteral("Personel bilgileri kaydedildi.");
    }
    if (!self)
        co_return;
    Q_EMIT self->toast(success, core::StatusTone::success);
    self->load();
}

void StaffScreenModel::resendInvitation(const RestaurantStaffMember& member)
{
    // The busy test has to come before the request is built: cloud().resendStaffInvitation starts
    // sending as soon as it is called, so a test inside rowRequest would be too late. setStatus
    // and remove follow the same order.
    if (m_busyIds.contains(member.id))
        return;
    rowRequest(member, discard(cloud().resendStaffInvitation(member.id)), QStringLiteral("Davet e-postası yeniden gönderildi: ") + member.email);
}

void StaffScreenModel::setStatus(const RestaurantStaffMember& member, RestaurantStaffStatus status)
{
    if (m_busyIds.contains(member.id))
        return;
    // Every status other than suspended gets the text for a member who is active again.
    const QString text = staffDisplayText(member)
                         + (status == RestaurantStaffStatus::suspended ? QStringLiteral(" askıya alındı.") : QStringLiteral(" yeniden etkin."));
    rowRequest(member, discard(cloud().updateStaff(member.id, statusUpdate(member, status))), text);
}

void StaffScreenModel::remove(const RestaurantStaffMember& member, const QString& reason)
{
    if (m_busyIds.contains(member.id))
        return;
    rowRequest(member, discard(cloud().removeStaff(member.id, member.updatedAt, reason.trimmed())),
               staffDisplayText(member) + QStringLiteral(" hesabı kaldırıldı."));
}

// Takes a request that is already running, marks the row busy and leaves the outcome to runRow.
// Callers must have made sure that the id is not busy.
void StaffScreenModel::rowRequest(const RestaurantStaffMember& member, QCoro::Task<void> request, QString successText)
{
    m_busyIds.insert(member.id);
    Q_EMIT changed();
    core::fireAndForget(runRow(QPointer<StaffScreenModel>(this), member.id, std::move(request), std::move(successText)), QStringLiteral("staff row"));
}

QCoro::Task<void> StaffScreenModel::runRow(QPointer<StaffScreenModel> self, QString id, QCoro::Task<void> request, QString successText)
{
    bool done = false;
    QString failureText;
    // Stays 0 for failures that are not an ApiException, so these never take the conflict path.
    int status = 0;
    try {
        co_await std::move(request);
        done = true;
    } catch (const core::ApiException& error) {
        failureText = error.message();
        status = error.statusCode();
    } catch (...) {
        failureText = core::reportFailure(u"staff row action");
    }
    if (!self)
        co_return;
    if (done) {
        Q_EMIT self->toast(successText, core::StatusTone::success);
        // Awaiting the reload keeps the row busy until the new list has been handled, so after a
        // good reload the next action carries the fresh updatedAt instead of the one just used up.
        auto reload = self->loadNow();
        co_await std::move(reload);
    } else {
        Q_EMIT self->toast(failureText, core::StatusTone::danger);
        // A concurrent change: the row shows the newer record and its new updatedAt.
        if (status == 409)
            self->load();
    }
    if (!self)
        co_return;
    self->m_busyIds.remove(id);
    Q_EMIT self->changed();
}

} // namespace features::staff
