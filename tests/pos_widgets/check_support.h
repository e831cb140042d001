#pragma once

// A window with a store, a connection view in state hub and the check hub, for the check screen
// and payment view tests.

#include "check_hub.h"
#include "pos/client/pos_connection.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "widgets/pos_scopes.h"

#include "support/answering_dialogs.h"
#include "support/fake_pos_connection.h"
#include "support/run_task.h"

namespace kit_test {

using testing_support::AnsweringDialogs;

inline Json allRights()
{
    return Json {{"userId", "user-1"},
                 {"fullName", "Ayşe"},
                 {"permissions", Json::array({"POS_VIEW", "POS_ORDER_ENTRY", "POS_PAYMENT", "POS_VOID", "POS_DISCOUNT"})}};
}

struct CheckWorld {
    explicit CheckWorld(QSize size = {1200, 800})
        : window(size)
        , checkHub(hub.hub)
    {
    }
    // The hub stops before its checks go: a command the store still sends (a check that closes by
    // itself after its last payment) must not reach a destroyed check hub.
    ~CheckWorld() { hub.hub.stop(); }
    CheckWorld(const CheckWorld&) = delete;
    CheckWorld& operator=(const CheckWorld&) = delete;

    /// Connects the store with the hub's checks and puts the scopes on the window's page.
    void start(Json config = Json::object(), Json me = allRights())
    {
        Json checks = Json::array();
        for (const std::string& id : ids)
            checks.push_back(checkHub.check(id));
        hub.connect(bootstrapJson(menu(), std::move(config), checks, std::move(me)));
        new widgets::PosConnectionScope(window.page, &view);
        new widgets::PosStoreScope(window.page, hub.store.get());
    }

    Json addCheck(const std::string& id, qint64 number, Json lines = Json::array(), const char* tableId = "t-5")
    {
        ids.push_back(id);
        return checkHub.addCheck(id, number, std::move(lines), tableId);
    }

    Window window;
    HubStore hub;
    CheckHub checkHub;
    testing_support::FakePosConnection view;
    std::vector<std::string> ids;
};

} // namespace kit_test
