#pragma once

// A store on a fake hub (loopback), a window laid out like the application's root, the scopes
// the shell publishes (connection view, store, staff access), and a dialog service that answers
// confirmations as the test says.

#include "pos_widgets/kit_support.h"

#include "base/clock.h"
#include "base/staff_access.h"
#include "pos/client/pos_store.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/shell_scopes.h"
#include "widgets/pos_scopes.h"

#include "support/answering_dialogs.h"
#include "support/fake_pos_connection.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QCoro/QCoroTask>

namespace back_office {

using kit_test::q;

using testing_support::AnsweringDialogs;

inline Json station(const char* id, const char* name, int order, bool active = true)
{
    return Json {{"id", id}, {"name", name}, {"sortOrder", order}, {"active", active}};
}

/// A configuration with two stations and the given kitchen minutes.
inline Json config(qint64 yellow = 10, qint64 red = 20, bool waiterSeesAll = true)
{
    return Json {{"restaurantId", "rest-1"},
                 {"revision", 3},
                 {"stations", Json::array({station("st-hot", "Sıcak Mutfak", 0), station("st-bar", "Bar", 1)})},
                 {"settings", Json {{"kitchenYellowAfterMinutes", yellow}, {"kitchenRedAfterMinutes", red}, {"waiterSeesAllTables", waiterSeesAll}}}};
}

/// The hub's device user with the rights of `role`.
inline Json me(const char* userId, const char* role)
{
    Json permissions = Json::array();
    const auto staffRole = core::restaurantStaffRoleFromWire(QString::fromLatin1(role));
    for (core::RestaurantPermission permission : core::restaurantPermissionsOf(staffRole).toList())
        permissions.push_back(core::wireText(permission).toStdString());
    return Json {
        {"userId", userId}, {"fullName", "Ayşe"}, {"restaurantStaffRole", role}, {"kitchenStationIds", Json::array()}, {"permissions", permissions}};
}

/// The window with the shell's scopes over a store connected to a fake hub.
struct Bench {
    explicit Bench(core::StaffAccess access = core::StaffAccess::owner(), QSize size = {1200, 800})
        : window(size)
        , connection(pos::client::PosConnectionState::hub)
    {
        accessScope = new ui::StaffAccessScope(window.root.get(), std::move(access));
        new widgets::PosConnectionScope(window.root.get(), &connection);
        new widgets::PosStoreScope(window.root.get(), hub.store.get());
    }

    void connect(Json checks = Json::array(), Json configJson = config(), Json meJson = Json::object())
    {
        hub.connect(kit_test::bootstrapJson(kit_test::menu(), std::move(configJson), std::move(checks), std::move(meJson)));
    }

    /// Places `widget` on the window's page.
    template <typename W>
    W* show(W* widget)
    {
        window.page->layout()->addWidget(widget);
        widget->show();
        window.settle();
        return widget;
    }

    kit_test::Window window;
    kit_test::HubStore hub;
    testing_support::FakePosConnection connection;
    ui::StaffAccessScope* accessScope = nullptr;
};

} // namespace back_office
