/*
 * Links point-of-sale rows of the settings view to the screens they open. A fixed table pairs each
 * row key with a title and a maker function, and `installPosConfigSections` turns each entry into
 * an open callback on the view. No screen exists until its callback runs, which makes a new one on
 * every opening and hands it to `openSection` to show and await.
 */
#include "shell/pos_config_sections.h"

#include "base/async.h"
#include "features/floor_layout/layout_editor_screen.h"
#include "features/hub_admin/hub_admin_screen.h"
#include "features/hub_admin/hub_connection_screen.h"
#include "features/hub_admin/printers_screen.h"
#include "features/pos_settings/option_groups_screen.h"
#include "features/pos_settings/pos_settings_screen.h"
#include "features/pos_settings/stations_screen.h"
#include "features/settings/settings_view.h"

namespace shell {

const std::vector<PosConfigSection>& posConfigSections()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The makers capture nothing and get the workspace as an argument, so the table holds
    // no session's state.
    static const std::vector<PosConfigSection> sections {
        {QStringLiteral("settings-row-pos-settings"), QStringLiteral("POS ayarları"),
         [](cloud::Workspace& w) -> QWidget* { return new features::pos_settings::PosSettingsScreen(w); }},
        {QStringLiteral("settings-row-pos-stations"), QStringLiteral("İstasyonlar ve ürün eşleme"),
         [](cloud::Workspace& w) -> QWidget* { return new features::pos_settings::StationsScreen(w); }},
        {QStringLiteral("settings-row-pos-layout"), QStringLiteral("Masa planı düzeni"),
         [](cloud::Workspace& w) -> QWidget* { return new features::floor_layout::LayoutEditorScreen(w); }},
        {QStringLiteral("settings-row-pos-option-groups"), QStringLiteral("Seçenek grupları"),
         [](cloud::Workspace& w) -> QWidget* { return new features::pos_settings::OptionGroupsScreen(w); }},
        {QStringLiteral("settings-row-pos-printers"), QStringLiteral("Yazıcılar"),
         [](cloud::Workspace& w) -> QWidget* { return new features::hub_admin::PrintersScreen(w); }},
        {QStringLiteral("settings-row-pos-hub"), QStringLiteral("Ana bilgisayar ve cihazlar"),
         [](cloud::Workspace& w) -> QWidget* { return new features::hub_admin::HubAdminScreen(w); }},
        {QStringLiteral("settings-row-hub-connection"), QStringLiteral("Ana bilgisayar bağlantısı"),
         [](cloud::Workspace&) -> QWidget* { return new features::hub_admin::HubConnectionScreen(); }},
    };
    return sections;
}

namespace {
// `title` is taken by value because the coroutine can outlive its caller's string while it is
// suspended.
QCoro::Task<void> openSection(QWidget* context, QWidget* page, QString title)
{
    auto opened = features::settings::openSettingsPage(context, page, std::move(title));
    co_await std::move(opened);
}
} // namespace

void installPosConfigSections(features::settings::SettingsView* settings, cloud::Workspace& workspace)
{
    // The callbacks copy this pointer, not the workspace, which must therefore outlive them.
    cloud::Workspace* shared = &workspace;
    for (const PosConfigSection& section : posConfigSections()) {
        const QString title = section.title;
        const auto make = section.make;
        // The lambda is no coroutine itself: it passes copies on, so a suspended task does not
        // need the lambda's captures. For `settings-row-pos-printers` it makes a `PrintersScreen`
        // titled "Yazıcılar".
        settings->setPage(section.rowKey,
                          {.open = [shared, title, make](QWidget* context) { return openSection(context, make(*shared), title); }, .summary = {}});
    }
}

} // namespace shell
