/*
 * Serves GET requests from a background thread through the test's handler. The route copies each
 * request into an exchange, records it, calls the handler and turns the reply into the response.
 * The port is bound before the thread starts, so it is fixed from construction on; the destructor
 * stops the server and then joins the thread.
 */
#include "support/loopback_http_server.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testing_support {

struct LoopbackHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    Handler handler;
    mutable std::mutex mutex;
    std::vector<HttpExchange> requests;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    Impl* impl = m_impl.get();
    // An idle kept-alive connection occupies a pool thread, so it is given up after one second.
    impl->server.set_keep_alive_timeout(1);
    // With eight threads a delayed reply does not hold up the others, but the handler has to cope
    // with concurrent calls.
    impl->server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    impl->server.Get(R"(.*)", [impl](const httplib::Request& request, httplib::Response& response) {
        HttpExchange exchange;
        exchange.method = QString::fromStdString(request.method);
        exchange.path = QString::fromStdString(request.target);
        for (const auto& [name, value] : request.headers)
            exchange.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        {
            // The lock ends before the handler runs, so the handler may call requestCount()
            // without deadlock and finds its own request already counted.
            std::lock_guard lock(impl->mutex);
            impl->requests.push_back(exchange);
        }
        const HttpReply reply = impl->handler(exchange);
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        // A plain 200 is left to the server, which then answers range requests itself with 206.
        if (reply.status != 200)
            response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name.toStdString(), value.toStdString());
        response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    });
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0)
        throw std::runtime_error("cannot bind a loopback port");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // Waits at most 500 times 2 ms, about a second, for the server to report that it is running.
    for (int i = 0; i < 500 && !impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

int LoopbackHttpServer::port() const
{
    return m_impl->port;
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_impl->port);
}

std::vector<HttpExchange> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

int LoopbackHttpServer::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return int(m_impl->requests.size());
}

} // namespace testing_support
