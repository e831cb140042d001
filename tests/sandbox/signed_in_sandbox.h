#pragma once

// A fresh sandbox (no generated orders) for each test, with the owner signed in to its cloud. Each
// test reads the seed as it was: in a run of the whole program (scripts/stress) no other test of
// the suite has changed it first, as in ctest's process per test.

#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sandbox_tests {

class SignedInSandboxTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_sandbox = startForSuite({"--order-every", "0"}, s_startFailure);
        ASSERT_NE(s_sandbox, nullptr) << s_startFailure;
        m_cloud = s_sandbox->cloud();
        const Json session = signIn(*m_cloud, kOwner);
        m_token = session["tokens"]["accessToken"];
        m_restaurantId = session["user"]["restaurantId"];
    }

    void TearDown() override
    {
        delete s_sandbox;
        s_sandbox = nullptr;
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
