#include "platform/desktop_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {
DesktopLauncher* g_current = nullptr;
} // namespace

DesktopLauncher& DesktopLauncher::current()
{
    static LinuxDesktopLauncher desktop;
    return g_current ? *g_current : desktop;
}

DesktopLauncher* DesktopLauncher::setCurrent(DesktopLauncher* launcher)
{
    DesktopLauncher* previous = g_current;
    g_current = launcher;
    return previous;
}

bool LinuxDesktopLauncher::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool LinuxDesktopLauncher::revealFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (folder.isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

FakeDesktopLauncher::FakeDesktopLauncher()
    : m_previous(DesktopLauncher::setCurrent(this))
{
}

FakeDesktopLauncher::~FakeDesktopLauncher()
{
    DesktopLauncher::setCurrent(m_previous);
}

bool FakeDesktopLauncher::openUrl(const QUrl& url)
{
    opened.push_back(url);
    return succeed;
}

bool FakeDesktopLauncher::revealFile(const QString& path)
{
    revealed.push_back(path);
    return succeed;
}

} // namespace platform
