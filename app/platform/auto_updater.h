#pragma once

// The platform's own auto-updater, which downloads and installs updates by itself (the macOS
// hosts' updater plug-in). This Linux build has none; the update controller then reports that
// checks cannot run. Tests drive the controller through the recording fake.

#include "base/current.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace platform {

/// What the updater reports back, in the order it usually happens.
struct AutoUpdaterReports {
    std::function<void(const QString& message)> error;
    std::function<void()> checking;
    /// The found item's display version and version texts (either may be empty).
    std::function<void(const QString& displayVersion, const QString& version)> available;
    std::function<void()> notAvailable;
    std::function<void()> downloaded;
    std::function<void()> willQuit;
};

class AutoUpdater {
public:
    virtual ~AutoUpdater() = default;

    virtual void setReports(AutoUpdaterReports reports) = 0;
    /// The feed the updater reads. Throws when the updater refuses it.
    virtual void setFeedUrl(const QString& url) = 0;
    /// Seconds between the updater's own scheduled checks; 0 turns them off.
    virtual void setScheduledCheckInterval(int seconds) = 0;
    /// Asks for a check; `inBackground` checks show no dialogs of the updater's own.
    virtual QCoro::Task<> checkForUpdates(bool inBackground) = 0;
    /// The "endStartup" method: the application's start is over.
    virtual void endStartup() = 0;

    /// The host's updater, or null where the host has none (as here).
    [[nodiscard]] static AutoUpdater* current();
    /// Installs `updater` (nullptr: none); returns the previous one.
    static AutoUpdater* setCurrent(AutoUpdater* updater);
};

} // namespace platform
