#pragma once

// A workspace for tests over a fake cloud, and the process-wide settings such a test installs.

#include "base/current.h"
#include "base/preferences.h"
#include "cloud/workspace.h"

#include <memory>

namespace core {
class Api;
}

namespace testing_support {

/// A workspace's options for tests: its realtime client bypasses any proxy of the environment,
/// so that the stream reaches the fake cloud on loopback.
[[nodiscard]] core::Workspace::Options testWorkspaceOptions();

/// A workspace over `api` with the test options, after its first refresh (no polling, no stream).
[[nodiscard]] std::unique_ptr<core::Workspace> refreshedWorkspace(core::Api& api);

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
