#pragma once

// Starts the real sandbox program on free ports and reads the ports it prints.

#include "base/json.h"

#include <QProcess>
#include <QStringList>

#include <httplib.h>

#include <memory>
#include <string>
#include <utility>

namespace sandbox_tests {

class SandboxProcess final {
public:
    /// Starts the program with these extra arguments; throws when it does not come up.
    explicit SandboxProcess(const QStringList& arguments = {});
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    [[nodiscard]] int cloudPort() const { return m_cloudPort; }
    [[nodiscard]] int hubPort() const { return m_hubPort; }
    [[nodiscard]] std::unique_ptr<httplib::Client> cloud() const;
    [[nodiscard]] std::unique_ptr<httplib::Client> hub() const;

private:
    QProcess m_process;
    int m_cloudPort = 0;
    int m_hubPort = 0;
};

/// Starts a sandbox for a test or a suite: null, with `failure` set, when it does not come up, so
/// that each test that needs it fails with it. An exception out of SetUpTestSuite would read as the
/// suite's tests being skipped, and a run would pass without them.
[[nodiscard]] SandboxProcess* startForSuite(const QStringList& arguments, std::string& failure);

/// One answer: status and decoded body (null when the body is not JSON).
struct Answer {
    int status = 0;
    Json body;
    httplib::Headers headers;
    /// The unwrapped "data" of a cloud answer (null when there is none). A reference into a named
    /// answer; a copy from a temporary one (`get(...).data()`), so that nothing bound to it or
    /// looped over outlives the answer it came from.
    [[nodiscard]] const Json& data() const&
    {
        static const Json none;
        return body.is_object() && body.contains("data") ? body["data"] : none;
    }
    [[nodiscard]] Json data() && { return std::as_const(*this).data(); }
    [[nodiscard]] std::string code() const { return body.is_object() ? body.value("code", std::string()) : std::string(); }
};

[[nodiscard]] Answer get(httplib::Client& client, const std::string& path, const httplib::Headers& headers = {});
[[nodiscard]] Answer post(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers = {});
[[nodiscard]] Answer patch(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers = {});
[[nodiscard]] Answer put(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers = {});
/// A DELETE with a JSON body.
[[nodiscard]] Answer httpDelete(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers = {});
[[nodiscard]] Answer postRaw(httplib::Client& client, const std::string& path, const std::string& body, const httplib::Headers& headers = {});
[[nodiscard]] httplib::Headers bearer(const std::string& token);

inline constexpr const char* kPassword = "Sandbox-1234";
inline constexpr const char* kOwner = "sahip@sandbox.velmora.test";

/// Signs in and answers the sign-in data ({"user", "tokens"}).
[[nodiscard]] Json signIn(httplib::Client& cloud, const std::string& email, const std::string& password = kPassword);
/// Pairs `device` ({deviceId, deviceName, platform}) with the restaurant's active hub through a
/// pair ticket the owner asks for, and answers the hub's device token (throws when a step fails).
[[nodiscard]] std::string pairDevice(httplib::Client& cloud, httplib::Client& hub, const std::string& restaurant, const std::string& ownerAccess,
                                     const Json& device);

} // namespace sandbox_tests
