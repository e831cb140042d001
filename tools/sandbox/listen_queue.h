#pragma once

#include <httplib.h>

#include <sys/socket.h>

#include <memory>
#include <string>

namespace sandbox {

/// Binds the server to host and port (0: any free port) and answers the port, or -1.
///
/// cpp-httplib listens with a queue of five connections. A burst beyond it (a hundred requests at
/// once, or a program opening its first screen) has its connection requests dropped by the kernel
/// and sent again after one, three and seven seconds, so a server on loopback looks slow to a client
/// that is not. Listening again on the bound socket lengthens the queue. The address is reused as
/// usual but the port is not shared: a second server on a taken port fails instead of splitting the
/// connections with the first.
inline int bindWithLongQueue(httplib::Server& server, const std::string& host, int port)
{
    auto listening = std::make_shared<int>(-1);
    server.set_socket_options([listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        *listening = sock;
    });
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound > 0 && *listening >= 0)
        ::listen(*listening, SOMAXCONN);
    return bound > 0 ? bound : -1;
}

} // namespace sandbox
