#pragma once

// Export messages on the shell's toasts.

#include "domain/export.h"

class QWidget;

namespace widgets {

/// Shows an export message on the nearest toast host, else the bottom bar, else nowhere; the
/// application installs it as `domain::ExportHooks::current().toast`.
void showExportToast(QWidget* context, const domain::ExportToast& toast);

} // namespace widgets
