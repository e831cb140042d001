#pragma once

// A workspace for tests over a fake cloud, and the process-wide settings such a test installs.

#include "base/current.h"
#include "base/preferences.h"
#include "cloud/workspace.h"

#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cloud {
class Api;
}

namespace testing_support {

/// A workspace's options for tests: its realtime client bypasses any proxy of the environment,
/// so that the stream reaches the fake cloud on loopback.
[[nodiscard]] cloud::Workspace::Options testWorkspaceOptions();

/// A workspace over `api` with the test options, after its first refresh (no polling, no stream).
[[nodiscard]] std::unique_ptr<cloud::Workspace> refreshedWorkspace(cloud::Api& api);

/// Each change signal of a workspace with the name tests give it.
[[nodiscard]] const std::vector<std::pair<std::string, cloud::WorkspaceSignal>>& workspaceParts();

/// Counts what a workspace tells, part by part, from its making on.
class WorkspaceSignals final {
public:
    explicit WorkspaceSignals(const cloud::Workspace& workspace);
    [[nodiscard]] int count(const std::string& part) const;
    [[nodiscard]] int total() const;
    /// The parts told of at least once.
    [[nodiscard]] std::set<std::string> told() const;
    void clear() { m_counts.clear(); }

private:
    QObject m_context;
    std::map<std::string, int> m_counts;
};

/// Preferences kept in memory, installed as the current ones while they live.
class InstalledPreferences final : public core::Preferences, private core::InstalledWhileAlive<core::Preferences> {
public:
    InstalledPreferences()
        : InstalledWhileAlive(this)
    {
    }
    [[nodiscard]] QVariant value(const QString& key, const QVariant& fallback = {}) const override { return m_store.value(key, fallback); }
    void setValue(const QString& key, const QVariant& value) override { m_store.setValue(key, value); }
    void remove(const QString& key) override { m_store.remove(key); }
    [[nodiscard]] bool contains(const QString& key) const override { return m_store.contains(key); }

private:
    core::MemoryPreferences m_store;
};

} // namespace testing_support
