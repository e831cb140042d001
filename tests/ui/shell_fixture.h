#pragma once

// A desktop shell placed in a test window's first page, with its workspace loaded.

#include "cloud/workspace.h"
#include "pos/client/pos_connection.h"
#include "shell/desktop_shell.h"

#include "support/run_task.h"
#include "support/test_workspace.h"
#include "ui_fixture.h"

#include <QLayout>

#include <gtest/gtest.h>

namespace uitest {

/// Shell options for tests: the realtime stream reaches the fake cloud on loopback, and the
/// point-of-sale side has a fixed connection that looks for no hub.
inline shell::DesktopShell::Options quietShellOptions()
{
    shell::DesktopShell::Options options;
    options.workspace = testing_support::testWorkspaceOptions();
    options.posConnection = [](core::Preferences&, pos::client::PosWorkspace*, QObject* parent) {
        return static_cast<pos::client::PosConnectionView*>(new pos::client::FixedPosConnectionView(parent));
    };
    return options;
}

/// Makes the shell in `window`'s first page; when it starts its workspace, waits until the
/// restaurant has loaded.
inline shell::DesktopShell* openShell(cloud::Api& api, core::Preferences& prefs, Window& window, const shell::DesktopShell::Options& options)
{
    auto* shell = new shell::DesktopShell(api, prefs, options);
    window.page->layout()->addWidget(shell);
    window.settle();
    if (options.startWorkspace) {
        EXPECT_TRUE(testing_support::waitUntil([&] { return shell->workspace().restaurant().loaded() && !shell->workspace().loading(); }));
    }
    window.settle();
    return shell;
}

} // namespace uitest
