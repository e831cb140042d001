#pragma once

// The save-file dialog, behind a small layer so that tests can answer it.

#include "base/current.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace platform {

/// What a save dialog offers: one accepted file type and a suggested file name.
struct SaveFileRequest {
    QString suggestedName;
    QString typeLabel; // for example "Excel çalışma kitabı"
    QString extension; // without the dot, for example "xlsx"
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    /// Asks the user where to save. Completes with the chosen path, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSavePath(QWidget* parent, SaveFileRequest request) = 0;

    /// The process-wide dialogs: the Qt ones unless a test installed its own.
    static FileDialogs& current();
    /// Installs `dialogs` (nullptr restores the Qt ones); returns the previous one.
    static FileDialogs* setCurrent(FileDialogs* dialogs);
};

/// The Qt save dialog, opened window-modal on `parent` and awaited without a nested event loop.
class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> pickSavePath(QWidget* parent, SaveFileRequest request) override;
};

} // namespace platform
