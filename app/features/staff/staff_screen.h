#pragma once

// The staff page of the shell: the restaurant's staff as the cloud keeps them, with adding,
// editing, suspending, re-activating, removing and resending invitations for owners and
// managers, and for those who administer the hub a second tab with the devices paired with it.
// Wide windows show a table and open the form in a dialog; the compact layout shows cards and
// the form in place of the page.

#include "cloud/workspace.h"
#include "features/staff/staff_screen_model.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class StaffAccess;
} // namespace core

namespace ui {
class AppButton;
class FilterTabs;
class PageHeading;
class WrappedText;
} // namespace ui

namespace features::staff {

class StaffDeviceCard;
class StaffRowView;

class StaffScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StaffScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);
    ~StaffScreen() override;

    [[nodiscard]] StaffScreenModel* model() const { return m_model; }
    [[nodiscard]] core::StaffAccess access() const;
    [[nodiscard]] bool compact() const;
    [[nodiscard]] bool inlineEditorOpen() const { return m_inlineMember.has_value() || m_inlineAdding; }

    /// Opens the add form (none) or the edit form of a member; completes when it closes.
    QCoro::Task<void> openEditor(std::optional<pos::RestaurantStaffMember> member);
    void closeInlineEditor();
    /// Carries out a row action (asking first where the action needs it).
    void runAction(const pos::RestaurantStaffMember& member, StaffAction action);
    /// Asks, then disconnects a device from the hub.
    void revokeDevice(const pos::PosHubDevice& device);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void followScopes();
    void refresh();
    void refreshHeading();
    void refreshStaffList();
    void refreshDevices();
    void rebuildShell();
    [[nodiscard]] bool hubTab() const;
    [[nodiscard]] std::vector<core::RestaurantStaffRole> rolesFor(const std::optional<pos::RestaurantStaffMember>& member) const;
    [[nodiscard]] bool canManage(const pos::RestaurantStaffMember& member) const;
    QWidget* listState();
    QWidget* actionsMenu(const pos::RestaurantStaffMember& member);
    void showDeviceCard(StaffDeviceCard& card, const pos::PosHubDevice& device, const QString& ownDeviceId);
    void buildInlineEditor();
    static QCoro::Task<void> runActionTask(QPointer<StaffScreen> self, pos::RestaurantStaffMember member, StaffAction action);
    static QCoro::Task<void> runRevokeTask(QPointer<StaffScreen> self, pos::PosHubDevice device);

    QPointer<cloud::Workspace> m_workspace;
    StaffScreenModel* m_model;
    bool m_started = false;
    bool m_compact = false;
    std::optional<pos::RestaurantStaffMember> m_inlineMember;
    bool m_inlineAdding = false;
    bool m_devicesRequested = false;

    QVBoxLayout* m_root;
    QStackedWidget* m_pages;
    QWidget* m_page = nullptr;
    QWidget* m_inlinePage = nullptr;
    ui::PageHeading* m_heading = nullptr;
    ui::AppButton* m_add = nullptr;
    QWidget* m_tabsSlot = nullptr;
    ui::FilterTabs* m_tabs = nullptr;
    QWidget* m_help = nullptr;
    QWidget* m_staffHost = nullptr;
    QVBoxLayout* m_staffHostLayout = nullptr;
    QString m_listState; // "list", "empty", "loading" or "error:" and the message
    QWidget* m_listStateView = nullptr;
    QWidget* m_table = nullptr;
    std::optional<ui::KeyedRows<StaffRowView>> m_staffRows;
    QWidget* m_devicesHost = nullptr;
    QVBoxLayout* m_devicesLayout = nullptr;
    // The devices tab: one notice (no hub, the wait, a failure, none paired) or a card per device,
    // kept by device so that a revoke in flight or a list read again updates the cards in place.
    QVBoxLayout* m_deviceNoticeLayout = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_deviceNotice;
    std::optional<ui::KeyedRows<StaffDeviceCard>> m_deviceCards;
};

} // namespace features::staff
