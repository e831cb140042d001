/*
 * Collects what the shell knows at the moment of the call and turns it into a `FrameView` for the
 * frame. `view` splits the result in two: values under `structure` make the frame be built again
 * when they differ from the last ones, while the rest is updated in place, so where a value is
 * stored decides what a change costs. `withReaders` covers what the frame asks for later, between
 * two views. The presenter caches nothing and holds only references, so its four collaborators
 * must outlive it.
 */
#include "shell/shell_frame_presenter.h"

#include "base/day_input.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "domain/home_status.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "shell/shell_badges.h"
#include "shell/shell_messages.h"
#include "shell/shell_session.h"

#include <algorithm>

namespace shell {

using domain::ShellSide;
using D = domain::ShellDestination;
using P = core::RestaurantPermission;

ShellFramePresenter::ShellFramePresenter(ShellSession& session, cloud::Api& api, const ShellBadges& badges, ShellMessages& messages)
    : m_session(session)
    , m_api(api)
    , m_badges(badges)
    , m_messages(messages)
{
}

BarFacts ShellFramePresenter::barFacts() const
{
    const cloud::Workspace& ws = m_session.workspace();
    BarFacts facts;
    facts.restaurantName = ws.restaurant().name;
    facts.centerName = ws.centerName();
    facts.cloud = domain::cloudConnectionStatus(ws.online(), ws.loading(), ws.live(), m_session.access());
    // Before the first refresh there is no time to format, and the clock text stays at its
    // default.
    if (const auto& at = ws.lastRefreshAt())
        facts.lastRefreshClock = core::istanbulClock(*at);
    facts.loading = ws.loading();
    facts.online = ws.online();
    // The 64-bit count is capped before it is narrowed to int: 3,000,000,000 would not fit and
    // becomes 1,000,000, while 12 stays 12.
    facts.unreadMessages = static_cast<int>(std::min<qint64>(ws.unreadMessages(), 1000000));
    facts.unreadAnnouncements = static_cast<int>(std::min<qint64>(ws.unreadAnnouncements(), 1000000));
    facts.deliveryOrders = m_session.access().can(P::deliveryOrders);
    return facts;
}

QString ShellFramePresenter::shownUserName() const
{
    QString userName = m_session.workspace().me().fullName;
    // A workspace that has no name yet falls back to the one in the signed-in session's JSON; the
    // session is tested first because it is dereferenced.
    if (userName.isEmpty() && m_api.session())
        userName = core::textAt(core::objAt(*m_api.session(), "user"), "fullName");
    return userName;
}

pos::client::PosConnectionView* ShellFramePresenter::shownPosConnection(ShellSide side) const
{
    // The bars show the point-of-sale connection on the salon side only, and not at all where
    // point of sale does not apply.
    pos::client::PosConnectionView* connection = m_session.posConnection();
    return side == ShellSide::salon && connection && connection->state() != pos::client::PosConnectionState::notApplicable ? connection : nullptr;
}

bool ShellFramePresenter::messagesPanelShown(const Navigation& navigation) const
{
    // The open flag itself is left alone here: an open panel is hidden on the salon side or on the
    // messages page and comes back when navigation leaves them.
    return m_messages.open() && m_session.can(D::messages) && navigation.side == ShellSide::paket && navigation.page != D::messages;
}

FrameView ShellFramePresenter::view(const Navigation& navigation) const
{
    const core::StaffAccess rights = m_session.access();
    const std::vector<ShellSide> sides = domain::shellSidesOf(rights);
    FrameView view;
    FrameView::Structure& shown = view.structure;
    shown.compact = navigation.compact;
    shown.layoutClass = navigation.layoutClass;
    shown.navWide = navigation.navWide;
    shown.side = navigation.side;
    shown.page = navigation.page;
    shown.bothSides = sides.size() == 2;
    // Only the current layout's lists are filled. The other pair stays empty, so it cannot make
    // two structures differ.
    if (shown.compact) {
        const auto compactNavigation = domain::CompactNavigation::of(rights, navigation.side);
        shown.compactPrimary = compactNavigation.primary;
        shown.compactMore = compactNavigation.more;
    } else {
        shown.sidePages = domain::sideDestinations(rights, navigation.side);
        shown.sharedPages = domain::sharedDestinations(rights);
    }
    shown.canCallCourier = m_session.can(D::courier);
    shown.canMessage = m_session.can(D::messages);
    shown.messagesOpen = m_messages.open();
    shown.messagesPanelShown = messagesPanelShown(navigation);
    // At 1280 pixels an expanded window docks the panel and at 1279 it floats, so crossing that
    // width changes the structure.
    shown.docked = !shown.compact && shown.layoutClass == ui::LayoutClass::expanded && navigation.windowWidth >= 1280;
    // Compared by address, so a connection that becomes not applicable turns into null and
    // rebuilds the frame, while its other state changes do not.
    shown.posConnection = shownPosConnection(navigation.side);
    shown.userName = shownUserName();
    view.facts = barFacts();
    view.paketCount = m_badges.paketCount();
    view.ringing = m_session.alerts()->ringing();
    view.center = m_session.workspace().center();
    view.apiBase = m_api.baseUrl();
    return view;
}

FrameActions ShellFramePresenter::withReaders(FrameActions actions) const
{
    const ShellBadges* badges = &m_badges;
    // The readers run long after this call. The messages object is watched and yields no panel
    // once it is gone, but the badges are held by plain pointer and must outlive the returned
    // actions.
    const QPointer<ShellMessages> messages(&m_messages);
    actions.badgeCount = [badges](D d) { return badges->badgeOf(d); };
    actions.badgeColour = [badges](D d) { return badges->badgeColour(d); };
    actions.messagesPanel = [messages](bool shown) -> QWidget* { return messages ? messages->panelFor(shown) : nullptr; };
    return actions;
}

} // namespace shell
