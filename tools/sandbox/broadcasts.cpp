// The announcements of the center: marking one read.

#include "cloud.h"

#include <httplib.h>

namespace sandbox {

void Cloud::installBroadcasts(httplib::Server& server)
{
    // One shared list: a read mark counts for everybody in the sandbox.
    route(server, "POST", R"(/broadcast-notifications/([^/]+)/read)", Write::idempotent, [this](Call& call) {
        const std::string id = call.request.matches[1].str();
        for (Json& broadcast : m_broadcasts) {
            if (str(broadcast, "id") != id) {
                continue;
            }
            if (broadcast["readAt"].is_null()) {
                broadcast["readAt"] = nowIso();
            }
            return broadcast;
        }
        throw HttpError(404, "NOT_FOUND", "Duyuru bulunamadı.");
    });
}

} // namespace sandbox
