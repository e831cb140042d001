#pragma once

// One fresh sandbox (no generated orders) for a whole suite, with the owner signed in to its
// cloud before each test.

#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sandbox_tests {

class SignedInSandboxTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_sandbox = startForSuite({"--order-every", "0"}, s_startFailure); }
    static void TearDownTestSuite()
    {
        delete s_sandbox;
        s_sandbox = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_sandbox, nullptr) << s_startFailure;
        m_cloud = s_sandbox->cloud();
        const Json session = signIn(*m_cloud, kOwner);
        m_token = session["tokens"]["accessToken"];
        m_restaurantId = session["user"]["restaurantId"];
    }

    /// The owner's headers for the cloud with this idempotency key.
    [[nodiscard]] httplib::Headers withKey(const std::string& key) const
    {
        httplib::Headers headers = bearer(m_token);
        headers.emplace("Idempotency-Key", key);
        return headers;
    }

    /// The owner's headers for the cloud with an idempotency key not used before.
    [[nodiscard]] httplib::Headers withNewKey() const
    {
        static int keys = 0;
        return withKey("sandbox-key-" + std::to_string(++keys));
    }

    inline static SandboxProcess* s_sandbox = nullptr;
    inline static std::string s_startFailure;
    std::unique_ptr<httplib::Client> m_cloud;
    std::string m_token;
    std::string m_restaurantId;
};

} // namespace sandbox_tests
