#include "shell/pos_config_sections.h"

#include "base/async.h"
#include "features/pos_settings/option_groups_screen.h"
#include "features/pos_settings/pos_settings_screen.h"
#include "features/pos_settings/stations_screen.h"
#include "features/settings/settings_view.h"

namespace ui {

const std::vector<PosConfigSection>& posConfigSections()
{
    static const std::vector<PosConfigSection> sections {
        {QStringLiteral("POS ayarları"), [](core::Workspace& w) -> QWidget* { return new features::PosSettingsScreen(w); }},
        {QStringLiteral("İstasyonlar ve ürün eşleme"), [](core::Workspace& w) -> QWidget* { return new features::StationsScreen(w); }},
        {QStringLiteral("Seçenek grupları"), [](core::Workspace& w) -> QWidget* { return new features::OptionGroupsScreen(w); }},
    };
    return sections;
}

void installPosConfigSections(features::SettingsView* settings, core::Workspace& workspace)
{
    core::Workspace* shared = &workspace;
    for (const PosConfigSection& section : posConfigSections()) {
        const QString title = section.title;
        const auto make = section.make;
        settings->setPageOpener(title, [shared, title, make](QWidget* context) {
            auto task = features::openSettingsPage(context, make(*shared), title);
            core::fireAndForget(std::move(task), title);
        });
    }
}

} // namespace ui
