#include "widgets/export_toast.h"

#include "ui/toasts.h"

namespace ui {

void showExportToast(QWidget* context, const domain::ExportToast& toast)
{
    std::vector<ToastAction> actions;
    for (const auto& [label, callback] : toast.actions)
        actions.push_back({label, callback});
    showToast(context, toast.message, toast.tone == domain::ExportToast::Tone::danger ? StatusTone::danger : StatusTone::success, std::move(actions));
}

} // namespace ui
