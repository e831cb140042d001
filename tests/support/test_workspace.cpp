#include "support/test_workspace.h"

#include "net/http_client.h"

#include "support/run_task.h"

namespace testing_support {

core::Workspace::Options testWorkspaceOptions()
{
    core::Workspace::Options options;
    options.eventClientFactory = [] {
        core::HttpClientOptions client;
        client.useEnvironmentProxy = false;
        return std::make_shared<core::HttpClient>(client);
    };
    return options;
}

std::unique_ptr<core::Workspace> refreshedWorkspace(core::Api& api)
{
    auto workspace = std::make_unique<core::Workspace>(api, testWorkspaceOptions());
    runTask(workspace->refresh());
    return workspace;
}

const std::vector<std::pair<std::string, core::WorkspaceSignal>>& workspaceParts()
{
    using W = core::Workspace;
    static const std::vector<std::pair<std::string, core::WorkspaceSignal>> parts = {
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

WorkspaceSignals::WorkspaceSignals(const core::Workspace& workspace)
{
    for (const auto& [name, part] : workspaceParts())
        QObject::connect(&workspace, part, &m_context, [this, name = name] { ++m_counts[name]; });
}

int WorkspaceSignals::count(const std::string& part) const
{
    const auto it = m_counts.find(part);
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
