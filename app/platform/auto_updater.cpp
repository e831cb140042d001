/*
 * Holds the application's one current auto-updater in a file-local slot, which current() reads and
 * setCurrent() replaces.
 */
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

} // namespace platform
