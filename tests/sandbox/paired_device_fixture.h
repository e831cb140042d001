#pragma once

// A fresh sandbox (no generated orders) with the owner signed in to its cloud and one device
// paired with its hub, which has read the hub's bootstrap; commands go to the hub as that device.

#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sandbox_tests {

class PairedDeviceTest : public testing::Test {
protected:
    /// `commandPrefix` starts the ids of the commands this test sends.
    PairedDeviceTest(std::string deviceId, std::string deviceName, std::string commandPrefix)
        : m_deviceId(std::move(deviceId))
        , m_deviceName(std::move(deviceName))
        , m_commandPrefix(std::move(commandPrefix))
    {
    }

    void SetUp() override
    {
        m_sandbox = std::make_unique<SandboxProcess>(QStringList {"--order-every", "0"});
        m_cloud = m_sandbox->cloud();
        m_hub = m_sandbox->hub();
        const Json session = signIn(*m_cloud, kOwner);
        m_restaurant = session["user"]["restaurantId"];
        m_access = session["tokens"]["accessToken"];
        m_token = pairDevice(*m_cloud, *m_hub, m_restaurant, m_access,
                             {{"deviceId", m_deviceId}, {"deviceName", m_deviceName}, {"platform", "windows"}});
        ASSERT_FALSE(m_token.empty());
        m_bootstrap = get(*m_hub, "/hub/v1/bootstrap", device()).body;
    }

    /// The paired device's headers for the hub.
    [[nodiscard]] httplib::Headers device() const { return {{"Authorization", "Bearer " + m_token}, {"X-Velmora-Device", m_deviceId}}; }

    /// The owner's headers for the cloud with an idempotency key.
    [[nodiscard]] httplib::Headers keyed(const std::string& key) const
    {
        httplib::Headers headers = bearer(m_access);
        headers.emplace("Idempotency-Key", key);
        return headers;
    }

    /// Sends a command to the hub as the device and answers the hub's answer.
    Answer send(const std::string& type, const Json& payload)
    {
        const Json body = {{"commandId", m_commandPrefix + std::to_string(++m_commands)}, {"type", type}, {"payload", payload}};
        return post(*m_hub, "/hub/v1/commands", body, device());
    }

    /// Sends a command that must succeed and answers the hub's reply.
    Json command(const std::string& type, const Json& payload)
    {
        const Answer answer = send(type, payload);
        EXPECT_EQ(answer.status, 200) << type << ": " << answer.body.dump();
        return answer.body;
    }

    std::string m_deviceId;
    std::string m_deviceName;
    std::string m_commandPrefix;
    std::unique_ptr<SandboxProcess> m_sandbox;
    std::unique_ptr<httplib::Client> m_cloud;
    std::unique_ptr<httplib::Client> m_hub;
    std::string m_restaurant;
    std::string m_access;
    std::string m_token;
    Json m_bootstrap;
    int m_commands = 0;
};

} // namespace sandbox_tests
