/*
 * Builds the shell's settings destination and attaches to its view what other features supply.
 * settingsDestination hands out an entry whose page maker is buildSettingsPage, so nothing is
 * built until that maker is called with a context. The order site, receipt and notification pages
 * go in as callbacks and are made only when opened, while the update panel is made along with the
 * view.
 */
#include "shell/settings_page.h"

#include "base/async.h"
#include "domain/push/restaurant_push.h"
#include "domain/updates/desktop_updates.h"
#include "features/notification_settings/notification_settings_view.h"
#include "features/order_site/order_site_page.h"
#include "features/receipt_settings/receipt_settings_dialog.h"
#include "features/settings/settings_view.h"
#include "features/updates/update_views.h"
#include "printing/receipt_printing.h"
#include "shell/pos_config_sections.h"

#include <QPointer>

namespace shell {

namespace {

// The workspace and preferences of the context are dereferenced unchecked and must be set; updates
// may be null, and then no update panel is added.
QWidget* buildSettingsPage(const widgets::DestinationContext& context)
{
    domain::DesktopUpdates* updates = context.updates;
    cloud::Workspace* workspace = context.workspace;
    auto* settings = new features::settings::SettingsView(*workspace, *context.preferences, updates);
    if (updates && updates->platform() != domain::UpdatePlatform::unsupported)
        settings->setUpdatePanel(new features::updates::UpdatePanel(*updates));
    settings->setOrderSiteOpener([workspace](QWidget* page) {
        auto task = features::order_site::showOrderSite(page, *workspace);
        core::fireAndForget(std::move(task), QStringLiteral("order site"));
    });
    // Held weakly because the two callbacks below can run long after this function returns, when
    // the receipt printer may already be gone; they then pass on a null pointer.
    const QPointer<printing::ReceiptPrinting> receipts(context.receipts);
    settings->setPage(
        QStringLiteral("settings-row-receipt"),
        {.open = [workspace, receipts](QWidget* page) { return features::receipt_settings::showReceiptSettings(page, workspace, receipts); },
         .summary = [workspace, receipts] { return features::receipt_settings::receiptSettingsSummary(*workspace, receipts); }});
    installPosConfigSections(settings, *workspace);
    // "Bildirimler" only while a push controller runs (phone hosts).
    if (QPointer<domain::RestaurantPush> push = domain::RestaurantPush::current().value()) {
        cloud::Api* api = context.api;
        // The push controller is checked again at the click, since it can end while the settings
        // page stays open. The workspace's raw centre data is also read at that moment, so the
        // page starts from current values.
        settings->setNotificationsOpener([workspace, api, push](QWidget* page) {
            if (!push)
                return;
            auto* view = new features::notification_settings::NotificationSettingsView(*api, *push, workspace->center().raw);
            core::fireAndForget(features::settings::openSettingsPage(page, view, QStringLiteral("Bildirimler")), QStringLiteral("notifications"));
        });
    }
    return settings;
}

} // namespace

widgets::ShellDestinationEntry settingsDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::settings;
    entry.icon = widgets::ShellGlyph::settings;
    entry.page = buildSettingsPage;
    return entry;
}

} // namespace shell
