#pragma once

// The frame of the desktop shell: the side switch, the navigation rail, the top bar of the wide
// layouts, the compact top bar and bottom bar, and `ShellFrame`, which lays them out around the
// shell's pages. The frame is made again only when its structure changes (side, rights, layout
// class, page, panel); everything else it shows (names, the center's brand, the cloud light,
// counts, badges, enabled states) is updated in place.

#include "base/json.h"
#include "domain/home_status.h"
#include "domain/shell_destinations.h"
#include "ui/layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace pos {
class PosConnectionView;
}

namespace ui {
class AppButton;
class CountBadge;
class KeyHint;
class Route;
} // namespace ui

namespace shell {

/// The two segments salon and paket.
class SideSwitch final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        core::ShellSide side = core::ShellSide::salon;
        std::function<void(core::ShellSide)> onSelect;
        int paketCount = 0;
        bool ringing = false;
        bool dense = false;
    };
    explicit SideSwitch(Input input, QWidget* parent = nullptr);
    [[nodiscard]] const Input& input() const { return m_input; }
    /// The delivery side's count and ringing, shown in place.
    void setState(int paketCount, bool ringing);
    /// The label read out for a segment: side, "N bekliyor", "yeni sipariş".
    [[nodiscard]] static QString accessibleLabel(core::ShellSide side, int count, bool ringing);

private:
    Input m_input;
};

/// A user menu entry list shown over its button (no nested event loop).
struct UserMenuEntry {
    QString label;
    QString key;
    std::function<void()> run;
    bool danger = false;
};
/// Opens the user menu beside `anchor`; the menu deletes itself when closed.
QMenu* openUserMenu(QWidget* anchor, const QString& userName, const std::vector<UserMenuEntry>& entries);

class NavRail final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        bool wide = false;
        bool canToggle = false;
        core::Destinations destinations;
        core::Destinations shared;
        std::optional<core::ShellSide> side;
        core::ShellDestination selected = core::ShellDestination::settings;
        std::function<int(core::ShellDestination)> badgeCount;
        std::function<QColor(core::ShellDestination)> badgeColour;
        QString userName;
        Json center;
        QString apiBase;
        std::function<void(core::ShellDestination)> go;
        std::function<void(bool)> setWide;
        std::function<void()> logout;
        std::function<void()> openShortcuts;
    };
    explicit NavRail(Input input, QWidget* parent = nullptr);
    [[nodiscard]] const Input& input() const { return m_input; }
    /// Reads the items' badges again (`badgeCount`, `badgeColour`) and shows them in place.
    void refreshBadges();
    /// Takes a new center record; the brand row changes in place only when what it shows does
    /// (the center's name, its logo's address, or whether there is a center).
    void setCenter(const Json& center, const QString& apiBase);
    /// The tooltip of the item at `position`: its label, with "  Ctrl+N" for the first nine.
    [[nodiscard]] static QString itemTooltip(core::ShellDestination d, int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// What the brand row shows of the center.
    struct Brand {
        bool none = true;
        QString name;
        std::optional<QString> logoUrl;
        bool operator==(const Brand&) const = default;
    };
    [[nodiscard]] static Brand brandOf(const Json& center, const QString& apiBase);
    void fillBrand();

    Input m_input;
    Brand m_brand;
    QHBoxLayout* m_brandRow = nullptr;
};

/// What the bars read off the workspace.
struct BarFacts {
    QString restaurantName;
    QString centerName;
    core::CloudStatus cloud;
    QString lastRefreshClock;
    bool loading = false;
    bool online = false;
    int unreadMessages = 0;
    int unreadAnnouncements = 0;
    bool deliveryOrders = false;
};

class TopBar final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        BarFacts facts;
        QWidget* sideSwitch = nullptr;
        bool messagesOpen = false;
        bool offerCourier = false;
        bool offerMessages = false;
        bool offerAnnouncements = false;
        /// The point-of-sale connection to show, or none (the shell gives it only on the salon
        /// side while point of sale applies).
        pos::PosConnectionView* posConnection = nullptr;
        std::function<void()> openPalette;
        std::function<void()> toggleMessages;
        std::function<void()> openAnnouncements;
        std::function<void()> callCourier;
        std::function<void()> refresh;
    };
    explicit TopBar(Input input, QWidget* parent = nullptr);
    /// Shows new facts in place: names, the cloud light, counts and enabled states.
    void setFacts(const BarFacts& facts);
    /// The bar counts as wide from 980 px.
    [[nodiscard]] bool isWide() const { return width() >= 980; }
    /// The palette launcher's placeholder at the current width.
    [[nodiscard]] QString launcherPlaceholder() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    void applyFacts();

    Input m_input;
    QPointer<QWidget> m_divider;
    QPointer<QWidget> m_title;
    QPointer<QLabel> m_name;
    QPointer<QLabel> m_center;
    QPointer<QWidget> m_status;
    QPointer<QWidget> m_dot;
    QPointer<QAbstractButton> m_refresh;
    QPointer<QAbstractButton> m_bell;
    QPointer<ui::CountBadge> m_messagesBadge;
    QPointer<QWidget> m_launcher;
    QPointer<QLabel> m_launcherText;
    QPointer<ui::KeyHint> m_launcherHint;
    QPointer<QWidget> m_searchButton;
    QPointer<QWidget> m_posChip;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_messagesText;
    QPointer<ui::AppButton> m_courier;
};

class CompactTopBar final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        BarFacts facts;
        QString title;
        QWidget* sideSwitch = nullptr;
        bool offerMessages = false;
        /// As for the top bar; beside a side switch only its state's icon is shown.
        pos::PosConnectionView* posConnection = nullptr;
        QString userName;
        std::function<void()> toggleMessages;
        std::function<void()> openSettings;
        std::function<void()> logout;
    };
    explicit CompactTopBar(Input input, QWidget* parent = nullptr);
    /// Shows new facts in place: the restaurant's name, the cloud light and the unread count.
    void setFacts(const BarFacts& facts);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLabel> m_restaurant;
    QPointer<QWidget> m_dot;
    QPointer<QAbstractButton> m_messages;
};

/// What the frame shows.
struct FrameView {
    /// What the frame's widgets are made of: a change makes the frame again.
    struct Structure {
        bool compact = false;
        ui::LayoutClass layoutClass = ui::LayoutClass::expanded;
        bool navWide = false;
        core::ShellSide side = core::ShellSide::salon;
        core::ShellDestination page = core::ShellDestination::settings;
        bool bothSides = false;
        /// The wide layouts' rail: the side's pages, then the shared ones.
        core::Destinations sidePages;
        core::Destinations sharedPages;
        /// The compact layout's bottom bar and its "Diğer" sheet.
        core::Destinations compactPrimary;
        core::Destinations compactMore;
        bool canCallCourier = false;
        bool canMessage = false;
        bool messagesOpen = false;
        bool messagesPanelShown = false;
        /// The messages panel docked beside the page (wide windows) rather than floating over it.
        bool docked = false;
        /// The point-of-sale connection the bars show, or none.
        pos::PosConnectionView* posConnection = nullptr;
        QString userName;
        bool operator==(const Structure&) const = default;
    };
    Structure structure;
    // Shown in place.
    BarFacts facts;
    int paketCount = 0;
    bool ringing = false;
    Json center;
    QString apiBase;
};

/// What the frame's controls do, and what it reads while it updates in place.
struct FrameActions {
    std::function<void(core::ShellSide)> setSide;
    std::function<void(core::ShellDestination)> go;
    std::function<void(bool)> setNavWide;
    std::function<void()> toggleMessages;
    std::function<void()> closeMessages;
    std::function<void()> openAnnouncements;
    std::function<void()> callCourier;
    std::function<void()> openPalette;
    std::function<void()> openShortcuts;
    std::function<void()> refresh;
    std::function<void()> logout;
    std::function<int(core::ShellDestination)> badgeCount;
    std::function<QColor(core::ShellDestination)> badgeColour;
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
    /// The page area: the pages, below the band it keeps for the alert cards.
    [[nodiscard]] QWidget* pageArea(QWidget* frame);
    void openMoreSheet(core::Destinations rest, core::ShellDestination page);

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
    std::vector<std::pair<core::ShellDestination, QPointer<QAbstractButton>>> m_bottomEntries;
};

} // namespace shell
