/*
 * Runs the sandbox as a child process, learns its two ports from the first line it prints, and
 * gives tests HTTP clients bound to those ports. Construction blocks until that line has been read
 * and checked, so a finished object always has usable ports. The request helpers take such a
 * client and go through one converter, which throws when no response came and otherwise keeps
 * status, headers and decoded body. Sign-in comes before pairing, because a pair ticket is asked
 * for with an access token.
 */
#include "sandbox_process.h"

#include <stdexcept>

namespace sandbox_tests {

SandboxProcess::SandboxProcess(const QStringList& arguments)
{
    // QStringLiteral accepts only a string literal, so the build has to define this macro as a
    // quoted string.
    m_process.setProgram(QStringLiteral(VELMORA_SANDBOX));
    m_process.setArguments(arguments);
    // Separate channels keep error output out of the line parsed as JSON below, and let the
    // failure message quote standard error alone.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessEnvironment([] {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VELMORA_SANDBOX_PASSWORD"));
        return environment;
    }());
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        throw std::runtime_error("sandbox did not start");
    }
    // It prints its ports once its data is seeded: well under a second in an ordinary build, but
    // some ten seconds in the instrumented one on a busy machine. The deadline only ends a start
    // that will never come.
    QByteArray line;
    // A read may end in the middle of the line, so pieces are collected until a newline shows up.
    while (!line.contains('\n')) {
        // The limit applies to each wait for more output, not to the whole start; a child that
        // exits early also ends the wait with false.
        if (!m_process.waitForReadyRead(60000)) {
            // When the constructor throws, the class's destructor does not run; QProcess's own
            // destructor then kills the child.
            throw std::runtime_error("sandbox printed no ports: " + m_process.readAllStandardError().toStdString());
        }
        line += m_process.readAllStandardOutput();
    }
    // Text after the first newline is dropped. A line that is not JSON, or lacks a port, throws
    // here as well.
    const Json ports = Json::parse(line.left(line.indexOf('\n')).toStdString());
    m_cloudPort = ports.at("cloudPort").get<int>();
    m_hubPort = ports.at("hubPort").get<int>();
    if (ports.at("cloudBase") != "http://127.0.0.1:" + std::to_string(m_cloudPort) + "/v1"
        || ports.at("hubAddress") != "http://127.0.0.1:" + std::to_string(m_hubPort)) {
        throw std::runtime_error("sandbox printed inconsistent addresses");
    }
}

// The caller owns the returned object. `failure` is written only when the start fails.
SandboxProcess* startForSuite(const QStringList& arguments, std::string& failure)
{
    try {
        return new SandboxProcess(arguments);
    } catch (const std::exception& error) {
        failure = error.what();
        return nullptr;
    }
}

SandboxProcess::~SandboxProcess()
{
    m_process.terminate();
    // The child gets five seconds to end by itself before it is killed, so teardown waits about
    // seven seconds at most.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

std::unique_ptr<httplib::Client> SandboxProcess::cloud() const
{
    // The client knows host and port only: the "/v1" of the printed base is not added to request
    // paths.
    auto client = std::make_unique<httplib::Client>("127.0.0.1", m_cloudPort);
    client->set_read_timeout(5, 0);
    return client;
}

std::unique_ptr<httplib::Client> SandboxProcess::hub() const
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", m_hubPort);
    client->set_read_timeout(5, 0);
    return client;
}

namespace {
Answer answerOf(const httplib::Result& result)
{
    if (!result) {
        throw std::runtime_error("no answer: " + httplib::to_string(result.error()));
    }
    Answer answer;
    answer.status = result->status;
    answer.headers = result->headers;
    // With exceptions off, a body that is empty or not JSON parses to a discarded value, which
    // becomes null below.
    answer.body = Json::parse(result->body, nullptr, false);
    if (answer.body.is_discarded()) {
        answer.body = Json();
    }
    return answer;
}
} // namespace

Answer get(httplib::Client& client, const std::string& path, const httplib::Headers& headers)
{
    return answerOf(client.Get(path.c_str(), headers));
}

Answer postRaw(httplib::Client& client, const std::string& path, const std::string& body, const httplib::Headers& headers)
{
    return answerOf(client.Post(path.c_str(), headers, body, "application/json"));
}

Answer post(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers)
{
    return postRaw(client, path, body.dump(), headers);
}

Answer patch(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers)
{
    return answerOf(client.Patch(path.c_str(), headers, body.dump(), "application/json"));
}

Answer put(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers)
{
    return answerOf(client.Put(path.c_str(), headers, body.dump(), "application/json"));
}

Answer httpDelete(httplib::Client& client, const std::string& path, const Json& body, const httplib::Headers& headers)
{
    return answerOf(client.Delete(path.c_str(), headers, body.dump(), "application/json"));
}

httplib::Headers bearer(const std::string& token)
{
    return {{"Authorization", "Bearer " + token}};
}

std::string pairDevice(httplib::Client& cloud, httplib::Client& hub, const std::string& restaurant, const std::string& ownerAccess,
                       const Json& device)
{
    std::string hubId;
    const Answer hubs = get(cloud, "/pos/restaurants/" + restaurant + "/hubs", bearer(ownerAccess));
    // If several hubs are active, the last one listed is used.
    for (const Json& entry : hubs.data()) {
        if (entry["status"] == "ACTIVE")
            hubId = entry["id"];
    }
    const Answer ticket = post(cloud, "/pos/restaurants/" + restaurant + "/hubs/" + hubId + "/pair-tickets", device, bearer(ownerAccess));
    if (ticket.status != 200) {
        throw std::runtime_error("pair ticket of hub " + hubId + " refused: " + ticket.body.dump());
    }
    Json pairing = device;
    pairing["pairTicket"] = ticket.data().value("ticket", std::string());
    const Answer paired = post(hub, "/hub/v1/pair", pairing);
    if (paired.status != 200) {
        throw std::runtime_error("pairing refused: " + paired.body.dump());
    }
    // The hub's reply is read straight from the body; the cloud's replies are wrapped in "data".
    return paired.body.value("deviceToken", std::string());
}

Json signIn(httplib::Client& cloud, const std::string& email, const std::string& password)
{
    const Answer answer = post(cloud, "/auth/login", {{"email", email}, {"password", password}, {"role", "RESTAURANT_STAFF"}});
    if (answer.status != 200) {
        throw std::runtime_error("sign-in failed: " + answer.body.dump());
    }
    return answer.data();
}

} // namespace sandbox_tests
