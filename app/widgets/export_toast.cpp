/*
 * Copies an export message's labels and callbacks into toast actions and shows it; the danger tone
 * stays danger, any other tone becomes success.
 */
#include "widgets/export_toast.h"

#include "ui/toasts.h"

namespace widgets {

void showExportToast(QWidget* context, const domain::ExportToast& toast)
{
    std::vector<ui::ToastAction> actions;
    for (const auto& [label, callback] : toast.actions)
        actions.push_back({label, callback});
    ui::showToast(context, toast.message, toast.tone == domain::ExportToast::Tone::danger ? ui::StatusTone::danger : ui::StatusTone::success,
                  std::move(actions));
}

} // namespace widgets
