#pragma once

// A page of the application over a fake cloud: a workspace over the cloud, refreshed once or
// started live, and the root window the page is shown in, driven by control keys.

#include "cloud/workspace.h"

#include "support/app_window.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_workspace.h"

#include <QLayout>

#include <gtest/gtest.h>

#include <memory>

class WorkspacePageTest : public testing::Test {
protected:
    void TearDown() override { closeAll(); }

    /// Ends the window, then the workspace, then the cloud's server, so that no answer still
    /// being made reaches a member of the test that is already gone.
    void closeAll()
    {
        closeWindow();
        workspace.reset();
        cloud.server.stop();
    }

    /// A workspace over the fake cloud (its realtime client bypasses any proxy), refreshed once;
    /// when `live`, started instead, until its realtime stream `events` is connected.
    void startWorkspace(bool live = false)
    {
        workspace = std::make_unique<cloud::Workspace>(*cloud.api, testing_support::testWorkspaceOptions());
        if (live) {
            ASSERT_NE(events, nullptr) << "a live workspace needs the realtime stream";
            testing_support::runTask(workspace->start());
            ASSERT_TRUE(testing_support::waitUntil([&] { return workspace->live(); }));
            ASSERT_TRUE(events->waitForConnections(1));
        } else {
            testing_support::runTask(workspace->refresh());
        }
    }

    /// Shows the application's root window at `size`; pages go into `page`.
    void openWindow(QSize size = {1100, 900}, bool pageWithoutMargins = false)
    {
        app = std::make_unique<testing_support::AppWindow>(size, pageWithoutMargins);
        window = app->root.get();
        navigator = app->navigator;
        toasts = app->toasts;
        page = app->page;
    }

    /// Closes the window with the page in it.
    void closeWindow()
    {
        app.reset();
        window = nullptr;
        navigator = nullptr;
        toasts = nullptr;
        page = nullptr;
    }

    /// Lets posted events run; never the proof that a request did not go out (`cloud.passMarker`).
    void settle() const { testing_support::flushEvents(); }
    [[nodiscard]] QWidget* shown(const QString& key) const { return testing_support::shownIn(window, key); }
    void press(const QString& key) const { testing_support::pressIn(window, key); }
    void type(const QString& key, const QString& text) const { testing_support::typeIn(window, key, text); }
    void choose(const QString& key, const QString& value) const { testing_support::chooseIn(window, key, value); }
    [[nodiscard]] QStringList toastTexts() const { return testing_support::toastTextsOf(toasts); }

    testing_support::FakeCloud cloud {testing_support::FakeHttpServer::Mode::Http};
    /// The cloud's realtime stream, for tests that start the workspace live.
    std::shared_ptr<testing_support::SseChannel> events;
    std::unique_ptr<cloud::Workspace> workspace;
    std::unique_ptr<testing_support::AppWindow> app;
    QWidget* window = nullptr;
    ui::Navigator* navigator = nullptr;
    ui::ToastHost* toasts = nullptr;
    QWidget* page = nullptr;
};
