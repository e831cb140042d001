#include "platform/auto_updater.h"

namespace platform {

namespace {
AutoUpdater* g_current = nullptr;
} // namespace

AutoUpdater* AutoUpdater::current()
{
    return g_current;
}

AutoUpdater* AutoUpdater::setCurrent(AutoUpdater* updater)
{
    AutoUpdater* previous = g_current;
    g_current = updater;
    return previous;
}

FakeAutoUpdater::FakeAutoUpdater()
    : m_previous(AutoUpdater::setCurrent(this))
{
}

FakeAutoUpdater::~FakeAutoUpdater()
{
    AutoUpdater::setCurrent(m_previous);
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
