#pragma once

// The open-file dialog for one file of a type group, behind a small layer so that tests can
// answer it.

#include "base/current.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace platform {

/// What an open dialog offers: one type group (its label, MIME types, Apple type identifiers and
/// file extensions without the dot). No initial folder; the default button text.
struct OpenFileRequest {
    QString typeLabel;
    QStringList mimeTypes;
    QStringList appleTypes;
    QStringList extensions;
};

class OpenFileDialogs {
public:
    virtual ~OpenFileDialogs() = default;
    /// Asks the user for one existing file. Completes with its path, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickOpenPath(QWidget* parent, OpenFileRequest request) = 0;
    /// The process-wide dialogs: the Qt ones unless a test installed its own.
    static OpenFileDialogs& current();
    /// Installs `dialogs` (nullptr restores the Qt ones); returns the previous one.
    static OpenFileDialogs* setCurrent(OpenFileDialogs* dialogs);
};

/// The Qt open dialog, window-modal on `parent`, awaited without a nested event loop.
class QtOpenFileDialogs final : public OpenFileDialogs {
public:
    QCoro::Task<std::optional<QString>> pickOpenPath(QWidget* parent, OpenFileRequest request) override;
};

} // namespace platform
