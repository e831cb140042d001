#pragma once

// Export saving: writes a report to a file the user picks, as a workbook or as CSV, and offers to
// open it or show it in its folder.

#include "domain/xlsx.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace domain {

enum class ExportFormat { excel, csv };

/// "xlsx" or "csv".
[[nodiscard]] QString exportExtension(ExportFormat format);
/// The base name, a dot and the format's extension: "rapor" and excel give "rapor.xlsx".
[[nodiscard]] QString exportFileName(const QString& baseName, ExportFormat format);

/// A message for the user about an export, with optional actions (label and callback).
struct ExportToast {
    enum class Tone { success, danger };
    QString message;
    Tone tone = Tone::success;
    std::vector<std::pair<QString, std::function<void()>>> actions;
};

/// The process-wide, replaceable operations behind `saveExport`. Each starts as its default.
struct ExportHooks {
    /// Asks for the path to write; none when the user cancelled. Default: the platform's save
    /// dialog with the format's one file type and the suggested name.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString suggestedName, ExportFormat format)> pickPath;
    /// Opens the written file with the desktop's default program for it. Answers success.
    std::function<bool(const QString& path)> open;
    /// Shows the written file's folder in the desktop's file manager. Answers success.
    std::function<bool(const QString& path)> reveal;
    /// Whether this is a desktop host, where exports are written. Default: the host's facts.
    std::function<bool()> isDesktopHost;
    /// Shows a message on the calling screen. Default: none; the application installs the shell's
    /// toasts (`widgets::showExportToast`).
    std::function<void(QWidget* context, const ExportToast& toast)> toast;

    [[nodiscard]] static ExportHooks defaults();
    /// The hooks every later save uses; assign to replace one.
    [[nodiscard]] static ExportHooks& current();
};

/// Asks for a path, builds only the chosen format's bytes (the workbook from `sheets` through
/// `buildXlsx`, or the CSV producer's bytes as they are), writes them atomically and tells the
/// user. Gives the written path, or none when nothing was written. Failures are reported to the
/// user on `context` (while it lives) and never raised. The producers are called after the path
/// is known, also when `context` has gone meanwhile, so they must not rely on it.
QCoro::Task<std::optional<QString>> saveExport(QWidget* context, QString baseName, std::function<QByteArray()> csv, ExportFormat format,
                                               std::function<std::vector<XlsxSheet>()> sheets);

} // namespace domain
