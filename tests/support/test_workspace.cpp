/*
 * Builds workspaces for tests and counts the change signals they emit. One table pairs a test-side
 * name with a signal, and the recorder connects to each entry in it, so a signal left out of the
 * table is neither counted nor reported as told. A recorder sees only what is emitted after its
 * construction, so one made on an already refreshed workspace starts from zero.
 */
#include "support/test_workspace.h"

#include "net/http_client.h"

#include "support/run_task.h"

namespace testing_support {

cloud::Workspace::Options testWorkspaceOptions()
{
    cloud::Workspace::Options options;
    // A factory, not a client: each call builds a fresh HttpClient with the proxy setting already
    // applied.
    options.eventClientFactory = [] {
        net::HttpClientOptions client;
        client.useEnvironmentProxy = false;
        return std::make_shared<net::HttpClient>(client);
    };
    return options;
}

std::unique_ptr<cloud::Workspace> refreshedWorkspace(cloud::Api& api)
{
    auto workspace = std::make_unique<cloud::Workspace>(api, testWorkspaceOptions());
    runTask(workspace->refresh());
    return workspace;
}

const std::vector<std::pair<std::string, cloud::WorkspaceSignal>>& workspaceParts()
{
    using W = cloud::Workspace;
    static const std::vector<std::pair<std::string, cloud::WorkspaceSignal>> parts = {
        {"orders", &W::ordersChanged},
        {"lookups", &W::lookupsChanged},
        {"connections", &W::connectionsChanged},
        {"restaurant", &W::restaurantChanged},
        {"courierAvailability", &W::courierAvailabilityChanged},
        {"unread", &W::unreadChanged},
        {"loadState", &W::loadStateChanged},
        {"online", &W::onlineChanged},
    };
    return parts;
}

WorkspaceSignals::WorkspaceSignals(const cloud::Workspace& workspace)
{
    // With m_context as the receiver, the connections end when the recorder is destroyed, so a
    // workspace that outlives it cannot call into dead counts. The init-capture gives each lambda
    // its own copy of the name.
    for (const auto& [name, part] : workspaceParts())
        QObject::connect(&workspace, part, &m_context, [this, name = name] { ++m_counts[name]; });
}

int WorkspaceSignals::count(const std::string& part) const
{
    const auto it = m_counts.find(part);
    // A part that has not fired since construction or clear() has no entry, so absence means zero.
    return it == m_counts.end() ? 0 : it->second;
}

int WorkspaceSignals::total() const
{
    int sum = 0;
    for (const auto& [name, count] : m_counts)
        sum += count;
    return sum;
}

std::set<std::string> WorkspaceSignals::told() const
{
    std::set<std::string> parts;
    for (const auto& [name, count] : m_counts) {
        if (count > 0)
            parts.insert(name);
    }
    return parts;
}

} // namespace testing_support
