#pragma once

// The update feed host: the Linux appcast, the packages it announces and their Ed25519
// signatures, made with the test signing key of scripts/setup. The feed offers the program's own
// version unless a newer one is asked for (at start or later through the sandbox's control route).

#include "base/json.h"

#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace sandbox {

struct UpdatesOptions {
    /// The version the program reports; the first release of the feed.
    std::string programVersion;
    /// A newer version to publish at start; empty: none.
    std::string offeredVersion;
    /// The PEM private key that signs the packages; a missing key gives a key of this run only
    /// (whose signatures the program refuses).
    std::string signingKeyFile;
};

class Updates final {
public:
    explicit Updates(UpdatesOptions options);
    ~Updates();
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    /// GET /updates/linux/appcast.xml, GET /updates/packages/{name} and
    /// POST /sandbox/updates/publish.
    void install(httplib::Server& server);
    /// The address the feed's items point at, "http://127.0.0.1:<port>/updates".
    void setBaseUrl(std::string baseUrl);
    /// Publishes a release of `version` (empty: the newest one's next patch version); answers it.
    Json publish(std::string version);
    /// The feed as it is served now.
    [[nodiscard]] std::string feed() const;
    /// Whether the packages are signed with the key of scripts/setup (else with a key of this run).
    [[nodiscard]] bool usesSetupKey() const { return m_setupKey; }

private:
    struct Package {
        std::string version;
        std::string name;
        std::string bytes;
        std::string signature;
        std::string publishedAt;
    };

    [[nodiscard]] Package makePackage(const std::string& version) const;
    [[nodiscard]] std::string sign(const std::string& bytes) const;
    [[nodiscard]] Json describe(const Package& package) const;

    UpdatesOptions m_options;
    mutable std::mutex m_mutex;
    std::string m_baseUrl;
    std::vector<Package> m_packages; // oldest first
    void* m_key = nullptr; // EVP_PKEY*
    bool m_setupKey = false;
};

} // namespace sandbox
