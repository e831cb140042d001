/*
 * Opens addresses with the default program and shows a file's folder through xdg-open, behind a
 * process-wide launcher that tests can replace.
 */
#include "platform/desktop_launcher.h"

#include "base/current.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {
core::CurrentSlot<DesktopLauncher> g_current;
} // namespace

DesktopLauncher& DesktopLauncher::current()
{
    static LinuxDesktopLauncher desktop;
    return g_current.get(desktop);
}

DesktopLauncher* DesktopLauncher::setCurrent(DesktopLauncher* launcher)
{
    return g_current.install(launcher);
}

bool LinuxDesktopLauncher::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool LinuxDesktopLauncher::revealFile(const QString& path)
{
    // Only the containing folder is shown: /tmp/a/report.xlsx opens /tmp/a, and the file itself is
    // not selected.
    const QString folder = QFileInfo(path).absolutePath();
    if (folder.isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace platform
