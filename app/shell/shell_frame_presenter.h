#pragma once

// What the frame shows, read off the session: the presenter turns the shell's navigation state
// (side, page, layout) and the session's facts (rights, workspace, alerts, point-of-sale
// connection, badges) into the frame's `FrameView`, and gives the frame what it reads while it
// updates in place (badges, the messages panel). It exists so the frame knows no session and the
// shell knows no bar: the one place where session facts become the frame's inputs.

#include "domain/shell_destinations.h"
#include "shell/shell_frame.h"
#include "ui/layout.h"

namespace cloud {
class Api;
}

namespace shell {

class ShellBadges;
class ShellMessages;
class ShellSession;

class ShellFramePresenter final {
public:
    /// The shell's navigation state the frame lays out.
    struct Navigation {
        bool compact = false;
        ui::LayoutClass layoutClass = ui::LayoutClass::expanded;
        int windowWidth = 0;
        bool navWide = false;
        domain::ShellSide side = domain::ShellSide::salon;
        domain::ShellDestination page = domain::ShellDestination::settings;
    };
    ShellFramePresenter(ShellSession& session, cloud::Api& api, const ShellBadges& badges, ShellMessages& messages);

    [[nodiscard]] FrameView view(const Navigation& navigation) const;
    /// `actions` (what the frame's controls do) with what the frame reads while it updates in
    /// place: the badges and the messages panel.
    [[nodiscard]] FrameActions withReaders(FrameActions actions) const;

    /// What the bars read off the workspace.
    [[nodiscard]] BarFacts barFacts() const;
    /// The messages side panel shows beside `navigation`'s page.
    [[nodiscard]] bool messagesPanelShown(const Navigation& navigation) const;

private:
    [[nodiscard]] QString shownUserName() const;
    /// The connection the bars show: on the salon side only, where point of sale applies.
    [[nodiscard]] pos::client::PosConnectionView* shownPosConnection(domain::ShellSide side) const;

    ShellSession& m_session;
    cloud::Api& m_api;
    const ShellBadges& m_badges;
    ShellMessages& m_messages;
};

} // namespace shell
