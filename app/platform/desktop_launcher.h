#pragma once

// Opening files and web addresses with the desktop's own programs, behind a small layer so that
// tests can record what would have been opened.

#include "base/current.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace platform {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;

    /// Opens the address with the default program for it (a browser, or the program for a file
    /// URL's type). Answers whether the desktop accepted it; a caller that gets false tells the
    /// user (the address to copy, say), never drops it.
    [[nodiscard]] virtual bool openUrl(const QUrl& url) = 0;
    /// Shows the folder of `path` in the desktop's file manager. Answers whether it was started.
    virtual bool revealFile(const QString& path) = 0;

    /// The process-wide launcher: the desktop's unless a test installed its own.
    static DesktopLauncher& current();
    /// Installs `launcher` (nullptr restores the desktop's); returns the previous one.
    static DesktopLauncher* setCurrent(DesktopLauncher* launcher);
};

/// The Linux desktop: the default programs through the desktop services, and the file manager
/// started detached by xdg-open on the file's folder (the program is given the folder as one
/// argument, never through a shell).
class LinuxDesktopLauncher final : public DesktopLauncher {
public:
    bool openUrl(const QUrl& url) override;
    bool revealFile(const QString& path) override;
};

} // namespace platform
