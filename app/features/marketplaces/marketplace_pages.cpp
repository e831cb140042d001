// Joins the marketplace pages built in this folder to the frame's page slots: the schedule, the
// common settings, one connection's menu and the working hours editor of the connection page.

#include "domain/marketplace/working_week.h"
#include "features/marketplaces/marketplace_common_page.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_menu_panel.h"
#include "features/marketplaces/marketplace_schedule_page.h"
#include "widgets/working_hours_editor.h"

namespace features::marketplaces {

namespace {

QWidget* workingHoursEditor(MarketplaceWorkingHoursRequest request)
{
    widgets::MarketplaceWorkingHoursEditor::Options options;
    options.days = domain::workingWeekFrom(request.days);
    options.slotsPerDay = request.slotsPerDay;
    options.editable = request.editable;
    options.onSave = [save = std::move(request.save)](domain::WorkingWeek week) { return save(domain::workingWeekJson(week)); };
    return new widgets::MarketplaceWorkingHoursEditor(std::move(options));
}

void updateWorkingHoursEditor(QWidget* editor, const MarketplaceWorkingHoursRequest& request)
{
    auto* hours = qobject_cast<widgets::MarketplaceWorkingHoursEditor*>(editor);
    if (!hours)
        return;
    hours->setSlotsPerDay(request.slotsPerDay);
    hours->setEditable(request.editable);
    hours->setDays(domain::workingWeekFrom(request.days));
}

[[maybe_unused]] const bool kRegistered = [] {
    MarketplacePageSlots& joined = marketplacePageSlots();
    joined.openSchedule = showMarketplaceSchedule;
    joined.openCommonSettings = showMarketplaceCommonSettings;
    joined.openMenu = showMarketplaceMenu;
    joined.workingHoursEditor = workingHoursEditor;
    joined.updateWorkingHoursEditor = updateWorkingHoursEditor;
    return true;
}();

} // namespace

} // namespace features::marketplaces
