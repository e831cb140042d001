#pragma once

// The frame of the desktop shell: `ShellFrame` composes the rail (`shell_nav_rail.h`), the bars
// (`shell_top_bars.h`), the side switch (`shell_side_switch.h`) and the compact layout's bottom
// bar around the shell's pages. Its one role is that composition: the frame is made again only
// when its structure changes (side, rights, layout class, page, panel); everything else it shows
// (names, the center's brand, the cloud light, counts, badges, enabled states) its parts update
// in place.

#include "base/json.h"
#include "domain/home_status.h"
#include "domain/shell_destinations.h"
#include "shell/shell_nav_rail.h"
#include "shell/shell_side_switch.h"
#include "shell/shell_top_bars.h"
#include "shell/shell_user_menu.h"
#include "ui/layout.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace pos::client {
class PosConnectionView;
} // namespace pos::client

namespace ui {
class Route;
} // namespace ui

namespace shell {

/// The font the compact bottom bar draws an entry's label in: the bar's own size, smaller where
/// the label needs it to fit `room`, down to 9 pt (below that the label is cut).
[[nodiscard]] QFont bottomLabelFont(const QString& label, int room, bool selected);

/// What the frame shows.
struct FrameView {
    /// What the frame's widgets are made of: a change makes the frame again.
    struct Structure {
        bool compact = false;
        ui::LayoutClass layoutClass = ui::LayoutClass::expanded;
        bool navWide = false;
        domain::ShellSide side = domain::ShellSide::salon;
        domain::ShellDestination page = domain::ShellDestination::settings;
        bool bothSides = false;
        /// The wide layouts' rail: the side's pages, then the shared ones.
        domain::Destinations sidePages;
        domain::Destinations sharedPages;
        /// The compact layout's bottom bar and its "Diğer" sheet.
        domain::Destinations compactPrimary;
        domain::Destinations compactMore;
        bool canCallCourier = false;
        bool canMessage = false;
        bool messagesOpen = false;
        bool messagesPanelShown = false;
        /// The messages panel docked beside the page (wide windows) rather than floating over it.
        bool docked = false;
        /// The point-of-sale connection the bars show, or none.
        pos::client::PosConnectionView* posConnection = nullptr;
        QString userName;
        bool operator==(const Structure&) const = default;
    };
    Structure structure;
    // Shown in place.
    BarFacts facts;
    int paketCount = 0;
    bool ringing = false;
    cloud::Center center;
    QString apiBase;
};

/// What the frame's controls do, and what it reads while it updates in place.
struct FrameActions {
    std::function<void(domain::ShellSide)> setSide;
    std::function<void(domain::ShellDestination)> go;
    std::function<void(bool)> setNavWide;
    std::function<void()> toggleMessages;
    std::function<void()> closeMessages;
    std::function<void()> openAnnouncements;
    std::function<void()> callCourier;
    std::function<void()> openPalette;
    std::function<void()> openShortcuts;
    std::function<void()> refresh;
    std::function<void()> logout;
    std::function<int(domain::ShellDestination)> badgeCount;
    std::function<QColor(domain::ShellDestination)> badgeColour;
    /// The messages side panel, kept across frames and given its new inputs; none when not shown.
    std::function<QWidget*(bool shown)> messagesPanel;
};

/// Lays the frame out in the host's column around the host's pages, which outlive every frame.
class ShellFrame final : public QObject {
    Q_OBJECT
public:
    ShellFrame(QWidget* host, QVBoxLayout* column, QWidget* pages, FrameActions actions);
    ~ShellFrame() override;

    /// Makes the frame again when `view`'s structure changed, else shows its facts in place.
    void show(const FrameView& view);
    [[nodiscard]] bool built() const { return !m_frame.isNull(); }
    /// Whether the frame shown is the compact layout's.
    [[nodiscard]] bool shownCompact() const { return m_structure.compact; }
    /// How often the frame was made.
    [[nodiscard]] int builds() const { return m_builds; }

private:
    void build(const FrameView& view);
    void update(const FrameView& view);
    void buildCompact(QWidget* frame, const FrameView& view);
    void buildWide(QWidget* frame, const FrameView& view);
    [[nodiscard]] QWidget* makeSwitch(const FrameView& view, bool dense);
    /// The page area that holds the pages ("shell-page-area").
    [[nodiscard]] QWidget* pageArea(QWidget* frame);
    void openMoreSheet(domain::Destinations rest, domain::ShellDestination page);

    QWidget* m_host;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_pages;
    FrameActions m_actions;
    FrameView::Structure m_structure;
    int m_builds = 0;
    QPointer<QWidget> m_frame;
    QPointer<SideSwitch> m_switch;
    QPointer<NavRail> m_rail;
    QPointer<TopBar> m_top;
    QPointer<CompactTopBar> m_compactTop;
    /// The compact layout's "Diğer" sheet while it is open; a wider window closes it.
    QPointer<ui::Route> m_moreSheet;
    /// The messages panel last laid into the frame (it is the host's: taken out before a frame goes).
    QPointer<QWidget> m_panel;
    std::vector<std::pair<domain::ShellDestination, QPointer<QAbstractButton>>> m_bottomEntries;
};

} // namespace shell
