#pragma once

// "Ana bilgisayar ve cihazlar": the restaurant's point-of-sale hub as the cloud and (when this
// device is connected) the hub itself report it: status, clock, sync warnings and paired
// devices; and the hub's set-up: a hosted hub, this computer as the hub (claiming an installed
// hub found on this computer), the switches between the two, and the replacement question the
// cloud asks when another hub is active.

#include "pos/client/pos_cloud_api.h"
#include "pos/models/hub.h"
#include "ui/keyed_rows.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace cloud {
class Workspace;
}

namespace pos::client {
class HubApi;
class PosConnection;
class PosConnectionView;
} // namespace pos::client

namespace ui {
class WrappedText;
}

namespace features::hub_admin {

class HubHostedAction;
class HubLocalAction;

class HubAdminScreen final : public QWidget {
    Q_OBJECT
public:
    explicit HubAdminScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<pos::PosSyncStatusView>& cloudStatus() const { return m_cloudStatus; }
    [[nodiscard]] const std::optional<QString>& cloudError() const { return m_cloudError; }
    [[nodiscard]] bool cloudLoading() const { return m_cloudLoading; }
    [[nodiscard]] const std::optional<pos::PosHubSyncStatus>& hubStatus() const { return m_hubStatus; }
    [[nodiscard]] const std::optional<QList<pos::PosHubDevice>>& devices() const { return m_devices; }
    [[nodiscard]] const std::optional<QString>& hubError() const { return m_hubError; }
    [[nodiscard]] const std::optional<QString>& foundAddress() const { return m_foundAddress; }
    [[nodiscard]] bool probing() const { return m_probing; }
    [[nodiscard]] bool claiming() const { return m_claiming; }
    [[nodiscard]] const std::optional<QString>& claimError() const { return m_claimError; }
    [[nodiscard]] bool goingHosted() const { return m_goingHosted; }
    [[nodiscard]] const std::optional<QString>& hostedError() const { return m_hostedError; }

    /// How a probe looks for an installed hub that is not set up (the connection's own discovery
    /// of this computer unless replaced; tests point it at their hub).
    using HubFinder = std::function<QCoro::Task<std::optional<QString>>(pos::client::PosConnection& connection)>;
    void setHubFinder(HubFinder finder) { m_finder = std::move(finder); }

    void refresh();
    void claim(std::optional<QString> dialogTitle = std::nullopt);
    void goHosted();
    void probe();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Facts {
        bool mayManage = false;
        std::optional<pos::PosHubView> activeHub;
        bool hosted = false;
        bool localPossible = false;
        bool hostedPossible = false;
        bool showSetupChoice = false;
        bool showSwitch = false;
        bool clockSuspect = false;
    };

    static QCoro::Task<void> loadCloud(QPointer<HubAdminScreen> self);
    static QCoro::Task<void> loadHub(QPointer<HubAdminScreen> self);
    static QCoro::Task<void> runProbe(QPointer<HubAdminScreen> self, bool first);
    static QCoro::Task<void> runRefresh(QPointer<HubAdminScreen> self);
    static QCoro::Task<void> runConfirmClock(QPointer<HubAdminScreen> self, std::shared_ptr<const pos::client::HubApi> client, QDateTime shown);
    static QCoro::Task<void> runRevoke(QPointer<HubAdminScreen> self, std::shared_ptr<const pos::client::HubApi> client, pos::PosHubDevice device);
    static QCoro::Task<void> runClaim(QPointer<HubAdminScreen> self, QString title);
    static QCoro::Task<void> runGoHosted(QPointer<HubAdminScreen> self);

    void follow();
    [[nodiscard]] Facts facts() const;
    [[nodiscard]] std::optional<QString> thisDeviceId() const;
    void rebuild();
    QWidget* makeStatusCard();
    void showStatusCard(QWidget& card, const Facts& facts);
    QWidget* makeDevicesCard();
    void showDevicesCard(QWidget& card, const Facts& facts);
    QWidget* makeSetupChoiceCard();
    void showSetupChoiceCard(QWidget& card, const Facts& facts);
    QWidget* makeSetupCard();
    void showSetupCard(QWidget& card);
    QWidget* makeNoHubCard();
    void showNoHubCard(QWidget& card, const Facts& facts);
    QWidget* makeSwitchCard(bool toLocal);
    void showSwitchCard(QWidget& card);
    static QWidget* makeTipsCard();
    HubHostedAction* makeHostedAction(const QString& label);
    void showHostedAction(HubHostedAction& action);
    HubLocalAction* makeLocalAction(const QString& label, const std::optional<QString>& dialogTitle);
    void showLocalAction(HubLocalAction& action);
    void confirmClock();
    void revoke(const pos::PosHubDevice& device);

    cloud::Workspace& m_workspace;
    std::optional<pos::client::PosCloudApi> m_cloud;
    std::optional<pos::PosSyncStatusView> m_cloudStatus;
    std::optional<QString> m_cloudError;
    bool m_cloudLoading = true;
    std::optional<pos::PosHubSyncStatus> m_hubStatus;
    std::optional<QList<pos::PosHubDevice>> m_devices;
    std::optional<QString> m_hubError;
    std::shared_ptr<const pos::client::HubApi> m_hubClient;
    std::optional<QString> m_foundAddress;
    bool m_probing = false;
    bool m_claiming = false;
    std::optional<QString> m_claimError;
    bool m_goingHosted = false;
    std::optional<QString> m_hostedError;
    bool m_confirmingClock = false;
    std::optional<QString> m_revokingId;
    bool m_initialised = false;
    QPointer<pos::client::PosConnection> m_connection;
    QPointer<pos::client::PosConnectionView> m_view;
    QMetaObject::Connection m_viewLink;
    ui::WrappedText* m_heading = nullptr;
    // The cards under the heading, kept by key.
    std::optional<ui::KeyedRows<QWidget>> m_cards;
    HubFinder m_finder;
};

} // namespace features::hub_admin
