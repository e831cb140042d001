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

} // namespace testing_support
