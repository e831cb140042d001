#include "platform/auto_updater.h"

#include "base/current.h"

namespace platform {

namespace {
core::CurrentSlot<AutoUpdater> g_current;
} // namespace

AutoUpdater* AutoUpdater::current()
{
    return g_current.installed();
}

AutoUpdater* AutoUpdater::setCurrent(AutoUpdater* updater)
{
    return g_current.install(updater);
}

FakeAutoUpdater::FakeAutoUpdater()
    : InstalledWhileAlive(this)
{
}

void FakeAutoUpdater::setFeedUrl(const QString& url)
{
    if (refuseFeed)
        throw std::runtime_error("feed refused");
    feedUrl = url;
}

QCoro::Task<> FakeAutoUpdater::checkForUpdates(bool inBackground)
{
    checks.push_back(inBackground);
    if (failChecks)
        throw std::runtime_error("check refused");
    co_return;
}

void FakeAutoUpdater::endStartup()
{
    ++endStartups;
    if (failEndStartup)
        throw std::runtime_error("endStartup refused");
}

} // namespace platform
