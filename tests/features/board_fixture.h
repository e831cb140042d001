#pragma once

// A signed-in restaurant on the fake cloud with a realtime stream: the routes a workspace
// refresh reads, an orders route that answers the active list and the history pages apart, and
// a test clock.

#include "base/json.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "net/http_client.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_workspace.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "cloud/order.h"

#include <mutex>

namespace board_testing {

using namespace testing_support;

/// An active order of rest-1 created `minutesAgo` before the test clock's start.
inline Json order(const std::string& id, qint64 version = 1, Json extra = Json::object())
{
    Json o = {{"id", id},
              {"restaurantId", "rest-1"},
              {"status", "CREATED"},
              {"version", version},
              {"source", "MANUAL"},
              {"createdAt", "2025-03-05T08:55:00Z"},
              {"orderAmountKurus", 12000},
              {"displayCode", "K-" + id}};
    for (const auto& [key, value] : extra.items())
        o[key] = value;
    return o;
}

/// The record of an order built here, for the widgets that take one straight from a test.
inline cloud::Order orderRecord(const Json& order)
{
    return cloud::Order::fromJson(order).record.value();
}

class BoardFixture : public testing::Test {
protected:
    void SetUp() override
    {
        previousPreferences = core::Preferences::setCurrent(&preferences);
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        cloud.on("GET", "/orders", [this](const RecordedRequest& request) {
            if (request.queryValue("scope") == "ACTIVE") {
                std::lock_guard lock(mutex);
                return FakeResponse::json(wrap(active));
            }
            // The handler runs outside the lock: a test's handler may hold its answer back while
            // a later request is answered.
            std::function<FakeResponse(const RecordedRequest&)> handler;
            {
                std::lock_guard lock(mutex);
                handler = historyHandler;
            }
            if (handler)
                return handler(request);
            return FakeResponse::json(wrap({{"items", Json::array()}, {"total", 0}, {"offset", 0}}));
        });
        events = cloud.server.stream("/v1/realtime/events");
    }

    void TearDown() override
    {
        workspace.reset();
        // A request still on its way is answered on a server thread by a handler that may read
        // members of the derived fixture, which are destroyed before this base's server: the
        // server stops (and waits for its threads) while everything its handlers read is alive.
        cloud.server.stop();
        core::Preferences::setCurrent(previousPreferences);
    }

    void setActive(Json list)
    {
        std::lock_guard lock(mutex);
        active = std::move(list);
    }

    void setHistory(std::function<FakeResponse(const RecordedRequest&)> handler)
    {
        std::lock_guard lock(mutex);
        historyHandler = std::move(handler);
    }

    /// A workspace after its first refresh (no polling or stream unless `live`).
    void makeWorkspace(bool live = false)
    {
        workspace = std::make_unique<cloud::Workspace>(*cloud.api, testWorkspaceOptions());
        if (live) {
            runTask(workspace->start());
            ASSERT_TRUE(waitUntil([&] { return workspace->live(); }));
            ASSERT_TRUE(events->waitForConnections(1));
        } else {
            runTask(workspace->refresh());
        }
    }

    void refreshOrders() { runTask(workspace->refreshOrders()); }

    /// For a test that asserts an event changed nothing: sends a heartbeat behind the events sent
    /// so far and waits until the live workspace has published it. The events before it have
    /// been handed to their listeners by then, and what those sent at once has been asked of the
    /// client (pass `cloud.passMarker()` next to see it at the cloud).
    void passEventMarker()
    {
        auto heard = std::make_shared<bool>(false);
        const std::string id = "marker-" + std::to_string(++eventMarkers);
        const QMetaObject::Connection listening = QObject::connect(workspace.get(), &cloud::Workspace::realtimeEvent, workspace.get(),
                                                                   [heard, id](const Json& event) {
                                                                       if (core::textAt(event, "id") == QString::fromStdString(id))
                                                                           *heard = true;
                                                                   });
        events->send(Json({{"id", id}, {"payload", {{"restaurantId", "rest-1"}}}}).dump(), "heartbeat");
        EXPECT_TRUE(waitUntil([&] { return *heard; })) << "the marker event never reached the workspace";
        QObject::disconnect(listening);
    }

    /// The order's "ready" step waits at the returned gate, then the cloud refuses it with
    /// "Sipariş güncellenemedi." and `status`.
    std::shared_ptr<Gate> holdReadyStep(const std::string& orderId, int status = 409, bool wrapped = true)
    {
        auto gate = cloud.server.gate();
        const Json body = {{"message", "Sipariş güncellenemedi."}};
        cloud.on("POST", "/orders/" + orderId + "/prepared", [gate, answer = wrapped ? wrap(body) : body, status](const RecordedRequest&) {
            gate->wait();
            return FakeResponse::json(answer, status);
        });
        return gate;
    }

    TestClock clock;
    core::MemoryPreferences preferences;
    core::Preferences* previousPreferences = nullptr;
    // What the server's handlers read is declared before the server, so that it outlives the
    // server's threads (members are destroyed in reverse order).
    std::mutex mutex;
    Json active = Json::array();
    std::function<FakeResponse(const RecordedRequest&)> historyHandler;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    std::unique_ptr<cloud::Workspace> workspace;
    int eventMarkers = 0;
};

} // namespace board_testing
