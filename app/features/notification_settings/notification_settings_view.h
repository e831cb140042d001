#pragma once

// "Bildirimler": which categories of push notification the member receives, one switch per
// category of their role and one for all, with the device's permission above them. Reachable
// only while a push controller runs (phone hosts). `PushPermissionView` is the one-time page
// that asks a member to turn notifications on.

#include "base/json.h"
#include "domain/messages/notification_preferences.h"
#include "ui/keyed_rows.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QVBoxLayout;

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class RestaurantPush;
} // namespace domain

namespace ui {
class AppButton;
class ErrorLine;
class InlineBanner;
} // namespace ui

namespace widgets {
class ModelSwitch;
} // namespace widgets

namespace features::notification_settings {

class NotificationSettingsView final : public QWidget {
    Q_OBJECT
public:
    NotificationSettingsView(cloud::Api& api, domain::RestaurantPush& push, Json center, QWidget* parent = nullptr);
    ~NotificationSettingsView() override;

    [[nodiscard]] domain::NotificationPreferencesModel* model() const { return m_model; }
    [[nodiscard]] bool asking() const { return m_asking; }
    void permissionAction();

private:
    void refresh();
    void readPermission();
    void toggle(domain::PushCategory category, bool on);
    void toggleAll(bool on);
    [[nodiscard]] std::vector<domain::PushCategory> shownCategories() const;
    static QCoro::Task<> runPermissionAction(QPointer<NotificationSettingsView> self);

    QPointer<domain::RestaurantPush> m_push;
    Json m_center;
    domain::NotificationPreferencesModel* m_model;
    bool m_asking = false;
    QVBoxLayout* m_column;
    QWidget* m_bannerSlot;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_banner;
    QWidget* m_loading;
    QWidget* m_groups = nullptr;
    widgets::ModelSwitch* m_all = nullptr;
    std::map<domain::PushCategory, widgets::ModelSwitch*> m_switches;
    QWidget* m_errorSlot;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_error;
};

class PushPermissionView final : public QWidget {
    Q_OBJECT
public:
    explicit PushPermissionView(domain::RestaurantPush& push, QWidget* parent = nullptr);
    [[nodiscard]] bool busy() const { return m_busy; }
    void proceed();

private:
    static QCoro::Task<> run(QPointer<PushPermissionView> self, QPointer<domain::RestaurantPush> push);
    QPointer<domain::RestaurantPush> m_push;
    bool m_busy = false;
    ui::AppButton* m_continue;
};

} // namespace features::notification_settings
